// The test-only blocks of the move generation tests and benchmarks, at IPs
// that no engine routine uses (E000h-EFFFh), and the data they keep in the
// test's own copy of the engine memory:
// - model handlers for make_move, which keep the handler protocol with a
//   term the tests recompute (AX + 5 x square + 3 x code), the product's
//   square keys, the placed code, king_squares and the file-mask bits;
// - two model evaluation routines, one for each tail of the check tests;
// - an in-engine perft driven through the engine's generators, make_move
//   and unmake_move at the search's per-ply frame.
// The product image names the real handlers; install_model_handlers points
// this memory's tables at the models. Built with DOVEK3_PRODUCT_HANDLERS the
// tests and benchmarks run on the untouched product tables instead.
#pragma once

#include <cstdint>

namespace movegen_model {

// Handlers (make_dispatch_tables words).
inline constexpr uint16_t model_piece = 0xE000;  // knights, bishops, queens; the common tail
inline constexpr uint16_t model_rook = 0xE020;   // and the rook's file-mask bit
inline constexpr uint16_t model_king = 0xE040;   // and king_squares = DI
inline constexpr uint16_t model_pawn = 0xE020;   // take-away and capture, as the rook's
inline constexpr uint16_t model_put_pawn_white = 0xE080;  // BL = the pawn code of DI
inline constexpr uint16_t model_put_pawn_black = 0xE0A0;
inline constexpr uint16_t model_promote_white = 0xE0C0;  // CL |= 80h, the piece of CL bits 40h/01h
inline constexpr uint16_t model_promote_black = 0xE100;
// Evaluation routines (eval_routine_table words): even n the plain one,
// odd n the one that ends in move_gives_check with DX = model_eval_dx.
inline constexpr uint16_t model_eval_plain = 0xE200;
inline constexpr uint16_t model_eval_terms = 0xE210;
inline constexpr uint16_t model_eval_dx = 0x0128;
inline constexpr int queen_promotion_term = -8;

// The handlers' term for a piece of code on square.
inline uint16_t model_term(uint8_t code, uint16_t square) {
    return uint16_t(5 * square + 3 * code);
}
inline uint16_t model_routine_for(uint8_t signature_low) {
    return (signature_low & 1) ? model_eval_terms : model_eval_plain;
}

// The perft. In: BP = 0 = ply_pointer, CH, ECX byte 2 = the castling
// rights of ply 0, ply 0's fields (key, score base, routine, signature,
// last move), the depth in ply_depth of ply 0 (1 or more), perft_mode.
// Out: perft_leaves (dword) += the legal leaves.
inline constexpr uint16_t perft_root = 0xE400;
inline constexpr uint16_t perft_node = 0xE420;
// Perft data in the test's memory (the engine leaves DS:EE00h-EEFFh alone).
inline constexpr uint16_t perft_leaves = 0xEE00;  // dword
inline constexpr uint16_t perft_mode = 0xEE04;    // byte, below
inline constexpr uint8_t mode_own_king = 0;       // own_king_in_check after every move
inline constexpr uint8_t mode_exposes = 1;        // move_exposes_king when not in check

// The optional native hook after every make_move (kind 0) and every
// unmake_move (kind 1) of the perft, with the registers in live_state.
enum hook_kind { after_make = 0, after_unmake = 1 };
using perft_hook_fn = void (*)(int kind);
extern perft_hook_fn perft_hook;

// True unless the build asks for the product's handlers.
bool model_handlers_in_use();
// Points make_dispatch_tables and eval_routine_table of the loaded memory at
// the models (nothing with the product's handlers).
void install_model_handlers();

}  // namespace movegen_model
