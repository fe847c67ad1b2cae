// The piece-square tables of the side in the white slots, from White's
// side of the board: source tables, the pawn-colour term of the bishops,
// the first-rank rook bonus, king proximity, endgame king terms and the
// king-shelter masks.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// build_side_tables: into the left table of each pair; ECX bit 31 (low
// material) picks the endgame tables.
BLOCK(98D9, 98E2, 98E8, 98EE, 98F2, 9903, 9908, 990F, 9920, 9926, 9929, 993F, 9948, 994B,
      994E, 9951, 9954, 995F, 9968, 99A1, 99A4)
    MOV(BP, pawn_table);
    MOV(BX, pawn_source);
    CALL(9AD5, 98E2);  // add_table_8x8; BX runs on to the next source
    MOV(BP, knight_table);
    CALL(9AD5, 98E8);
    MOV(BP, bishop_table);
    CALL(9AD5, 98EE);
    PUSH(BX);
    CALL(9CE4, 98F2);  // routine_9CE4: the own pawns' colours
    TEST(ECX, 0x80000000u);
    JE(9908);
    AT(98FB) MOV(BP, bishop_table);
    AT(98FE) CALL_DATA(9AF8, 9901, 9903);  // add_square_bonus_inline
    CALL_DATA(9AF8, 9906, 9908);
    POP(BX);
    MOV(BP, rook_table);
    CALL(9AD5, 990F);
    TEST(ECX, 0x80000000u);
    JNE(9920);
    AT(9918) MOV(AL, 1);
    MOV(SI, board_a1);
    CALL(9B16, 9920);  // add_rank_bonus
    MOV(BP, queen_table);
    CALL(9AD5, 9926);
    CALL(9C38, 9929);  // add_king_zone_to_queen_table
    MOV(DI, W(piece_slot_squares + white_first_slot));
    AT(992D) TEST(ECX, 0x80000000u);
    JE(9956);
    // Endgame: king tables drawn towards the other king and the passed
    // pawns; DI is left at the last opponent pawn the scan examined.
    AT(9936) MOV(BP, passed_pawn_table);
    MOV(BX, passed_source_endgame);
    CALL(9AD5, 993F);
    MOV(BP, king_table);
    MOV(BX, king_source_endgame);
    CALL(9AD5, 9948);
    CALL(9C46, 994B);  // add_king_zone_to_king_table
    CALL(9C8F, 994E);  // routine_9C8F: opponent bishop on the second rank
    CALL(9CB0, 9951);  // routine_9CB0: own passed pawns
    CALL(9CCA, 9954);  // routine_9CCA: opponent passed pawns
    JMP(99A1);
LABEL(9956)
    MOV(BP, passed_pawn_table);
    MOV(BX, passed_source_middlegame);
    CALL(9AD5, 995F);
    MOV(BP, king_table);
    MOV(BX, king_source_middlegame);
    CALL(9AD5, 9968);
    MOV(DI, W(piece_slot_squares + white_first_slot));
    AT(996C) MOV(BX, W(DI + square_file_table));
    // Shelter bytes by the king's wing (bit k for file k).
    AT(9970) CMP(BL, 6);
    JB(997C);
    AT(9975) MOV(AX, 0xBFE0);
    MOV(DL, 0xC0);
    JMP(998D);
LABEL(997C)
    CMP(BL, 2);
    JA(9988);
    AT(9981) MOV(AX, 0xF807);
    MOV(DL, 0x07);
    JMP(998D);
LABEL(9988)
    MOV(AX, 0xFFC3);
    MOV(DL, 0x00);
LABEL(998D)
    CMP(B(white_rook_masks + 5), 0);  // a rook on the f-file
    JE(9996);
    AT(9994) AND(AL, 0xDF);
LABEL(9996)
    MOV(B(king_shelter_masks), AL);
    AT(9999) MOV(B(king_shelter_masks + 2), AH);
    AT(999D) MOV(B(king_shelter_masks + 4), DL);
LABEL(99A1)
    CALL(9C54, 99A4);  // routine_9C54: a hemmed-in h1 rook
    RET();
END_BLOCK

// add_king_zone_to_queen_table: list 5CF6h around the opponent king.
BLOCK(9C38, 9C45)
    MOV(DI, W(piece_slot_squares + black_first_slot));
    AT(9C3C) MOV(BP, queen_table);
    MOV(BX, king_queen_pattern);
    CALL(9B8F, 9C45);  // add_pattern_bonus
    RET();
END_BLOCK

// add_king_zone_to_king_table: list 5C92h around the opponent king.
BLOCK(9C46, 9C53)
    MOV(DI, W(piece_slot_squares + black_first_slot));
    AT(9C4A) MOV(BP, king_table);
    MOV(BX, king_king_pattern);
    CALL(9B8F, 9C53);
    RET();
END_BLOCK

// routine_9C54: four square terms into table BP when an own rook on h1 is
// hemmed in by the king (DI) on f1, g1, f2 or g2 and the own a-pawn is on
// ranks 2 to 4.
BLOCK(9C54, 9C7F, 9C84, 9C89, 9C8E)
    CMP(B(0x020E), 0x1A);  // h1
    JNE(9C8E);
    AT(9C5B) TEST(B(white_pawn_masks), 0x0E);
    JE(9C8E);
    AT(9C62) CMP(DI, 0x020A);
    JE(9C7A);
    AT(9C68) CMP(DI, 0x020C);
    JE(9C7A);
    AT(9C6E) CMP(DI, 0x022A);
    JE(9C7A);
    AT(9C74) CMP(DI, 0x022C);
    JNE(9C8E);
LABEL(9C7A)
    CALL_DATA(9AF8, 9C7D, 9C7F);
    CALL_DATA(9AF8, 9C82, 9C84);
    CALL_DATA(9AF8, 9C87, 9C89);
    CALL_DATA(9AF8, 9C8C, 9C8E);
    RET();
END_BLOCK

// routine_9C8F: with the own king on the first or second rank, the first
// opponent bishop found on the second rank (h2 to a2) takes 20 steps off
// every square of the first rank of table BP.
BLOCK(9C8F, 9C9C)
    MOV(DI, W(piece_slot_squares + white_first_slot));
    AT(9C93) CMP(DI, 0x022E);
    JA(9CA7);
    AT(9C99) MOV(BX, 0x000E);
LOOP_HEAD(9C9C)
    CMP(B(BX + 0x0220), 0x28);
    JE(9CA8);
    AT(9CA3) DEC(BX);
    DEC(BX);
    JNS(9C9C);
LABEL(9CA7)
    RET();
LABEL(9CA8)
    MOV(AL, 0xEC);
    MOV(SI, board_a1);
    AT(9CAD) JMP_OUT(9B16);  // add_rank_bonus, which returns to our caller
END_BLOCK

// routine_9CE4: the colour weights of the own pawns of ranks 2 to 7
// summed; the sum onto the squares of the other colour than a1's, its
// negation onto a1's colour.
BLOCK(9CE4, 9CE9, 9D04, 9D09)
    XOR(AL, AL);
    MOV(DI, 0x0220);
LOOP_HEAD(9CE9)
    MOV(BX, W(DI));
    OR(BL, BL);
    JE(9CF8);
    AT(9CEF) CMP(BL, 0x14);  // own pawn codes 10h-14h
    JA(9CF8);
    AT(9CF4) ADD(AL, B(DI + square_flag_table));
LABEL(9CF8)
    INC(DI);
    INC(DI);
    CMP(DI, 0x02CE);
    JBE(9CE9);
    AT(9D00) CBW();
    CALL(9B47, 9D04);  // add_colour_bonus_other
    NEG(AX);
    CALL(9B42, 9D09);  // add_colour_bonus
    RET();
END_BLOCK
