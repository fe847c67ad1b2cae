// Test-only model handlers and evaluation routines for make_move (see
// movegen_models.h). They keep the handler protocol: AX += the piece's term,
// EDX ^= its square key, BL = the code placed, SI, DI, CX (but for the
// promotion bit) and BP kept; the rook and pawn models toggle the piece's
// file-mask bit, the king model writes king_squares.
#include "block_keys.h"
#include "engine/layout.h"
#include "tests/support/movegen_models.h"
#include "host/block_macros.h"

using namespace layout;

// The common tail: term 5 x DI + 3 x code, then the square key.
BLOCK(E000)
    PUSH(DX);
    MOV(DX, DI);
    SHL(DX, 2);
    ADD(DX, DI);
    ADD(DX, BX);
    ADD(DX, BX);
    ADD(DX, BX);
    ADD(AX, DX);
    POP(DX);
    PUSH(BX);
    MOV(BX, W(BX + piece_key_base));
    XOR(EDX, D(BX + DI));
    POP(BX);
    RET();
END_BLOCK

// Rooks, and pawns leaving or captured: the piece's rank bit on its file
// toggled.
BLOCK(E020)
    PUSH(BX);
    PUSH(DX);
    MOV(BX, W(BX + pawn_mask_base));
    ADD(BX, W(DI + square_file_table));
    MOV(DL, B(DI + square_rank_bit));
    XOR(B(BX), DL);
    POP(DX);
    POP(BX);
    JMP_OUT(E000);
END_BLOCK

// Kings: the king of the side to move stands on DI.
BLOCK(E040)
    MOV(W(king_squares), DI);
    JMP_OUT(E000);
END_BLOCK

// Pawns arriving: the code of their kind on DI.
BLOCK(E080)
    MOV(BL, B(DI + pawn_code_by_square_white));
    JMP_OUT(E020);
END_BLOCK

BLOCK(E0A0)
    MOV(BL, B(DI + pawn_code_by_square_black));
    JMP_OUT(E020);
END_BLOCK

// Promotion entries: bit 7 of CL marks the promotion, bits 40h and 01h
// choose the piece (00h queen, 01h rook, 40h bishop, 41h knight).
BLOCK(E0C0)
    OR(CL, 0x80);
    TEST(CL, 0x40);
    JNE(E0E0);
    TEST(CL, 0x01);
    JNE(E0D8);
    SUB(AX, 8);
    MOV(BL, 0x1C);
    JMP_OUT(E000);
LABEL(E0D8)
    MOV(BL, 0x1A);
    JMP_OUT(E020);
LABEL(E0E0)
    TEST(CL, 0x01);
    JNE(E0EA);
    MOV(BL, 0x18);
    JMP_OUT(E000);
LABEL(E0EA)
    MOV(BL, 0x16);
    JMP_OUT(E000);
END_BLOCK

BLOCK(E100)
    OR(CL, 0x80);
    TEST(CL, 0x40);
    JNE(E120);
    TEST(CL, 0x01);
    JNE(E118);
    SUB(AX, 8);
    MOV(BL, 0x2C);
    JMP_OUT(E000);
LABEL(E118)
    MOV(BL, 0x2A);
    JMP_OUT(E020);
LABEL(E120)
    TEST(CL, 0x01);
    JNE(E12A);
    MOV(BL, 0x28);
    JMP_OUT(E000);
LABEL(E12A)
    MOV(BL, 0x26);
    JMP_OUT(E000);
END_BLOCK

// Evaluation routines: the score as it stands, or with a correction term.
BLOCK(E200)
    JMP_OUT(8D08);  // store_eval_and_test_check
END_BLOCK

BLOCK(E210)
    MOV(DX, movegen_model::model_eval_dx);
    JMP_OUT(8CFD);  // move_gives_check
END_BLOCK
