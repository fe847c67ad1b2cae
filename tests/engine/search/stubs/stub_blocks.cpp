// Stand-ins at the node search's callees: every one hands its registers to
// the test's script (search_stub::call_hook) and returns as its routine
// would. Together with the node search's own blocks they form the test set.
#include "block_keys.h"
#include "engine/layout.h"
#include "tests/engine/search/stubs/stub_hooks.h"
#include "host/block_macros.h"


// A stand-in's body: the script's hook, then RET.
#define HOOK(kind)                                 \
    search_stub::call_hook(search_stub::kind, R);  \
    RET();

BLOCK(91D8) HOOK(make_move) END_BLOCK
BLOCK(9390) HOOK(unmake_move) END_BLOCK
BLOCK(8C64) HOOK(move_exposes_king) END_BLOCK
BLOCK(8E90) HOOK(validate_move) END_BLOCK
BLOCK(8F68) HOOK(validate_move_ep) END_BLOCK
BLOCK(8D8C) HOOK(predict_gives_check) END_BLOCK
BLOCK(8FF4) HOOK(capture_exchange_test) END_BLOCK
BLOCK(8564) HOOK(test_square_attackers) END_BLOCK
BLOCK(8590) HOOK(test_square_attackers_plain) END_BLOCK
BLOCK(859D) HOOK(test_square_attackers_next) END_BLOCK
BLOCK(84FC) HOOK(is_square_attacked) END_BLOCK
BLOCK(8509) HOOK(is_square_attacked_next) END_BLOCK
BLOCK(803F) HOOK(generate_captures) END_BLOCK
BLOCK(8319) HOOK(generate_quiet_moves) END_BLOCK
BLOCK(86B8) HOOK(generate_checks) END_BLOCK
BLOCK(8BCA) HOOK(generate_king_steps) END_BLOCK
BLOCK(8276) HOOK(generate_en_passant) END_BLOCK
BLOCK(E300) HOOK(resume_captures) END_BLOCK
BLOCK(E310) HOOK(resume_quiet_moves) END_BLOCK
BLOCK(E320) HOOK(resume_checks) END_BLOCK
BLOCK(E330) HOOK(resume_king_steps) END_BLOCK
BLOCK(E340) HOOK(resume_en_passant) END_BLOCK
BLOCK(E000) HOOK(probe) END_BLOCK
BLOCK(E010) HOOK(store_result) END_BLOCK
BLOCK(D126) HOOK(check_input) END_BLOCK
BLOCK(D323) HOOK(check_time_threshold) END_BLOCK
BLOCK(7F76) HOOK(age_piece_counters) END_BLOCK

// probe_position_memory: returns, or ends the node with AX through the
// flag store's way (its own call dropped, on at A093).
BLOCK(A7C8, A7CD)
    search_stub::call_hook(search_stub::probe_position_memory, R);
    JC(A7CD);
    RET();
LABEL(A7CD)
    ADD(SP, 2);
    JMP_OUT(A093);
END_BLOCK

// pack_move as its routine: CL bits 0 and 6 folded into AH bits 0 and 4.
BLOCK(A9F7)
    MOV(DL, CL);
    MOV(DH, CL);
    AND(DX, 0x4001);
    SHR(DH, 2);
    OR(AH, DL);
    OR(AH, DH);
    RET();
END_BLOCK

// The update cases of plies 0-9: ply 0 returns to record_pv_move's caller,
// ply 2 goes on at A127, the others end the move step.
#define PV_UPDATE(ply)                                 \
    PUSH(AX);                                          \
    MOV(AX, ply);                                      \
    search_stub::call_hook(search_stub::pv_update, R); \
    POP(AX)

BLOCK(E100)
    PV_UPDATE(0);
    RET();
END_BLOCK
BLOCK(E110)
    PV_UPDATE(1);
    JMP_OUT(9390);
END_BLOCK
BLOCK(E120)
    PV_UPDATE(2);
    JMP_OUT(A127);
END_BLOCK
BLOCK(E130)
    PV_UPDATE(3);
    JMP_OUT(9390);
END_BLOCK
BLOCK(E140)
    PV_UPDATE(4);
    JMP_OUT(9390);
END_BLOCK
BLOCK(E150)
    PV_UPDATE(5);
    JMP_OUT(9390);
END_BLOCK
BLOCK(E160)
    PV_UPDATE(6);
    JMP_OUT(9390);
END_BLOCK
BLOCK(E170)
    PV_UPDATE(7);
    JMP_OUT(9390);
END_BLOCK
BLOCK(E180)
    PV_UPDATE(8);
    JMP_OUT(9390);
END_BLOCK
BLOCK(E190)
    PV_UPDATE(9);
    JMP_OUT(9390);
END_BLOCK
