// Stand-ins at the node search's callees: every one hands its registers to
// the test's script (search_stub::call_hook) and returns as its routine
// would. Together with the node search's own blocks they form the test set.
#include "block_keys.h"
#include "engine/layout.h"
#include "tests/engine/search/stubs/stub_hooks.h"
#include "host/block_macros.h"


BLOCK(91D8)
    search_stub::call_hook(search_stub::make_move, R);
    RET();
END_BLOCK
BLOCK(9390)
    search_stub::call_hook(search_stub::unmake_move, R);
    RET();
END_BLOCK
BLOCK(8C64)
    search_stub::call_hook(search_stub::move_exposes_king, R);
    RET();
END_BLOCK
BLOCK(8E90)
    search_stub::call_hook(search_stub::validate_move, R);
    RET();
END_BLOCK
BLOCK(8F68)
    search_stub::call_hook(search_stub::validate_move_ep, R);
    RET();
END_BLOCK
BLOCK(8D8C)
    search_stub::call_hook(search_stub::predict_gives_check, R);
    RET();
END_BLOCK
BLOCK(8FF4)
    search_stub::call_hook(search_stub::capture_exchange_test, R);
    RET();
END_BLOCK
BLOCK(8564)
    search_stub::call_hook(search_stub::test_square_attackers, R);
    RET();
END_BLOCK
BLOCK(8590)
    search_stub::call_hook(search_stub::test_square_attackers_plain, R);
    RET();
END_BLOCK
BLOCK(859D)
    search_stub::call_hook(search_stub::test_square_attackers_next, R);
    RET();
END_BLOCK
BLOCK(84FC)
    search_stub::call_hook(search_stub::is_square_attacked, R);
    RET();
END_BLOCK
BLOCK(8509)
    search_stub::call_hook(search_stub::is_square_attacked_next, R);
    RET();
END_BLOCK
BLOCK(803F)
    search_stub::call_hook(search_stub::generate_captures, R);
    RET();
END_BLOCK
BLOCK(8319)
    search_stub::call_hook(search_stub::generate_quiet_moves, R);
    RET();
END_BLOCK
BLOCK(86B8)
    search_stub::call_hook(search_stub::generate_checks, R);
    RET();
END_BLOCK
BLOCK(8BCA)
    search_stub::call_hook(search_stub::generate_king_steps, R);
    RET();
END_BLOCK
BLOCK(8276)
    search_stub::call_hook(search_stub::generate_en_passant, R);
    RET();
END_BLOCK
BLOCK(E300)
    search_stub::call_hook(search_stub::resume_captures, R);
    RET();
END_BLOCK
BLOCK(E310)
    search_stub::call_hook(search_stub::resume_quiet_moves, R);
    RET();
END_BLOCK
BLOCK(E320)
    search_stub::call_hook(search_stub::resume_checks, R);
    RET();
END_BLOCK
BLOCK(E330)
    search_stub::call_hook(search_stub::resume_king_steps, R);
    RET();
END_BLOCK
BLOCK(E340)
    search_stub::call_hook(search_stub::resume_en_passant, R);
    RET();
END_BLOCK
BLOCK(E000)
    search_stub::call_hook(search_stub::probe, R);
    RET();
END_BLOCK
BLOCK(E010)
    search_stub::call_hook(search_stub::store_result, R);
    RET();
END_BLOCK
BLOCK(D126)
    search_stub::call_hook(search_stub::check_input, R);
    RET();
END_BLOCK
BLOCK(D323)
    search_stub::call_hook(search_stub::check_time_threshold, R);
    RET();
END_BLOCK
BLOCK(7F76)
    search_stub::call_hook(search_stub::age_piece_counters, R);
    RET();
END_BLOCK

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
BLOCK(E100)
    PUSH(AX);
    MOV(AX, 0);
    search_stub::call_hook(search_stub::pv_update, R);
    POP(AX);
    RET();
END_BLOCK

BLOCK(E110)
    PUSH(AX);
    MOV(AX, 1);
    search_stub::call_hook(search_stub::pv_update, R);
    POP(AX);
    JMP_OUT(9390);
END_BLOCK
BLOCK(E120)
    PUSH(AX);
    MOV(AX, 2);
    search_stub::call_hook(search_stub::pv_update, R);
    POP(AX);
    JMP_OUT(A127);
END_BLOCK
BLOCK(E130)
    PUSH(AX);
    MOV(AX, 3);
    search_stub::call_hook(search_stub::pv_update, R);
    POP(AX);
    JMP_OUT(9390);
END_BLOCK
BLOCK(E140)
    PUSH(AX);
    MOV(AX, 4);
    search_stub::call_hook(search_stub::pv_update, R);
    POP(AX);
    JMP_OUT(9390);
END_BLOCK
BLOCK(E150)
    PUSH(AX);
    MOV(AX, 5);
    search_stub::call_hook(search_stub::pv_update, R);
    POP(AX);
    JMP_OUT(9390);
END_BLOCK
BLOCK(E160)
    PUSH(AX);
    MOV(AX, 6);
    search_stub::call_hook(search_stub::pv_update, R);
    POP(AX);
    JMP_OUT(9390);
END_BLOCK
BLOCK(E170)
    PUSH(AX);
    MOV(AX, 7);
    search_stub::call_hook(search_stub::pv_update, R);
    POP(AX);
    JMP_OUT(9390);
END_BLOCK
BLOCK(E180)
    PUSH(AX);
    MOV(AX, 8);
    search_stub::call_hook(search_stub::pv_update, R);
    POP(AX);
    JMP_OUT(9390);
END_BLOCK
BLOCK(E190)
    PUSH(AX);
    MOV(AX, 9);
    search_stub::call_hook(search_stub::pv_update, R);
    POP(AX);
    JMP_OUT(9390);
END_BLOCK
