/*
 * Brings the engine's own game in line with the received moves, runs the search and sends the move
 * it returns. The engine's game is kept if it is a prefix of the received one, and is otherwise
 * set up afresh; the moves it lacks are then sent one at a time. engine_game_record mirrors what
 * the engine holds, and the engine's board is compared with it after the set-up and after each
 * added move. Moves pass both ways through mailbox bytes in engine memory, written before a
 * command and read after it. A mismatch clears position_loaded, so the next search starts from a
 * fresh set-up.
 */
#include "uci/sync.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/layout.h"
#include "host/cpu.h"
#include "host/engine_call.h"
#include "host/engine_start.h"
#include "host/memory.h"
#include "rules/engine_view.h"
#include "uci/commands.h"
#include "uci/input.h"
#include "uci/search_info.h"
#include "services/services.h"

engine_game_record_t engine_game_record;

namespace {

constexpr uint8_t cmd_new_game = 0x00, cmd_set_position = 0x01, cmd_make_move = 0x02,
                  cmd_engine_move = 0x04, cmd_set_clocks = 0x06, cmd_back_to_start = 0x07,
                  cmd_game_status = 0x0B, cmd_set_book = 0x0C;

// The game started from the standard start position and is held whole.
bool start_position_game(const engine_game_record_t& g) {
    return g.pos_from_fen == 0 && g.setup_offset == 0;
}

// Replays from the received start position on a copy; moves must not exceed received_move_count.
rules_board board_after(int moves) {
    rules_board b = received_start_board;
    for (int i = 0; i < moves; ++i)
        rules_apply_move(b, received_moves[i]);
    return b;
}

// Decides whether the engine's game can simply be extended. The count tests come first because
// they keep the indices of the later comparisons within the received moves.
bool engine_holds_prefix() {
    const engine_game_record_t& g = engine_game_record;
    if (position_loaded != 1 || g.pos_from_fen != pos_is_fen)
        return false;
    // The engine holds more moves than were received, as after a takeback; it is set up again
    // rather than unwound.
    if (g.setup_offset + g.game_move_count > received_move_count)
        return false;
    // The extra one is the engine's own reply. With offset 0, 399 received moves need 400 places
    // and fit, while 400 need 401 and force a new set-up.
    if (received_move_count - g.setup_offset + 1 > engine_game_capacity)
        return false;
    // Compared even at offset 0, so the same moves from another start position are not taken for
    // the same game.
    if (!(g.setup_board == board_after(g.setup_offset)))
        return false;
    for (int i = 0; i < g.game_move_count; ++i)
        if (!(g.game_moves[i] == received_moves[g.setup_offset + i]))
            return false;
    return true;
}

// Castling rights are folded into the piece codes: a rook or king that may still castle has a
// different code from one that may not. Black adds 0x10, so a black rook on square 56 with its
// right is 0x16 + 0x10 = 0x26, and without it 0x28. An empty square gives 0.
uint8_t mailbox_code(const rules_board& b, int sq) {
    int v = b.squares[sq];
    int kind = std::abs(v);
    uint8_t code = 0;
    switch (kind) {
    case pawn: code = 0x10; break;
    case knight: code = 0x12; break;
    case bishop: code = 0x14; break;
    case rook: {
        bool right = (sq == 0 && (b.castling & castle_white_long)) ||
                     (sq == 7 && (b.castling & castle_white_short)) ||
                     (sq == 56 && (b.castling & castle_black_long)) ||
                     (sq == 63 && (b.castling & castle_black_short));
        // The right alone is not enough: a white rook standing on square 56 while black's long
        // right is set must still get 0x18.
        bool own_corner = v > 0 ? (sq == 0 || sq == 7) : (sq == 56 || sq == 63);
        code = right && own_corner ? 0x16 : 0x18;
        break;
    }
    case queen: code = 0x1A; break;
    case king: {
        int rights = v > 0 ? (castle_white_short | castle_white_long)
                           : (castle_black_short | castle_black_long);
        code = (b.castling & rights) ? 0x1C : 0x1E;
        break;
    }
    default: return 0;
    }
    return v < 0 ? uint8_t(code + 0x10) : code;
}

void write_setup_mailbox(const rules_board& b) {
    for (int sq = 0; sq < 64; ++sq)
        set_ds_byte(uint16_t(layout::mailbox_board + sq), 0);
    for (int sq = 0; sq < 64; ++sq)
        if (b.squares[sq] != 0)
            set_ds_byte(uint16_t(layout::mailbox_board + sq), mailbox_code(b, sq));
    set_ds_byte(layout::mailbox_side, b.side == 0 ? 1 : 0);
    set_ds_byte(layout::mailbox_reserved_e1, 0);
    uint8_t pawn_square = 0;
    if (b.ep_square >= 0)
        pawn_square = uint8_t(b.side ? b.ep_square - 8 : b.ep_square + 8);
    set_ds_byte(layout::mailbox_ep_square, pawn_square);
}

// Both callers fill these bytes again before each cmd_make_move, so no move depends on what an
// earlier command left here.
void set_mailbox_move(packed_move m) {
    set_ds_byte(layout::mailbox_move, m.from);
    set_ds_byte(uint16_t(layout::mailbox_move + 1), m.to);
    set_ds_byte(layout::mailbox_move_flags, promotion_to_engine(m.promotion));
}

// Clearing position_loaded makes engine_holds_prefix fail next time. The command is answered here,
// so callers return false and no search follows.
void give_different_board_answer() {
    send_line("info string echiquier du moteur different de la partie");
    position_loaded = 0;
    give_emergency_answer();
}

// Sets the engine up afresh; false after the different-board answer.
bool set_engine_up() {
    engine_game_record_t& g = engine_game_record;
    int offset = choose_setup_offset(received_start_board, received_moves, received_move_count);
    g.game_move_count = 0;
    // Stays 0 until the engine's board has been checked below, so a set-up that fails halfway is
    // never taken for a usable game.
    position_loaded = 0;
    g.pos_from_fen = pos_is_fen;
    g.setup_offset = offset;
    // The record has no moves yet, so both boards start equal; game_board then advances with each
    // move while setup_board stays.
    g.setup_board = g.game_board = board_after(offset);
    // A whole game from the standard start needs only cmd_new_game and may use the book. Any other
    // position is written to the mailbox before cmd_set_position, with the book switched off.
    if (start_position_game(g)) {
        engine_command(cmd_set_book, uint8_t(own_book));
        engine_command(cmd_new_game, 0);
        engine_command(cmd_set_clocks, 0);
    } else {
        engine_command(cmd_set_book, 0);
        engine_command(cmd_new_game, 0);
        engine_command(cmd_set_clocks, 0);
        engine_command(cmd_set_book, 0);
        write_setup_mailbox(g.setup_board);
        engine_command(cmd_set_position, 0);
        engine_command(cmd_set_clocks, 0);
        engine_command(cmd_back_to_start, 0);
    }
    if (!engine_board_matches(g.setup_board)) {
        log_line("mise en place : echiquier du moteur different");
        give_different_board_answer();
        return false;
    }
    position_loaded = 1;
    log_line("partie remise en place (%d coups)", received_move_count);
    return true;
}

// Sends the received moves the engine lacks; false after the
// different-board answer.
bool send_missing_moves() {
    engine_game_record_t& g = engine_game_record;
    // With offset 0, 4 moves held and 6 received, this sends moves 4 and 5; with nothing missing
    // the loop does not run.
    for (int k = g.setup_offset + g.game_move_count; k < received_move_count; ++k) {
        packed_move m = received_moves[k];
        if (g.game_move_count == 0 && start_position_game(g))
            engine_command(cmd_back_to_start, 0);
        set_mailbox_move(m);
        if (engine_command(cmd_make_move, 0) != 0) {
            log_line("coup refuse par le moteur");
            give_different_board_answer();
            return false;
        }
        engine_command(cmd_game_status, 0);
        // The record and its board must include the move before the replay, which reads both.
        // Replaying after each move makes the work grow with the square of the count: bringing in
        // 100 moves replays 1 + 2 + ... + 100 = 5050.
        g.game_moves[g.game_move_count++] = m;
        rules_apply_move(g.game_board, m);
        if (!replay_game_into_engine()) {
            log_line("echiquier du moteur different apres le coup");
            give_different_board_answer();
            return false;
        }
        if (g.game_move_count == 1 && start_position_game(g))
            engine_command(cmd_set_book, uint8_t(own_book));
    }
    return true;
}

// Has to run before any further engine command, or the search's callbacks would still be installed
// during the game-status and replay commands.
void end_search_call() {
    slice_callback = nullptr;
    report_callback = nullptr;
    stop_flag = 0;
    slice_budget = 100000;
}

// Writes the first 640 KB of engine memory, and only when the variable names a file. Each search
// overwrites the previous dump, and a file that cannot be opened does not stop the search.
void dump_engine_memory() {
    const char* path = std::getenv("DOVEK3_DUMP04");
    if (!path)
        return;
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return;
    std::fwrite(engine_memory, 1, 0xA0000, f);
    std::fclose(f);
}

// The legal move of board with these squares and promotion, or null.
const packed_move* find_move(const packed_move* legal, int n, int from, int to, int promotion) {
    for (int i = 0; i < n; ++i)
        if (legal[i].from == from && legal[i].to == to && legal[i].promotion == promotion)
            return &legal[i];
    return nullptr;
}

// Adds a ponder move only if the engine's line begins with the move being played and its second
// word is a legal reply. game_board must already include best, since the replies are generated
// from it. With best e2e4 and the line "e2e4 e7e5 g1f3", the answer is "bestmove e2e4 ponder
// e7e5".
void send_best_move(packed_move best) {
    char best_text[move_text_capacity];
    format_uci_move(best, best_text);
    char first[8] = "", second[8] = "";
    const char* p = search_state.pv_text;
    char* words[2] = {first, second};
    for (int w = 0; w < 2; ++w) {
        while (*p == ' ')
            ++p;
        size_t n = 0;
        while (*p && *p != ' ') {
            // Longer words are cut to fit the buffer; a UCI move has at most five characters, so a
            // cut word matches none.
            if (n < 7)
                words[w][n++] = *p;
            ++p;
        }
        words[w][n] = '\0';
    }
    if (first[0] && second[0] && std::strcmp(first, best_text) == 0) {
        packed_move legal[rules_legal_capacity];
        int n = rules_generate_legal(engine_game_record.game_board, legal);
        for (int i = 0; i < n; ++i) {
            char text[move_text_capacity];
            format_uci_move(legal[i], text);
            if (std::strcmp(text, second) == 0) {
                send_line("bestmove %s ponder %s", best_text, text);
                return;
            }
        }
    }
    send_line("bestmove %s", best_text);
}

void run_search(const go_limits& limits) {
    engine_game_record_t& g = engine_game_record;
    search_state_t& st = search_state;
    double t = monotonic_seconds();
    st.host_search_start = t;
    // Time already spent since the command began, setting up the engine included, comes off the
    // budget: 1.0 s with 0.15 s gone leaves 0.85 s. The floor of 0.02 s keeps it positive when the
    // set-up took longer than the budget. While pondering the budget is left whole.
    double budget = limits.budget;
    if (!pondering && command_start_time > 0)
        budget = std::max(budget - (t - command_start_time), 0.02);
    st.next_info_time = t + 1;
    st.throttle_base = t;
    st.search_depth = 0;
    st.current_move_number = 0;
    // Left empty unless the search reports a line, which is how the final info call below chooses
    // between its two forms.
    st.pv_text[0] = '\0';
    std::snprintf(st.score_text, sizeof st.score_text, "cp 0");
    st.cpu_speed = hardware_profiles[hardware_index].speed;
    // The counter runs on across searches, so the instructions of this one are a difference from
    // here.
    st.instructions_at_start = cpu.instruction_count;
    node_count = 0;
    node_limit = limits.node_limit;
    stop_flag = 0;
    st.search_budget = budget;
    slice_budget = st.cpu_speed > 0 ? 4000 : 100000;
    slice_callback = search_slice_callback;
    report_callback = search_report_callback;
    // With the bytes cleared, a search that writes no move reads back as 0 to 0, which no legal
    // move matches, instead of repeating the last move replayed.
    set_ds_byte(layout::mailbox_move, 0);
    set_ds_byte(uint16_t(layout::mailbox_move + 1), 0);
    set_ds_byte(layout::mailbox_move_flags, 0);
    dump_engine_memory();
    int result = engine_command(cmd_engine_move, 0);
    end_search_call();
    if (result != 0) {
        log_line("le moteur ne rend pas de coup (resultat %d)", result);
        give_emergency_answer();
        return;
    }

    // Read at once, because the replay below writes its own moves into the same bytes.
    uint8_t from = ds_byte(layout::mailbox_move);
    uint8_t to = ds_byte(uint16_t(layout::mailbox_move + 1));
    uint8_t flags = ds_byte(layout::mailbox_move_flags);
    print_search_info(st.pv_text[0] != '\0' ? 1 : 0);
    // The fingerprint is taken before the following commands can change engine memory.
    if (std::getenv("DOVEK3_VERIF"))
        send_line("info string verif coup %02X%02X%02X noeuds %llu instructions %llu empreinte "
                  "%016llx",
                  from, to, flags, (unsigned long long)node_count,
                  (unsigned long long)(cpu.instruction_count - st.instructions_at_start),
                  (unsigned long long)memory_fingerprint());
    engine_command(cmd_game_status, 0);
    packed_move legal[rules_legal_capacity];
    int n = rules_generate_legal(g.game_board, legal);
    // The move is looked up in the rules' own list, with game_board still at the position
    // searched. Flags without bit 7 give promotion 0, so a pawn capture from 49 to 56 finds
    // nothing here and is found as a queen promotion by the second search.
    const packed_move* played = find_move(legal, n, from, to, promotion_from_engine(flags));
    // The engine reports a capture onto the last rank with the captured
    // piece's code alone: it promotes to a queen.
    if (!played && !(flags & 0x80))
        played = find_move(legal, n, from, to, queen);
    if (!played) {
        log_line("coup rendu par le moteur hors des coups legaux : %02X %02X %02X", from, to, flags);
        position_loaded = 0;
        give_emergency_answer();
        return;
    }
    packed_move best = *played;
    // The reply joins the record now. If the next received game contains it, only the moves after
    // it need sending; if another move was played instead, the prefix test fails and the engine is
    // set up afresh.
    g.game_moves[g.game_move_count++] = best;
    rules_apply_move(g.game_board, best);
    if (!replay_game_into_engine()) {
        log_line("echiquier du moteur different apres son coup");
        position_loaded = 0;
        give_emergency_answer();
        return;
    }
    if (g.game_move_count == 1 && start_position_game(g))
        engine_command(cmd_set_book, uint8_t(own_book));
    // UCI expects no bestmove while pondering, so a finished search holds its answer back. The
    // record and the engine's game are already up to date by then.
    if (pondering)
        wait_for_ponder_end();
    else if (limits.infinite)
        wait_for_stop();  // an infinite search answers only when told to stop
    send_best_move(best);
}

}  // namespace

// A queen and no promotion share 0x00. Bit 7, which promotion_from_engine requires, is not set in
// this direction.
uint8_t promotion_to_engine(int promotion) {
    switch (promotion) {
    case knight: return 0x41;
    case bishop: return 0x40;
    case rook: return 0x01;
    default: return 0x00;
    }
}

int promotion_from_engine(uint8_t flags) {
    if (!(flags & 0x80))
        return 0;
    static const int by_bits[4] = {queen, rook, bishop, knight};  // (bit 6, bit 0)
    // Bit 6 moves down to bit 1 and joins bit 0: 0xC1 gives 2 | 1 = 3, a knight, and 0x81 gives 0
    // | 1 = 1, a rook.
    return by_bits[((flags >> 5) & 2) | (flags & 1)];
}

int choose_setup_offset(const rules_board& start, const packed_move* moves, int count) {
    if (count + 1 <= engine_game_capacity)
        return 0;
    // Positions before the last pawn move or capture never come back, so
    // starting right after it keeps the whole repetition history.
    rules_board b = start;
    int after_last_irreversible = 0;
    for (int i = 0; i < count; ++i) {
        // Tested before the move is applied, while the moving piece and any captured one are still
        // on their squares.
        bool irreversible = std::abs(b.squares[moves[i].from]) == pawn ||
                            b.squares[moves[i].to] != 0;
        rules_apply_move(b, moves[i]);
        if (irreversible)
            after_last_irreversible = i + 1;
    }
    // Of 450 moves with the last irreversible one at index 299, the choice is between 300 and 350,
    // and 350 wins: 100 moves are replayed and older repetitions are given up. Had that move been
    // at index 419, the result would be 420, leaving 30.
    return std::max(after_last_irreversible, count - engine_replay_tail);
}

uint64_t memory_fingerprint() {
    uint64_t h = 0x14650FB0739D0383ull;
    for (uint32_t a = 0x500; a < 0xA0000; ++a) {
        h ^= engine_memory[a];
        h *= 0x100000001B3ull;
    }
    return h;
}

// Stops at the first refused move, leaving the engine partway through the game, so callers drop
// the position on 0. It also overwrites the mailbox move. With no moves recorded it just compares
// the set-up position.
int replay_game_into_engine() {
    const engine_game_record_t& g = engine_game_record;
    engine_command(cmd_back_to_start, 0);
    for (int i = 0; i < g.game_move_count; ++i) {
        set_mailbox_move(g.game_moves[i]);
        if (engine_command(cmd_make_move, 0) != 0)
            return 0;
    }
    return engine_board_matches(g.game_board);
}

void synchronise_and_search(const go_limits& limits) {
    // The set-up runs only when the prefix test fails. On either early return the answer has
    // already been given.
    if (!engine_holds_prefix() && !set_engine_up())
        return;
    if (!send_missing_moves())
        return;
    run_search(limits);
}
