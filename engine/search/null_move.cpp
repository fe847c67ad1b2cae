// The null move: the side to move passes. try_null_move builds the same
// position with the other side to move and searches it at reduced depth in
// a null window just above alpha; the return decides whether the pass alone
// reaches beta (a cutoff) or restores the node for its moves.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// Null-move return, after the child's node end: no cutoff returns to the
// full node behind its call; a cutoff stores the node with the pass's value.
BLOCK(A154)
    SUB(W(null_move_score_term), null_move_term_step);
    AT(A159) MOV(DX, AX);
    AT(A15B) ADD(DX, W_SS(BP + ply_bounds));
    AT(A15F) JC(A16A);
    AT(A161) MOV(DX, W_SS(BP + ply_bounds + 6));
    AT(A165) MOV(W_SS(BP + ply_bounds + 4), DX);
    AT(A169) RET();
LABEL(A16A)
    MOV(W_SS(BP + ply_field_16A6 + 4), AX);
    AT(A16E) MOV(SI, W_SS(BP + ply_field_18AC));
    AT(A172) MOV(DI, W_SS(BP + ply_field_18AC + 2));
    AT(A176) BTS(ECX, flag_lower_bound);
    AT(A17B) ADD(SP, 2);
    AT(A17E) JMP_OUT(A085);
END_BLOCK

// try_null_move: AX = eval_result - null_move_score_term of the node.
BLOCK(A188)
    MOV(DX, W(null_move_score_term));
    AT(A18C) SUB(DX, W_SS(BP + ply_score_base));
    AT(A190) MOV(W_SS(BP + ply_score_base + 4), DX);
    AT(A194) MOV(SI, null_move_square);
    AT(A197) MOV(DI, null_move_square);
    AT(A19A) NEG(AX);
    AT(A19C) ADD(W(null_move_score_term), null_move_term_step);
    AT(A1A1) MOV(CL, 0);
    // alpha saved; the child's B is the negated alpha + 8
    AT(A1A3) MOV(DX, W_SS(BP + ply_bounds));
    AT(A1A7) XOR(DX, null_window);
    AT(A1AA) XCHG(DX, W_SS(BP + ply_bounds + 4));
    AT(A1AE) MOV(W_SS(BP + ply_bounds + 6), DX);
    // key, routine and signature unchanged by the pass
    AT(A1B2) MOV(EDX, D_SS(BP + position_key));
    AT(A1B7) MOV(D_SS(BP + position_key + 4), EDX);
    AT(A1BC) MOV(EDX, D_SS(BP + ply_eval_routine));
    AT(A1C1) MOV(D_SS(BP + ply_eval_routine + 4), EDX);
    // no check in the child (nothing else writes its check information)
    MOV(W_SS(BP + ply_check_info + 4), 0);
    // reduced depth: 0 or less is a quiescence-B child, 1 a frontier node
    AT(A1C6) MOV(BL, B_SS(BP + ply_depth));
    AT(A1CA) SUB(BL, B(null_move_reduction));
    AT(A1CE) JLE(A1E2);
    AT(A1D0) MOV(B_SS(BP + ply_depth + 4), BL);
    AT(A1D4) MOV(D_SS(BP + ply_ecx_record + 4), ECX);
    AT(A1D9) MOV(EDX, null_child_ecx_mask);
    AT(A1DF) JMP_OUT(A36B);
LABEL(A1E2)
    MOV(B_SS(BP + ply_depth + 4), CL);  // CL = 0
    FALL_INTO(A1E6);
END_BLOCK
