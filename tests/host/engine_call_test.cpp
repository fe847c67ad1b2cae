// Engine calls on the toy command entry: result, restored stack, traps,
// stop bits and the BIOS clock.
#include <gtest/gtest.h>

#include "host/engine_call.h"
#include "tests/host/host_fixture.h"

namespace {

// The callbacks and the stop flag are globals; left set, they would act on the engine calls of the
// next test.
class EngineCall : public ::testing::Test {
protected:
    void SetUp() override { load_toy_fixture(); }
    void TearDown() override {
        report_callback = nullptr;
        slice_callback = nullptr;
        stop_flag = 0;
    }
};

std::vector<int> reports;

// The toy entry answers most commands with the command plus one. F000:FFF0 is the address the call
// returns to, and 0800:0600 the stack it must leave as found.
TEST_F(EngineCall, ReturnsTheResultAndRestoresTheCallersStack) {
    EXPECT_EQ(engine_call(0x02), 3);
    EXPECT_EQ(cpu.cs, 0xF000);
    EXPECT_EQ(cpu.ip, 0xFFF0);
    EXPECT_EQ(cpu.ss, 0x0800);
    EXPECT_EQ(uint16_t(cpu.esp), 0x0600);
    EXPECT_EQ(engine_command(0x0A, 0x55), 0x0B);
}

TEST_F(EngineCall, ReportAndPollTrapsRunTheCallbacksAndSetStopBits) {
    reports.clear();
    report_callback = [](int at_poll) { reports.push_back(at_poll); };
    EXPECT_EQ(engine_call(0x15), 0x16);
    EXPECT_EQ(engine_call(0x16), 0x17);
    EXPECT_EQ(reports, (std::vector<int>{0, 1}));
    EXPECT_EQ(ds_byte(0x9C), 0);
    EXPECT_EQ(uint16_t(cpu.esp), 0x0600);  // the far return took its 4 bytes back

    // The stop bits add up: the report trap sets 08h, then the poll trap adds 80h, giving 88h.
    stop_flag = 1;
    engine_call(0x15);
    EXPECT_EQ(ds_byte(0x9C), 0x08);
    engine_call(0x16);
    EXPECT_EQ(ds_byte(0x9C), 0x88);
}

TEST_F(EngineCall, FailuresGiveTheExitText) {
    EXPECT_EQ(engine_call(0x18), -1);  // a far call to 32A4:1234
    EXPECT_EQ(std::string(engine_error), "le moteur sort en 32A4:1234 (etat 3, 00 00 00)");
    EXPECT_THROW(engine_command(0x18, 0), engine_failure);
    EXPECT_EQ(engine_call(0x17), 0x18);  // the key check inside the command entry
}

TEST_F(EngineCall, TheClockAdvancesAtSlicesAndTrapsUnlessVerifying) {
    store32(engine_memory + bios_tick_address, 1000);
    tick_base_count = 1000;
    tick_base_time = monotonic_seconds() - 10.0;  // ten seconds ago: 182 ticks
    verif_mode = true;
    routine_call in;
    // A small budget makes the routine end slices, so that the slice path is tried as well as the
    // trap path.
    in.slice_budget = 2;
    call_routine(0x1100, in);
    engine_call(0x15);
    EXPECT_EQ(load32(engine_memory + bios_tick_address), 1000u);
    verif_mode = false;
    engine_call(0x15);
    uint32_t ticks = load32(engine_memory + bios_tick_address);
    EXPECT_GE(ticks, 1000u + 182u);
    EXPECT_LE(ticks, 1000u + 200u);
    update_bios_ticks();
    // FFFFFFF0h + 182 wraps to about 166, well below 1000.
    tick_base_count = 0xFFFFFFF0u;  // the sum wraps
    update_bios_ticks();
    EXPECT_LT(load32(engine_memory + bios_tick_address), 1000u);
}

TEST_F(EngineCall, PushWordWrapsSixteenBitSp) {
    cpu.ss = 0x0800;
    // SP is 0, so the push moves it to FFFEh without borrowing from the high half of ESP, and the
    // word lands at 8000h + FFFEh.
    cpu.esp = 0x12340000;
    engine_push_word(0xBEEF);
    EXPECT_EQ(cpu.esp, 0x1234FFFEu);
    EXPECT_EQ(load16(engine_memory + 0x8000 + 0xFFFE), 0xBEEF);
}

}  // namespace
