// Table-building primitives: one table of piece_square_scores (base in BP)
// gets a source table, one square, a run along a rank or a file, one square
// colour or a pattern around a centre. A value byte in AL adds 8 x AL.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// add_table_8x8: 64 source bytes from BX, a1 to h8.
BLOCK(9AD5, 9ADB, 9ADD)
    PUSH(DI);
    MOV(DH, 8);
    MOV(DI, board_a1);
LOOP_HEAD(9ADB)
    MOV(DL, 8);
LOOP_HEAD(9ADD)
    MOV(AL, B(BX));
    CBW();
    SHL(AX, 3);
    AT(9AE3) ADD(W_SS(BP + DI), AX);
    INC(BX);
    ADD(DI, 2);
    DEC(DL);
    JNE(9ADD);
    AT(9AED) ADD(DI, 0x10);  // over the off-board half of the row
    DEC(DH);
    JNE(9ADB);
    AT(9AF4) POP(DI);
    RET();
END_BLOCK

// add_square_bonus_inline: square64 and value from the two bytes behind
// the call, which it returns past; runs on into add_square_bonus.
BLOCK(9AF8)
    POP(BX);
    MOV(AH, B_CS(BX));
    INC(BX);
    MOV(AL, B_CS(BX));
    INC(BX);
    PUSH(BX);
    AT(9B02) MOV(BL, AH);
    AND(BL, 0x38);
    ADD(BL, AH);  // 16 x rank + file
    SHL(BL, 1);
    MOV(BH, 2);
    MOV(SI, BX);
    FALL_INTO(9B0F);
END_BLOCK

// add_square_bonus: 8 x AL onto square SI; the flags of the addition.
BLOCK(9B0F)
    CBW();
    SHL(AX, 3);
    ADD(W_SS(BP + SI), AX);
    RET();
END_BLOCK

// add_rank_bonus: SI and every square to its right.
BLOCK(9B16)
    MOV(DX, 2);
    JMP_OUT(9B1E);
END_BLOCK

// add_file_bonus: SI and every square above it; 9B1E is the run shared
// with add_rank_bonus, step DX, while the square is on the board.
BLOCK(9B1B, 9B1E, 9B1F, 9B23)
    MOV(DX, 0x20);
LABEL(9B1E)
    PUSH(SI);
LOOP_HEAD(9B1F)
    PUSH(AX);
    CALL(9B0F, 9B23);
    POP(AX);
    ADD(SI, DX);
    TEST(SI, 0x0110);
    JE(9B1F);
    AT(9B2C) POP(SI);
    RET();
END_BLOCK

// add_colour_bonus: AX (unscaled) onto the 32 squares of a1's colour, h8
// first.
BLOCK(9B42)
    MOV(SI, board_h8);
    JMP_OUT(9B4A);
END_BLOCK

// add_colour_bonus_other: the other colour, g8 first; 9B4A is the walk
// shared with add_colour_bonus: every second square of a row, then one file
// further right in the row below.
BLOCK(9B47, 9B4A, 9B58)
    MOV(SI, 0x02EC);
LOOP_HEAD(9B4A)
    ADD(W_SS(BP + SI), AX);
    SUB(SI, 4);
    TEST(SI, 0x0010);
    JE(9B4A);
    AT(9B55) SUB(SI, 2);
LOOP_HEAD(9B58)
    SUB(SI, 4);
    TEST(SI, 0x0010);
    JNE(9B58);
    AT(9B61) CMP(SI, board_a1);
    JAE(9B4A);
    AT(9B67) RET();
END_BLOCK

// add_pattern_bonus: each word of the list at BX (value byte, rank and file
// offset nibbles) onto its square around DI while it is on the board, up to
// the zero word. The body at 9B68 runs on into the list test at 9B8F.
BLOCK(9B8F, 9B68, 9B8D)
    MOV(DX, W(BX));
    TEST(DX, DX);
    JNE(9B68);
    AT(9B95) RET();
LOOP_HEAD(9B68)
    MOV(SI, DI);
    MOV(AL, DL);
    AND(AL, 0x0F);
    TEST(AL, 0x08);
    JE(9B74);
    AT(9B72) OR(AL, 0xF0);
LABEL(9B74)
    CBW();
    SHL(AX, 1);
    ADD(SI, AX);  // 2 x the file offset
    AT(9B79) MOV(AL, DL);
    AND(AL, 0xF0);
    CBW();
    SHL(AX, 1);
    ADD(SI, AX);  // 20h x the rank offset
    AT(9B82) TEST(SI, 0x0110);
    JNE(9B8D);
    AT(9B88) MOV(AL, DH);
    CALL(9B0F, 9B8D);
    INC(BX);
    INC(BX);
    AT(9B8F) MOV(DX, W(BX));
    TEST(DX, DX);
    JNE(9B68);
    AT(9B95) RET();
END_BLOCK
