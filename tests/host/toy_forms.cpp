// Small blocks that run the toolkit's instruction forms through the block
// macros, one form (or a short pattern) per block.
#include "block_keys.h"
#include "host/block_macros.h"

// ---- forms the faults were found in --------------------------------------------

BLOCK(4000)
    LEA(EAX, BX + SI);
    // The sum is kept to 32 bits here, so FFFFh + 2 * 2 + 10h gives 10013h. The form above wraps
    // BX + SI at 16 bits before it fills EAX.
    LEA32(EDX, EBX + ESI * 2 + 0x10);
    RET();
END_BLOCK

BLOCK(4010)
    IMUL3(AX, BX, 0xFFF0);
    RET();
END_BLOCK

BLOCK(4020)
    BTS(W_ES(DI), 3);
    // CF from this instruction replaces the one BTS left, so the test sees bit 0 of the word.
    BTR(W_ES(DI), 0);
    RET();
END_BLOCK

// ---- a call whose return address lies in another block -------------------------

BLOCK(4100)
    MOV(AX, 1);
    // The pushed return address 4108h is the entry of the next block, so this block has no label
    // for the callee to return to.
    CALL_OUT(4180, 4108);
END_BLOCK

BLOCK(4108)
    ADD(AX, 0x10);
    RET();
END_BLOCK

BLOCK(4180, 4183)
LOOP_HEAD(4183)
    SHL(AX, 1);
    DEC(CX);
    // Repeats until CX goes below zero: CX = 2 gives three passes, and AX goes from 1 to 8.
    JNS(4183);
    RET();
END_BLOCK

// ---- the LOOP family on ECX -----------------------------------------------------

BLOCK(4200, 4203)
LOOP_HEAD(4203)
    INC(EBX);
    // Counts in the whole of ECX, so 10002h means 65538 passes and not 2.
    LOOPD(4203);
    RET();
END_BLOCK

// Scans bytes from DS:SI + 1 for AL while ECX lasts.
BLOCK(4220, 4223)
LOOP_HEAD(4223)
    INC(SI);
    CMP(B(SI), AL);
    // Goes on while ECX is not zero and ZF is clear. INC SI stands before CMP because INC would
    // overwrite ZF; SI therefore ends on the matching byte and not behind it.
    LOOPNED(4223);
    RET();
END_BLOCK

BLOCK(4240, 4243)
LOOP_HEAD(4243)
    INC(SI);
    CMP(B(SI), AL);
    // The opposite condition: goes on while the bytes are equal, so SI ends on the first one that
    // differs.
    LOOPED(4243);
    RET();
END_BLOCK

// ---- string forms ---------------------------------------------------------------

BLOCK(4300) REPNE_CMPSW(); RET(); END_BLOCK
BLOCK(4302) REPE_CMPSD(); RET(); END_BLOCK
BLOCK(4304) REPE_CMPSB_ES(); RET(); END_BLOCK
BLOCK(4306) REPNE_SCASD(); RET(); END_BLOCK
BLOCK(4308) REPE_SCASW(); RET(); END_BLOCK
BLOCK(430A) REPNE_CMPSB_FS(); RET(); END_BLOCK
BLOCK(430C) REPE_CMPSW_GS(); RET(); END_BLOCK
BLOCK(430E) REPNE_CMPSD_SS(); RET(); END_BLOCK
BLOCK(4310) REPE_CMPSB_CS(); RET(); END_BLOCK
BLOCK(4312) REPNE_SCASB(); RET(); END_BLOCK

BLOCK(4320) CMPSD(); RET(); END_BLOCK
BLOCK(4322) SCASD(); RET(); END_BLOCK
BLOCK(4324) LODSB_ES(); RET(); END_BLOCK
BLOCK(4326) LODSW_ES(); RET(); END_BLOCK
BLOCK(4328) LODSD_FS(); RET(); END_BLOCK
BLOCK(432A) MOVSW_ES(); RET(); END_BLOCK
BLOCK(432C) REP_MOVSD(); RET(); END_BLOCK
BLOCK(432E) REP_MOVSB_GS(); RET(); END_BLOCK
BLOCK(4330) REP_LODSW(); RET(); END_BLOCK
BLOCK(4332) CMPSW_SS(); RET(); END_BLOCK

// ---- flags, far pointers and table lookups ---------------------------------------

BLOCK(4400)
    PUSHD(EBX);
    POPFD();
    PUSHFD();
    POPD(EDX);
    // Records SP after the two pushes and two pops. MOV leaves the flags alone, so LAHF still sees
    // what POPFD loaded.
    MOV(CX, SP);
    LAHF();
    RET();
END_BLOCK

DYNAMIC_BLOCK(4500)
    MOV(DX, SP);
    MOV(BX, SS);
    // Replaces the stack itself, so the old SP and SS wait in DX and BX. Nothing may push or pop
    // until both are restored below, and RET needs them back.
    LSS(SP, D(0x0210));
    MOV(CX, SP);
    MOV(AX, SS);
    MOV(SP, DX);
    MOV(SS, BX);
    RET();
END_BLOCK

BLOCK(4520)
    LFS(SI, D(0x0210));
    LGS(DI, D(0x0214));
    MOV(AX, FS);
    MOV(DX, GS);
    RET();
END_BLOCK

BLOCK(4600) XLAT(); RET(); END_BLOCK
BLOCK(4602) XLAT_ES(); RET(); END_BLOCK
BLOCK(4604) XLAT_CS(); RET(); END_BLOCK

// ---- 32-bit address forms ----------------------------------------------------------

BLOCK(4700)
    MOV(EAX, D_DS32(EBX));
    MOV(DX, W_SS32(EBX + 4));
    MOV(CL, B_FS32(ESI));
    MOV(CH, B_CS32(EBX));
    RET();
END_BLOCK

BLOCK(4720)
    MOV(EAX, 0x110FFE);
    STC();
    // AT gives the address reported when this load fails. STC before it lets the test check that
    // the flags of completed instructions survive.
    AT(4727) MOV(EDX, D_FS32(EAX));
    RET();
END_BLOCK

// ---- bit strings, bit scans and double shifts ---------------------------------------

BLOCK(4800)
    BTS_MEM(W, BX + 0x0F34, AX);
    // Saves CF at once, since the next bit instruction overwrites it.
    SETB(CL);
    BTC_MEM(D, BX + 0x0F34, EDX);
    SETB(CH);
    BT_MEM(W_ES, BX + 0x0F34, AX);
    RET();
END_BLOCK

BLOCK(4900)
    BSF(AX, BX);
    BSR(DX, BX);
    SHLD(ESI, EDI, 4);
    // Takes its incoming bits from ESI as SHLD has just left it.
    SHRD(EDI, ESI, CL);
    RET();
END_BLOCK

// ---- repeated moves, stores and loads ------------------------------------------------

BLOCK(4A00) REP_MOVSB(); RET(); END_BLOCK
BLOCK(4A02) REP_MOVSW(); RET(); END_BLOCK
BLOCK(4A04) REP_MOVSD(); RET(); END_BLOCK
BLOCK(4A06) REP_STOSB(); RET(); END_BLOCK
BLOCK(4A08) REP_STOSW(); RET(); END_BLOCK
BLOCK(4A0A) REP_STOSD(); RET(); END_BLOCK
BLOCK(4A0C) REP_LODSB(); RET(); END_BLOCK
BLOCK(4A0E) REP_LODSD(); RET(); END_BLOCK
BLOCK(4A10) REP_MOVSW_ES(); RET(); END_BLOCK
BLOCK(4A12) REP_LODSB_ES(); RET(); END_BLOCK

// ---- indirect jumps in a block of many entries (found through the block table) ----

BLOCK(4B00, 4B08, 4B0C, 4B10, 4B14, 4B18, 4B1C, 4B20, 4B24, 4B28)
    TEST(CX, CX);
    // The way out when BX points back at the main entry: each pass takes one from CX, and at zero
    // the block returns.
    JE(4B28);
    DEC(CX);
    JMP_IND(BX);
LABEL(4B08)
    MOV(AX, 1);
    RET();
LABEL(4B0C)
    MOV(AX, 2);
    RET();
LABEL(4B10)
    MOV(AX, 3);
    RET();
// The one loop head among the targets, so that a jump through BX can be checked for charging a
// checkpoint on arrival.
LOOP_HEAD(4B14)
    MOV(AX, 4);
    RET();
LABEL(4B18)
    MOV(AX, 5);
    RET();
LABEL(4B1C)
    MOV(AX, 6);
    RET();
LABEL(4B20)
    MOV(AX, 7);
    RET();
LABEL(4B24)
    MOV(AX, 8);
    RET();
LABEL(4B28)
    RET();
END_BLOCK

BLOCK(4C00, 4C08, 4C0C, 4C10, 4C14, 4C18, 4C1C, 4C20, 4C24, 4C28)
    TEST(CX, CX);
    JE(4C28);
    DEC(CX);
    // Same layout as block 4B00, with offsets equal from the block's start, so one test can drive
    // both jump forms.
    JMP_IND_PLAIN(BX);
LABEL(4C08)
    MOV(AX, 1);
    RET();
LABEL(4C0C)
    MOV(AX, 2);
    RET();
LABEL(4C10)
    MOV(AX, 3);
    RET();
LOOP_HEAD(4C14)
    MOV(AX, 4);
    RET();
LABEL(4C18)
    MOV(AX, 5);
    RET();
LABEL(4C1C)
    MOV(AX, 6);
    RET();
LABEL(4C20)
    MOV(AX, 7);
    RET();
LABEL(4C24)
    MOV(AX, 8);
    RET();
LABEL(4C28)
    RET();
END_BLOCK
