// generate_checks: the king section, the last of every run. Castling when
// a castled rook could check K from its file or the king shields a line
// (DH not 0); every capture; every step to an empty square that leaves the
// line the king shields (the direction's bit in DH: 10h for +-2, 80h for
// +-22h, 20h for +-20h, 40h for +-1Eh); then CF = 1 with BP the ply pointer.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// The passed square is tested with square_attacked_by_opponent, which needs
// BP = the ply pointer and changes BX and DX: PUSHA and POPA around the call
// keep the slot in BX and the king's check mask in DH for the steps.
BLOCK(8A84, 8A99, 8ABB, 8AC7, 8AD4, 8B00, 8B0C, 8B17, 8B22, 8B2D, 8B38, 8B43, 8B4E, 8B59, 8B64,
      8B6A, 8B6F, 8B76, 8B7B, 8B82, 8B87, 8B8E, 8B93, 8B9A, 8B9F, 8BA6, 8BAB, 8BB2, 8BB7, 8BBE,
      8BC3)
    TEST(B(SI + square_flag_table + 1), CH);  // the side castles from this square
    JZ(8B0C);
    AT(8A8C) OR(DH, DH);
    JNZ(8A99);
    AT(8A90) MOV(AL, B(king_squares + 2));
    AND(AL, 0x0E);
    CMP(AL, 0x0A);  // K on the f-file
    JNE(8AC7);
// King side: the right, two empty squares, a rook, the passed square safe.
LABEL(8A99)
    MOV(BP, W(ply_pointer));
    TEST(B_SS(BP + castling_rights), CH);
    JZ(8AD4);
    AT(8AA3) MOV(AL, B(SI + 2));
    OR(AL, B(SI + 4));
    JNZ(8AD4);
    AT(8AAB) MOV(AL, B(SI + 6));
    AND(AL, 0xCF);
    CMP(AL, 0x0A);
    JNE(8AD4);
    AT(8AB4) PUSHA();
    LEA(BX, SI + 2);
    CALL(8CA0, 8ABB);  // square_attacked_by_opponent
    POPA();
    JNZ(8AD4);
    AT(8ABE) LEA(DI, SI + 4);
    MOV(CL, 0x01);
    MOV(AX, 0x8AD4);
    RET();
// Queen side: its own pre-test only when the king side's failed (K on the
// d-file, or DH not 0).
LABEL(8AC7)
    OR(DH, DH);
    JNZ(8AD4);
    AT(8ACB) MOV(AL, B(king_squares + 2));
    AND(AL, 0x0E);
    CMP(AL, 0x06);
    JNE(8B0C);
LABEL(8AD4)
    MOV(BP, W(ply_pointer));
    MOV(AL, B_SS(BP + castling_rights));
    SHL(AL, 2);
    AND(AL, 0x30);
    TEST(AL, CH);
    JZ(8B0C);
    AT(8AE5) MOV(AL, B(SI - 2));
    OR(AL, B(SI - 4));
    OR(AL, B(SI - 6));
    JNZ(8B0C);
    AT(8AF0) MOV(AL, B(SI - 8));
    AND(AL, 0xCF);
    CMP(AL, 0x0A);
    JNE(8B0C);
    AT(8AF9) PUSHA();
    LEA(BX, SI - 2);
    CALL(8CA0, 8B00);  // square_attacked_by_opponent
    POPA();
    JNZ(8B0C);
    AT(8B03) LEA(DI, SI - 4);
    MOV(CL, 0x01);
    MOV(AX, 0x8B0C);
    RET();
// The eight steps: +2, +22h, +20h, +1Eh, -2, -22h, -20h, -1Eh.
LABEL(8B0C)
    MOV(CL, B(SI + 2));
    OR(CL, CL);
    JZ(8B6A);
    AT(8B13) TEST(CL, CH);
    JG(8B6F);
LOOP_HEAD(8B17)
    MOV(CL, B(SI + 0x22));
    OR(CL, CL);
    JZ(8B76);
    AT(8B1E) TEST(CL, CH);
    JG(8B7B);
LOOP_HEAD(8B22)
    MOV(CL, B(SI + 0x20));
    OR(CL, CL);
    JZ(8B82);
    AT(8B29) TEST(CL, CH);
    JG(8B87);
LOOP_HEAD(8B2D)
    MOV(CL, B(SI + 0x1E));
    OR(CL, CL);
    JZ(8B8E);
    AT(8B34) TEST(CL, CH);
    JG(8B93);
LOOP_HEAD(8B38)
    MOV(CL, B(SI - 2));
    OR(CL, CL);
    JZ(8B9A);
    AT(8B3F) TEST(CL, CH);
    JG(8B9F);
LOOP_HEAD(8B43)
    MOV(CL, B(SI - 0x22));
    OR(CL, CL);
    JZ(8BA6);
    AT(8B4A) TEST(CL, CH);
    JG(8BAB);
LOOP_HEAD(8B4E)
    MOV(CL, B(SI - 0x20));
    OR(CL, CL);
    JZ(8BB2);
    AT(8B55) TEST(CL, CH);
    JG(8BB7);
LOOP_HEAD(8B59)
    MOV(CL, B(SI - 0x1E));
    OR(CL, CL);
    JZ(8BBE);
    AT(8B60) TEST(CL, CH);
    JG(8BC3);
LOOP_HEAD(8B64)
    MOV(BP, W(ply_pointer));
    STC();
    RET();
// The bit tests of the empty squares and the yields.
LABEL(8B6A)
    TEST(DH, 0x10);
    JZ(8B17);
LABEL(8B6F)
    LEA(DI, SI + 2);
    MOV(AX, 0x8B17);
    RET();
LABEL(8B76)
    TEST(DH, 0x80);
    JZ(8B22);
LABEL(8B7B)
    LEA(DI, SI + 0x22);
    MOV(AX, 0x8B22);
    RET();
LABEL(8B82)
    TEST(DH, 0x20);
    JZ(8B2D);
LABEL(8B87)
    LEA(DI, SI + 0x20);
    MOV(AX, 0x8B2D);
    RET();
LABEL(8B8E)
    TEST(DH, 0x40);
    JZ(8B38);
LABEL(8B93)
    LEA(DI, SI + 0x1E);
    MOV(AX, 0x8B38);
    RET();
LABEL(8B9A)
    TEST(DH, 0x10);
    JZ(8B43);
LABEL(8B9F)
    LEA(DI, SI - 2);
    MOV(AX, 0x8B43);
    RET();
LABEL(8BA6)
    TEST(DH, 0x80);
    JZ(8B4E);
LABEL(8BAB)
    LEA(DI, SI - 0x22);
    MOV(AX, 0x8B4E);
    RET();
LABEL(8BB2)
    TEST(DH, 0x20);
    JZ(8B59);
LABEL(8BB7)
    LEA(DI, SI - 0x20);
    MOV(AX, 0x8B59);
    RET();
LABEL(8BBE)
    TEST(DH, 0x40);
    JZ(8B64);
LABEL(8BC3)
    LEA(DI, SI - 0x1E);
    MOV(AX, 0x8B64);
    RET();
END_BLOCK
