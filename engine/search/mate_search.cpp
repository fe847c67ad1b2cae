// The mate search of command 0Dh: its own deepening over odd depths, its
// root loop, move steps and node kinds (last attacking move, full node,
// in-check node), node end and back-up, and the recorder of a mating move.
// It shares the frame, the table and the generators with the node search,
// and counts no nodes.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// mate_search_driver: iterative deepening over the odd depths 1 to 31.
// The defender's alpha is 4000h at every odd ply (an escape ends its
// node), the attacker's C000h at every even one (a mate ends it).
BLOCK(B016, B019, B02B, B02E, B031, B062, B074, B097, B09A, B0A8)
    CALL(D2AD, B019);  // start_clock
    MOV(B(ply_ecx_record + 3), 0x80);
    AT(B01E) MOV(B(ply_ecx_record + 1), CH);
    AT(B022) MOV(ECX, D(ply_ecx_record));
    AT(B027) CALL_IND(W(hash_access_vectors), B02B);  // clear the table
    CALL(A9ED, B02E);  // clear_pv_memory_head
    CALL(9490, B031);  // build_legal_move_list
    MOV(W(ply_field_17AC), no_move_square);
    AT(B037) MOV(W(ply_field_17AC + 2), no_move_square);
    AT(B03D) MOV(B(ply_depth), 0xFF);
    AT(B042) MOV(B(engine_stop_bits), 0);
    AT(B047) MOV(B(memory_best_depth), 0);
    AT(B04C) MOV(B(mate_found_flag), 0);
    AT(B051) MOV(AX, W(root_move_count));
    AT(B054) MOV(W(mailbox_root_count), AX);
    AT(B057) CMP(AX, 0);
    AT(B05A) JE(B0A8);
    AT(B05C) MOV(W(ply_field_16A6 + 4), 0xFFFF);
LOOP_HEAD(B062)
    MOV(AL, B(ply_depth));
    AT(B065) ADD(AL, 2);
    AT(B067) MOV(B(ply_depth), AL);
    AT(B06A) CMP(AL, mate_depth_limit);
    AT(B06C) JA(B0A8);
    AT(B06E) MOV(BX, 4);
    AT(B071) MOV(DX, mate_defender_alpha);
LOOP_HEAD(B074)
    DEC(AL);
    AT(B076) MOV(B(BX + ply_depth), AL);
    AT(B07A) MOV(W(BX + ply_bounds + 4), DX);
    AT(B07E) XOR(DX, mate_defender_alpha ^ mate_attacker_alpha);
    AT(B082) ADD(BX, 4);
    AT(B085) CMP(BL, 4 * (mate_search_plies + 1));
    AT(B088) JB(B074);
    AT(B08A) MOV(AL, B(ply_depth + 4));
    AT(B08D) ADD(AL, AL);
    AT(B08F) MOV(AH, 0);
    AT(B091) MOV(W(mailbox_seldepth), AX);
    AT(B094) CALL(CFCF, B097);  // report_depth
    CALL(B0A9, B09A);  // mate_search_root
    TEST(B(mate_found_flag), 0x01);
    AT(B09F) JNE(B0A8);
    AT(B0A1) TEST(B(engine_stop_bits), stop_requested);
    AT(B0A6) JE(B062);
LABEL(B0A8)
    RET();
END_BLOCK

// mate_search_root: every root move in list order; each one that forces
// mate is recorded (the last one stays).
BLOCK(B0A9, B0AB, B0B8, B0BB, B0BE, B0D3, B0D5, B0DA, B0DB)
    XOR(BX, BX);
LOOP_HEAD(B0AB)
    CMP(BX, W(root_move_count));
    AT(B0AF) JAE(B0DA);
    AT(B0B1) MOV(W(root_move_index), BX);
    AT(B0B5) CALL(9DE6, B0B8);  // decode_root_move
    CALL(CE3A, B0BB);  // report_current_move
    CALL(B471, B0BE);  // mate_search_make_checked
    MOV(BX, W(root_move_index));
    AT(B0C2) TEST(B(engine_stop_bits), stop_requested);
    AT(B0C7) JNE(B0DA);
    AT(B0C9) CMP(AX, mate_attacker_alpha);
    AT(B0CC) JB(B0D5);
    AT(B0CE) PUSH(AX);
    AT(B0CF) PUSH(BX);
    AT(B0D0) CALL(B4EF, B0D3);  // mate_search_record_move
    POP(BX);
    AT(B0D4) POP(AX);
LABEL(B0D5)
    ADD(BX, 2);
    AT(B0D8) JMP(B0AB);
LABEL(B0DA)
    RET();
LABEL(B0DB)
    JMP_OUT(9390);  // unmake_move
END_BLOCK

// mate_search_descend: the full node's move step. A checking move goes
// to the in-check node; a quiet one to the full node while two plies or
// more are left, else to the last attacking node.
BLOCK(B0E6, B0E9, B0F4)
    CALL(91D8, B0E9);  // make_move
    JNE_OUT(B2A2);
    AT(B0ED) MOV(W_SS(BP + ply_check_info + 4), DX);
    AT(B0F1) CALL(8C64, B0F4);  // move_exposes_king
    JG_OUT(B0DB);
    AT(B0F6) JMP_OUT(B457);
END_BLOCK

// The last attacking node (depth 1 after a quiet defence): captures of the
// piece that moved, the killer, checking moves and en passant captures,
// each through mate_search_try_move. No probe.
BLOCK(B0FB, B127, B129, B12C, B133, B135, B140, B14B, B14E, B150, B15F, B174, B176, B180, B189,
      B18D, B192, B195, B1BC, B1CF, B1D2, B1D7, B1DE, B1E0, B1EC, B1EF, B1F6, B1F8, B20C, B20F,
      B21A, B21D, B21F, B22F, B241, B244, B24C, B24E, B251, B253, B263, B26F, B272, B27A, B27C,
      B286, B290, B293, B29A)
    MOV(D_SS(BP + ply_ecx_record + 4), ECX);
    // The castling rights lose what the from- and to-square take.
    MOVSX(EDX, W(SI + castling_mask_table));
    ROL(EDX, 16);
    AND(ECX, EDX);
    MOVSX(EDX, W(DI + castling_mask_table));
    ROL(EDX, 16);
    AND(ECX, EDX);
    AT(B100) MOV(W_SS(BP + ply_last_move_squares + 4), SI);
    AT(B104) MOV(W_SS(BP + ply_last_move_squares + 6), DI);
    AT(B108) MOV(W_SS(BP + ply_field_16A6 + 8), 0x8000);
    AT(B10E) MOV(W_SS(BP + ply_hash_segment + 4), 0);
    AT(B114) ADD(BP, 4);
    AT(B117) MOV(W(ply_pointer), BP);
    AT(B11B) XOR(CH, 0x30);
    AT(B11E) ROL(D(king_squares), 16);
    AT(B124) CALL(8590, B127);  // test_square_attackers_plain
    JB(B135);
LOOP_HEAD(B129)
    CALL(B29D, B12C);  // mate_search_try_move
    MOV(BX, W(SI + square_slot_map));
    AT(B130) CALL(859D, B133);  // test_square_attackers_next
    JAE(B129);
LABEL(B135)
    MOV(SI, W_SS(BP + ply_field_19AC));
    AT(B139) MOV(DI, W_SS(BP + ply_field_19AC + 2));
    AT(B13D) CALL(8E90, B140);  // validate_move
    JB(B14B);
    AT(B142) CMP(DI, W_SS(BP + ply_last_move_squares + 2));
    AT(B146) JE(B14B);
    AT(B148) CALL(B29D, B14B);  // mate_search_try_move
    CALL(86B8, B14E);  // generate_checks
    JB(B176);
LOOP_HEAD(B150)
    MOV(BP, W(ply_pointer));
    AT(B154) MOV(W_SS(BP + ply_generator_resume), AX);
    AT(B158) MOV(B_SS(BP + ply_field_139E + 4), DH);
    AT(B15C) CALL(B29D, B15F);  // mate_search_try_move
    MOV(DH, B_SS(BP + ply_field_139E + 4));
    AT(B163) MOV(AX, W_SS(BP + ply_generator_resume));
    AT(B167) MOV(BP, check_vector_table);
    AT(B16A) SUB(BP, W(king_squares + 2));
    AT(B16E) MOV(BX, W(SI + square_slot_map));
    AT(B172) CALL_IND(AX, B174);
    JAE(B150);
LABEL(B176)
    CMP(B_SS(BP + ply_ecx_record), double_step_flags);
    AT(B17B) JNE(B192);
    AT(B17D) CALL(8276, B180);  // generate_en_passant
    JB(B192);
    AT(B182) MOV(W_SS(BP + ply_generator_resume), AX);
    AT(B186) CALL(B29D, B189);  // mate_search_try_move
    CALL_IND(W_SS(BP + ply_generator_resume), B18D);
    JB(B192);
    AT(B18F) CALL(B29D, B192);  // mate_search_try_move
    JMP_OUT(B3D8);
// The full node (two plies or more left after a quiet move): the hash
// move, recaptures, the killer, captures, quiet moves, each through
// mate_search_descend; an entry stored at exactly this depth ends the node
// with its score.
LABEL(B195)
    MOV(D_SS(BP + ply_ecx_record + 4), ECX);
    // The castling rights lose what the from- and to-square take.
    MOVSX(EDX, W(SI + castling_mask_table));
    ROL(EDX, 16);
    AND(ECX, EDX);
    MOVSX(EDX, W(DI + castling_mask_table));
    ROL(EDX, 16);
    AND(ECX, EDX);
    AT(B19A) MOV(W_SS(BP + ply_last_move_squares + 4), SI);
    AT(B19E) MOV(W_SS(BP + ply_last_move_squares + 6), DI);
    AT(B1A2) ADD(BP, 4);
    AT(B1A5) MOV(W(ply_pointer), BP);
    AT(B1A9) MOV(W_SS(BP + ply_field_16A6 + 4), 0);
    AT(B1AF) XOR(CH, 0x30);
    AT(B1B2) ROL(D(king_squares), 16);
    AT(B1B8) CALL_IND(W(hash_access_vectors + 2), B1BC);  // probe
    MOV(W_SS(BP + ply_field_18AC), SI);
    AT(B1C0) MOV(W_SS(BP + ply_field_18AC + 2), DI);
    AT(B1C4) JB(B1CF);
    AT(B1C6) CMP(CL, B_SS(BP + ply_depth));
    AT(B1CA) JNE(B1CF);
    AT(B1CC) CALL(B494, B1CF);  // jump_hash_store_flag
    CALL(8E90, B1D2);  // validate_move
    JB(B1D7);
    AT(B1D4) CALL(B0E6, B1D7);  // mate_search_descend
    MOV(DI, W_SS(BP + ply_last_move_squares + 2));
    AT(B1DB) CALL(8590, B1DE);  // test_square_attackers_plain
    JB(B1F8);
LOOP_HEAD(B1E0)
    CMP(SI, W_SS(BP + ply_field_18AC));
    AT(B1E4) JNE(B1EC);
    AT(B1E6) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(B1EA) JE(B1EF);
LABEL(B1EC)
    CALL(B0E6, B1EF);  // mate_search_descend
    MOV(BX, W(SI + square_slot_map));
    AT(B1F3) CALL(859D, B1F6);  // test_square_attackers_next
    JAE(B1E0);
LABEL(B1F8)
    MOV(SI, W_SS(BP + ply_field_19AC));
    AT(B1FC) MOV(DI, W_SS(BP + ply_field_19AC + 2));
    AT(B200) CMP(SI, W_SS(BP + ply_field_18AC));
    AT(B204) JNE(B20C);
    AT(B206) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(B20A) JE(B21A);
LABEL(B20C)
    CALL(8E90, B20F);  // validate_move
    JB(B21A);
    AT(B211) CMP(DI, W_SS(BP + ply_last_move_squares + 2));
    AT(B215) JE(B21A);
    AT(B217) CALL(B0E6, B21A);  // mate_search_descend
    CALL(803F, B21D);  // generate_captures
    JB(B24E);
LOOP_HEAD(B21F)
    MOV(W_SS(BP + ply_generator_resume), AX);
    AT(B223) CMP(SI, W_SS(BP + ply_field_18AC));
    AT(B227) JNE(B22F);
    AT(B229) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(B22D) JE(B244);
LABEL(B22F)
    CMP(DI, W_SS(BP + ply_last_move_squares + 2));
    AT(B233) JE(B244);
    AT(B235) CMP(SI, W_SS(BP + ply_field_19AC));
    AT(B239) JNE(B241);
    AT(B23B) CMP(DI, W_SS(BP + ply_field_19AC + 2));
    AT(B23F) JE(B244);
LABEL(B241)
    CALL(B0E6, B244);  // mate_search_descend
    MOV(BX, W(SI + square_slot_map));
    AT(B248) CALL_IND(W_SS(BP + ply_generator_resume), B24C);
    JAE(B21F);
LABEL(B24E)
    CALL(8319, B251);  // generate_quiet_moves
    JB(B27C);
LOOP_HEAD(B253)
    MOV(W_SS(BP + ply_generator_resume), AX);
    AT(B257) CMP(SI, W_SS(BP + ply_field_18AC));
    AT(B25B) JNE(B263);
    AT(B25D) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(B261) JE(B272);
LABEL(B263)
    CMP(SI, W_SS(BP + ply_field_19AC));
    AT(B267) JNE(B26F);
    AT(B269) CMP(DI, W_SS(BP + ply_field_19AC + 2));
    AT(B26D) JE(B272);
LABEL(B26F)
    CALL(B0E6, B272);  // mate_search_descend
    MOV(BX, W_SS(BP + ply_list_positions));
    AT(B276) CALL_IND(W_SS(BP + ply_generator_resume), B27A);
    JAE(B253);
// A stop seen at the poll unwinds the search.
LABEL(B27C)
    TEST(B(engine_stop_bits), key_check_requested);
    AT(B281) JE(B290);
    AT(B283) CALL(D126, B286);  // check_input
    TEST(B(engine_stop_bits), stop_requested);
    AT(B28B) JE(B290);
    AT(B28D) JMP_OUT(A9C6);  // search_node_exit
LABEL(B290)
    JMP_OUT(B3D8);
// The last attacking node's quiet move: a promotion goes through the
// promotion cycle, any other is taken back.
LABEL(B293)
    TEST(CL, 0x80);
    AT(B296) JNE_OUT(B446);
LABEL(B29A)
    JMP_OUT(9390);  // unmake_move
END_BLOCK

// mate_search_try_move: the last attacking node's move step; only a
// checking move or a promotion is searched.
BLOCK(B29D, B2A0, B2A2, B2A9, B2AB, B2D4, B2E7, B2EA, B317, B324, B327, B337, B339, B345, B348,
      B34F, B351, B355, B36D, B36F, B37B, B37E, B385, B389, B38C, B38E, B3A6, B3A9, B3B0, B3B2,
      B3C6, B3CF, B3D3)
    CALL(91D8, B2A0);  // make_move
    JE_OUT(B293);
LABEL(B2A2)
    MOV(W_SS(BP + ply_check_info + 4), DX);
    AT(B2A6) CALL(8C64, B2A9);  // move_exposes_king
    JG_OUT(B29A);
// The in-check node: the hash move when it evades, captures of the
// checking piece, interpositions from the king outwards, king steps and
// the en passant capture of a checking pawn, each through
// mate_search_make_checked. Its value starts at 8q, mated here.
LABEL(B2AB)
    MOV(D_SS(BP + ply_ecx_record + 4), ECX);
    // The castling rights lose what the from- and to-square take.
    MOVSX(EDX, W(SI + castling_mask_table));
    ROL(EDX, 16);
    AND(ECX, EDX);
    MOVSX(EDX, W(DI + castling_mask_table));
    ROL(EDX, 16);
    AND(ECX, EDX);
    AT(B2B0) MOV(W_SS(BP + ply_last_move_squares + 4), SI);
    AT(B2B4) MOV(W_SS(BP + ply_last_move_squares + 6), DI);
    AT(B2B8) ADD(BP, 4);
    AT(B2BB) MOV(W(ply_pointer), BP);
    AT(B2BF) MOV(DX, BP);
    AT(B2C1) ADD(DX, DX);
    AT(B2C3) MOV(W_SS(BP + ply_field_16A6 + 4), DX);
    AT(B2C7) XOR(CH, 0x30);
    AT(B2CA) ROL(D(king_squares), 16);
    AT(B2D0) CALL_IND(W(hash_access_vectors + 2), B2D4);  // probe
    MOV(W_SS(BP + ply_field_18AC), SI);
    AT(B2D8) MOV(W_SS(BP + ply_field_18AC + 2), DI);
    AT(B2DC) JB(B2E7);
    AT(B2DE) CMP(CL, B_SS(BP + ply_depth));
    AT(B2E2) JNE(B2E7);
    AT(B2E4) CALL(B494, B2E7);  // jump_hash_store_flag
    CALL(8E90, B2EA);  // validate_move
    JB(B327);
    AT(B2EC) CMP(SI, W(king_squares));
    AT(B2F0) JE(B324);
    AT(B2F2) MOV(BL, B_SS(BP + ply_check_info));
    AT(B2F6) CMP(BL, 0xFF);
    AT(B2F9) JE(B327);
    AT(B2FB) MOV(BH, 0x02);
    AT(B2FD) CMP(DI, BX);
    AT(B2FF) JE(B324);
    AT(B301) MOV(BL, B_SS(BP + ply_check_info + 1));
    AT(B305) TEST(BL, 0x30);
    AT(B308) JNE(B327);
    AT(B30A) AND(BX, 0x0F);
    AT(B30D) ADD(BX, BX);
    AT(B30F) MOV(DX, W(BX + table_4F9C));
    AT(B313) MOV(BX, W(king_squares));
LOOP_HEAD(B317)
    ADD(BX, DX);
    AT(B319) CMP(BX, DI);
    AT(B31B) JE(B324);
    AT(B31D) CMP(W(BX), 0);
    AT(B320) JE(B317);
    AT(B322) JMP(B327);
LABEL(B324)
    CALL(B471, B327);  // mate_search_make_checked
    MOV(BL, B_SS(BP + ply_check_info));
    AT(B32B) CMP(BL, 0xFF);
    AT(B32E) JE(B389);
    AT(B330) MOV(BH, 0x02);
    AT(B332) MOV(DI, BX);
    AT(B334) CALL(8590, B337);  // test_square_attackers_plain
    JB(B351);
LOOP_HEAD(B339)
    CMP(SI, W_SS(BP + ply_field_18AC));
    AT(B33D) JNE(B345);
    AT(B33F) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(B343) JE(B348);
LABEL(B345)
    CALL(B471, B348);  // mate_search_make_checked
    MOV(BX, W(SI + square_slot_map));
    AT(B34C) CALL(859D, B34F);  // test_square_attackers_next
    JAE(B339);
LABEL(B351)
    MOV(DI, W(king_squares));
LOOP_HEAD(B355)
    MOV(BL, B_SS(BP + ply_check_info + 1));
    AT(B359) TEST(BL, 0x30);
    AT(B35C) JNE(B389);
    AT(B35E) MOV(BH, 0);
    AT(B360) ADD(BX, BX);
    AT(B362) ADD(DI, W(BX + table_4F9C));
    AT(B366) CMP(B(DI), BH);
    AT(B368) JNE(B389);
    AT(B36A) CALL(84FC, B36D);  // is_square_attacked
    JB(B355);
LOOP_HEAD(B36F)
    CMP(SI, W_SS(BP + ply_field_18AC));
    AT(B373) JNE(B37B);
    AT(B375) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(B379) JE(B37E);
LABEL(B37B)
    CALL(B471, B37E);  // mate_search_make_checked
    MOV(BX, W(SI + square_slot_map));
    AT(B382) CALL(8509, B385);  // is_square_attacked_next
    JAE(B36F);
    AT(B387) JMP(B355);
LABEL(B389)
    CALL(8BCA, B38C);  // generate_king_steps
    JB(B3B2);
LOOP_HEAD(B38E)
    MOV(W_SS(BP + ply_generator_resume), AX);
    AT(B392) MOV(AX, DI);
    AT(B394) CMP(AL, B_SS(BP + ply_check_info));
    AT(B398) JE(B3A9);
    AT(B39A) CMP(SI, W_SS(BP + ply_field_18AC));
    AT(B39E) JNE(B3A6);
    AT(B3A0) CMP(DI, W_SS(BP + ply_field_18AC + 2));
    AT(B3A4) JE(B3A9);
LABEL(B3A6)
    CALL(B471, B3A9);  // mate_search_make_checked
    XOR(CH, 0x30);
    AT(B3AC) CALL_IND(W_SS(BP + ply_generator_resume), B3B0);
    JAE(B38E);
LABEL(B3B2)
    CMP(B_SS(BP + ply_ecx_record), double_step_flags);
    AT(B3B7) JNE_OUT(B3D8);
    AT(B3B9) MOV(AL, B_SS(BP + ply_last_move_squares + 2));
    AT(B3BD) CMP(AL, B_SS(BP + ply_check_info));
    AT(B3C1) JNE_OUT(B3D8);
    AT(B3C3) CALL(8276, B3C6);  // generate_en_passant
    JB_OUT(B3D8);
    AT(B3C8) MOV(W_SS(BP + ply_generator_resume), AX);
    AT(B3CC) CALL(B471, B3CF);  // mate_search_make_checked
    CALL_IND(W_SS(BP + ply_generator_resume), B3D3);
    JB_OUT(B3D8);
    AT(B3D5) CALL_OUT(B471, B3D8);  // mate_search_make_checked
END_BLOCK

// The node end: the best move becomes the killer unless it recaptures on
// the last move's square, the entry is stored, the value negated for the
// mover and the ply left.
BLOCK(B3D8, B3EE, B3FE, B405, B41F, B43B, B43D, B446, B449, B452, B455, B457, B465, B468, B46C)
    MOV(SI, W_SS(BP + ply_field_17AC));
    AT(B3DC) MOV(DI, W_SS(BP + ply_field_17AC + 2));
    AT(B3E0) CMP(DI, W_SS(BP + ply_last_move_squares + 2));
    AT(B3E4) JE(B3EE);
    AT(B3E6) MOV(W_SS(BP + ply_field_19AC), SI);
    AT(B3EA) MOV(W_SS(BP + ply_field_19AC + 2), DI);
LABEL(B3EE)
    MOV(AX, W_SS(BP + ply_field_16A6 + 4));
    AT(B3F2) MOV(BX, W_SS(BP + ply_hash_segment));
    AT(B3F6) OR(BX, BX);
    AT(B3F8) JE(B3FE);
    AT(B3FA) CALL_IND(W(hash_access_vectors + 6), B3FE);  // store the entry
    NEG(AX);
    AT(B400) JNE(B405);
    AT(B402) MOV(AX, 0x8000);
LABEL(B405)
    SUB(BP, 4);
    AT(B408) ROL(D(king_squares), 16);
    AT(B40E) MOV(W(ply_pointer), BP);
    AT(B412) MOV(SI, W_SS(BP + ply_last_move_squares + 4));
    AT(B416) MOV(DI, W_SS(BP + ply_last_move_squares + 6));
    AT(B41A) MOV(ECX, D_SS(BP + ply_ecx_record + 4));
// The back-up into the mover's node: a new best value, and a cutoff only
// when that new best reaches the mover's alpha.
LABEL(B41F)
    CMP(AX, W_SS(BP + ply_field_16A6 + 4));
    AT(B423) JBE(B43D);
    AT(B425) MOV(W_SS(BP + ply_field_16A6 + 4), AX);
    AT(B429) MOV(W_SS(BP + ply_field_17AC), SI);
    AT(B42D) MOV(W_SS(BP + ply_field_17AC + 2), DI);
    AT(B431) CMP(AX, W_SS(BP + ply_bounds + 4));
    AT(B435) JB(B43D);
    AT(B437) POP(DX);
    AT(B438) CALL(9390, B43B);  // unmake_move
    JMP(B3D8);
LABEL(B43D)
    TEST(CL, 0x80);
    AT(B440) JE(B465);
    AT(B442) OR(BP, BP);
    AT(B444) JE(B465);
// The promotion cycle: queen, rook, bishop, knight.
LABEL(B446)
    CALL(9390, B449);  // unmake_move
    TEST(CL, 0x01);
    AT(B44C) JNE(B46C);
    AT(B44E) INC(CL);
    AT(B450) JMP_OUT(B471);
// mate_search_make_checked's quiet move: legal, and searched by its depth.
LABEL(B452)
    CALL(8C9C, B455);  // own_king_in_check
    JG(B465);
LABEL(B457)
    CMP(B_SS(BP + ply_depth + 4), 1);
    AT(B45C) JL_OUT(B488);
    AT(B45E) JE_OUT(B0FB);
    AT(B462) JMP_OUT(B195);
LABEL(B465)
    JMP_OUT(9390);  // unmake_move
LOOP_HEAD(B468)
    RET();
LABEL(B46C)
    ADD(CL, 0x3F);
    AT(B46F) JB(B468);
    FALL_INTO(B471);
END_BLOCK

// mate_search_make_checked: the move made; a checking move goes to the
// in-check node while the depth is not negative, a quiet one by its depth;
// a move with no node is worth 8000h.
BLOCK(B471, B474, B47D, B488)
    CALL(91D8, B474);  // make_move
    MOV(W_SS(BP + ply_check_info + 4), DX);
    AT(B478) JE_OUT(B452);
    AT(B47A) CALL(8C64, B47D);  // move_exposes_king
    JG_OUT(B465);
    AT(B47F) CMP(B_SS(BP + ply_depth + 4), 0);
    AT(B484) JGE_OUT(B2AB);
LABEL(B488)
    MOV(AX, 0x8000);
    AT(B48B) JMP_OUT(B41F);
END_BLOCK

// jump_hash_store_flag: the entry closed with its draft, the node ended
// at B3FE with the stored score.
BLOCK(B494)
    ADD(SP, 2);
    AT(B497) JMP_IND(W(hash_access_vectors + 0x0C));
END_BLOCK

// mate_search_record_move: the mating root move in found_move_record, the
// saved line and the mailbox, the boards after it, one report with the
// value of a mate at ply d; the host's time for the report is not charged
// to the search.
BLOCK(B4EF, B524, B52A, B52D, B533, B541, B544)
    OR(B(mate_found_flag), 0x01);
    AT(B4F4) MOV(W(found_move_record), SI);
    AT(B4F8) MOV(W(found_move_record + 2), DI);
    AT(B4FC) MOV(B(found_move_record + 4), CL);
    AT(B500) MOV(AX, SI);
    AT(B502) MOV(DX, DI);
    AT(B504) MOV(AH, DL);
    AT(B506) MOV(W(prev_pv_moves), AX);
    AT(B509) MOV(W(prev_pv_moves + 2), 0);
    AT(B50F) MOV(AL, B(SI + square_number_table));
    AT(B513) MOV(AH, B(DI + square_number_table));
    AT(B517) MOV(W(mailbox_move), AX);
    AT(B51A) MOV(B(mailbox_move + 3), CL);
    AT(B51E) PUSH(SI);
    AT(B51F) PUSH(DI);
    AT(B520) PUSH(CX);
    AT(B521) CALL(91D8, B524);  // make_move
    MOV(DI, display_board_first);
    AT(B527) CALL(CD57, B52A);  // export_board64, to display_board_first
    CALL(CD57, B52D);  // and to display_board_last
    POP(CX);
    AT(B52E) POP(DI);
    AT(B52F) POP(SI);
    AT(B530) CALL(9390, B533);  // unmake_move
    MOV(AL, B(ply_depth));
    AT(B536) MOV(AH, 0);
    AT(B538) MOV(W(mailbox_depth), AX);
    AT(B53B) IMUL3(AX, AX, -8);
    AT(B53E) CALL(CED6, B541);  // report_pv
    CALL(D291, B544);  // read_clock
    SUB(EAX, D(mailbox_time_used));
    AT(B549) ADD(D(search_start_time), EAX);
    AT(B54E) RET();
END_BLOCK
