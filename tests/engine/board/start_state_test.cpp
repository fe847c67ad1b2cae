// The image's start state: what the initialisation and a new game leave,
// checked against the translated set-up routines themselves, and the
// transposition table's configuration and placement.
#include <fstream>
#include <iterator>

#include "tests/engine/board/board_fixture.h"

namespace board_test {
namespace {

using namespace layout;

using StartState = BoardTest;

struct range {
    uint16_t start, end;
};
// Everything the new-game set-up writes.
const range setup_ranges[] = {
    {0x0000, 0x0040},
    {side_to_move_byte, side_to_move_byte + 1},
    {option_flags, option_flags + 1},
    {0x0100, 0x0380},
    {0x0380, 0x0400},  // order lists and counters
    {0x0400, 0x04F0},
    {king_squares, 0x0F1A},
    {piece_counts, 0x0F20},
    {game_ply_mark, 0x0F7A},
    {start_last_move, 0x1090},
    {ply_ecx_record, 0x1298},
    {ply_list_ends, 0x1694},
    {position_key, position_key + 4},
    {position_snapshot, position_snapshot + 66},
    {game_keys, game_keys + 4},
};

std::vector<uint8_t> copy_ranges() {
    std::vector<uint8_t> out;
    for (range r : setup_ranges)
        for (uint32_t o = r.start; o < r.end; ++o)
            out.push_back(ds8(uint16_t(o)));
    return out;
}

TEST_F(StartState, TheImageIsWhatTheNewGameSetUpLeaves) {
    // Counters and order lists included: the set-up is a fixed point once
    // the initialisation and one new game have run.
    std::vector<uint8_t> image = copy_ranges();
    run(setup_initial_position);
    std::vector<uint8_t> after = copy_ranges();
    size_t at = 0;
    for (range r : setup_ranges)
        for (uint32_t o = r.start; o < r.end; ++o, ++at)
            EXPECT_EQ(int(image[at]), int(after[at])) << std::hex << "DS:" << o;
}

TEST_F(StartState, CommandSevenAtStartFindsTheStartPosition) {
    // The host's start sends 06 and 07; 07 rebuilds everything from the
    // snapshot and game_keys[0].
    std::vector<uint8_t> image = copy_ranges();
    routine_result r = run(restore_position_snapshot);
    EXPECT_EQ(ch_of(r), white_to_move);
    std::vector<uint8_t> after = copy_ranges();
    size_t at = 0;
    for (range rg : setup_ranges)
        for (uint32_t o = rg.start; o < rg.end; ++o, ++at)
            if (rg.start != 0x0380) {  // one reorder only: the order lists drift
                EXPECT_EQ(int(image[at]), int(after[at])) << std::hex << "DS:" << o;
            }
}

TEST_F(StartState, SnapshotKeyAndGameCounters) {
    const uint8_t back[8] = {0x1A, 0x16, 0x18, 0x1C, 0x1E, 0x18, 0x16, 0x1A};
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(ds8(uint16_t(position_snapshot + f)), back[f]);
        EXPECT_EQ(ds8(uint16_t(position_snapshot + 8 + f)), 0x10);
        EXPECT_EQ(ds8(uint16_t(position_snapshot + 48 + f)), 0x20);
        EXPECT_EQ(ds8(uint16_t(position_snapshot + 56 + f)), back[f] ^ 0x30);
        EXPECT_EQ(ds8(uint16_t(initial_back_rank + f)), back[f]);
    }
    for (int s = 16; s < 48; ++s)
        EXPECT_EQ(ds8(uint16_t(position_snapshot + s)), 0);
    EXPECT_EQ(ds8(snapshot_side), 0xA0);
    EXPECT_EQ(ds8(snapshot_castling), 0x3C);
    EXPECT_EQ(ds8(side_to_move_byte), 0xA0);
    EXPECT_EQ(ds32(game_keys), 0x61D4CBE6u);
    EXPECT_EQ(ds32(position_key), 0x61D4CBE6u);
    EXPECT_EQ(ds16(game_ply), 0u);
    EXPECT_EQ(ds16(last_irreversible_ply), 0u);
    EXPECT_EQ(ds16(game_ply_mark), 0u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ds16(uint16_t(start_last_move + 2 * i)), 0u);
    // The counter drift of two set-ups: the two black counters that
    // clear_board spares sort to the front and are halved four times.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(ds16(uint16_t(piece_order_counters + 0x20 + 2 * i)),
                  (i == 16 || i == 17) ? 0x0808u : 0x2020u)
            << i;
}

TEST_F(StartState, BoardTablesFollowTheSquares) {
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            uint16_t p = pointer_of(8 * r + f);
            EXPECT_EQ(ds8(uint16_t(square_number_table + p)), 8 * r + f);
            if (r >= 1 && r <= 6) {  // where pawns stand
                EXPECT_EQ(ds8(uint16_t(pawn_code_by_square_white + p)), board_code('P', 8 * r + f));
                EXPECT_EQ(ds8(uint16_t(pawn_code_by_square_black + p)), board_code('p', 8 * r + f));
            }
        }
}

std::vector<uint8_t> read_image_file() {
    std::ifstream f(DOVEK3_BUILT_IMAGE, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST_F(StartState, TranspositionTableInConventionalMemory) {
    EXPECT_EQ(ds16(hash_linear_base), 0u);
    uint16_t first = ds16(hash_first_segment), count = ds16(hash_segment_count);
    EXPECT_EQ(ds16(data_00FE), count);
    ASSERT_GE(count, 1);
    ASSERT_LE(count, 256);
    const uint16_t vectors[8] = {0xAB90, 0xABBC, 0xACC4, 0xB4B5, 0xADC3, 0xACF0, 0xB4A8, 0xAD03};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ds16(uint16_t(hash_access_vectors + 2 * i)), vectors[i]) << i;
    EXPECT_EQ(ds8(engine_mode_flags) & 0x80, 0);

    // The part list is what the engine's own builder makes of the
    // configuration.
    std::vector<uint16_t> table;
    for (int i = 0; i < 256; ++i)
        table.push_back(ds16(uint16_t(hash_segment_table + 2 * i)));
    run(build_hash_segment_table);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(ds16(uint16_t(hash_segment_table + 2 * i)), table[i]) << i;

    // Every part a whole 64 KB segment of its own: inside the memory, not
    // in the vectors and BIOS data, the video window, the engine segment
    // or around the host's stack, and no two overlapping.
    std::vector<uint8_t> file = read_image_file();
    ASSERT_GE(file.size(), 52u);
    uint32_t stack = uint32_t(file[44] | file[45] << 8) * 16 + uint16_t((file[24] | file[25] << 8) - 0x200);
    for (uint16_t i = 0; i < count; ++i) {
        uint32_t start = uint32_t(uint16_t(first + 0x1000 * i)) * 16, end = start + 0x10000;
        SCOPED_TRACE(i);
        EXPECT_EQ(table[i], uint16_t(first + 0x1000 * i));
        EXPECT_LE(end, 0x110000u);
        EXPECT_GE(start, 0x500u);
        EXPECT_TRUE(end <= 0xA0000 || start >= 0xB0000);
        EXPECT_TRUE(end <= 0x578D0 || start >= 0x678D0);
        EXPECT_TRUE(stack + 0x10 <= start || stack >= end + 0x20);
        for (uint16_t j = 0; j < i; ++j) {
            uint32_t other = uint32_t(uint16_t(first + 0x1000 * j)) * 16;
            EXPECT_TRUE(end <= other || start >= other + 0x10000);
        }
    }
}

TEST_F(StartState, PositionMemoryIsDetachedAndEmpty) {
    EXPECT_EQ(ds8(option_flags) & 0x20, 0);
    EXPECT_EQ(ds16(position_memory_fill), 0x10u);
    EXPECT_EQ(ds16(position_memory_limit), 0u);
}

}  // namespace
}  // namespace board_test
