// Asking the host whether to go on (poll_host, through the poll far
// pointer), the keyboard test that makes the engine poll at once
// (check_input), and the processor test of command FFh.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// poll_host: the host-call frame of the reports with the poll far pointer;
// the stop bits are copied to poll_reply for the host to answer in.
DYNAMIC_BLOCK(D066, D06D, D06E, D0A2, D0A8, D0AC, D0C5, D0C8, D0D8)
    TEST(B(engine_stop_bits), 0x01);
    AT(D06B) JE(D06E);
LABEL(D06D)
    RET();
LABEL(D06E)
    PUSH(BX);
    MOV(BX, host_report_save);
    MOV(W(BX), AX);
    POP(AX);
    MOV(W(BX + 0x02), AX);
    MOV(W(BX + 0x04), CX);
    MOV(W(BX + 0x06), DX);
    MOV(W(BX + 0x08), DI);
    MOV(W(BX + 0x0A), SI);
    MOV(W(BX + 0x0C), ES);
    MOV(W(BX + 0x0E), DS);
    MOV(W(BX + 0x10), SS);
    MOV(W(BX + 0x12), SP);
    MOV(W(BX + 0x14), BP);
    MOV(BX, engine_stack_top);
    MOV(AX, W(BX - 2));  // the caller's SP
    MOV(BX, W(BX - 4));  // the caller's SS
    CLI();
    MOV(SS, BX);
    MOV(SP, AX);
    AT(D0A1) STI();
LABEL(D0A2)
    MOV(AL, B(engine_stop_bits));
    AT(D0A5) MOV(B(poll_reply), AL);
LABEL(D0A8)
    CALLF_IND(D(poll_far_pointer), D0AC);
    MOV(AX, CS);
    AT(D0AE) MOV(DS, AX);
    // Bit 02h of the reply restarts the move clock, unless stopping or in
    // a cancellable search.
    AT(D0B0) TEST(B(poll_reply), 0x02);
    AT(D0B5) JE(D0D8);
    AT(D0B7) TEST(B(engine_stop_bits), 0x80);
    AT(D0BC) JNE(D0D8);
    AT(D0BE) TEST(B(engine_stop_bits), 0x02);
    AT(D0C3) JNE(D0D8);
LABEL(D0C5)
    CALL(D291, D0C8);  // read_clock
    MOV(D(move_start_time), EAX);
    AT(D0CC) TEST(B(engine_stop_bits), 0x40);
    AT(D0D1) JE(D0D8);
    AT(D0D3) OR(B(engine_stop_bits), 0x80);  // a threshold was passed
LABEL(D0D8)
    MOV(AX, CS);
    AT(D0DA) MOV(DS, AX);
    AT(D0DC) MOV(BX, host_report_save);
    MOV(CX, W(BX + 0x04));
    MOV(DX, W(BX + 0x06));
    MOV(DI, W(BX + 0x08));
    MOV(SI, W(BX + 0x0A));
    MOV(ES, W(BX + 0x0C));
    MOV(AX, W(BX + 0x10));
    MOV(BP, W(BX + 0x12));
    CLI();
    MOV(SS, AX);
    MOV(SP, BP);
    STI();
    MOV(BP, W(BX + 0x14));
    MOV(AX, W(BX));
    MOV(BX, W(BX + 0x02));
    AT(D102) RET();
END_BLOCK

// detect_cpu386: AL = 0 8086, 1 286, 2 386 or later, from the flags bits
// 12-15; the caller's flags are kept.
BLOCK(D103, D114, D122, D124)
    PUSHF();
    AT(D104) XOR(AX, AX);
    AT(D106) PUSH(AX);
    AT(D107) POPF();
    AT(D108) PUSHF();
    AT(D109) POP(AX);
    AT(D10A) AND(AX, 0xF000);
    AT(D10D) MOV(AL, 0);
    AT(D10F) CMP(AX, 0xF000);  // bits 12-15 stuck at 1: an 8086
    AT(D112) JE(D124);
LABEL(D114)
    MOV(AX, 0x7000);
    AT(D117) PUSH(AX);
    AT(D118) POPF();
    AT(D119) PUSHF();
    AT(D11A) POP(AX);
    AT(D11B) AND(AX, 0x7000);
    AT(D11E) MOV(AL, 1);
    AT(D120) JE(D124);  // bits 12-14 stuck at 0: a 286
LABEL(D122)
    MOV(AL, 2);
LABEL(D124)
    POPF();
    AT(D125) RET();
END_BLOCK

// check_input: with bit 08h the key test first (answered by the host),
// and a poll only when a key is waiting; without it a poll.
BLOCK(D126, D12D, D136, D138, D13B)
    TEST(B(engine_stop_bits), 0x08);
    AT(D12B) JE(D138);
LABEL(D12D)
    AND(B(engine_stop_bits), 0xF7);
    AT(D132) MOV(AH, 0x11);
    INT(16, D134);
LABEL(D136)
    JE(D13B);
LABEL(D138)
    CALL(D066, D13B);  // poll_host
    RET();
END_BLOCK
