// The king-step generator: the steps of the king of the side to move onto
// an empty square or a piece of the other side, in a fixed order. Between
// calls it works with CH switched (80h + the mover's colour), so that a
// TEST of a target byte is 0 exactly for a square it may step onto; its
// callers switch CH back before they resume it.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

BLOCK(8BCA, 8BD6, 8BDB, 8BE0, 8BE5, 8BEA, 8BEF, 8BF4, 8BF9)
    MOV(SI, W(king_squares));
    XOR(CH, 0x30);
    AT(8BD1) TEST(B(SI + 0x1E), CH);
    JE(8BFE);
LABEL(8BD6)
    TEST(B(SI + 0x22), CH);
    JE(8C0A);
LABEL(8BDB)
    TEST(B(SI - 0x1E), CH);
    JE(8C16);
LABEL(8BE0)
    TEST(B(SI - 0x22), CH);
    JE(8C22);
LABEL(8BE5)
    TEST(B(SI + 2), CH);
    JE(8C2E);
LABEL(8BEA)
    TEST(B(SI - 2), CH);
    JE(8C3A);
LABEL(8BEF)
    TEST(B(SI + 0x20), CH);
    JE(8C46);
LABEL(8BF4)
    TEST(B(SI - 0x20), CH);
    JE(8C52);
LABEL(8BF9)
    XOR(CH, 0x30);
    STC();
    RET();
LABEL(8BFE)
    LEA(DI, SI + 0x1E);
    MOV(CL, B(DI));
    MOV(AX, 0x8BD6);
    XOR(CH, 0x30);
    RET();
LABEL(8C0A)
    LEA(DI, SI + 0x22);
    MOV(CL, B(DI));
    MOV(AX, 0x8BDB);
    XOR(CH, 0x30);
    RET();
LABEL(8C16)
    LEA(DI, SI - 0x1E);
    MOV(CL, B(DI));
    MOV(AX, 0x8BE0);
    XOR(CH, 0x30);
    RET();
LABEL(8C22)
    LEA(DI, SI - 0x22);
    MOV(CL, B(DI));
    MOV(AX, 0x8BE5);
    XOR(CH, 0x30);
    RET();
LABEL(8C2E)
    LEA(DI, SI + 2);
    MOV(CL, B(DI));
    MOV(AX, 0x8BEA);
    XOR(CH, 0x30);
    RET();
LABEL(8C3A)
    LEA(DI, SI - 2);
    MOV(CL, B(DI));
    MOV(AX, 0x8BEF);
    XOR(CH, 0x30);
    RET();
LABEL(8C46)
    LEA(DI, SI + 0x20);
    MOV(CL, B(DI));
    MOV(AX, 0x8BF4);
    XOR(CH, 0x30);
    RET();
LABEL(8C52)
    LEA(DI, SI - 0x20);
    MOV(CL, B(DI));
    MOV(AX, 0x8BF9);
    XOR(CH, 0x30);
    RET();
END_BLOCK
