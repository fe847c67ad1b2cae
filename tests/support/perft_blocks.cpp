// The in-engine perft (see movegen_models.h): at each node the capture
// generator, then the quiet generator, resumed as the legal move list does;
// every move through make_move, a legality test and unmake_move; children
// entered through the search's child set-up and left by its ply retreat.
#include "block_keys.h"
#include "engine/layout.h"
#include "tests/support/movegen_models.h"
#include "host/block_macros.h"

using namespace layout;
using movegen_model::perft_leaves;
using movegen_model::perft_mode;

// The hook sees the registers in live_state.
#define PERFT_HOOK(kind)                           \
    do {                                           \
        if (movegen_model::perft_hook) {           \
            FLUSH_COUNT();                         \
            R.store();                             \
            movegen_model::perft_hook(kind);       \
        }                                          \
    } while (0)

// perft_root: the check information of ply 0, then the node.
BLOCK(E400, E403)
    CALL(9173, E403);  // find_checkers
    JMP_OUT(E420);
END_BLOCK

// perft_node: BP = 4 x ply, its depth at [BP+139Fh].
BLOCK(E420, E423, E425, E42C, E434, E438, E43B, E43D, E444, E44C)
    CALL(803F, E423);  // generate_captures
    JB(E438);
LOOP_HEAD(E425)
    MOV(W_SS(BP + ply_generator_resume), AX);
    CALL(E480, E42C);
    MOV(BX, W(SI + square_slot_map));
    CALL_IND(W_SS(BP + ply_generator_resume), E434);
    JNB(E425);
LABEL(E438)
    CALL(8319, E43B);  // generate_quiet_moves
    JB(E44E);
LOOP_HEAD(E43D)
    MOV(W_SS(BP + ply_generator_resume), AX);
    CALL(E480, E444);
    MOV(BX, W_SS(BP + ply_list_positions));
    CALL_IND(W_SS(BP + ply_generator_resume), E44C);
    JNB(E43D);
LABEL(E44E)
    RET();
END_BLOCK

// perft_move: SI, DI, CL from a generator. Castling is skipped in check; a
// move that make_move marks as a promotion (CL bit 7) is tried with each of
// the four pieces, as the root list does.
BLOCK(E480, E48C, E48F, E4A8, E4AD, E4C8, E503, E508)
    CMP(CL, 0x01);
    JNE(E48C);
    CMP(B_SS(BP + ply_check_info + 1), 0);
    JNE(E51E);
LOOP_HEAD(E48C)
    CALL(91D8, E48F);  // make_move
    MOV(W_SS(BP + ply_check_info + 4), DX);
    PERFT_HOOK(movegen_model::after_make);
    CMP(B(perft_mode), movegen_model::mode_own_king);
    JE(E4A5);
    CMP(B_SS(BP + ply_check_info + 1), 0);
    JNE(E4A5);
    CALL(8C64, E4A8);  // move_exposes_king
    JG(E503);
    JMP(E4B0);
LABEL(E4A5)
    CALL(8C9C, E4AD);  // own_king_in_check
    JNE(E503);
LABEL(E4B0)
    CMP(B_SS(BP + ply_depth), 1);
    JG(E4C0);
    ADD(D(perft_leaves), 1);
    JMP(E503);
// The child: the search's set-up with the castling masks of both squares,
// the ply advance, the node, the ply retreat.
LABEL(E4C0)
    MOV(W_SS(BP + ply_last_move_squares + 4), SI);
    MOV(W_SS(BP + ply_last_move_squares + 6), DI);
    MOV(D_SS(BP + ply_ecx_record + 4), ECX);
    MOVSX(EDX, W(SI + castling_mask_table));
    ROL(EDX, 16);
    AND(ECX, EDX);
    MOVSX(EDX, W(DI + castling_mask_table));
    ROL(EDX, 16);
    AND(ECX, EDX);
    MOV(AL, B_SS(BP + ply_depth));
    DEC(AL);
    MOV(B_SS(BP + ply_depth + 4), AL);
    ADD(BP, 4);
    MOV(W(ply_pointer), BP);
    XOR(CH, 0x30);
    ROL(D(king_squares), 16);
    CALL(E420, E4C8);
    SUB(BP, 4);
    MOV(W(ply_pointer), BP);
    MOV(SI, W_SS(BP + ply_last_move_squares + 4));
    MOV(DI, W_SS(BP + ply_last_move_squares + 6));
    MOV(ECX, D_SS(BP + ply_ecx_record + 4));
    ROL(D(king_squares), 16);
LABEL(E503)
    CALL(9390, E508);  // unmake_move
    PERFT_HOOK(movegen_model::after_unmake);
    TEST(CL, 0x80);
    JE(E51E);
    TEST(CL, 0x01);
    JNE(E518);
    INC(CL);
    JMP(E48C);
LABEL(E518)
    ADD(CL, 0x3F);
    JNB(E48C);
LABEL(E51E)
    RET();
END_BLOCK

#undef PERFT_HOOK
