// Small blocks that exercise every rule of the block contract. The fixture
// memory of host_fixture.h supplies the far pointers, INT bytes and inline
// data they read.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

// A toy command entry: result = command + 1; command 15h first reports to
// the host, 16h polls it, 17h runs the key check, 18h calls a missing trap.
DYNAMIC_BLOCK(C8F0, C8F8, C8FE, C906, C910, C912, C914, C920)
    MOV(AX, CS);
    MOV(DS, AX);
    CMP(B(0x0080), 0x15);
    JNE(C8F8);
    CALLF_IND(D(0x008A), C8FE);
    JMP(C906);
LABEL(C8F8)
    CMP(B(0x0080), 0x16);
    JNE(C906);
    CALLF_IND(D(0x0086), C906);
    CMP(B(0x0080), 0x17);
    JNE(C912);
    MOV(AH, 0x11);
    INT(16, C90E);
LABEL(C910)
    JMP(C912);
LABEL(C912)
    CMP(B(0x0080), 0x18);
    JNE(C914);
    CALLF_IND(D(0x0200), C914);
    MOV(AL, B(0x0080));
    ADD(AL, 1);
    MOV(B(0x0081), AL);
    RETF();
LABEL(C920)
    RETF();
END_BLOCK

// Plain arithmetic and a return.
BLOCK(1000)
    MOV(AX, 5);
    ADD(AX, BX);
    RET();
END_BLOCK

// A call whose callee loops; with a small budget the slice ends inside it.
BLOCK(1100, 1105)
    CALL(1200, 1105);
    INC(DX);
    RET();
END_BLOCK

BLOCK(1200, 1203)
    MOV(CX, 10);
LOOP_HEAD(1203)
    INC(BX);
    LOOP(1203);
    RET();
END_BLOCK

// An unwinding: 1500 reloads SP from the value 1300 saved and returns to
// 1300's caller-side return address while 1400's frame is still alive.
BLOCK(1300, 1306)
    MOV(W(0x0100), SP);
    CALL(1400, 1306);
    MOV(AX, 0x7777);
    RET();
END_BLOCK

BLOCK(1400, 1405)
    CALL(1500, 1405);
    MOV(DX, 0x0BAD);
    RET();
END_BLOCK

BLOCK(1500)
    MOV(SP, W(0x0100));
    SUB(SP, 2);
    RET();
END_BLOCK

// A far call to the report trap, called from another block.
BLOCK(1600, 1604)
    CALLF_IND(D(0x008A), 1604);
    MOV(CX, 0x1234);
    RET();
END_BLOCK

BLOCK(1650, 1653)
    CALL(1600, 1653);
    RET();
END_BLOCK

// The same through the poll far pointer.
BLOCK(1680, 1684)
    CALLF_IND(D(0x0086), 1684);
    MOV(CX, 0x5678);
    RET();
END_BLOCK

BLOCK(16A0, 16A3)
    CALL(1680, 16A3);
    RET();
END_BLOCK

// INT 16h with AH from BL; the answer comes in ZF.
BLOCK(1700, 1704)
    MOV(AH, BL);
    INT(16, 1702);
LABEL(1704)
    SETE(CL);
    RET();
END_BLOCK

// A loop whose body spans two blocks: CX iterations of two transfers.
BLOCK(1800)
    DEC(CX);
    JNE_OUT(1900);
    RET();
END_BLOCK

BLOCK(1900)
    INC(BX);
    JMP_OUT(1800);
END_BLOCK

BLOCK(2000, 2003)
    MOV(CX, 3);
LOOP_HEAD(2003)
    INC(BX);
    LOOP(2003);
    RET();
END_BLOCK

// A callee that reads two data bytes behind its CALL (at 2103 and 2104)
// and returns behind them.
BLOCK(2100, 2105)
    CALL_DATA(2200, 2103, 2105);
    MOV(CX, AX);
    RET();
END_BLOCK

BLOCK(2200)
    MOV(BX, SP);
    MOV(SI, W_SS(BX));
    MOV(AX, W_CS(SI));
    ADD(W_SS(BX), 2);
    RET();
END_BLOCK

// Guards: a dynamic block that loads DS and calls a guarded block, and a
// guarded block whose dynamic callee returns with DS changed.
DYNAMIC_BLOCK(2300, 2305)
    MOV(AX, 0x1234);
    MOV(DS, AX);
    CALL(1000, 2305);
    RET();
END_BLOCK

BLOCK(2500, 2503)
    CALL(2600, 2503);
    RET();
END_BLOCK

DYNAMIC_BLOCK(2600)
    MOV(AX, 0x1234);
    MOV(DS, AX);
    RET();
END_BLOCK

// Flags through the stack: PUSHF after CLI, then POPF of BX and PUSHF.
BLOCK(2700)
    CLI();
    PUSHF();
    POP(AX);
    STI();
    PUSH(BX);
    POPF();
    PUSHF();
    POP(DX);
    RET();
END_BLOCK

// A 32-bit address form beyond the engine memory.
BLOCK(2800)
    MOV(EBX, 0x110FFE);
    AT(2806) MOV(EAX, D_GS32(EBX));
    RET();
END_BLOCK

// String instructions with repetition prefixes.
BLOCK(2900)
    REP_STOSW();
    RET();
END_BLOCK

BLOCK(2950)
    REPE_CMPSB();
    RET();
END_BLOCK

// The node search's ply advance.
BLOCK(2A00)
    ADD(BP, 4);
    NODE_COUNT();
    RET();
END_BLOCK

// Indirect JMP: to a label of this block or out of it.
BLOCK(2B00, 2B05, 2B09)
    JMP_IND(BX);
LABEL(2B05)
    MOV(AX, 1);
    RET();
LABEL(2B09)
    MOV(AX, 2);
    RET();
END_BLOCK

// The same with the plain label switch, and a caller that keeps its frame
// only with the tail-call form.
BLOCK(2B80, 2B85, 2B89)
    JMP_IND_PLAIN(BX);
LABEL(2B85)
    MOV(AX, 1);
    RET();
LABEL(2B89)
    MOV(AX, 2);
    RET();
END_BLOCK

BLOCK(2BC0, 2BC3)
    CALL(2B00, 2BC3);
    INC(AX);
    RET();
END_BLOCK

BLOCK(2BE0, 2BE3)
    CALL(2B80, 2BE3);
    INC(AX);
    RET();
END_BLOCK

// Indirect near CALL through a memory word.
BLOCK(2C00, 2C04)
    CALL_IND(W(0x0300), 2C04);
    INC(AX);
    RET();
END_BLOCK

// A single-step block: one instruction, then on into 1000.
STEP_BLOCK(2D00)
    MOV(BX, 1);
    FALL_INTO(1000);
END_BLOCK

// Targets that no block carries out yet.
BLOCK(2E00, 2E03)
    CALL(7777, 2E03);
    RET();
END_BLOCK

BLOCK(2E10)
    JMP_OUT(7788);
END_BLOCK

// AAM with base 16 splits AL into AH = high nibble, AL = low nibble.
BLOCK(2F00)
    AAM(16);
    RET();
END_BLOCK

// A block written with the layout names in scope, as engine sources are:
// the calls' return check must still see the host's engine segment.
using namespace layout;
BLOCK(3000, 3003)
    CALL(1000, 3003);
    MOV(W(mailbox_command), AX);
    RET();
END_BLOCK
