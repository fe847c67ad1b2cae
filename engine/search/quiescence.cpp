// Quiescence nodes: a leaf that beats alpha is searched on from its static
// value with only the moves that can change it. Quiescence-A (no table):
// recaptures, the killer and the captures, each filtered by the exchange
// test, through search_child_if_check. Quiescence-B: the table, the hash
// move, recaptures, killer, the grandparent's best move, the check
// generator's moves and en passant, through
// search_child_if_check_or_extended. Neither polls or tests the stop.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// Quiescence-A set-up and node. AX = eval_result of the move just made.
// A node at the ply guard enters no child: the move stays a leaf.
BLOCK(9FB6, 9FF4, A007, A009, A00C, A011, A018, A01A, A025, A030, A035, A038, A03A, A053, A058, A062)
    CMP(BP, ply_guard);
    JAE_OUT(9F64);
    MOV(BL, B_SS(BP + ply_depth));
    AT(9FBA) DEC(BL);
    AT(9FBC) MOV(B_SS(BP + ply_depth + 4), BL);
    AT(9FC0) MOV(W_SS(BP + ply_last_move_squares + 4), SI);
    AT(9FC4) MOV(W_SS(BP + ply_last_move_squares + 6), DI);
    AT(9FC8) MOV(D_SS(BP + ply_ecx_record + 4), ECX);
    AT(9FCD) AND(ECX, quiescence_ecx_mask);
    AT(9FD4) ROL(D(king_squares), 16);
    // the child stands on its static value; its alpha is at least that
    AT(9FDA) NEG(AX);
    AT(9FDC) MOV(W_SS(BP + ply_field_16A6 + 8), AX);
    AT(9FE0) MOV(BX, W_SS(BP + ply_bounds));
    AT(9FE4) CMP(BX, AX);
    AT(9FE6) JAE(9FEA);
    AT(9FE8) MOV(BX, AX);
LABEL(9FEA)
    MOV(W_SS(BP + ply_bounds + 8), BX);
    AT(9FEE) MOV(W_SS(BP + ply_current_move + 4), 0xFFFF);
LABEL(9FF4)
    ADD(BP, 4);
    NODE_COUNT();
    AT(9FF7) MOV(W(ply_pointer), BP);
    AT(9FFB) XOR(CH, 0x30);
    AT(9FFE) MOV(W_SS(BP + ply_hash_segment), 0);  // nothing to store
    // recaptures on the last move's square; the first losing one ends them
    AT(A004) CALL(8590, A007);  // test_square_attackers_plain
    JC(A01A);
LOOP_HEAD(A009)
    CALL(8FF4, A00C);  // capture_exchange_test
    JC(A01A);
    AT(A00E) CALL(9F80, A011);  // search_child_if_check
    MOV(BX, W(SI + square_slot_map));
    AT(A015) CALL(859D, A018);  // test_square_attackers_next
    JNC(A009);
LABEL(A01A)
    // the killer, whatever its kind
    MOV(SI, W_SS(BP + ply_field_19AC));
    AT(A01E) MOV(DI, W_SS(BP + ply_field_19AC + 2));
    AT(A022) CALL(8F68, A025);  // validate_move_ep
    JC(A035);
    AT(A027) CMP(DI, W_SS(BP + ply_last_move_squares + 2));
    AT(A02B) JZ(A035);
    AT(A02D) CALL(8FF4, A030);  // capture_exchange_test
    JC(A035);
    AT(A032) CALL(9F80, A035);  // search_child_if_check
    // the captures that are not the recaptures or the killer
    CALL(803F, A038);  // generate_captures
    JC_OUT(A064);
LOOP_HEAD(A03A)
    CMP(DI, W_SS(BP + ply_last_move_squares + 2));
    AT(A03E) JZ(A060);
    AT(A040) CMP(SI, W_SS(BP + ply_field_19AC));
    AT(A044) JNZ(A04C);
    AT(A046) CMP(DI, W_SS(BP + ply_field_19AC + 2));
    AT(A04A) JZ(A060);
LABEL(A04C)
    MOV(W_SS(BP + ply_generator_resume), AX);
    AT(A050) CALL(8FF4, A053);  // capture_exchange_test
    JC(A058);
    AT(A055) CALL(9F80, A058);  // search_child_if_check
    MOV(BX, W(SI + square_slot_map));
    AT(A05C) MOV(AX, W_SS(BP + ply_generator_resume));
LABEL(A060)
    CALL_IND(AX, A062);
    JNC(A03A);
    FALL_INTO(A064);
END_BLOCK

// Quiescence-B set-up and node, the child's depth already stored. Also the
// null move's child at depth 0 (SI = DI = 332h), which never meets the guard.
BLOCK(A1E6, A21A, A228, A23B, A23E, A245, A24A, A24F, A256, A258, A267, A26C, A273, A275, A28C, A293, A29E, A2A3, A2BA, A2C1, A2D8, A2DD, A2E0, A2E2, A31B, A320, A335, A337, A341, A34A, A34E, A353)
    CMP(BP, ply_guard);
    JAE_OUT(9F64);
    MOV(W_SS(BP + ply_last_move_squares + 4), SI);
    AT(A1EA) MOV(W_SS(BP + ply_last_move_squares + 6), DI);
    AT(A1EE) MOV(D_SS(BP + ply_ecx_record + 4), ECX);
    AT(A1F3) AND(ECX, quiescence_ecx_mask);
    AT(A1FA) ROL(D(king_squares), 16);
    AT(A200) NEG(AX);
    AT(A202) MOV(W_SS(BP + ply_field_16A6 + 8), AX);
    AT(A206) MOV(BX, W_SS(BP + ply_bounds));
    AT(A20A) CMP(BX, AX);
    AT(A20C) JAE(A210);
    AT(A20E) MOV(BX, AX);
LABEL(A210)
    MOV(W_SS(BP + ply_bounds + 8), BX);
    AT(A214) MOV(W_SS(BP + ply_current_move + 4), 0xFFFF);
LABEL(A21A)
    ADD(BP, 4);
    NODE_COUNT();
    AT(A21D) MOV(W(ply_pointer), BP);
    AT(A221) XOR(CH, 0x30);
    AT(A224) CALL_IND(W(hash_access_vectors + 2), A228);  // probe
    MOV(W_SS(BP + ply_field_18AC), SI);
    AT(A22C) MOV(W_SS(BP + ply_field_18AC + 2), DI);
    AT(A230) JC(A24F);
    AT(A232) CMP(CL, B_SS(BP + ply_depth));
    AT(A236) JL(A23B);
    AT(A238) CALL(A7C8, A23B);  // probe_position_memory
    // the hash move: a capture, or a move that gives check
    CALL(8E90, A23E);  // validate_move
    JC(A24F);
    AT(A240) JNZ(A247);
    AT(A242) CALL(8D8C, A245);  // predict_gives_check
    JZ(A24F);
LABEL(A247)
    CALL(8FF4, A24A);  // capture_exchange_test
    JC(A24F);
    AT(A24C) CALL(9EEC, A24F);  // search_node_recapture_test
    // recaptures: a losing one is skipped
    MOV(DI, W_SS(BP + ply_last_move_squares + 2));
    AT(A253) CALL(8564, A256);  // test_square_attackers
    JC(A275);
LOOP_HEAD(A258)
    CMP(SI, W_SS(BP + ply_field_18AC));
    AT(A25C) JNZ(A264);
    AT(A25E) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(A262) JZ(A26C);
LABEL(A264)
    CALL(8FF4, A267);  // capture_exchange_test
    JC(A26C);
    AT(A269) CALL(9F98, A26C);  // search_child_if_check_or_extended
    MOV(BX, W(SI + square_slot_map));
    AT(A270) CALL(859D, A273);  // test_square_attackers_next
    JNC(A258);
LABEL(A275)
    // the killer, as the hash move
    MOV(SI, W_SS(BP + ply_field_19AC));
    AT(A279) MOV(DI, W_SS(BP + ply_field_19AC + 2));
    AT(A27D) CMP(SI, W_SS(BP + ply_field_18AC));
    AT(A281) JNZ(A289);
    AT(A283) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(A287) JZ(A2A3);
LABEL(A289)
    CALL(8E90, A28C);  // validate_move
    JC(A2A3);
    AT(A28E) JNZ(A295);
    AT(A290) CALL(8D8C, A293);  // predict_gives_check
    JZ(A2A3);
LABEL(A295)
    CMP(DI, W_SS(BP + ply_last_move_squares + 2));
    AT(A299) JZ(A2A3);
    AT(A29B) CALL(8FF4, A29E);  // capture_exchange_test
    JC(A2A3);
    AT(A2A0) CALL(9F98, A2A3);  // search_child_if_check_or_extended
    // the grandparent's best move, as the killer
    MOV(SI, W_SS(BP + ply_field_17AC - 8));
    AT(A2A7) MOV(DI, W_SS(BP + ply_field_17AC - 6));
    AT(A2AB) CMP(SI, W_SS(BP + ply_field_18AC));
    AT(A2AF) JNZ(A2B7);
    AT(A2B1) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(A2B5) JZ(A2DD);
LABEL(A2B7)
    CALL(8E90, A2BA);  // validate_move
    JC(A2DD);
    AT(A2BC) JNZ(A2C3);
    AT(A2BE) CALL(8D8C, A2C1);  // predict_gives_check
    JZ(A2DD);
LABEL(A2C3)
    CMP(DI, W_SS(BP + ply_last_move_squares + 2));
    AT(A2C7) JZ(A2DD);
    AT(A2C9) CMP(SI, W_SS(BP + ply_field_19AC));
    AT(A2CD) JNZ(A2D5);
    AT(A2CF) CMP(DI, W_SS(BP + ply_field_19AC + 2));
    AT(A2D3) JZ(A2DD);
LABEL(A2D5)
    CALL(8FF4, A2D8);  // capture_exchange_test
    JC(A2DD);
    AT(A2DA) CALL(9F98, A2DD);  // search_child_if_check_or_extended
    // the check generator's moves; it works with BP on check_vector_table
    CALL(86B8, A2E0);  // generate_checks
    JC(A337);
LOOP_HEAD(A2E2)
    MOV(BP, W(ply_pointer));
    AT(A2E6) CMP(SI, W_SS(BP + ply_field_18AC));
    AT(A2EA) JNZ(A2F2);
    AT(A2EC) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(A2F0) JZ(A32C);
LABEL(A2F2)
    CMP(DI, W_SS(BP + ply_last_move_squares + 2));
    AT(A2F6) JZ(A32C);
    AT(A2F8) CMP(SI, W_SS(BP + ply_field_19AC));
    AT(A2FC) JNZ(A304);
    AT(A2FE) CMP(DI, W_SS(BP + ply_field_19AC + 2));
    AT(A302) JZ(A32C);
LABEL(A304)
    CMP(SI, W_SS(BP + ply_field_17AC - 8));
    AT(A308) JNZ(A310);
    AT(A30A) CMP(DI, W_SS(BP + ply_field_17AC - 6));
    AT(A30E) JZ(A32C);
LABEL(A310)
    MOV(W_SS(BP + ply_generator_resume), AX);
    AT(A314) MOV(B_SS(BP + ply_field_139E + 4), DH);
    AT(A318) CALL(8FF4, A31B);  // capture_exchange_test
    JC(A320);
    AT(A31D) CALL(9F98, A320);  // search_child_if_check_or_extended
    MOV(BX, W(SI + square_slot_map));
    AT(A324) MOV(AX, W_SS(BP + ply_generator_resume));
    AT(A328) MOV(DH, B_SS(BP + ply_field_139E + 4));
LABEL(A32C)
    MOV(BP, check_vector_table);
    AT(A32F) SUB(BP, W(king_squares + 2));
    AT(A333) CALL_IND(AX, A335);
    JNC(A2E2);
LABEL(A337)
    // en passant after a double step: at most two captures
    CMP(B_SS(BP + ply_ecx_record), double_step_flags);
    AT(A33C) JNZ(A353);
    AT(A33E) CALL(8276, A341);  // generate_en_passant
    JC(A353);
    AT(A343) MOV(W_SS(BP + ply_generator_resume), AX);
    AT(A347) CALL(9F98, A34A);  // search_child_if_check_or_extended
    CALL_IND(W_SS(BP + ply_generator_resume), A34E);
    JC(A353);
    AT(A350) CALL(9F98, A353);  // search_child_if_check_or_extended
    JMP_OUT(A064);
END_BLOCK
