// The table-building primitives on a zeroed memory: source tables, single
// squares with their flags, rank and file runs, inline operands, patterns
// and the two colour walks.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/engine_blocks.h"
#include "engine/layout.h"
#include "host/block_table.h"
#include "tests/support/harness.h"

namespace {

using namespace layout;

// Each rank takes 20h bytes but its eight words fill only the first 10h; the other half belongs to
// the table at T + 10h. So h8 is 200h + E0h + Eh = 2EEh, and stepping two bytes past h1 (20Eh)
// lands at 210h, on a1 of the neighbouring table.
uint16_t sq(int file, int rank) { return uint16_t(0x200 + 0x20 * rank + 2 * file); }

class Primitives : public ::testing::Test {
protected:
    // Also called by hand inside the loops below: the routines add to what is there, so sums of an
    // earlier case would spoil the next one.
    void SetUp() override {
        set_block_set(&engine_blocks);
        harness_load_memory(std::vector<uint8_t>(0x110000, 0));
    }
    // A failed call is recorded but doesn't stop the test, so the register checks after it still
    // run and may fail as well.
    static routine_result run(uint16_t ip, routine_call in) {
        routine_result r = call_routine(ip, in);
        EXPECT_EQ(r.outcome, 0) << r.error;
        return r;
    }
    // Every word of the two interleaved tables T and T + 10h.
    static std::vector<uint16_t> table_words(uint16_t t) {
        // Gives 80h words; the word of a square sits at index (sq - 200h) / 2, and the indexes
        // between two ranks show writes that strayed into T + 10h.
        std::vector<uint16_t> words;
        for (uint16_t p = 0x200; p < 0x300; p += 2)
            words.push_back(ds16(uint16_t(t + p)));
        return words;
    }
    // The bit numbers used are those of EFLAGS: 0 carry, 6 zero, 7 sign, 11 overflow.
    static bool flag(const routine_result& r, int bit) { return (r.cpu.eflags >> bit) & 1; }
};

// The cases take the signed byte to both ends: 80h is -128 and gives -1024, 7Fh gives 127 * 8 =
// 1016. An unsigned reading of 80h would give +1024 instead.
TEST_F(Primitives, Table8x8AddsEightTimesEachSignedByteToItsTableOnly) {
    struct {
        uint8_t byte;
        uint16_t word;
    } cases[] = {{0x01, 8}, {0x80, uint16_t(-1024)}, {0x7F, 1016}, {0xFF, uint16_t(-8)}};
    for (auto c : cases) {
        SetUp();
        for (int i = 0; i < 64; ++i)
            ds8(uint16_t(0x6000 + i)) = c.byte;
        routine_call in;
        // BX is the source and BP the table; DI, SI and CX hold arbitrary values only to show that
        // they come back unchanged.
        in.ebx = 0x6000, in.ebp = 0x600, in.edi = 0x1234, in.esi = 0x5678, in.ecx = 0x9ABC;
        routine_result r = run(add_table_8x8, in);
        for (int rank = 0; rank < 8; ++rank)
            for (int file = 0; file < 8; ++file) {
                EXPECT_EQ(ds16(uint16_t(0x600 + sq(file, rank))), c.word) << file << rank;
                EXPECT_EQ(ds16(uint16_t(0x610 + sq(file, rank))), 0) << file << rank;
            }
        // BX has moved past the 64 source bytes, so it points at whatever follows the table just
        // read; AX still holds the last product.
        EXPECT_EQ(r.cpu.ebx & 0xFFFF, 0x6040u);
        EXPECT_EQ(r.cpu.edx & 0xFFFF, 0u);
        EXPECT_EQ(r.cpu.eax & 0xFFFF, c.word);
        EXPECT_EQ(r.cpu.edi & 0xFFFF, 0x1234u);
        EXPECT_EQ(r.cpu.esi & 0xFFFF, 0x5678u);
        EXPECT_EQ(r.cpu.ebp & 0xFFFF, 0x600u);
        EXPECT_EQ(r.cpu.ecx & 0xFFFF, 0x9ABCu);
    }
}

// With a different byte for each square, a swapped file and rank would show: source byte 8 * rank
// + file must reach that square, so byte 10 puts 80 on c2.
TEST_F(Primitives, Table8x8ReadsTheSourceInSquareOrder) {
    for (int i = 0; i < 64; ++i)
        ds8(uint16_t(0x6000 + i)) = uint8_t(i);
    routine_call in;
    in.ebx = 0x6000, in.ebp = 0x300;
    run(add_table_8x8, in);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(ds16(uint16_t(0x300 + sq(i % 8, i / 8))), 8 * i) << i;
}

// The flags are part of the result, so the cases sit on their borders: 7FF8h + 8 = 8000h overflows
// without a carry, FFF8h + 8 = 0 carries and sets zero, and 8000h - 8 = 7FF8h both carries and
// overflows.
TEST_F(Primitives, SquareBonusLeavesTheFlagsOfItsAddition) {
    struct {
        uint16_t before;
        uint8_t al;
    } cases[] = {{0, 1},      {0x7FF8, 1},  {0xFFF8, 1},    {0x8000, 0xFF}, {0x0010, 0xFE},
                 {0x1234, 0}, {0x8008, 0xFF}, {0x7000, 0x7F}, {0xFC00, 0x80}};
    for (auto c : cases) {
        put_ds16(0x0500 + 0x0222, c.before);
        routine_call in;
        // AH holds junk because only AL is the bonus; on return AX is the sign-extended product,
        // so AL = FFh comes back as FFF8h.
        in.eax = 0xAB00u | c.al, in.esi = 0x222, in.ebp = 0x500;
        routine_result r = run(add_square_bonus, in);
        int16_t add = int16_t(int8_t(c.al) * 8);
        // Added in 32 bits from two unsigned words, so that bit 16 is the carry the 16-bit
        // addition must leave.
        uint32_t sum = uint32_t(c.before) + uint16_t(add);
        uint16_t result = uint16_t(sum);
        EXPECT_EQ(ds16(0x0722), result);
        EXPECT_EQ(r.cpu.eax & 0xFFFF, uint16_t(add));
        EXPECT_EQ(flag(r, 0), (sum >> 16) & 1) << "CF " << c.before;
        EXPECT_EQ(flag(r, 6), result == 0) << "ZF " << c.before;
        EXPECT_EQ(flag(r, 7), (result >> 15) & 1) << "SF " << c.before;
        // Overflow means that the true signed sum differs from the wrapped word: 32760 + 8 =
        // 32768, but 8000h reads as -32768.
        bool of = int32_t(int16_t(c.before)) + add != int16_t(result);
        EXPECT_EQ(flag(r, 11), of) << "OF " << c.before;
    }
}

// A run includes its start square and goes towards the h file or the eighth rank. The starts on h3
// and c8 leave a run of one square, where a late stop would show at once.
TEST_F(Primitives, RankAndFileRunsStopAtTheEdge) {
    struct {
        uint16_t entry;
        int file, rank;
        uint16_t dx;
    } cases[] = {
        {add_rank_bonus, 0, 0, 2},  {add_rank_bonus, 3, 5, 2},   {add_rank_bonus, 7, 2, 2},
        {add_file_bonus, 0, 0, 0x20}, {add_file_bonus, 6, 4, 0x20}, {add_file_bonus, 2, 7, 0x20},
    };
    for (auto c : cases) {
        SetUp();
        routine_call in;
        // AH = 11h must survive, unlike in add_square_bonus, where AX is replaced by the product.
        in.eax = 0x11FD;  // AL = -3
        in.esi = sq(c.file, c.rank), in.ebp = 0x800;
        routine_result r = run(c.entry, in);
        for (int rank = 0; rank < 8; ++rank)
            for (int file = 0; file < 8; ++file) {
                bool on = c.entry == add_rank_bonus ? rank == c.rank && file >= c.file
                                                    : file == c.file && rank >= c.rank;
                EXPECT_EQ(ds16(uint16_t(0x800 + sq(file, rank))), on ? uint16_t(-24) : 0)
                    << c.file << c.rank << " at " << file << rank;
                // A rank run that went one step too far would write here, since the word after the
                // h file belongs to this table.
                EXPECT_EQ(ds16(uint16_t(0x810 + sq(file, rank))), 0);
            }
        EXPECT_EQ(r.cpu.eax & 0xFFFF, 0x11FDu);
        // The walk must not move the caller's SI; DX returns the step, 2 along a rank and 20h
        // along a file.
        EXPECT_EQ(r.cpu.esi & 0xFFFF, sq(c.file, c.rank));
        EXPECT_EQ(r.cpu.edx & 0xFFFF, c.dx);
    }
}

// The inline operands behind the four calls of routine_9C54: each call
// returns behind its two bytes, so all four squares get their values.
TEST_F(Primitives, InlineOperandsComeFromTheCodeAndReturnPastThem) {
    // The first byte is a square number, 8 * rank + file, and the second a signed bonus: 3Fh is h8
    // and FBh is -5, giving -40. The other pairs cover a1, h1 and a8 with both extreme bonuses.
    const uint8_t operands[4][2] = {{0x3F, 0xFB}, {0x00, 0x01}, {0x07, 0x80}, {0x38, 0x7F}};
    for (int i = 0; i < 4; ++i) {
        ds8(hemmed_rook_inline[i]) = operands[i][0];
        ds8(uint16_t(hemmed_rook_inline[i] + 1)) = operands[i][1];
    }
    ds8(0x020E) = 0x1A;            // own rook h1
    ds8(white_pawn_masks) = 0x02;  // own a2 pawn
    routine_call in;
    // The king on g1 completes the conditions; without all three the routine adds nothing.
    in.edi = sq(6, 0), in.ebp = 0x800;
    routine_result r = run(routine_9C54, in);
    EXPECT_EQ(ds16(0x800 + 0x2EE), uint16_t(-40));   // h8
    EXPECT_EQ(ds16(0x800 + 0x200), 8u);              // a1
    EXPECT_EQ(ds16(0x800 + 0x20E), uint16_t(-1024));  // h1
    EXPECT_EQ(ds16(0x800 + 0x2E0), 1016u);           // a8
    EXPECT_EQ(r.cpu.ebx & 0xFFFF, 0x2E0u);  // BX = SI = the last square
    EXPECT_EQ(r.cpu.esi & 0xFFFF, 0x2E0u);
    EXPECT_EQ(r.cpu.eax & 0xFFFF, 1016u);
    EXPECT_EQ(r.cpu.esp & 0xFFFF, 0x4036u);
}

// The accepted cases have 1Ah on h1, the a-pawn on a2, a3 or a4, and the king on f1, g1, f2 or g2.
// Each refused case breaks just one of these, such as a pawn on a5 (10h) or the king on h1, e1 or
// g3.
TEST_F(Primitives, HemmedRookTermsNeedTheRookThePawnAndTheKingSquare) {
    struct {
        uint8_t h1, a_pawns;
        int king_file, king_rank;
        bool applies;
    } cases[] = {
        {0x1A, 0x02, 6, 0, true},  {0x1A, 0x08, 5, 1, true},  {0x1A, 0x04, 5, 0, true},
        {0x1A, 0x02, 6, 1, true},  {0x00, 0x02, 6, 0, false}, {0x2A, 0x02, 6, 0, false},
        {0x1A, 0x10, 6, 0, false}, {0x1A, 0x00, 6, 0, false}, {0x1A, 0x02, 7, 0, false},
        {0x1A, 0x02, 4, 0, false}, {0x1A, 0x02, 6, 2, false},
    };
    for (auto c : cases) {
        SetUp();
        // Only the first operand pair is filled: square 5 is f1 and FDh is -3, so f1 gets -24. The
        // other three pairs stay zero and add 0 to a1.
        ds8(hemmed_rook_inline[0]) = 0x05;
        ds8(uint16_t(hemmed_rook_inline[0] + 1)) = 0xFD;
        ds8(0x020E) = c.h1;
        ds8(white_pawn_masks) = c.a_pawns;
        routine_call in;
        in.edi = sq(c.king_file, c.king_rank), in.ebp = 0x800;
        run(routine_9C54, in);
        EXPECT_EQ(ds16(0x800 + 0x20A), c.applies ? uint16_t(-24) : 0)
            << int(c.h1) << " " << int(c.a_pawns) << " " << c.king_file << c.king_rank;
    }
}

// A model of the pattern walk: a word's nibbles are the signed file and rank
// offsets, its high byte the value; squares off the board are skipped.
TEST_F(Primitives, PatternOffsetsOffTheBoardAreSkipped) {
    // Holds all 255 offsets but (0, 0). The value is 1 to 64, so no word can be zero and end the
    // list early; file +1, rank 0 gives 0801h.
    std::vector<uint16_t> list;
    for (int dr = -8; dr <= 7; ++dr)
        for (int df = -8; df <= 7; ++df)
            if (df || dr)
                list.push_back(uint16_t(((df * 7 + dr) & 0x3F) + 1) << 8 | (dr & 15) << 4 | (df & 15));
    struct {
        int file, rank;
    } centres[] = {{0, 0}, {7, 7}, {7, 0}, {0, 7}, {3, 4}, {7, 3}};
    for (auto c : centres) {
        SetUp();
        // No end marker is written: the zeroed memory behind the last word supplies it.
        for (size_t i = 0; i < list.size(); ++i)
            put_ds16(uint16_t(0x5000 + 2 * i), list[i]);
        routine_call in;
        in.ebx = 0x5000, in.edi = sq(c.file, c.rank), in.ebp = 0x700;
        routine_result r = run(add_pattern_bonus, in);
        std::vector<uint16_t> want(0x80, 0);
        for (uint16_t w : list) {
            // Moving the nibble to the top of a signed byte and shifting back extends its sign: Fh
            // becomes F0h, which is -16, then -1.
            int df = int8_t(uint8_t((w & 15) << 4)) >> 4, dr = int8_t(uint8_t(w & 0xF0)) >> 4;
            int f = c.file + df, rk = c.rank + dr;
            // A plain assignment is enough because each offset occurs once, so no square is
            // reached twice.
            if (f >= 0 && f < 8 && rk >= 0 && rk < 8)
                want[(sq(f, rk) - 0x200) / 2] = uint16_t(8 * (w >> 8));
        }
        EXPECT_EQ(table_words(0x700), want) << c.file << c.rank;
        // BX stops on the zero word, not behind it, and DX holds that zero.
        EXPECT_EQ(r.cpu.ebx & 0xFFFF, 0x5000u + 2 * list.size());
        EXPECT_EQ(r.cpu.edx & 0xFFFF, 0u);
        EXPECT_EQ(r.cpu.edi & 0xFFFF, sq(c.file, c.rank));
        EXPECT_EQ(r.cpu.ebp & 0xFFFF, 0x700u);
    }
}

// The first word is already the end marker, so BX doesn't advance, but DX is still overwritten by
// the word read.
TEST_F(Primitives, EmptyPatternListChangesNothing) {
    routine_call in;
    in.ebx = 0x5000, in.edi = sq(4, 4), in.ebp = 0x700, in.edx = 0x1234;
    routine_result r = run(add_pattern_bonus, in);
    EXPECT_EQ(table_words(0x700), std::vector<uint16_t>(0x80, 0));
    EXPECT_EQ(r.cpu.ebx & 0xFFFF, 0x5000u);
    EXPECT_EQ(r.cpu.edx & 0xFFFF, 0u);
}

// These walks add AX as it stands, without the factor 8. A square visited twice would show 0202h.
TEST_F(Primitives, ColourWalksCoverTheirColourOnceAndTogetherEverySquare) {
    routine_call in;
    in.eax = 0x0101, in.ebp = 0x900;
    routine_result a = run(add_colour_bonus, in);
    EXPECT_EQ(a.cpu.eax & 0xFFFF, 0x0101u);
    // SI ends below the first square pointer, so it can't be used as a square afterwards.
    EXPECT_LT(a.cpu.esi & 0xFFFF, 0x200u);
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file)
            EXPECT_EQ(ds16(uint16_t(0x900 + sq(file, rank))), (file + rank) % 2 == 0 ? 0x0101 : 0);
    // The table isn't cleared in between, so the second walk must leave the sums of the first
    // untouched while it fills the other squares.
    in.eax = 0x2000;
    routine_result b = run(add_colour_bonus_other, in);
    EXPECT_LT(b.cpu.esi & 0xFFFF, 0x200u);
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file) {
            EXPECT_EQ(ds16(uint16_t(0x900 + sq(file, rank))), (file + rank) % 2 == 0 ? 0x0101 : 0x2000);
            EXPECT_EQ(ds16(uint16_t(0x910 + sq(file, rank))), 0);
        }
}

}  // namespace
