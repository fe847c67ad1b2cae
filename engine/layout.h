// The engine segment 578Dh: every DS offset that the blocks and the image
// generator share, named once. Grouped by the part of the engine that owns it.
#pragma once

#include <cstdint>

#include "host/memory.h"

namespace layout {

// ---- segments and host addresses ------------------------------------------------
using ::engine_segment;  // 578Dh, one constant with the host's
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
// Mailbox board codes (engine_piece_code), white; black = white + 10h.
inline constexpr uint8_t mailbox_pawn = 0x10, mailbox_knight = 0x12, mailbox_bishop = 0x14;
inline constexpr uint8_t mailbox_castling_rook = 0x16, mailbox_rook = 0x18, mailbox_queen = 0x1A;
inline constexpr uint8_t mailbox_castling_king = 0x1C, mailbox_king = 0x1E;
// Byte tables in the code, indexed by code / 2 (entries 08h-17h used).
inline constexpr uint16_t export_code_table = 0xCD73;  // board code -> mailbox code
inline constexpr uint16_t import_code_table = 0xCD83;  // mailbox code -> board code
inline constexpr uint16_t status_jump_table = 0xCA7F;  // material handler IP by piece kind
inline constexpr uint16_t status_enough_material = 0xCADD, status_minor_piece = 0xCAAB;
inline constexpr uint16_t status_bishop = 0xCAB1, status_next_square = 0xCACE;
inline constexpr uint16_t disabled_command_stub = 0xCD3E;
// Where command FFh's DOS and BIOS interrupts stand.
inline constexpr uint16_t dos_free_site = 0xCC89, bios_extended_site = 0xCCB9;
inline constexpr uint16_t dos_largest_site = 0xCCF7, dos_allocate_site = 0xCD21;
// Command data outside the mailbox.
inline constexpr uint16_t search_parameter = 0x0F13;        // byte
inline constexpr uint16_t external_table_pointer = 0x0F8E;  // far pointer
inline constexpr uint16_t depth_limit = 0x0F11;
inline constexpr uint16_t root_move_count = 0x0F6C;  // 2 x moves
inline constexpr uint16_t root_move_index = 0x0F6E;  // 2 x index
inline constexpr uint16_t root_move_words = 0x3ACC, root_move_scores = 0x3BCC;
inline constexpr uint16_t root_move_attributes = 0x3CCC;
inline constexpr uint16_t excluded_root_count = 0x1FC0;  // 2 x entries
// Clock (clock units: the tick counter halved).
inline constexpr uint16_t search_start_time = 0x0F00;
inline constexpr uint16_t move_start_time = 0x0F04;
inline constexpr uint16_t time_left = 0x0F08;
inline constexpr uint16_t time_left_other = 0x0F0C;
inline constexpr uint16_t time_thresholds = 0x106C;  // six dwords
inline constexpr uint16_t root_close_moves = 0x0F72;
inline constexpr uint32_t midnight_clock_units = 0xBFD73;
// Reports: the search's fields they read.
inline constexpr uint16_t ply_depth = 0x139F;
inline constexpr uint16_t prev_pv_moves = 0x3DCC;  // from/to word, flag word per move
inline constexpr int report_pv_moves = 10;
inline constexpr uint16_t display_boards = 0x0F92;  // boards at 0F92h, 0FD2h, 1012h

// ---- opening book: walk, move choice, book board and its tables ----------------------
// Book piece codes: 0 empty, pawn 1, knight 2, bishop 3, rook 4, queen 5, king 6;
// black = white + 8.
inline constexpr uint8_t book_pawn = 1, book_knight = 2, book_bishop = 3, book_rook = 4;
inline constexpr uint8_t book_queen = 5, book_king = 6, book_black = 8;
// book_word: from 0-5, last sibling 40h, leaf 80h, to field 8-13, attribute 14-15.
inline constexpr uint16_t book_last_sibling = 0x0040, book_leaf = 0x0080;
inline constexpr uint16_t book_square_pair = 0x3F3F, book_mirror_mask = 0x3838;
// The book in memory: words from F000:0000, read across 64 KB boundaries.
inline constexpr uint16_t book_segment_value = 0xF000;
inline constexpr uint32_t book_region = 0xF0000;  // linear
inline constexpr uint32_t book_max_words = 0x8000;  // ES wraps to 0 behind F800:7FFE
// Image tables (book_tables, one region 5B36h-5C15h; the index ranges overlap).
inline constexpr uint16_t book_tables = 0x5B36, book_tables_end = 0x5C16;
inline constexpr uint16_t book_back_rank = 0x5B36;         // book code by file, white
inline constexpr uint16_t book_castling_masks = 0x5B3E;    // AND mask by from-square64
inline constexpr uint16_t book_from_classes = 0x5B7E;      // class mask by from-square64
inline constexpr uint16_t book_to_classes = 0x5BBE;        // class mask by to field
inline constexpr uint16_t book_promotion_pieces = 0x5BFA;  // book code by move class
inline constexpr uint16_t book_piece_classes = 0x5C06;     // class mask by book code
// Move class bits: 03h promotion piece, 04h white and 08h black promotion,
// 30h castling, 40h/80h file parity of a pawn's diagonal step.
inline constexpr uint8_t book_class_piece = 0x03, book_class_white_promotion = 0x04;
inline constexpr uint8_t book_class_black_promotion = 0x08, book_class_castling = 0x30;
inline constexpr uint8_t book_class_even_file = 0x40, book_class_odd_file = 0x80;
// book_code_table: book code at C8CFh + board code / 2; used for codes 10h-2Eh.
inline constexpr uint16_t book_code_table = 0xC8CF;
inline constexpr uint16_t book_code_table_used = 0xC8D7, book_code_table_end = 0xC8E7;
// Boards in square64 order (current_board64 C4A0h and book_board C4E0h, which
// the repetition test borrows, stand with the game record) and the match state.
inline constexpr uint16_t flipped_board64 = 0xC520;
inline constexpr uint16_t book_plain_resume = 0xC560;   // word: byte offset 0-3Eh
inline constexpr uint16_t book_mirror_resume = 0xC562;  // word, written as a byte
inline constexpr uint16_t book_move_mask = 0xC564;      // 0 or 3838h
inline constexpr uint16_t book_mirror_castling = 0xC566;  // byte
// Per level (BP = 2 x level) in the search's per-ply frame.
inline constexpr uint16_t book_line_words = 0x18AE;     // word played at level BP/2
inline constexpr uint16_t book_line_before = 0x18AC;    // cleared: below level 0
inline constexpr uint16_t book_saved_dx = 0x129A;       // captured code, move class
inline constexpr uint16_t book_level_rights = 0x1AB6;   // byte: rights after the move
inline constexpr uint16_t book_start_rights = 0x1AB4;   // word 3Ch: before level 0
inline constexpr uint16_t book_skip_limit = 0x00C8;     // BP of the skip's abandon
// Probe data outside the book's own areas.
inline constexpr uint16_t book_saved_sp = 0x0F7A;  // memory_best_depth: cleared at every probe
// Routine entries.
inline constexpr uint16_t book_probe = 0xC567, book_probe_exit = 0xC5F0;
inline constexpr uint16_t book_skip_subtree = 0xC605;
inline constexpr uint16_t book_init_boards = 0xC63E;
inline constexpr uint16_t book_make_move = 0xC6C7;
inline constexpr uint16_t book_unmake_move = 0xC74C;
inline constexpr uint16_t book_match_position = 0xC7DE;
inline constexpr uint16_t book_pick_move = 0xC85C;
inline constexpr uint16_t board_to_book_board = 0xC8BA;
inline constexpr uint16_t book_probe_entry = 0xD13C;

// ---- engine board, position set-up and piece lists ---------------------------------
// Square words: square_pointer = 200h + 20h x rank + 2 x file (a1 200h, h8 2EEh).
inline constexpr uint16_t board_squares = 0x0100;      // 0100h-033Fh, border rows included
inline constexpr uint16_t board_a1 = 0x0200;
inline constexpr uint16_t board_h8 = 0x02EE;
inline constexpr uint16_t off_board_word = 0x8080;
inline constexpr uint16_t clear_board_words = 0x017E;  // words written by clear_board
inline constexpr uint16_t piece_slot_squares = 0x0320;    // word at 0320h + slot (0340h-037Fh)
inline constexpr uint16_t square_slot_map = 0x0200;       // word at square + 200h
inline constexpr uint16_t piece_order_lists = 0x0360;     // word at 0360h + position
inline constexpr uint16_t piece_order_counters = 0x03A0;  // word at 03A0h + index
inline constexpr uint16_t white_first_slot = 0x20, black_first_slot = 0x40;
inline constexpr uint16_t king_squares = 0x0F14;  // side to move, then the other side
inline constexpr uint16_t ply_pointer = 0x0F18;
inline constexpr uint16_t piece_counts = 0x0F1C;  // white, black: 2 x pieces
inline constexpr uint16_t start_last_move = 0x1084;  // from, to, flags words
// Per-ply frame fields that the set-up writes (BP = 4 x ply).
inline constexpr uint16_t ply_last_move_squares = 0x108C;  // from, to of ply 0
inline constexpr uint16_t ply_ecx_record = 0x1294;         // move flags, colour byte
inline constexpr uint16_t castling_rights = 0x1296;        // byte of ply 0
inline constexpr uint16_t ply_list_positions = 0x15A4;     // list end of ply p at 15A6h + 4p
inline constexpr uint16_t ply_list_ends = 0x15A2;          // plies -1..59, 61 words
inline constexpr uint16_t position_key = 0x1CB8;           // dword of ply p at + 4p
inline constexpr uint16_t position_snapshot = 0x2C02;      // 64 codes, CH, castling byte
inline constexpr uint16_t snapshot_side = 0x2C42;
inline constexpr uint16_t snapshot_castling = 0x2C43;
inline constexpr uint8_t all_castling_rights = 0x3C;
inline constexpr uint8_t white_to_move = 0xA0, black_to_move = 0x90;
// Image tables of the board.
inline constexpr uint16_t square_number_table = 0x45F4;        // byte at square + 45F4h
inline constexpr uint16_t pawn_code_by_square_white = 0x49F4;  // byte at square + 49F4h
inline constexpr uint16_t pawn_code_by_square_black = 0x4A04;  // byte at square + 4A04h
inline constexpr uint16_t initial_back_rank = 0x5B2E;          // 8 codes a1..h1

// Routine entries.
inline constexpr uint16_t clear_board = 0x7CF3;
inline constexpr uint16_t setup_initial_position = 0x7D35;
inline constexpr uint16_t init_position_state = 0x7D76;
inline constexpr uint16_t position_state_tail = 0x7D93;
inline constexpr uint16_t flip_side_to_move = 0x7DB0;
inline constexpr uint16_t load_king_squares = 0x7DC2;
inline constexpr uint16_t build_piece_lists = 0x7DD4;
inline constexpr uint16_t collect_pieces_of_code = 0x7E0E;
inline constexpr uint16_t save_position_snapshot = 0x7E32;
inline constexpr uint16_t restore_position_snapshot = 0x7E58;
inline constexpr uint16_t snapshot_tail = 0x7E7F;
inline constexpr uint16_t compute_castling_rights = 0x7E98;
inline constexpr uint16_t reset_piece_order = 0x7F45;
inline constexpr uint16_t reorder_piece_lists = 0x7F52;
inline constexpr uint16_t age_piece_counters = 0x7F76;
inline constexpr uint16_t sort_piece_list = 0x7F82;

// ---- move generation: image tables --------------------------------------------------
// Indexed by square pointer p (200h + 20h x rank + 2 x file), by board code
// (10h-2Eh; per-code tables lie 20h apart and overlap at codes 00h-0Eh), or by
// a square-pointer difference d = X - T.
inline constexpr uint16_t square_file_table = 0x44F4;     // word at + p: file 0-7
inline constexpr uint16_t square_rank_bit = 0x4725;       // byte at + p: 1 << rank
inline constexpr uint16_t castling_mask_table = 0x4844;   // word at + p
inline constexpr uint16_t square_flag_table = 0x4AF4;     // word at + p (high byte: castling)
inline constexpr uint16_t take_away_dispatch = 0x4DE4;    // make_dispatch_tables: word at + code
inline constexpr uint16_t put_dispatch = 0x4E04;
inline constexpr uint16_t capture_handler_dispatch = 0x4E24;
inline constexpr uint16_t capture_dispatch_table = 0x4E44;  // generator sections by code
inline constexpr uint16_t quiet_dispatch_table = 0x4E64;
inline constexpr uint16_t check_dispatch_table = 0x4E84;
inline constexpr uint16_t attacker_mask_table = 0x4EA4;   // word at + code
// piece_mask_tables, word or byte at + code.
inline constexpr uint16_t attack_mask_table = 0x4ED4;
inline constexpr uint16_t check_mask_table = 0x4EF4;
inline constexpr uint16_t move_mask_table = 0x4F14;
inline constexpr uint16_t capture_mask_table = 0x4F34;
inline constexpr uint16_t en_passant_mask_table = 0x4F54;
inline constexpr uint16_t line_mask_table = 0x4FA4;
inline constexpr uint16_t gives_check_mask_table = 0x4FC4;
inline constexpr uint16_t piece_value_class = 0x4F74;     // even byte at + code
inline constexpr uint16_t table_4F9C = 0x4F9C;            // word at + 2k; k = 4..11 king_steps
inline constexpr uint16_t king_steps = 0x4FA4;            // eight words, by direction index
inline constexpr uint16_t step_vector_table = 0x50F4;     // word at + d
inline constexpr uint16_t attack_vector_table = 0x54F4;   // word at + d
inline constexpr uint16_t check_vector_table = 0x5736;    // byte at + d
inline constexpr uint16_t check_mask_tables = 0x5870;     // byte at + code; + 4 + c discovery
inline constexpr uint16_t material_signature_table = 0x5890;  // word at + code
inline constexpr uint16_t pawn_mask_base = 0x58B0;        // word at + code
inline constexpr uint16_t eval_routine_table = 0x5908;    // word at + 2n

// ---- move generation: table design, routine entries, frame fields ------------------
// Bits of an attack_vector_table word V(d), d = X - T (X the piece, T the
// target). The low nibble is the direction index c = 4..11 of the unit
// step from T towards X on every line difference; table_4F9C[c] is that
// step. Bit 2 of c marks a rank or file, bit 3 a diagonal.
inline constexpr uint16_t vector_line_class = 0x000F;
inline constexpr uint16_t vector_orthogonal = 0x0004, vector_diagonal = 0x0008;
inline constexpr uint16_t vector_adjacent = 0x0010, vector_knight = 0x0020;
inline constexpr uint16_t vector_white_pawn_attack = 0x0040;  // d = -1Eh, -22h
inline constexpr uint16_t vector_black_pawn_attack = 0x0080;  // d = +1Eh, +22h
inline constexpr uint16_t vector_white_push = 0x0100, vector_black_push = 0x0200;
inline constexpr uint16_t vector_white_diagonal = 0x0400, vector_black_diagonal = 0x0800;
inline constexpr uint16_t vector_white_double = 0x1000, vector_black_double = 0x2000;
inline constexpr uint16_t vector_castling = 0x4000;  // d = +-4
inline constexpr uint16_t vector_contact = 0x8000;   // adjacent or a knight step
inline constexpr int first_line_class = 4, last_line_class = 11;
// check_vector_table bytes: the axis through K on which T lies (F0h on
// none) in the high nibble, the check classes in the low nibble; the
// check_mask_tables byte of a code holds the classes its piece gives.
inline constexpr uint8_t check_rank_axis = 0x10, check_file_axis = 0x20;
inline constexpr uint8_t check_anti_diagonal_axis = 0x40, check_diagonal_axis = 0x80;
inline constexpr uint8_t check_orthogonal = 0x01, check_diagonal = 0x02;
inline constexpr uint8_t check_knight = 0x04, check_pawn = 0x08;
inline constexpr uint16_t check_discovery_masks = 0x5874;  // byte at + c
inline constexpr uint16_t exchange_promotion_class = 0x4FF4;  // piece_value_class + 80h
inline constexpr uint16_t zero_vector_area = 0x51E4, zero_vector_area_end = 0x5406;
// Square pointers read by the castling tests and masks.
inline constexpr uint16_t square_a1 = 0x0200, square_e1 = 0x0208, square_h1 = 0x020E;
inline constexpr uint16_t square_a8 = 0x02E0, square_e8 = 0x02E8, square_h8 = 0x02EE;
// Castling-right bits of castling_rights.
inline constexpr uint8_t castle_a1 = 0x08, castle_h1 = 0x20, castle_a8 = 0x04, castle_h8 = 0x10;
// pawn_mask_base of the kings (unmake_move tells them by bit 15); pawns and
// rooks get their side's file masks (white_pawn_masks ..).
inline constexpr uint16_t king_mask_base = 0x8000;

// Sections of the generators, as the dispatch tables name them.
inline constexpr uint16_t capture_section_white_pawn = 0x7FE9;
inline constexpr uint16_t capture_section_white_promotion = 0x7FFC;
inline constexpr uint16_t capture_section_black_pawn = 0x8014;
inline constexpr uint16_t capture_section_black_promotion = 0x8027;
inline constexpr uint16_t capture_section_knight = 0x8054, capture_section_bishop = 0x80C4;
inline constexpr uint16_t capture_section_rook = 0x8113, capture_section_queen = 0x8162;
inline constexpr uint16_t capture_section_king = 0x8245;
inline constexpr uint16_t quiet_section_white_start = 0x82C1, quiet_section_white_pawn = 0x82DF;
inline constexpr uint16_t quiet_section_black_start = 0x82ED, quiet_section_black_pawn = 0x830B;
inline constexpr uint16_t quiet_section_none = 0x831F, quiet_section_knight = 0x833F;
inline constexpr uint16_t quiet_section_bishop_queen = 0x83A7, quiet_section_rook = 0x83D8;
inline constexpr uint16_t quiet_section_king = 0x8427;
inline constexpr uint16_t check_section_white_start = 0x8631;
inline constexpr uint16_t check_section_white_pawn = 0x867F;
inline constexpr uint16_t check_section_white_promotion = 0x8728;
inline constexpr uint16_t check_section_black_start = 0x8658;
inline constexpr uint16_t check_section_black_pawn = 0x870B;
inline constexpr uint16_t check_section_black_promotion = 0x8740;
inline constexpr uint16_t check_section_none = 0x8758, check_section_knight = 0x87D3;
inline constexpr uint16_t check_section_bishop = 0x8894, check_section_rook = 0x8922;
inline constexpr uint16_t check_section_queen = 0x8999, check_section_king = 0x8A84;
// The evaluation's handler entries that make_dispatch_tables name.
inline constexpr uint16_t put_piece_white = 0xB554, put_piece_black = 0xB8C0;
inline constexpr uint16_t put_queen_white = 0xB564, put_queen_black = 0xB8D0;
inline constexpr uint16_t put_pawn_white = 0xB590, remove_pawn_white = 0xB5AC;
inline constexpr uint16_t put_pawn_black = 0xB8FC, remove_pawn_black = 0xB918;
inline constexpr uint16_t put_knight_white = 0xBC2C, put_knight_black = 0xBC68;
inline constexpr uint16_t put_bishop_white = 0xBCA4, put_bishop_black = 0xBD74;
inline constexpr uint16_t remove_rook_white = 0xBE44, remove_rook_black = 0xBF2C;
inline constexpr uint16_t put_rook_white = 0xBE60, put_rook_black = 0xBF48;
inline constexpr uint16_t put_king_white = 0xC014, put_king_black = 0xC104;
// The evaluation routines that eval_routine_table may name.
inline constexpr uint16_t routine_C274 = 0xC274, routine_C34F = 0xC34F, routine_C365 = 0xC365;
inline constexpr uint16_t routine_C375 = 0xC375, routine_C38B = 0xC38B, routine_C3A1 = 0xC3A1;

// Per-ply frame fields read and written here (BP = 4 x ply).
inline constexpr uint16_t ply_moved_piece = 0x1194, ply_captured_slot = 0x1196;
inline constexpr uint16_t ply_check_info = 0x139C;  // high byte 139Dh: in check
inline constexpr uint16_t ply_generator_resume = 0x14A0;

// Routine entries: attack tests, check tests, validation, exchange test,
// checkers.
inline constexpr uint16_t is_square_attacked = 0x84FC, is_square_attacked_next = 0x8509;
inline constexpr uint16_t test_square_attackers = 0x8564;
inline constexpr uint16_t test_square_attackers_plain = 0x8590;
inline constexpr uint16_t test_square_attackers_next = 0x859D;
inline constexpr uint16_t move_exposes_king = 0x8C64, own_king_in_check = 0x8C9C;
inline constexpr uint16_t square_attacked_by_opponent = 0x8CA0;
inline constexpr uint16_t move_gives_check = 0x8CFD, store_eval_and_test_check = 0x8D08;
inline constexpr uint16_t test_discovered_check = 0x8D43, predict_gives_check = 0x8D8C;
inline constexpr uint16_t validate_move_capture = 0x8E4C, validate_move = 0x8E90;
inline constexpr uint16_t validate_move_ep = 0x8F68;
inline constexpr uint16_t capture_exchange_test = 0x8FF4;
inline constexpr uint16_t find_checkers = 0x9173;
// ---- evaluation: tables and preparation ---------------------------------------------
// piece_square_scores: word tables T read at T + square pointer; T and T + 10h
// interleave row by row (T in bytes 0-0Fh of each 20h row, T + 10h in 10h-1Fh).
inline constexpr uint16_t piece_square_scores = 0x0500;  // 500h words up to 0EFFh
inline constexpr uint16_t piece_square_scores_end = 0x0F00;
inline constexpr uint16_t pawn_table = 0x0300, knight_table = 0x0400, bishop_table = 0x0500;
inline constexpr uint16_t rook_table = 0x0600, queen_table = 0x0700, king_table = 0x0800;
inline constexpr uint16_t passed_pawn_table = 0x0900, spare_table = 0x0A00;
inline constexpr uint16_t black_table = 0x0010;  // black's table of a pair at T + 10h
// Pawn-pair tables of both colours, valued for White at the white pawn:
// black pawn ahead towards h (B10h), towards a (B00h), directly ahead (C00h).
inline constexpr uint16_t pair_table_towards_a = 0x0B00, pair_table_towards_h = 0x0B10;
inline constexpr uint16_t pair_table_blocked = 0x0C00, unused_table = 0x0C10;
// Settings written by the preparation.
inline constexpr uint16_t data_0F10 = 0x0F10;             // OR of the pieces' flag bytes
inline constexpr uint16_t null_move_reduction = 0x0F12;   // signed byte
inline constexpr uint16_t material_balance_counts = 0x0F1A;  // white low, black high byte
inline constexpr uint16_t pawn_file_masks = 0x0F33;       // guard, white a-h, 2 guards, black a-h, guard
inline constexpr uint16_t white_pawn_masks = 0x0F34, black_pawn_masks = 0x0F3E;
inline constexpr uint16_t rook_file_masks = 0x0F47;       // up to 0F59h
inline constexpr uint16_t white_rook_masks = 0x0F48, black_rook_masks = 0x0F51;
inline constexpr uint16_t file_masks_cleared = 0x0F34;    // 25h bytes cleared by the flip
inline constexpr uint16_t file_masks_cleared_count = 0x25;
inline constexpr uint16_t data_0F5A = 0x0F5A;             // king wings
inline constexpr uint16_t king_shelter_masks = 0x0F5C;    // three words: white low, black high
inline constexpr uint16_t rook_count_weight = 0x0F62;
inline constexpr uint16_t null_move_score_term = 0x0F64;
inline constexpr uint16_t data_0F66 = 0x0F66;
inline constexpr uint16_t data_0F68 = 0x0F68;
inline constexpr uint16_t eval_result = 0x0F6A;
inline constexpr uint16_t ply_score_base = 0x16A4;        // word of ply p at + 4p
inline constexpr uint16_t ply_eval_routine = 0x1DBC;      // word of ply p at + 4p
inline constexpr uint16_t ply_material_signature = 0x1DBE;
// Image tables. Source tables: 64 signed bytes a1..h8 from White's side,
// one byte is 8 score units.
inline constexpr uint16_t pawn_source = 0x403C, knight_source = 0x407C, bishop_source = 0x40BC;
inline constexpr uint16_t rook_source = 0x40FC, queen_source = 0x413C;
inline constexpr uint16_t king_source_middlegame = 0x417C, king_source_endgame = 0x41BC;
inline constexpr uint16_t lone_king_source = 0x41FC;        // bishop on a1's colour
inline constexpr uint16_t lone_king_source_other = 0x4234;  // shares its rank 1 with 41FCh's rank 8
inline constexpr uint16_t kbn_source = 0x4274;
inline constexpr uint16_t passed_source_middlegame = 0x42B4, passed_source_endgame = 0x42F4;
inline constexpr uint16_t eval_source_tables_end = 0x4334;
inline constexpr uint16_t pair_source_towards_h = 0x4634;   // into B10h
inline constexpr uint16_t pair_source_towards_a = 0x4674;   // into B00h
inline constexpr uint16_t pair_source_blocked = 0x46B4;     // into C00h
inline constexpr uint16_t square_file_bit = 0x4724;         // even byte at + p: 1 << file
inline constexpr uint16_t pawn_file_patterns_black = 0x4834;  // even byte at + p
inline constexpr uint16_t pawn_file_patterns_white = 0x4835;  // odd byte at + p
inline constexpr uint16_t pawn_mask_by_file = 0x4B34;       // byte at + m: White; + m + 1: Black
inline constexpr uint16_t piece_material_bytes = 0x4F75;    // odd byte at + code
inline constexpr uint16_t passed_pawn_king_pattern = 0x5C16;      // pattern lists, zero-ended
inline constexpr uint16_t enemy_passed_pawn_king_pattern = 0x5C30;
inline constexpr uint16_t king_king_pattern = 0x5C92;
inline constexpr uint16_t king_queen_pattern = 0x5CF6;
inline constexpr uint16_t pattern_lists_end = 0x5DA0;
inline constexpr uint16_t piece_eval_counters = 0x5D90;     // word at + code
inline constexpr uint16_t piece_eval_flags = 0x5DB0;        // byte at + code
inline constexpr uint16_t piece_material_values = 0x5DD0;   // word at + code
inline constexpr uint16_t piece_table_bases = 0x5E00;       // 12 words
inline constexpr uint16_t external_table_bases = 0x5E18;    // 12 words
inline constexpr uint16_t piece_value_rows = 0x5E30;        // rows at + 0, 18h, 24h
inline constexpr uint16_t piece_value_rows_end = 0x5E6C;
inline constexpr uint8_t value_row_even = 0x00, value_row_white_ahead = 0x18,
                         value_row_black_ahead = 0x24;
// The signatures of king, bishop and knight against the bare king.
inline constexpr uint16_t kbn_white_signature = 0x0014, kbn_black_signature = 0x001C;
// Inline operand pairs (square64, value) behind the calls of
// add_square_bonus_inline, in the code.
inline constexpr uint16_t wing_inline_black_kingside = 0x97E2;
inline constexpr uint16_t wing_inline_black_queenside = 0x9825;
inline constexpr uint16_t wing_inline_white_kingside = 0x985C;
inline constexpr uint16_t wing_inline_white_queenside = 0x989F;
inline constexpr uint16_t bishop_inline_d4 = 0x9901, bishop_inline_e4 = 0x9906;
inline constexpr uint16_t hemmed_rook_inline[4] = {0x9C7D, 0x9C82, 0x9C87, 0x9C8C};

// Routine entries.
inline constexpr uint16_t prepare_eval_tables = 0x9655;
inline constexpr uint16_t add_piece_values_to_tables = 0x98A4;
inline constexpr uint16_t build_side_tables = 0x98D9;
inline constexpr uint16_t sum_side_pieces = 0x99A5;
inline constexpr uint16_t flip_position_and_tables = 0x99DA;
inline constexpr uint16_t flip_position = 0x9A15;
inline constexpr uint16_t rebuild_file_masks = 0x9A90;  // flip_position from its mask clearing on
inline constexpr uint16_t mirror_square = 0x9ABE;
inline constexpr uint16_t add_table_8x8 = 0x9AD5;
inline constexpr uint16_t add_square_bonus_inline = 0x9AF8;
inline constexpr uint16_t add_square_bonus = 0x9B0F;
inline constexpr uint16_t add_rank_bonus = 0x9B16;
inline constexpr uint16_t add_file_bonus = 0x9B1B;
inline constexpr uint16_t add_colour_bonus = 0x9B42;
inline constexpr uint16_t add_colour_bonus_other = 0x9B47;
inline constexpr uint16_t add_pattern_bonus = 0x9B8F;
inline constexpr uint16_t routine_9B96 = 0x9B96;  // own passed pawn below file SI
inline constexpr uint16_t routine_9BC2 = 0x9BC2;  // opponent passed pawn below file SI
inline constexpr uint16_t apply_external_eval_table = 0x9BEE;
inline constexpr uint16_t add_king_zone_to_queen_table = 0x9C38;
inline constexpr uint16_t add_king_zone_to_king_table = 0x9C46;
inline constexpr uint16_t routine_9C54 = 0x9C54;  // hemmed-in h1 rook
inline constexpr uint16_t routine_9C8F = 0x9C8F;  // opponent bishop on the second rank
inline constexpr uint16_t routine_9CB0 = 0x9CB0;  // king towards own passed pawns
inline constexpr uint16_t routine_9CCA = 0x9CCA;  // king towards opponent passed pawns
inline constexpr uint16_t routine_9CE4 = 0x9CE4;  // pawn-colour term

// ---- move generation: generators, make and unmake, legal move list ------------------
// The end of the file masks (pawn_file_masks to rook_file_masks + 12h)
// that make_move's handlers keep and unmake_move restores.
inline constexpr uint16_t file_masks_end = 0x0F5A;
// The resumable generators: main entries, the IPs handed out after a
// piece's last move, and the ends.
inline constexpr uint16_t generate_captures = 0x803F;
inline constexpr uint16_t capture_next_piece = 0x8043;
inline constexpr uint16_t capture_en_passant_tail = 0x826D;
inline constexpr uint16_t capture_exhausted = 0x8274;
inline constexpr uint16_t generate_en_passant = 0x8276;
inline constexpr uint16_t en_passant_higher_file = 0x828E;
inline constexpr uint16_t en_passant_end = 0x828C;
inline constexpr uint16_t generate_quiet_moves = 0x8319;
inline constexpr uint16_t quiet_next_piece = 0x831F;
inline constexpr uint16_t quiet_end = 0x833D;
inline constexpr uint16_t quiet_queen_side_castling = 0x8457;
inline constexpr uint16_t quiet_king_steps = 0x848B;
inline constexpr uint16_t generate_king_steps = 0x8BCA;
inline constexpr uint16_t king_steps_end = 0x8BF9;
// Make and unmake.
inline constexpr uint16_t make_move = 0x91D8;
inline constexpr uint16_t make_move_finish = 0x9255;
inline constexpr uint16_t restore_en_passant_pawn = 0x9352;
inline constexpr uint16_t unmake_en_passant_tail = 0x9384;
inline constexpr uint16_t unmake_move = 0x9390;
// The legal move list.
inline constexpr uint16_t build_legal_move_list = 0x9490;
inline constexpr uint16_t legal_list_after_preparation = 0x9499;  // behind apply_external_eval_table
inline constexpr uint16_t try_root_move = 0x94D1;
inline constexpr uint16_t decode_root_move = 0x9DE6;
inline constexpr uint16_t decode_move = 0x9DEE;
inline constexpr uint16_t root_move_capacity = 0x100;  // root_move_count of 128 entries

// ---- move generation: check generator ------------------------------------------------
// generate_checks: the main entry, the next-piece step that every section
// ends in (also the resume IP after a piece's last move), the slider
// sections' shared path test, the king section's queen side, king steps
// and end.
inline constexpr uint16_t generate_checks = 0x86B8;
inline constexpr uint16_t check_next_piece = 0x86C3;
inline constexpr uint16_t check_path_test = 0x88A6;
inline constexpr uint16_t check_queen_side = 0x8AD4;
inline constexpr uint16_t check_king_steps = 0x8B0C;
inline constexpr uint16_t check_exhausted = 0x8B64;
// Between calls BP is the check_vector_table base of the other king:
// check_vector_table - [king_squares + 2].
// A node keeps the generator's DH in the ply_field_139E byte of its child's
// ply ([BP+13A2h]) while it searches the child.
inline constexpr uint16_t ply_field_139E = 0x139E;

// ---- evaluation handlers: their tables and entries ------------------------------------
// The handlers' own tables. pawn_term_tables (4334h-4633h): the penalty of
// an unsupported pawn, and the term of a rook on the file of its side's
// single pawn, by the pawn's square.
inline constexpr uint16_t pawn_term_tables = 0x4334, pawn_term_tables_end = 0x4634;
inline constexpr uint16_t unsupported_pawn_white = 0x4134, unsupported_pawn_black = 0x4234;
inline constexpr uint16_t rook_pawn_term_white = 0x4334, rook_pawn_term_black = 0x4344;
// Support masks in the off-board halves of square_flag_table: the ranks on
// which an own pawn of a neighbouring file supports a pawn on the square.
inline constexpr uint16_t support_mask_white = 0x4B04, support_mask_black = 0x4B05;

// The rook handlers' common terms (the other handler entries are named
// with make_dispatch_tables).
inline constexpr uint16_t rook_terms_white = 0xBE7B, rook_terms_black = 0xBF63;

// ---- hash keys, transposition table configuration, game record ----------------------
inline constexpr uint16_t square_key_tables = 0x1FC2;      // 1568 words up to 2C01h
inline constexpr uint16_t square_key_tables_end = 0x2C02;
inline constexpr uint16_t piece_key_base = 0x58D0;         // word at 58D0h + code
// The key base of a board_piece_code (all pawn kinds share their colour's base).
inline constexpr uint16_t key_base_of(uint8_t code) {
    uint16_t kind = (code & 0x0E) >> 1;
    uint16_t colour = (code & 0x20) ? 0x100 : 0;
    return uint16_t((kind < 3 ? 0x1DC2 : 0x1FC2 + 0x200 * (kind - 3)) + colour);
}
inline constexpr uint16_t key_seed_a = 0x1234, key_seed_b = 0x5678, key_seed_c = 0x9ABC;
inline constexpr uint16_t key_feedback_mask = 0x0100;
inline constexpr uint16_t hash_segment_table = 0x38CC;     // 256 words
inline constexpr uint16_t hash_access_vectors = 0x0F20;    // 9 words
inline constexpr uint16_t hash_used_count = 0x1060;
inline constexpr uint16_t ply_hash_slot = 0x1BB8;          // offset, segment of ply p at + 4p
// The vector sets: clear, probe, store result, store entry, store bound,
// store flag + node exit, store flag + mate exit, set draft, count used.
inline constexpr uint16_t hash_vectors_16bit[9] = {0xAB90, 0xABBC, 0xACC4, 0xB4B5, 0xADC3,
                                                   0xACF0, 0xB4A8, 0xAD03, 0x0000};
inline constexpr uint16_t hash_vectors_386[9] = {0xADF4, 0xAE2C, 0xAF40, 0xB4D1, 0xAF6E,
                                                 0xACF9, 0xB4AE, 0xAD07, 0xAF84};
// Game record.
inline constexpr uint16_t game_ply_mark = 0x0F74;
inline constexpr uint16_t game_ply = 0x0F76;
inline constexpr uint16_t last_irreversible_ply = 0x0F78;
inline constexpr uint16_t recorded_moves = 0x2C44;  // 4 bytes per ply
inline constexpr uint16_t game_keys = 0x3288;       // dword per ply
// Position memory.
inline constexpr uint16_t position_memory_segment = 0x0F7C;
inline constexpr uint16_t position_memory_limit = 0x0F7E;
inline constexpr uint16_t position_memory_fill = 0x0F80;
inline constexpr uint16_t position_memory_empty_fill = 0x10;

// Routine entries.
inline constexpr uint16_t compute_hash_key = 0xAD35;
inline constexpr uint16_t init_hash_keys = 0xAD54;
inline constexpr uint16_t random_step = 0xAD92;
inline constexpr uint16_t build_hash_segment_table = 0xADA4;
inline constexpr uint16_t build_hash_page_table_gs = 0xADD0;
inline constexpr uint16_t install_hash_vectors_gs = 0xAFAC;

// ---- transposition table, game history, game record, repetition, position memory ----
// hash_entry: draft (signed), check byte (key bits 9-15, bit 0 black to
// move), key_high (key bits 16-31), move word (from, to pointer bytes),
// score word (bits 0-1 kind, bit 2 memory reference).
inline constexpr uint16_t entry_draft = 0, entry_check_byte = 1, entry_key_high = 2;
inline constexpr uint16_t entry_move_word = 4, entry_score_word = 6;
inline constexpr uint8_t draft_empty = 0x80, draft_open = 0x7F;
inline constexpr uint16_t hash_slot_step = 0x1000;  // slots 2-4 of a key
inline constexpr uint16_t repetition_even = 0x8001, repetition_in_check = 0x7F71;
inline constexpr uint16_t repetition_gave_check = 0x8091;
inline constexpr uint16_t repetition_root_plies = 0x18;  // BP up to here: always even
// Per-ply frame fields (entry of ply p at + 4p).
inline constexpr uint16_t ply_field_16A6 = 0x16A6;  // the node at BP reads its best at + 4
inline constexpr uint16_t ply_bounds = 0x1AB0;      // B(p); alpha of ply p - 1 at + 4
inline constexpr uint16_t ply_hash_segment = 0x1BBA;  // segment word of ply_hash_slot
// Game record: entry n = from64, to64, move flags, mailbox code of the mover.
inline constexpr int game_record_plies = 400;
inline constexpr uint16_t recorded_move_flags = 0x2C46;  // byte 2 of entry n at + 4n
// The repetition test's boards (export_board64 codes, a1 first).
inline constexpr uint16_t current_board64 = 0xC4A0;
inline constexpr uint16_t book_board = 0xC4E0;
// Position memory: the search's record of the root, the probe counter and
// the move fetched before a search.
inline constexpr uint16_t memory_best_score = 0x0F82;
inline constexpr uint16_t memory_probe_count = 0x0F84;
inline constexpr uint16_t memory_best_depth = 0x0F86;    // byte
inline constexpr uint16_t data_0F87 = 0x0F87;            // storing depth, byte
inline constexpr uint16_t fetched_memory_move = 0x0F88;  // depth, promotion, value, move
// position_memory_record, 14 bytes from offset 10h of the buffer.
inline constexpr uint16_t memory_record_size = 14;
inline constexpr uint16_t record_key = 0, record_board_key = 4, record_value = 8;
inline constexpr uint16_t record_side_depth = 0x0A, record_move_number = 0x0B, record_move = 0x0C;
inline constexpr uint16_t memory_value_low = 0x38, memory_value_high = 0xFFC8;
inline constexpr uint16_t memory_value_floor = 0x30;   // this or less is stored as 38h
inline constexpr uint16_t memory_losing_mate = 0x200;  // best scores below: need depth 8
inline constexpr uint8_t memory_min_depth = 8, memory_normal_depth = 0x50;
inline constexpr uint16_t game_number_offset = 60;     // plies added for a set-up position
inline constexpr uint16_t memory_margin = 0x30;        // around a remembered score
inline constexpr uint16_t mate_score_high = 0xFE00, mate_score_low = 0x200;

// Routine entries.
inline constexpr uint16_t update_position_memory = 0x7A64;
inline constexpr uint16_t compute_position_key = 0x7B7E;
inline constexpr uint16_t scan_position_memory = 0x7BA1;
inline constexpr uint16_t memory_reference = 0x7BFE;  // reference part of probe_position_memory
inline constexpr uint16_t fetch_memory_move = 0x7C8D;
inline constexpr uint16_t probe_position_memory = 0xA7C8;
inline constexpr uint16_t value_cut = 0xA813;       // AND AL,F8h, then the jump through 0F2Ah
inline constexpr uint16_t value_cut_jump = 0xA815;
inline constexpr uint16_t play_game_move = 0xAA33;
inline constexpr uint16_t set_game_ply_mark = 0xAA8A;
inline constexpr uint16_t fetch_next_game_move = 0xAA91;
inline constexpr uint16_t record_game_move = 0xAAA7;
inline constexpr uint16_t replay_game_moves = 0xAADE;
inline constexpr uint16_t test_repetition = 0xAB07;
inline constexpr uint16_t prepare_repetition_boards = 0xAB11;
inline constexpr uint16_t repetition_scan = 0xAB26;
inline constexpr uint16_t hash_clear_es = 0xAB90;
inline constexpr uint16_t hash_probe_es = 0xABBC;
inline constexpr uint16_t hash_store_result_es = 0xACC4;
inline constexpr uint16_t hash_store_flag_node_es = 0xACF0;
inline constexpr uint16_t hash_store_flag_node_gs = 0xACF9;
inline constexpr uint16_t hash_set_draft_es = 0xAD03;
inline constexpr uint16_t hash_set_draft_gs = 0xAD07;
inline constexpr uint16_t hash_store_bound_es = 0xADC3;
inline constexpr uint16_t hash_clear_gs = 0xADF4;
inline constexpr uint16_t hash_probe_gs = 0xAE2C;
inline constexpr uint16_t hash_store_result_gs = 0xAF40;
inline constexpr uint16_t hash_store_bound_gs = 0xAF6E;
inline constexpr uint16_t hash_count_used_gs = 0xAF84;
inline constexpr uint16_t enter_game_history_in_hash = 0xAFE3;
inline constexpr uint16_t hash_store_flag_es = 0xB4A8;
inline constexpr uint16_t hash_store_flag_gs = 0xB4AE;
inline constexpr uint16_t hash_store_entry_es = 0xB4B5;
inline constexpr uint16_t hash_store_entry_gs = 0xB4D1;

// ---- search: per-ply frame and node search ---------------------------------------------
// Per-ply frame fields not named above (entry of ply p at + 4p; the node at
// BP = 4q reaches its child's entry at + 4).
inline constexpr uint16_t ply_current_move = 0x14A2;  // packed PV move; FFFFh none
inline constexpr uint16_t ply_field_17AC = 0x17AC;    // best move: from, to
inline constexpr uint16_t ply_field_18AC = 0x18AC;    // hash move: from, to
inline constexpr uint16_t ply_field_19AC = 0x19AC;    // killer: from, to
inline constexpr uint16_t pv_update_targets = 0x5B08;  // update case IP of ply p at + 4p
// Search flags in ECX bits 24-27 (bit 31: low material).
inline constexpr int flag_exact = 24, flag_lower_bound = 25, flag_extend = 26, flag_beat_alpha = 27;
// The child's ECX in the quiescence and null-move set-ups.
inline constexpr uint32_t quiescence_ecx_mask = 0x8000FF00, null_child_ecx_mask = 0x80FFFFFF;
// Stop bits of engine_stop_bits that the node search reads.
inline constexpr uint8_t stop_requested = 0x80, key_check_requested = 0x18;
// Move flags read by the search: a double pawn step, the bits that re-search
// a queen promotion as a knight, and what earns no move-order credit.
inline constexpr uint8_t double_step_flags = 0x41, knight_promotion_flags = 0x41;
inline constexpr uint8_t capture_or_promotion_flags = 0xB0;
// The null move's square (a border word two rows above rank 8), the term
// each nested pass adds, and the null window.
inline constexpr uint16_t null_move_square = 0x0332;
inline constexpr uint16_t null_move_term_step = 0x60;
inline constexpr uint16_t null_window = 0xFFF8;  // XOR: the negated bound one step above
inline constexpr uint16_t frontier_margin = 0x80;
inline constexpr uint16_t repetition_by_checks = 0x7F70;  // the side in check
inline constexpr uint16_t pv_record_limit = 0x28;  // the PV is recorded below this BP
// Plies -1..59 have list ends: a node at this BP or above enters no child.
inline constexpr uint16_t ply_guard = 0xEC;

// ---- search: driver, root list, principal variation, mate search, excluded moves ---
// The line table: row k holds the best line from ply k + 2 (8 - k words).
inline constexpr uint16_t pv_table = 0x3DF4;
inline constexpr uint16_t pv_table_end = 0x3E3C;
inline constexpr uint16_t pv_row(int k) { return uint16_t(pv_table + k * (17 - k)); }
inline constexpr int saved_line_moves = 10;  // prev_pv_moves holds 10 moves
inline constexpr uint16_t pv_line_end = 0xFFFF;
// The update case of ply p (pv_update_targets word p): save_iteration_pv
// for ply 0, the cases A820h (ply 9) to A8DDh (ply 2) back to back; ply 1
// has nothing to copy and takes the jump that ends ply 9's case.
inline constexpr uint16_t pv_update_cases[saved_line_moves] = {
    0xA910, 0xA826, 0xA8DD, 0xA8B0, 0xA889, 0xA868, 0xA84D, 0xA838, 0xA829, 0xA820};
// The boards of the last new best line: after its first move, at its end.
inline constexpr uint16_t display_board_first = display_boards + 0x40;
inline constexpr uint16_t display_board_last = display_boards + 0x80;
// Time margins of the root sort above the static balance, and the
// aspiration window of every iteration after the first.
inline constexpr uint16_t root_margin_close = 0x180, root_margin_far = 0x300;
inline constexpr uint16_t aspiration_margin = 0x50;
// Excluded root moves: 32 move words, their flag bytes (even bytes).
inline constexpr uint16_t excluded_root_moves = 0x1EC0, excluded_root_flags = 0x1F40;
inline constexpr int excluded_root_capacity = 32;
// The mate search: the fixed alphas of the defender (odd plies) and the
// attacker (even plies), the plies its driver sets up, its last depth.
inline constexpr uint16_t mate_defender_alpha = 0x4000, mate_attacker_alpha = 0xC000;
inline constexpr int mate_search_plies = 49;
inline constexpr uint8_t mate_depth_limit = 0x20;
// What no move of the search ever equals: 0200h (a1 to a1) for the frame's
// move pairs, FFFFh for the recorded moves.
inline constexpr uint16_t no_move_square = 0x0200, no_recorded_move = 0xFFFF;

// Routine entries.
inline constexpr uint16_t sort_root_moves = 0x7ED4;
inline constexpr uint16_t think = 0x9D0B;
inline constexpr uint16_t think_iteration = 0x9D67;
inline constexpr uint16_t search_root = 0x9E11;
inline constexpr uint16_t root_new_best = 0x9E9F;
inline constexpr uint16_t save_iteration_pv = 0xA910;
inline constexpr uint16_t take_back_saved_line = 0xA99F;
inline constexpr uint16_t clear_pv_memory_head = 0xA9ED;
inline constexpr uint16_t pack_move = 0xA9F7;
inline constexpr uint16_t unpack_pv_move = 0xAA07;
inline constexpr uint16_t mate_search_driver = 0xB016;
inline constexpr uint16_t mate_search_root = 0xB0A9;
inline constexpr uint16_t mate_search_descend = 0xB0E6;
inline constexpr uint16_t mate_last_attacking_node = 0xB0FB;
inline constexpr uint16_t mate_full_node = 0xB195;
inline constexpr uint16_t mate_search_try_move = 0xB29D;
inline constexpr uint16_t mate_in_check_node = 0xB2AB;
inline constexpr uint16_t mate_node_end = 0xB3D8;
inline constexpr uint16_t mate_node_exit = 0xB3FE;
inline constexpr uint16_t mate_back_up = 0xB41F;
inline constexpr uint16_t mate_promotion_cycle = 0xB446;
inline constexpr uint16_t mate_search_make_checked = 0xB471;
inline constexpr uint16_t jump_hash_store_flag = 0xB494;
inline constexpr uint16_t mate_search_record_move = 0xB4EF;
inline constexpr uint16_t exclude_root_move = 0xD35D;
inline constexpr uint16_t remove_excluded_root_moves = 0xD375;

// ---- evaluation: routines chosen by material, king and pawn versus king --------------
// Stop masks of the race, byte at + v (black) and + v + 1 (white) for a rank
// value v = 20h x rank: the a-file bytes of pawn_file_patterns.
inline constexpr uint16_t pawn_stop_masks = pawn_file_patterns_black + board_a1;
// King and pawn versus king: a row index word per (row group j, frame file f,
// defender square d) at + 2 x (256j + 64f + d), each the byte offset of a 64-bit
// row in attack_bit_table (bit a set: the pawn's side, to move with its king on a,
// wins). The rows end before the engine code.
inline constexpr uint16_t attack_row_index = 0x5E6C;   // 1536 words, up to 6A6Bh
inline constexpr uint16_t attack_bit_table = 0x6A6C;   // up to 511 rows
inline constexpr uint16_t attack_bit_table_end = 0x7A64;
inline constexpr int attack_row_index_words = 1536;

// Routine entries reached from the evaluation routines (which the move
// generation's section names with its tails).
inline constexpr uint16_t routine_C1EE = 0xC1EE;  // a black pawn brought into the frame
inline constexpr uint16_t kpk_legality_tail = 0xC209;
inline constexpr uint16_t scan_black_pawn_files = 0xC225;
inline constexpr uint16_t scan_white_pawn_files = 0xC238;
inline constexpr uint16_t even_score_exit = 0xC385;
inline constexpr uint16_t king_escape_test = 0xC3A4;
inline constexpr uint16_t pseudo_attack_test = 0xC42D;
inline constexpr uint16_t pseudo_attack_test_unmirrored = 0xC439;

}  // namespace layout
