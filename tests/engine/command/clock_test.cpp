// The engine clock: reading the tick counter, the thresholds, the budget,
// the charge of a move and the threshold test, against hand computations.
#include "tests/engine/command/command_fixture.h"

namespace {

using namespace cmdtest;
using namespace layout;

// Each test starts from a freshly loaded engine, writes its own clock variables and tick count,
// calls one routine and compares memory and registers with values worked out by hand. The times
// the routines work in are half the tick count, so a test that wants 50 units writes 100 ticks.
class Clock : public Engine {
protected:
    void ticks(uint32_t n) { store32(engine_memory + bios_tick_address, n); }
};

TEST_F(Clock, ReadClockHalvesTheTicksAndWrapsAtMidnight) {
    // Elapsed time is the tick count halved, less the start: 150 / 2 - 50 = 25. With a start of
    // 100 the difference is -25, and 0xBFD73 is added to bring it back above zero. The last row
    // shows that the halving is unsigned.
    struct {
        uint32_t start, tick_count, elapsed;
    } cases[] = {{0, 150, 75}, {50, 150, 25}, {100, 150, 0xBFD73u - 25}, {0, 0xFFFFFFFF, 0x7FFFFFFF}};
    for (auto c : cases) {
        put_ds32(search_start_time, c.start);
        ticks(c.tick_count);
        routine_call in;
        in.ebx = 0x12345678, in.ecx = 0x9ABCDEF0;
        routine_result r = call_routine(0xD291, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(r.cpu.eax, c.elapsed);
        EXPECT_EQ(r.cpu.ebx, 0x12345678u);
        EXPECT_EQ(r.cpu.ecx, 0x9ABCDEF0u);
        EXPECT_EQ(r.cpu.ds, engine_segment);
    }
}

TEST_F(Clock, StartClockSetsSixThresholds) {
    // Each threshold is half the one before, rounded down. With 1000 left the plain series starts
    // at 1000 / 2; with bit 1 of the mode flags set it starts at 1000 / 8, two halvings further
    // on.
    const uint32_t plain[6] = {500, 250, 125, 62, 31, 15}, clock_mode[6] = {125, 62, 31, 15, 7, 3};
    for (bool mode : {false, true}) {
        set_ds_byte(engine_mode_flags, mode ? 0x03 : 0x01);
        put_ds32(time_left, 1000);
        // A nonzero filler, so that the zero expected afterwards must have been written by the
        // routine.
        put_ds32(move_start_time, 99);
        put_ds32(mailbox_time_used, 99);
        ticks(2000);
        routine_result r = call_routine(0xD2AD);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(ds32(search_start_time), 1000u);
        EXPECT_EQ(ds32(move_start_time), 0u);
        EXPECT_EQ(ds32(mailbox_time_used), 0u);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(ds32(uint16_t(time_thresholds + 4 * i)), (mode ? clock_mode : plain)[i]) << i;
        EXPECT_EQ(r.cpu.eax, (mode ? clock_mode : plain)[5]);
        // BX ends as the byte offset just past the table: six entries of 4 bytes.
        EXPECT_EQ(r.cpu.ebx & 0xFFFF, 0x18u);
        EXPECT_EQ(r.cpu.cf, 0u);
        EXPECT_EQ(r.cpu.zf, 1u);
    }
}

TEST_F(Clock, ChargeTimeAddsTheAllowanceLessTheTimeTaken) {
    struct {
        // 240 + 30 - 50 = 220. In the second row the charge exceeds what is left, and the result
        // wraps below zero instead of stopping there.
        uint32_t allowance, left, result;
    } cases[] = {{30, 240, 220}, {0, 20, 20u - 50u}};
    for (auto c : cases) {
        put_ds32(search_start_time, 1000);
        put_ds32(move_start_time, 0);
        ticks(2 * 1050);  // 50 units after the start
        put_ds32(mailbox_time_allowance, c.allowance);
        put_ds32(time_left, c.left);
        routine_result r = call_routine(0xD309);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(ds32(time_left), c.result);
        EXPECT_EQ(ds32(mailbox_time_used), 50u);
        EXPECT_EQ(r.cpu.eax, c.allowance - 50u);
    }
    // The search start and tick count from the loop still stand, so 50 units have passed since the
    // search began; less 20, the move is charged 30.
    put_ds32(move_start_time, 20);  // the poll moved the move's start
    put_ds32(time_left, 100);
    put_ds32(mailbox_time_allowance, 0);
    ASSERT_EQ(call_routine(0xD309).outcome, 0);
    EXPECT_EQ(ds32(mailbox_time_used), 30u);
    EXPECT_EQ(ds32(time_left), 70u);
}

TEST_F(Clock, ThresholdTest) {
    struct {
        uint8_t stop_bits, mode_flags;
        // Both are byte offsets into the threshold table, so their sum must be a multiple of 4: 4
        // selects 250 and 8 selects 125.
        uint16_t bx, close;
        uint32_t elapsed;
        uint32_t cf;
        uint8_t stop_bits_after;
    } cases[] = {
        {0x00, 0x01, 0, 4, 9999, 0, 0x00},  // the host keeps the time
        {0x01, 0x00, 0, 0, 9999, 0, 0x01},  // no time stop for this search
        {0x00, 0x00, 4, 0, 250, 0, 0x00},   // at the threshold
        {0x00, 0x00, 4, 0, 251, 1, 0xC0},   // above it
        {0x00, 0x00, 0, 4, 251, 1, 0xC0},   // root_close_moves moves the index
        {0x00, 0x00, 0, 8, 251, 1, 0xC0},
        {0x00, 0x00, 0, 0, 400, 0, 0x00},
        {0x02, 0x00, 4, 0, 251, 0, 0x42},  // cancellable: marked only
    };
    const uint32_t thresholds[6] = {500, 250, 125, 62, 31, 15};
    for (auto c : cases) {
        for (int i = 0; i < 6; ++i)
            put_ds32(uint16_t(time_thresholds + 4 * i), thresholds[i]);
        set_ds_byte(engine_stop_bits, c.stop_bits);
        set_ds_byte(engine_mode_flags, c.mode_flags);
        put_ds16(root_close_moves, c.close);
        put_ds32(search_start_time, 0);
        ticks(2 * c.elapsed);
        routine_call in;
        in.ebx = c.bx;
        in.eax = 0x5555;
        routine_result r = call_routine(0xD323, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(r.cpu.cf, c.cf) << c.elapsed << " " << c.bx;
        EXPECT_EQ(ds8(engine_stop_bits), c.stop_bits_after) << c.elapsed << " " << c.bx;
        // The offset is added even when the routine returns without reading the clock, as in the
        // first row.
        EXPECT_EQ(r.cpu.ebx & 0xFFFF, uint32_t(c.bx + c.close));
        bool read = !(c.stop_bits & 1) && !(c.mode_flags & 1);
        // EAX keeps its filler value unless the clock was read, which shows that either low bit
        // skips the reading.
        EXPECT_EQ(r.cpu.eax, read ? c.elapsed : 0x5555u);
    }
}

TEST_F(Clock, SwapClocks) {
    put_ds32(time_left, 111);
    put_ds32(time_left_other, 222);
    routine_result r = call_routine(0xD34E);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(ds32(time_left), 222u);
    EXPECT_EQ(ds32(time_left_other), 111u);
    // EAX returns the new time_left.
    EXPECT_EQ(r.cpu.eax, 222u);
}

}  // namespace
