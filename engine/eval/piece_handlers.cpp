// The handlers of the pieces that keep no state of their own (knights,
// bishops, queens: one entry serves the take-away, put and capture tables)
// and the promotion entries, which place the chosen piece through them or
// through the rook put. Every handler adds its piece's term to AX, XORs the
// piece's square key into EDX and returns the piece's code in BL.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// put_piece_white: the put of the pawn stage that promotes. CL bit 7 marks
// the promotion; bits 40h and 01h choose the piece (00h queen, 01h rook,
// 40h bishop, 41h knight). A queen costs 8 more.
BLOCK(B554, B55C, B561)
    OR(CL, 0x80);
    TEST(CL, 0x40);
    JNE_OUT(B580);
LABEL(B55C)
    TEST(CL, 0x01);
    JNE_OUT(B57D);
LABEL(B561)
    SUB(AX, 8);
    FALL_INTO(B564);
END_BLOCK
BLOCK(B57D, B580, B585, B588)
    JMP_OUT(BE60);
LABEL(B580)
    TEST(CL, 0x01);
    JNE(B588);
LABEL(B585)
    JMP_OUT(BCA4);
LABEL(B588)
    JMP_OUT(BC2C);
END_BLOCK

// put_queen_white: table term, 16 less on a file without black pawns.
BLOCK(B564, B575)
    ADD(AX, W(DI + queen_table));
    MOV(BX, W(DI + square_file_table));
    // no enemy pawn on the file
    CMP(B(BX + black_pawn_masks), BH);
    JNE(B575);
    AT(B572) SUB(AX, 0x10);
LABEL(B575)
    XOR(EDX, D(DI + key_base_of(0x1C)));
    MOV(BL, 0x1C);
    RET();
END_BLOCK

// put_piece_black.
BLOCK(B8C0, B8C8, B8CD)
    OR(CL, 0x80);
    TEST(CL, 0x40);
    JNE_OUT(B8EC);
LABEL(B8C8)
    TEST(CL, 0x01);
    JNE_OUT(B8E9);
LABEL(B8CD)
    SUB(AX, 8);
    FALL_INTO(B8D0);
END_BLOCK
BLOCK(B8E9, B8EC, B8F1, B8F4)
    JMP_OUT(BF48);
LABEL(B8EC)
    TEST(CL, 0x01);
    JNE(B8F4);
LABEL(B8F1)
    JMP_OUT(BD74);
LABEL(B8F4)
    JMP_OUT(BC68);
END_BLOCK

// put_queen_black: the file without white pawns.
BLOCK(B8D0, B8E1)
    ADD(AX, W(DI + queen_table + black_table));
    MOV(BX, W(DI + square_file_table));
    // no enemy pawn on the file
    CMP(B(BX + white_pawn_masks), BH);
    JNE(B8E1);
    AT(B8DE) SUB(AX, 0x10);
LABEL(B8E1)
    XOR(EDX, D(DI + key_base_of(0x2C)));
    MOV(BL, 0x2C);
    RET();
END_BLOCK

// put_knight_white: table term, the knight on c3 in front of a blocked
// c-pawn (c2 10h, d5 22h), and a black bishop on a forward diagonal.
BLOCK(BC2C, BC47, BC5D, BC60)
    ADD(AX, W(DI + knight_table));
    // blocked c-pawn
    CMP(DI, 0x0244);
    JNE(BC47);
    AT(BC36) CMP(B(0x0224), 0x10);
    JNE(BC47);
    AT(BC3D) CMP(B(0x0286), 0x22);
    JNE(BC47);
    AT(BC44) SUB(AX, 40);
LABEL(BC47)
    // an enemy bishop on a forward diagonal, counted once
    MOV(BL, 0x28);
    CMP(B(DI + 0x22), BL);
    JE(BC5D);
    AT(BC4E) CMP(B(DI + 0x44), BL);
    JE(BC5D);
    AT(BC53) CMP(B(DI + 0x1E), BL);
    JE(BC5D);
    AT(BC58) CMP(B(DI + 0x3C), BL);
    JNE(BC60);
LABEL(BC5D)
    SUB(AX, 16);
LABEL(BC60)
    XOR(EDX, D(DI + key_base_of(0x16)));
    MOV(BL, 0x16);
    RET();
END_BLOCK

// put_knight_black: the same downwards (c6 with c7 20h and d4 12h).
BLOCK(BC68, BC83, BC99, BC9C)
    ADD(AX, W(DI + knight_table + black_table));
    // blocked c-pawn
    CMP(DI, 0x02A4);
    JNE(BC83);
    AT(BC72) CMP(B(0x02C4), 0x20);
    JNE(BC83);
    AT(BC79) CMP(B(0x0266), 0x12);
    JNE(BC83);
    AT(BC80) SUB(AX, 40);
LABEL(BC83)
    // an enemy bishop on a forward diagonal, counted once
    MOV(BL, 0x18);
    CMP(B(DI - 0x22), BL);
    JE(BC99);
    AT(BC8A) CMP(B(DI - 0x44), BL);
    JE(BC99);
    AT(BC8F) CMP(B(DI - 0x1E), BL);
    JE(BC99);
    AT(BC94) CMP(B(DI - 0x3C), BL);
    JNE(BC9C);
LABEL(BC99)
    SUB(AX, 16);
LABEL(BC9C)
    XOR(EDX, D(DI + key_base_of(0x26)));
    MOV(BL, 0x26);
    RET();
END_BLOCK

// put_bishop_white: table term, the bishop on d3 or e3 in front of its
// own start-rank pawn, own pawns on its forward diagonals that no black pawn
// attacks (the more when blocked), and black knights in reach.
BLOCK(BCA4, BCB4, BCBD, BCE5, BD04, BD25, BD44, BD4E, BD56, BD5E, BD66)
    ADD(AX, W(DI + bishop_table));
    // blocked centre pawn
    CMP(DI, 0x0246);
    JE(BCB4);
    AT(BCAE) CMP(DI, 0x0248);
    JNE(BCBD);
LABEL(BCB4)
    CMP(B(DI - 0x20), 0x10);
    JNE(BCBD);
    AT(BCBA) SUB(AX, 48);
LABEL(BCBD)
    // own pawns on the forward diagonals, unless an enemy pawn attacks them
    PUSH(DX);
    MOV(BX, W(DI + square_file_table));
    MOV(DH, B(DI + square_rank_bit + 0x20));
    TEST(B(BX + 0x0F33), DH);
    JE(BCE5);
    AT(BCCC) MOV(DL, B(BX + 0x0F3E));
    OR(DL, B(BX + 0x0F3C));
    SHR(DL, 1);
    TEST(DL, DH);
    JNE(BCE5);
    AT(BCDA) SUB(AX, 16);
    CMP(B(DI + 0x3E), BH);
    JE(BCE5);
    AT(BCE2) SUB(AX, 16);
LABEL(BCE5)
    TEST(B(BX + 0x0F35), DH);
    JE(BD04);
    AT(BCEB) MOV(DL, B(BX + 0x0F3E));
    OR(DL, B(BX + 0x0F40));
    SHR(DL, 1);
    TEST(DL, DH);
    JNE(BD04);
    AT(BCF9) SUB(AX, 16);
    CMP(B(DI + 0x42), BH);
    JE(BD04);
    AT(BD01) SUB(AX, 16);
LABEL(BD04)
    SHL(DH, 1);
    TEST(B(BX + 0x0F32), DH);
    JE(BD25);
    AT(BD0C) MOV(DL, B(BX + 0x0F3D));
    OR(DL, B(BX + 0x0F3B));
    SHR(DL, 1);
    TEST(DL, DH);
    JNE(BD25);
    AT(BD1A) SUB(AX, 8);
    CMP(B(DI + 0x5C), BH);
    JE(BD25);
    AT(BD22) SUB(AX, 16);
LABEL(BD25)
    TEST(B(BX + 0x0F36), DH);
    JE(BD44);
    AT(BD2B) MOV(DL, B(BX + 0x0F3F));
    OR(DL, B(BX + 0x0F41));
    SHR(DL, 1);
    TEST(DL, DH);
    JNE(BD44);
    AT(BD39) SUB(AX, 8);
    CMP(B(DI + 0x64), BH);
    JE(BD44);
    AT(BD41) SUB(AX, 16);
LABEL(BD44)
    // enemy knights in reach, each counted
    MOV(BL, 0x26);
    CMP(B(DI + 0x1E), BL);
    JNE(BD4E);
    AT(BD4B) ADD(AX, 16);
LABEL(BD4E)
    CMP(B(DI + 0x3C), BL);
    JNE(BD56);
    AT(BD53) ADD(AX, 16);
LABEL(BD56)
    CMP(B(DI + 0x22), BL);
    JNE(BD5E);
    AT(BD5B) ADD(AX, 16);
LABEL(BD5E)
    CMP(B(DI + 0x44), BL);
    JNE(BD66);
    AT(BD63) ADD(AX, 16);
LABEL(BD66)
    POP(DX);
    XOR(EDX, D(DI + key_base_of(0x18)));
    MOV(BL, 0x18);
    RET();
END_BLOCK

// put_bishop_black: the same downwards, against white knights.
BLOCK(BD74, BD84, BD8D, BDB5, BDD4, BDF5, BE14, BE1E, BE26, BE2E, BE36)
    ADD(AX, W(DI + bishop_table + black_table));
    // blocked centre pawn
    CMP(DI, 0x02A6);
    JE(BD84);
    AT(BD7E) CMP(DI, 0x02A8);
    JNE(BD8D);
LABEL(BD84)
    CMP(B(DI + 0x20), 0x20);
    JNE(BD8D);
    AT(BD8A) SUB(AX, 48);
LABEL(BD8D)
    // own pawns on the forward diagonals, unless an enemy pawn attacks them
    PUSH(DX);
    MOV(BX, W(DI + square_file_table));
    MOV(DH, B(DI + square_rank_bit - 0x20));
    TEST(B(BX + 0x0F3D), DH);
    JE(BDB5);
    AT(BD9C) MOV(DL, B(BX + 0x0F34));
    OR(DL, B(BX + 0x0F32));
    SHL(DL, 1);
    TEST(DL, DH);
    JNE(BDB5);
    AT(BDAA) SUB(AX, 16);
    CMP(B(DI - 0x42), BH);
    JE(BDB5);
    AT(BDB2) SUB(AX, 16);
LABEL(BDB5)
    TEST(B(BX + 0x0F3F), DH);
    JE(BDD4);
    AT(BDBB) MOV(DL, B(BX + 0x0F34));
    OR(DL, B(BX + 0x0F36));
    SHL(DL, 1);
    TEST(DL, DH);
    JNE(BDD4);
    AT(BDC9) SUB(AX, 16);
    CMP(B(DI - 0x3E), BH);
    JE(BDD4);
    AT(BDD1) SUB(AX, 16);
LABEL(BDD4)
    SHR(DH, 1);
    TEST(B(BX + 0x0F3C), DH);
    JE(BDF5);
    AT(BDDC) MOV(DL, B(BX + 0x0F33));
    OR(DL, B(BX + 0x0F31));
    SHL(DL, 1);
    TEST(DL, DH);
    JNE(BDF5);
    AT(BDEA) SUB(AX, 8);
    CMP(B(DI - 0x64), BH);
    JE(BDF5);
    AT(BDF2) SUB(AX, 16);
LABEL(BDF5)
    TEST(B(BX + 0x0F40), DH);
    JE(BE14);
    AT(BDFB) MOV(DL, B(BX + 0x0F35));
    OR(DL, B(BX + 0x0F37));
    SHL(DL, 1);
    TEST(DL, DH);
    JNE(BE14);
    AT(BE09) SUB(AX, 8);
    CMP(B(DI - 0x5C), BH);
    JE(BE14);
    AT(BE11) SUB(AX, 16);
LABEL(BE14)
    // enemy knights in reach, each counted
    MOV(BL, 0x16);
    CMP(B(DI - 0x1E), BL);
    JNE(BE1E);
    AT(BE1B) ADD(AX, 16);
LABEL(BE1E)
    CMP(B(DI - 0x3C), BL);
    JNE(BE26);
    AT(BE23) ADD(AX, 16);
LABEL(BE26)
    CMP(B(DI - 0x22), BL);
    JNE(BE2E);
    AT(BE2B) ADD(AX, 16);
LABEL(BE2E)
    CMP(B(DI - 0x44), BL);
    JNE(BE36);
    AT(BE33) ADD(AX, 16);
LABEL(BE36)
    POP(DX);
    XOR(EDX, D(DI + key_base_of(0x28)));
    MOV(BL, 0x28);
    RET();
END_BLOCK
