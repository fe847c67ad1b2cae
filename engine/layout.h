// The engine segment 578Dh: every DS offset that the blocks and the image
// generator share, named once. Grouped by the part of the engine that owns it.
#pragma once

#include <cstdint>

namespace layout {

// ---- segments and host addresses ------------------------------------------------
inline constexpr uint16_t engine_segment = 0x578D;
inline constexpr uint16_t poll_trap_segment = 0x32A4, poll_trap_offset = 0x84B4;
inline constexpr uint16_t report_trap_segment = 0x32A4, report_trap_offset = 0x84A9;
inline constexpr uint32_t bios_tick_count = 0x46C;  // linear

// ---- the mailbox (DS:0000h-00FFh) ------------------------------------------------
inline constexpr uint16_t clear_board_low_words = 0x0000;
inline constexpr uint16_t memory_attach_segment = 0x0032;
inline constexpr uint16_t memory_attach_fill = 0x0034;
inline constexpr uint16_t memory_attach_limit = 0x0038;
inline constexpr uint16_t board_export_pointers = 0x0040;
inline constexpr uint16_t found_move_record = 0x0050;
inline constexpr uint16_t second_report_pointer = 0x0056;
inline constexpr uint16_t table_pointer_argument = 0x005A;
inline constexpr uint16_t mate_found_flag = 0x005A;
inline constexpr uint16_t score_bias = 0x005E;
inline constexpr uint16_t book_at_new_game = 0x0060;
inline constexpr uint16_t option_flags = 0x0062;
inline constexpr uint16_t side_to_move_byte = 0x0063;
inline constexpr uint16_t mailbox_root_score = 0x0064;
inline constexpr uint16_t mailbox_seldepth = 0x0066;
inline constexpr uint16_t data_0068 = 0x0068;
inline constexpr uint16_t mailbox_command = 0x0080;
inline constexpr uint16_t mailbox_argument_result = 0x0081;
inline constexpr uint16_t mailbox_move = 0x0082;
inline constexpr uint16_t mailbox_move_flags = 0x0084;
inline constexpr uint16_t poll_far_pointer = 0x0086;
inline constexpr uint16_t report_far_pointer = 0x008A;
inline constexpr uint16_t mailbox_time_allowance = 0x0090;
inline constexpr uint16_t mailbox_time_used = 0x0098;
inline constexpr uint16_t engine_stop_bits = 0x009C;
inline constexpr uint16_t engine_mode_flags = 0x009D;
inline constexpr uint16_t search_setting = 0x009E;
inline constexpr uint16_t poll_reply = 0x009F;
inline constexpr uint16_t mailbox_board = 0x00A0;
inline constexpr uint16_t mailbox_side = 0x00E0;
inline constexpr uint16_t mailbox_reserved_e1 = 0x00E1;
inline constexpr uint16_t mailbox_ep_square = 0x00E2;
inline constexpr uint16_t mailbox_report_kind = 0x00E3;
inline constexpr uint16_t mailbox_pv_pointer = 0x00E4;
inline constexpr uint16_t mailbox_score = 0x00E8;
inline constexpr uint16_t mailbox_root_count = 0x00EA;
inline constexpr uint16_t mailbox_root_index = 0x00EC;
inline constexpr uint16_t mailbox_depth = 0x00EE;
inline constexpr uint16_t book_segment = 0x00F2;
inline constexpr uint16_t book_length = 0x00F4;
inline constexpr uint16_t hash_linear_base = 0x00F6;
inline constexpr uint16_t hash_first_segment = 0x00F8;
inline constexpr uint16_t hash_segment_count = 0x00FA;
inline constexpr uint16_t data_00FE = 0x00FE;

// ---- command layer ----------------------------------------------------------------
inline constexpr uint16_t engine_stack_bottom = 0x3E3C;
inline constexpr uint16_t engine_stack_top = 0x403C;  // SP at command entry
inline constexpr uint16_t saved_caller_ds = 0x4036;
inline constexpr uint16_t saved_caller_ss = 0x4038;
inline constexpr uint16_t saved_caller_sp = 0x403A;
inline constexpr uint16_t host_report_save = 0x1F80;
inline constexpr uint16_t command_table = 0xC91C;  // 23 handler IPs, FFh first
inline constexpr int command_table_words = 23;
inline constexpr uint16_t pv_report_buffer = 0xCDFA;
inline constexpr uint16_t pv_flag_report_buffer = 0xCE1A;
inline constexpr uint16_t key_check_site = 0xD134;  // INT 16h of check_input

// The handler IPs of command_table in table order (FFh, then 00h-15h).
inline constexpr uint16_t command_handlers[command_table_words] = {
    0xCC17, 0xC94A, 0xC953, 0xC9BF, 0xC9DC, 0xC9EF, 0xCA02, 0xCA21,
    0xCA27, 0xCA2D, 0xCA42, 0xCA4E, 0xCA54, 0xCAEF, 0xCB10, 0xCB54,
    0xCB80, 0xCB91, 0xCBAA, 0xCBC1, 0xCBCC, 0xCBE6, 0xCBFF};

// ---- command layer: handlers, board import and export, clock, book calls ----------

// ---- engine board, position set-up and piece lists ---------------------------------

// ---- hash keys, transposition table configuration, game record ----------------------

}  // namespace layout
