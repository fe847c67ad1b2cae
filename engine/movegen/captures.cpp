// The capture generator and the en passant generator: one move per call,
// CF = 0 with SI, DI, CL and the resume IP in AX; CF = 1 when exhausted.
// Pieces come from the list end down to the king, each through its section
// of capture_dispatch_table; the king's section ends in the en passant tail.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// Pawn sections with the yields of their first targets below them. A target
// is a capture when its byte TESTed with CH is positive (10h or 20h).
BLOCK(7FB3, 7FBC, 7FC5, 7FCE, 7FD7, 7FE0, 7FE9, 7FEE, 7FFC, 8001, 8006, 8014, 8019, 8027, 802C,
      8031)
    LEA(DI, SI + 0x1E);  // white, up-left: on to up-right
    MOV(CL, B(DI));
    MOV(AX, 0x7FEE);
    RET();
LOOP_HEAD(7FBC)
    LEA(DI, SI + 0x1E);  // white on its seventh rank, up-left
    MOV(CL, B(DI));
    MOV(AX, 0x8001);
    RET();
LOOP_HEAD(7FC5)
    LEA(DI, SI + 0x22);  // white on its seventh rank, up-right: on to the push
    MOV(CL, B(DI));
    MOV(AX, 0x8006);
    RET();
LOOP_HEAD(7FCE)
    LEA(DI, SI - 0x1E);  // black, down-right
    MOV(CL, B(DI));
    MOV(AX, 0x8019);
    RET();
LOOP_HEAD(7FD7)
    LEA(DI, SI - 0x1E);  // black on its second rank, down-right
    MOV(CL, B(DI));
    MOV(AX, 0x802C);
    RET();
LOOP_HEAD(7FE0)
    LEA(DI, SI - 0x22);  // black on its second rank, down-left: on to the push
    MOV(CL, B(DI));
    MOV(AX, 0x8031);
    RET();

// White pawn below its seventh rank.
LABEL(7FE9)
    TEST(B(SI + 0x1E), CH);
    JG(7FB3);
LABEL(7FEE)
    TEST(B(SI + 0x22), CH);
    JLE_OUT(8043);
    AT(7FF3) LEA(DI, SI + 0x22);
    MOV(CL, B(DI));
    MOV(AX, 0x8043);
    RET();

// White pawn on its seventh rank: two captures, then the queen promotion
// push onto an empty square (BH, the slot's high byte, is 0).
LABEL(7FFC)
    TEST(B(SI + 0x1E), CH);
    JG(7FBC);
LABEL(8001)
    TEST(B(SI + 0x22), CH);
    JG(7FC5);
LABEL(8006)
    CMP(B(SI + 0x20), BH);
    JNE_OUT(8043);
    AT(800B) LEA(DI, SI + 0x20);
    MOV(CL, 0x80);
    MOV(AX, 0x8043);
    RET();

// Black pawn above its second rank.
LABEL(8014)
    TEST(B(SI - 0x1E), CH);
    JG(7FCE);
LABEL(8019)
    TEST(B(SI - 0x22), CH);
    JLE_OUT(8043);
    AT(801E) LEA(DI, SI - 0x22);
    MOV(CL, B(DI));
    MOV(AX, 0x8043);
    RET();

// Black pawn on its second rank.
LABEL(8027)
    TEST(B(SI - 0x1E), CH);
    JG(7FD7);
LABEL(802C)
    TEST(B(SI - 0x22), CH);
    JG(7FE0);
LABEL(8031)
    CMP(B(SI - 0x20), BH);
    JNE_OUT(8043);
    AT(8036) LEA(DI, SI - 0x20);
    MOV(CL, 0x80);
    MOV(AX, 0x8043);
    RET();
END_BLOCK

// generate_captures: the slot loop from the list end down; a captured
// piece's slot (square 0) is skipped. The king's section never comes back.
BLOCK(803F, 8043)
    MOV(BX, W_SS(BP + ply_list_positions + 2));
LOOP_HEAD(8043)
    SUB(BX, 2);
    MOV(SI, W(BX + piece_slot_squares));
    OR(SI, SI);
    JE(8043);
    AT(804E) MOV(DI, W(SI));
    JMP_IND(W(DI + capture_dispatch_table));
END_BLOCK

// Knight: eight targets, each with its own resume IP.
BLOCK(8054, 8059, 805E, 8063, 8068, 806D, 8072, 8077)
    TEST(B(SI + 0x1C), CH);
    JG(8085);
LABEL(8059)
    TEST(B(SI + 0x24), CH);
    JG(808E);
LABEL(805E)
    TEST(B(SI + 0x3E), CH);
    JG(8097);
LABEL(8063)
    TEST(B(SI + 0x42), CH);
    JG(80A0);
LABEL(8068)
    TEST(B(SI - 0x1C), CH);
    JG(80A9);
LABEL(806D)
    TEST(B(SI - 0x24), CH);
    JG(80B2);
LABEL(8072)
    TEST(B(SI - 0x3E), CH);
    JG(80BB);
LABEL(8077)
    TEST(B(SI - 0x42), CH);
    JLE_OUT(8043);
    AT(807C) LEA(DI, SI - 0x42);
    MOV(CL, B(DI));
    MOV(AX, 0x8043);
    RET();
LABEL(8085)
    LEA(DI, SI + 0x1C);
    MOV(CL, B(DI));
    MOV(AX, 0x8059);
    RET();
LABEL(808E)
    LEA(DI, SI + 0x24);
    MOV(CL, B(DI));
    MOV(AX, 0x805E);
    RET();
LABEL(8097)
    LEA(DI, SI + 0x3E);
    MOV(CL, B(DI));
    MOV(AX, 0x8063);
    RET();
LABEL(80A0)
    LEA(DI, SI + 0x42);
    MOV(CL, B(DI));
    MOV(AX, 0x8068);
    RET();
LABEL(80A9)
    LEA(DI, SI - 0x1C);
    MOV(CL, B(DI));
    MOV(AX, 0x806D);
    RET();
LABEL(80B2)
    LEA(DI, SI - 0x24);
    MOV(CL, B(DI));
    MOV(AX, 0x8072);
    RET();
LABEL(80BB)
    LEA(DI, SI - 0x3E);
    MOV(CL, B(DI));
    MOV(AX, 0x8077);
    RET();
END_BLOCK

// Bishop: rays +1Eh, +22h, -1Eh, -22h. A ray runs over empty squares to the
// first occupied one, which is a capture when it holds a piece of the side
// not to move; a resumed call starts the next ray.
BLOCK(80C4, 80C6, 80D3, 80D5, 80E2, 80E4, 80F1, 80F3)
    MOV(DI, SI);
LOOP_HEAD(80C6)
    ADD(DI, 0x1E);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(80C6);
    TEST(CL, CH);
    JG(8103);
LABEL(80D3)
    MOV(DI, SI);
LOOP_HEAD(80D5)
    ADD(DI, 0x22);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(80D5);
    TEST(CL, CH);
    JG(8107);
LABEL(80E2)
    MOV(DI, SI);
LOOP_HEAD(80E4)
    SUB(DI, 0x1E);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(80E4);
    TEST(CL, CH);
    JG(810B);
LABEL(80F1)
    MOV(DI, SI);
LOOP_HEAD(80F3)
    SUB(DI, 0x22);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(80F3);
    TEST(CL, CH);
    JG(810F);
    AT(8100) JMP_OUT(8043);
LABEL(8103)
    MOV(AX, 0x80D3);
    RET();
LABEL(8107)
    MOV(AX, 0x80E2);
    RET();
LABEL(810B)
    MOV(AX, 0x80F1);
    RET();
LABEL(810F)
    MOV(AX, 0x8043);
    RET();
END_BLOCK

// Rook: rays +2, -2, +20h, -20h.
BLOCK(8113, 8115, 8122, 8124, 8131, 8133, 8140, 8142)
    MOV(DI, SI);
LOOP_HEAD(8115)
    ADD(DI, 2);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(8115);
    TEST(CL, CH);
    JG(8152);
LABEL(8122)
    MOV(DI, SI);
LOOP_HEAD(8124)
    SUB(DI, 2);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(8124);
    TEST(CL, CH);
    JG(8156);
LABEL(8131)
    MOV(DI, SI);
LOOP_HEAD(8133)
    ADD(DI, 0x20);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(8133);
    TEST(CL, CH);
    JG(815A);
LABEL(8140)
    MOV(DI, SI);
LOOP_HEAD(8142)
    SUB(DI, 0x20);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(8142);
    TEST(CL, CH);
    JG(815E);
    AT(814F) JMP_OUT(8043);
LABEL(8152)
    MOV(AX, 0x8122);
    RET();
LABEL(8156)
    MOV(AX, 0x8131);
    RET();
LABEL(815A)
    MOV(AX, 0x8140);
    RET();
LABEL(815E)
    MOV(AX, 0x8043);
    RET();
END_BLOCK

// Queen: the bishop's rays, then the rook's.
BLOCK(8162, 8164, 8171, 8173, 8180, 8182, 818F, 8191, 819E, 81A0, 81AD, 81AF, 81BC, 81BE, 81CB,
      81CD)
    MOV(DI, SI);
LOOP_HEAD(8164)
    ADD(DI, 0x1E);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(8164);
    TEST(CL, CH);
    JG(81DD);
LABEL(8171)
    MOV(DI, SI);
LOOP_HEAD(8173)
    ADD(DI, 0x22);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(8173);
    TEST(CL, CH);
    JG(81E1);
LABEL(8180)
    MOV(DI, SI);
LOOP_HEAD(8182)
    SUB(DI, 0x1E);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(8182);
    TEST(CL, CH);
    JG(81E5);
LABEL(818F)
    MOV(DI, SI);
LOOP_HEAD(8191)
    SUB(DI, 0x22);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(8191);
    TEST(CL, CH);
    JG(81E9);
LABEL(819E)
    MOV(DI, SI);
LOOP_HEAD(81A0)
    ADD(DI, 2);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(81A0);
    TEST(CL, CH);
    JG(81ED);
LABEL(81AD)
    MOV(DI, SI);
LOOP_HEAD(81AF)
    SUB(DI, 2);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(81AF);
    TEST(CL, CH);
    JG(81F1);
LABEL(81BC)
    MOV(DI, SI);
LOOP_HEAD(81BE)
    ADD(DI, 0x20);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(81BE);
    TEST(CL, CH);
    JG(81F5);
LABEL(81CB)
    MOV(DI, SI);
LOOP_HEAD(81CD)
    SUB(DI, 0x20);
    MOV(CL, B(DI));
    OR(CL, CL);
    JE(81CD);
    TEST(CL, CH);
    JG(81F9);
    AT(81DA) JMP_OUT(8043);
LABEL(81DD)
    MOV(AX, 0x8171);
    RET();
LABEL(81E1)
    MOV(AX, 0x8180);
    RET();
LABEL(81E5)
    MOV(AX, 0x818F);
    RET();
LABEL(81E9)
    MOV(AX, 0x819E);
    RET();
LABEL(81ED)
    MOV(AX, 0x81AD);
    RET();
LABEL(81F1)
    MOV(AX, 0x81BC);
    RET();
LABEL(81F5)
    MOV(AX, 0x81CB);
    RET();
LABEL(81F9)
    MOV(AX, 0x8043);
    RET();
END_BLOCK

// King: the yields of its eight targets, the targets, then the en passant
// tail, which ends the generation.
BLOCK(81FD, 8206, 820F, 8218, 8221, 822A, 8233, 823C, 8245, 824A, 824F, 8254, 8259, 825E, 8263,
      8268, 826D, 8274)
    LEA(DI, SI + 2);
    MOV(CL, B(DI));
    MOV(AX, 0x824A);
    RET();
LOOP_HEAD(8206)
    LEA(DI, SI + -2);
    MOV(CL, B(DI));
    MOV(AX, 0x824F);
    RET();
LOOP_HEAD(820F)
    LEA(DI, SI + 0x20);
    MOV(CL, B(DI));
    MOV(AX, 0x8254);
    RET();
LOOP_HEAD(8218)
    LEA(DI, SI - 0x20);
    MOV(CL, B(DI));
    MOV(AX, 0x8259);
    RET();
LOOP_HEAD(8221)
    LEA(DI, SI + 0x1E);
    MOV(CL, B(DI));
    MOV(AX, 0x825E);
    RET();
LOOP_HEAD(822A)
    LEA(DI, SI + 0x22);
    MOV(CL, B(DI));
    MOV(AX, 0x8263);
    RET();
LOOP_HEAD(8233)
    LEA(DI, SI - 0x1E);
    MOV(CL, B(DI));
    MOV(AX, 0x8268);
    RET();
LOOP_HEAD(823C)
    LEA(DI, SI - 0x22);
    MOV(CL, B(DI));
    MOV(AX, 0x826D);
    RET();
LABEL(8245)
    TEST(B(SI + 2), CH);
    JG(81FD);
LABEL(824A)
    TEST(B(SI - 2), CH);
    JG(8206);
LABEL(824F)
    TEST(B(SI + 0x20), CH);
    JG(820F);
LABEL(8254)
    TEST(B(SI - 0x20), CH);
    JG(8218);
LABEL(8259)
    TEST(B(SI + 0x1E), CH);
    JG(8221);
LABEL(825E)
    TEST(B(SI + 0x22), CH);
    JG(822A);
LABEL(8263)
    TEST(B(SI - 0x1E), CH);
    JG(8233);
LABEL(8268)
    TEST(B(SI - 0x22), CH);
    JG(823C);
// En passant tail: only after the opponent's double pawn push.
LABEL(826D)
    CMP(B_SS(BP + ply_ecx_record), 0x41);
    JE_OUT(8276);
LABEL(8274)
    STC();
    RET();
END_BLOCK

// generate_en_passant: the pawns of kind 1 beside the pawn that has just
// stepped twice, the lower file first; DI is the square it passed.
BLOCK(8276, 8287, 828C, 828E, 829F, 82B0)
    MOV(SI, W_SS(BP + ply_last_move_squares + 2));
    MOV(CL, CH);
    AND(CL, 0x30);
    XOR(CL, 0x32);
    AT(8282) CMP(B(SI - 2), CL);
    JE(829F);
LOOP_HEAD(8287)
    CMP(B(SI + 2), CL);
    JE(82B0);
LABEL(828C)
    STC();
    RET();
LABEL(828E)
    ADD(SI, 2);
    MOV(BP, W(ply_pointer));
    MOV(CL, CH);
    AND(CL, 0x30);
    XOR(CL, 0x32);
    JMP(8287);
LABEL(829F)
    MOV(DI, W_SS(BP + ply_last_move_squares));
    ADD(DI, SI);
    SHR(DI, 1);
    MOV(CL, 0x40);
    SUB(SI, 2);
    MOV(AX, 0x828E);
    RET();
LABEL(82B0)
    MOV(DI, W_SS(BP + ply_last_move_squares));
    ADD(DI, SI);
    SHR(DI, 1);
    MOV(CL, 0x40);
    ADD(SI, 2);
    MOV(AX, 0x8274);
    RET();
END_BLOCK
