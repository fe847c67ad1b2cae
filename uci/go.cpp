/*
 * Takes a "go" from its words to either an immediate answer or a search. The stored position is
 * replayed on the front end's own rules board, which yields the side to move, the legal moves and
 * the time budget. Unreadable or refused positions, finished games and an engine that is not ready
 * are answered here; the rest goes to synchronise_and_search. While pondering, these early answers
 * first wait for "stop" or "ponderhit". The received boards and moves are shared globals, rebuilt
 * by each run_go.
 */
#include "uci/go.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/engine_start.h"
#include "uci/commands.h"
#include "uci/input.h"
#include "services/services.h"
#include "uci/sync.h"

int pondering = 0;
// The board before the received moves, which the FEN check examines; received_board is the one
// after them, from which the final legal moves come.
rules_board received_start_board;
rules_board received_board;
packed_move received_moves[received_move_capacity];
int received_move_count = 0;
packed_move final_legal_moves[rules_legal_capacity];
int final_legal_count = 0;

namespace {

// A decimal integer that takes up the whole word and fits in 64 bits.
bool read_integer(const char* word, int64_t* value) {
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(word, &end, 10);
    if (end == word || *end != '\0' || errno == ERANGE)
        return false;
    *value = v;
    return true;
}

// The digits at the start of word; 0 without digits or when they overflow.
uint64_t read_leading_digits(const char* word) {
    uint64_t v = 0;
    for (const char* p = word; *p >= '0' && *p <= '9'; ++p) {
        unsigned digit = unsigned(*p - '0');
        // Tests before multiplying, so v cannot wrap. At v = 1844674407370955161 a further digit 5
        // still gives the largest 64-bit value, while a 6 returns 0, which compute_go_limits
        // passes on as no limit.
        if (v > (UINT64_MAX - digit) / 10)
            return 0;
        v = v * 10 + digit;
    }
    return v;
}

// The result 0 doubles as "not a piece", which works because 0 is the value of an empty square.
int piece_kind(char c) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'P': return pawn;
    case 'N': return knight;
    case 'B': return bishop;
    case 'R': return rook;
    case 'Q': return queen;
    case 'K': return king;
    default: return 0;
    }
}

void send_unreadable_answer() {
    send_line("info string position recue illisible ou coup illegal");
    if (pondering)
        wait_for_ponder_end();
    send_line("bestmove 0000");
}

// The received position and moves; false when unreadable.
bool build_received_position() {
    // On false the boards and moves may be left over from an earlier go or only partly replayed;
    // callers must not search from them.
    received_move_count = 0;
    if (position_too_long)
        return false;
    if (pos_is_fen == 0) {
        received_start_board = rules_start_board();
    } else {
        const char* fields[fen_field_capacity];
        for (int i = 0; i < fen_field_count; ++i)
            fields[i] = fen_fields[i];
        if (!read_fen_board(fields, fen_field_count, &received_start_board))
            return false;
    }
    received_board = received_start_board;
    for (int i = 0; i < position_move_count; ++i) {
        packed_move legal[rules_legal_capacity];
        int n = rules_generate_legal(received_board, legal);
        const packed_move* found = nullptr;
        for (int k = 0; k < n; ++k) {
            char text[move_text_capacity];
            format_uci_move(legal[k], text);
            // Moves are matched by text against the legal ones of the current board, so an illegal
            // or malformed move finds no match and makes the whole position unreadable.
            if (std::strcmp(text, position_moves[i]) == 0) {
                found = &legal[k];
                break;
            }
        }
        if (!found || received_move_count == received_move_capacity)
            return false;
        received_moves[received_move_count++] = *found;
        // The next move is looked up on the board this one leaves, so the order of the list
        // matters.
        rules_apply_move(received_board, *found);
    }
    return true;
}

void send_first_legal_or_none() {
    if (final_legal_count == 0) {
        send_line("bestmove 0000");
        return;
    }
    char text[move_text_capacity];
    format_uci_move(final_legal_moves[0], text);
    send_line("bestmove %s", text);
}

}  // namespace

// With no words or a single one only "infinite" matters. Otherwise movetime wins over "infinite",
// which wins over the clock; with none of them the budget is 5 seconds. Times arrive in
// milliseconds.
go_limits compute_go_limits(char* const* args, int count, bool white_to_move) {
    bool infinite = false;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(args[i], "infinite") == 0)
            infinite = true;
    if (count == 0)
        return {5.0, 0};
    if (count == 1)
        return {infinite ? 86400.0 : 5.0, 0};
    int64_t move_time = -1, own_time = -1, increment = 0, moves_to_go = 0;
    // Words are read as key and value pairs; a pair whose value is not an integer is skipped, and
    // a repeated key keeps its last value.
    for (int i = 0; i + 1 < count; i += 2) {
        int64_t v;
        if (!read_integer(args[i + 1], &v))
            continue;
        const char* key = args[i];
        if (std::strcmp(key, "movetime") == 0)
            move_time = v;
        else if (std::strcmp(key, white_to_move ? "wtime" : "btime") == 0)
            own_time = v;
        else if (std::strcmp(key, white_to_move ? "winc" : "binc") == 0)
            increment = v;
        else if (std::strcmp(key, "movestogo") == 0)
            moves_to_go = v;
    }
    go_limits limits{5.0, 0};
    if (move_time >= 0) {
        // Keeps 50 ms in reserve: 1000 gives 0.95 s, while 50 or less falls to the floor of 0.02
        // s.
        limits.budget = std::max(double(move_time) / 1000.0 - 0.05, 0.02);
    } else if (infinite) {
        limits.budget = 86400.0;
    } else if (own_time != -1) {
        // Without movestogo the clock is spread over 30 moves. With 60 s left and a 1 s increment,
        // the share is 0.8 + 2 = 2.8 s and the budget 2.75 s. With movestogo 1 the share would be
        // 60.8 s, so the cap of 40% of the clock applies: 24 s, less 0.05.
        double n = moves_to_go != 0 ? double(moves_to_go) : 30.0;
        double own = double(own_time) / 1000.0;
        double share = double(increment) / 1000.0 * 0.8 + own / n;
        limits.budget = std::max(std::min(share, own * 0.4) - 0.05, 0.05);
    }
    // Looks at every word rather than every second one. The budget is left as it is, but
    // search_slice_callback ignores the deadline while a node limit is set.
    for (int i = 0; i + 1 < count; ++i)
        if (std::strcmp(args[i], "nodes") == 0)
            limits.node_limit = read_leading_digits(args[i + 1]);
    return limits;
}

// Squares count from a1 = 0 to h8 = 63, white pieces positive and black ones negative. Missing
// fields mean white to move, no castling and no en passant, and *out is written only on success.
bool read_fen_board(const char* const* fields, int count, rules_board* out) {
    rules_board b{};
    b.side = 1;
    b.castling = 0;
    b.ep_square = -1;
    if (count < 1)
        return false;
    int rank = 7, file = 0;
    for (const char* p = fields[0]; *p; ++p) {
        char c = *p;
        if (c == '/') {
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            // A digit only moves the file on; running past the h-file is caught when the next
            // piece is placed.
            file += c - '0';
        } else {
            int kind = piece_kind(c);
            if (kind == 0 || file > 7 || rank < 0)
                return false;
            bool white = std::isupper(static_cast<unsigned char>(c));
            b.squares[8 * rank + file] = int8_t(white ? kind : -kind);
            ++file;
        }
    }
    if (count >= 2 && fields[1][0] == 'b')
        b.side = 0;
    if (count >= 3) {
        for (const char* p = fields[2]; *p; ++p) {
            if (*p == 'K') b.castling |= castle_white_short;
            if (*p == 'Q') b.castling |= castle_white_long;
            if (*p == 'k') b.castling |= castle_black_short;
            if (*p == 'q') b.castling |= castle_black_long;
        }
    }
    if (count >= 4) {
        const char* ep = fields[3];
        // Gives 20 for "e3": 4 + 8 * 2. The second character is read only when the first is a file
        // letter, so "-" or an empty field is not read past its end.
        if (ep[0] >= 'a' && ep[0] <= 'h' && ep[1] >= '1' && ep[1] <= '8')
            b.ep_square = (ep[0] - 'a') + 8 * (ep[1] - '1');
    }
    bool white_king = false, black_king = false;
    for (int8_t v : b.squares) {
        white_king |= v == king;
        black_king |= v == -king;
    }
    if (!white_king || !black_king)
        return false;
    // A castling right survives only with king and rook on their home squares: 4, 7 and 0 are e1,
    // h1 and a1; 60, 63 and 56 are e8, h8 and a8.
    if (!(b.squares[4] == king && b.squares[7] == rook))
        b.castling &= ~castle_white_short;
    if (!(b.squares[4] == king && b.squares[0] == rook))
        b.castling &= ~castle_white_long;
    if (!(b.squares[60] == -king && b.squares[63] == -rook))
        b.castling &= ~castle_black_short;
    if (!(b.squares[60] == -king && b.squares[56] == -rook))
        b.castling &= ~castle_black_long;
    if (b.ep_square >= 0) {
        int e = b.ep_square;
        // The square must look like one just passed by a double pawn step. For white to move and
        // e6 = 44, black needs a pawn on e5 = 36, with e6 and e7 = 52 empty. The rank is tested
        // first, which keeps e - 8 and e + 8 on the board.
        bool fits = b.side ? (e / 8 == 5 && b.squares[e] == 0 && b.squares[e - 8] == -pawn &&
                              b.squares[e + 8] == 0)
                           : (e / 8 == 2 && b.squares[e] == 0 && b.squares[e + 8] == pawn &&
                              b.squares[e - 8] == 0);
        if (!fits)
            b.ep_square = -1;
    }
    *out = b;
    return true;
}

// Stricter than read_fen_board, which only asks for at least one king on each side.
bool fen_position_refused(const rules_board& b) {
    int kings[2] = {0, 0}, pawns[2] = {0, 0}, pieces[2] = {0, 0};
    for (int sq = 0; sq < 64; ++sq) {
        int v = b.squares[sq];
        if (v == 0)
            continue;
        int c = v > 0 ? 0 : 1;
        int kind = v > 0 ? v : -v;
        ++pieces[c];
        if (kind == king)
            ++kings[c];
        if (kind == pawn) {
            ++pawns[c];
            if (sq / 8 == 0 || sq / 8 == 7)
                return true;
        }
    }
    for (int c = 0; c < 2; ++c)
        if (kings[c] != 1 || pawns[c] > 8 || pieces[c] > 16)
            return true;
    // If the king of the side that is not to move is attacked, it could be captured at once, so
    // the position is refused.
    int other_king = b.side ? -king : king;
    for (int sq = 0; sq < 64; ++sq)
        if (b.squares[sq] == other_king)
            return rules_square_attacked(b, sq, b.side) != 0;
    return false;
}

// Needs at least one entry in final_legal_moves. After a wait in run_go the wait here returns at
// once, because the same "stop" or "ponderhit" still applies.
void give_emergency_answer() {
    if (pondering)
        wait_for_ponder_end();
    char text[move_text_capacity];
    format_uci_move(final_legal_moves[0], text);
    log_line("COUP DE SECOURS %s", text);
    send_line("info string coup de secours (premier coup legal) : Dovek n'a pas repondu");
    position_loaded = 0;
    send_line("bestmove %s", text);
}

void run_go(char** words, int count, bool again) {
    // A repeated go must keep its number. If a "stop" was stored as 3 for the third go, counting
    // that go again would make go_sequence 4 and the stop would no longer apply.
    if (!again)
        ++go_sequence;
    pondering = 0;
    char* go_args[go_arg_capacity];
    int arg_count = 0;
    for (int i = 0; i < count && arg_count < go_arg_capacity; ++i) {
        // "ponder" carries no value, so leaving it in would shift the key and value pairs that
        // follow.
        if (std::strcmp(words[i], "ponder") == 0)
            pondering = 1;
        else
            go_args[arg_count++] = words[i];
    }
    if (pondering)
        log_line("go ponder : reflexion sur le temps de l'adversaire, sans limite jusqu'au "
                 "ponderhit ou au stop");
    bool readable = build_received_position();
    // Comes after the replay because the side to move after the last move decides which clock
    // counts. For an unreadable position the result goes unused.
    go_limits limits = compute_go_limits(go_args, arg_count, received_board.side != 0);
    if (readable) {
        final_legal_count = rules_generate_legal(received_board, final_legal_moves);
        // A position with more moves than the list holds is unreadable too.
        if (final_legal_count == rules_list_overflow) {
            final_legal_count = 0;
            readable = false;
        }
    }
    if (!readable) {
        send_unreadable_answer();
        return;
    }
    // Examines the board before the moves; the moves played from it have already been found legal.
    if (pos_is_fen == 1 && fen_position_refused(received_start_board)) {
        send_line("info string position FEN refusee (un roi par camp, 8 pions et 16 pieces au "
                  "plus, aucun pion en 1re ou 8e rangee, camp sans le trait hors d'echec)");
        if (pondering)
            wait_for_ponder_end();
        send_first_legal_or_none();
        return;
    }
    // Reached with 0 when run_engine_command has used up its starts; the host then gets a legal
    // move without any search.
    if (engine_ready == 0) {
        if (pondering)
            wait_for_ponder_end();
        if (final_legal_count == 0)
            send_line("bestmove 0000");
        else
            give_emergency_answer();
        return;
    }
    // Mate or stalemate: there is nothing to search, so the null move is the answer.
    if (final_legal_count == 0) {
        if (pondering)
            wait_for_ponder_end();
        send_line("bestmove 0000");
        return;
    }
    synchronise_and_search(limits);
}
