// The move step: every move the search tries is made here and sent on, by
// the depth left, the extension flag and whether it gives check, to a child
// node, a leaf valued by eval_result, a quiescence node or an in-check node.
// Six entries, each a CALL target; the move comes in SI, DI, CL with BP the
// ply of the node that owns it. A leaf at or below alpha only updates the
// best value; anything else is tested for legality first.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// search_node_extension_test: an evasion that does not land on the checking
// piece is extended; a capture of it goes through the class test.
BLOCK(9EDC)
    MOV(AX, DI);
    AT(9EDE) CMP(AL, B_SS(BP + ply_check_info));
    AT(9EE2) JNZ_OUT(9F07);
    AT(9EE4) JMP_OUT(9EF2);
END_BLOCK

// search_node_recapture_test: a recapture on the last move's square is
// extended when it takes back a piece of the class just lost.
BLOCK(9EEC, 9EF2, 9F07)
    CMP(DI, W_SS(BP + ply_last_move_squares + 2));
    AT(9EF0) JNZ_OUT(9F0C);  // search_node
LABEL(9EF2)
    MOV(BL, B_SS(BP + ply_ecx_record));
    AT(9EF6) AND(BX, 0x3E);
    AT(9EF9) JZ_OUT(9F0C);  // search_node
    AT(9EFB) MOV(AL, B(BX + piece_value_class));
    AT(9EFF) MOV(BX, W(DI));
    AT(9F01) CMP(AL, B(BX + piece_value_class));
    AT(9F05) JNZ_OUT(9F0C);  // search_node
LABEL(9F07)
    BTS(ECX, flag_extend);
    FALL_INTO(9F0C);
END_BLOCK

// search_node: child depth = depth - 1 + extension; 0 leads to the
// quiescence-B leaf, below 0 to the quiescence-A leaf, above 0 to a child.
BLOCK(9F0C, 9F0F, 9F25, 9F2C)
    CALL(91D8, 9F0F);  // make_move
    JNZ_OUT(9F85);
    AT(9F11) MOV(BL, B_SS(BP + ply_depth));
    AT(9F15) BT(ECX, flag_extend);
    AT(9F1A) ADC(BL, 0xFF);
    AT(9F1D) MOV(B_SS(BP + ply_depth + 4), BL);
    AT(9F21) JZ_OUT(9F4F);
    AT(9F23) JS_OUT(9FA4);
LABEL(9F25)
    MOV(W_SS(BP + ply_check_info + 4), DX);
    AT(9F29) CALL(8C64, 9F2C);  // move_exposes_king
    JG_OUT(9F76);
    AT(9F2E) JMP_OUT(A35C);
END_BLOCK

// search_child_extended: a child only when the extension keeps depth;
// otherwise the quiescence-B leaf. Then the leaf paths, the best-value
// update and the take-back that every entry shares.
BLOCK(9F38, 9F3B, 9F42, 9F4F, 9F5F, 9F64, 9F76)
    CALL(91D8, 9F3B);  // make_move
    JNZ_OUT(9F85);
    AT(9F3D) BT(ECX, flag_extend);
LABEL(9F42)
    MOV(BL, B_SS(BP + ply_depth));
    AT(9F46) ADC(BL, 0xFF);
    AT(9F49) MOV(B_SS(BP + ply_depth + 4), BL);
    AT(9F4D) JG_OUT(9F25);
LABEL(9F4F)
    // leaf to quiescence-B: above alpha and legal, the capture is searched on
    MOV(AX, W(eval_result));
    AT(9F52) CMP(AX, W_SS(BP + ply_bounds + 4));
    AT(9F56) JBE(9F64);
    AT(9F58) MOV(W_SS(BP + ply_check_info + 4), DX);
    AT(9F5C) CALL(8C64, 9F5F);  // move_exposes_king
    JG(9F76);
    AT(9F61) JMP_OUT(A1E6);
LABEL(9F64)
    // best-value update of a leaf at or below alpha
    CMP(AX, W_SS(BP + ply_field_16A6 + 4));
    AT(9F68) JBE(9F76);
    AT(9F6A) MOV(W_SS(BP + ply_field_16A6 + 4), AX);
    AT(9F6E) MOV(W_SS(BP + ply_field_17AC), SI);
    AT(9F72) MOV(W_SS(BP + ply_field_17AC + 2), DI);
LABEL(9F76)
    JMP_OUT(9390);  // unmake_move, which returns to the entry's caller
END_BLOCK

// search_child_if_check: no depth step, the quiescence-A leaf; and the
// checking-move path of every entry, into the in-check node.
BLOCK(9F80, 9F83, 9F85, 9F8C)
    CALL(91D8, 9F83);  // make_move
    JZ_OUT(9FA4);
LABEL(9F85)
    MOV(W_SS(BP + ply_check_info + 4), DX);
    AT(9F89) CALL(8C64, 9F8C);  // move_exposes_king
    JG_OUT(9F76);
    AT(9F8E) JMP_OUT(A62C);
END_BLOCK

// search_child_if_check_or_extended: with the extension flag the depth
// step of search_child_extended, otherwise the quiescence-A leaf.
BLOCK(9F98, 9F9B, 9FA4, 9FB4)
    CALL(91D8, 9F9B);  // make_move
    JNZ_OUT(9F85);
    AT(9F9D) BT(ECX, flag_extend);
    AT(9FA2) JC_OUT(9F42);
LABEL(9FA4)
    // leaf to quiescence-A
    MOV(AX, W(eval_result));
    AT(9FA7) CMP(AX, W_SS(BP + ply_bounds + 4));
    AT(9FAB) JBE_OUT(9F64);
    AT(9FAD) MOV(W_SS(BP + ply_check_info + 4), DX);
    AT(9FB1) CALL(8C64, 9FB4);  // move_exposes_king
    JG_OUT(9F76);
    FALL_INTO(9FB6);
END_BLOCK
