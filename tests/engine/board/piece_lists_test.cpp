// Piece lists and move-order lists: the sort, the reorder, the counter
// halving and the list ends, through the routines themselves.
#include "tests/engine/board/board_fixture.h"

namespace board_test {
namespace {

using namespace layout;

// Exercises the per-slot counters and the order lists that are sorted by them. Both are word
// arrays addressed by the same byte index, from 20h for White's sixteen slots and from 40h for
// Black's. The sort is tested alone first, then inside the reorder that rebuilds the lists, sorts
// them and halves the counters, and then the reset and the halving on their own. The last test
// builds the slot lists from a placed board and checks the piece counts and the list ends kept per
// ply.
uint16_t counter(uint16_t index) { return ds16(uint16_t(piece_order_counters + index)); }
uint16_t order_at(uint16_t position) { return ds16(uint16_t(piece_order_lists + position)); }
void set_counter(uint16_t index, uint16_t v) { put_ds16(uint16_t(piece_order_counters + index), v); }

using PieceLists = BoardTest;

TEST_F(PieceLists, SortMovesOnlyStrictlyGreaterCounters) {
    // The sort is ascending, and equal counters keep their order: 5, 1, 1 becomes 1, 1, 5 with
    // slots 22h, 24h, 20h. Comparison is unsigned, so FFFFh goes last and not before 0 as -1
    // would.
    struct {
        std::vector<uint16_t> counters, order_after;
    } cases[] = {
        {{5, 1, 1}, {0x22, 0x24, 0x20}},
        {{7, 7, 7, 7}, {0x20, 0x22, 0x24, 0x26}},
        {{3, 2, 1}, {0x24, 0x22, 0x20}},
        {{0xFFFF, 0, 0x8000, 1}, {0x22, 0x26, 0x24, 0x20}},
    };
    for (const auto& c : cases) {
        for (uint16_t i = 0; i < c.counters.size(); ++i) {
            set_counter(uint16_t(0x20 + 2 * i), c.counters[i]);
            put_ds16(uint16_t(piece_order_lists + 0x20 + 2 * i), uint16_t(0x20 + 2 * i));
        }
        routine_call in;
        in.ebp = 0x20;
        // SI is the length in bytes, two per piece, and BP the index of the first slot.
        in.esi = uint32_t(2 * c.counters.size());
        routine_result r = run(sort_piece_list, in);
        std::vector<uint16_t> sorted = c.counters;
        std::stable_sort(sorted.begin(), sorted.end());
        for (uint16_t i = 0; i < c.counters.size(); ++i) {
            EXPECT_EQ(order_at(uint16_t(0x20 + 2 * i)), c.order_after[i]) << i;
            EXPECT_EQ(counter(uint16_t(0x20 + 2 * i)), sorted[i]) << i;
        }
        EXPECT_EQ(r.cpu.ebp & 0xFFFF, 0x20u);
    }
}

TEST_F(PieceLists, SortOfALoneKingReturnsAtOnce) {
    // The second counter is smaller, so a sort that read beyond the one piece given in SI would
    // swap the two. Three instructions show that it leaves before comparing.
    set_counter(0x40, 9);
    set_counter(0x42, 1);
    put_ds16(piece_order_lists + 0x40, 0x40);
    put_ds16(piece_order_lists + 0x42, 0x42);
    routine_call in;
    in.ebp = 0x40;
    in.esi = 2;
    routine_result r = run(sort_piece_list, in);
    EXPECT_EQ(r.instructions, 3u);
    EXPECT_EQ(order_at(0x40), 0x40u);
    EXPECT_EQ(counter(0x40), 9u);
}

TEST_F(PieceLists, ReorderSortsBothSidesWithinTheirCountsAndHalves) {
    // Counts are kept in bytes, two per piece, so 06h covers slots 20h, 22h and 24h.
    put_ds16(piece_counts, 0x06);      // three white pieces
    put_ds16(piece_counts + 2, 0x04);  // two black pieces
    // White's 5, 1, 1 sort to 1, 1, 5 and halve to 0, 0, 2. The 9 lies outside the count of three,
    // so it keeps its place and is merely halved to 4.
    const uint16_t start[32] = {5, 1, 1, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3,
                                4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 32; ++i) {
        set_counter(uint16_t(0x20 + 2 * i), start[i]);
        // FFFFh is no slot index, so the expected lists show that all sixteen entries of each side
        // are rewritten, including those beyond the piece count.
        put_ds16(uint16_t(piece_order_lists + 0x20 + 2 * i), 0xFFFF);
    }
    routine_call in;
    in.ebp = 0x1234;
    routine_result r = run(reorder_piece_lists, in);
    const uint16_t order[32] = {0x22, 0x24, 0x20, 0x26, 0x28, 0x2A, 0x2C, 0x2E, 0x30, 0x32, 0x34,
                                0x36, 0x38, 0x3A, 0x3C, 0x3E, 0x42, 0x40, 0x44, 0x46, 0x48, 0x4A,
                                0x4C, 0x4E, 0x50, 0x52, 0x54, 0x56, 0x58, 0x5A, 0x5C, 0x5E};
    const uint16_t halved[32] = {0, 0, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(order_at(uint16_t(0x20 + 2 * i)), order[i]) << i;
        EXPECT_EQ(counter(uint16_t(0x20 + 2 * i)), halved[i]) << i;
    }
    EXPECT_EQ(r.cpu.ebp & 0xFFFF, 0x1234u);
    // BX has counted down by twos past zero, which leaves FFFEh.
    EXPECT_EQ(r.cpu.ebx & 0xFFFF, 0xFFFEu);
}

TEST_F(PieceLists, ResetClearsEveryCounterAndRestoresSlotOrder) {
    put_ds16(piece_counts, 0x20);
    put_ds16(piece_counts + 2, 0x20);
    for (int i = 0; i < 32; ++i) {
        // The old counters fall from slot to slot. If they still took part in a sort, the lists
        // would come out reversed, so slot order shows that they were cleared beforehand.
        set_counter(uint16_t(0x20 + 2 * i), uint16_t(100 - i));
        put_ds16(uint16_t(piece_order_lists + 0x20 + 2 * i), 0);
    }
    run(reset_piece_order);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(counter(uint16_t(0x20 + 2 * i)), 0u);
        EXPECT_EQ(order_at(uint16_t(0x20 + 2 * i)), uint16_t(0x20 + 2 * i));
    }
}

TEST_F(PieceLists, AgingHalvesEveryCounterAndKeepsTheOtherRegisters) {
    // The top bit is set in each value, so the shift must bring in a zero: 8001h becomes 4000h,
    // where a signed shift would give C000h. Only some values are odd; the one at index 20h is,
    // which makes the carry checked below meaningful.
    for (int i = 0; i < 32; ++i)
        set_counter(uint16_t(0x20 + 2 * i), uint16_t(0x8001 + 0x101 * i));
    put_ds16(0x03BE, 0x7777);  // the word below the counters
    routine_call in;
    in.eax = 0x11111111, in.esi = 0x2222, in.edi = 0x3333, in.ecx = 0x44, in.ebp = 0x55;
    routine_result r = run(age_piece_counters, in);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(counter(uint16_t(0x20 + 2 * i)), uint16_t((0x8001 + 0x101 * i) >> 1)) << i;
    EXPECT_EQ(ds16(0x03BE), 0x7777u);
    EXPECT_EQ(r.cpu.cf, 1u);  // the bit shifted out of the last counter (index 20h)
    EXPECT_EQ(r.cpu.ebx & 0xFFFF, 0xFFFEu);
    EXPECT_EQ(r.cpu.eax, 0x11111111u);
    EXPECT_EQ(r.cpu.esi & 0xFFFF, 0x2222u);
    EXPECT_EQ(r.cpu.edi & 0xFFFF, 0x3333u);
    EXPECT_EQ(r.cpu.ecx & 0xFF, 0x44u);
    EXPECT_EQ(r.cpu.ebp & 0xFFFF, 0x55u);
}

TEST_F(PieceLists, BuildListsForEitherSideToMove) {
    struct {
        // A list end is the list's start plus two per man. In the third position Black has a king,
        // two rooks and eight pawns, eleven men, so 40h + 16h gives 56h.
        const char* fen;
        uint16_t white_end, black_end;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0x22, 0x42},
        {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", 0x22, 0x42},
        {"r3k2r/pppppppp/8/8/8/8/4P3/4K3 b kq - 0 1", 0x24, 0x56},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x40, 0x60},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.fen);
        position p = parse_fen(c.fen);
        place_pieces(p);
        // Fills both slot lists with a value that is no square, so that unused slots have to be
        // zeroed by the routine.
        for (uint16_t o = 0x0340; o < 0x0380; o += 2)
            put_ds16(o, 0xBAD0);
        routine_call in;
        // CH tells the routine who moves, A0h for White and 90h for Black.
        in.ecx = p.white_to_move ? 0xA000 : 0x9000;
        routine_result r = run(build_piece_lists, in);
        EXPECT_EQ(ds16(piece_counts), c.white_end - 0x20);
        EXPECT_EQ(ds16(piece_counts + 2), c.black_end - 0x40);
        uint16_t own = p.white_to_move ? c.white_end : c.black_end;
        uint16_t other = p.white_to_move ? c.black_end : c.white_end;
        // List ends lie four bytes apart, one per ply, with ply 0 at 15A6h. Even plies hold the
        // end for the side to move and odd ones the opponent's: 15A6h + 59 * 4 is 1692h. The word
        // before ply 0 belongs to the opponent as well.
        EXPECT_EQ(ds16(0x15A6), own);
        EXPECT_EQ(ds16(0x15A2), other);
        EXPECT_EQ(ds16(0x1692), other);  // ply 59
        EXPECT_EQ(ds16(0x168E), own);    // ply 58
        std::vector<uint16_t> white = slot_order_model(p, true), black = slot_order_model(p, false);
        for (size_t i = 0; i < 16; ++i) {
            EXPECT_EQ(ds16(uint16_t(0x340 + 2 * i)), i < white.size() ? white[i] : 0) << i;
            EXPECT_EQ(ds16(uint16_t(0x360 + 2 * i)), i < black.size() ? black[i] : 0) << i;
        }
        // The scan stops one step past h8, 2EEh + 2.
        EXPECT_EQ(r.cpu.esi & 0xFFFF, 0x2F0u);
    }
}

}  // namespace
}  // namespace board_test
