// The trace of the moves the search makes, from the evaluation routine
// that the position tests install (E800h).
#pragma once

#include <cstdint>
#include <vector>

#include "host/block_toolkit.h"

namespace search_trace {

inline constexpr uint16_t trace_routine = 0xE800;

struct made {
    uint16_t bp, si, di;
    uint32_t ecx;  // CL as make_move leaves it (promotion bit 7), ECX bit 26
};

extern std::vector<made> log;
extern bool enabled;

void on_make(const blk::block_regs& regs);

}  // namespace search_trace
