// The plain routine and the pawnless corrections, for every class of pawn
// count byte and both movers; and the material signature and routine table
// of the image against a model of the material they must serve.
#include <set>
#include <string>
#include <utility>

#include "tests/engine/eval/endgame_fixture.h"

namespace endgame_test {
namespace {

using MaterialRoutines = EndgameTest;

// The routine's expected exit for a pawn count byte: 8D08h with AX, or
// 8CFDh with a correction counted from white's side.
struct expectation {
    bool even;          // AX = 8000h
    int16_t correction; // 0: the score as it stands
};

expectation model(uint16_t routine, uint8_t h) {
    const bool white_pawn = (h & 0x0F) != 0, black_pawn = h > 0x0F;
    switch (routine) {
    case routine_C34F:
        if (h == 0)
            return {true, 0};
        return {false, int16_t(white_pawn ? 0 : -560)};
    case routine_C38B:
        if (h == 0)
            return {true, 0};
        return {false, int16_t(black_pawn ? 0 : 560)};
    case routine_C365:
        return {false, int16_t(white_pawn ? 0 : -1440)};
    case routine_C375:
        return {false, int16_t(black_pawn ? 0 : 1440)};
    default:
        return {false, 0};
    }
}

TEST_F(MaterialRoutines, EveryPawnClassAndMover) {
    const uint8_t pawn_bytes[] = {0x00, 0x01, 0x08, 0x0F, 0x10, 0x80, 0xF0, 0x11, 0x38, 0x88, 0xFF};
    const uint8_t low_bytes[] = {0x07, 0x0B, 0x1A};
    for (uint16_t routine : {routine_C34F, routine_C38B, routine_C365, routine_C375, routine_C3A1})
        for (uint8_t h : pawn_bytes)
            for (uint8_t low : low_bytes)
                for (uint8_t ch : {white_moved, black_moved})
                    for (uint16_t ax : {uint16_t(0x8123), uint16_t(0x7000), uint16_t(0xFFF0)}) {
                        routine_entry e;
                        e.ax = ax;
                        e.ch = ch;
                        e.bp = 8;
                        e.signature = uint16_t(h << 8 | low);
                        routine_exit x = run_through_tail(routine, e);
                        expectation m = model(routine, h);
                        uint16_t mover = uint16_t((ch & 0x20) ? m.correction : -m.correction);
                        uint16_t want = m.even ? 0x8000 : uint16_t(ax + mover);
                        SCOPED_TRACE(std::to_string(routine) + " H " + std::to_string(h) + " CH " +
                                     std::to_string(ch) + " AX " + std::to_string(ax));
                        EXPECT_EQ(x.value, want);
                        // A correction goes through move_gives_check, the rest is stored as is.
                        EXPECT_EQ(x.tail, m.correction ? move_gives_check : store_eval_and_test_check);
                        if (m.correction) {
                            EXPECT_EQ(x.dx, uint16_t(m.correction));
                        }
                    }
}

// Worked cases, in the mover's view.
TEST_F(MaterialRoutines, WorkedCases) {
    struct {
        uint16_t routine;
        uint8_t ch, h;
        uint16_t ax, value;
    } cases[] = {
        {routine_C34F, white_moved, 0x00, 0x9000, 0x8000},
        {routine_C38B, black_moved, 0x00, 0x6000, 0x8000},
        {routine_C34F, white_moved, 0x30, 0x8400, 0x8400 - 0x230},
        {routine_C38B, black_moved, 0x03, 0x8400, 0x8400 - 0x230},
        {routine_C365, white_moved, 0x01, 0x8765, 0x8765},
        {routine_C375, white_moved, 0x05, 0x8000, 0x8000 + 0x5A0},
        {routine_C375, white_moved, 0x00, 0x8000, 0x8000 + 0x5A0},
        {routine_C3A1, black_moved, 0x88, 0x1234, 0x1234},
    };
    for (const auto& c : cases) {
        routine_entry e;
        e.ch = c.ch;
        e.ax = c.ax;
        e.signature = uint16_t(c.h << 8 | 0x07);
        EXPECT_EQ(run_routine(c.routine, e).value, c.value) << std::hex << c.routine;
    }
}

// The routines write nothing but the stack and, through their tail,
// eval_result.
TEST_F(MaterialRoutines, WriteNothingButTheStack) {
    for (uint16_t routine : {routine_C34F, routine_C38B, routine_C365, routine_C375, routine_C3A1}) {
        routine_entry e;
        e.signature = 0x3007;
        put_ds16(uint16_t(e.bp + ply_material_signature + 4), e.signature);
        std::vector<uint8_t> before(engine_ds(), engine_ds() + 0x10000);
        run_routine(routine, e);
        for (uint32_t o = 0; o < 0x10000; ++o) {
            bool stack = o >= 0x4000 && o < 0x4036;
            bool result = o == eval_result || o == eval_result + 1u;
            if (!stack && !result) {
                ASSERT_EQ(engine_ds()[o], before[o]) << std::hex << routine << " at " << o;
            }
        }
    }
}

// ---- the image's signature words and routine table --------------------------------

struct material {
    int n[8];  // white N, B, R, Q, black N, B, R, Q
};

// The routine a material needs: kings and pawns the kings-and-pawns routine,
// a lone minor piece (or two knights) of one side the correction that
// makes it even without pawns, everything else the plain routine.
uint16_t routine_for(const material& m) {
    int white = m.n[0] + m.n[1] + m.n[2] + m.n[3], black = m.n[4] + m.n[5] + m.n[6] + m.n[7];
    auto minor_alone = [](int n, int b, int side_total) {
        return side_total == n + b && (n + b == 1 || (n == 2 && b == 0));
    };
    if (white + black == 0)
        return routine_C274;
    if (black == 0 && minor_alone(m.n[0], m.n[1], white))
        return routine_C34F;
    if (white == 0 && minor_alone(m.n[4], m.n[5], black))
        return routine_C38B;
    return routine_C3A1;
}

class SignatureTables : public MaterialRoutines {
protected:
    void SetUp() override {
        MaterialRoutines::SetUp();
        bool written = false;
        for (int c = 0x10; c < 0x30; c += 2)
            written |= ds16(uint16_t(material_signature_table + c)) != 0;
        ASSERT_TRUE(written) << "material_signature_table is empty in the image";
    }
    static uint16_t w(int code) { return ds16(uint16_t(material_signature_table + code)); }
    static uint16_t table(int n) { return ds16(uint16_t(eval_routine_table + 2 * n)); }
};

TEST_F(SignatureTables, PawnsCountInTheHighByteAndTheStartPositionSums) {
    for (int code : {0x10, 0x12, 0x14})
        EXPECT_EQ(w(code), 0xFF00);
    for (int code : {0x20, 0x22, 0x24})
        EXPECT_EQ(w(code), 0xF000);
    EXPECT_EQ(w(0x1E), 0);
    EXPECT_EQ(w(0x2E), 0);
    const int codes[] = {0x1A, 0x16, 0x18, 0x1C, 0x1E, 0x18, 0x16, 0x1A};
    uint16_t s = 0;
    for (int f = 0; f < 8; ++f)
        s = uint16_t(s - w(codes[f]) - w(codes[f] + 0x10) - w(0x10) - w(0x20));
    EXPECT_EQ(s, 0x88D1);
}

TEST_F(SignatureTables, AllSetsWithUpToTwoOfEachPieceGetTheirRoutine) {
    const int pieces[8] = {0x16, 0x18, 0x1A, 0x1C, 0x26, 0x28, 0x2A, 0x2C};
    int bytes_of[256] = {};
    for (int set = 0; set < 6561; ++set) {
        material m;
        uint32_t sum = 0;
        for (int k = 0, v = set; k < 8; ++k, v /= 3) {
            m.n[k] = v % 3;
            sum += uint32_t(m.n[k]) * uint16_t(-w(pieces[k]));
        }
        for (int pawns : {0x0000, 0x0100, 0x1000, 0x3500}) {
            uint16_t s = uint16_t(sum + pawns);
            uint16_t r = table(s & 0xFF);
            uint16_t want = routine_for(m);
            SCOPED_TRACE("set " + std::to_string(set) + " signature " + std::to_string(s));
            if (want == routine_C3A1)
                EXPECT_TRUE(r == routine_C3A1 || r == store_eval_and_test_check) << std::hex << r;
            else
                EXPECT_EQ(r, want);
            // The pawn byte counts the pawns unless the pieces carry into it.
            if (sum < 0x100) {
                EXPECT_EQ(s >> 8, pawns >> 8);
            }
        }
        if (sum < 0x100)
            ++bytes_of[sum];
        // Bishop and knight of one side alone: the whole signature 14h / 1Ch.
        bool wbn = m.n[0] == 1 && m.n[1] == 1, bbn = m.n[4] == 1 && m.n[5] == 1;
        int total = 0;
        for (int k = 0; k < 8; ++k)
            total += m.n[k];
        EXPECT_EQ(sum == 0x14, wbn && total == 2) << set;
        EXPECT_EQ(sum == 0x1C, bbn && total == 2) << set;
    }
    EXPECT_EQ(bytes_of[0], 1);
}

TEST_F(SignatureTables, EveryRoutineWordIsAnEntry) {
    for (int n = 0; n < 256; ++n) {
        uint16_t r = table(n);
        EXPECT_NE(r, move_gives_check) << n;
        EXPECT_NE(r, routine_C1EE) << n;
        EXPECT_FALSE(is_stand_in(r)) << std::hex << n << " " << r;
    }
}

// ---- through make_move -------------------------------------------------------------

using ThroughMakeMove = SignatureTables;

// After every kind of move of both colours the child's pair is the
// signature of the child board and the routine the table gives it.
TEST_F(ThroughMakeMove, ChildPairAfterEveryKindOfMove) {
    const char* fens[] = {
        "r3k2r/1P4p1/8/3pP3/8/8/1p4P1/R3K2R w KQkq d6 0 1",
        "r3k2r/1P4p1/8/8/3Pp3/8/1p4P1/R3K2R b KQkq d3 0 1",
    };
    std::set<std::pair<bool, int>> kinds;  // colour, kind of move
    for (const char* fen : fens) {
        rules_board b = position_setup::parse_fen(fen);
        packed_move moves[rules_legal_capacity];
        int n = rules_generate_legal(b, moves);
        for (int i = 0; i < n; ++i) {
            uint8_t ch = set_up_position(b);
            uint8_t flags = move_flags_of(b, moves[i]);
            made_move x = make(b, moves[i], ch);
            uint16_t s = board_signature();
            SCOPED_TRACE(std::string(fen) + " move " + std::to_string(moves[i].from) + "-" +
                         std::to_string(moves[i].to) + " flags " + std::to_string(flags));
            EXPECT_EQ(x.signature, s);
            EXPECT_EQ(x.routine, routine_of(s));
            int kind = flags == 0x40 ? 1 : flags == 0x41 ? 2 : flags == 0x01 ? 3
                     : (flags & 0x3E) && moves[i].promotion ? 4 : moves[i].promotion ? 5
                     : (flags & 0x3E) ? 6 : 0;
            kinds.insert({b.side == 1, kind});
        }
    }
    EXPECT_EQ(kinds.size(), 14u);
}

// An en passant capture is evaluated with the routine and signature of the
// material before it (here the race of two pawns instead of the table of
// one); the child keeps the reduced pair.
TEST_F(ThroughMakeMove, EnPassantIsEvaluatedWithTheParentsRoutine) {
    struct {
        const char* fen;
        packed_move move;
        uint16_t signature;
    } cases[] = {
        {"8/8/8/3pP3/8/8/8/k3K3 w - d6 0 1", {36, 43, 0}, 0x0100},
        {"K3k3/8/8/8/3Pp3/8/8/8 b - d3 0 1", {28, 19, 0}, 0x1000},
    };
    for (const auto& c : cases) {
        rules_board b = position_setup::parse_fen(c.fen);
        uint8_t ch = set_up_position(b);
        ASSERT_EQ(move_flags_of(b, c.move), 0x40);
        made_move x = make(b, c.move, ch);
        // The new pawn runs free: five ranks' worth towards the side that moved.
        EXPECT_EQ(x.value, uint16_t(x.base + 0x500)) << c.fen;
        EXPECT_EQ(x.signature, c.signature) << c.fen;
        EXPECT_EQ(x.routine, routine_C274) << c.fen;
    }
}

// The legal move list of a lone minor piece: even without pawns, 560 units
// towards the other side against its pawns, plain with a pawn of its own.
TEST_F(ThroughMakeMove, LegalMoveListOfALoneMinorPiece) {
    struct {
        const char* fen;
        int16_t correction;  // counted from white's side; 0x7FFF: even
    } cases[] = {
        {"8/8/8/4k3/8/8/8/3NK3 w - - 0 1", 0x7FFF},
        {"8/8/8/4k3/8/8/8/3BK3 b - - 0 1", 0x7FFF},
        {"8/8/4k3/8/8/5p2/8/3NK3 w - - 0 1", -560},
        {"3bk3/8/8/8/8/8/1P6/4K3 b - - 0 1", 560},
        {"3nk3/6p1/8/8/8/8/8/4K3 b - - 0 1", 0},
    };
    for (const auto& c : cases) {
        rules_board b = position_setup::parse_fen(c.fen);
        for (const root_entry& e : root_list(b)) {
            rules_board after = b;
            rules_apply_move(after, e.move);
            bool pawns = false;
            for (int s = 0; s < 64; ++s)
                pawns |= after.squares[s] == 1 || after.squares[s] == -1;
            uint16_t want = e.base;
            if (c.correction == 0x7FFF || !pawns)
                want = 0x8000;
            else
                want = uint16_t(e.base + (b.side ? c.correction : -c.correction));
            EXPECT_EQ(e.score, want) << c.fen << " move " << int(e.move.from) << "-" << int(e.move.to);
        }
    }
}

}  // namespace
}  // namespace endgame_test
