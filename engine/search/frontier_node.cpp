// The frontier node (depth 1): when even its static value plus a margin
// cannot reach alpha it is a tactical node, which stands on that value and
// tries only the hash move, recaptures, the killer, the grandparent's best
// move, the check generator's moves and en passant, each through
// search_child_extended; otherwise it is a full-width node.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// Frontier test: DX = the node's alpha (the set-up loaded it).
BLOCK(A39B)
    MOV(AX, W(eval_result));
    AT(A39E) NEG(AX);
    AT(A3A0) ADD(AX, frontier_margin);
    AT(A3A3) CMP(AX, DX);
    AT(A3A5) JB_OUT(A510);
    FALL_INTO(A3A9);
END_BLOCK

// Tactical node: AX = the static value + the margin.
BLOCK(A510, A51B, A52E, A531, A536, A53D, A53F, A54E, A555, A557, A562, A579, A584, A5A7, A5AA, A5AC, A5E5, A5FA, A5FC, A606, A60F, A613, A618, A622)
    SUB(AX, frontier_margin);
    AT(A513) MOV(W_SS(BP + ply_field_16A6 + 4), AX);
    AT(A517) CALL_IND(W(hash_access_vectors + 2), A51B);  // probe
    MOV(W_SS(BP + ply_field_18AC), SI);
    AT(A51F) MOV(W_SS(BP + ply_field_18AC + 2), DI);
    AT(A523) JC(A536);
    AT(A525) CMP(CL, B_SS(BP + ply_depth));
    AT(A529) JL(A52E);
    AT(A52B) CALL(A7C8, A52E);  // probe_position_memory
    // the hash move, whatever its kind
    CALL(8E90, A531);  // validate_move
    JC(A536);
    AT(A533) CALL(9EEC, A536);  // search_node_recapture_test
    // recaptures
    MOV(DI, W_SS(BP + ply_last_move_squares + 2));
    AT(A53A) CALL(8564, A53D);  // test_square_attackers
    JC(A557);
LOOP_HEAD(A53F)
    CMP(SI, W_SS(BP + ply_field_18AC));
    AT(A543) JNZ(A54B);
    AT(A545) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(A549) JZ(A552);
LABEL(A54B)
    CALL(9F38, A54E);  // search_child_extended
    MOV(BX, W(SI + square_slot_map));
LABEL(A552)
    CALL(859D, A555);  // test_square_attackers_next
    JNC(A53F);
LABEL(A557)
    // the killer
    MOV(SI, W_SS(BP + ply_field_19AC));
    AT(A55B) MOV(DI, W_SS(BP + ply_field_19AC + 2));
    AT(A55F) CALL(8E90, A562);  // validate_move
    JC(A579);
    AT(A564) CMP(SI, W_SS(BP + ply_field_18AC));
    AT(A568) JNZ(A570);
    AT(A56A) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(A56E) JZ(A579);
LABEL(A570)
    CMP(DI, W_SS(BP + ply_last_move_squares + 2));
    AT(A574) JZ(A579);
    AT(A576) CALL(9F38, A579);  // search_child_extended
    MOV(SI, W_SS(BP + ply_field_17AC - 8));
    AT(A57D) MOV(DI, W_SS(BP + ply_field_17AC - 6));
    AT(A581) CALL(8E90, A584);  // validate_move
    JC(A5A7);
    AT(A586) CMP(SI, W_SS(BP + ply_field_18AC));
    AT(A58A) JNZ(A592);
    AT(A58C) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(A590) JZ(A5A7);
LABEL(A592)
    CMP(DI, W_SS(BP + ply_last_move_squares + 2));
    AT(A596) JZ(A5A7);
    AT(A598) CMP(SI, W_SS(BP + ply_field_19AC));
    AT(A59C) JNZ(A5A4);
    AT(A59E) CMP(DI, W_SS(BP + ply_field_19AC + 2));
    AT(A5A2) JZ(A5A7);
LABEL(A5A4)
    CALL(9F38, A5A7);  // search_child_extended
    // checking moves and the captures the check generator meets
    CALL(86B8, A5AA);  // generate_checks
    JC(A5FC);
LOOP_HEAD(A5AC)
    MOV(BP, W(ply_pointer));
    AT(A5B0) CMP(SI, W_SS(BP + ply_field_18AC));
    AT(A5B4) JNZ(A5BC);
    AT(A5B6) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(A5BA) JZ(A5F1);
LABEL(A5BC)
    CMP(DI, W_SS(BP + ply_last_move_squares + 2));
    AT(A5C0) JZ(A5F1);
    AT(A5C2) CMP(SI, W_SS(BP + ply_field_19AC));
    AT(A5C6) JNZ(A5CE);
    AT(A5C8) CMP(DI, W_SS(BP + ply_field_19AC + 2));
    AT(A5CC) JZ(A5F1);
LABEL(A5CE)
    CMP(SI, W_SS(BP + ply_field_17AC - 8));
    AT(A5D2) JNZ(A5DA);
    AT(A5D4) CMP(DI, W_SS(BP + ply_field_17AC - 6));
    AT(A5D8) JZ(A5F1);
LABEL(A5DA)
    MOV(W_SS(BP + ply_generator_resume), AX);
    AT(A5DE) MOV(B_SS(BP + ply_field_139E + 4), DH);
    AT(A5E2) CALL(9F38, A5E5);  // search_child_extended
    MOV(BX, W(SI + square_slot_map));
    AT(A5E9) MOV(AX, W_SS(BP + ply_generator_resume));
    AT(A5ED) MOV(DH, B_SS(BP + ply_field_139E + 4));
LABEL(A5F1)
    MOV(BP, check_vector_table);
    AT(A5F4) SUB(BP, W(king_squares + 2));
    AT(A5F8) CALL_IND(AX, A5FA);
    JNC(A5AC);
LABEL(A5FC)
    // en passant after a double step: at most two captures
    CMP(B_SS(BP + ply_ecx_record), double_step_flags);
    AT(A601) JNZ(A618);
    AT(A603) CALL(8276, A606);  // generate_en_passant
    JC(A618);
    AT(A608) MOV(W_SS(BP + ply_generator_resume), AX);
    AT(A60C) CALL(9F38, A60F);  // search_child_extended
    CALL_IND(W_SS(BP + ply_generator_resume), A613);
    JC(A618);
    AT(A615) CALL(9F38, A618);  // search_child_extended
    // the key poll only; no stop test here
    TEST(B(engine_stop_bits), key_check_requested);
    AT(A61D) JZ(A622);
    AT(A61F) CALL(D126, A622);  // check_input
    JMP_OUT(A064);
END_BLOCK
