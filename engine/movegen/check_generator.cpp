// generate_checks: captures, promotion pushes and the non-captures that give
// check to the other king K (DS:0F16h), one move per call, CF = 0 with SI,
// DI, CL, the resume IP in AX, the piece's check mask in DH and its slot in
// BX; CF = 1 at the end of the king section, which ends every run.
//
// Between calls BP = check_vector_table - K, so that [BP + T] is the check
// class byte of target T and [BP + T - 642h], [BP + T - 242h] the step and
// attack vector words of T - K. A target T gives check when that byte AND
// DH is not 0.
//
// This file: the driver with its slot loop and discovered-check walk, and
// the six pawn sections with their capture yields.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// Pawns on their start rank and white pawns on ranks 3-6, with the capture
// yields of all three sections below them. A target is a capture when its
// byte TESTed with CH is positive; BH (the slot's high byte) is 0, the
// empty-square comparand.
BLOCK(85FB, 8604, 860D, 8616, 861F, 8628, 8631, 8636, 863B, 8640, 8658, 865D, 8662, 8667, 867F,
      8684, 8689, 869C, 86AA)
    LEA(DI, SI + 0x1E);  // white, second rank, up-left: on to up-right
    MOV(CL, B(DI));
    MOV(AX, 0x8636);
    RET();
LOOP_HEAD(8604)
    LEA(DI, SI - 0x1E);  // black, seventh rank, down-right
    MOV(CL, B(DI));
    MOV(AX, 0x865D);
    RET();
LOOP_HEAD(860D)
    LEA(DI, SI + 0x22);  // white, second rank, up-right: on to the pushes
    MOV(CL, B(DI));
    MOV(AX, 0x863B);
    RET();
LOOP_HEAD(8616)
    LEA(DI, SI - 0x22);  // black, seventh rank, down-left
    MOV(CL, B(DI));
    MOV(AX, 0x8662);
    RET();
LOOP_HEAD(861F)
    LEA(DI, SI + 0x1E);  // white, ranks 3-6, up-left
    MOV(CL, B(DI));
    MOV(AX, 0x8684);
    RET();
LOOP_HEAD(8628)
    LEA(DI, SI + 0x22);  // white, ranks 3-6, up-right
    MOV(CL, B(DI));
    MOV(AX, 0x8689);
    RET();

// White pawn on its second rank: two captures, the single push when it
// checks, the double push when it checks over two empty squares.
LABEL(8631)
    TEST(B(SI + 0x1E), CH);
    JG(85FB);
LABEL(8636)
    TEST(B(SI + 0x22), CH);
    JG(860D);
LABEL(863B)
    TEST(B_SS(BP + SI + 0x20), DH);
    JNZ(869C);
LABEL(8640)
    TEST(B_SS(BP + SI + 0x40), DH);
    JZ_OUT(86C3);
    AT(8645) CMP(B(SI + 0x20), BH);
    JNE_OUT(86C3);
    AT(864A) CMP(B(SI + 0x40), BH);
    JNE_OUT(86C3);
    AT(864F) LEA(DI, SI + 0x40);
    MOV(CL, 0x41);
    MOV(AX, 0x86C3);
    RET();

// Black pawn on its seventh rank: the same, downwards.
LABEL(8658)
    TEST(B(SI - 0x1E), CH);
    JG(8604);
LABEL(865D)
    TEST(B(SI - 0x22), CH);
    JG(8616);
LABEL(8662)
    TEST(B_SS(BP + SI - 0x20), DH);
    JNZ(86AA);
LABEL(8667)
    TEST(B_SS(BP + SI - 0x40), DH);
    JZ_OUT(86C3);
    AT(866C) CMP(B(SI - 0x20), BH);
    JNE_OUT(86C3);
    AT(8671) CMP(B(SI - 0x40), BH);
    JNE_OUT(86C3);
    AT(8676) LEA(DI, SI - 0x40);
    MOV(CL, 0x41);
    MOV(AX, 0x86C3);
    RET();

// White pawn on ranks 3 to 6: two captures, the push when it checks.
LABEL(867F)
    TEST(B(SI + 0x1E), CH);
    JG(861F);
LABEL(8684)
    TEST(B(SI + 0x22), CH);
    JG(8628);
LABEL(8689)
    TEST(B_SS(BP + SI + 0x20), DH);
    JZ_OUT(86C3);
    AT(868E) CMP(B(SI + 0x20), BH);
    JNE_OUT(86C3);
    AT(8693) LEA(DI, SI + 0x20);
    MOV(CL, 0x00);
    MOV(AX, 0x86C3);
    RET();

// The checking single pushes from the start ranks; a blocked one also
// blocks the double push.
LABEL(869C)
    CMP(B(SI + 0x20), BH);
    JNE_OUT(86C3);
    AT(86A1) LEA(DI, SI + 0x20);
    MOV(CL, 0x00);
    MOV(AX, 0x8640);
    RET();
LABEL(86AA)
    CMP(B(SI - 0x20), BH);
    JNE_OUT(86C3);
    AT(86AF) LEA(DI, SI - 0x20);
    MOV(CL, 0x00);
    MOV(AX, 0x8667);
    RET();
END_BLOCK

// The driver: the side's slots from the list end down to its king, a
// captured piece's slot (square 0) skipped. A piece on a line with K gets
// the discovery bits of that line when the first piece behind it, seen
// from K, is an own piece that attacks along the line. Then the section of
// its code. (A block of its own: the dispatch reaches every section by the
// block table.)
BLOCK(86B8, 86C3, 86E1, 8704, 8705, 8707)
    MOV(BX, W_SS(BP + ply_list_positions + 2));
    MOV(BP, check_vector_table);
    SUB(BP, W(king_squares + 2));
LOOP_HEAD(86C3)
    SUB(BX, 2);
    MOV(SI, W(BX + piece_slot_squares));
    OR(SI, SI);
    JZ(86C3);
    AT(86CE) MOV(DI, W(SI));
    MOV(DH, B(DI + check_mask_tables));
    MOV(AX, W_SS(BP + SI - 0x642));  // step_vector_table: the unit step from K to SI
    OR(AX, AX);
    JZ(8705);
    AT(86DC) PUSH(BX);
    MOV(DI, W(king_squares + 2));
LOOP_HEAD(86E1)
    ADD(DI, AX);
    CMP(B(DI), BH);
    JE(86E1);
    AT(86E7) CMP(DI, SI);
    JE(86E1);
    AT(86EB) MOV(BX, W(DI));
    TEST(BL, CH);  // a piece of the other side, or the border
    JNZ(8704);
    AT(86F1) MOV(AL, B(BX + line_mask_table));
    MOV(BL, B_SS(BP + DI - 0x242));  // attack_vector_table of DI - K: the line class
    TEST(AL, BL);
    JZ(8704);
    AT(86FD) AND(BL, 0x0F);
    OR(DH, B(BX + check_discovery_masks));
LABEL(8704)
    POP(BX);
LABEL(8705)
    MOV(DI, W(SI));
LABEL(8707)
    JMP_IND(W(DI + check_dispatch_table));
END_BLOCK

// Black pawns on ranks 6 to 3 and pawns on their seventh rank, with their
// capture yields; the empty section.
BLOCK(870B, 8710, 8715, 8728, 872D, 8732, 8740, 8745, 874A, 8758, 875B, 8764, 876D, 8776, 877F,
      8788)
    TEST(B(SI - 0x1E), CH);  // black pawn on ranks 6 to 3
    JG(876D);
LABEL(8710)
    TEST(B(SI - 0x22), CH);
    JG(8776);
LABEL(8715)
    TEST(B_SS(BP + SI - 0x20), DH);
    JZ_OUT(86C3);
    AT(871A) CMP(B(SI - 0x20), BH);
    JNE_OUT(86C3);
    AT(871F) LEA(DI, SI - 0x20);
    MOV(CL, 0x00);
    MOV(AX, 0x86C3);
    RET();

// Pawns on their seventh rank: two captures (the victim's code alone), then
// the queen promotion push onto an empty square, checking or not.
LABEL(8728)
    TEST(B(SI + 0x1E), CH);
    JG(875B);
LABEL(872D)
    TEST(B(SI + 0x22), CH);
    JG(8764);
LABEL(8732)
    CMP(B(SI + 0x20), BH);
    JNE_OUT(86C3);
    AT(8737) LEA(DI, SI + 0x20);
    MOV(CL, 0x80);
    MOV(AX, 0x86C3);
    RET();
LABEL(8740)
    TEST(B(SI - 0x1E), CH);
    JG(877F);
LABEL(8745)
    TEST(B(SI - 0x22), CH);
    JG(8788);
LABEL(874A)
    CMP(B(SI - 0x20), BH);
    JNE(8758);  // 86C3 is beyond a short jump from here
    AT(874F) LEA(DI, SI - 0x20);
    MOV(CL, 0x80);
    MOV(AX, 0x86C3);
    RET();

// The empty section: no code is sent here.
LABEL(8758)
    JMP_OUT(86C3);

LABEL(875B)
    LEA(DI, SI + 0x1E);  // white, seventh rank
    MOV(CL, B(DI));
    MOV(AX, 0x872D);
    RET();
LABEL(8764)
    LEA(DI, SI + 0x22);
    MOV(CL, B(DI));
    MOV(AX, 0x8732);
    RET();
LABEL(876D)
    LEA(DI, SI - 0x1E);  // black, ranks 6-3
    MOV(CL, B(DI));
    MOV(AX, 0x8710);
    RET();
LABEL(8776)
    LEA(DI, SI - 0x22);
    MOV(CL, B(DI));
    MOV(AX, 0x8715);
    RET();
LABEL(877F)
    LEA(DI, SI - 0x1E);  // black, second rank
    MOV(CL, B(DI));
    MOV(AX, 0x8745);
    RET();
LABEL(8788)
    LEA(DI, SI - 0x22);
    MOV(CL, B(DI));
    MOV(AX, 0x874A);
    RET();
END_BLOCK
