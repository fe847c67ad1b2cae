// The in-check node: a move that gives check is always followed here,
// at any depth. The node starts at the value of being mated at its ply,
// recognises a repetition by checks, probes the table and searches only
// evasions: the hash move when it can be one, captures of the checking
// piece, interpositions on a sliding check's line, king steps and the en
// passant capture of a checking pawn. All but uneven captures of the
// checker are extended.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// Set-up and node. A node at the ply guard enters no child: the checking
// move stays a leaf (A62D).
BLOCK(A62C, A664, A67C, A6A8, A6AC, A6C5, A6C8, A6F5, A705, A715, A717, A726, A72D, A72F, A734, A738, A750, A752, A761, A768, A771, A774, A776, A791, A798, A79A, A7AE, A7B7, A7BB, A7C0)
    CMP(BP, ply_guard);
    JAE(A62D);
    MOV(BL, B_SS(BP + ply_depth));
    AT(A630) BT(ECX, flag_extend);
    AT(A635) ADC(BL, 0xFF);
    AT(A638) MOV(B_SS(BP + ply_depth + 4), BL);
    AT(A63C) MOV(W_SS(BP + ply_last_move_squares + 4), SI);
    AT(A640) MOV(W_SS(BP + ply_last_move_squares + 6), DI);
    AT(A644) MOV(D_SS(BP + ply_ecx_record + 4), ECX);
    AT(A649) MOVSX(EDX, W(SI + castling_mask_table));
    AND(DX, W(DI + castling_mask_table));  // a rook taken on its corner
    AT(A64F) ROL(EDX, 16);
    AT(A653) AND(ECX, EDX);
    AT(A656) MOV(DX, W_SS(BP + ply_bounds));
    AT(A65A) MOV(W_SS(BP + ply_bounds + 8), DX);
    AT(A65E) MOV(W_SS(BP + ply_current_move + 4), 0xFFFF);
LABEL(A664)
    ADD(BP, 4);
    NODE_COUNT();
    // the best value starts at 8 x ply: mated here
    AT(A667) MOV(DX, BP);
    AT(A669) SHL(DX, 1);
    AT(A66B) MOV(W(ply_pointer), BP);
    AT(A66F) MOV(W_SS(BP + ply_field_16A6 + 4), DX);
    AT(A673) XOR(CH, 0x30);
    AT(A676) ROL(D(king_squares), 16);
LABEL(A67C)
    // repetition by checks: the checking move and the reply before it both
    // undo the same side's previous move, and neither of those captured or
    // was special
    CMP(DI, W_SS(BP + ply_last_move_squares - 8));
    AT(A680) JNZ(A6A8);
    AT(A682) CMP(SI, W_SS(BP + ply_last_move_squares - 6));
    AT(A686) JNZ(A6A8);
    AT(A688) MOV(AX, W_SS(BP + ply_last_move_squares - 4));
    AT(A68C) CMP(AX, W_SS(BP + ply_last_move_squares - 0x0A));
    AT(A690) JNZ(A6A8);
    AT(A692) MOV(AX, W_SS(BP + ply_last_move_squares - 2));
    AT(A696) CMP(AX, W_SS(BP + ply_last_move_squares - 0x0C));
    AT(A69A) JNZ(A6A8);
    CMP(B_SS(BP + ply_ecx_record - 8), 0);
    JNZ(A6A8);
    AT(A69C) MOV(AX, repetition_by_checks);
    AT(A69F) CMP(B_SS(BP + ply_ecx_record - 0x0C), 0);
    AT(A6A4) JZ_OUT(A093);
LABEL(A6A8)
    CALL_IND(W(hash_access_vectors + 2), A6AC);  // probe
    MOV(W_SS(BP + ply_field_18AC), SI);
    AT(A6B0) MOV(W_SS(BP + ply_field_18AC + 2), DI);
    AT(A6B4) JC(A705);
    AT(A6B6) MOV(DL, B_SS(BP + ply_depth));
    AT(A6BA) OR(DL, DL);
    AT(A6BC) JS(A6C2);
    AT(A6BE) CMP(CL, DL);
    AT(A6C0) JL(A6C5);
LABEL(A6C2)
    CALL(A7C8, A6C5);  // probe_position_memory
    // the hash move when it evades: a king move, a capture of the single
    // checker, or a block on the line
    CALL(8E90, A6C8);  // validate_move
    JC(A705);
    AT(A6CA) CMP(SI, W(king_squares));
    AT(A6CE) JZ(A702);
    AT(A6D0) MOV(BL, B_SS(BP + ply_check_info));
    AT(A6D4) CMP(BL, 0xFF);
    AT(A6D7) JZ(A705);  // a double check: only king moves
    AT(A6D9) MOV(BH, 2);
    AT(A6DB) CMP(DI, BX);
    AT(A6DD) JZ(A702);
    AT(A6DF) MOV(BL, B_SS(BP + ply_check_info + 1));
    AT(A6E3) TEST(BL, 0x30);
    AT(A6E6) JNZ(A705);
    AT(A6E8) AND(BX, 0x0F);
    AT(A6EB) SHL(BX, 1);
    AT(A6ED) MOV(AX, W(BX + table_4F9C));
    AT(A6F1) MOV(BX, W(king_squares));
LOOP_HEAD(A6F5)
    ADD(BX, AX);
    AT(A6F7) CMP(BX, DI);
    AT(A6F9) JZ(A702);
    AT(A6FB) CMP(B(BX), 0);
    AT(A6FE) JZ(A6F5);
    AT(A700) JMP(A705);
LABEL(A702)
    CALL(9EDC, A705);  // search_node_extension_test
    // captures of the checking piece, extended when even
    MOV(BL, B_SS(BP + ply_check_info));
    AT(A709) CMP(BL, 0xFF);
    AT(A70C) JZ(A76C);
    AT(A70E) MOV(BH, 2);
    AT(A710) MOV(DI, BX);
    AT(A712) CALL(8564, A715);  // test_square_attackers
    JC(A72F);
LOOP_HEAD(A717)
    CMP(SI, W_SS(BP + ply_field_18AC));
    AT(A71B) JNZ(A723);
    AT(A71D) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(A721) JZ(A726);
LABEL(A723)
    CALL(9F0C, A726);  // search_node
    MOV(BX, W(SI + square_slot_map));
    AT(A72A) CALL(859D, A72D);  // test_square_attackers_next
    JNC(A717);
LABEL(A72F)
    BTS(ECX, flag_extend);  // every later evasion is extended
LABEL(A734)
    // interpositions, square by square from the king towards the checker
    MOV(DI, W(king_squares));
LOOP_HEAD(A738)
    MOV(BL, B_SS(BP + ply_check_info + 1));
    AT(A73C) TEST(BL, 0x30);
    AT(A73F) JNZ(A771);
    AT(A741) MOV(BH, 0);
    AT(A743) SHL(BX, 1);
    AT(A745) ADD(DI, W(BX + table_4F9C));
    AT(A749) CMP(B(DI), BH);
    AT(A74B) JNZ(A771);
    AT(A74D) CALL(84FC, A750);  // is_square_attacked
    JC(A738);
LOOP_HEAD(A752)
    CMP(SI, W_SS(BP + ply_field_18AC));
    AT(A756) JNZ(A75E);
    AT(A758) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(A75C) JZ(A761);
LABEL(A75E)
    CALL(9F0C, A761);  // search_node
    MOV(BX, W(SI + square_slot_map));
    AT(A765) CALL(8509, A768);  // is_square_attacked_next
    JNC(A752);
    AT(A76A) JMP(A738);
LABEL(A76C)
    BTS(ECX, flag_extend);
LABEL(A771)
    // king steps; the generator works with the other colour between moves
    CALL(8BCA, A774);  // generate_king_steps
    JC(A79A);
LOOP_HEAD(A776)
    MOV(W_SS(BP + ply_generator_resume), AX);
    AT(A77A) MOV(AX, DI);
    AT(A77C) CMP(AL, B_SS(BP + ply_check_info));
    AT(A780) JZ(A791);
    AT(A782) CMP(SI, W_SS(BP + ply_field_18AC));
    AT(A786) JNZ(A78E);
    AT(A788) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(A78C) JZ(A791);
LABEL(A78E)
    CALL(9F0C, A791);  // search_node
    XOR(CH, 0x30);
    AT(A794) CALL_IND(W_SS(BP + ply_generator_resume), A798);
    JNC(A776);
LABEL(A79A)
    // en passant when the checker is the pawn that just made a double step
    CMP(B_SS(BP + ply_ecx_record), double_step_flags);
    AT(A79F) JNZ(A7C0);
    AT(A7A1) MOV(AL, B_SS(BP + ply_last_move_squares + 2));
    AT(A7A5) CMP(AL, B_SS(BP + ply_check_info));
    AT(A7A9) JNZ(A7C0);
    AT(A7AB) CALL(8276, A7AE);  // generate_en_passant
    JC(A7C0);
    AT(A7B0) MOV(W_SS(BP + ply_generator_resume), AX);
    AT(A7B4) CALL(9F0C, A7B7);  // search_node
    CALL_IND(W_SS(BP + ply_generator_resume), A7BB);
    JC(A7C0);
    AT(A7BD) CALL(9F0C, A7C0);  // search_node
    JMP_OUT(A064);
LABEL(A62D)
    MOV(AX, W(eval_result));
    JMP_OUT(9F64);
END_BLOCK
