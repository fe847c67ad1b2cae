// The engine's block set as the build derived it.
#include <gtest/gtest.h>

#include "engine/engine_blocks.h"
#include "host/block_table.h"

namespace {

TEST(EngineBlockSet, IsConsistentAndLeavesTheHostAddressesFree) {
    std::vector<std::string> problems = validate_block_set(engine_blocks);
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    set_block_set(&engine_blocks);
    build_block_table();
    uint32_t v;
    // None of the four addresses may resolve to a block of the engine; only the result of the
    // lookup matters, v is not read.
    for (uint32_t host_address : {0xF000FFF0u, 0x32A484A9u, 0x32A484B4u, 0x578DCD3Eu})
        EXPECT_FALSE(block_lookup(host_address, &v)) << std::hex << host_address;
    for (size_t i = 0; i < engine_blocks.entry_count; ++i) {
        // A key packs the segment in its high word and the offset in its low word: 578D7A64h is
        // segment 578Dh, IP 7A64h.
        uint16_t ip = uint16_t(engine_blocks.keys[i]);
        EXPECT_EQ(engine_blocks.keys[i] >> 16, 0x578Du);
        EXPECT_GE(ip, 0x7A64) << std::hex << ip;
        EXPECT_LE(ip, 0xD3E0) << std::hex << ip;
    }
}

}  // namespace
