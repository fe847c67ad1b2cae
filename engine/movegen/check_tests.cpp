// Check tests: the evaluation tail that stores eval_result and finds the
// check a move gives (direct through the piece on DI, discovered through
// the square left), and the prediction before a move. K is the king of
// the side that did not move (DS:0F16h); BP = 54F4h - K during the tests.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// move_gives_check: AX + DX when White moved, AX - DX when Black did;
// store_eval_and_test_check (8D08) stores AX as it is. Then the direct check.
BLOCK(8CFD, 8D08, 8D2A, 8D3B)
    ADD(AX, DX);
    TEST(CH, 0x20);
    JNZ(8D08);
    AT(8D04) SUB(AX, DX);
    SUB(AX, DX);
LABEL(8D08)
    MOV(W(eval_result), AX);
    MOV(BP, attack_vector_table);
    SUB(BP, W(king_squares + 2));
    MOV(DH, 0);
    MOV(AX, W_SS(BP + DI));
    OR(AX, AX);
    JZ_OUT(8D43);
    AT(8D1A) MOV(BX, W(DI));
    TEST(AX, W(BX + check_mask_table));
    JZ_OUT(8D43);
    AT(8D22) OR(AX, AX);
    JS(8D3B);
    AT(8D26) MOV(BX, W(king_squares + 2));
LOOP_HEAD(8D2A)
    ADD(BX, W_SS(BP + DI - 0x400));
    CMP(BX, DI);
    JZ(8D3B);
    AT(8D32) CMP(B(BX), DH);
    JZ(8D2A);
    AT(8D36) JMP_OUT(8D43);
LABEL(8D3B)
    MOV(DX, DI);
    MOV(DH, AL);
    FALL_INTO(8D43);
END_BLOCK

// test_discovered_check: the first piece from K beyond the square SI, when
// it is a line piece of the side that moved. A second find of the checker
// already in DL (the en passant capture's second test) keeps DX.
BLOCK(8D43, 8D4F, 8D7A, 8D84)
    MOV(AX, W_SS(BP + SI - 0x400));
    OR(AX, AX);
    JZ(8D84);
    AT(8D4B) MOV(BX, W(king_squares + 2));
LOOP_HEAD(8D4F)
    ADD(BX, AX);
    CMP(B(BX), 0);
    JZ(8D4F);
    AT(8D56) TEST(B(BX), CH);
    JNZ(8D84);
    AT(8D5A) CMP(BX, DI);
    JZ(8D84);
    AT(8D5E) MOV(AL, BL);
    ADD(BP, BX);
    MOV(BX, W(BX));
    MOV(AH, B_SS(BP + 0));
    TEST(AH, B(BX + line_mask_table));
    JZ(8D84);
    AT(8D6D) OR(DH, DH);
    JZ(8D7A);
    AT(8D71) CMP(DL, AL);
    JZ(8D84);
    AT(8D75) MOV(DL, 0xFF);
    JMP(8D84);
LABEL(8D7A)
    MOV(DX, AX);
    MOV(BP, W(ply_pointer));
    OR(DH, DH);
    RET();
LABEL(8D84)
    MOV(BP, W(ply_pointer));
    OR(DH, DH);
    RET();
END_BLOCK

// predict_gives_check: before the move, the piece on SI checking from DI,
// a line opened through SI, or a diagonal opened by an en passant capture.
BLOCK(8D8C, 8DA9, 8DB5, 8DC8, 8DCF, 8DE1, 8E07, 8E24, 8E41, 8E44)
    MOV(BP, DI);
    SUB(BP, W(king_squares + 2));
    MOV(AX, W_SS(BP + attack_vector_table));
    OR(AX, AX);
    JZ(8DCF);
    AT(8D9A) MOV(BX, W(SI));
    JNS(8DA9);
    AT(8D9E) TEST(AX, W(BX + gives_check_mask_table));
    JZ(8DCF);
    AT(8DA4) MOV(BP, W(ply_pointer));
    RET();
LABEL(8DA9)
    TEST(AX, W(BX + line_mask_table));
    JZ(8DCF);
    AT(8DAF) MOV(AX, W_SS(BP + step_vector_table));
    MOV(BX, DI);
LOOP_HEAD(8DB5)
    SUB(BX, AX);
    CMP(BX, W(king_squares + 2));
    JZ(8DC8);
    AT(8DBD) CMP(BX, SI);
    JZ(8DB5);
    AT(8DC1) CMP(B(BX), 0);
    JZ(8DB5);
    AT(8DC6) JMP(8DCF);
LABEL(8DC8)
    CMP(SI, DI);
    MOV(BP, W(ply_pointer));
    RET();
LABEL(8DCF)
    MOV(BX, W(king_squares + 2));
    SUB(BX, SI);
    MOV(AX, W(BX + step_vector_table));
    OR(AX, AX);
    JZ(8E07);
    AT(8DDD) MOV(BX, W(king_squares + 2));
LOOP_HEAD(8DE1)
    SUB(BX, AX);
    CMP(BX, SI);
    JZ(8DE1);
    AT(8DE7) CMP(B(BX), 0);
    JZ(8DE1);
    AT(8DEC) TEST(B(BX), CH);
    JNZ(8E07);
    AT(8DF0) MOV(BP, BX);
    SUB(BP, W(king_squares + 2));
    MOV(AX, W_SS(BP + attack_vector_table));
    MOV(BX, W(BX));
    TEST(AX, W(BX + line_mask_table));
    JZ(8E07);
    AT(8E02) MOV(BP, W(ply_pointer));
    RET();
LABEL(8E07)
    MOV(BP, W(ply_pointer));
    CMP(CL, 0x40);
    JNZ(8E44);
    AT(8E10) MOV(BX, W_SS(BP + ply_last_move_squares + 2));
    SUB(BX, W(king_squares + 2));
    MOV(AX, W(BX + step_vector_table));
    OR(AX, AX);
    JZ(8E44);
    AT(8E20) MOV(BX, W(king_squares + 2));
LOOP_HEAD(8E24)
    ADD(BX, AX);
    CMP(BX, W_SS(BP + ply_last_move_squares + 2));
    JZ(8E24);
    AT(8E2C) CMP(B(BX), 0);
    JZ(8E24);
    AT(8E31) TEST(B(BX), CH);
    JNZ(8E44);
    AT(8E35) MOV(AL, B(BX));
    AND(AL, 0x0E);
    CMP(AL, 0x08);
    JZ(8E41);
    AT(8E3D) CMP(AL, 0x0C);
    JNZ(8E44);
LABEL(8E41)
    CMP(SI, DI);
    RET();
LABEL(8E44)
    XOR(AX, AX);
    RET();
END_BLOCK
