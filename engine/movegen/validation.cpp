// Move validation: whether a move from SI to DI is possible in the
// position (not whether it leaves the own king attacked), and its move
// flags in CL. The piece's mask ANDed with the vector of SI - DI and
// shifted left by one gives the kind of move: CF the contact bit 15, AH
// bits 1-4 the pawn steps (8-11), SF castling (14), AH 60h the double step.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// validate_move; its capture branch lies below the entry at 8E4C.
BLOCK(8E90, 8E4C, 8E72, 8E7E, 8E8E, 8EB8, 8ED5, 8ED9, 8EE6, 8EF1, 8EFE, 8F29, 8F2E, 8F54, 8F59)
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(8E4C);
    AT(8E96) MOV(BX, W(SI));
    OR(BL, BL);
    JZ(8F59);
    AT(8E9C) TEST(BL, CH);
    JNZ(8F59);
    AT(8EA0) MOV(AX, W(BX + move_mask_table));
    MOV(BX, SI);
    SUB(BX, DI);
    AND(AX, W(BX + attack_vector_table));
    SHL(AX, 1);
    JZ(8F59);
    AT(8EB0) JNC(8ED9);
    // Contact: a step, a pawn's step forward, or a pawn's diagonal that is
    // only an en passant capture.
    AT(8EB2) TEST(AH, 0x1E);
    JNZ(8EB8);
    AT(8EB7) RET();
LABEL(8EB8)
    TEST(AH, 0x18);
    JZ(8ED5);
    AT(8EBD) CMP(B_SS(BP + ply_ecx_record), 0x41);
    JNZ(8F59);
    AT(8EC4) MOV(AX, W_SS(BP + ply_last_move_squares));
    ADD(AX, W_SS(BP + ply_last_move_squares + 2));
    SHR(AX, 1);
    CMP(AX, DI);
    JNZ(8F59);
    AT(8ED2) MOV(CL, 0x40);
    RET();
LABEL(8ED5)
    TEST(B(SI), 0x04);
    RET();
    // No contact: castling, a double step, or a line move.
LABEL(8ED9)
    JS(8EFE);
    AT(8EDB) TEST(AH, 0x60);
    JNZ(8EF1);
    AT(8EE0) MOV(AX, W(BX + step_vector_table));
    MOV(BX, DI);
LOOP_HEAD(8EE6)
    ADD(BX, AX);
    CMP(B(BX), CL);
    JZ(8EE6);
    AT(8EEC) CMP(BX, SI);
    JNZ(8F59);
    AT(8EF0) RET();
LABEL(8EF1)
    MOV(BX, SI);
    ADD(BX, DI);
    SHR(BX, 1);
    CMP(B(BX), CL);
    JNZ(8F59);
    AT(8EFB) MOV(CL, 0x41);
    RET();
    // Castling: from the king's home square, not in check, the right, the
    // squares up to the rook empty, a rook in the corner, the square passed
    // not attacked.
LABEL(8EFE)
    TEST(B(SI + square_flag_table + 1), CH);
    JZ(8F59);
    AT(8F04) CMP(B_SS(BP + ply_check_info + 1), 0);
    JNZ(8F59);
    AT(8F0B) CMP(SI, DI);
    JA(8F2E);
    AT(8F0F) TEST(B_SS(BP + castling_rights), CH);
    JZ(8F59);
    AT(8F15) CMP(B(SI + 2), CL);
    JNZ(8F59);
    AT(8F1A) MOV(AL, B(SI + 6));
    AND(AL, 0xCF);
    CMP(AL, 0x0A);
    JNZ(8F59);
    AT(8F23) LEA(BX, SI + 2);
    CALL(8CA0, 8F29);
    JNZ(8F59);
    AT(8F2B) MOV(CL, 0x01);
    RET();
LABEL(8F2E)
    MOV(AL, B_SS(BP + castling_rights));
    SHL(AL, 2);
    AND(AL, 0x30);
    TEST(AL, CH);
    JZ(8F59);
    AT(8F3B) CMP(B(SI - 2), CL);
    JNZ(8F59);
    AT(8F40) CMP(B(SI - 6), CL);
    JNZ(8F59);
    AT(8F45) MOV(AL, B(SI - 8));
    AND(AL, 0xCF);
    CMP(AL, 0x0A);
    JNZ(8F59);
    AT(8F4E) LEA(BX, SI - 2);
    CALL(8CA0, 8F54);
    JNZ(8F59);
    AT(8F56) MOV(CL, 0x01);
    RET();
LABEL(8F59)
    STC();
    RET();
    // The capture branch, reached from the entry (CL = the byte on DI).
LOOP_HEAD(8E4C)
    TEST(CL, CH);
    JLE(8E8E);
    AT(8E50) MOV(BX, W(SI));
    OR(BL, BL);
    JZ(8E8E);
    AT(8E56) TEST(BL, CH);
    JNZ(8E8E);
    AT(8E5A) MOV(AX, W(BX + capture_mask_table));
    MOV(BX, SI);
    SUB(BX, DI);
    AND(AX, W(BX + attack_vector_table));
    SHL(AX, 1);
    JZ(8E8E);
    AT(8E6A) JC(8E7E);
    AT(8E6C) MOV(AX, W(BX + step_vector_table));
    MOV(BX, DI);
LOOP_HEAD(8E72)
    ADD(BX, AX);
    CMP(B(BX), 0);
    JZ(8E72);
    AT(8E79) CMP(BX, SI);
    JNZ(8E8E);
LABEL(8E7E)
    OR(SI, SI);
    RET();
LABEL(8E8E)
    STC();
    RET();
END_BLOCK

// validate_move_ep: captures, a pawn's step, and en passant only.
BLOCK(8F68, 8F94, 8FA0, 8FA3, 8FC3, 8FDB)
    MOV(CL, B(DI));
    OR(CL, CL);
    JZ(8FA3);
    AT(8F6E) TEST(CL, CH);
    JLE(8FDB);
    AT(8F72) MOV(BX, W(SI));
    OR(BL, BL);
    JZ(8FDB);
    AT(8F78) TEST(BL, CH);
    JNZ(8FDB);
    AT(8F7C) MOV(DX, W(BX + capture_mask_table));
    MOV(BX, SI);
    SUB(BX, DI);
    AND(DX, W(BX + attack_vector_table));
    SHL(DX, 1);
    JZ(8FDB);
    AT(8F8C) JC(8FA0);
    AT(8F8E) MOV(DX, W(BX + step_vector_table));
    MOV(BX, DI);
LOOP_HEAD(8F94)
    ADD(BX, DX);
    CMP(B(BX), 0);
    JZ(8F94);
    AT(8F9B) CMP(BX, SI);
    JNZ(8FDB);
    AT(8F9F) RET();
LABEL(8FA0)
    OR(SI, SI);
    RET();
LABEL(8FA3)
    MOV(BX, W(SI));
    OR(BL, BL);
    JZ(8FDB);
    AT(8FA9) TEST(BL, CH);
    JNZ(8FDB);
    AT(8FAD) MOV(DX, W(BX + en_passant_mask_table));
    MOV(BX, SI);
    SUB(BX, DI);
    MOV(AX, W(BX + attack_vector_table));
    TEST(DX, AX);
    JZ(8FDB);
    AT(8FBD) TEST(AH, 0x03);
    JZ(8FC3);
    AT(8FC2) RET();
LABEL(8FC3)
    CMP(B_SS(BP + ply_ecx_record), 0x41);
    JNZ(8FDB);
    AT(8FCA) MOV(AX, W_SS(BP + ply_last_move_squares));
    ADD(AX, W_SS(BP + ply_last_move_squares + 2));
    SHR(AX, 1);
    CMP(AX, DI);
    JNZ(8FDB);
    AT(8FD8) MOV(CL, 0x40);
    RET();
LABEL(8FDB)
    STC();
    RET();
END_BLOCK
