// The root of a search: the sort of the root list with its time margin,
// one iteration over the list, and a new best root move.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// sort_root_moves: an exchange sort of the root list by descending score
// (equal scores keep their order), then the time margin root_close_moves:
// 4 when the best score lies 180h above the static balance of the side to
// move, 8 when it lies 300h above it.
BLOCK(7ED4, 7EE3, 7EE5, 7F0F, 7F1B, 7F3C)
    MOV(W(root_close_moves), 0);
    AT(7EDA) MOV(SI, W(root_move_count));
    AT(7EDE) SUB(SI, 2);
    AT(7EE1) JLE(7F1B);
LOOP_HEAD(7EE3)
    XOR(DI, DI);
LOOP_HEAD(7EE5)
    MOV(AX, W(DI + root_move_scores));
    AT(7EE9) CMP(AX, W(DI + root_move_scores + 2));
    AT(7EED) JAE(7F0F);
    AT(7EEF) XCHG(AX, W(DI + root_move_scores + 2));
    AT(7EF3) MOV(W(DI + root_move_scores), AX);
    AT(7EF7) MOV(AX, W(DI + root_move_words));
    AT(7EFB) XCHG(AX, W(DI + root_move_words + 2));
    AT(7EFF) MOV(W(DI + root_move_words), AX);
    AT(7F03) MOV(AX, W(DI + root_move_attributes));
    AT(7F07) XCHG(AX, W(DI + root_move_attributes + 2));
    AT(7F0B) MOV(W(DI + root_move_attributes), AX);
LABEL(7F0F)
    ADD(DI, 2);
    AT(7F12) CMP(DI, SI);
    AT(7F14) JB(7EE5);
    AT(7F16) SUB(SI, 2);
    AT(7F19) JG(7EE3);
LABEL(7F1B)
    MOV(AX, W(root_move_scores));
    AT(7F1E) NEG(AX);
    AT(7F20) ADD(AX, root_margin_close);
    AT(7F23) CMP(AX, W(ply_score_base));
    AT(7F27) JA(7F3C);
    AT(7F29) ADD(W(root_close_moves), 4);
    AT(7F2E) ADD(AX, root_margin_far - root_margin_close);
    AT(7F31) CMP(AX, W(ply_score_base));
    AT(7F35) JA(7F3C);
    AT(7F37) ADD(W(root_close_moves), 4);
LABEL(7F3C)
    RET();
END_BLOCK

// search_root: one iteration over the root list. The first move is
// searched in the window that think set; a fail high is searched again
// without upper bound, a first move that fails low restarts the iteration
// with no lower bound (once: failing low twice at the same value takes the
// move). Every later move is searched with the null window above alpha
// and again in full when it beats it. A stop ends the iteration between
// moves; the time test begins at the sixth move.
BLOCK(9E11, 9E19, 9E20, 9E23, 9E26, 9E34, 9E3A, 9E3D, 9E4D, 9E71, 9E8D, 9E90, 9E9E)
    MOV(W(ply_field_16A6 + 4), 0xFFFF);
    AT(9E17) XOR(BX, BX);
LOOP_HEAD(9E19)
    MOV(W(root_move_index), BX);
    AT(9E1D) CALL(9DE6, 9E20);  // decode_root_move
    CALL(CE3A, 9E23);  // report_current_move
    CALL(9F0C, 9E26);  // search_node
    MOV(BX, W(root_move_index));
    AT(9E2A) CMP(AX, W(BX + root_move_scores));
    AT(9E2E) JBE(9E34);
    AT(9E30) MOV(W(BX + root_move_scores), AX);
LABEL(9E34)
    CMP(AX, W(ply_bounds + 4));
    AT(9E38) JBE(9E4D);
LOOP_HEAD(9E3A)
    CALL(9E9F, 9E3D);  // root_new_best
    MOV(DX, AX);
    AT(9E3F) ADD(DX, W(ply_bounds));
    AT(9E43) JAE(9E71);
    AT(9E45) MOV(W(ply_bounds), 0);
    AT(9E4B) JMP(9E19);
LABEL(9E4D)
    OR(BX, BX);
    AT(9E4F) JNE(9E71);
    AT(9E51) CMP(W(ply_bounds), 0);
    AT(9E56) JE(9E71);
    AT(9E58) MOV(DX, AX);
    AT(9E5A) XOR(DX, null_window);
    AT(9E5D) CMP(W(ply_bounds), DX);
    AT(9E61) JE(9E3A);
    // The first move failed low: again with beta = its value + 8.
    AT(9E63) MOV(W(ply_bounds), DX);
    AT(9E67) MOV(W(ply_bounds + 4), BX);
    AT(9E6B) MOV(W(root_move_scores), BX);
    AT(9E6F) JMP(9E11);
LABEL(9E71)
    MOV(AX, W(ply_bounds + 4));
    AT(9E74) XOR(AX, null_window);
    AT(9E77) MOV(W(ply_bounds), AX);
    AT(9E7A) TEST(B(engine_stop_bits), stop_requested);
    AT(9E7F) JNE(9E9E);
    AT(9E81) CMP(BX, 10);
    AT(9E84) JB(9E90);
    AT(9E86) PUSH(BX);
    AT(9E87) MOV(BX, 4);
    AT(9E8A) CALL(D323, 9E8D);  // check_time_threshold
    POP(BX);
    AT(9E8E) JB(9E9E);
LABEL(9E90)
    ADD(BX, 2);
    AT(9E93) CMP(BX, W(root_move_count));
    AT(9E97) JB(9E19);
    AT(9E99) OR(B(memory_best_depth), 1);
LABEL(9E9E)
    RET();
END_BLOCK

// root_new_best: alpha and the position memory's score, the line saved
// (record_pv_move at ply 0 reaches save_iteration_pv, which hands SI and
// DI back exchanged: DI the from-square, SI the to-square) and reported,
// the move as ply 0's best move and killer, the killer of ply 1 as ply 1's
// grandparent move.
BLOCK(9E9F, 9EAB, 9EB1)
    MOV(W(ply_bounds + 4), AX);
    AT(9EA2) MOV(W(memory_best_score), AX);
    AT(9EA5) PUSH(AX);
    AT(9EA6) PUSH(BX);
    AT(9EA7) PUSH(CX);
    AT(9EA8) CALL(A110, 9EAB);  // record_pv_move
    POP(CX);
    AT(9EAC) POP(BX);
    AT(9EAD) POP(AX);
    AT(9EAE) CALL(CED6, 9EB1);  // report_pv
    MOV(W(ply_field_17AC), DI);
    AT(9EB5) MOV(W(ply_field_17AC + 2), SI);
    AT(9EB9) MOV(W(ply_field_19AC), DI);
    AT(9EBD) MOV(W(ply_field_19AC + 2), SI);
    AT(9EC1) MOV(DL, B(ply_depth));
    AT(9EC5) ADD(DL, DL);
    AT(9EC7) MOV(B(memory_best_depth), DL);
    AT(9ECB) MOV(DX, W(ply_field_19AC + 4));
    AT(9ECF) MOV(W(ply_field_17AC - 4), DX);
    AT(9ED3) MOV(DX, W(ply_field_19AC + 6));
    AT(9ED7) MOV(W(ply_field_17AC - 2), DX);
    AT(9EDB) RET();
END_BLOCK
