// The pawn handlers. Each colour has one routine with two entries: the put
// sets the pawn's rank bit in its side's file mask, the take-away clears it
// (and adds the king-shelter term). Both then run the same structure terms
// with the pawn held apart from the file's other pawns, so a put and the
// take-away of the same pawn give the same value: doubled and unsupported
// pawns, the neighbours the pawn supports, attacked and blocked pawn pairs,
// an own bishop behind it, own and enemy rooks, the passed pawn and the
// enemy passed pawns it stops, and, for captures and the root sum, the file
// section. Fixed sequences of mask tests and table reads, without loops.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// put_pawn_white (B590) and remove_pawn_white (B5AC); shared part B5D6.
BLOCK(B590, B5AC, B5C4, B5D6, B605, B636, B667, B69C, B6CD, B6E0, B6E9, B6F3, B6FB, B701, B70E,
      B717, B723, B739, B73E, B741, B749, B755, B75F, B780, B793, B7A1, B7D2, B7DB, B80C, B815,
      B846, B84F, B863, B876, B87F, B899)
    // put: set the pawn's rank bit; the file's other pawns are held apart
    PUSH(DX);
    PUSH(SI);
    PUSH(CX);
    MOV(SI, W(DI + square_file_table));
    MOV(DL, B(DI + square_rank_bit));
    MOV(DH, B(SI + white_pawn_masks));
    OR(B(SI + white_pawn_masks), DL);
    TEST(DH, DH);
    JE(B5D6);
    AT(B5A7) SUB(AX, 0x40);
    JMP(B5D6);
LABEL(B5AC)
    // take-away: clear the rank bit, then the shelter term
    PUSH(DX);
    PUSH(SI);
    PUSH(CX);
    MOV(SI, W(DI + square_file_table));
    MOV(DL, B(DI + square_rank_bit));
    XOR(B(SI + white_pawn_masks), DL);
    MOV(DH, B(SI + white_pawn_masks));
    JE(B5C4);
    AT(B5C1) SUB(AX, 0x40);
LABEL(B5C4)
    BT_MEM(W, king_shelter_masks, SI);
    JAE(B5D6);
    AT(B5CB) ADD(AX, 0x20);
    CMP(CL, 0x41);
    JNE(B5D6);
    AT(B5D3) ADD(AX, 0x20);
LABEL(B5D6)
    // SI = file, DL = rank bit, DH = the other own pawns of the file
    // support from the neighbouring files
    MOV(BL, B(SI + white_pawn_masks - 1));
    OR(BL, B(SI + white_pawn_masks + 1));
    TEST(BL, B(DI + support_mask_white));
    JNE(B605);
    AT(B5E4) SUB(AX, W(DI + unsupported_pawn_white));
    CMP(B(SI + black_pawn_masks), BH);
    JNE(B667);
    AT(B5EE) SUB(AX, W(rook_count_weight));
    MOV(BL, B(SI + black_pawn_masks + 1));
    OR(BL, B(SI + black_pawn_masks - 1));
    TEST(BL, B(DI + square_rank_bit + 0x40));
    JE(B605);
    AT(B600) SUB(AX, 0x18);
    JMP(B667);
    // own pawns beside P, file f-1 first: their penalty taken back
LABEL(B605)
    TEST(B(SI + white_pawn_masks - 1), DL);
    JE(B636);
    AT(B60B) MOV(BL, B(SI + white_pawn_masks - 2));
    OR(BL, DH);
    TEST(BL, B(DI + support_mask_white - 2));
    JNE(B636);
    AT(B617) ADD(AX, W(DI + unsupported_pawn_white - 2));
    CMP(B(SI + black_pawn_masks - 1), BH);
    JNE(B636);
    AT(B621) ADD(AX, W(rook_count_weight));
    MOV(BL, B(SI + black_pawn_masks - 2));
    OR(BL, B(SI + black_pawn_masks));
    TEST(BL, B(DI + square_rank_bit + 0x40));
    JE(B636);
    AT(B633) ADD(AX, 0x18);
LABEL(B636)
    TEST(B(SI + white_pawn_masks + 1), DL);
    JE(B667);
    AT(B63C) MOV(BL, B(SI + white_pawn_masks + 2));
    OR(BL, DH);
    TEST(BL, B(DI + support_mask_white + 2));
    JNE(B667);
    AT(B648) ADD(AX, W(DI + unsupported_pawn_white + 2));
    CMP(B(SI + black_pawn_masks + 1), BH);
    JNE(B667);
    AT(B652) ADD(AX, W(rook_count_weight));
    MOV(BL, B(SI + black_pawn_masks + 2));
    OR(BL, B(SI + black_pawn_masks));
    TEST(BL, B(DI + square_rank_bit + 0x40));
    JE(B667);
    AT(B664) ADD(AX, 0x18);
LABEL(B667)
    // own pawns one rank ahead on the neighbouring files; CL = rank bit, DL = the one ahead
    MOV(CL, DL);
    SHL(DL, 1);
    TEST(B(SI + white_pawn_masks - 1), DL);
    JE(B69C);
    AT(B671) MOV(BL, B(SI + white_pawn_masks - 2));
    OR(BL, DH);
    TEST(BL, B(DI + support_mask_white + 0x20 - 2));
    JNE(B69C);
    AT(B67D) ADD(AX, W(DI + unsupported_pawn_white + 0x20 - 2));
    CMP(B(SI + black_pawn_masks - 1), BH);
    JNE(B69C);
    AT(B687) ADD(AX, W(rook_count_weight));
    MOV(BL, B(SI + black_pawn_masks - 2));
    OR(BL, B(SI + black_pawn_masks));
    TEST(BL, B(DI + square_rank_bit + 0x60));
    JE(B69C);
    AT(B699) ADD(AX, 0x18);
LABEL(B69C)
    TEST(B(SI + white_pawn_masks + 1), DL);
    JE(B6CD);
    AT(B6A2) MOV(BL, B(SI + white_pawn_masks + 2));
    OR(BL, DH);
    TEST(BL, B(DI + support_mask_white + 0x20 + 2));
    JNE(B6CD);
    AT(B6AE) ADD(AX, W(DI + unsupported_pawn_white + 0x20 + 2));
    CMP(B(SI + black_pawn_masks + 1), BH);
    JNE(B6CD);
    AT(B6B8) ADD(AX, W(rook_count_weight));
    MOV(BL, B(SI + black_pawn_masks + 2));
    OR(BL, B(SI + black_pawn_masks));
    TEST(BL, B(DI + square_rank_bit + 0x60));
    JE(B6CD);
    AT(B6CA) ADD(AX, 0x18);
LABEL(B6CD)
    // an enemy pawn attacked towards the h-file
    TEST(B(SI + black_pawn_masks + 1), DL);
    JE(B6FB);
    AT(B6D3) ADD(AX, W(DI + pair_table_towards_h));
    CMP(B(SI + white_rook_masks), BH);
    JE(B6E0);
    AT(B6DD) ADD(AX, 0x18);
LABEL(B6E0)
    CMP(B(SI + black_rook_masks + 1), BH);
    JE(B6E9);
    AT(B6E6) SUB(AX, 0x18);
LABEL(B6E9)
    TEST(B(SI + white_pawn_masks + 1), CL);
    JE(B6F3);
    AT(B6EF) SUB(AX, W(DI + pair_table_blocked + 2));
LABEL(B6F3)
    TEST(B(SI + black_pawn_masks - 1), DL);
    JNE(B701);
    AT(B6F9) JMP(B75F);
LABEL(B6FB)
    TEST(B(SI + black_pawn_masks - 1), DL);
    JE(B723);
LABEL(B701)
    // an enemy pawn attacked towards the a-file
    ADD(AX, W(DI + pair_table_towards_a));
    CMP(B(SI + white_rook_masks), BH);
    JE(B70E);
    AT(B70B) ADD(AX, 0x18);
LABEL(B70E)
    CMP(B(SI + black_rook_masks - 1), BH);
    JE(B717);
    AT(B714) SUB(AX, 0x18);
LABEL(B717)
    TEST(B(SI + white_pawn_masks - 1), CL);
    JE(B75F);
    AT(B71D) SUB(AX, W(DI + pair_table_blocked - 2));
    JMP(B75F);
LABEL(B723)
    // no enemy pawn attacked: own bishop behind P, the first square found decides
    MOV(BL, 0x18);
    CMP(B(DI - 0x1E), BL);
    JE(B739);
    AT(B72A) CMP(B(DI - 0x3C), BL);
    JE(B73E);
    AT(B72F) CMP(B(DI - 0x44), BL);
    JE(B73E);
    AT(B734) CMP(B(DI - 0x22), BL);
    JNE(B749);
LABEL(B739)
    SUB(AX, 0x10);
    JMP(B741);
LABEL(B73E)
    SUB(AX, 8);
LABEL(B741)
    CMP(B(DI + 0x20), BH);
    JE(B749);
    AT(B746) SUB(AX, 0x10);
LABEL(B749)
    TEST(B(SI + black_pawn_masks), DL);
    JE(B755);
    AT(B74F) ADD(AX, W(DI + pair_table_blocked));
    JMP(B7A1);
LABEL(B755)
    CMP(B(SI + white_rook_masks), BH);
    JE(B75F);
    AT(B75B) ADD(AX, W(DI + rook_pawn_term_white));
LABEL(B75F)
    // passed pawn: no enemy pawn ahead on the file or attacking it
    MOV(BL, B(SI + black_pawn_masks + 1));
    OR(BL, B(SI + black_pawn_masks - 1));
    SHR(BL, 1);
    OR(BL, B(SI + black_pawn_masks));
    TEST(BL, B(DI + pawn_file_patterns_white));
    JNE(B7A1);
    AT(B773) ADD(AX, W(DI + passed_pawn_table));
    CMP(B(SI + black_rook_masks), BH);
    JE(B780);
    AT(B77D) SUB(AX, 0x30);
LABEL(B780)
    CMP(B(DI + 0x20), BH);
    JNE(B793);
    AT(B785) CMP(B(SI + white_rook_masks), BH);
    JE(B84F);
    AT(B78D) ADD(AX, 0x30);
    JMP(B84F);
LABEL(B793)
    CMP(B(SI + white_rook_masks), BH);
    JNE(B84F);
    AT(B79B) SUB(AX, 0x18);
    JMP(B84F);
LABEL(B7A1)
    // an enemy passed pawn ahead on the file that only P stops
    MOV(BL, B(SI + black_pawn_masks));
    AND(BL, B(DI + pawn_file_patterns_white));
    JE(B7DB);
    AT(B7AB) MOV(BL, B(BX + pawn_mask_by_file + 1));
    MOV(CL, B(SI + white_pawn_masks - 1));
    OR(CL, B(SI + white_pawn_masks + 1));
    SHL(CL, 1);
    OR(CL, DH);
    TEST(CL, B(BX + pawn_file_patterns_black + board_a1));
    JNE(B7DB);
    AT(B7C1) ADD(BX, SI);
    ADD(BX, SI);
    ADD(AX, W(BX + passed_pawn_table + black_table + board_a1));
    CMP(B(SI + white_rook_masks), BH);
    JE(B7D2);
    AT(B7CF) SUB(AX, 0x18);
LABEL(B7D2)
    CMP(B(SI + black_rook_masks), BH);
    JE(B7DB);
    AT(B7D8) ADD(AX, 0x18);
LABEL(B7DB)
    // enemy passed pawns on the neighbouring files, f-1 first
    MOV(BL, B(SI + black_pawn_masks - 1));
    AND(BL, B(DI + pawn_file_patterns_white + 0x20));
    JE(B815);
    AT(B7E5) MOV(BL, B(BX + pawn_mask_by_file + 1));
    MOV(CL, B(SI + white_pawn_masks - 2));
    OR(CL, DH);
    SHL(CL, 1);
    OR(CL, B(SI + white_pawn_masks - 1));
    TEST(CL, B(BX + pawn_file_patterns_black + board_a1));
    JNE(B815);
    AT(B7FB) ADD(BX, SI);
    ADD(BX, SI);
    ADD(AX, W(BX + passed_pawn_table + black_table + board_a1 - 2));
    CMP(B(SI + white_rook_masks - 1), BH);
    JE(B80C);
    AT(B809) SUB(AX, 0x18);
LABEL(B80C)
    CMP(B(SI + black_rook_masks - 1), BH);
    JE(B815);
    AT(B812) ADD(AX, 0x18);
LABEL(B815)
    MOV(BL, B(SI + black_pawn_masks + 1));
    AND(BL, B(DI + pawn_file_patterns_white + 0x20));
    JE(B84F);
    AT(B81F) MOV(BL, B(BX + pawn_mask_by_file + 1));
    MOV(CL, B(SI + white_pawn_masks + 2));
    OR(CL, DH);
    SHL(CL, 1);
    OR(CL, B(SI + white_pawn_masks + 1));
    TEST(CL, B(BX + pawn_file_patterns_black + board_a1));
    JNE(B84F);
    AT(B835) ADD(BX, SI);
    ADD(BX, SI);
    ADD(AX, W(BX + passed_pawn_table + black_table + board_a1 + 2));
    CMP(B(SI + white_rook_masks + 1), BH);
    JE(B846);
    AT(B843) SUB(AX, 0x18);
LABEL(B846)
    CMP(B(SI + black_rook_masks + 1), BH);
    JE(B84F);
    AT(B84C) ADD(AX, 0x18);
LABEL(B84F)
    POP(CX);
    // file section: captures other than en passant, and the root sum
    MOV(BL, CH);
    AND(BL, CL);
    JLE(B899);
    AT(B856) TEST(DH, DH);
    JNE(B899);
    AT(B85A) CMP(B(SI + white_rook_masks), BH);
    JE(B863);
    AT(B860) SUB(AX, 0x30);
LABEL(B863)
    MOV(BL, B(DI + square_file_bit));
    TEST(BL, B(king_shelter_masks + 5));
    JE(B876);
    AT(B86D) TEST(BL, B(king_shelter_masks + 4));
    JNE(B899);
    AT(B873) SUB(AX, 0x28);
LABEL(B876)
    CMP(B(SI + black_rook_masks), BH);
    JE(B87F);
    AT(B87C) ADD(AX, 0x10);
LABEL(B87F)
    MOV(BL, B(SI + black_pawn_masks));
    TEST(BL, BL);
    JE(B899);
    AT(B887) MOV(DL, B(SI + black_pawn_masks + 1));
    OR(DL, B(SI + black_pawn_masks - 1));
    SHR(DL, 1);
    TEST(DL, BL);
    JNE(B899);
    AT(B895) SUB(AX, W(rook_count_weight));
LABEL(B899)
    ADD(AX, W(DI + pawn_table));
    POP(SI);
    POP(DX);
    XOR(EDX, D(DI + key_base_of(0x10)));
    MOV(BL, B(DI + pawn_code_by_square_white));
    RET();
END_BLOCK

// put_pawn_black (B8FC) and remove_pawn_black (B918); shared part B942.
// The white routine's steps with the ranks reversed, the colours' masks,
// tables and pair signs exchanged.
BLOCK(B8FC, B918, B930, B942, B971, B9A2, B9D3, BA08, BA39, BA4C, BA55, BA5F, BA67, BA6D, BA7A,
      BA83, BA8F, BAA5, BAAA, BAAD, BAB5, BAC1, BACB, BAEC, BAFF, BB0D, BB3E, BB47, BB78, BB81,
      BBB2, BBBB, BBCF, BBE2, BBEB, BC05)
    // put: set the pawn's rank bit; the file's other pawns are held apart
    PUSH(DX);
    PUSH(SI);
    PUSH(CX);
    MOV(SI, W(DI + square_file_table));
    MOV(DL, B(DI + square_rank_bit));
    MOV(DH, B(SI + black_pawn_masks));
    OR(B(SI + black_pawn_masks), DL);
    TEST(DH, DH);
    JE(B942);
    AT(B913) SUB(AX, 0x40);
    JMP(B942);
LABEL(B918)
    // take-away: clear the rank bit, then the shelter term
    PUSH(DX);
    PUSH(SI);
    PUSH(CX);
    MOV(SI, W(DI + square_file_table));
    MOV(DL, B(DI + square_rank_bit));
    XOR(B(SI + black_pawn_masks), DL);
    MOV(DH, B(SI + black_pawn_masks));
    JE(B930);
    AT(B92D) SUB(AX, 0x40);
LABEL(B930)
    BT_MEM(W, king_shelter_masks + 1, SI);
    JAE(B942);
    AT(B937) ADD(AX, 0x20);
    CMP(CL, 0x41);
    JNE(B942);
    AT(B93F) ADD(AX, 0x20);
LABEL(B942)
    // SI = file, DL = rank bit, DH = the other own pawns of the file
    // support from the neighbouring files
    MOV(BL, B(SI + black_pawn_masks - 1));
    OR(BL, B(SI + black_pawn_masks + 1));
    TEST(BL, B(DI + support_mask_black));
    JNE(B971);
    AT(B950) SUB(AX, W(DI + unsupported_pawn_black));
    CMP(B(SI + white_pawn_masks), BH);
    JNE(B9D3);
    AT(B95A) SUB(AX, W(rook_count_weight));
    MOV(BL, B(SI + white_pawn_masks + 1));
    OR(BL, B(SI + white_pawn_masks - 1));
    TEST(BL, B(DI + square_rank_bit - 0x40));
    JE(B971);
    AT(B96C) SUB(AX, 0x18);
    JMP(B9D3);
    // own pawns beside P, file f-1 first: their penalty taken back
LABEL(B971)
    TEST(B(SI + black_pawn_masks - 1), DL);
    JE(B9A2);
    AT(B977) MOV(BL, B(SI + black_pawn_masks - 2));
    OR(BL, DH);
    TEST(BL, B(DI + support_mask_black - 2));
    JNE(B9A2);
    AT(B983) ADD(AX, W(DI + unsupported_pawn_black - 2));
    CMP(B(SI + white_pawn_masks - 1), BH);
    JNE(B9A2);
    AT(B98D) ADD(AX, W(rook_count_weight));
    MOV(BL, B(SI + white_pawn_masks - 2));
    OR(BL, B(SI + white_pawn_masks));
    TEST(BL, B(DI + square_rank_bit - 0x40));
    JE(B9A2);
    AT(B99F) ADD(AX, 0x18);
LABEL(B9A2)
    TEST(B(SI + black_pawn_masks + 1), DL);
    JE(B9D3);
    AT(B9A8) MOV(BL, B(SI + black_pawn_masks + 2));
    OR(BL, DH);
    TEST(BL, B(DI + support_mask_black + 2));
    JNE(B9D3);
    AT(B9B4) ADD(AX, W(DI + unsupported_pawn_black + 2));
    CMP(B(SI + white_pawn_masks + 1), BH);
    JNE(B9D3);
    AT(B9BE) ADD(AX, W(rook_count_weight));
    MOV(BL, B(SI + white_pawn_masks + 2));
    OR(BL, B(SI + white_pawn_masks));
    TEST(BL, B(DI + square_rank_bit - 0x40));
    JE(B9D3);
    AT(B9D0) ADD(AX, 0x18);
LABEL(B9D3)
    // own pawns one rank ahead on the neighbouring files; CL = rank bit, DL = the one ahead
    MOV(CL, DL);
    SHR(DL, 1);
    TEST(B(SI + black_pawn_masks - 1), DL);
    JE(BA08);
    AT(B9DD) MOV(BL, B(SI + black_pawn_masks - 2));
    OR(BL, DH);
    TEST(BL, B(DI + support_mask_black - 0x20 - 2));
    JNE(BA08);
    AT(B9E9) ADD(AX, W(DI + unsupported_pawn_black - 0x20 - 2));
    CMP(B(SI + white_pawn_masks - 1), BH);
    JNE(BA08);
    AT(B9F3) ADD(AX, W(rook_count_weight));
    MOV(BL, B(SI + white_pawn_masks - 2));
    OR(BL, B(SI + white_pawn_masks));
    TEST(BL, B(DI + square_rank_bit - 0x60));
    JE(BA08);
    AT(BA05) ADD(AX, 0x18);
LABEL(BA08)
    TEST(B(SI + black_pawn_masks + 1), DL);
    JE(BA39);
    AT(BA0E) MOV(BL, B(SI + black_pawn_masks + 2));
    OR(BL, DH);
    TEST(BL, B(DI + support_mask_black - 0x20 + 2));
    JNE(BA39);
    AT(BA1A) ADD(AX, W(DI + unsupported_pawn_black - 0x20 + 2));
    CMP(B(SI + white_pawn_masks + 1), BH);
    JNE(BA39);
    AT(BA24) ADD(AX, W(rook_count_weight));
    MOV(BL, B(SI + white_pawn_masks + 2));
    OR(BL, B(SI + white_pawn_masks));
    TEST(BL, B(DI + square_rank_bit - 0x60));
    JE(BA39);
    AT(BA36) ADD(AX, 0x18);
LABEL(BA39)
    // an enemy pawn attacked towards the h-file
    TEST(B(SI + white_pawn_masks + 1), DL);
    JE(BA67);
    AT(BA3F) SUB(AX, W(DI + pair_table_towards_a + 2 - 0x20));
    CMP(B(SI + black_rook_masks), BH);
    JE(BA4C);
    AT(BA49) ADD(AX, 0x18);
LABEL(BA4C)
    CMP(B(SI + white_rook_masks + 1), BH);
    JE(BA55);
    AT(BA52) SUB(AX, 0x18);
LABEL(BA55)
    TEST(B(SI + black_pawn_masks + 1), CL);
    JE(BA5F);
    AT(BA5B) ADD(AX, W(DI + pair_table_blocked + 2 - 0x20));
LABEL(BA5F)
    TEST(B(SI + white_pawn_masks - 1), DL);
    JNE(BA6D);
    AT(BA65) JMP(BACB);
LABEL(BA67)
    TEST(B(SI + white_pawn_masks - 1), DL);
    JE(BA8F);
LABEL(BA6D)
    // an enemy pawn attacked towards the a-file
    SUB(AX, W(DI + pair_table_towards_h - 2 - 0x20));
    CMP(B(SI + black_rook_masks), BH);
    JE(BA7A);
    AT(BA77) ADD(AX, 0x18);
LABEL(BA7A)
    CMP(B(SI + white_rook_masks - 1), BH);
    JE(BA83);
    AT(BA80) SUB(AX, 0x18);
LABEL(BA83)
    TEST(B(SI + black_pawn_masks - 1), CL);
    JE(BACB);
    AT(BA89) ADD(AX, W(DI + pair_table_blocked - 2 - 0x20));
    JMP(BACB);
LABEL(BA8F)
    // no enemy pawn attacked: own bishop behind P, the first square found decides
    MOV(BL, 0x28);
    CMP(B(DI + 0x1E), BL);
    JE(BAA5);
    AT(BA96) CMP(B(DI + 0x3C), BL);
    JE(BAAA);
    AT(BA9B) CMP(B(DI + 0x44), BL);
    JE(BAAA);
    AT(BAA0) CMP(B(DI + 0x22), BL);
    JNE(BAB5);
LABEL(BAA5)
    SUB(AX, 0x10);
    JMP(BAAD);
LABEL(BAAA)
    SUB(AX, 8);
LABEL(BAAD)
    CMP(B(DI - 0x20), BH);
    JE(BAB5);
    AT(BAB2) SUB(AX, 0x10);
LABEL(BAB5)
    TEST(B(SI + white_pawn_masks), DL);
    JE(BAC1);
    AT(BABB) SUB(AX, W(DI + pair_table_blocked - 0x20));
    JMP(BB0D);
LABEL(BAC1)
    CMP(B(SI + black_rook_masks), BH);
    JE(BACB);
    AT(BAC7) ADD(AX, W(DI + rook_pawn_term_black));
LABEL(BACB)
    // passed pawn: no enemy pawn ahead on the file or attacking it
    MOV(BL, B(SI + white_pawn_masks + 1));
    OR(BL, B(SI + white_pawn_masks - 1));
    SHL(BL, 1);
    OR(BL, B(SI + white_pawn_masks));
    TEST(BL, B(DI + pawn_file_patterns_black));
    JNE(BB0D);
    AT(BADF) ADD(AX, W(DI + passed_pawn_table + black_table));
    CMP(B(SI + white_rook_masks), BH);
    JE(BAEC);
    AT(BAE9) SUB(AX, 0x30);
LABEL(BAEC)
    CMP(B(DI - 0x20), BH);
    JNE(BAFF);
    AT(BAF1) CMP(B(SI + black_rook_masks), BH);
    JE(BBBB);
    AT(BAF9) ADD(AX, 0x30);
    JMP(BBBB);
LABEL(BAFF)
    CMP(B(SI + black_rook_masks), BH);
    JNE(BBBB);
    AT(BB07) SUB(AX, 0x18);
    JMP(BBBB);
LABEL(BB0D)
    // an enemy passed pawn ahead on the file that only P stops
    MOV(BL, B(SI + white_pawn_masks));
    AND(BL, B(DI + pawn_file_patterns_black));
    JE(BB47);
    AT(BB17) MOV(BL, B(BX + pawn_mask_by_file));
    MOV(CL, B(SI + black_pawn_masks - 1));
    OR(CL, B(SI + black_pawn_masks + 1));
    SHR(CL, 1);
    OR(CL, DH);
    TEST(CL, B(BX + pawn_file_patterns_white + board_a1));
    JNE(BB47);
    AT(BB2D) ADD(BX, SI);
    ADD(BX, SI);
    ADD(AX, W(BX + passed_pawn_table + board_a1));
    CMP(B(SI + black_rook_masks), BH);
    JE(BB3E);
    AT(BB3B) SUB(AX, 0x18);
LABEL(BB3E)
    CMP(B(SI + white_rook_masks), BH);
    JE(BB47);
    AT(BB44) ADD(AX, 0x18);
LABEL(BB47)
    // enemy passed pawns on the neighbouring files, f-1 first
    MOV(BL, B(SI + white_pawn_masks - 1));
    AND(BL, B(DI + pawn_file_patterns_black - 0x20));
    JE(BB81);
    AT(BB51) MOV(BL, B(BX + pawn_mask_by_file));
    MOV(CL, B(SI + black_pawn_masks - 2));
    OR(CL, DH);
    SHR(CL, 1);
    OR(CL, B(SI + black_pawn_masks - 1));
    TEST(CL, B(BX + pawn_file_patterns_white + board_a1));
    JNE(BB81);
    AT(BB67) ADD(BX, SI);
    ADD(BX, SI);
    ADD(AX, W(BX + passed_pawn_table + board_a1 - 2));
    CMP(B(SI + black_rook_masks - 1), BH);
    JE(BB78);
    AT(BB75) SUB(AX, 0x18);
LABEL(BB78)
    CMP(B(SI + white_rook_masks - 1), BH);
    JE(BB81);
    AT(BB7E) ADD(AX, 0x18);
LABEL(BB81)
    MOV(BL, B(SI + white_pawn_masks + 1));
    AND(BL, B(DI + pawn_file_patterns_black - 0x20));
    JE(BBBB);
    AT(BB8B) MOV(BL, B(BX + pawn_mask_by_file));
    MOV(CL, B(SI + black_pawn_masks + 2));
    OR(CL, DH);
    SHR(CL, 1);
    OR(CL, B(SI + black_pawn_masks + 1));
    TEST(CL, B(BX + pawn_file_patterns_white + board_a1));
    JNE(BBBB);
    AT(BBA1) ADD(BX, SI);
    ADD(BX, SI);
    ADD(AX, W(BX + passed_pawn_table + board_a1 + 2));
    CMP(B(SI + black_rook_masks + 1), BH);
    JE(BBB2);
    AT(BBAF) SUB(AX, 0x18);
LABEL(BBB2)
    CMP(B(SI + white_rook_masks + 1), BH);
    JE(BBBB);
    AT(BBB8) ADD(AX, 0x18);
LABEL(BBBB)
    POP(CX);
    // file section: captures other than en passant, and the root sum
    MOV(BL, CH);
    AND(BL, CL);
    JLE(BC05);
    AT(BBC2) TEST(DH, DH);
    JNE(BC05);
    AT(BBC6) CMP(B(SI + black_rook_masks), BH);
    JE(BBCF);
    AT(BBCC) SUB(AX, 0x30);
LABEL(BBCF)
    MOV(BL, B(DI + square_file_bit));
    TEST(BL, B(king_shelter_masks + 4));
    JE(BBE2);
    AT(BBD9) TEST(BL, B(king_shelter_masks + 5));
    JNE(BC05);
    AT(BBDF) SUB(AX, 0x28);
LABEL(BBE2)
    CMP(B(SI + white_rook_masks), BH);
    JE(BBEB);
    AT(BBE8) ADD(AX, 0x10);
LABEL(BBEB)
    MOV(BL, B(SI + white_pawn_masks));
    TEST(BL, BL);
    JE(BC05);
    AT(BBF3) MOV(DL, B(SI + white_pawn_masks + 1));
    OR(DL, B(SI + white_pawn_masks - 1));
    SHL(DL, 1);
    TEST(DL, BL);
    JNE(BC05);
    AT(BC01) SUB(AX, W(rook_count_weight));
LABEL(BC05)
    ADD(AX, W(DI + pawn_table + black_table));
    POP(SI);
    POP(DX);
    XOR(EDX, D(DI + key_base_of(0x20)));
    MOV(BL, B(DI + pawn_code_by_square_black));
    RET();
END_BLOCK
