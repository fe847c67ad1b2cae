// Position keys and the key tables: the image's tables against a separate
// model and the translated generator, known key values, and keys of
// set-up positions; the transposition table's part list builders.
#include "tests/engine/board/board_fixture.h"

namespace board_test {
namespace {

using namespace layout;

using HashKeys = BoardTest;

// Checks the square key tables and the position keys built from them, then the lists that locate
// the transposition table's parts. Routines are run on chosen registers and memory, and the
// results are compared with separately written models or with fixed values. The tables in the
// image are read as they stand first; a later test wipes them and lets init_hash_keys build them
// again. Several tests put a known value just past the area a routine fills, to catch a write that
// runs over the end.
uint16_t table_word(uint16_t offset) { return ds16(offset); }

TEST_F(HashKeys, TheImageHoldsTheGeneratedTablesAndTheirKnownWords) {
    const std::vector<uint8_t>& model = key_table_model();
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(ds8(uint16_t(square_key_tables + i)), model[i]) << i;
    const uint16_t first[8] = {0xA86F, 0x8067, 0x7633, 0x9767, 0xC547, 0x18DC, 0x9B42, 0x80EE};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(table_word(uint16_t(0x1FC2 + 2 * i)), first[i]);
    const uint16_t last[4] = {0x6B47, 0x7543, 0x7EBD, 0x75CC};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(table_word(uint16_t(0x2BFA + 2 * i)), last[i]);
    // 1DC2h + 200h is 1FC2h, the first word checked above. The low word comes first in memory, so
    // A86Fh followed by 8067h reads as 8067A86Fh.
    EXPECT_EQ(ds32(0x1DC2 + 0x200), 0x8067A86Fu);  // white pawn a1
    EXPECT_EQ(ds32(0x28C2 + 0x2EE), 0xF2D64EFAu);  // black king h8
}

TEST_F(HashKeys, PieceKeyBaseGivesEachCodeItsArray) {
    for (int code = 0x10; code <= 0x2E; code += 2)
        EXPECT_EQ(ds16(uint16_t(piece_key_base + code)), key_base_model(uint8_t(code))) << code;
}

TEST_F(HashKeys, InitHashKeysFillsTheSameTables) {
    // With the tables zeroed, the comparison can succeed only through what init_hash_keys writes.
    // The byte at 2C02h, the first one after the tables, must survive.
    for (uint16_t o = square_key_tables; o < square_key_tables_end; ++o)
        ds8(o) = 0;
    ds8(0x2C02) = 0x77;
    routine_call in;
    in.ecx = 0xABCD5555;
    routine_result r = run(init_hash_keys, in);
    const std::vector<uint8_t>& model = key_table_model();
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(ds8(uint16_t(square_key_tables + i)), model[i]) << i;
    EXPECT_EQ(ds8(0x2C02), 0x77);
    EXPECT_EQ(r.cpu.ecx, 0xABCD5555u);
    EXPECT_EQ(r.cpu.ebx & 0xFFFF, 0x0100u);
    // EDI ends one past the last table byte, the same address as the marker byte.
    EXPECT_EQ(r.cpu.edi & 0xFFFF, 0x2C02u);
}

TEST_F(HashKeys, RandomStepShiftsInBit15XorTheMaskedBits) {
    // Each step shifts AX left, and carry receives the old bit 15. The new low bit is that bit XOR
    // the bit selected by BX: 8100h with mask 0100h has both set, so the low bit is 0 and the
    // result is 0200h with carry 1.
    struct {
        uint16_t ax, bx, next, cf;
    } cases[] = {
        {0x0000, 0x0100, 0x0000, 0}, {0x8000, 0x0100, 0x0001, 1}, {0x0100, 0x0100, 0x0201, 0},
        {0x8100, 0x0100, 0x0200, 1}, {0x1234, 0x0100, 0x2468, 0}, {0x7FFF, 0x0100, 0xFFFF, 0},
        {0xFFFF, 0x0100, 0xFFFE, 1}, {0x0003, 0x0002, 0x0007, 0}, {0x8003, 0x0002, 0x0006, 1},
    };
    for (auto c : cases) {
        routine_call in;
        // The upper half of EAX holds a pattern that must come back unchanged, since the step
        // works on AX alone.
        in.eax = 0xCAFE0000u | c.ax;
        in.ebx = c.bx;
        routine_result r = run(random_step, in);
        EXPECT_EQ(r.cpu.eax, 0xCAFE0000u | c.next) << std::hex << c.ax;
        EXPECT_EQ(r.cpu.cf, c.cf) << std::hex << c.ax;
        EXPECT_EQ(r.cpu.ebx, c.bx);
    }
}

TEST_F(HashKeys, KeysOfKnownPositions) {
    routine_result r = run(clear_board);
    r = run(compute_hash_key);
    EXPECT_EQ(r.cpu.eax, 0u);  // empty board

    run(setup_initial_position);
    r = run(compute_hash_key);
    EXPECT_EQ(r.cpu.eax, 0x61D4CBE6u);
    EXPECT_EQ(ds32(game_keys), 0x61D4CBE6u);
    EXPECT_EQ(r.cpu.cf, 1u);
    EXPECT_EQ(r.cpu.zf, 0u);
    EXPECT_EQ(r.cpu.sf, 1u);
    EXPECT_EQ(r.cpu.of, 0u);
    // 1EEh is h1's pointer 20Eh less one rank of 20h, so SI has left the board when the routine
    // ends.
    EXPECT_EQ(r.cpu.esi & 0xFFFF, 0x1EEu);

    // The knight is moved by changing two board words, with no list or stored key updated. The new
    // key therefore shows that compute_hash_key reads the squares.
    put_ds16(0x20C, 0);     // g1
    put_ds16(0x24A, 0x16);  // f3
    r = run(compute_hash_key);
    EXPECT_EQ(r.cpu.eax, 0x7AE61A2Bu);
}

TEST_F(HashKeys, KeysOfSetUpPositionsMatchAnIndependentWalk) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "7k/P7/8/8/8/8/p7/K7 b - - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        position p = parse_fen(fen);
        set_up(p);
        // The key stored by the set-up and the one computed afresh are each held against the
        // model, so a failure tells which of the two went wrong.
        EXPECT_EQ(ds32(game_keys), key_model(p));
        routine_result r = run(compute_hash_key);
        EXPECT_EQ(r.cpu.eax, key_model(p));
    }
}

TEST_F(HashKeys, SegmentTableListsThePartsCyclically) {
    // The step is the distance between neighbouring parts: 1000h as a segment is 64 KB, while the
    // page table counts in ones.
    struct {
        uint16_t first, count;
        uint16_t ip, step;
    } cases[] = {
        {0xB000, 4, build_hash_segment_table, 0x1000},
        {0x2000, 3, build_hash_segment_table, 0x1000},
        {0x0011, 4, build_hash_page_table_gs, 1},
        {0x0011, 3, build_hash_page_table_gs, 1},
        {0x4000, 1, build_hash_segment_table, 0x1000},
    };
    for (auto c : cases) {
        put_ds16(hash_first_segment, c.first);
        put_ds16(hash_segment_count, c.count);
        // The list has 256 words, 200h bytes, so this is the first word after it and must stay as
        // it is.
        put_ds16(uint16_t(hash_segment_table + 0x200), 0x5555);
        run(c.ip);
        int part0 = 0;
        for (int i = 0; i < 256; ++i) {
            uint16_t v = ds16(uint16_t(hash_segment_table + 2 * i));
            EXPECT_EQ(v, uint16_t(c.first + c.step * (i % c.count))) << i;
            part0 += v == c.first;
        }
        // The division rounds up because part 0 gets the first of any left-over entries: three
        // parts fill 255 entries evenly, and entry 255 goes to part 0 again.
        EXPECT_EQ(part0, (256 + c.count - 1) / c.count);  // 86 for three parts
        EXPECT_EQ(ds16(uint16_t(hash_segment_table + 0x200)), 0x5555u);
        // Key bits 24-31 = 05h pick part 5 mod count.
        EXPECT_EQ(ds16(uint16_t(hash_segment_table + 2 * 5)), uint16_t(c.first + c.step * (5 % c.count)));
    }
}

TEST_F(HashKeys, InstallingThe386VectorsReplacesAllNine) {
    // Starting from zero, a vector the routine left out would fail its comparison. The tenth word,
    // at offset 18, is set to a marker that must remain.
    for (int i = 0; i < 9; ++i)
        put_ds16(uint16_t(hash_access_vectors + 2 * i), 0);
    put_ds16(uint16_t(hash_access_vectors + 18), 0x9999);
    run(install_hash_vectors_gs);
    const uint16_t want[9] = {0xADF4, 0xAE2C, 0xAF40, 0xB4D1, 0xAF6E, 0xACF9, 0xB4AE, 0xAD07, 0xAF84};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(ds16(uint16_t(hash_access_vectors + 2 * i)), want[i]) << i;
    EXPECT_EQ(ds16(uint16_t(hash_access_vectors + 18)), 0x9999u);
}

}  // namespace
}  // namespace board_test
