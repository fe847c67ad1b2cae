// The command entry and the common exit: dispatch through command_table,
// the answer to unknown codes, the board export and the caller's registers.
#include "tests/engine/command/command_fixture.h"

namespace {

using namespace cmdtest;

class CommandEntry : public Engine {};

// Starts code as engine_call does and runs one checkpoint: the entry block
// charges the first, so the run stops at the next block's entry.
block_status run_to_first_block(uint8_t code) {
    enter_command_entry(code);
    cpu.budget_left = 1;
    return run_blocks(&cpu);
}

TEST_F(CommandEntry, EveryCodeReachesItsHandlerWithTheCallersWordsSaved) {
    for (int code = 0; code < 256; ++code) {
        load_engine();
        ASSERT_EQ(run_to_first_block(uint8_t(code)), status_slice_end) << code;
        // FFh is index 0, 00h-15h indexes 1-16h; every other code the exit.
        uint16_t want = 0xCD44;
        if (code == 0xFF || code <= 0x15)
            want = layout::command_handlers[(code + 1) & 0xFF];
        EXPECT_EQ(cpu.ip, want) << "code " << code;
        EXPECT_EQ(cpu.cs, engine_segment);
        EXPECT_EQ(cpu.ss, engine_segment);
        EXPECT_EQ(cpu.ds, engine_segment);
        EXPECT_EQ(uint16_t(cpu.esp), layout::saved_caller_ds);
        EXPECT_EQ(ds16(layout::saved_caller_ds), host_ds);
        EXPECT_EQ(ds16(layout::saved_caller_ss), host_ss);
        EXPECT_EQ(ds16(layout::saved_caller_sp), host_sp - 4);
        EXPECT_EQ(cpu.system_flags & 0x200u, 0x200u) << "interrupts enabled again";
    }
}

int occupied_squares() {
    int n = 0;
    for (int sq = 0; sq < 64; ++sq)
        n += ds8(square_pointer(sq)) != 0;
    return n;
}

TEST_F(CommandEntry, UnknownCodesAnswerFFWithTheBoardExported) {
    // A board of our own, the mailbox board scrambled.
    for (int sq = 0; sq < 64; ++sq)
        put_ds16(square_pointer(sq), 0);
    put_ds16(square_pointer(4), 0x1E);
    put_ds16(square_pointer(60), 0x2E);
    put_ds16(square_pointer(12), 0x12);
    put_ds16(square_pointer(33), 0x2C);
    for (int code : {0x16, 0x17, 0x40, 0x80, 0xFE}) {
        for (int sq = 0; sq < 64; ++sq)
            ds8(uint16_t(layout::mailbox_board + sq)) = 0x55;
        set_ds_byte(layout::mailbox_argument_result, 0x33);
        uint64_t before = cpu.instruction_count;
        EXPECT_EQ(command(uint8_t(code), 0x33), 0xFF) << code;
        // The entry, then the exit with the export of 4 pieces.
        EXPECT_EQ(cpu.instruction_count - before, 19u + 623u + 4u);
        EXPECT_EQ(cpu.cs, sentinel_cs);
        EXPECT_EQ(cpu.ip, sentinel_ip);
        EXPECT_EQ(cpu.ss, host_ss);
        EXPECT_EQ(uint16_t(cpu.esp), host_sp);
        EXPECT_EQ(cpu.ds, host_ds);
        for (int sq = 0; sq < 64; ++sq) {
            uint8_t want = sq == 4 ? 0x1E : sq == 60 ? 0x2E : sq == 12 ? 0x10 : sq == 33 ? 0x2A : 0;
            EXPECT_EQ(ds8(uint16_t(layout::mailbox_board + sq)), want) << sq;
        }
    }
}

TEST_F(CommandEntry, TheCommonExitAnswersZeroWhateverAlHeld) {
    put_ds32(layout::mailbox_time_allowance, 0x1234);
    int occupied = occupied_squares();
    uint64_t before = cpu.instruction_count;
    EXPECT_EQ(command(0x06), 0);
    // set_time_budget left 91A0h in EAX; the exit cleared AL.
    EXPECT_EQ(cpu.eax, (0x1234u * 8) & ~0xFFu);
    // Entry 19, the handler's CALL and JMP, set_time_budget's 7, the exit.
    EXPECT_EQ(cpu.instruction_count - before, 19u + 2 + 7 + 1 + 623 + occupied);
    EXPECT_EQ(uint16_t(cpu.esp), host_sp);
    EXPECT_EQ(cpu.ss, host_ss);
    EXPECT_EQ(cpu.ds, host_ds);
}

TEST_F(CommandEntry, RegistersOtherThanTheStackAreAsTheCommandLeftThem) {
    cpu.esi = 0x11112222;
    cpu.ebp = 0x33334444;
    cpu.fs = 0x1234;
    cpu.gs = 0x4321;
    EXPECT_EQ(command(0x11, 1), 0);
    EXPECT_EQ(cpu.ebp, 0x33334444u);
    EXPECT_EQ(cpu.fs, 0x1234);
    EXPECT_EQ(cpu.gs, 0x4321);
    EXPECT_EQ(cpu.es, engine_segment);
    EXPECT_EQ(cpu.esi & 0xFFFF, 0x2F0u);  // the export's SI
}

}  // namespace
