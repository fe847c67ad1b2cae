// Repetition by checks, the ply guard and the stop, in isolation.
#include "tests/engine/search/stubs/search_script.h"

namespace search_test {
namespace {

// The in-check node at ply 4 (BP 10h) after the checking move SI -> DI, with
// the squares and flags of the three moves before it.
struct repetition_row {
    const char* what;
    uint16_t from_q3, to_q3, from_q2, to_q2, from_q1, to_q1;
    uint8_t flags_q3, flags_q2;
    bool repeats;
};

TEST_F(SearchStubTest, RepetitionByChecksNeedsBothSidesToUndoPlainMoves) {
    // into plies 1-4: the defender c -> d, the checker a -> b, the defender
    // d -> c, the checker b -> a with check
    const uint16_t a = sq(7, 4), b = sq(5, 6), c = sq(4, 7), d = sq(3, 7);
    const repetition_row rows[] = {
        {"the four-ply path", c, d, a, b, d, c, 0, 0, true},
        {"the defender's earlier move captured", c, d, a, b, d, c, 0x12, 0, false},
        {"the checker's earlier move captured", c, d, a, b, d, c, 0, 0x20, false},
        {"the defender did not go back", c, d, a, b, d, sq(2, 7), 0, 0, false},
        {"the defender went back from elsewhere", c, d, a, b, sq(2, 7), c, 0, 0, false},
        {"the checker's earlier move went elsewhere", c, d, a, sq(6, 5), d, c, 0, 0, false},
        {"the checker's earlier move came from elsewhere", c, d, sq(7, 3), b, d, c, 0, 0, false},
    };
    const uint16_t parent = 0x0C, bp = 0x10;
    for (const repetition_row& t : rows) {
        SetUp();
        SCOPED_TRACE(t.what);
        put_ds16(ply_pointer, parent);
        // moves into plies 1, 2, 3; the checking move into ply 4 is a -> b
        put_ds16(uint16_t(ply_last_move_squares + 4), t.from_q3);
        put_ds16(uint16_t(ply_last_move_squares + 6), t.to_q3);
        ds8(uint16_t(ply_ecx_record + 4)) = t.flags_q3;
        put_ds16(uint16_t(ply_last_move_squares + 8), t.from_q2);
        put_ds16(uint16_t(ply_last_move_squares + 10), t.to_q2);
        ds8(uint16_t(ply_ecx_record + 8)) = t.flags_q2;
        put_ds16(uint16_t(ply_last_move_squares + 12), t.from_q1);
        put_ds16(uint16_t(ply_last_move_squares + 14), t.to_q1);
        put_ds16(uint16_t(ply_check_info + parent + 4), 0x1500 | (a & 0xFF));
        put_ds16(uint16_t(ply_field_16A6 + parent + 4), 0x0000);
        routine_call in;
        in.ebp = parent;
        in.esi = b;
        in.edi = a;
        routine_result r = call_routine(0xA62C, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(called(search_stub::probe, bp), !t.repeats) << log_text();
        if (t.repeats) {
            // the side in check gets 7F70h, the checker 8090h; nothing stored
            EXPECT_EQ(ds16(uint16_t(ply_field_16A6 + parent + 4)), 0x8090);
            EXPECT_TRUE(events(search_stub::store_result).empty());
        }
    }
}

// A move at depth 2 from a node at bp: a child set-up, or a leaf at the guard.
TEST_F(SearchStubTest, PlyGuardKeepsEveryMoveOfAPly59NodeALeaf) {
    struct row {
        const char* what;
        int depth;
        uint16_t value, dx;
    };
    const row rows[] = {
        {"a child", 2, 0x8000, 0x0000},
        {"a quiescence-B child", 1, 0x9000, 0x0000},
        {"a quiescence-A child", 0, 0x9000, 0x0000},
        {"an in-check child", 2, 0x9000, 0x0577},
    };
    for (uint16_t bp : {uint16_t(ply_guard - 4), ply_guard})
        for (const row& t : rows) {
            SetUp();
            SCOPED_TRACE(testing::Message() << t.what << " at BP " << std::hex << bp);
            const uint16_t si = sq(1, 0), di = sq(2, 2);
            put_ds16(ply_pointer, bp);
            ds8(uint16_t(ply_depth + bp)) = uint8_t(t.depth);
            put_ds16(uint16_t(ply_bounds + bp + 4), 0x8800);
            put_ds16(uint16_t(ply_field_16A6 + bp + 4), 0x0100);
            script.made[k(bp, si, di)] = {t.value, t.dx};
            routine_call in;
            in.esi = si, in.edi = di, in.ebp = bp;
            in.ecx = 0x003CA000u;
            routine_result r = call_routine(0x9F0C, in);
            ASSERT_EQ(r.outcome, 0) << r.error;
            const bool entered = !events_at(uint16_t(bp + 4)).empty();
            EXPECT_EQ(entered, bp < ply_guard) << log_text();
            if (bp == ply_guard) {
                // the leaf's value and move
                EXPECT_EQ(ds16(uint16_t(ply_field_16A6 + bp + 4)), t.value);
                EXPECT_EQ(ds16(uint16_t(ply_field_17AC + bp)), si);
                EXPECT_EQ(ds16(uint16_t(ply_field_17AC + bp + 2)), di);
            }
            EXPECT_EQ(ds16(ply_pointer), bp);
            EXPECT_EQ(uint16_t(r.cpu.ebp), bp);
        }
}

TEST_F(SearchStubTest, SearchNodeExitPopsAWordAndTakesBackAMovePerPly) {
    // plies 1-3 on the path; the move into ply 2 was a null move
    const uint16_t moves[3][2] = {{sq(4, 1), sq(4, 3)}, {null_move_square, null_move_square},
                                  {sq(6, 7), sq(5, 5)}};
    for (int p = 0; p < 3; ++p) {
        put_ds16(uint16_t(ply_last_move_squares + 4 * p + 4), moves[p][0]);
        put_ds16(uint16_t(ply_last_move_squares + 4 * p + 6), moves[p][1]);
        put_ds32(uint16_t(ply_ecx_record + 4 * p + 4), 0x003C0000u | (p % 2 ? 0x9000 : 0xA000));
    }
    put_ds16(ply_pointer, 12);
    const uint32_t kings = ds32(king_squares);
    // the stack as the search leaves it: one return address per ply (the
    // harness's own for ply 3, then A3F3h behind try_null_move for the null
    // child, 9E26h behind the root's call), then the caller of the ply-0 node
    routine_call in;
    in.ebp = 12;
    in.sp = 0x4030;
    put_ds16(0x4030, 0xA3F3);
    put_ds16(0x4032, 0x9E26);
    put_ds16(0x4034, harness_return_ip);
    routine_result r = call_routine(0xA9C6, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    std::vector<event> u = events(search_stub::unmake_move);
    ASSERT_EQ(u.size(), 2u) << log_text();
    EXPECT_EQ(u[0].bp, 8);
    EXPECT_EQ(u[0].si, moves[2][0]);
    EXPECT_EQ(u[1].bp, 0);
    EXPECT_EQ(u[1].si, moves[0][0]);
    EXPECT_EQ(uint16_t(r.cpu.ebp), 0);
    EXPECT_EQ(ds16(ply_pointer), 0);
    EXPECT_EQ(uint16_t(r.cpu.ecx >> 8), 0x3CA0);
    EXPECT_EQ(ds32(king_squares), kings << 16 | kings >> 16);  // three exchanges
    EXPECT_EQ(uint16_t(r.cpu.eax), 0x9E26);
    EXPECT_EQ(uint16_t(r.cpu.esp), 0x4036);
}

TEST_F(SearchStubTest, AStopAtTheEndOfAFullNodeUnwindsToTheRoot) {
    // root move at BP 0, depth 3: a full node at ply 1 whose one move leads
    // to a full node at ply 2; that one ends with the stop bit set
    const move root{sq(4, 1), sq(4, 3)}, reply{sq(4, 6), sq(4, 4)};
    ds8(ply_depth) = 3;
    ds8(null_move_reduction) = 0;
    put_ds16(ply_field_16A6 + 4, 0xFFFF);
    put_ds16(ply_pointer, 0);
    script.generated[{search_stub::generate_quiet_moves, 4}] = {reply, move{sq(0, 6), sq(0, 5)}};
    int times = 0;
    script.time_up = [&](uint16_t bx) {
        EXPECT_EQ(bx, 0);
        if (++times == 1)
            ds8(engine_stop_bits) |= stop_requested;
        return false;
    };
    routine_call in;
    in.esi = root.si, in.edi = root.di, in.ebp = 0;
    in.ecx = 0x803CA000u;
    routine_result r = run_from(0x9F0C, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    // ply 2 saw the stop: no node end, no back-up, the rest of ply 1 not
    // searched; both moves taken back
    std::vector<event> u = events(search_stub::unmake_move);
    ASSERT_EQ(u.size(), 2u) << log_text();
    EXPECT_EQ(u[0].bp, 4);
    EXPECT_EQ(u[1].bp, 0);
    int made_at_ply1 = 0;
    for (const event& e : events(search_stub::make_move))
        made_at_ply1 += e.bp == 4;
    EXPECT_EQ(made_at_ply1, 1);
    EXPECT_EQ(uint16_t(r.cpu.ebp), 0);
    EXPECT_EQ(ds16(ply_pointer), 0);
    EXPECT_EQ(ds16(ply_field_16A6 + 8), 0);  // ply 1 kept nothing
    EXPECT_EQ(uint16_t(r.cpu.ecx), 0xA000);
}

}  // namespace
}  // namespace search_test

namespace search_test {
namespace {

// The child's castling rights: both squares' masks apply, in the set-up of
// a child node and of an in-check node.
TEST_F(SearchStubTest, ChildLosesTheRightsOfBothSquaresOfItsMove) {
    const uint16_t bp = 8, child = 12;
    const uint16_t e1 = sq(4, 0), h1 = sq(7, 0), a8 = sq(0, 7), b7 = sq(1, 6);
    put_ds16(uint16_t(castling_mask_table + e1), 0x80D7);
    put_ds16(uint16_t(castling_mask_table + h1), 0x80DF);
    put_ds16(uint16_t(castling_mask_table + a8), 0x80FB);
    struct row {
        const char* what;
        uint16_t si, di;
        bool check;
        uint8_t rights;
    };
    const row rows[] = {
        {"a quiet move", b7, sq(1, 4), false, 0x3C},
        {"the king moves", e1, sq(4, 1), false, 0x14},
        {"a bishop takes the rook on h1", b7, h1, false, 0x1C},
        {"the rook on a8 takes on h1", a8, h1, false, 0x18},
        {"a bishop takes the rook on h1 with check", b7, h1, true, 0x1C},
    };
    for (const row& t : rows) {
        SetUp();
        SCOPED_TRACE(t.what);
        put_ds16(uint16_t(castling_mask_table + e1), 0x80D7);
        put_ds16(uint16_t(castling_mask_table + h1), 0x80DF);
        put_ds16(uint16_t(castling_mask_table + a8), 0x80FB);
        put_ds16(ply_pointer, bp);
        ds8(uint16_t(ply_depth + bp)) = 2;
        script.made[k(bp, t.si, t.di)] = {0x8000, uint16_t(t.check ? 0x0577 : 0)};
        uint32_t child_ecx = 0;
        script.observe = [&](hook_kind kind, const blk::block_regs& regs) {
            if (kind == search_stub::probe && regs.ebp == child)
                child_ecx = regs.ecx;
        };
        routine_call in;
        in.esi = t.si, in.edi = t.di, in.ebp = bp;
        in.ecx = 0x873CA000u;  // with search flags that the child does not inherit
        routine_result r = call_routine(0x9F0C, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(uint8_t(child_ecx >> 16), t.rights);
        EXPECT_EQ(child_ecx >> 24, 0x80u);
        EXPECT_EQ(uint8_t(child_ecx >> 8), 0x90);
        // the parent's ECX as it was, in the child's record and after the move
        EXPECT_EQ(ds32(uint16_t(ply_ecx_record + child)), 0x873CA000u);
        EXPECT_EQ(uint32_t(r.cpu.ecx) >> 8 & 0xFFFF, 0x3CA0u);
    }
}

}  // namespace
}  // namespace search_test
