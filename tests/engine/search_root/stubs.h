// Scripted stand-ins for the routines around the search driver, the root
// search, the principal variation and the exclusion list: each is a block
// at the routine's address that runs a native hook on the registers
// (live_state) and returns, or goes on at jump_to when the hook sets it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace search_stub {

using hook = std::function<void()>;

// The hook of the stand-in at ip (an empty hook restores the default:
// the scans, generators and validations answer CF = 1, the probe a miss,
// the time test CF = 0, every other stand-in only returns).
void set(uint16_t ip, hook h);
void reset();
// The stand-ins entered since the last reset, in order.
const std::vector<uint16_t>& log();
size_t count(uint16_t ip);
// Set by a hook: the stand-in leaves to this IP instead of returning.
extern uint16_t jump_to;

}  // namespace search_stub
