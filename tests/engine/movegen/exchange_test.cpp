// The capture exchange test through the routine harness: against a model
// of its counting rule (written on board geometry) for every pseudo-legal
// move of random positions, and the edge cases as fixtures.
#include "tests/engine/movegen/movegen_fixture.h"

namespace movegen_test {
namespace {

using namespace layout;

using ExchangeTest = Movegen;

int value_class(uint8_t code) {
    static const int by_kind[8] = {1, 1, 1, 3, 3, 5, 9, 15};
    return by_kind[kind_of(code)];
}

// A piece on s counts against t (the mover already lifted): a contact
// attack, or a slider along its line where every piece between keeps the
// line open: the one next to t by attacking t itself, each further one by
// being a line piece of that line (either colour).
bool counts(const board64& b, int s, int t) {
    uint8_t c = b.code[s];
    if (!c || s == t)
        return false;
    int dr = rank_of(t) - rank_of(s), df = file_of(t) - file_of(s);
    int dist = std::max(std::abs(dr), std::abs(df));
    bool knight_step = (std::abs(dr) == 1 && std::abs(df) == 2) || (std::abs(dr) == 2 && std::abs(df) == 1);
    if (dist == 1 || knight_step)
        return attacks(b, s, t);
    if (!same_line(s, t))
        return false;
    bool diagonal = dr != 0 && df != 0;
    int k = kind_of(c);
    if (!(k == queen || (diagonal ? k == bishop : k == rook)))
        return false;
    int sr = sgn(rank_of(s) - rank_of(t)), sf = sgn(file_of(s) - file_of(t));
    int q = t + 8 * sr + sf;
    bool next_to_target = true;
    while (q != s) {
        uint8_t p = b.code[q];
        if (p) {
            int pk = kind_of(p);
            bool open = next_to_target ? pk != king && attacks(b, q, t)
                                       : pk == queen || (diagonal ? pk == bishop : pk == rook);
            if (!open)
                return false;
        }
        next_to_target = false;
        q += 8 * sr + sf;
    }
    return true;
}

// The squares of a side's slots from the list end down to the king.
std::vector<int> scan_squares(bool white) {
    std::vector<int> out;
    uint16_t first = white ? white_first_slot : black_first_slot;
    uint16_t end = uint16_t(first + ds16(uint16_t(piece_counts + (white ? 0 : 2))));
    for (uint16_t slot = uint16_t(end - 2); slot >= first && slot < end; slot = uint16_t(slot - 2))
        out.push_back(square_of(ds16(uint16_t(piece_slot_squares + slot))));
    return out;
}

bool model_loses(const board64& board, int from, int to, uint8_t cl) {
    int v = (cl & 0x3E) ? value_class(cl & 0x3E) : 0;
    int m = value_class(board.code[from]);
    if ((cl & 0x3E) && v >= m)
        return false;
    board64 b = board;
    b.code[from] = 0;
    int a = 0x80, d = 0x80, balance = 0;
    for (int s : scan_squares(!b.white_to_move))
        if (counts(b, s, to)) {
            if (a & 0x80)
                a = value_class(b.code[s]);
            --balance;
        }
    if (a & 0x80)
        return false;
    for (int s : scan_squares(b.white_to_move))
        if (counts(b, s, to)) {
            if (d & 0x80)
                d = value_class(b.code[s]);
            ++balance;
        }
    if (balance >= 0)
        return false;
    if (d >= a)
        return v < m;
    int u = d - a + 256 + m;
    if (u < 256)
        return false;
    return v < u - 256;
}

TEST_F(ExchangeTest, EveryMoveOfRandomPositionsAgainstTheCountingRule) {
    int losing = 0, moves = 0;
    std::vector<position> positions = random_positions(61, 70);
    positions.push_back(position_from_fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w"));
    positions.push_back(position_from_fen("1k1r3r/pp2qpp1/2n1bn1p/2ppp3/4P3/1PNP1NP1/PBP1QPBP/R4RK1 b"));
    for (const position& p : positions) {
        set_up(p);
        for (const move3& m : pseudo_legal_moves(p)) {
            routine_call in = at_root(p);
            in.esi = pointer_of(m.from);
            in.edi = pointer_of(m.to);
            in.ecx |= m.cl;
            uint16_t word = ds16(pointer_of(m.from));
            routine_result r = run(capture_exchange_test, in);
            bool expected = model_loses(p.board, m.from, m.to, m.cl);
            ASSERT_EQ(r.cpu.cf == 1, expected) << m.from << "-" << m.to << " cl " << int(m.cl);
            losing += expected;
            ++moves;
            EXPECT_EQ(r.cpu.esi & 0xFFFF, pointer_of(m.from));
            EXPECT_EQ(r.cpu.edi & 0xFFFF, pointer_of(m.to));
            EXPECT_EQ(r.cpu.ecx & 0xFFFF, in.ecx & 0xFFFF);
            EXPECT_EQ(r.cpu.ebp & 0xFFFF, 0u);
            EXPECT_EQ(ds16(pointer_of(m.from)), word);
            EXPECT_EQ(r.cpu.esp & 0xFFFF, in.sp);
        }
    }
    EXPECT_GT(losing, 300);
    EXPECT_GT(moves, 2000);
}

struct exchange_case {
    const char* fen;
    int from, to;
    uint8_t cl;
    bool loses;
};

void run_cases(const std::vector<exchange_case>& cases) {
    for (const exchange_case& c : cases) {
        position p = position_from_fen(c.fen);
        Movegen::set_up(p);
        routine_call in;
        in.ecx = uint32_t(p.board.white_to_move ? 0xA0 : 0x90) << 8 | c.cl;
        in.esi = pointer_of(c.from);
        in.edi = pointer_of(c.to);
        routine_result r = call_routine(capture_exchange_test, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(r.cpu.cf == 1, c.loses) << c.fen;
        EXPECT_EQ(r.cpu.cf == 1, model_loses(p.board, c.from, c.to, c.cl)) << c.fen;
        EXPECT_EQ(uint8_t(r.cpu.ecx), c.cl);
    }
}

TEST_F(ExchangeTest, EdgeCases) {
    run_cases({
        // Attacked once by a pawn, defended never: the rook loses.
        {"4k3/8/2p5/8/8/8/8/3RK3 w", 3, 35, 0, true},
        // No opposing piece attacks the square.
        {"4k3/8/8/8/8/8/8/3RK3 w", 3, 35, 0, false},
        // As many defenders as attackers.
        {"4k3/8/2p5/8/8/2N5/8/3RK3 w", 3, 35, 0, false},
        // The rear rook defends through the square the front rook leaves;
        // two attackers (the pawn first, a = 1) against it: d >= a and
        // v = 0 < m = 5.
        {"4k3/8/2p5/8/1n6/8/3R4/3RK3 w", 11, 35, 0, true},
        // With the own king next to the square as well: balanced.
        {"4k3/8/2p5/4K3/1n6/8/3R4/3R4 w", 11, 35, 0, false},
        // A promotion push reads the class at 4FF4h: nothing captured, and
        // the pawn stands attacked by the king next to it.
        {"2k5/1P6/8/8/8/8/8/4K3 w", 49, 57, 0x80, true},
        // The cheaper own defender: m + d < a is safe (knight takes a pawn
        // defended by a pawn, attacked by a rook and a queen behind it).
        {"3rk3/3q4/8/3p4/4P3/2N5/8/4K3 w", 18, 35, 0x22, false},
        // m + d >= a: loses when v < m + d - a (rook takes a pawn defended
        // by a pawn, attacked by a knight and a bishop).
        {"4k3/1b6/5n2/3p4/4P3/8/8/3RK3 w", 3, 35, 0x22, true},
        // A pawn capture of a knight: never judged losing.
        {"4k3/8/2p5/3n4/4P3/8/8/4K3 w", 28, 35, 0x26, false},
    });
}

TEST_F(ExchangeTest, AnEqualCaptureReturnsBeforeAnyScan) {
    position p = position_from_fen("4k3/8/2p5/3r4/8/8/8/3RK3 w");
    set_up(p);
    routine_call in = at_root(p);
    in.esi = pointer_of(3);
    in.edi = pointer_of(35);
    in.ecx |= 0x2A;
    routine_result r = run(capture_exchange_test, in);
    EXPECT_EQ(r.cpu.cf, 0u);
    EXPECT_EQ(r.instructions, 9u);
}

}  // namespace
}  // namespace movegen_test
