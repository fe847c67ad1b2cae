// The command layer's part of the built image: the values command FFh
// would have left, and the code tables the handlers jump through.
#include "host/block_table.h"
#include "tests/engine/command/command_fixture.h"

namespace {

using namespace cmdtest;
using namespace layout;

bool is_key(uint16_t ip) {
    uint32_t value;
    return block_lookup(uint32_t(engine_segment) << 16 | ip, &value);
}

TEST(CommandImage, WhatInitialisationWouldHaveLeft) {
    set_block_set(&engine_blocks);
    ASSERT_TRUE(harness_load_built_image());
    cmdtest::expect_initialised_mailbox();
    // The shipped book at F000:0000, off until the host's command 0Ch, the
    // main moves preferred, the clock at 0.
    EXPECT_EQ(ds16(book_segment), 0xF000);
    EXPECT_GT(ds16(book_length), 0);
    EXPECT_LT(ds16(book_length), 8192);
    EXPECT_EQ(ds8(option_flags) & 0x01, 0);
    EXPECT_EQ(ds8(engine_mode_flags) & 0x60, 0);
    EXPECT_EQ(load32(engine_memory + bios_tick_count), 0u);
    EXPECT_EQ(ds32(poll_far_pointer), 0x32A484B4u);
    EXPECT_EQ(ds32(report_far_pointer), 0x32A484A9u);
}

TEST(CommandImage, JumpTablesNameKeysOfTheHandlers) {
    set_block_set(&engine_blocks);
    ASSERT_TRUE(harness_load_built_image());
    for (int i = 0; i < command_table_words; ++i) {
        uint16_t ip = ds16(uint16_t(command_table + 2 * i));
        EXPECT_EQ(ip, command_handlers[i]);
        EXPECT_TRUE(is_key(ip)) << std::hex << ip;
    }
    // Pawns, rooks and queens mate; a knight is a minor piece; bishops count
    // by colour; the king is skipped.
    const uint16_t by_kind[8] = {0xCADD, 0xCADD, 0xCADD, 0xCAAB, 0xCAB1, 0xCADD, 0xCADD, 0xCACE};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(ds16(uint16_t(status_jump_table + 2 * k)), by_kind[k]) << k;
        EXPECT_TRUE(is_key(by_kind[k]));
    }
    EXPECT_FALSE(is_key(0xCD3E));
    for (uint16_t ip : {0xCEAB, 0xCFA4, 0xD03B, 0xD0AC, 0xD136})
        EXPECT_TRUE(is_key(ip)) << std::hex << ip;
    // The code bytes the host reads: the key check, and FFh's interrupts.
    EXPECT_EQ(ds16(key_check_site), 0x16CD);
    EXPECT_EQ(ds16(dos_free_site), 0x21CD);
    EXPECT_EQ(ds16(bios_extended_site), 0x15CD);
    EXPECT_EQ(ds16(dos_largest_site), 0x21CD);
    EXPECT_EQ(ds16(dos_allocate_site), 0x21CD);
}

}  // namespace
