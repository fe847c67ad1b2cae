/*
 * Answers mailbox commands in the engine's place, following a script read from the environment
 * variable DOUBLE_SCRIPT. begin_command carries most commands out at once; for 04h it starts a
 * search, which next_step then deals out to the command block one action at a time. finish_command
 * writes the result byte and the board back to the mailbox. The game, the command counters and the
 * place in the script are static state shared by these calls, so they must run in that order for
 * each command. Counters outlive an image load; the game restarts when the marker byte is found
 * cleared.
 */
#include "tests/frontend/double/engine_double.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/layout.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "rules/rules.h"
#include "services/services.h"

namespace engine_double {
namespace {

using namespace layout;

// A byte of the mailbox area outside the interface: 0 after every image load.
constexpr uint16_t loaded_marker = 0x006C;
// Moves a game may hold: make_move refuses further ones once plies reaches this, until a new game,
// an import or command 07h sets plies back to 0.
constexpr int record_capacity = 400;

// One scripted search step, written kind:a:b:pv, where a missing number is 0. The meaning of a and
// b depends on the kind letter and is settled in next_step; pv belongs to kind s and separates its
// moves with slashes.
struct step {
    char kind = 0;
    long long a = 0, b = 0;
    std::string pv;
};

// The parsed script: entries key=value separated by semicolons. The raw text is kept too, because
// script_has searches it for words, even ones the parser skips.
struct script_t {
    std::string text;
    std::map<std::string, std::vector<long long>> by_key;  // "refuse02", "board04" ...
    long long result04 = 0;
    bool has_move = false;
    std::string move_text;
    int move_flags = -1;
    std::vector<step> steps;
};

// Parses on first use and keeps the result for the life of the process, so a later change of the
// environment variable has no effect. An unset variable gives an empty script.
script_t& script() {
    static script_t s = [] {
        script_t t;
        const char* env = std::getenv("DOUBLE_SCRIPT");
        t.text = env ? env : "";
        std::stringstream in(t.text);
        std::string item;
        while (std::getline(in, item, ';')) {
            size_t eq = item.find('=');
            if (eq == std::string::npos)
                continue;
            std::string key = item.substr(0, eq), value = item.substr(eq + 1);
            if (key == "refuse02") {
                t.by_key["refuse02"].push_back(std::stoll(value));
            } else if (key == "board" || key == "fail") {
                size_t colon = value.find(':');
                // The two-digit command code becomes part of the key: fail=04:2 stores 2 under
                // fail04. The digits must match code_name, which prints upper-case hex, so command
                // 0Ch is written 0C.
                t.by_key[key + value.substr(0, colon)].push_back(std::stoll(value.substr(colon + 1)));
            } else if (key == "result04") {
                t.result04 = std::stoll(value);
            } else if (key == "move") {
                t.has_move = true;
                size_t colon = value.find(':');
                t.move_text = value.substr(0, colon);
                // The flags after the colon are hex. Without a colon move_flags stays -1, and
                // play_engine_move derives the flags from the promotion piece.
                if (colon != std::string::npos)
                    t.move_flags = int(std::stol(value.substr(colon + 1), nullptr, 16));
            } else if (key == "steps") {
                std::stringstream ss(value);
                std::string one;
                while (std::getline(ss, one, ',')) {
                    step st;
                    st.kind = one.empty() ? 0 : one[0];
                    std::vector<std::string> parts;
                    std::stringstream ps(one);
                    std::string part;
                    while (std::getline(ps, part, ':'))
                        parts.push_back(part);
                    if (parts.size() > 1)
                        st.a = std::stoll(parts[1]);
                    if (parts.size() > 2 && st.kind != 's')
                        st.b = std::stoll(parts[2]);
                    if (st.kind == 's') {
                        st.b = parts.size() > 2 ? std::stoll(parts[2]) : 0;
                        st.pv = parts.size() > 3 ? parts[3] : "";
                    }
                    // A hold step needs both numbers to be taken as written; h or h:50 alone
                    // becomes 100 nodes and 2 ms for each report.
                    if (st.kind == 'h' && parts.size() < 3) {
                        st.a = 100;
                        st.b = 2;
                    }
                    t.steps.push_back(st);
                }
            }
        }
        return t;
    }();
    return s;
}

// True when the script names this occurrence of key. Callers raise their counter first, so counts
// start at 1, and a key may be listed several times to hit several occurrences.
bool hits(const std::string& key, long long count) {
    auto it = script().by_key.find(key);
    if (it == script().by_key.end())
        return false;
    for (long long n : it->second)
        if (n == count)
            return true;
    return false;
}

// The double's game.
rules_board setup_board, board;
int plies = 0;
bool book = false;

// The command in progress.
int command = 0;
int result = 0;
long long counts[256];
long long make_move_count = 0;
size_t step_index = 0;
long long burn_left = 0;
bool wrong_board = false;

void code_name(int code, char* out) { std::snprintf(out, 8, "%02X", code); }

// The mailbox code of a square: even codes from 10h for white, the same plus 10h for black, 0 for
// empty. Rooks and kings have two codes, the lower one while a castling right remains: a white
// rook on h1 is 16h with the right and 18h without.
uint8_t export_code(const rules_board& b, int sq) {
    int v = b.squares[sq];
    int kind = v < 0 ? -v : v;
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
        code = right ? 0x16 : 0x18;
        break;
    }
    case queen: code = 0x1A; break;
    case king: {
        int rights = v > 0 ? 3 : 12;
        code = (b.castling & rights) ? 0x1C : 0x1E;
        break;
    }
    default: return 0;
    }
    return v < 0 ? uint8_t(code + 0x10) : code;
}

// The reverse of export_code: the low four bits choose the piece and bit 20h marks black, so 26h
// is index 6, a black rook. Castling rights are rebuilt from the codes of king and rook together.
void import_board() {
    static const int8_t kinds[16] = {1, 0, 2, 0, 3, 0, 4, 0, 4, 0, 5, 0, 6, 0, 6, 0};
    rules_board b{};
    for (int sq = 0; sq < 64; ++sq) {
        uint8_t c = ds_byte(uint16_t(mailbox_board + sq));
        if (c == 0 || (c & 0x0F) == 0x0F)
            continue;
        int kind = kinds[c & 0x0F];
        b.squares[sq] = int8_t((c & 0x20) ? -kind : kind);
    }
    auto at = [](int sq) { return ds_byte(uint16_t(mailbox_board + sq)); };
    b.castling = 0;
    if (at(4) == 0x1C && at(7) == 0x16) b.castling |= castle_white_short;
    if (at(4) == 0x1C && at(0) == 0x16) b.castling |= castle_white_long;
    if (at(60) == 0x2C && at(63) == 0x26) b.castling |= castle_black_short;
    if (at(60) == 0x2C && at(56) == 0x26) b.castling |= castle_black_long;
    b.side = (ds_byte(mailbox_side) & 1) ? 0 : 1;
    int pawn_square = ds_byte(mailbox_ep_square);
    // The mailbox holds the square of the pawn that just advanced, the rules module the square
    // behind it. With white to move a pawn on f5 (37) gives f6 (45); with black to move one on d4
    // (27) gives d3 (19).
    b.ep_square = pawn_square == 0 ? -1 : (b.side ? pawn_square + 8 : pawn_square - 8);
    setup_board = board = b;
    plies = 0;
}

// Squares are file + 8 * rank, so e2 is 12. The optional fifth letter's place in the string is the
// piece number, which is why the string starts with a blank: n gives 2.
bool parse_move_text(const std::string& text, packed_move* m) {
    if (text.size() < 4)
        return false;
    m->from = uint8_t((text[0] - 'a') + 8 * (text[1] - '1'));
    m->to = uint8_t((text[2] - 'a') + 8 * (text[3] - '1'));
    m->promotion = 0;
    if (text.size() > 4) {
        const char* letters = " pnbrqk";
        const char* p = std::strchr(letters, text[4]);
        m->promotion = p ? uint8_t(p - letters) : 0;
    }
    return true;
}

// Plays the mailbox move on board if it is legal; returns 0 when played, 1 when refused. Refusals
// named by refuse02 count calls of this function, so a command 02h ended by a fail entry is not
// counted.
int make_move() {
    ++make_move_count;
    uint8_t from = ds_byte(mailbox_move), to = ds_byte(uint16_t(mailbox_move + 1));
    uint8_t flags = ds_byte(mailbox_move_flags);
    packed_move legal[rules_legal_capacity];
    int n = rules_generate_legal(board, legal);
    char text[8] = "????";
    if (from < 64 && to < 64)
        format_uci_move({from, to, 0}, text);
    log_line("double : commande 02 (%s %02X)", text, flags);
    if (hits("refuse02", make_move_count))
        return 1;
    if (plies >= record_capacity) {
        log_line("double : partie pleine");
        return 1;
    }
    for (int i = 0; i < n; ++i) {
        if (legal[i].from != from || legal[i].to != to)
            continue;
        int p = legal[i].promotion;
        // The generator lists a promotion once per piece, and the flags pick one of them. Any
        // value other than these three, 0 included, means a queen.
        int wanted = p == 0 ? 0 : flags == 0x41 ? knight : flags == 0x40 ? bishop : flags == 0x01 ? rook : queen;
        if (p != wanted)
            continue;
        rules_apply_move(board, legal[i]);
        ++plies;
        return 0;
    }
    return 1;
}

void write_report_line(const std::string& pv) {
    uint32_t at = linear(ds_word(uint16_t(mailbox_pv_pointer + 2)), ds_word(mailbox_pv_pointer));
    std::stringstream in(pv);
    std::string text;
    while (std::getline(in, text, '/')) {
        packed_move m;
        if (!parse_move_text(text, &m))
            continue;
        // Each square becomes one byte, 2 * (10 * rank + file) + 50: e2 gives 78 and e4 gives 118.
        // The smallest is 50, so the zeros written after the last move cannot be mistaken for a
        // square.
        engine_memory[at++] = uint8_t(2 * (10 * (m.from / 8) + m.from % 8) + 50);
        engine_memory[at++] = uint8_t(2 * (10 * (m.to / 8) + m.to % 8) + 50);
    }
    engine_memory[at++] = 0;
    engine_memory[at] = 0;
}

// Chooses the search's move: the scripted one, else the last legal move. It goes to the mailbox
// even when it is not legal, but board advances only on an exact match, promotion piece included.
void play_engine_move() {
    packed_move legal[rules_legal_capacity];
    int n = rules_generate_legal(board, legal);
    packed_move m{0, 0, 0};
    int flags = 0;
    if (script().has_move) {
        parse_move_text(script().move_text, &m);
    } else if (n > 0) {
        m = legal[n - 1];
    }
    if (script().move_flags >= 0) {
        flags = script().move_flags;
    } else if (m.promotion) {
        static const int by_piece[6] = {0, 0, 0xC1, 0xC0, 0x81, 0x80};
        flags = by_piece[m.promotion];
    }
    set_ds_byte(mailbox_move, m.from);
    set_ds_byte(uint16_t(mailbox_move + 1), m.to);
    set_ds_byte(mailbox_move_flags, uint8_t(flags));
    for (int i = 0; i < n; ++i)
        if (legal[i] == m) {
            rules_apply_move(board, m);
            ++plies;
        }
}

// Host settings that belong to a search only.
void check_host_settings() {
    if (slice_callback || report_callback || stop_flag != 0 || slice_budget != 100000)
        log_line("double : reglages de recherche hors recherche");
}

}  // namespace

bool script_has(const char* word) { return script().text.find(word) != std::string::npos; }

int begin_command() {
    // An image load clears the marker, so the first command after it starts from the initial
    // position, as a freshly loaded engine would.
    if (ds_byte(loaded_marker) != 0xD5) {
        set_ds_byte(loaded_marker, 0xD5);
        setup_board = board = rules_start_board();
        plies = 0;
    }
    command = ds_byte(mailbox_command);
    int argument = ds_byte(mailbox_argument_result);
    long long n = ++counts[command];
    char name[8];
    code_name(command, name);
    wrong_board = hits(std::string("board") + name, n);
    result = 0;
    if (command != 0x02)
        log_line("double : commande %s (%02X)", name, argument);
    if (command == 0x04)
        log_line("double : recherche (tranche %lld)", (long long)slice_budget);
    else
        check_host_settings();
    // Tested after counting and before the switch, so a failing command uses up its occurrence but
    // changes neither the game nor the mailbox result.
    if (hits(std::string("fail") + name, n))
        return act_fail;
    switch (command) {
    case 0x00:
        setup_board = board = rules_start_board();
        plies = 0;
        break;
    case 0x01: import_board(); break;
    case 0x02: result = make_move(); break;
    case 0x04:
        set_ds_byte(engine_stop_bits, 0);
        step_index = 0;
        burn_left = 0;
        return act_continue;
    case 0x07:
        board = setup_board;
        plies = 0;
        break;
    case 0x0C: book = argument != 0; break;
    default: break;
    }
    return act_finish;
}

// Gives the command block its next action. Unless a burn is under way, stop bits 80h or 08h end
// the search at the next step that is not a poll or key step; those two still run.
int next_step() {
    const std::vector<step>& steps = script().steps;
    if (burn_left > 0) {
        // A burn is paid in pieces of at most 100 instructions, 250 as 100, 100 and 50, so the
        // block's loop head is passed between them.
        long long chunk = burn_left < 100 ? burn_left : 100;
        cpu.instruction_count += uint64_t(chunk);
        burn_left -= chunk;
        return act_continue;
    }
    bool stopped = (ds_byte(engine_stop_bits) & 0x88) != 0;
    if (step_index >= steps.size())
        return act_finish;
    const step& st = steps[step_index];
    if (stopped && st.kind != 'k' && st.kind != 'p')
        return act_finish;
    // A hold step stays current and reports again on each call until a stop bit is set.
    if (st.kind != 'h')
        ++step_index;
    switch (st.kind) {
    case 'd':
        set_ds_word(mailbox_depth, uint16_t(st.a));
        set_ds_word(mailbox_seldepth, uint16_t(st.a));
        set_ds_byte(mailbox_report_kind, 4);
        return act_report;
    case 'm':
        // The index is a byte offset into a table of words: move 1 gives 0, move 3 gives 4.
        set_ds_word(mailbox_root_index, uint16_t(2 * (st.a - 1)));
        set_ds_byte(mailbox_report_kind, 1);
        return act_report;
    case 's':
        set_ds_word(mailbox_score, uint16_t(int16_t(st.a)));
        set_ds_word(mailbox_seldepth, uint16_t(st.b));
        write_report_line(st.pv);
        set_ds_byte(mailbox_report_kind, 2);
        return act_report;
    case 'p': return act_poll;
    case 'k': return act_key;
    case 'n':
        node_count += uint64_t(st.a);
        return act_continue;
    case 'b':
        burn_left = st.a;
        return act_continue;
    case 'z':
        std::this_thread::sleep_for(std::chrono::milliseconds(st.a));
        return act_yield;
    case 'h':
        node_count += uint64_t(st.a);
        std::this_thread::sleep_for(std::chrono::milliseconds(st.b));
        set_ds_byte(mailbox_report_kind, 1);
        return act_report;
    default: return act_continue;
    }
}

// The zero flag set by the keyboard interrupt means no key is waiting, so it is logged as 0.
void key_answer(uint32_t zf) { log_line("double : touche %d", zf ? 0 : 1); }

void finish_command() {
    if (command == 0x04) {
        log_line("double : fin de recherche (arret %02X)", ds_byte(engine_stop_bits));
        // A nonzero scripted result ends the search without a move, leaving the game as it was.
        result = int(script().result04);
        if (result == 0)
            play_engine_move();
    }
    set_ds_byte(mailbox_argument_result, uint8_t(result));
    for (int sq = 0; sq < 64; ++sq)
        set_ds_byte(uint16_t(mailbox_board + sq), export_code(board, sq));
    // Spoils only the exported copy: d5 (35) is emptied if occupied, else given a white queen. The
    // double's own board stays right, so the next export is correct unless it is scripted too.
    if (wrong_board) {
        uint16_t d5 = uint16_t(mailbox_board + 35);
        set_ds_byte(d5, ds_byte(d5) ? 0 : 0x1A);
    }
}

}  // namespace engine_double
