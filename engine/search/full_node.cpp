// The child set-up and the full-width node. The set-up writes the child's
// entries (its ECX masked by the castling masks of both squares, its alpha
// the grandparent's) and advances the ply; a child of depth 1 goes to the
// frontier test. The full node probes the table, may pass, and searches the
// hash move, the recaptures, the killer, the grandparent's best move, the
// captures and the quiet moves, none twice; at its end it polls and acts
// on a stop.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// Child set-up. A node at the ply guard enters no child: the move stays a
// leaf (A35D). The null move enters at A36B with its own mask.
BLOCK(A35C, A36B, A36E, A384)
    CMP(BP, ply_guard);
    JAE(A35D);
    MOV(D_SS(BP + ply_ecx_record + 4), ECX);
    AT(A361) MOVSX(EDX, W(SI + castling_mask_table));
    AND(DX, W(DI + castling_mask_table));  // a rook taken on its corner
    AT(A367) ROL(EDX, 16);
LABEL(A36B)
    AND(ECX, EDX);
LABEL(A36E)
    MOV(W_SS(BP + ply_last_move_squares + 4), SI);
    AT(A372) MOV(W_SS(BP + ply_last_move_squares + 6), DI);
    AT(A376) MOV(DX, W_SS(BP + ply_bounds));
    AT(A37A) MOV(W_SS(BP + ply_bounds + 8), DX);
    AT(A37E) MOV(W_SS(BP + ply_current_move + 4), 0xFFFF);
LABEL(A384)
    ADD(BP, 4);
    NODE_COUNT();
    AT(A387) MOV(W(ply_pointer), BP);
    AT(A38B) XOR(CH, 0x30);
    AT(A38E) ROL(D(king_squares), 16);
    AT(A394) CMP(B_SS(BP + ply_depth), 1);
    AT(A399) JNZ_OUT(A3A9);
    FALL_INTO(A39B);
LABEL(A35D)
    MOV(AX, W(eval_result));
    JMP_OUT(9F64);
END_BLOCK

// Full-width node.
BLOCK(A3A9, A3B3, A3C6, A3F3, A3FB, A3FE, A403, A40A, A40C, A41B, A422, A424, A42F, A446, A451, A474, A477, A479, A4AA, A4B2, A4B4, A4B7, A4B9, A4E4, A4EC, A4EE, A4F8, A4FE, A506)
    MOV(W_SS(BP + ply_field_16A6 + 4), 0);
    // the table: a hit deep enough goes to probe_position_memory, which may
    // end the node (on at A093) or narrow its window
    AT(A3AF) CALL_IND(W(hash_access_vectors + 2), A3B3);
    MOV(W_SS(BP + ply_field_18AC), SI);
    AT(A3B7) MOV(W_SS(BP + ply_field_18AC + 2), DI);
    AT(A3BB) JC(A3C6);
    AT(A3BD) CMP(CL, B_SS(BP + ply_depth));
    AT(A3C1) JL(A3C6);
    AT(A3C3) CALL(A7C8, A3C6);  // probe_position_memory
    // the null move: depth left, static value at most beta, no null move
    // just before, material, a reduction, and room for the child's ply
    CMP(B_SS(BP + ply_depth), 1);
    AT(A3CB) JL(A3FB);
    AT(A3CD) MOV(AX, W(eval_result));
    AT(A3D0) SUB(AX, W(null_move_score_term));
    AT(A3D4) CMP(AX, W_SS(BP + ply_bounds));
    AT(A3D8) JA(A3FB);
    AT(A3DA) CMP(W_SS(BP + ply_last_move_squares + 2), null_move_square);
    AT(A3E0) JZ(A3FB);
    AT(A3E2) CMP(B_SS(BP + ply_material_signature), 0);
    AT(A3E7) JZ(A3FB);
    AT(A3E9) CMP(B(null_move_reduction), 0);
    AT(A3EE) JZ(A3FB);
    CMP(BP, ply_guard);
    JAE(A3FB);
    AT(A3F0) CALL(A188, A3F3);  // try_null_move
    MOV(SI, W_SS(BP + ply_field_18AC));
    AT(A3F7) MOV(DI, W_SS(BP + ply_field_18AC + 2));
LABEL(A3FB)
    // the hash move
    CALL(8E90, A3FE);  // validate_move
    JC(A403);
    AT(A400) CALL(9EEC, A403);  // search_node_recapture_test
    // recaptures on the last move's square, cheapest first
    MOV(DI, W_SS(BP + ply_last_move_squares + 2));
    AT(A407) CALL(8564, A40A);  // test_square_attackers
    JC(A424);
LOOP_HEAD(A40C)
    CMP(SI, W_SS(BP + ply_field_18AC));
    AT(A410) JNZ(A418);
    AT(A412) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(A416) JZ(A41F);
LABEL(A418)
    CALL(9F0C, A41B);  // search_node
    MOV(BX, W(SI + square_slot_map));
LABEL(A41F)
    CALL(859D, A422);  // test_square_attackers_next
    JNC(A40C);
LABEL(A424)
    // the killer
    MOV(SI, W_SS(BP + ply_field_19AC));
    AT(A428) MOV(DI, W_SS(BP + ply_field_19AC + 2));
    AT(A42C) CALL(8E90, A42F);  // validate_move
    JC(A446);
    AT(A431) CMP(DI, W_SS(BP + ply_last_move_squares + 2));
    AT(A435) JZ(A446);
    AT(A437) CMP(SI, W_SS(BP + ply_field_18AC));
    AT(A43B) JNZ(A443);
    AT(A43D) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(A441) JZ(A446);
LABEL(A443)
    CALL(9F0C, A446);  // search_node
    // the grandparent's best move
    MOV(SI, W_SS(BP + ply_field_17AC - 8));
    AT(A44A) MOV(DI, W_SS(BP + ply_field_17AC - 6));
    AT(A44E) CALL(8E90, A451);  // validate_move
    JC(A474);
    AT(A453) CMP(SI, W_SS(BP + ply_field_18AC));
    AT(A457) JNZ(A45F);
    AT(A459) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(A45D) JZ(A474);
LABEL(A45F)
    CMP(DI, W_SS(BP + ply_last_move_squares + 2));
    AT(A463) JZ(A474);
    AT(A465) CMP(SI, W_SS(BP + ply_field_19AC));
    AT(A469) JNZ(A471);
    AT(A46B) CMP(DI, W_SS(BP + ply_field_19AC + 2));
    AT(A46F) JZ(A474);
LABEL(A471)
    CALL(9F0C, A474);  // search_node
    // the captures
    CALL(803F, A477);  // generate_captures
    JC(A4B4);
LOOP_HEAD(A479)
    MOV(W_SS(BP + ply_generator_resume), AX);
    AT(A47D) CMP(SI, W_SS(BP + ply_field_18AC));
    AT(A481) JNZ(A489);
    AT(A483) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(A487) JZ(A4AE);
LABEL(A489)
    CMP(DI, W_SS(BP + ply_last_move_squares + 2));
    AT(A48D) JZ(A4AE);
    AT(A48F) CMP(SI, W_SS(BP + ply_field_19AC));
    AT(A493) JNZ(A49B);
    AT(A495) CMP(DI, W_SS(BP + ply_field_19AC + 2));
    AT(A499) JZ(A4AE);
LABEL(A49B)
    CMP(SI, W_SS(BP + ply_field_17AC - 8));
    AT(A49F) JNZ(A4A7);
    AT(A4A1) CMP(DI, W_SS(BP + ply_field_17AC - 6));
    AT(A4A5) JZ(A4AE);
LABEL(A4A7)
    CALL(9F0C, A4AA);  // search_node
    MOV(BX, W(SI + square_slot_map));
LABEL(A4AE)
    CALL_IND(W_SS(BP + ply_generator_resume), A4B2);
    JNC(A479);
LABEL(A4B4)
    // the quiet moves
    CALL(8319, A4B7);  // generate_quiet_moves
    JC(A4EE);
LOOP_HEAD(A4B9)
    MOV(W_SS(BP + ply_generator_resume), AX);
    AT(A4BD) CMP(SI, W_SS(BP + ply_field_18AC));
    AT(A4C1) JNZ(A4C9);
    AT(A4C3) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(A4C7) JZ(A4E8);
LABEL(A4C9)
    CMP(SI, W_SS(BP + ply_field_19AC));
    AT(A4CD) JNZ(A4D5);
    AT(A4CF) CMP(DI, W_SS(BP + ply_field_19AC + 2));
    AT(A4D3) JZ(A4E8);
LABEL(A4D5)
    CMP(SI, W_SS(BP + ply_field_17AC - 8));
    AT(A4D9) JNZ(A4E1);
    AT(A4DB) CMP(DI, W_SS(BP + ply_field_17AC - 6));
    AT(A4DF) JZ(A4E8);
LABEL(A4E1)
    CALL(9F0C, A4E4);  // search_node
    MOV(BX, W_SS(BP + ply_list_positions));
LABEL(A4E8)
    CALL_IND(W_SS(BP + ply_generator_resume), A4EC);
    JNC(A4B9);
LABEL(A4EE)
    // end of the list: poll when a key check is wanted, the time, the stop
    TEST(B(engine_stop_bits), key_check_requested);
    AT(A4F3) JZ(A4F8);
    AT(A4F5) CALL(D126, A4F8);  // check_input
    MOV(BX, 0);
    AT(A4FB) CALL(D323, A4FE);  // check_time_threshold
    BT(W(engine_stop_bits), 7);
    AT(A504) JNC(A509);
LABEL(A506)
    JMP_OUT(A9C6);  // search_node_exit
LABEL(A509)
    JMP_OUT(A064);
END_BLOCK
