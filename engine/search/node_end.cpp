// The node end that every node kind shares: the best move becomes the
// killer, the result is stored, the value negated and the ply left; the
// back-up folds it into the parent (best value and move, alpha, move-order
// credit, cutoff, principal variation, the knight re-search of a queen
// promotion) and takes the move back. search_node_exit unwinds the whole
// search when a stop is seen.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// Node end, A093 (the exit that the table's flag store resumes at with the
// stored value) and the back-up into the parent.
BLOCK(A064, A06C, A081, A085, A091, A093, A0B9, A0D1, A0F0, A105)
    MOV(SI, W_SS(BP + ply_field_17AC));
    AT(A068) MOV(DI, W_SS(BP + ply_field_17AC + 2));
LOOP_HEAD(A06C)
    // a best move that beat alpha and is no recapture becomes the killer
    CMP(DI, W_SS(BP + ply_last_move_squares + 2));
    AT(A070) JZ(A081);
    AT(A072) BT(ECX, flag_beat_alpha);
    AT(A077) JNC(A081);
    AT(A079) MOV(W_SS(BP + ply_field_19AC), SI);
    AT(A07D) MOV(W_SS(BP + ply_field_19AC + 2), DI);
LABEL(A081)
    MOV(AX, W_SS(BP + ply_field_16A6 + 4));
LABEL(A085)
    MOV(BX, W_SS(BP + ply_hash_segment));
    AT(A089) OR(BX, BX);
    AT(A08B) JZ(A093);
    AT(A08D) CALL_IND(W(hash_access_vectors + 4), A091);  // store result
    AND(AL, 0xF8);
LABEL(A093)
    // the value from the parent's side; 0 (no move found) is even
    NEG(AX);
    AT(A095) JNZ(A099);
    AT(A097) MOV(AH, 0x80);
LABEL(A099)
    // ply retreat; SI = DI is the return from a null move
    SUB(BP, 4);
    AT(A09C) MOV(W(ply_pointer), BP);
    AT(A0A0) MOV(SI, W_SS(BP + ply_last_move_squares + 4));
    AT(A0A4) MOV(DI, W_SS(BP + ply_last_move_squares + 6));
    AT(A0A8) MOV(ECX, D_SS(BP + ply_ecx_record + 4));
    AT(A0AD) ROL(D(king_squares), 16);
    AT(A0B3) CMP(SI, DI);
    AT(A0B5) JZ_OUT(A154);
LABEL(A0B9)
    // back-up: best value and move, then alpha (strictly greater only)
    CMP(AX, W_SS(BP + ply_field_16A6 + 4));
    AT(A0BD) JBE_OUT(A127);
    AT(A0BF) MOV(W_SS(BP + ply_field_16A6 + 4), AX);
    AT(A0C3) MOV(W_SS(BP + ply_field_17AC), SI);
    AT(A0C7) MOV(W_SS(BP + ply_field_17AC + 2), DI);
    AT(A0CB) CMP(AX, W_SS(BP + ply_bounds + 4));
    AT(A0CF) JBE_OUT(A127);
LABEL(A0D1)
    MOV(W_SS(BP + ply_bounds + 4), AX);
    AT(A0D5) BTS(ECX, flag_beat_alpha);
    // move-order credit for a quiet move of a node not in check
    AT(A0DA) TEST(CL, capture_or_promotion_flags);
    AT(A0DD) JNZ(A0F0);
    AT(A0DF) CMP(B_SS(BP + ply_check_info + 1), 0);
    AT(A0E4) JNZ(A0F0);
    AT(A0E6) MOV(BX, W(SI + square_slot_map));
    AT(A0EA) INC(W(BX + piece_order_counters));
    AT(A0EE) JZ_OUT(A14F);
LABEL(A0F0)
    // fail high (equality included): the parent ends with this move
    ADD(AX, W_SS(BP + ply_bounds));
    AT(A0F4) JC(A102);
    AT(A0F6) BTS(ECX, flag_exact);
    AT(A0FB) CMP(BP, pv_record_limit);
    AT(A0FE) JB_OUT(A110);
    AT(A100) JMP_OUT(A127);
LABEL(A102)
    CALL(9390, A105);  // unmake_move
    BTS(ECX, flag_lower_bound);
    AT(A10A) ADD(SP, 2);  // the parent's move loop is not resumed
    AT(A10D) JMP(A06C);
END_BLOCK

// record_pv_move: the move packed into ply_current_move and the update case
// of the ply (an indirect jump); then the knight re-search of a queen
// promotion whose square is a knight's step from the other king, and the
// take-back that returns to the parent's move loop.
BLOCK(A110, A11F, A127, A12D, A149, A14F, A152)
    MOV(AX, SI);
    AT(A112) MOV(DX, DI);
    AT(A114) MOV(AH, DL);
    AT(A116) BT(CX, 7);
    AT(A11A) JNC(A11F);
    AT(A11C) CALL(A9F7, A11F);  // pack_move
    MOV(W_SS(BP + ply_current_move), AX);
    AT(A123) JMP_IND(W_SS(BP + pv_update_targets));
LABEL(A127)
    BT(CX, 7);
    AT(A12B) JC(A130);
LOOP_HEAD(A12D)
    JMP_OUT(9390);  // unmake_move
LABEL(A130)
    OR(BP, BP);
    AT(A132) JZ(A12D);
    AT(A134) MOV(BX, W(king_squares + 2));
    AT(A138) SUB(BX, DI);
    AT(A13A) TEST(B(BX + attack_vector_table), vector_knight);
    AT(A13F) JZ(A12D);
    AT(A141) TEST(CL, knight_promotion_flags);
    AT(A144) JNZ(A12D);
    AT(A146) CALL(9390, A149);  // unmake_move
    OR(CL, knight_promotion_flags);
    AT(A14C) JMP_OUT(9F0C);  // search_node
LABEL(A14F)
    // a counter wrapped to 0: all are halved
    CALL(7F76, A152);  // age_piece_counters
    JMP_OUT(A0F0);
END_BLOCK

// search_node_exit: one word popped and the move taken back per ply, down to
// ply 0, then a RET into the routine that started the ply-0 node.
BLOCK(A9C6, A9C9, A9E8)
    SUB(BP, 4);
LABEL(A9C9)
    MOV(W(ply_pointer), BP);
    AT(A9CD) MOV(SI, W_SS(BP + ply_last_move_squares + 4));
    AT(A9D1) MOV(DI, W_SS(BP + ply_last_move_squares + 6));
    AT(A9D5) MOV(ECX, D_SS(BP + ply_ecx_record + 4));
    AT(A9DA) ROL(D(king_squares), 16);
    AT(A9E0) POP(AX);
    AT(A9E1) CMP(SI, DI);
    AT(A9E3) JZ(A9E8);
    AT(A9E5) CALL(9390, A9E8);  // unmake_move
    OR(BP, BP);
    AT(A9EA) JNZ(A9C6);
    AT(A9EC) RET();
END_BLOCK
