// The memory the toy blocks run against.
#pragma once

#include <vector>

#include "host/block_table.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "tests/support/harness.h"
#include "services/services.h"

extern const block_set toy_blocks;

inline void put_code(std::vector<uint8_t>& m, uint16_t ip, std::initializer_list<uint8_t> bytes) {
    size_t a = 0x578D0 + ip;
    for (uint8_t b : bytes)
        m[a++] = b;
}

inline void put_word(std::vector<uint8_t>& m, uint16_t offset, uint16_t v) {
    m[0x578D0 + offset] = uint8_t(v);
    m[0x578D0 + offset + 1] = uint8_t(v >> 8);
}

// Loads the toy blocks and their memory; resets the host's settings.
inline void load_toy_fixture() {
    std::vector<uint8_t> m(0x110000, 0);
    put_word(m, 0x0086, 0x84B4);  // poll far pointer
    put_word(m, 0x0088, 0x32A4);
    put_word(m, 0x008A, 0x84A9);  // report far pointer
    put_word(m, 0x008C, 0x32A4);
    put_word(m, 0x0200, 0x1234);  // a far pointer to nowhere
    put_word(m, 0x0202, 0x32A4);
    put_word(m, 0x0300, 0x1000);  // target of the indirect call
    put_code(m, 0x1702, {0xCD, 0x16, 0x90});
    put_code(m, 0xC90E, {0xCD, 0x16});
    put_code(m, 0x2103, {0x34, 0x12});  // the inline data bytes
    set_block_set(&toy_blocks);
    harness_load_memory(m);
    reset_host_settings(false);
}
