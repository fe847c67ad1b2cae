// The built image with the engine's blocks, set up as the engine start
// leaves it, and ways to run commands and command-layer routines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/engine_blocks.h"
#include "engine/layout.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "host/runner.h"
#include "rules/rules.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/harness.h"
#include "tests/support/position_setup.h"

namespace cmdtest {

inline constexpr uint16_t host_ss = 0x0800, host_sp = 0x0600, host_ds = 0x3F95;

// Loads the image and the block table; host settings as at an engine start
// (stack 0800:0600, DS 3F95h, bit 0 of engine_mode_flags), clock frozen.
inline void load_engine() {
    load_built_engine();
    set_ds_byte(layout::engine_mode_flags, uint8_t(ds_byte(layout::engine_mode_flags) | 1));
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override { load_engine(); }
    void TearDown() override {
        slice_callback = nullptr;
        report_callback = nullptr;
        stop_flag = 0;
    }
};

// The command with its argument; the result byte or -1 (engine_error).
using position_setup::command;

// Runs from a key inside a handler as if the command entry had dispatched:
// the host's far return on its stack, the three saved words on the engine
// stack, SP = 4036h. The result byte or -1.
inline int run_handler_from(uint16_t ip) {
    cpu.ss = entry_ss;
    cpu.esp = entry_sp;
    engine_push_word(sentinel_cs);
    engine_push_word(sentinel_ip);
    set_ds_word(layout::saved_caller_sp, uint16_t(cpu.esp));
    set_ds_word(layout::saved_caller_ss, entry_ss);
    set_ds_word(layout::saved_caller_ds, entry_ds);
    cpu.cs = cpu.ss = cpu.ds = cpu.es = engine_segment;
    cpu.esp = layout::saved_caller_ds;
    cpu.eflags = 0x0202;
    cpu.ip = ip;
    if (run_engine_until(sentinel_cs, sentinel_ip) < 0)
        return -1;
    return ds_byte(layout::mailbox_argument_result);
}

// A routine near-called with the engine stack of a handler, whose saved
// words name the host's stack (for the reports and polls).
inline routine_result call_with_host_stack(uint16_t ip, routine_call in = {}) {
    set_ds_word(layout::saved_caller_sp, uint16_t(entry_sp - 4));
    set_ds_word(layout::saved_caller_ss, entry_ss);
    set_ds_word(layout::saved_caller_ds, entry_ds);
    return call_routine(ip, in);
}

inline uint16_t square_pointer(int square64) { return position_setup::pointer_of(square64); }

// A board from the placement, side, castling and en passant fields of a FEN.
using position_setup::parse_fen;

// The mailbox values that a successful initialisation leaves.
inline void expect_initialised_mailbox() {
    using namespace layout;
    EXPECT_EQ(ds8(option_flags), 0x1E);
    EXPECT_EQ(ds8(search_setting), 0x2F);
    EXPECT_EQ(ds16(score_bias), 0);
    EXPECT_EQ(ds8(book_at_new_game), 0);
    EXPECT_EQ(ds8(data_0068), 0);
    EXPECT_EQ(ds16(engine_stop_bits), 0);
    EXPECT_EQ(ds32(mailbox_pv_pointer), 0x578DCDFAu);
    EXPECT_EQ(ds32(second_report_pointer), 0x578DCE1Au);
    const uint16_t boards[4] = {0x0F92, 0x0FD2, 0x1012, 0x0FD2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ds32(uint16_t(board_export_pointers + 4 * i)), 0x578D0000u | boards[i]);
}

}  // namespace cmdtest
