// The check tests through the routine harness: the evaluation tail after
// every kind of move against a scan of the checkers on the board after it,
// the en passant capture's second discovered-check test, and the check
// prediction before a move.
#include "tests/engine/movegen/movegen_fixture.h"

namespace movegen_test {
namespace {

using namespace layout;

using CheckTests = Movegen;

struct check_info {
    bool check;
    uint8_t dh, dl;
};

// What the tail must report after the move: the pieces of the side that
// moved attacking the other king; a double check carries the byte of the
// direct check (or of the first line found through the square left).
check_info expected_checks(const position& after, int to, int from) {
    const board64& b = after.board;
    bool mover_white = b.white_to_move;  // after_move keeps the side
    int k = b.king_of(!mover_white);
    std::vector<int> checkers;
    for (int s = 0; s < 64; ++s)
        if (b.code[s] && white_piece(b.code[s]) == mover_white && kind_of(b.code[s]) != king &&
            attacks(b, s, k))
            checkers.push_back(s);
    if (checkers.empty())
        return {false, 0, 0};
    auto vector_byte = [&](int s) { return uint8_t(ds16(uint16_t(attack_vector_table + pointer_of(s) - pointer_of(k)))); };
    if (checkers.size() == 1)
        return {true, vector_byte(checkers[0]), uint8_t(pointer_of(checkers[0]))};
    bool direct = std::find(checkers.begin(), checkers.end(), to) != checkers.end();
    int first = to;
    if (!direct) {
        // The line from the king through the square left.
        int step = pointer_step(k, from);
        for (int s : checkers)
            if (same_line(k, s) && pointer_step(k, s) == step)
                first = s;
    }
    return {true, vector_byte(first), 0xFF};
}

TEST_F(CheckTests, TailReportsTheChecksOfTheBoardAfterEveryMove) {
    int checks = 0, doubles = 0, discovered = 0;
    std::mt19937 rng(31);
    std::vector<position> positions = random_positions(32, 250);
    for (const char* fen : {"4k3/8/8/4N3/8/8/8/4R1K1 w", "7k/8/8/8/3N4/8/1Q6/K7 w",
                            "4r1k1/8/8/8/4n3/8/8/4K3 b", "6k1/8/8/8/b7/1n6/8/3K4 b",
                            "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w"})
        positions.push_back(position_from_fen(fen));
    for (const position& p : positions) {
        for (const move3& m : pseudo_legal_moves(p)) {
            if (m.cl == 0x01)
                continue;  // the castled rook is not looked at
            set_up(p);
            play_on_engine(pointer_of(m.from), pointer_of(m.to), m.cl);
            uint16_t ax = uint16_t(rng()), dx = uint16_t(rng());
            bool via_8cfd = rng() & 1;
            routine_call in = at_root(p);
            in.eax = ax;
            in.edx = dx;
            in.esi = pointer_of(m.from);
            in.edi = pointer_of(m.to);
            in.ecx |= m.cl;
            in.ebp = 0x7777;
            routine_result r = run(via_8cfd ? move_gives_check : store_eval_and_test_check, in);
            uint16_t stored = via_8cfd ? uint16_t(p.board.white_to_move ? ax + dx : ax - dx) : ax;
            EXPECT_EQ(ds16(eval_result), stored);
            if (m.cl == 0x40) {
                // make_move's second test, through the pawn taken.
                routine_call again = in;
                again.edx = r.cpu.edx;
                again.esi = ds16(ply_last_move_squares + 2);
                again.ebp = uint16_t(attack_vector_table - ds16(king_squares + 2));
                r = run(test_discovered_check, again);
            }
            check_info e = expected_checks(after_move(p, m.from, m.to, m.cl), m.to, m.from);
            uint8_t dh = uint8_t(r.cpu.edx >> 8), dl = uint8_t(r.cpu.edx);
            ASSERT_EQ(r.cpu.zf == 0, e.check) << m.from << "-" << m.to;
            EXPECT_EQ(r.cpu.cf, 0u);
            EXPECT_EQ(r.cpu.of, 0u);
            EXPECT_EQ(r.cpu.sf, uint32_t(dh >> 7));
            EXPECT_EQ(r.cpu.ebp & 0xFFFF, 0u);
            EXPECT_EQ(r.cpu.esi & 0xFFFF, m.cl == 0x40 ? ds16(ply_last_move_squares + 2) : pointer_of(m.from));
            EXPECT_EQ(r.cpu.edi & 0xFFFF, pointer_of(m.to));
            if (e.check) {
                EXPECT_EQ(dh, e.dh) << m.from << "-" << m.to;
                EXPECT_EQ(dl, e.dl) << m.from << "-" << m.to;
                checks++;
                doubles += e.dl == 0xFF;
                discovered += e.dl != 0xFF && e.dl != uint8_t(pointer_of(m.to));
            } else {
                EXPECT_EQ(dh, 0);
            }
        }
    }
    EXPECT_GT(checks, 300);
    EXPECT_GT(discovered, 5);
}

struct tail_case {
    const char* fen;
    int passed, from, to;
    uint8_t cl;
    uint16_t dx;  // 0: no check
};

TEST_F(CheckTests, TailFixtures) {
    const tail_case cases[] = {
        // dxe6 e.p. uncovers the rook a5 on the fifth rank; the second test
        // finds the same rook again: one checker, not a double check.
        {"8/8/8/R2Pp2k/8/8/8/4K3 w", 44, 35, 44, 0x40, 0x0580},
        // d4xe3 e.p.: the pawn e4 was the last piece between the bishop a8
        // and the king h1; the capturing pawn gives no check itself.
        {"b7/8/8/8/3pP3/8/8/k6K b", 20, 27, 20, 0x40, 0x0AE0},
        // The same with the rook a8: no check.
        {"r7/8/8/8/3pP3/8/8/k6K b", 20, 27, 20, 0x40, 0},
        // A knight's check: the vector's byte 20h and the knight's square.
        {"4k3/8/8/8/6N1/8/8/4K3 w", -1, 30, 45, 0, 0x20AA},
        // A rook onto the king's file with a piece between: no check.
        {"4k3/4p3/8/8/8/8/8/R5K1 w", -1, 0, 4, 0, 0},
        // A knight leaves the line between the king and its rook: the rook's
        // square; checking itself as well: FFh with the knight's byte.
        {"4k3/8/8/4N3/8/8/8/4R1K1 w", -1, 36, 26, 0, 0x0708},
        {"4k3/8/8/4N3/8/8/8/4R1K1 w", -1, 36, 45, 0, 0x20FF},
        // A rook's check along a file: the line class (-20h: 7).
        {"4k3/8/8/8/8/8/8/R5K1 w", -1, 0, 4, 0, 0x0708},
    };
    for (const auto& c : cases) {
        position p = position_from_fen(c.fen, c.passed);
        set_up(p);
        play_on_engine(pointer_of(c.from), pointer_of(c.to), c.cl);
        routine_call in = at_root(p);
        in.esi = pointer_of(c.from);
        in.edi = pointer_of(c.to);
        in.ecx |= c.cl;
        in.eax = 0x8000;
        routine_result r = run(store_eval_and_test_check, in);
        EXPECT_EQ(ds16(eval_result), 0x8000);
        if (c.cl == 0x40) {
            // The pawn's own move gives no check here.
            EXPECT_EQ(r.cpu.zf, c.dx == 0x0580 ? 0u : 1u) << c.fen;
            in.edx = r.cpu.edx;
            in.esi = ds16(ply_last_move_squares + 2);
            in.ebp = uint16_t(attack_vector_table - ds16(king_squares + 2));
            r = run(test_discovered_check, in);
        }
        if (c.dx == 0) {
            EXPECT_EQ(r.cpu.zf, 1u) << c.fen;
            EXPECT_EQ(uint8_t(r.cpu.edx >> 8), 0) << c.fen;
        } else {
            EXPECT_EQ(r.cpu.zf, 0u) << c.fen;
            EXPECT_EQ(r.cpu.edx & 0xFFFF, c.dx) << c.fen;
        }
        EXPECT_EQ(r.cpu.ebp & 0xFFFF, 0u);
    }
}

// ---- predict_gives_check --------------------------------------------------------

// A king next to the other king gives no check (the move is illegal).
bool actually_checks(const position& p, int from, int to, uint8_t cl) {
    position q = after_move(p, from, to, cl);
    int k = q.board.king_of(!p.board.white_to_move);
    for (int s = 0; s < 64; ++s) {
        uint8_t c = q.board.code[s];
        if (c && white_piece(c) == p.board.white_to_move && kind_of(c) != king && attacks(q.board, s, k))
            return true;
    }
    return false;
}

TEST_F(CheckTests, PredictionAgreesWithTheBoardAfterTheMoveButForItsKnownMisses) {
    int predicted = 0, along = 0;
    for (const position& p : random_positions(33, 250)) {
        set_up(p);
        int k = p.board.king_of(!p.board.white_to_move);
        for (const move3& m : pseudo_legal_moves(p)) {
            bool promotion = is_pawn(p.board.code[m.from]) && (rank_of(m.to) == 0 || rank_of(m.to) == 7);
            if (m.cl == 0x01 || m.cl == 0x40 || promotion)
                continue;
            routine_call in = at_root(p);
            in.esi = pointer_of(m.from);
            in.edi = pointer_of(m.to);
            in.ecx |= m.cl;
            routine_result r = run(predict_gives_check, in);
            bool says = r.cpu.zf == 0;
            bool is = actually_checks(p, m.from, m.to, m.cl);
            EXPECT_EQ(r.cpu.ebp & 0xFFFF, 0u);
            predicted += says;
            if (says == is)
                continue;
            // The only difference: a piece moving along the line between the
            // king and a line piece of its side behind it.
            bool on_line = same_line(k, m.from) && same_line(k, m.to) &&
                           pointer_step(k, m.from) == pointer_step(k, m.to);
            ASSERT_TRUE(says && !is && on_line) << m.from << "-" << m.to;
            ++along;
        }
    }
    EXPECT_GT(predicted, 200);
}

TEST_F(CheckTests, PredictionFixtures) {
    struct {
        const char* fen;
        int passed, from, to;
        uint8_t cl;
        bool check;
    } cases[] = {
        // A knight onto a knight's step from the king.
        {"4k3/8/8/8/6N1/8/8/4K3 w", -1, 30, 45, 0, true},
        {"4k3/8/8/8/6N1/8/8/4K3 w", -1, 30, 47, 0, false},
        // A pawn's step next to the king diagonally.
        {"8/3k4/8/4P3/8/8/8/4K3 w", -1, 36, 44, 0, true},
        // A rook onto the file with a piece between.
        {"4k3/4p3/8/8/8/8/8/R5K1 w", -1, 0, 4, 0, false},
        // A bishop leaves the line of its rook: discovered.
        {"4k3/8/8/4B3/8/8/8/4R1K1 w", -1, 36, 43, 0, true},
        // A pawn moving along that line: predicted although it still blocks.
        {"4k3/8/8/8/4P3/8/8/4R1K1 w", -1, 28, 36, 0, true},
        // A queen of the other side behind the piece: nothing.
        {"4k3/8/8/4B3/8/8/8/4q1K1 w", -1, 36, 43, 0, false},
        // En passant removing the last piece between the king and an own
        // bishop on a diagonal; with a rook or a knight beyond, or a piece
        // of the other side, no check.
        {"b7/8/8/8/3pP3/8/8/k6K b", 20, 27, 20, 0x40, true},
        {"q7/8/8/8/3pP3/8/8/k6K b", 20, 27, 20, 0x40, true},
        {"r7/8/8/8/3pP3/8/8/k6K b", 20, 27, 20, 0x40, false},
        {"n7/8/8/8/3pP3/8/8/k6K b", 20, 27, 20, 0x40, false},
        {"B7/8/8/8/3pP3/8/8/k6K b", 20, 27, 20, 0x40, false},
    };
    for (const auto& c : cases) {
        position p = position_from_fen(c.fen, c.passed);
        set_up(p);
        routine_call in = at_root(p);
        in.esi = pointer_of(c.from);
        in.edi = pointer_of(c.to);
        in.ecx |= c.cl;
        routine_result r = run(predict_gives_check, in);
        EXPECT_EQ(r.cpu.zf == 0, c.check) << c.fen << " " << c.from << "-" << c.to;
        EXPECT_EQ(r.cpu.ebp & 0xFFFF, 0u);
        EXPECT_EQ(r.cpu.esi & 0xFFFF, pointer_of(c.from));
        EXPECT_EQ(r.cpu.edi & 0xFFFF, pointer_of(c.to));
    }
}

}  // namespace
}  // namespace movegen_test
