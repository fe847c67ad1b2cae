// A routine with the instruction mix of the engine's inner loop: a walk over
// board words with table lookups, flag arithmetic, near calls and an
// indirect call through a handler table.
#include "block_keys.h"
#include "host/block_macros.h"

namespace {
constexpr uint16_t board = 0x0200;          // 64 words
constexpr uint16_t score_table = 0x0400;    // word per piece code
constexpr uint16_t handler_table = 0x0500;  // handler IP per piece code
constexpr uint16_t counter = 0x0600;
}  // namespace

// Driver: runs the walk CX times (count in DI), then returns.
BLOCK(3000, 3003, 3006)
LOOP_HEAD(3003)
    CALL(3100, 3006);
    DEC(DI);
    JNE(3003);
    RET();
END_BLOCK

// The walk: for each occupied square, add its score, call the helper and the
// piece's handler.
BLOCK(3100, 3108, 3113, 3119, 3120)
    MOV(CX, 64);
    MOV(SI, board);
    XOR(AX, AX);
LOOP_HEAD(3108)
    MOV(BX, W(SI));
    TEST(BX, BX);
    JE(3120);
    AND(BX, 0x1E);
    ADD(AX, W(BX + score_table));
    CALL(3200, 3113);
    CMP(DX, 0x40);
    JL(3120);
    CALL_IND(W(BX + handler_table), 3119);
    ADC(W(counter), 0);
LABEL(3120)
    ADD(SI, 2);
    LOOP(3108);
    RET();
END_BLOCK

// Helper: square arithmetic with flags.
BLOCK(3200)
    MOV(DX, SI);
    SUB(DX, board);
    SHR(DX, 1);
    AND(DX, 0x3F);
    XOR(DL, 0x07);
    RET();
END_BLOCK

// Two handlers reached through the table.
BLOCK(3300)
    ADD(AX, DX);
    SAR(AX, 1);
    RET();
END_BLOCK

BLOCK(3400)
    SUB(AX, DX);
    NEG(AX);
    INC(W(counter + 2));
    RET();
END_BLOCK

// A move-maker pattern: a caller calls a routine that ends in an indirect JMP
// into another block, whose RET returns to the caller. 3500 uses the plain
// label switch, 3600 the tail-call form; DI counts the rounds.
BLOCK(3500, 3503, 3506)
LOOP_HEAD(3503)
    CALL(3700, 3506);
    DEC(DI);
    JNE(3503);
    RET();
END_BLOCK

BLOCK(3600, 3603, 3606)
LOOP_HEAD(3603)
    CALL(3800, 3606);
    DEC(DI);
    JNE(3603);
    RET();
END_BLOCK

BLOCK(3700)
    MOV(AX, W(0x0700));
    ADD(AX, 3);
    MOV(BX, 0x3900);
    JMP_IND_PLAIN(BX);
END_BLOCK

BLOCK(3800)
    MOV(AX, W(0x0700));
    ADD(AX, 3);
    MOV(BX, 0x3900);
    JMP_IND_TAIL(BX);
END_BLOCK

// The shared tail both reach: it stores the value and returns.
BLOCK(3900)
    MOV(W(0x0702), AX);
    CMP(AX, 0x100);
    RET();
END_BLOCK
