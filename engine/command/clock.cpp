// The engine's clock: the BIOS tick counter halved (clock units), a clock
// per side, the time charged per move and the search's time thresholds.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// read_clock: EAX = clock units since search_start_time (DS = 0 for the
// tick counter).
DYNAMIC_BLOCK(D291, D2A6, D2AC)
    PUSH(DS);
    AT(D292) MOV(AX, 0);
    AT(D295) MOV(DS, AX);
    AT(D297) MOV(EAX, D(bios_tick_count));
    AT(D29B) SHR(EAX, 1);
    AT(D29E) POP(DS);
    AT(D29F) SUB(EAX, D(search_start_time));
    AT(D2A4) JAE(D2AC);
LABEL(D2A6)
    ADD(EAX, midnight_clock_units);  // the counter restarted at midnight
LABEL(D2AC)
    RET();
END_BLOCK

// start_clock: start time, cleared move time, six thresholds from time_left.
BLOCK(D2AD, D2BF, D2C3, D2D1, D2D5, D2D8, D2E5)
    XOR(EAX, EAX);
    AT(D2B0) MOV(D(search_start_time), EAX);
    AT(D2B4) MOV(D(move_start_time), EAX);
    AT(D2B8) MOV(D(mailbox_time_used), EAX);
    AT(D2BC) CALL(D291, D2BF);  // read_clock: now the absolute clock
    MOV(D(search_start_time), EAX);
LABEL(D2C3)
    MOV(EAX, D(time_left));
    AT(D2C7) MOV(BX, 0);
    AT(D2CA) TEST(B(engine_mode_flags), 0x02);
    AT(D2CF) JE(D2D5);
LABEL(D2D1)
    SHR(EAX, 2);  // clock mode: from time_left / 8
LOOP_HEAD(D2D5)
    SHR(EAX, 1);
LABEL(D2D8)
    MOV(D(BX + time_thresholds), EAX);
    AT(D2DD) ADD(BX, 4);
    AT(D2E0) CMP(BX, 0x18);
    AT(D2E3) JB(D2D5);
LABEL(D2E5)
    RET();
END_BLOCK

// set_time_budget: 8 x the allowance per side, or the whole allowance in
// clock mode (which then clears it).
BLOCK(D2E6, D2F1, D2FC, D300)
    MOV(EAX, D(mailbox_time_allowance));
    AT(D2EA) TEST(B(engine_mode_flags), 0x02);
    AT(D2EF) JE(D2FC);
LABEL(D2F1)
    MOV(D(mailbox_time_allowance), 0);
    AT(D2FA) JMP(D300);
LABEL(D2FC)
    SHL(EAX, 3);
LABEL(D300)
    MOV(D(time_left), EAX);
    AT(D304) MOV(D(time_left_other), EAX);
    AT(D308) RET();
END_BLOCK

// charge_time: the move's time into the mailbox; time_left gains the
// allowance and loses the time.
BLOCK(D309, D30C, D311)
    CALL(D291, D30C);  // read_clock
    SUB(EAX, D(move_start_time));
LABEL(D311)
    MOV(D(mailbox_time_used), EAX);
    AT(D315) SUB(EAX, D(mailbox_time_allowance));
    AT(D31A) NEG(EAX);
    AT(D31D) ADD(D(time_left), EAX);
    AT(D322) RET();
END_BLOCK

// check_time_threshold: BX = threshold index in bytes; CF = 1 stops.
BLOCK(D323, D32F, D332, D339, D33A, D33B, D347)
    ADD(BX, W(root_close_moves));
    AT(D327) TEST(W(engine_stop_bits), 0x0101);  // no time stop, from either byte
    AT(D32D) JNE(D339);
LABEL(D32F)
    CALL(D291, D332);  // read_clock
    CMP(EAX, D(BX + time_thresholds));
    AT(D337) JA(D33B);
LOOP_HEAD(D339)  // also reached backwards from D345
    CLC();
LABEL(D33A)
    RET();
LABEL(D33B)
    OR(B(engine_stop_bits), 0x40);
    AT(D340) TEST(B(engine_stop_bits), 0x02);
    AT(D345) JNE(D339);  // cancellable search: marked only
LABEL(D347)
    OR(B(engine_stop_bits), 0x80);
    AT(D34C) STC();
    AT(D34D) RET();
END_BLOCK

// swap_clocks.
BLOCK(D34E)
    MOV(EAX, D(time_left));
    AT(D352) XCHG(EAX, D(time_left_other));
    AT(D357) MOV(D(time_left), EAX);
    AT(D35B) RET();
END_BLOCK
