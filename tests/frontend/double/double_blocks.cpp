// The double's command entry. Its native steps decide what comes next; the
// far calls, the key check and the slice ends go through the host as the
// engine's own would.
#include "tests/frontend/double/engine_double.h"

#include "block_keys.h"
#include "host/block_macros.h"

DYNAMIC_BLOCK(C8F0, C900, C910, C920, C930, D136)
    MOV(AX, CS);
    MOV(DS, AX);
    switch (engine_double::begin_command()) {
    case engine_double::act_fail: goto fail;
    case engine_double::act_continue: goto L_C900;
    default: goto L_C930;
    }
LOOP_HEAD(C900)
    switch (engine_double::next_step()) {
    case engine_double::act_finish: goto L_C930;
    case engine_double::act_report: goto report;
    case engine_double::act_poll: goto poll;
    case engine_double::act_key: goto key;
    case engine_double::act_yield: ctx->budget_left = 0; goto L_C900;
    default: goto L_C900;
    }
report:
    CALLF_IND(D(0x008A), C910);
    JMP(C900);
poll:
    CALLF_IND(D(0x0086), C920);
    JMP(C900);
key:
    MOV(AH, 0x11);
    INT(16, D134);
LABEL(D136)
    engine_double::key_answer(ZF);
    JMP(C900);
fail:
    ctx->ip = 0xBEEF;
    LEAVE(status_continue);
LABEL(C930)
    engine_double::finish_command();
    RETF();
END_BLOCK
