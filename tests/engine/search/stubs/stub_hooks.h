// The callees of the node search as scripted stand-ins: each stub block
// hands the registers to a hook that the tests script, then returns (or
// continues as the routine it stands for would).
#pragma once

#include <cstdint>

#include "host/block_toolkit.h"

namespace search_stub {

enum hook_kind {
    make_move,
    unmake_move,
    move_exposes_king,
    validate_move,
    validate_move_ep,
    predict_gives_check,
    capture_exchange_test,
    test_square_attackers,
    test_square_attackers_plain,
    test_square_attackers_next,
    is_square_attacked,
    is_square_attacked_next,
    generate_captures,
    generate_quiet_moves,
    generate_checks,
    generate_king_steps,
    generate_en_passant,
    resume_captures,
    resume_quiet_moves,
    resume_checks,
    resume_king_steps,
    resume_en_passant,
    probe,
    store_result,
    probe_position_memory,  // CF = 1 on return: the node ends with AX
    check_input,
    check_time_threshold,
    age_piece_counters,
    pv_update,  // AX = the ply's case number
    hook_count
};

// Stub IPs that the fixture memory names (probe and store slots, the
// generators' resume IPs, the update cases of plies 0-9 at + 10h x p).
inline constexpr uint16_t probe_ip = 0xE000, store_result_ip = 0xE010;
inline constexpr uint16_t resume_captures_ip = 0xE300, resume_quiet_ip = 0xE310;
inline constexpr uint16_t resume_checks_ip = 0xE320, resume_king_steps_ip = 0xE330;
inline constexpr uint16_t resume_en_passant_ip = 0xE340;
inline constexpr uint16_t pv_case_ip = 0xE100;

void call_hook(hook_kind kind, blk::block_regs& regs);

}  // namespace search_stub
