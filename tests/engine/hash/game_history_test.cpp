// The game history entered into the cleared table before a search, on
// game records written by hand: which positions become open entries.
#include "tests/engine/hash/hash_fixture.h"

namespace hash_test {
namespace {

class History : public HashTest {};

// True when one of the key's four slots is open for that side.
bool open_entry(uint32_t key, bool black) {
    uint32_t base = table_model::part_linear(key);
    uint8_t check = uint8_t(((key >> 8) & 0xFE) | (black ? 1 : 0));
    for (int k = 0; k < 4; ++k) {
        const uint8_t* e = engine_memory + base + uint16_t((key << 3) + 0x1000 * k);
        if (e[0] == 0x7F && e[1] == check && load16(e + 2) == uint16_t(key >> 16))
            return true;
    }
    return false;
}

int open_entries() {
    int n = 0;
    for (uint32_t o = 0; o < table_size; o += 8)
        n += engine_memory[table_linear + o] == 0x7F;
    return n;
}

// The record: game_keys[0..n] and the flag bytes of plies 1..n.
void write_game(const std::vector<uint32_t>& keys, const std::vector<uint8_t>& flags) {
    for (size_t n = 0; n < keys.size(); ++n)
        put_ds32(uint16_t(game_keys + 4 * n), keys[n]);
    for (size_t n = 1; n < keys.size(); ++n)
        ds8(uint16_t(recorded_move_flags + 4 * n)) = flags[n];
    put_ds16(game_ply, uint16_t(keys.size() - 1));
}

// The walk with White to move now, after the image's clear; DS:1CB8h and
// CX must come back unchanged.
routine_result walk(bool white_to_move = true) {
    EXPECT_EQ(call_routine(vector(v_clear)).outcome, 0);
    put_ds32(position_key, 0xC0FFEE11);
    routine_call in;
    in.ecx = 0x8765'0000u | uint32_t(white_to_move ? 0xA0 : 0x90) << 8 | 0x42;
    routine_result r = call_routine(enter_game_history_in_hash, in);
    EXPECT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(ds32(position_key), 0xC0FFEE11u);
    EXPECT_EQ(r.cpu.ecx, in.ecx);
    return r;
}

// The start position, after Nf3, after Nf3 Nf6, after Nf3 Nf6 Ng1.
const uint32_t k0 = 0x61D4CBE6, k1 = 0x7AE61A2B, k2 = 0x798912E0, k3 = k2 ^ k1 ^ k0;

TEST_F(History, TheKnightShuffleOpensFourEntries) {
    EXPECT_EQ(ds8(ply_depth), 0) << "the image's ply 0 depth is the threshold";
    write_game({k0, k1, k2, k3, k0}, {0, 0, 0, 0, 0});
    walk();
    EXPECT_EQ(open_entries(), 4);
    EXPECT_TRUE(open_entry(k0, false));
    EXPECT_TRUE(open_entry(k1, true));
    EXPECT_TRUE(open_entry(k2, false));
    EXPECT_TRUE(open_entry(k3, true));
    // The last probe, of the start position, met the entry the current
    // position had opened: nothing for ply 0 to store.
    EXPECT_EQ(ds16(ply_hash_segment), 0);
}

TEST_F(History, TheWalkStopsAtTheFirstMoveWithFlags) {
    const uint32_t k[6] = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x66666666};
    struct {
        std::vector<uint8_t> flags;
        int entered;  // positions from the current one backwards
    } cases[] = {
        {{0, 0, 0, 0, 0, 0}, 6},     // single pushes and piece moves: all
        {{0, 0, 0, 0, 0, 0x2A}, 1},  // a capture last: only the current position
        {{0, 0, 0, 0x41, 0, 0}, 3},  // a double step stops after its position
        {{0, 0, 0x40, 0, 0, 0}, 4},  // en passant
        {{0, 0x01, 0, 0, 0, 0}, 5},  // castling
        {{0, 0, 0, 0, 0xC1, 0}, 2},  // a promotion
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.entered);
        SetUp();
        write_game({k[0], k[1], k[2], k[3], k[4], k[5]}, c.flags);
        walk(false);
        EXPECT_EQ(open_entries(), c.entered);
        for (int n = 0; n <= 5; ++n) {
            bool black = (5 - n) % 2 == 0;  // Black to move now
            EXPECT_EQ(open_entry(k[n], black), n > 5 - c.entered) << n;
        }
    }
}

TEST_F(History, PlyZeroEntersOnlyTheStartPosition) {
    write_game({k0}, {0});
    walk(false);
    EXPECT_EQ(open_entries(), 1);
    EXPECT_TRUE(open_entry(k0, true));  // with the side of the current position
}

}  // namespace
}  // namespace hash_test

namespace hash_test {
namespace {

// The image: an empty game record of 400 plies between the start key and
// the part list, and ply 0's depth 0 for the first history walk.
TEST(GameMemoryImage, HoldsAnEmptyRecordAndPlyZerosDepth) {
    set_block_set(&engine_blocks);
    ASSERT_TRUE(harness_load_built_image());
    EXPECT_EQ(recorded_moves + 4 * 401, game_keys);
    EXPECT_EQ(game_keys + 4 * 401, hash_segment_table);
    for (uint16_t o = recorded_moves; o < game_keys; ++o)
        ASSERT_EQ(ds8(o), 0) << std::hex << o;
    for (uint16_t o = game_keys + 4; o < hash_segment_table; ++o)
        ASSERT_EQ(ds8(o), 0) << std::hex << o;
    EXPECT_EQ(ds8(ply_depth), 0);
}

}  // namespace
}  // namespace hash_test
