// The hash benchmark driver's data in the engine segment, shared by its
// blocks and the benchmark that fills it.
#pragma once

#include <cstdint>

namespace hash_driver {

inline constexpr uint16_t stream_state = 0x0600;  // dword
inline constexpr uint16_t pool_index = 0x0604;
inline constexpr uint16_t key_source = 0x0606;    // 0 stream, 1 pool
inline constexpr uint16_t rounds_left = 0x0608;
inline constexpr uint16_t key_pool = 0x0700;      // 64 dwords

}  // namespace hash_driver
