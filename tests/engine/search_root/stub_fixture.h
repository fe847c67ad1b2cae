// The built image on the stand-in block set (stubs.h): the search's own
// blocks and the node end run, everything they call is scripted.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/layout.h"
#include "host/block_table.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "tests/engine/search_root/stubs.h"
#include "tests/support/harness.h"

extern const block_set root_test_blocks;

namespace stub_test {

using namespace layout;

inline constexpr uint16_t search_node = 0x9F0C, record_pv_move = 0xA110;
inline constexpr uint16_t validate = 0x8E90, make = 0x91D8, unmake = 0x9390;
inline constexpr uint16_t export_board = 0xCD57, report_pv = 0xCED6, report_depth = 0xCFCF;
inline constexpr uint16_t report_move = 0xCE3A, time_test = 0xD323, legal_list = 0x9490;
inline constexpr uint16_t decode = 0x9DE6;

// Registers of the routine being stood in for.
inline uint16_t reg16(uint32_t r) { return uint16_t(r); }
inline void set16(uint32_t& r, uint16_t v) { r = (r & 0xFFFF0000u) | v; }
inline void set8l(uint32_t& r, uint8_t v) { r = (r & 0xFFFFFF00u) | v; }

// A square pointer of a square64 number.
inline uint16_t pointer_of(int sq) { return uint16_t(0x200 + 0x20 * (sq / 8) + 2 * (sq % 8)); }

struct root_entry {
    uint16_t move;   // square64 pair
    uint8_t flags;   // attribute low byte
    uint16_t score;  // static score of the list
};

// The root list as build_legal_move_list would leave it.
inline void write_root_list(const std::vector<root_entry>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
        set_ds_word(uint16_t(root_move_words + 2 * i), list[i].move);
        set_ds_word(uint16_t(root_move_attributes + 2 * i), uint16_t(0x1000 | list[i].flags));
        set_ds_word(uint16_t(root_move_scores + 2 * i), list[i].score);
    }
    set_ds_word(root_move_count, uint16_t(2 * list.size()));
}

// decode_root_move as the legal move list's routine gives it.
inline void install_decode() {
    search_stub::set(decode, [] {
        uint16_t bx = uint16_t(live_state.ebx);
        uint16_t w = ds_word(uint16_t(root_move_words + bx));
        uint16_t si = pointer_of(w & 0x3F), di = pointer_of((w >> 8) & 0x3F);
        set8l(live_state.ecx, ds_byte(uint16_t(root_move_attributes + bx)));
        set16(live_state.esi, si);
        set16(live_state.edi, di);
        set16(live_state.eax, si);
        set16(live_state.edx, di);
    });
}

class StubTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_block_set(&root_test_blocks);
        ASSERT_TRUE(harness_load_built_image());
        reset_host_settings(true);
        search_stub::reset();
        install_decode();
        node_count = 0;
    }
    void TearDown() override { search_stub::reset(); }
    // A call with the registers of a search command: BP = 0, CH white.
    static routine_call root_call(uint8_t al = 0) {
        routine_call in;
        in.eax = al;
        in.ecx = 0xA000;
        return in;
    }
};

}  // namespace stub_test
