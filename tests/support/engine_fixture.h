// The set-up of the routine tests on the product's blocks: the built image
// on the engine's block set, the host settings of an engine start with the
// clock frozen.
#pragma once

#include <gtest/gtest.h>

#include "engine/engine_blocks.h"
#include "host/block_table.h"
#include "tests/support/harness.h"

inline void load_built_engine() {
    set_block_set(&engine_blocks);
    ASSERT_TRUE(harness_load_built_image());
    reset_host_settings(true);
}

class BuiltEngineTest : public ::testing::Test {
protected:
    void SetUp() override { load_built_engine(); }
    // The routine at ip near-called; it must return to the harness.
    static routine_result run(uint16_t ip, routine_call in = {}) {
        routine_result r = call_routine(ip, in);
        EXPECT_EQ(r.outcome, 0) << r.error;
        return r;
    }
};
