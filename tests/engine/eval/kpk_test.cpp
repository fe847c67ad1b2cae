// King and pawn versus king: the image's table through the routines, run
// from routine_C274 for every legal position with a white or a black pawn
// and either side to move, against a solver written here on the front end's
// own rules (its legal moves, its attack test), by retrograde analysis.
#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "rules/rules.h"
#include "tests/engine/eval/endgame_fixture.h"

namespace endgame_test {
namespace {

int sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

// ---- the solver -------------------------------------------------------------------------
// White pawn on 8-55, kings anywhere, either side to move.

size_t state_of(int pawn, int wk, int bk, bool white_to_move) {
    return ((size_t(pawn - 8) * 64 + wk) * 64 + bk) * 2 + (white_to_move ? 1 : 0);
}
constexpr size_t state_count = 48 * 64 * 64 * 2;

rules_board board_of(int pawn, int wk, int bk, bool white_to_move) {
    rules_board b{};
    b.squares[pawn] = 1;
    b.squares[wk] = 6;
    b.squares[bk] = -6;
    b.side = white_to_move ? 1 : 0;
    b.ep_square = -1;
    return b;
}

struct kpk_oracle {
    std::vector<int8_t> won;  // -1: not a legal position
    int legal_white_to_move = 0, won_white_to_move = 0;

    int8_t at(int pawn, int wk, int bk, bool white_to_move) const {
        return won[state_of(pawn, wk, bk, white_to_move)];
    }
};

// A promotion to a queen or rook wins when Black, to move, is mated or
// has moves of which none takes the new piece; a bishop or knight does not.
bool promotion_wins(const rules_board& after, const packed_move& m) {
    if (m.promotion != queen && m.promotion != rook)
        return false;
    packed_move replies[rules_legal_capacity];
    int n = rules_generate_legal(after, replies);
    if (n == 0) {
        int bk = int(std::find(after.squares, after.squares + 64, -6) - after.squares);
        return rules_square_attacked(after, bk, 1) != 0;
    }
    for (int i = 0; i < n; ++i)
        if (replies[i].to == m.to)
            return false;
    return true;
}

const kpk_oracle& oracle() {
    static const kpk_oracle o = [] {
        kpk_oracle o;
        o.won.assign(state_count, -1);
        std::vector<uint32_t> succ_start(state_count + 1, 0), succ;
        std::vector<uint8_t> terminal_win(state_count, 0), remaining(state_count, 0);
        succ.reserve(state_count * 5);
        std::vector<size_t> queue;
        packed_move moves[rules_legal_capacity];
        for (size_t s = 0; s < state_count; ++s) {
            succ_start[s] = uint32_t(succ.size());
            bool white = s & 1;
            int bk = int((s >> 1) & 63), wk = int((s >> 7) & 63), pawn = int(s >> 13) + 8;
            if (pawn == wk || pawn == bk || wk == bk)
                continue;
            rules_board b = board_of(pawn, wk, bk, white);
            if (rules_square_attacked(b, white ? bk : wk, white ? 1 : 0))
                continue;  // the side not to move stands in check
            o.won[s] = 0;
            if (white)
                ++o.legal_white_to_move;
            int n = rules_generate_legal(b, moves);
            bool terminal_draw = false;
            for (int i = 0; i < n; ++i) {
                rules_board after = b;
                rules_apply_move(after, moves[i]);
                if (moves[i].promotion) {
                    terminal_win[s] |= promotion_wins(after, moves[i]);
                    continue;
                }
                int p = int(std::find(after.squares, after.squares + 64, 1) - after.squares);
                if (p == 64) {
                    terminal_draw = true;  // the pawn taken
                    continue;
                }
                int w = int(std::find(after.squares, after.squares + 64, 6) - after.squares);
                int k = int(std::find(after.squares, after.squares + 64, -6) - after.squares);
                succ.push_back(uint32_t(state_of(p, w, k, after.side == 1)));
            }
            if (white) {
                if (terminal_win[s])
                    o.won[s] = 1, queue.push_back(s);
            } else if (n == 0) {
                if (rules_square_attacked(b, bk, 1))
                    o.won[s] = 1, queue.push_back(s);  // mate by the pawn
            } else {
                remaining[s] = terminal_draw ? 255 : uint8_t(n);
            }
        }
        succ_start[state_count] = uint32_t(succ.size());
        // Predecessors, then the wins spread backwards: a White state is won
        // by one won successor, a Black state when every move leads to a win.
        std::vector<uint32_t> pred_start(state_count + 1, 0), pred(succ.size());
        for (uint32_t t : succ)
            ++pred_start[t + 1];
        for (size_t s = 0; s < state_count; ++s)
            pred_start[s + 1] += pred_start[s];
        std::vector<uint32_t> fill(pred_start.begin(), pred_start.end() - 1);
        for (size_t s = 0; s < state_count; ++s)
            for (uint32_t i = succ_start[s]; i < succ_start[s + 1]; ++i)
                pred[fill[succ[i]]++] = uint32_t(s);
        for (size_t q = 0; q < queue.size(); ++q) {
            size_t t = queue[q];
            for (uint32_t i = pred_start[t]; i < pred_start[t + 1]; ++i) {
                size_t s = pred[i];
                if (o.won[s] != 0)
                    continue;
                if ((s & 1) || (remaining[s] != 255 && --remaining[s] == 0))
                    o.won[s] = 1, queue.push_back(s);
            }
        }
        for (size_t s = 1; s < state_count; s += 2)
            o.won_white_to_move += o.won[s] == 1;
        return o;
    }();
    return o;
}

// ---- the routine ------------------------------------------------------------------------

// One position of the routine's view: the pawn's side (the attacker), the
// lone king's side, who is to move.
struct kpk_position {
    bool white_pawn;
    int pawn, attacker, defender;  // squares
    bool attacker_to_move;
};

// The position with colours exchanged and ranks mirrored.
kpk_position flipped(const kpk_position& p) {
    return {!p.white_pawn, p.pawn ^ 56, p.attacker ^ 56, p.defender ^ 56, p.attacker_to_move};
}

// Board, pieces, king squares, masks and signature as make_move leaves them
// for the routine of ply 1 (BP = 0); the legality tail's own_king_in_check
// finds the side to move now in the list that ends at [15A2h].
struct placement {
    int squares[3] = {-1, -1, -1};

    void clear() {
        for (int s : squares)
            if (s >= 0)
                put_ds16(pointer_of(s), 0);
    }
    routine_entry put(const kpk_position& p) {
        clear();
        const int wk = p.white_pawn ? p.attacker : p.defender;
        const int bk = p.white_pawn ? p.defender : p.attacker;
        squares[0] = wk, squares[1] = bk, squares[2] = p.pawn;
        put_ds16(pointer_of(wk), 0x1E);
        put_ds16(pointer_of(bk), 0x2E);
        const int own_rank = p.white_pawn ? p.pawn / 8 : 7 - p.pawn / 8;
        const int kind = own_rank <= 1 ? 0 : own_rank >= 6 ? 2 : 1;
        put_ds16(pointer_of(p.pawn), uint16_t((p.white_pawn ? 0x10 : 0x20) + 2 * kind));
        put_ds16(piece_slot_squares + white_first_slot, pointer_of(wk));
        put_ds16(piece_slot_squares + black_first_slot, pointer_of(bk));
        put_ds16(uint16_t(piece_slot_squares + (p.white_pawn ? white_first_slot : black_first_slot) + 2),
                 pointer_of(p.pawn));
        const bool white_moved_last = p.white_pawn != p.attacker_to_move;
        const uint16_t white_end = p.white_pawn ? 0x24 : 0x22, black_end = p.white_pawn ? 0x42 : 0x44;
        put_ds16(king_squares, pointer_of(white_moved_last ? wk : bk));
        put_ds16(king_squares + 2, pointer_of(white_moved_last ? bk : wk));
        put_ds16(ply_list_positions - 2, white_moved_last ? black_end : white_end);
        put_ds16(ply_list_positions + 2, white_moved_last ? white_end : black_end);
        clear_pawn_masks();
        ds8(uint16_t((p.white_pawn ? white_pawn_masks : black_pawn_masks) + p.pawn % 8)) =
            uint8_t(1 << (p.pawn / 8));
        routine_entry e;
        e.ax = 0x8321;
        e.ch = white_moved_last ? white_moved : black_moved;
        e.si = pointer_of(white_moved_last ? wk : bk);
        e.di = e.si;
        e.bp = 0;
        e.signature = p.white_pawn ? 0x0100 : 0x1000;
        return e;
    }
};

// The stalemate patterns of the escape test as the routine's list holds them, in the
// table frame (pawn moving up on files a-d): defender and attacker squares
// as AX compares them, by pawn rank bit and frame file, cumulative.
bool in_pattern_list(int pawn, int attacker, int defender) {
    const bool mirrored = pawn % 8 >= 4;
    const int f = mirrored ? 7 - pawn % 8 : pawn % 8;
    auto q = [&](int s) { return 0x20 * (s / 8) + 2 * (mirrored ? 7 - s % 8 : s % 8); };
    const uint16_t ax = uint16_t(q(defender) << 8 | q(attacker));
    std::vector<uint16_t> list;
    if (pawn / 8 == 6) {
        if (f <= 0)
            list.insert(list.end(), {0xE0A0, 0xE0A2});
        if (f <= 1)
            list.insert(list.end(), {0xE2A2});
        if (f <= 2)
            list.insert(list.end(), {0xE0A0, 0xE0A2, 0xE4A4});
        list.push_back(0xE6A6);
    } else if (pawn / 8 == 5 && f == 1) {
        list = {0xE0E4, 0xE0C4};
    }
    return std::find(list.begin(), list.end(), ax) != list.end();
}

// The white-pawn view of a position, for the solver.
int8_t solved(const kpk_position& p) {
    kpk_position w = p.white_pawn ? p : flipped(p);
    bool white_to_move = w.attacker_to_move;
    return oracle().at(w.pawn, w.attacker, w.defender, white_to_move);
}

uint16_t won_value(const kpk_position& p) {
    int j = (p.white_pawn ? p.pawn / 8 : 7 - p.pawn / 8) - 1;
    return uint16_t(0x0500 + 0x40 * j);
}

void empty_board() {
    routine_result r = call_routine(layout::clear_board);
    ASSERT_EQ(r.outcome, 0) << r.error;
}

using KingPawnKing = EndgameTest;

TEST_F(KingPawnKing, SolverMatchesTheReferenceCounts) {
    const kpk_oracle& o = oracle();
    EXPECT_EQ(o.legal_white_to_move, 163328);
    EXPECT_EQ(o.won_white_to_move, 124960);
}

// Every legal position, both colours, both sides to move: the table's
// verdict, except the won positions that the cumulative stalemate list
// reports even; no position that is not won is reported won.
TEST_F(KingPawnKing, EveryLegalPositionFromTheRoutine) {
    const kpk_oracle& o = oracle();
    placement board;
    empty_board();
    std::set<std::tuple<int, int, int>> listed_wins;
    long runs = 0;
#ifdef __SANITIZE_ADDRESS__
    const int stride = 7;
#else
    const int stride = 1;
#endif
    long n = 0;
    for (int pawn = 8; pawn < 56; ++pawn)
        for (int a = 0; a < 64; ++a)
            for (int d = 0; d < 64; ++d)
                for (bool attacker_to_move : {true, false}) {
                    int8_t won = o.at(pawn, a, d, attacker_to_move);
                    if (won < 0 || n++ % stride)
                        continue;
                    for (bool white : {true, false}) {
                        kpk_position p{true, pawn, a, d, attacker_to_move};
                        if (!white)
                            p = flipped(p);
                        routine_exit x = run_through_tail(routine_C274, board.put(p));
                        ++runs;
                        uint16_t want = 0x8000;
                        if (won && attacker_to_move)
                            want = uint16_t(0x8000 - won_value(p));
                        if (won && !attacker_to_move) {
                            if (in_pattern_list(pawn, a, d))
                                listed_wins.insert({pawn, a, d});
                            else
                                want = uint16_t(0x8000 + won_value(p));
                        }
                        ASSERT_EQ(x.value, want)
                            << (white ? "white" : "black") << " pawn " << p.pawn << " attacker "
                            << p.attacker << " defender " << p.defender
                            << (attacker_to_move ? " attacker" : " defender") << " to move";
                        // A won probe runs the legality tail.
                        ASSERT_EQ(x.tail, won && attacker_to_move ? own_king_in_check
                                                                  : store_eval_and_test_check);
                    }
                }
    board.clear();
    EXPECT_GT(runs, 100000 / stride);
    if (stride == 1) {
        // Four frame positions and their mirrors on the e-h files.
        std::set<std::tuple<int, int, int>> expected = {
            {sq("a7"), sq("c6"), sq("c8")}, {sq("a7"), sq("d6"), sq("d8")},
            {sq("b7"), sq("b6"), sq("a8")}, {sq("b7"), sq("d6"), sq("d8")},
            {sq("h7"), sq("f6"), sq("f8")}, {sq("h7"), sq("e6"), sq("e8")},
            {sq("g7"), sq("g6"), sq("h8")}, {sq("g7"), sq("e6"), sq("e8")}};
        EXPECT_EQ(listed_wins, expected);
    }
}

// Worked cases, each also checked against the solver.
TEST_F(KingPawnKing, WorkedCases) {
    placement board;
    empty_board();
    struct {
        bool white_pawn;
        const char *pawn, *attacker, *defender;
        bool attacker_to_move;
        uint16_t value;
        int8_t won;
    } cases[] = {
        {true, "b7", "b6", "b8", false, 0x8000, 0},  // every step lost, pattern E2A2h
        {true, "g7", "g6", "g8", false, 0x8000, 0},  // mirrored onto the b-file
        {true, "a7", "a6", "a8", false, 0x8000, 0},
        {true, "a7", "b6", "a8", false, 0x8000, 0},
        {true, "b6", "c8", "a8", false, 0x8000, 0},
        {true, "b6", "c7", "a8", false, 0x8000, 0},
        {true, "a7", "c6", "c8", false, 0x8000, 1},  // won, but the list reaches E4A4h
        {false, "h2", "g2", "a8", true, 0x79C0, 1},  // black pawn on its seventh: row group 5
        {true, "e2", "e6", "e8", true, 0x7B00, 1},
        {true, "c7", "b7", "a5", true, 0x79C0, 1},
        {true, "c7", "b7", "a1", false, 0x8640, 1},
        {true, "e2", "e6", "e8", false, 0x8500, 1},
        {false, "e7", "e3", "e1", false, 0x8500, 1},
    };
    for (const auto& c : cases) {
        kpk_position p{c.white_pawn, sq(c.pawn), sq(c.attacker), sq(c.defender), c.attacker_to_move};
        SCOPED_TRACE(std::string(c.pawn) + " " + c.attacker + " " + c.defender);
        EXPECT_EQ(solved(p), c.won);
        routine_exit x = run_routine(routine_C274, board.put(p));
        EXPECT_EQ(x.value, c.value);
    }
    board.clear();
}

// After an illegal last move (the lone king next to the other king, or in
// the pawn's attack) the table's bit is set: the legality tail asks
// own_king_in_check, and its answer makes the score even.
TEST_F(KingPawnKing, IllegalLastMoveGoesThroughTheLegalityTail) {
    placement board;
    empty_board();
    const kpk_position cases[] = {
        {true, sq("e6"), sq("a1"), sq("d7"), true},
        {true, sq("a2"), sq("e4"), sq("e5"), true},
        {false, sq("c3"), sq("h8"), sq("d2"), true},
    };
    for (const kpk_position& p : cases) {
        routine_exit x = run_through_tail(routine_C274, board.put(p));
        EXPECT_EQ(x.tail, own_king_in_check);
        EXPECT_EQ(x.ax, uint16_t(0x8000 - won_value(p)));
        EXPECT_EQ(x.value, 0x8000);
    }
    board.clear();
}

// The probes of pseudo_attack_test near-called: CF tells the bit, and
// BX, DX and SI are all it changes.
TEST_F(KingPawnKing, ProbeReportsTheBitInTheCarry) {
    struct {
        const char *pawn, *attacker, *defender;
        bool set;
    } cases[] = {{"e2", "e6", "e8", true}, {"a2", "a6", "a8", false}, {"h5", "h6", "h8", false},
                 {"g6", "h7", "c3", true}};
    for (const auto& c : cases) {
        routine_call in;
        int pawn = sq(c.pawn);
        in.eax = uint32_t(pointer_of(sq(c.defender)) & 0xFF) << 8 | (pointer_of(sq(c.attacker)) & 0xFF);
        in.esi = uint32_t(pawn % 8);
        in.edx = 0x1200u | uint32_t(1 << (pawn / 8));
        in.ecx = 0x1234A0C7;
        in.edi = 0x4321;
        in.ebp = 0x0008;
        routine_result r = call_routine(pseudo_attack_test, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(r.cpu.cf != 0, c.set) << c.pawn;
        EXPECT_EQ(uint16_t(r.cpu.eax), c.set ? uint16_t(0x8000 - 0x500 - 0x40 * (pawn / 8 - 1)) : 0x8000);
        EXPECT_EQ(r.cpu.ecx, 0x1234A0C7u);
        EXPECT_EQ(r.cpu.edi, 0x4321u);
        EXPECT_EQ(r.cpu.ebp, 0x0008u);
        EXPECT_EQ(uint16_t(r.cpu.esp), 0x4036);
    }
}

TEST_F(KingPawnKing, RowIndexWordsNameRowsBeforeTheCode) {
    uint16_t highest = 0;
    for (int i = 0; i < attack_row_index_words; ++i) {
        uint16_t offset = ds16(uint16_t(attack_row_index + 2 * i));
        ASSERT_EQ(offset % 8, 0) << i;
        ASSERT_LE(attack_bit_table + offset + 8, attack_bit_table_end) << i;
        highest = std::max(highest, offset);
    }
    // Shared rows: far fewer than one per index word.
    EXPECT_LT(highest / 8 + 1, 512);
}

// ---- through make_move -------------------------------------------------------------

// Every legal move of a few positions made by make_move: the value of the
// position reached, from the side that moved, as the solver gives it.
TEST_F(KingPawnKing, MovesThroughMakeMove) {
    const struct {
        int white_king, black_king, pawn;
        bool white_pawn, white_to_move;
    } positions[] = {
        {sq("e1"), sq("e5"), sq("e2"), true, true},   {sq("e1"), sq("e5"), sq("e2"), true, false},
        {sq("d5"), sq("f7"), sq("c6"), true, true},   {sq("b6"), sq("b8"), sq("a6"), true, false},
        {sq("e4"), sq("e8"), sq("e7"), false, false}, {sq("c2"), sq("g7"), sq("b3"), false, true},
    };
    int checked = 0;
    for (const auto& pos : positions) {
        rules_board b{};
        b.ep_square = -1;
        b.squares[pos.white_king] = 6;
        b.squares[pos.black_king] = -6;
        b.squares[pos.pawn] = int8_t(pos.white_pawn ? 1 : -1);
        b.side = pos.white_to_move ? 1 : 0;
        packed_move moves[rules_legal_capacity];
        int n = rules_generate_legal(b, moves);
        for (int i = 0; i < n; ++i) {
            if (moves[i].promotion)
                continue;
            rules_board after = b;
            rules_apply_move(after, moves[i]);
            int pawn = -1, wk = -1, bk = -1;
            for (int s = 0; s < 64; ++s) {
                if (after.squares[s] == 1 || after.squares[s] == -1)
                    pawn = s;
                if (after.squares[s] == 6)
                    wk = s;
                if (after.squares[s] == -6)
                    bk = s;
            }
            uint8_t ch = set_up_position(b);
            made_move x = make(b, moves[i], ch);
            uint16_t want = 0x8000;  // the pawn taken: bare kings
            if (pawn >= 0) {
                kpk_position p{pos.white_pawn, pawn, pos.white_pawn ? wk : bk, pos.white_pawn ? bk : wk,
                               after.side == (pos.white_pawn ? 1 : 0)};
                kpk_position w = p.white_pawn ? p : flipped(p);
                if (solved(p) == 1) {
                    if (p.attacker_to_move)
                        want = uint16_t(0x8000 - won_value(p));
                    else if (!in_pattern_list(w.pawn, w.attacker, w.defender))
                        want = uint16_t(0x8000 + won_value(p));
                }
            }
            EXPECT_EQ(x.value, want) << "move " << int(moves[i].from) << "-" << int(moves[i].to);
            ++checked;
        }
    }
    EXPECT_GT(checked, 30);
}

// A lone king's step next to the other king: the probe's bit is set, the
// legality tail finds the king that moved attacked, and the score is even.
TEST_F(KingPawnKing, IllegalStepThroughMakeMoveIsEven) {
    for (bool white_pawn : {true, false}) {
        rules_board b{};
        b.ep_square = -1;
        b.squares[sq("e4")] = 6;
        b.squares[sq("e6")] = -6;
        b.squares[white_pawn ? sq("a2") : sq("a7")] = int8_t(white_pawn ? 1 : -1);
        b.side = white_pawn ? 0 : 1;
        packed_move step = white_pawn ? packed_move{uint8_t(sq("e6")), uint8_t(sq("e5")), 0}
                                      : packed_move{uint8_t(sq("e4")), uint8_t(sq("e5")), 0};
        uint8_t ch = set_up_position(b);
        EXPECT_EQ(make(b, step, ch).value, 0x8000) << white_pawn;
    }
}

// The legal move list of the real road: every root score is the value the
// solver gives the position the move reaches.
TEST_F(KingPawnKing, LegalMoveListScores) {
    const char* fens[] = {"8/8/8/4k3/8/8/4P3/4K3 w - - 0 1", "8/8/8/4k3/8/8/4P3/4K3 b - - 0 1",
                          "8/1k6/8/1PK5/8/8/8/8 w - - 0 1", "8/8/2k5/8/1K6/1p6/8/8 b - - 0 1",
                          "8/8/8/8/8/2k5/6p1/4K3 w - - 0 1", "7k/8/6K1/6P1/8/8/8/8 b - - 0 1"};
    int checked = 0;
    for (const char* fen : fens) {
        rules_board b = position_setup::parse_fen(fen);
        for (const root_entry& e : root_list(b)) {
            int8_t piece = b.squares[e.move.from];
            if ((piece == 1 || piece == -1) && (e.move.to / 8 == 0 || e.move.to / 8 == 7))
                continue;  // a promotion leaves the table's material
            rules_board after = b;
            rules_apply_move(after, e.move);
            int pawn = -1, wk = -1, bk = -1;
            for (int s = 0; s < 64; ++s) {
                if (after.squares[s] == 1 || after.squares[s] == -1)
                    pawn = s;
                if (after.squares[s] == 6)
                    wk = s;
                if (after.squares[s] == -6)
                    bk = s;
            }
            uint16_t want = 0x8000;
            if (pawn >= 0) {
                bool white_pawn = after.squares[pawn] == 1;
                kpk_position p{white_pawn, pawn, white_pawn ? wk : bk, white_pawn ? bk : wk,
                               after.side == (white_pawn ? 1 : 0)};
                kpk_position w = p.white_pawn ? p : flipped(p);
                if (solved(p) == 1) {
                    if (p.attacker_to_move)
                        want = uint16_t(0x8000 - won_value(p));
                    else if (!in_pattern_list(w.pawn, w.attacker, w.defender))
                        want = uint16_t(0x8000 + won_value(p));
                }
            }
            EXPECT_EQ(e.score, want) << fen << " move " << int(e.move.from) << "-" << int(e.move.to);
            ++checked;
        }
    }
    EXPECT_GT(checked, 25);
}

}  // namespace
}  // namespace endgame_test
