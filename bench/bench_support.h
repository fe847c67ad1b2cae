// What the benchmarks share: the built image loaded for a block set, a
// routine run to its return with its instruction count, and a board placed
// straight on the engine board through the engine's own set-up routines.
#pragma once

#include <cstdint>

#include "host/block_table.h"
#include "rules/rules.h"
#include "tests/support/harness.h"

// Loads the built image with the set's blocks and leaves the host as an
// engine start does outside a search, the clock frozen; with mode_bit, bit
// 01h of engine_mode_flags set too. False when the image cannot be read.
bool load_built_engine(const block_set& set, bool mode_bit = false);

// Runs the routine at ip to its return with the registers of in, as the
// harness's call_routine does; the engine instructions it took, or -1 with
// engine_error set. The registers it leaves stay in cpu.
int64_t run_counted(uint16_t ip, const routine_call& in = {});

// The pieces of b on a cleared engine board, then the state derived from
// them, the side flipped first for Black; CH of the side to move.
uint8_t place_board(const rules_board& b);
