// Piece values by material balance, the external table and the final
// null-move reduction.
#include <functional>

#include "tests/engine/eval/eval_fixture.h"

namespace eval_test {
namespace {

// Compares the whole score area instead of single squares, so a write outside the intended tables
// fails too.
class Values : public EvalTest {
protected:
    static void clear_area() {
        for (uint16_t o = piece_square_scores; o < piece_square_scores_end; o += 2)
            put_ds16(o, 0);
    }
    // The area's words, each the sum of the values of the table bases in
    // list that cover it (T + square pointer of a square).
    static std::vector<uint16_t> expected(uint16_t list, const std::function<uint16_t(int)>& value) {
        // Starts from zero, so callers must clear the real area first. The value function gets
        // table * 64 + square, and tables that share an address accumulate.
        std::vector<uint16_t> area(0x500, 0);
        for (int k = 0; k < 12; ++k) {
            // Read from memory at this moment, so a test that changes the list also changes what
            // is expected.
            uint16_t t = ds16(uint16_t(list + 2 * k));
            for (int s = 0; s < 64; ++s) {
                uint16_t& w = area[(t + pointer_of(s) - piece_square_scores) / 2];
                w = uint16_t(w + value(k * 64 + s));
            }
        }
        return area;
    }
    static void expect_area(const std::vector<uint16_t>& want) {
        // The assertion leaves only this helper at the first wrong word; the calling test goes on.
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(ds16(uint16_t(piece_square_scores + 2 * i)), want[i])
                << std::hex << piece_square_scores + 2 * i;
    }
};

TEST_F(Values, BalanceWordPicksTheRowAndEveryTableGetsItsValueOnItsSquares) {
    // Bytes 0F1Ah (White) and 0F1Bh (Black): 05 05 row 0, 06 05 row 18h
    // (White ahead), 05 06 row 24h.
    struct {
        // The low byte is White's, so 0506h means White 6, Black 5. The last two cases show that
        // only which side is ahead matters, not by how much.
        uint16_t balance;
        uint16_t row;
    } cases[] = {{0x0505, 0}, {0x0506, 0x18}, {0x0605, 0x24}, {0x0000, 0}, {0x2701, 0x24},
                 {0x0127, 0x18}};
    for (auto c : cases) {
        clear_area();
        put_ds16(material_balance_counts, c.balance);
        routine_call in;
        in.ebp = 0x1234;
        routine_result r = run(add_piece_values_to_tables, in);
        // A row has twelve words, 18h bytes, so the rows at 18h and 24h overlap: the last six
        // words of the first are the first six of the second.
        expect_area(expected(piece_table_bases, [&](int i) {
            return ds16(uint16_t(piece_value_rows + c.row + 2 * (i / 64)));
        }));
        EXPECT_EQ(r.cpu.ebp & 0xFFFF, 0u);
        EXPECT_TRUE((r.cpu.eflags >> 6) & 1);
    }
}

TEST_F(Values, TableListedTwiceGetsBothValues) {
    clear_area();
    // The change must reach the routine through the list: the pawn table then gets 256 + 1280 and
    // the rook table nothing.
    put_ds16(piece_table_bases + 2 * 3, pawn_table);  // the rooks' entry names the pawns
    put_ds16(material_balance_counts, 0x0505);
    run(add_piece_values_to_tables, {});
    expect_area(expected(piece_table_bases,
                         [&](int i) { return ds16(uint16_t(piece_value_rows + 2 * (i / 64))); }));
    EXPECT_EQ(ds16(pawn_table + 0x200), 256 + 1280);
    EXPECT_EQ(ds16(rook_table + 0x200), 0);
}

TEST_F(Values, ExternalTableReachesTheTwelveTablesInListOrder) {
    clear_area();
    const uint16_t segment = 0x2000, offset = 0x0100;
    // Neighbouring bytes differ and the sequence repeats only after 256, so shifted or swapped
    // squares show. Byte 4 is 159, read as -97, and gives -776.
    for (int i = 0; i < 768; ++i)
        engine_memory[segment * 16 + offset + i] = uint8_t(i * 37 + 11);
    put_ds16(external_table_pointer, offset);
    put_ds16(external_table_pointer + 2, segment);
    // Parameter 2 leaves the reduction as it is, so the 3 must still be there at the end.
    ds8(search_parameter) = 2;
    ds8(null_move_reduction) = 3;
    routine_call in;
    in.ebp = 0x1234;
    routine_result r = run(apply_external_eval_table, in);
    expect_area(expected(external_table_bases, [](int i) {
        return uint16_t(8 * int8_t(uint8_t(i * 37 + 11)));
    }));
    // BP is used up when a table is applied, while the call without one preserves it.
    EXPECT_EQ(r.cpu.ebp & 0xFFFF, 0u);
    EXPECT_EQ(r.cpu.es, segment);
    EXPECT_EQ(r.cpu.edi & 0xFFFF, offset + 768u);
    EXPECT_EQ(ds8(null_move_reduction), 3);
}

// For reductions 2 and 3 a nonzero parameter gives reduction + parameter - 2, so 3 with parameter
// 5 becomes 6. Parameter 0 gives 0 instead, and F6h gives 0 with every parameter tried.
TEST_F(Values, WithoutAnExternalTableOnlyTheReductionChanges) {
    struct {
        uint8_t parameter, reduction, result;
    } cases[] = {
        {0, 3, 0},    {1, 3, 2},    {2, 3, 3},    {3, 3, 4},    {4, 3, 5},    {5, 3, 6},
        {0, 2, 0},    {1, 2, 1},    {2, 2, 2},    {3, 2, 3},    {4, 2, 4},    {5, 2, 5},
        {0, 0xF6, 0}, {1, 0xF6, 0}, {2, 0xF6, 0}, {3, 0xF6, 0}, {4, 0xF6, 0}, {5, 0xF6, 0},
    };
    for (auto c : cases) {
        clear_area();
        // The offset is nonzero on purpose: a zero segment alone must count as no table.
        put_ds16(external_table_pointer, 0x0100);
        put_ds16(external_table_pointer + 2, 0);
        ds8(search_parameter) = c.parameter;
        ds8(null_move_reduction) = c.reduction;
        routine_call in;
        in.ebp = 0x1234;
        routine_result r = run(apply_external_eval_table, in);
        EXPECT_EQ(ds8(null_move_reduction), c.result) << int(c.parameter) << " " << int(c.reduction);
        EXPECT_EQ(r.cpu.ebp & 0xFFFF, 0x1234u);
        expect_area(std::vector<uint16_t>(0x500, 0));
    }
}

// The neutral start: parameter 2 changes no reduction, and the zero doubleword covers both offset
// and segment of the table pointer.
TEST_F(Values, ImageStartsWithParameterTwoAndNoExternalTable) {
    EXPECT_EQ(ds8(search_parameter), 2);
    EXPECT_EQ(ds32(external_table_pointer), 0u);
    EXPECT_EQ(ds8(0x0F32), 0);
    EXPECT_EQ(ds8(0x0F33), 0);
}

}  // namespace
}  // namespace eval_test
