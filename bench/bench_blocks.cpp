// A routine with the instruction mix of the engine's inner loop: a walk over
// board words with table lookups, flag arithmetic, near calls and an
// indirect call through a handler table.
//
// The addresses are spread as the engine's are, so that every entry sits in
// its own slot of the block table (the engine's 32768 slots hold its entries
// at the first probe; aligned addresses in a small set would share one).
#include "block_keys.h"
#include "host/block_macros.h"

namespace {
constexpr uint16_t board = 0x0200;          // 64 words
constexpr uint16_t score_table = 0x0400;    // word per piece code
constexpr uint16_t handler_table = 0x0500;  // handler IP per piece code
constexpr uint16_t counter = 0x0600;
}  // namespace

// Driver: runs the walk CX times (count in DI), then returns.
BLOCK(9A01, 9A04, 9A07)
LOOP_HEAD(9A04)
    CALL(9B02, 9A07);
    DEC(DI);
    JNE(9A04);
    RET();
END_BLOCK

// The walk: for each occupied square, add its score, call the helper and the
// piece's handler.
BLOCK(9B02, 9B0A, 9B15, 9B1B, 9B22)
    MOV(CX, 64);
    MOV(SI, board);
    XOR(AX, AX);
LOOP_HEAD(9B0A)
    MOV(BX, W(SI));
    TEST(BX, BX);
    JE(9B22);
    AND(BX, 0x1E);
    ADD(AX, W(BX + score_table));
    CALL(9C03, 9B15);
    CMP(DX, 0x40);
    JL(9B22);
    CALL_IND(W(BX + handler_table), 9B1B);
    ADC(W(counter), 0);
LABEL(9B22)
    ADD(SI, 2);
    LOOP(9B0A);
    RET();
END_BLOCK

// Helper: square arithmetic with flags.
BLOCK(9C03)
    MOV(DX, SI);
    SUB(DX, board);
    SHR(DX, 1);
    AND(DX, 0x3F);
    XOR(DL, 0x07);
    RET();
END_BLOCK

// Two handlers reached through the table.
BLOCK(9D05)
    ADD(AX, DX);
    SAR(AX, 1);
    RET();
END_BLOCK

BLOCK(9E06)
    SUB(AX, DX);
    NEG(AX);
    INC(W(counter + 2));
    RET();
END_BLOCK

// A move-maker pattern: a caller calls a routine that ends in an indirect JMP
// into another block, whose RET returns to the caller. A008 uses the plain
// label switch, A109 the tail-call form; DI counts the rounds.
BLOCK(A008, A00B, A00E)
LOOP_HEAD(A00B)
    CALL(A20D, A00E);
    DEC(DI);
    JNE(A00B);
    RET();
END_BLOCK

BLOCK(A109, A10C, A10F)
LOOP_HEAD(A10C)
    CALL(A310, A10F);
    DEC(DI);
    JNE(A10C);
    RET();
END_BLOCK

BLOCK(A20D)
    MOV(AX, W(0x0700));
    ADD(AX, 3);
    MOV(BX, 0xA411);
    JMP_IND_PLAIN(BX);
END_BLOCK

BLOCK(A310)
    MOV(AX, W(0x0700));
    ADD(AX, 3);
    MOV(BX, 0xA411);
    JMP_IND_TAIL(BX);
END_BLOCK

// The shared tail both reach: it stores the value and returns.
BLOCK(A411)
    MOV(W(0x0702), AX);
    CMP(AX, 0x100);
    RET();
END_BLOCK

// The call-heavy shape of the generators and handlers: nested near CALL/RET
// chains, flag-setting arithmetic on DS operands, and callers that branch on
// the carry their callee returns. DI counts the rounds.
BLOCK(B013, B016, B019)
LOOP_HEAD(B016)
    CALL(B112, B019);
    DEC(DI);
    JNE(B016);
    RET();
END_BLOCK

// A generator step: eight squares, a test call per square, the callee's CF
// decides whether its value counts.
BLOCK(B112, B118, B11D, B124)
    MOV(SI, board);
    MOV(CX, 8);
LOOP_HEAD(B118)
    CALL(B217, B11D);
    JC(B124);
    ADD(W(counter), AX);
LABEL(B124)
    ADD(SI, 2);
    DEC(CX);
    JNE(B118);
    RET();
END_BLOCK

// A handler: table loads and two calls of a leaf; CF = the value is below 8000h.
BLOCK(B217, B21F, B225)
    MOV(BX, W(SI));
    AND(BX, 0x1E);
    CALL(B314, B21F);
    ADD(AX, W(BX + score_table));
    CALL(B314, B225);
    SUB(AX, DX);
    CMP(AX, 0x8000);
    RET();
END_BLOCK

// The leaf: a load, flag arithmetic and a carry into a DS counter.
BLOCK(B314)
    MOV(DX, W(BX + score_table));
    XOR(DX, SI);
    SHR(DX, 1);
    ADC(W(counter + 2), 0);
    RET();
END_BLOCK

// String runs: a board copied, compared and cleared with REP MOVSW,
// REPE CMPSW and REP STOSW (one instruction per repetition); BP counts the
// rounds.
BLOCK(C020, C023)
    MOV(BP, DI);
LOOP_HEAD(C023)
    MOV(SI, board);
    MOV(DI, 0x0800);
    MOV(CX, 64);
    REP_MOVSW();
    MOV(SI, board);
    MOV(DI, 0x0800);
    MOV(CX, 64);
    REPE_CMPSW();
    MOV(DI, 0x0900);
    MOV(CX, 32);
    XOR(AX, AX);
    REP_STOSW();
    DEC(BP);
    JNE(C023);
    RET();
END_BLOCK
