// The handlers of command codes 00h-15h. Each starts with SP = 4036h and
// leaves by a jump to command_exit (CD42, result 0) or
// command_exit_with_result (CD44, result AL) with SP = 4036h again.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// 00h cmd_new_game.
DYNAMIC_BLOCK(C94A, C94D, C950)
    CALL(7D35, C94D);  // setup_initial_position
    CALL(D2E6, C950);  // set_time_budget
    JMP_OUT(CD42);
END_BLOCK

// 01h cmd_set_position: the mailbox board, side and en passant pawn.
BLOCK(C953, C956, C959, C95C, C975, C97E, C981, C988, C98B, C998, C99F, C9A4, C9A7, C9B9, C9BC)
    CALL(7CF3, C956);  // clear_board
    CALL(CD9B, C959);  // import_board64
    CALL(7D76, C95C);  // init_position_state, White to move
    MOV(W(start_last_move), 0);
    AT(C962) MOV(W(start_last_move + 2), 0);
    AT(C968) MOV(W(start_last_move + 4), 0);
    AT(C96E) TEST(B(mailbox_side), 1);
    AT(C973) JE(C981);
LABEL(C975)
    MOV(CH, B(side_to_move_byte));
    AT(C979) XOR(BP, BP);
    AT(C97B) CALL(7DB0, C97E);  // flip_side_to_move
    CALL(7D76, C981);           // init_position_state, Black to move
    // The rights came from the placement only: a rook (18h/28h) or king
    // (1Eh/2Eh) that the host sends without its right loses it, in ply 0
    // and in the snapshot. The labels C982-C987 are local to this check.
    MOV(AL, B(castling_rights));
    CMP(B(mailbox_board + 0), mailbox_rook);  // a1
    JNE(C982);
    AND(AL, 0xF7);
LABEL(C982)
    CMP(B(mailbox_board + 7), mailbox_rook);  // h1
    JNE(C983);
    AND(AL, 0xDF);
LABEL(C983)
    CMP(B(mailbox_board + 4), mailbox_king);  // e1
    JNE(C984);
    AND(AL, 0xD7);
LABEL(C984)
    CMP(B(mailbox_board + 56), mailbox_rook + 0x10);  // a8
    JNE(C985);
    AND(AL, 0xFB);
LABEL(C985)
    CMP(B(mailbox_board + 63), mailbox_rook + 0x10);  // h8
    JNE(C986);
    AND(AL, 0xEF);
LABEL(C986)
    CMP(B(mailbox_board + 60), mailbox_king + 0x10);  // e8
    JNE(C987);
    AND(AL, 0xEB);
LABEL(C987)
    MOV(B(castling_rights), AL);
    MOV(B(snapshot_castling), AL);
    // The pawn that has just stepped twice.
    MOV(AL, B(mailbox_ep_square));
    OR(AL, AL);
    JE(C9B9);
LABEL(C988)
    CALL(CDD6, C98B);  // sq64_to_sq88x2
    MOV(W(start_last_move + 2), AX);
    AT(C98E) MOV(W(ply_last_move_squares + 2), AX);
    AT(C991) TEST(B(mailbox_side), 1);
    AT(C996) JE(C99F);
LABEL(C998)
    MOV(AL, B(mailbox_ep_square));  // a white pawn from two ranks lower
    AT(C99B) SUB(AL, 0x10);
    AT(C99D) JMP(C9A4);
LABEL(C99F)
    MOV(AL, B(mailbox_ep_square));  // a black pawn from two ranks higher
    AT(C9A2) ADD(AL, 0x10);
LABEL(C9A4)
    CALL(CDD6, C9A7);
    MOV(W(start_last_move), AX);
    AT(C9AA) MOV(W(ply_last_move_squares), AX);
    AT(C9AD) MOV(W(start_last_move + 4), 0x41);
    AT(C9B3) MOV(W(ply_ecx_record), 0x41);
LABEL(C9B9)
    CALL(D2E6, C9BC);  // set_time_budget
    JMP_OUT(CD42);
END_BLOCK

// 02h cmd_make_move.
BLOCK(C9BF, C9CF, C9D1, C9D4, C9D7)
    MOV(AX, W(mailbox_move));
    AT(C9C2) MOV(CL, B(mailbox_move_flags));
    AT(C9C6) MOV(CH, B(side_to_move_byte));
    AT(C9CA) XOR(BP, BP);
    AT(C9CC) CALL(AA33, C9CF);  // play_game_move
    JB(C9D7);
LABEL(C9D1)
    CALL(AA8A, C9D4);  // set_game_ply_mark
    JMP_OUT(CD42);
LABEL(C9D7)
    MOV(AL, 1);
    AT(C9D9) JMP_OUT(CD44);
END_BLOCK

// 03h cmd_take_back.
BLOCK(C9DC, C9E5, C9E7, C9EA)
    MOV(CH, B(side_to_move_byte));
    AT(C9E0) XOR(BP, BP);
    AT(C9E2) CALL(AADE, C9E5);  // replay_game_moves
    JB(C9EA);
LABEL(C9E7)
    JMP_OUT(CD42);
LABEL(C9EA)
    MOV(AL, 1);
    AT(C9EC) JMP_OUT(CD44);
END_BLOCK

// 04h cmd_engine_move.
BLOCK(C9EF, C9F8, C9FA, C9FD)
    MOV(W(mailbox_score), 1);
    AT(C9F5) CALL(D1A6, C9F8);  // play_engine_move
    JB(C9FD);
LABEL(C9FA)
    JMP_OUT(CD42);
LABEL(C9FD)
    MOV(AL, 1);
    AT(C9FF) JMP_OUT(CD44);
END_BLOCK

// 05h cmd_book_move.
BLOCK(CA02, CA16, CA18, CA1B, CA1E)
    MOV(W(mailbox_score), 1);
    AT(CA08) MOV(W(mailbox_move), 0);
    AT(CA0E) MOV(B(mailbox_move_flags), 0);
    AT(CA13) CALL(D13C, CA16);  // book_probe_entry
    JB(CA1E);
LABEL(CA18)
    CALL(C85C, CA1B);  // book_pick_move
    MOV(W(mailbox_move), AX);
LABEL(CA1E)
    JMP_OUT(CD42);
END_BLOCK

// 06h cmd_set_clocks.
BLOCK(CA21, CA24)
    CALL(D2E6, CA24);  // set_time_budget
    JMP_OUT(CD42);
END_BLOCK

// 07h cmd_restore_start_position.
BLOCK(CA27, CA2A)
    CALL(7E58, CA2A);  // restore_position_snapshot
    JMP_OUT(CD42);
END_BLOCK

// 08h cmd_suggest_move.
BLOCK(CA2D, CA30, CA35, CA37)
    CALL(D25F, CA30);  // suggest_move
    MOV(BX, 0);
    AT(CA33) JB(CA37);
LABEL(CA35)
    MOV(BX, AX);
LABEL(CA37)
    MOV(W(mailbox_move), BX);
    AT(CA3B) MOV(W(mailbox_move_flags), CX);
    AT(CA3F) JMP_OUT(CD42);
END_BLOCK

// 09h cmd_engine_move_cancellable.
BLOCK(CA42, CA4B)
    MOV(W(mailbox_score), 0);
    AT(CA48) CALL(D20C, CA4B);  // play_engine_move_cancellable
    JMP_OUT(CD44);
END_BLOCK

// 0Ah cmd_swap_clocks.
BLOCK(CA4E, CA51)
    CALL(D34E, CA51);  // swap_clocks
    JMP_OUT(CD42);
END_BLOCK

// 0Bh cmd_game_status: 0 on, 1 repetition, 2 100 plies, 3 mate, 4
// stalemate, 5 no mating material. status_jump_table (CA7Fh-CA8Eh) lies
// between CA7F and CA8F.
BLOCK(CA54, CA5D, CA60, CA64, CA67, CA69, CA6E, CA71, CA7A, CA8F, CA91, CA98, CA9B, CA9D, CA9F,
      CAA4, CAA7, CAAB, CAAF, CAB1, CAC6, CAC8, CACC, CACE, CACF, CAD4, CAD6, CAD8, CADD, CAE0,
      CAE3, CAE5, CAE7, CAEA)
    MOV(CH, B(side_to_move_byte));
    AT(CA58) XOR(BP, BP);
    AT(CA5A) CALL(9490, CA5D);  // build_legal_move_list
    MOV(AX, W(root_move_count));
LABEL(CA60)
    OR(AX, AX);
    AT(CA62) JE(CAE0);
LABEL(CA64)
    CALL(AB07, CA67);  // test_repetition
    JAE(CA6E);
LABEL(CA69)
    MOV(AL, 1);
    AT(CA6B) JMP_OUT(CD44);
LABEL(CA6E)
    MOV(AX, W(game_ply));
LABEL(CA71)
    SUB(AX, W(last_irreversible_ply));
    AT(CA75) CMP(AX, 100);
    AT(CA78) JB(CA8F);
LABEL(CA7A)
    MOV(AL, 2);
    AT(CA7C) JMP_OUT(CD44);
LABEL(CA8F)
    XOR(DX, DX);  // DL minor pieces, DH colour of the last bishop
LABEL(CA91)
    MOV(CH, 8);
    AT(CA93) XOR(BX, BX);
    AT(CA95) MOV(SI, 0x1F0);
LOOP_HEAD(CA98)
    ADD(SI, 0x10);
LABEL(CA9B)
    MOV(CL, 8);
LOOP_HEAD(CA9D)
    MOV(BL, B(SI));
LABEL(CA9F)
    TEST(BL, 0x30);
    AT(CAA2) JE(CACE);
LABEL(CAA4)
    AND(BL, 0x0E);
LABEL(CAA7)
    JMP_IND(W(BX + status_jump_table));
LOOP_HEAD(CAAB)  // minor piece
    OR(DL, DL);
    AT(CAAD) JNE(CADD);
LABEL(CAAF)
    JMP(CACC);
LABEL(CAB1)  // bishop: square colour into DH
    MOV(AX, SI);
    AT(CAB3) SUB(AX, 0x200);
    AT(CAB6) SHR(AX, 1);
    AT(CAB8) AAM(16);
    AT(CABA) XOR(AL, AH);
    AT(CABC) OR(AL, 0x80);
    AT(CABE) MOV(AH, DH);
    AT(CAC0) MOV(DH, AL);
    AT(CAC2) OR(AH, AH);
    AT(CAC4) JE(CAAB);
LABEL(CAC6)
    XOR(AL, AH);
LABEL(CAC8)
    TEST(AL, 1);
    AT(CACA) JNE(CADD);
LABEL(CACC)
    INC(DL);
LABEL(CACE)  // next square
    INC(SI);
LABEL(CACF)
    INC(SI);
    AT(CAD0) DEC(CL);
    AT(CAD2) JNE(CA9D);
LABEL(CAD4)
    DEC(CH);
LABEL(CAD6)
    JNE(CA98);
LABEL(CAD8)
    MOV(AL, 5);
    AT(CADA) JMP_OUT(CD44);
LABEL(CADD)  // enough material
    JMP_OUT(CD42);
LABEL(CAE0)
    CALL(8C9C, CAE3);  // own_king_in_check
    JE(CAEA);
LABEL(CAE5)
    MOV(AL, 3);
LABEL(CAE7)
    JMP_OUT(CD44);
LABEL(CAEA)
    MOV(AL, 4);
    AT(CAEC) JMP_OUT(CD44);
END_BLOCK

// 0Ch cmd_set_book.
BLOCK(CAEF, CAF6, CAFB, CB03)
    MOV(AL, B(mailbox_argument_result));
    AT(CAF2) OR(AL, AL);
    AT(CAF4) JE(CB03);
LABEL(CAF6)
    OR(B(option_flags), 0x01);
LABEL(CAFB)
    MOV(B(book_at_new_game), 1);
    AT(CB00) JMP_OUT(CD42);
LABEL(CB03)
    AND(B(option_flags), 0xFE);
    AT(CB08) MOV(B(book_at_new_game), 0);
    AT(CB0D) JMP_OUT(CD42);
END_BLOCK

// 0Dh cmd_mate_search. The mate search records square pointers; the move
// player takes square64 numbers, so they go through square_number_table.
BLOCK(CB10, CB24, CB33, CB47, CB49, CB4C, CB4F)
    MOV(CH, B(side_to_move_byte));
    AT(CB14) MOV(W(mailbox_seldepth), 0);
    AT(CB1A) AND(B(engine_mode_flags), 0xEF);
    AT(CB1F) XOR(BP, BP);
    AT(CB21) CALL(B016, CB24);  // mate_search_driver
    MOV(AX, W(root_move_index));
    AT(CB27) SHR(AX, 1);
    AT(CB29) MOV(W(mailbox_root_count), AX);
    AT(CB2C) TEST(B(engine_mode_flags), 0x10);
    AT(CB31) JE(CB4F);
LABEL(CB33)
    MOV(BX, W(found_move_record));
    MOV(AL, B(BX + square_number_table));
    MOV(BX, W(found_move_record + 2));
    MOV(AH, B(BX + square_number_table));
    MOV(CL, B(found_move_record + 4));
    MOV(CH, B(side_to_move_byte));
    XOR(BP, BP);
    CALL(AA33, CB47);  // play_game_move
    JB(CB4F);
LABEL(CB49)
    CALL(AA8A, CB4C);  // set_game_ply_mark
    JMP_OUT(CD42);
LABEL(CB4F)
    MOV(AL, 1);
    AT(CB51) JMP_OUT(CD44);
END_BLOCK

// 0Eh cmd_get_root_move: the root entry of the argument's index, as the
// last search, book lookup or legal-move count left the list.
BLOCK(CB54, CB63, CB78)
    MOV(AL, B(mailbox_argument_result));
    AT(CB57) MOV(AH, 0);
    AT(CB59) ADD(AX, AX);
    AT(CB5B) MOV(BX, AX);
    AT(CB5D) CMP(AX, W(root_move_count));
    AT(CB61) JAE(CB78);
LABEL(CB63)
    MOV(AX, W(BX + root_move_words));
    AT(CB67) MOV(W(mailbox_move), AX);
    AT(CB6A) MOV(AX, W(BX + root_move_attributes));
    AT(CB6E) MOV(W(mailbox_move_flags), AX);
    AT(CB71) MOV(AX, W(BX + root_move_scores));
    AT(CB75) MOV(W(mailbox_root_score), AX);
LABEL(CB78)
    MOV(AX, W(root_move_count));
    AT(CB7B) SHR(AX, 1);
    AT(CB7D) JMP_OUT(CD44);
END_BLOCK

// 0Fh cmd_count_legal_moves.
BLOCK(CB80, CB89)
    MOV(CH, B(side_to_move_byte));
    AT(CB84) XOR(BP, BP);
    AT(CB86) CALL(9490, CB89);  // build_legal_move_list
    MOV(AX, W(root_move_count));
    AT(CB8C) SHR(AX, 1);
    AT(CB8E) JMP_OUT(CD44);
END_BLOCK

// 10h cmd_analyse: the threat search with an argument, else the analysis.
BLOCK(CB91, CB9E, CBA1, CBA4, CBA7)
    MOV(W(mailbox_score), 0);
    AT(CB97) MOV(AL, B(mailbox_argument_result));
    AT(CB9A) OR(AL, AL);
    AT(CB9C) JE(CBA4);
LABEL(CB9E)
    CALL(D145, CBA1);  // search_threat
    JMP_OUT(CD42);
LABEL(CBA4)
    CALL(D18C, CBA7);  // analyse_position
    JMP_OUT(CD42);
END_BLOCK

// 11h cmd_set_option_40.
BLOCK(CBAA, CBB1, CBB9)
    CMP(B(mailbox_argument_result), 0);
    AT(CBAF) JE(CBB9);
LABEL(CBB1)
    OR(B(option_flags), 0x40);
    AT(CBB6) JMP_OUT(CD42);
LABEL(CBB9)
    AND(B(option_flags), 0xBF);
    AT(CBBE) JMP_OUT(CD42);
END_BLOCK

// 12h cmd_set_table_pointer.
BLOCK(CBC1)
    MOV(EAX, D(table_pointer_argument));
    AT(CBC5) MOV(D(external_table_pointer), EAX);
    AT(CBC9) JMP_OUT(CD42);
END_BLOCK

// 13h cmd_attach_position_memory.
BLOCK(CBCC)
    MOV(AX, W(memory_attach_segment));
    AT(CBCF) MOV(W(position_memory_segment), AX);
    AT(CBD2) OR(B(option_flags), 0x20);
    AT(CBD7) MOV(AX, W(memory_attach_fill));
    AT(CBDA) MOV(W(position_memory_fill), AX);
    AT(CBDD) MOV(AX, W(memory_attach_limit));
    AT(CBE0) MOV(W(position_memory_limit), AX);
    AT(CBE3) JMP_OUT(CD42);
END_BLOCK

// 14h cmd_detach_position_memory: fill and limit back as dwords.
BLOCK(CBE6)
    AND(B(option_flags), 0xDF);
    AT(CBEB) XOR(EAX, EAX);
    AT(CBEE) MOV(AX, W(position_memory_fill));
    AT(CBF1) MOV(D(memory_attach_fill), EAX);
    AT(CBF5) MOV(AX, W(position_memory_limit));
    AT(CBF8) MOV(D(memory_attach_limit), EAX);
    AT(CBFC) JMP_OUT(CD42);
END_BLOCK

// 15h cmd_set_search_parameter: 0-7Fh set (at most 5), 80h-FFh query. The
// parameter is one byte: king_squares follows it.
BLOCK(CBFF, CC08, CC0A, CC0C, CC0E, CC11)
    XOR(AX, AX);
    AT(CC01) MOV(AL, B(mailbox_argument_result));
    AT(CC04) TEST(AL, 0x80);
    AT(CC06) JNE(CC11);
LABEL(CC08)
    CMP(AL, 5);
LABEL(CC0A)
    JBE(CC0E);
LABEL(CC0C)
    MOV(AL, 5);
LABEL(CC0E)
    MOV(B(search_parameter), AL);
LABEL(CC11)
    MOV(AL, B(search_parameter));
    AT(CC14) JMP_OUT(CD44);
END_BLOCK
