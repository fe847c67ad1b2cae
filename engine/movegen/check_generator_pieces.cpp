// generate_checks: the knight, bishop, rook and queen sections. A target
// is a capture when its byte TESTed with CH is positive, and gives check
// when its check_vector_table byte [BP + T] AND DH is not 0.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// Knight: eight targets, +24h, +42h, +1Ch, +3Eh, -24h, -42h, -1Ch, -3Eh, each
// with its own resume IP; a capture, or a quiet check, per target.
BLOCK(8791, 879A, 87A7, 87B0, 87BD, 87C6, 87D3, 87DD, 87E7, 87F1, 87FB, 8805, 880F, 8819, 8823,
      8826, 882F, 8838, 8841, 884A, 8853, 8860, 886D, 887A, 8887)
    LEA(DI, SI + 0x24);  // the capture and quiet yields of the first three targets
    MOV(CL, B(DI));
    MOV(AX, 0x87DD);
    RET();
LOOP_HEAD(879A)
    LEA(DI, SI + 0x24);  // a quiet yield refuses an occupied square or the border
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(87DD);
    AT(87A3) MOV(AX, 0x87DD);
    RET();
LOOP_HEAD(87A7)
    LEA(DI, SI + 0x42);
    MOV(CL, B(DI));
    MOV(AX, 0x87E7);
    RET();
LOOP_HEAD(87B0)
    LEA(DI, SI + 0x42);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(87E7);
    AT(87B9) MOV(AX, 0x87E7);
    RET();
LOOP_HEAD(87BD)
    LEA(DI, SI + 0x1C);
    MOV(CL, B(DI));
    MOV(AX, 0x87F1);
    RET();
LOOP_HEAD(87C6)
    LEA(DI, SI + 0x1C);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(87F1);
    AT(87CF) MOV(AX, 0x87F1);
    RET();
// The section: per target a capture test, then a check test.
LABEL(87D3)
    TEST(B(SI + 0x24), CH);
    JG(8791);
    AT(87D8) TEST(B_SS(BP + SI + 0x24), DH);
    JNZ(879A);
LABEL(87DD)
    TEST(B(SI + 0x42), CH);
    JG(87A7);
    AT(87E2) TEST(B_SS(BP + SI + 0x42), DH);
    JNZ(87B0);
LABEL(87E7)
    TEST(B(SI + 0x1C), CH);
    JG(87BD);
    AT(87EC) TEST(B_SS(BP + SI + 0x1C), DH);
    JNZ(87C6);
LABEL(87F1)
    TEST(B(SI + 0x3E), CH);
    JG(8826);
    AT(87F6) TEST(B_SS(BP + SI + 0x3E), DH);
    JNZ(8853);
LOOP_HEAD(87FB)
    TEST(B(SI - 0x24), CH);
    JG(882F);
    AT(8800) TEST(B_SS(BP + SI - 0x24), DH);
    JNZ(8860);
LOOP_HEAD(8805)
    TEST(B(SI - 0x42), CH);
    JG(8838);
    AT(880A) TEST(B_SS(BP + SI - 0x42), DH);
    JNZ(886D);
LOOP_HEAD(880F)
    TEST(B(SI - 0x1C), CH);
    JG(8841);
    AT(8814) TEST(B_SS(BP + SI - 0x1C), DH);
    JNZ(887A);
LOOP_HEAD(8819)
    TEST(B(SI - 0x3E), CH);
    JG(884A);
    AT(881E) TEST(B_SS(BP + SI - 0x3E), DH);
    JNZ(8887);
LOOP_HEAD(8823)
    JMP_OUT(86C3);
// Capture yields of the last five targets.
LABEL(8826)
    LEA(DI, SI + 0x3E);
    MOV(CL, B(DI));
    MOV(AX, 0x87FB);
    RET();
LABEL(882F)
    LEA(DI, SI - 0x24);
    MOV(CL, B(DI));
    MOV(AX, 0x8805);
    RET();
LABEL(8838)
    LEA(DI, SI - 0x42);
    MOV(CL, B(DI));
    MOV(AX, 0x880F);
    RET();
LABEL(8841)
    LEA(DI, SI - 0x1C);
    MOV(CL, B(DI));
    MOV(AX, 0x8819);
    RET();
LABEL(884A)
    LEA(DI, SI - 0x3E);
    MOV(CL, B(DI));
    MOV(AX, 0x86C3);
    RET();
// Quiet yields of the last five targets.
LABEL(8853)
    LEA(DI, SI + 0x3E);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(87FB);
    AT(885C) MOV(AX, 0x87FB);
    RET();
LABEL(8860)
    LEA(DI, SI - 0x24);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(8805);
    AT(8869) MOV(AX, 0x8805);
    RET();
LABEL(886D)
    LEA(DI, SI - 0x42);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(880F);
    AT(8876) MOV(AX, 0x880F);
    RET();
LABEL(887A)
    LEA(DI, SI - 0x1C);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(8819);
    AT(8883) MOV(AX, 0x8819);
    RET();
LABEL(8887)
    LEA(DI, SI - 0x3E);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(8823);  // on to 8823's JMP 86C3
    AT(8890) MOV(AX, 0x86C3);
    RET();
END_BLOCK

// Bishop, rook and queen: ray by ray, every checking empty square from the
// piece outward (resumed at the ray's step IP with DI the square handed
// out), then the capture that ends the ray (resumed at the next ray).
BLOCK(8894, 8896, 88A6, 88B0, 88C1, 88C2, 88C3, 88C7, 88CB, 88CD, 88DF, 88E3, 88E7, 88E9, 88FB,
      88FF, 8903, 8905, 8917, 891B, 891F, 8922, 8924, 8937, 893B, 893F, 8941, 8954, 8958, 895C,
      895E, 8971, 8975, 8979, 897B, 898E, 8992, 8996, 8999, 899B, 89AE, 89B2, 89B6, 89B8, 89CB,
      89CF, 89D3, 89D5, 89E8, 89EC, 89F0, 89F2, 8A05, 8A09, 8A0D, 8A0F, 8A22, 8A26, 8A2A, 8A2C,
      8A3F, 8A43, 8A47, 8A49, 8A5C, 8A60, 8A64, 8A66, 8A79, 8A7D, 8A81)
    MOV(DI, SI);  // bishop, ray +1Eh
LOOP_HEAD(8896)
    ADD(DI, 0x1E);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(88C7);
    AT(889F) TEST(B_SS(BP + DI), DH);
    JZ(8896);
    AT(88A3) MOV(AX, 0x8896);
// The path test of the three sections: a masked class of 0Ch or more is a
// discovered check; below it the square checks along a line through K when
// the squares towards K are empty. A blocked square continues its ray at AX.
LOOP_HEAD(88A6)
    MOV(DL, B_SS(BP + DI));
    AND(DL, DH);
    CMP(DL, 0x0C);
    JAE(88C2);  // a discovered check: no path to test
    AT(88AF) PUSH(DI);
LOOP_HEAD(88B0)
    SUB(DI, W_SS(BP + DI - 0x642));  // one step towards K
    CMP(DI, W(king_squares + 2));
    JE(88C1);
    AT(88BA) CMP(B(DI), BH);
    JE(88B0);
    AT(88BE) POP(DI);
    JMP_IND(AX);  // blocked: the ray goes on
LABEL(88C1)
    POP(DI);
LABEL(88C2)
    RET();
LOOP_HEAD(88C3)
    MOV(AX, 0x88CB);
    RET();
LABEL(88C7)
    TEST(CL, CH);
    JG(88C3);
LABEL(88CB)
    MOV(DI, SI);  // ray +22h
LOOP_HEAD(88CD)
    ADD(DI, 0x22);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(88E3);
    AT(88D6) TEST(B_SS(BP + DI), DH);
    JZ(88CD);
    AT(88DA) MOV(AX, 0x88CD);
    JMP(88A6);
LOOP_HEAD(88DF)
    MOV(AX, 0x88E7);
    RET();
LABEL(88E3)
    TEST(CL, CH);
    JG(88DF);
LABEL(88E7)
    MOV(DI, SI);  // ray -1Eh
LOOP_HEAD(88E9)
    SUB(DI, 0x1E);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(88FF);
    AT(88F2) TEST(B_SS(BP + DI), DH);
    JZ(88E9);
    AT(88F6) MOV(AX, 0x88E9);
    JMP(88A6);
LOOP_HEAD(88FB)
    MOV(AX, 0x8903);
    RET();
LABEL(88FF)
    TEST(CL, CH);
    JG(88FB);
LABEL(8903)
    MOV(DI, SI);  // ray -22h
LOOP_HEAD(8905)
    SUB(DI, 0x22);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(891B);
    AT(890E) TEST(B_SS(BP + DI), DH);
    JZ(8905);
    AT(8912) MOV(AX, 0x8905);
    JMP(88A6);
LOOP_HEAD(8917)
    MOV(AX, 0x86C3);
    RET();
LABEL(891B)
    TEST(CL, CH);
    JG(8917);
LABEL(891F)
    JMP_OUT(86C3);
// Rook: rays +20h, -20h, +2, -2.
LABEL(8922)
    MOV(DI, SI);  // rook, ray +20h
LOOP_HEAD(8924)
    ADD(DI, 0x20);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(893B);
    AT(892D) TEST(B_SS(BP + DI), DH);
    JZ(8924);
    AT(8931) MOV(AX, 0x8924);
    JMP(88A6);
LOOP_HEAD(8937)
    MOV(AX, 0x893F);
    RET();
LABEL(893B)
    TEST(CL, CH);
    JG(8937);
LABEL(893F)
    MOV(DI, SI);  // ray -20h
LOOP_HEAD(8941)
    SUB(DI, 0x20);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(8958);
    AT(894A) TEST(B_SS(BP + DI), DH);
    JZ(8941);
    AT(894E) MOV(AX, 0x8941);
    JMP(88A6);
LOOP_HEAD(8954)
    MOV(AX, 0x895C);
    RET();
LABEL(8958)
    TEST(CL, CH);
    JG(8954);
LABEL(895C)
    MOV(DI, SI);  // ray +2
LOOP_HEAD(895E)
    ADD(DI, 2);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(8975);
    AT(8967) TEST(B_SS(BP + DI), DH);
    JZ(895E);
    AT(896B) MOV(AX, 0x895E);
    JMP(88A6);
LOOP_HEAD(8971)
    MOV(AX, 0x8979);
    RET();
LABEL(8975)
    TEST(CL, CH);
    JG(8971);
LABEL(8979)
    MOV(DI, SI);  // ray -2
LOOP_HEAD(897B)
    SUB(DI, 2);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(8992);
    AT(8984) TEST(B_SS(BP + DI), DH);
    JZ(897B);
    AT(8988) MOV(AX, 0x897B);
    JMP(88A6);
LOOP_HEAD(898E)
    MOV(AX, 0x86C3);
    RET();
LABEL(8992)
    TEST(CL, CH);
    JG(898E);
LABEL(8996)
    JMP_OUT(86C3);
// Queen: the bishop's rays, then the rook's.
LABEL(8999)
    MOV(DI, SI);  // queen, ray +1Eh
LOOP_HEAD(899B)
    ADD(DI, 0x1E);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(89B2);
    AT(89A4) TEST(B_SS(BP + DI), DH);
    JZ(899B);
    AT(89A8) MOV(AX, 0x899B);
    JMP(88A6);
LOOP_HEAD(89AE)
    MOV(AX, 0x89B6);
    RET();
LABEL(89B2)
    TEST(CL, CH);
    JG(89AE);
LABEL(89B6)
    MOV(DI, SI);  // ray +22h
LOOP_HEAD(89B8)
    ADD(DI, 0x22);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(89CF);
    AT(89C1) TEST(B_SS(BP + DI), DH);
    JZ(89B8);
    AT(89C5) MOV(AX, 0x89B8);
    JMP(88A6);
LOOP_HEAD(89CB)
    MOV(AX, 0x89D3);
    RET();
LABEL(89CF)
    TEST(CL, CH);
    JG(89CB);
LABEL(89D3)
    MOV(DI, SI);  // ray -1Eh
LOOP_HEAD(89D5)
    SUB(DI, 0x1E);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(89EC);
    AT(89DE) TEST(B_SS(BP + DI), DH);
    JZ(89D5);
    AT(89E2) MOV(AX, 0x89D5);
    JMP(88A6);
LOOP_HEAD(89E8)
    MOV(AX, 0x89F0);
    RET();
LABEL(89EC)
    TEST(CL, CH);
    JG(89E8);
LABEL(89F0)
    MOV(DI, SI);  // ray -22h
LOOP_HEAD(89F2)
    SUB(DI, 0x22);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(8A09);
    AT(89FB) TEST(B_SS(BP + DI), DH);
    JZ(89F2);
    AT(89FF) MOV(AX, 0x89F2);
    JMP(88A6);
LOOP_HEAD(8A05)
    MOV(AX, 0x8A0D);
    RET();
LABEL(8A09)
    TEST(CL, CH);
    JG(8A05);
LABEL(8A0D)
    MOV(DI, SI);  // ray +20h
LOOP_HEAD(8A0F)
    ADD(DI, 0x20);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(8A26);
    AT(8A18) TEST(B_SS(BP + DI), DH);
    JZ(8A0F);
    AT(8A1C) MOV(AX, 0x8A0F);
    JMP(88A6);
LOOP_HEAD(8A22)
    MOV(AX, 0x8A2A);
    RET();
LABEL(8A26)
    TEST(CL, CH);
    JG(8A22);
LABEL(8A2A)
    MOV(DI, SI);  // ray -20h
LOOP_HEAD(8A2C)
    SUB(DI, 0x20);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(8A43);
    AT(8A35) TEST(B_SS(BP + DI), DH);
    JZ(8A2C);
    AT(8A39) MOV(AX, 0x8A2C);
    JMP(88A6);
LOOP_HEAD(8A3F)
    MOV(AX, 0x8A47);
    RET();
LABEL(8A43)
    TEST(CL, CH);
    JG(8A3F);
LABEL(8A47)
    MOV(DI, SI);  // ray +2
LOOP_HEAD(8A49)
    ADD(DI, 2);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(8A60);
    AT(8A52) TEST(B_SS(BP + DI), DH);
    JZ(8A49);
    AT(8A56) MOV(AX, 0x8A49);
    JMP(88A6);
LOOP_HEAD(8A5C)
    MOV(AX, 0x8A64);
    RET();
LABEL(8A60)
    TEST(CL, CH);
    JG(8A5C);
LABEL(8A64)
    MOV(DI, SI);  // ray -2
LOOP_HEAD(8A66)
    SUB(DI, 2);
    MOV(CL, B(DI));
    OR(CL, CL);
    JNZ(8A7D);
    AT(8A6F) TEST(B_SS(BP + DI), DH);
    JZ(8A66);
    AT(8A73) MOV(AX, 0x8A66);
    JMP(88A6);
LOOP_HEAD(8A79)
    MOV(AX, 0x86C3);
    RET();
LABEL(8A7D)
    TEST(CL, CH);
    JG(8A79);
LABEL(8A81)
    JMP_OUT(86C3);
END_BLOCK
