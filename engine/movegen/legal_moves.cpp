// The legal move list of the root: every legal move with its evaluation
// after the move and its attribute byte, in generation order; and the
// decoding of stored moves back into square pointers.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// build_legal_move_list: the evaluation prepared, the check information of
// ply 0, fresh piece lists, then the captures and the quiet moves, each
// through try_root_move. Returns with CF = 1.
BLOCK(9490, 9493, 9496, 9499, 949C, 949F, 94A2, 94A8, 94AB, 94AD, 94B0, 94B8, 94BA, 94BD, 94BF,
      94C6, 94CE)
    CALL(9655, 9493);  // prepare_eval_tables
    CALL(98A4, 9496);  // add_piece_values_to_tables
    CALL(9BEE, 9499);  // apply_external_eval_table
    CALL(9173, 949C);  // find_checkers
    CALL(7DD4, 949F);  // build_piece_lists
    CALL(7F52, 94A2);  // reorder_piece_lists
    MOV(W(root_move_count), 0);
LABEL(94A8)
    CALL(803F, 94AB);  // generate_captures
    JB(94BA);
LOOP_HEAD(94AD)
    CALL(94D1, 94B0);  // try_root_move
    MOV(BX, W(SI + square_slot_map));
    CALL_IND(W_SS(BP + ply_generator_resume), 94B8);
    JNB(94AD);
LABEL(94BA)
    CALL(8319, 94BD);  // generate_quiet_moves
    JB(94D0);
LOOP_HEAD(94BF)
    MOV(W_SS(BP + ply_list_positions), BX);
    CALL(94D1, 94C6);  // try_root_move
    MOV(BX, W_SS(BP + ply_list_positions));
    CALL_IND(W_SS(BP + ply_generator_resume), 94CE);
    JNB(94BF);
LABEL(94D0)
    RET();
END_BLOCK

// try_root_move: one generated move made, recorded and taken back; counted
// when it leaves the own king safe. A promotion push comes back with CL bit
// 7 and is tried as queen, rook, bishop and knight (80h, 81h, C0h, C1h plus
// any captured code). A full list (128 entries) takes nothing more.
BLOCK(94D1, 94D5, 94E1, 94E4, 94E8, 9517, 9521)
    MOV(W_SS(BP + ply_generator_resume), AX);
LOOP_HEAD(94D5)
    CMP(B(root_move_count + 1), root_move_capacity >> 8);
    JNB(9534);
    AT(94DC) CMP(CL, 0x01);
    JE(9535);
LOOP_HEAD(94E1)
    CALL(8FF4, 94E4);  // capture_exchange_test
    PUSHF();
    CALL(91D8, 94E8);  // make_move
    MOV(BX, W(root_move_count));
    MOV(AX, W(eval_result));
    MOV(W(BX + root_move_scores), AX);
    MOV(AL, CL);
    MOV(AH, B(ply_moved_piece));
    JE(94FE);
    OR(AH, 0x80);
LABEL(94FE)
    POPF();
    JNB(9504);
    OR(AH, 0x40);
LABEL(9504)
    MOV(W(BX + root_move_attributes), AX);
    MOV(AL, B(SI + square_number_table));
    MOV(AH, B(DI + square_number_table));
    MOV(W(BX + root_move_words), AX);
    CALL(8C9C, 9517);  // own_king_in_check
    JNE(951E);
    ADD(W(root_move_count), 2);
LABEL(951E)
    CALL(9390, 9521);  // unmake_move
    TEST(CL, 0x80);
    JE(9534);
    AT(9526) TEST(CL, 0x01);
    JNE(952F);
    INC(CL);
    JMP(94D5);
LABEL(952F)
    ADD(CL, 0x3F);
    JNB(94D5);
LABEL(9534)
    RET();
// Castling never enters the list out of check.
LABEL(9535)
    CMP(B(ply_check_info + 1), 0);
    JE(94E1);
    RET();
END_BLOCK

// decode_root_move: the entry's move word and flags; decode_move: a move
// word of square64 numbers; each byte 8 x rank + file becomes the low byte
// 20h x rank + 2 x file of its square pointer.
BLOCK(9DE6)
    MOV(AX, W(BX + root_move_words));
    MOV(CL, B(BX + root_move_attributes));
    FALL_INTO(9DEE);
END_BLOCK

BLOCK(9DEE)
    AND(AX, 0x3F3F);
    FALL_INTO(9DF1);
END_BLOCK

BLOCK(9DF1)
    MOV(DX, AX);
    AND(AX, 0x3838);
    ADD(AX, DX);
    ADD(AX, AX);
    MOV(DL, AH);
    MOV(AH, 2);
    MOV(DH, 2);
    MOV(SI, AX);
    MOV(DI, DX);
    RET();
END_BLOCK
