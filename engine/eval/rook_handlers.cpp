// The rook handlers. The put sets the rook's rank bit in its side's rook
// file mask, the take-away (leaving or captured rook) toggles it; both add
// 16 for another own rook on the file, then the common terms: the seventh
// rank, the table, the pawns of the file (two own pawns; one own pawn that
// is passed, attacked or blocked; open and half-open files) and the files
// marked in the shelter masks.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// remove_rook_white (BE44), put_rook_white (BE60), rook_terms_white (BE7B).
BLOCK(BE44, BE57, BE60, BE75, BE7B, BE8B, BEA4, BECE, BEED, BF12, BF1F)
    // take-away: toggle the rook's rank bit
    PUSH(DX);
    PUSH(SI);
    MOV(SI, W(DI + square_file_table));
    MOV(DL, B(DI + square_rank_bit));
    XOR(B(SI + white_rook_masks), DL);
    JE(BE57);
    AT(BE54) ADD(AX, 16);
LABEL(BE57)
    JMP(BE7B);
LABEL(BE60)
    // put: set the rank bit
    PUSH(DX);
    PUSH(SI);
    MOV(SI, W(DI + square_file_table));
    MOV(DL, B(DI + square_rank_bit));
    MOV(DH, B(SI + white_rook_masks));
    TEST(DH, DH);
    JE(BE75);
    AT(BE72) ADD(AX, 16);
LABEL(BE75)
    OR(DH, DL);
    MOV(B(SI + white_rook_masks), DH);
LABEL(BE7B)
    // SI = file, DL = rank bit; the seventh rank while the enemy king is on the eighth
    TEST(DL, 0x40);
    JE(BE8B);
    AT(BE80) CMP(W(piece_slot_squares + black_first_slot), 0x02E0);
    JB(BE8B);
    AT(BE88) ADD(AX, 80);
LABEL(BE8B)
    ADD(AX, W(DI + rook_table));
    MOV(BL, B(SI + white_pawn_masks));
    TEST(BL, BL);
    JE(BEED);
    // own pawns on the file: equal bytes of the word mean a single pawn
    AT(BE97) MOV(BX, W(BX + pawn_mask_by_file));
    CMP(BH, BL);
    JE(BEA4);
    AT(BE9F) SUB(AX, 24);
    JMP(BF1F);
LABEL(BEA4)
    MOV(BH, 0);
    // DL = the ranks of the file that enemy pawns attack
    MOV(DL, B(SI + black_pawn_masks - 1));
    OR(DL, B(SI + black_pawn_masks + 1));
    SHR(DL, 1);
    MOV(DH, B(SI + black_pawn_masks));
    OR(DH, DL);
    AND(DH, B(BX + pawn_file_patterns_white + board_a1));
    ADD(BX, SI);
    ADD(BX, SI);
    TEST(DH, DH);
    JNE(BECE);
    AT(BEC2) ADD(AX, 24);
    CMP(B(BX + board_a1 + 0x20), BH);
    JNE(BECE);
    AT(BECB) ADD(AX, 48);
LABEL(BECE)
    TEST(B(SI + white_pawn_masks), DL);
    JNE(BF12);
    AT(BED4) ADD(AX, W(BX + rook_pawn_term_white + board_a1));
    CMP(B(BX + board_a1 + 0x20), BH);
    JE(BF1F);
    AT(BEDE) SUB(AX, 8);
    CMP(B(BX + board_a1 + 0x20), 0x22);
    JNE(BF1F);
    AT(BEE8) SUB(AX, 8);
    JMP(BF1F);
LABEL(BEED)
    ADD(AX, 24);
    MOV(BL, B(SI + black_pawn_masks));
    TEST(BL, BL);
    JE(BF12);
    // half-open file
    AT(BEF8) SUB(AX, 24);
    MOV(BL, B(BX + pawn_mask_by_file + 1));
    MOV(DL, B(SI + white_pawn_masks - 1));
    OR(DL, B(SI + white_pawn_masks + 1));
    SHL(DL, 1);
    TEST(DL, B(BX + pawn_file_patterns_black + board_a1));
    JNE(BF12);
    AT(BF0F) ADD(AX, 40);
LABEL(BF12)
    ADD(AX, 48);
    BT_MEM(W, king_shelter_masks + 5, SI);
    JAE(BF1F);
    AT(BF1C) ADD(AX, 24);
LABEL(BF1F)
    POP(SI);
    POP(DX);
    XOR(EDX, D(DI + key_base_of(0x1A)));
    MOV(BX, 0x001A);
    RET();
END_BLOCK

// remove_rook_black (BF2C), put_rook_black (BF48), rook_terms_black (BF63).
// As White, but the half-open test shifts the own masks left as well and a
// marked file is worth 32.
BLOCK(BF2C, BF3F, BF48, BF5D, BF63, BF73, BF8C, BFB6, BFD5, BFFA, C007)
    // take-away: toggle the rook's rank bit
    PUSH(DX);
    PUSH(SI);
    MOV(SI, W(DI + square_file_table));
    MOV(DL, B(DI + square_rank_bit));
    XOR(B(SI + black_rook_masks), DL);
    JE(BF3F);
    AT(BF3C) ADD(AX, 16);
LABEL(BF3F)
    JMP(BF63);
LABEL(BF48)
    // put: set the rank bit
    PUSH(DX);
    PUSH(SI);
    MOV(SI, W(DI + square_file_table));
    MOV(DL, B(DI + square_rank_bit));
    MOV(DH, B(SI + black_rook_masks));
    TEST(DH, DH);
    JE(BF5D);
    AT(BF5A) ADD(AX, 16);
LABEL(BF5D)
    OR(DH, DL);
    MOV(B(SI + black_rook_masks), DH);
LABEL(BF63)
    // SI = file, DL = rank bit; the seventh rank while the enemy king is on the eighth
    TEST(DL, 0x02);
    JE(BF73);
    AT(BF68) CMP(W(piece_slot_squares + white_first_slot), 0x020E);
    JA(BF73);
    AT(BF70) ADD(AX, 80);
LABEL(BF73)
    ADD(AX, W(DI + rook_table + black_table));
    MOV(BL, B(SI + black_pawn_masks));
    TEST(BL, BL);
    JE(BFD5);
    // own pawns on the file: equal bytes of the word mean a single pawn
    AT(BF7F) MOV(BX, W(BX + pawn_mask_by_file));
    CMP(BH, BL);
    JE(BF8C);
    AT(BF87) SUB(AX, 24);
    JMP(C007);
LABEL(BF8C)
    MOV(BH, 0);
    // DL = the ranks of the file that enemy pawns attack
    MOV(DL, B(SI + white_pawn_masks - 1));
    OR(DL, B(SI + white_pawn_masks + 1));
    SHL(DL, 1);
    MOV(DH, B(SI + white_pawn_masks));
    OR(DH, DL);
    AND(DH, B(BX + pawn_file_patterns_black + board_a1));
    ADD(BX, SI);
    ADD(BX, SI);
    TEST(DH, DH);
    JNE(BFB6);
    AT(BFAA) ADD(AX, 24);
    CMP(B(BX + board_a1 - 0x20), BH);
    JNE(BFB6);
    AT(BFB3) ADD(AX, 48);
LABEL(BFB6)
    TEST(B(SI + black_pawn_masks), DL);
    JNE(BFFA);
    AT(BFBC) ADD(AX, W(BX + rook_pawn_term_black + board_a1));
    CMP(B(BX + board_a1 - 0x20), BH);
    JE(C007);
    AT(BFC6) SUB(AX, 8);
    CMP(B(BX + board_a1 - 0x20), 0x12);
    JNE(C007);
    AT(BFD0) SUB(AX, 8);
    JMP(C007);
LABEL(BFD5)
    ADD(AX, 24);
    MOV(BL, B(SI + white_pawn_masks));
    TEST(BL, BL);
    JE(BFFA);
    // half-open file
    AT(BFE0) SUB(AX, 24);
    MOV(BL, B(BX + pawn_mask_by_file));
    MOV(DL, B(SI + black_pawn_masks - 1));
    OR(DL, B(SI + black_pawn_masks + 1));
    SHL(DL, 1);
    TEST(DL, B(BX + pawn_file_patterns_white + board_a1));
    JNE(BFFA);
    AT(BFF7) ADD(AX, 40);
LABEL(BFFA)
    ADD(AX, 48);
    BT_MEM(W, king_shelter_masks + 4, SI);
    JAE(C007);
    AT(C004) ADD(AX, 32);
LABEL(C007)
    POP(SI);
    POP(DX);
    XOR(EDX, D(DI + key_base_of(0x2A)));
    MOV(BX, 0x002A);
    RET();
END_BLOCK
