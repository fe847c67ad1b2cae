// The quiet-move generator: the non-captures of the side to move, one per
// call, in the order of the side's move-order list from its last position
// down. BX is the position, also kept in [BP+15A4h] for the callers.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// Pawn pushes onto an empty square; from the start rank also the double
// push. The push that promotes is the capture generator's.
BLOCK(82C1, 82CF, 82DF, 82ED, 82FB, 830B)
    MOV(CL, B(SI + 0x20));  // white pawn on its second rank
    OR(CL, CL);
    JNE_OUT(831F);
    AT(82C8) LEA(DI, SI + 0x20);
    MOV(AX, 0x82CF);
    RET();
LABEL(82CF)
    MOV(CL, B(SI + 0x40));
    OR(CL, CL);
    JNE_OUT(831F);
    AT(82D6) LEA(DI, SI + 0x40);
    MOV(CL, 0x41);
    MOV(AX, 0x831F);
    RET();
LABEL(82DF)
    MOV(CL, B(SI + 0x20));  // other white pawns
    OR(CL, CL);
    JNE_OUT(831F);
    AT(82E6) LEA(DI, SI + 0x20);
    MOV(AX, 0x831F);
    RET();
LABEL(82ED)
    MOV(CL, B(SI - 0x20));  // black pawn on its seventh rank
    OR(CL, CL);
    JNE_OUT(831F);
    AT(82F4) LEA(DI, SI - 0x20);
    MOV(AX, 0x82FB);
    RET();
LABEL(82FB)
    MOV(CL, B(SI - 0x40));
    OR(CL, CL);
    JNE_OUT(831F);
    AT(8302) LEA(DI, SI - 0x40);
    MOV(CL, 0x41);
    MOV(AX, 0x831F);
    RET();
LABEL(830B)
    MOV(CL, B(SI - 0x20));  // other black pawns
    OR(CL, CL);
    JNE_OUT(831F);
    AT(8312) LEA(DI, SI - 0x20);
    MOV(AX, 0x831F);
    RET();
END_BLOCK

// generate_quiet_moves: the piece loop over the move-order list; a
// captured piece (slot square 0) is skipped.
BLOCK(8319, 831F, 833D)
    MOV(BX, W_SS(BP + ply_list_positions + 2));
    JMP(8324);
LOOP_HEAD(831F)
    TEST(BL, 0x1E);
    JE(833D);
LABEL(8324)
    SUB(BX, 2);
    MOV(DI, W(BX + piece_order_lists));
    MOV(SI, W(DI + piece_slot_squares));
    OR(SI, SI);
    JE(831F);
    AT(8333) MOV(W_SS(BP + ply_list_positions), BX);
    MOV(DI, W(SI));
    JMP_IND(W(DI + quiet_dispatch_table));
LABEL(833D)
    STC();
    RET();
END_BLOCK

// Knight: the eight targets onto empty squares. The code of the last three
// lies in the order -24h, -42h, -3Eh; they are visited -24h, -3Eh, -42h.
BLOCK(833F, 834C, 8359, 8366, 8373, 8380, 838D, 839A)
    LEA(DI, SI + 0x1C);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNE(834C);
    AT(8348) MOV(AX, 0x834C);
    RET();
LABEL(834C)
    LEA(DI, SI + 0x24);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNE(8359);
    AT(8355) MOV(AX, 0x8359);
    RET();
LABEL(8359)
    LEA(DI, SI + 0x3E);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNE(8366);
    AT(8362) MOV(AX, 0x8366);
    RET();
LABEL(8366)
    LEA(DI, SI + 0x42);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNE(8373);
    AT(836F) MOV(AX, 0x8373);
    RET();
LABEL(8373)
    LEA(DI, SI - 0x1C);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNE(8380);
    AT(837C) MOV(AX, 0x8380);
    RET();
LABEL(8380)
    LEA(DI, SI - 0x24);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNE(839A);
    AT(8389) MOV(AX, 0x839A);
    RET();
LOOP_HEAD(838D)
    LEA(DI, SI - 0x42);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNE_OUT(831F);
    AT(8396) MOV(AX, 0x831F);
    RET();
LABEL(839A)
    LEA(DI, SI - 0x3E);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNE(838D);
    AT(83A3) MOV(AX, 0x838D);
    RET();
END_BLOCK

// Bishop and queen from 83A7, rook from 83D8: one empty square per call
// along each ray; a resumed call steps on from the DI it handed out. After
// the diagonals only a queen (code bit 2) goes on with the orthogonals.
BLOCK(83A7, 83A9, 83B4, 83BF, 83CA, 83D8, 83DA, 83E5, 83F0, 83FB)
    MOV(DI, SI);
LABEL(83A9)
    ADD(DI, 0x1E);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(8407);
LABEL(83B2)
    MOV(DI, SI);
LABEL(83B4)
    ADD(DI, 0x22);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(840B);
LABEL(83BD)
    MOV(DI, SI);
LABEL(83BF)
    SUB(DI, 0x1E);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(840F);
LABEL(83C8)
    MOV(DI, SI);
LABEL(83CA)
    SUB(DI, 0x22);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(8413);
LABEL(83D3)
    TEST(B(SI), 4);
    JE(8404);
LABEL(83D8)
    MOV(DI, SI);
LABEL(83DA)
    ADD(DI, 2);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(8417);
LABEL(83E3)
    MOV(DI, SI);
LABEL(83E5)
    SUB(DI, 2);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(841B);
LABEL(83EE)
    MOV(DI, SI);
LABEL(83F0)
    ADD(DI, 0x20);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(841F);
LABEL(83F9)
    MOV(DI, SI);
LABEL(83FB)
    SUB(DI, 0x20);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(8423);
LABEL(8404)
    JMP_OUT(831F);
LABEL(8407)
    MOV(AX, 0x83A9);
    RET();
LABEL(840B)
    MOV(AX, 0x83B4);
    RET();
LABEL(840F)
    MOV(AX, 0x83BF);
    RET();
LABEL(8413)
    MOV(AX, 0x83CA);
    RET();
LABEL(8417)
    MOV(AX, 0x83DA);
    RET();
LABEL(841B)
    MOV(AX, 0x83E5);
    RET();
LABEL(841F)
    MOV(AX, 0x83F0);
    RET();
LABEL(8423)
    MOV(AX, 0x83FB);
    RET();
END_BLOCK

// King: castling on the h-side, then on the a-side, each over empty squares
// to a rook (of either colour) on the corner, with the passed square not
// attacked; then the eight steps onto empty squares.
BLOCK(8427, 844B, 8457, 847F, 848B, 8498, 84A5, 84B2, 84BF, 84CC, 84D9, 84E6)
    TEST(B(SI + square_flag_table + 1), CH);
    JE(848B);
    AT(842D) TEST(B_SS(BP + castling_rights), CH);
    JE(8457);
    AT(8433) MOV(CL, B(SI + 2));
    OR(CL, B(SI + 4));
    JNE(8457);
    AT(843B) MOV(AL, B(SI + 6));
    AND(AL, 0xCF);
    CMP(AL, 0x0A);
    JNE(8457);
    AT(8444) PUSH(BX);
    LEA(BX, SI + 2);
    CALL(8CA0, 844B);  // square_attacked_by_opponent
    POP(BX);
    JNE(8457);
    AT(844E) MOV(CL, 0x01);
    LEA(DI, SI + 4);
    MOV(AX, 0x8457);
    RET();
LABEL(8457)
    MOV(AL, B_SS(BP + castling_rights));
    SHL(AL, 2);
    AND(AL, 0x30);
    TEST(AL, CH);
    JE(848B);
    AT(8464) MOV(CL, B(SI - 2));
    OR(CL, B(SI - 4));
    OR(CL, B(SI - 6));
    JNE(848B);
    AT(846F) MOV(AL, B(SI - 8));
    AND(AL, 0xCF);
    CMP(AL, 0x0A);
    JNE(848B);
    AT(8478) PUSH(BX);
    LEA(BX, SI - 2);
    CALL(8CA0, 847F);  // square_attacked_by_opponent
    POP(BX);
    JNE(848B);
    AT(8482) MOV(CL, 0x01);
    LEA(DI, SI - 4);
    MOV(AX, 0x848B);
    RET();
LABEL(848B)
    LEA(DI, SI + 2);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNE(8498);
    AT(8494) MOV(AX, 0x8498);
    RET();
LABEL(8498)
    LEA(DI, SI + 0x1E);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNE(84A5);
    AT(84A1) MOV(AX, 0x84A5);
    RET();
LABEL(84A5)
    LEA(DI, SI + 0x20);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNE(84B2);
    AT(84AE) MOV(AX, 0x84B2);
    RET();
LABEL(84B2)
    LEA(DI, SI + 0x22);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNE(84BF);
    AT(84BB) MOV(AX, 0x84BF);
    RET();
LABEL(84BF)
    LEA(DI, SI - 2);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNE(84CC);
    AT(84C8) MOV(AX, 0x84CC);
    RET();
LABEL(84CC)
    LEA(DI, SI - 0x1E);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNE(84D9);
    AT(84D5) MOV(AX, 0x84D9);
    RET();
LABEL(84D9)
    LEA(DI, SI - 0x20);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNE(84E6);
    AT(84E2) MOV(AX, 0x84E6);
    RET();
LABEL(84E6)
    LEA(DI, SI - 0x22);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNE(84F3);
    AT(84EF) MOV(AX, 0x831F);
    RET();
LABEL(84F3)
    JMP_OUT(831F);
END_BLOCK
