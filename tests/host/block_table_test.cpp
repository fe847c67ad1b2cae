/*
 * Checks the hash table that leads from a 32-bit address key to a block handler and a label
 * number, with the toy set and with small sets built by hand. A lookup test selects a set with
 * set_block_set and then calls build_block_table, which fills the global block_table that
 * block_lookup and site_lookup read. validate_block_set needs no table and works on the set it is
 * given. A set holds plain pointers, so the fixture that owns its arrays must outlive the lookups.
 * The last test puts the toy set back, as the selected set and the table are shared by the whole
 * process.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/block_table.h"

extern const block_set toy_blocks;

namespace {

block_status no_op(cpu_context*, uint32_t) { return status_continue; }

// A hand-made set: one block per main entry, labels as given.
using blocks_t = std::vector<std::pair<uint16_t, std::vector<uint16_t>>>;

// An entry's value is the block index in the high half and the label number in the low half, with
// 0 for the main entry: the second label of block 1 has 00010002h. set points into the vectors, so
// a fixture must not be copied.
struct fixture_set {
    std::vector<std::vector<uint16_t>> labels;
    std::vector<block_decl> decls;
    std::vector<block_fn> handlers;
    std::vector<uint32_t> keys, values;
    block_set set{};

    explicit fixture_set(const blocks_t& blocks) {
        labels.reserve(blocks.size());
        for (size_t h = 0; h < blocks.size(); ++h) {
            labels.push_back(blocks[h].second);
            decls.push_back({blocks[h].first, block_kind_region,
                             uint16_t(labels.back().size()), labels.back().data()});
            handlers.push_back(no_op);
            std::vector<std::pair<uint32_t, uint32_t>> e;
            keys.push_back(0x578D0000u | blocks[h].first);
            values.push_back(uint32_t(h) << 16);
            for (size_t k = 0; k < labels.back().size(); ++k) {
                keys.push_back(0x578D0000u | labels.back()[k]);
                values.push_back(uint32_t(h) << 16 | uint32_t(k + 1));
            }
        }
        // Sort entries by key, keeping equal keys in order.
        std::vector<size_t> order(keys.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Sorting indexes keeps keys and values paired. The sort must be stable: of two equal keys
        // the one from the earlier block has to stay first, as the duplicate-key test expects.
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return keys[a] < keys[b]; });
        std::vector<uint32_t> k2, v2;
        for (size_t i : order) {
            k2.push_back(keys[i]);
            v2.push_back(values[i]);
        }
        keys = k2;
        values = v2;
        // Taken last, when the arrays have stopped moving.
        set = {keys.data(), values.data(), keys.size(), handlers.data(), decls.data(),
               handlers.size()};
    }
};

bool mentions(const std::vector<std::string>& problems, const std::string& text) {
    for (const std::string& p : problems)
        if (p.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(BlockTable, EveryToyKeyIsFoundAndNeighboursMiss) {
    set_block_set(&toy_blocks);
    build_block_table();
    EXPECT_GE(block_table.size, 4 * toy_blocks.entry_count);
    for (size_t i = 0; i < toy_blocks.entry_count; ++i) {
        uint32_t v = 0;
        ASSERT_TRUE(block_lookup(toy_blocks.keys[i], &v));
        EXPECT_EQ(v, toy_blocks.values[i]);
        // With sorted keys and no duplicates, key + 1 can only be the next entry, so one
        // comparison tells whether it must miss.
        bool next_is_key = i + 1 < toy_blocks.entry_count &&
                           toy_blocks.keys[i + 1] == toy_blocks.keys[i] + 1;
        if (!next_is_key) {
            EXPECT_FALSE(block_lookup(toy_blocks.keys[i] + 1, &v));
        }
    }
    uint32_t v;
    for (uint32_t host_address : {0xF000FFF0u, 0x32A484A9u, 0x32A484B4u})
        EXPECT_FALSE(block_lookup(host_address, &v));
    EXPECT_TRUE(validate_block_set(toy_blocks).empty());
}

TEST(BlockTable, RebuildGivesTheSameTable) {
    set_block_set(&toy_blocks);
    build_block_table();
    std::vector<uint32_t> first(block_table.stored_keys, block_table.stored_keys + block_table.size);
    build_block_table();
    std::vector<uint32_t> second(block_table.stored_keys, block_table.stored_keys + block_table.size);
    EXPECT_EQ(first, second);
}

// Two entries give 4 * 2 = 8 slots, so the hash mask is 7. Both keys want slot 7; the second goes
// on to slot 0, and its lookup must take the same step.
TEST(BlockTable, CollidingKeysWrapFromTheLastSlot) {
    // Two keys whose hash is the last slot of an 8-slot table.
    std::vector<uint16_t> colliding;
    for (uint32_t ip = 0; colliding.size() < 2; ++ip)
        if (block_hash(0x578D0000u | ip, 7) == 7)
            colliding.push_back(uint16_t(ip));
    fixture_set f(blocks_t{{colliding[0], {}}, {colliding[1], {}}});
    set_block_set(&f.set);
    build_block_table();
    ASSERT_EQ(block_table.size, 8u);
    EXPECT_NE(block_table.stored_keys[0], 0u);  // the second key wrapped to slot 0
    uint32_t v;
    ASSERT_TRUE(block_lookup(0x578D0000u | colliding[0], &v));
    EXPECT_EQ(v, 0u);
    ASSERT_TRUE(block_lookup(0x578D0000u | colliding[1], &v));
    EXPECT_EQ(v, 1u << 16);
}

// Sizes go 2, 4, 8 for none, one and two entries. An empty table still needs a free slot for a
// lookup to stop at. In the last set 1010h is label 1 of both blocks, with values 00000001h and
// 00010001h.
TEST(BlockTable, TinyTablesHaveTwoSlotsAndTheFirstEntryOfAKeyWins) {
    static const block_set empty{};
    set_block_set(&empty);
    build_block_table();
    EXPECT_EQ(block_table.size, 2u);
    uint32_t miss;
    EXPECT_FALSE(block_lookup(0x578D0000u, &miss));
    fixture_set one(blocks_t{{0x1000, {}}});
    set_block_set(&one.set);
    build_block_table();
    EXPECT_EQ(block_table.size, 4u);
    fixture_set twice(blocks_t{{0x1000, {0x1010}}, {0x1008, {0x1010}}});
    set_block_set(&twice.set);
    build_block_table();
    uint32_t v;
    ASSERT_TRUE(block_lookup(0x578D1010u, &v));
    EXPECT_EQ(v, 0x00000001u);  // block 0, label 1
}

TEST(BlockTable, ValidationFindsBrokenSets) {
    EXPECT_TRUE(validate_block_set(fixture_set(blocks_t{{0x1000, {0x1004, 0x1008}}, {0x2000, {}}}).set).empty());
    EXPECT_TRUE(mentions(validate_block_set(fixture_set(blocks_t{{0x1000, {0x2000}}, {0x2000, {}}}).set),
                         "claimed twice"));
    EXPECT_TRUE(mentions(validate_block_set(fixture_set(blocks_t{{0x1000, {0x1008, 0x1004}}}).set),
                         "out of order"));
    fixture_set trap(blocks_t{{0x1000, {}}});
    trap.keys.push_back(0x32A484B4u);
    trap.values.push_back(0);
    // push_back may have moved the arrays, so the set's pointers and count are taken again.
    trap.set.keys = trap.keys.data();
    trap.set.values = trap.values.data();
    trap.set.entry_count = trap.keys.size();
    EXPECT_TRUE(mentions(validate_block_set(trap.set), "32A4:84B4 has a block"));
}

block_status other_op(cpu_context*, uint32_t) { return status_slice_end; }

// Address 1004h is label 1 of its block in both sets, so sel is 1 either way and only the handler
// shows whether the site still gives the first table's answer. The handlers are compared by
// address and not called.
TEST(BlockTable, AJumpSiteKeepsItsAnswerOnlyForItsTable) {
    fixture_set first(blocks_t{{0x1000, {0x1004}}, {0x2000, {}}});
    fixture_set second(blocks_t{{0x0F00, {}}, {0x1000, {0x1004}}});
    second.handlers[1] = other_op;
    jump_site site;
    block_fn fn = nullptr;
    uint32_t sel = 99;
    set_block_set(&first.set);
    build_block_table();
    ASSERT_TRUE(site_lookup(site, 0x578D1004u, &fn, &sel));
    EXPECT_EQ(fn, &no_op);
    EXPECT_EQ(sel, 1u);
    ASSERT_TRUE(site_lookup(site, 0x578D1004u, &fn, &sel));  // from the site
    EXPECT_EQ(fn, &no_op);
    EXPECT_FALSE(site_lookup(site, 0x578D1005u, &fn, &sel));  // a miss is not kept
    ASSERT_TRUE(site_lookup(site, 0x578D1004u, &fn, &sel));
    set_block_set(&second.set);
    build_block_table();  // a new table: the site looks again
    ASSERT_TRUE(site_lookup(site, 0x578D1004u, &fn, &sel));
    EXPECT_EQ(fn, &other_op);
    EXPECT_EQ(sel, 1u);
    set_block_set(&toy_blocks);
    build_block_table();
}

}  // namespace
