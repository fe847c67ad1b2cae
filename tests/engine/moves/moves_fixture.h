// Shared helpers of the move tests: the built image on the test block set
// (the engine's blocks with the model handlers and the perft), positions
// set up through the command layer as the front end does it, and small
// independent models of the engine's board codes and move orders.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/layout.h"
#include "host/block_table.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "rules/rules.h"
#include "tests/support/generator_driver.h"
#include "tests/support/harness.h"
#include "tests/support/movegen_models.h"
#include "tests/support/position_setup.h"

extern const block_set movegen_test_blocks;

namespace moves_test {

using namespace layout;
using namespace position_setup;

// The image on the test block set, with the host as an engine start leaves
// it and the model handlers in the dispatch tables.
inline void load_engine() {
    set_block_set(&movegen_test_blocks);
    ASSERT_TRUE(harness_load_built_image());
    reset_host_settings(true);
    set_ds_byte(engine_mode_flags, uint8_t(ds_byte(engine_mode_flags) | 1));
    movegen_model::install_model_handlers();
}

// The position through commands 0Ch, 00h and 01h, as the front end sets a
// FEN up; then BP = 0 and ply 0 as a search starts it.
inline void set_up(const rules_board& b) { ASSERT_TRUE(set_up_position(b)) << engine_error; }

// Registers for a routine of the current node at ply 0.
inline routine_call ply0_call() {
    routine_call in;
    in.ecx = uint32_t(ds8(side_to_move_byte)) << 8 | uint32_t(ds8(castling_rights)) << 16;
    in.ebp = 0;
    return in;
}

class MovesTest : public ::testing::Test {
protected:
    void SetUp() override { load_engine(); }
    void TearDown() override {
        slice_callback = nullptr;
        movegen_model::perft_hook = nullptr;
    }
};

// A move as square64 numbers and move flags.
struct plain_move {
    int from, to;
    uint8_t flags;
    bool operator==(const plain_move&) const = default;
};

inline std::string text_of(const plain_move& m) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%c%d%c%d/%02X", 'a' + m.from % 8, m.from / 8 + 1,
                  'a' + m.to % 8, m.to / 8 + 1, m.flags);
    return buf;
}
inline std::string text_of(const std::vector<plain_move>& v) {
    std::string s;
    for (const plain_move& m : v)
        s += text_of(m) + " ";
    return s;
}

inline std::vector<plain_move> plain_moves(const generator_run& run) {
    std::vector<plain_move> v;
    for (const yielded_move& m : run.moves)
        v.push_back({square_of(m.si), square_of(m.di), m.cl});
    return v;
}

}  // namespace moves_test
