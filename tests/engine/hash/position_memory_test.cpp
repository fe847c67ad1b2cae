// The position memory with a buffer lent in a free conventional segment
// through command 13h: the board key, records written, rewritten, refused
// and replaced, the scan into the table and the fetch before a search.
#include "tests/engine/board/board_fixture.h"
#include "tests/engine/hash/game_fixture.h"

namespace hash_test {
namespace {

constexpr uint16_t buffer_segment = 0x9000;  // 90000h-9FFFFh: nothing of the image's
constexpr uint32_t buffer = uint32_t(buffer_segment) * 16;

class PositionMemory : public ::testing::Test {
protected:
    void SetUp() override {
        cmdtest::load_engine();
        std::memset(engine_memory + buffer, 0xEE, 0x10000);
        attach(0x10, 0xFFF0);
    }
    static void attach(uint16_t fill, uint16_t limit) {
        put_ds16(memory_attach_segment, buffer_segment);
        put_ds32(memory_attach_fill, fill);
        put_ds32(memory_attach_limit, limit);
        ASSERT_EQ(cmdtest::command(0x13), 0);
    }
};

uint8_t* record(uint16_t offset) { return engine_memory + buffer + offset; }

// The board key: every piece's square key one byte further than the
// position key's, from the independent model of the key tables.
uint32_t board_key_model(const rules_board& b) {
    const std::vector<uint8_t>& t = board_test::key_table_model();
    uint32_t key = 0;
    for (int s = 0; s < 64; ++s) {
        if (!b.squares[s])
            continue;
        static const char letters[] = " pnbrqk";
        char c = letters[std::abs(b.squares[s])];
        if (b.squares[s] > 0)
            c = char(c - 32);
        uint16_t base = board_test::key_base_model(board_test::board_code(c, s));
        size_t at = size_t(base + board_test::pointer_of(s) + 1 - square_key_tables);
        key ^= uint32_t(t[at] | t[at + 1] << 8 | t[at + 2] << 16 | uint32_t(t[at + 3]) << 24);
    }
    return key;
}

struct search_result {
    uint16_t score;
    uint8_t depth;
    uint16_t move;  // square64 pair
    uint8_t flags;
};

// update_position_memory for the position the engine holds, with White or
// Black to move as CH says.
routine_result update(const search_result& s, uint8_t ch) {
    put_ds16(memory_best_score, s.score);
    ds8(memory_best_depth) = s.depth;
    routine_call in;
    in.eax = 0xAAAA0000u | s.move;
    in.ecx = 0xBBBB0000u | uint32_t(ch) << 8 | s.flags;
    in.ebp = 0;
    routine_result r = call_routine(update_position_memory, in);
    EXPECT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(r.cpu.eax & 0xFFFF, s.move);
    EXPECT_EQ(r.cpu.ecx & 0xFFFF, uint32_t(ch) << 8 | s.flags);
    EXPECT_EQ(r.cpu.ebp, 0u);
    return r;
}

TEST_F(PositionMemory, TheBoardKeyReadsOneByteFurther) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/8/8/8/8/8/8/K6k w - - 0 1",
        "7k/P7/8/8/8/8/p7/K7 b - - 0 1",
    };
    for (const char* fen : fens) {
        rules_board b = cmdtest::parse_fen(fen);
        ASSERT_EQ(set_position(b), 0);
        routine_call in;
        in.ebx = 0x000D0000;  // the page word of EBX survives
        routine_result r = call_routine(compute_position_key, in);
        ASSERT_EQ(r.outcome, 0);
        EXPECT_EQ(r.cpu.eax, board_key_model(b)) << fen;
        EXPECT_EQ(r.cpu.ebx >> 16, 0x000Du);
        EXPECT_EQ(r.cpu.esi & 0xFFFF, 0x1EEu);
        EXPECT_EQ(r.cpu.cf, 1u);
    }
}

TEST_F(PositionMemory, RecordsAreWrittenRewrittenAndKept) {
    uint32_t key = ds32(position_key), board = board_key_model(rules_start_board());
    // The first record at 10h, the fill 1Eh; a normal score at depth 1.
    routine_result r = update({0x8128, 1, 0x1C0C, 0}, white_to_move);
    EXPECT_EQ(r.cpu.cf, 0u);
    EXPECT_EQ(ds16(position_memory_fill), 0x1Eu);
    EXPECT_EQ(ds8(data_0F87), 0x50);
    EXPECT_EQ(load32(record(0x10)), key);
    EXPECT_EQ(load32(record(0x14)), board);
    EXPECT_EQ(load16(record(0x18)), 0x8128);
    EXPECT_EQ(record(0x1A)[0], 0x81);  // White to move, depth 1
    EXPECT_EQ(record(0x1B)[0], 0);     // game ply 0 of a new game
    EXPECT_EQ(load16(record(0x1C)), 0x1C0C);
    EXPECT_EQ(record(0x1E)[0], 0xEE);

    // The same position again, not deeper than 50h: rewritten in place.
    put_ds16(game_ply, 9);
    r = update({0x7F00, 0x21, 0x0D0B, 0x41}, white_to_move);  // a knight promotion's choice
    EXPECT_EQ(r.cpu.cf, 0u);
    EXPECT_EQ(ds16(position_memory_fill), 0x1Eu);
    EXPECT_EQ(load16(record(0x18)), 0x7F00);
    EXPECT_EQ(record(0x1A)[0], 0xA1);
    EXPECT_EQ(record(0x1B)[0], 4);  // (9 + 0) / 2
    EXPECT_EQ(load16(record(0x1C)), 0xCD0B);

    // Black to move is another record.
    r = update({0x8000, 3, 0x2434, 0}, black_to_move);
    EXPECT_EQ(r.cpu.cf, 0u);
    EXPECT_EQ(ds16(position_memory_fill), 0x2Cu);
    EXPECT_EQ(record(0x28)[0], 0x03);
    EXPECT_EQ(load16(record(0x26)), 0x8000);

    // A losing mate needs depth 8, and keeps a deeper record of its
    // position; the value is kept within 38h..FFC8h.
    r = update({0x0100, 7, 0x1C0C, 0}, black_to_move);
    EXPECT_EQ(r.cpu.cf, 1u);
    EXPECT_EQ(ds8(data_0F87), 7);
    EXPECT_EQ(load16(record(0x26)), 0x8000);
    r = update({0x0000, 9, 0x1C0C, 0}, black_to_move);
    EXPECT_EQ(r.cpu.cf, 0u);
    EXPECT_EQ(load16(record(0x26)), 0x38);
    r = update({0x0100, 8, 0x1C0C, 0}, black_to_move);
    EXPECT_EQ(r.cpu.cf, 1u);  // stored with 9
    EXPECT_EQ(load16(record(0x26)), 0x38);
    // A normal score replaces it (depth 9 is not above 50h).
    r = update({0xFFF8, 2, 0x1C0C, 0}, black_to_move);
    EXPECT_EQ(r.cpu.cf, 0u);
    EXPECT_EQ(load16(record(0x26)), 0xFFC8);
    EXPECT_EQ(record(0x28)[0], 0x02);
    // 30h or less is stored as 38h, above it as it is.
    r = update({0x0030, 8, 0x1C0C, 0}, black_to_move);
    EXPECT_EQ(load16(record(0x26)), 0x38);
    r = update({0x0040, 8, 0x1C0C, 0}, black_to_move);
    EXPECT_EQ(load16(record(0x26)), 0x40);
    // A record deeper than 50h is kept for a normal score.
    r = update({0x0100, 0x51, 0x1C0C, 0}, black_to_move);
    EXPECT_EQ(r.cpu.cf, 0u);
    r = update({0x9000, 3, 0x1C0C, 0}, black_to_move);
    EXPECT_EQ(r.cpu.cf, 1u);
    EXPECT_EQ(record(0x28)[0], 0x51);
    EXPECT_EQ(ds16(position_memory_fill), 0x2Cu);
}

TEST_F(PositionMemory, AFullBufferReplacesTheSmallestValueBelowTheNewOne) {
    attach(0x10, 0x10 + 3 * 14);  // room for three records
    // A set-up game (castling byte not 3Ch): move numbers count from 60.
    ds8(snapshot_castling) = 0x0C;
    struct {
        uint32_t key;
        uint16_t game_ply;
        uint8_t depth;
    } stored[3] = {{0x1001, 20, 6}, {0x1002, 40, 4}, {0x1003, 30, 4}};
    // R = 256 + depth - (ply + 60) / 2: 222, 210, 215.
    for (auto s : stored) {
        put_ds32(position_key, s.key);
        put_ds16(game_ply, s.game_ply);
        EXPECT_EQ(update({0x8000, s.depth, 0x0102, 0}, white_to_move).cpu.cf, 0u);
    }
    EXPECT_EQ(ds16(position_memory_fill), 0x3Au);
    EXPECT_EQ(record(0x1B)[0], 40);
    EXPECT_EQ(record(0x29)[0], 50);
    // P = 256 + 2 - (400 + 60) / 2 = 28: below every record, dropped.
    put_ds32(position_key, 0x2001);
    put_ds16(game_ply, 400);
    EXPECT_EQ(update({0x8000, 2, 0x0102, 0}, white_to_move).cpu.cf, 1u);
    // A new game's ply 10: P = 256 + 1 - 10 / 2 = 252; the record of the
    // smallest value, 210 (the second), goes.
    put_ds32(position_key, 0x2002);
    put_ds16(game_ply, 0);
    ds8(snapshot_castling) = all_castling_rights;
    put_ds16(game_ply, 10);
    EXPECT_EQ(update({0x8000, 1, 0x0304, 0}, white_to_move).cpu.cf, 0u);
    EXPECT_EQ(ds16(position_memory_fill), 0x3Au);
    EXPECT_EQ(load32(record(0x1E)), 0x2002u);
    EXPECT_EQ(record(0x29)[0], 5);
    EXPECT_EQ(load32(record(0x10)), 0x1001u);
    EXPECT_EQ(load32(record(0x2C)), 0x1003u);
    // Move numbers above 255 are 255: (600 + 60) / 2 capped.
    ds8(snapshot_castling) = 0x0C;
    put_ds16(game_ply, 600);
    put_ds32(position_key, 0x1003);
    EXPECT_EQ(update({0x8000, 3, 0x0304, 0}, white_to_move).cpu.cf, 0u);
    EXPECT_EQ(record(0x37)[0], 255);
}

TEST_F(PositionMemory, TheScanEntersEveryRecordAsAReference) {
    // Three records with depths and sides, written by update.
    struct {
        uint32_t key;
        uint8_t ch, depth;
    } records[3] = {{0x61D4CBE6, white_to_move, 9}, {0x12345678, black_to_move, 5}, {0xCAFE0001, white_to_move, 14}};
    for (auto s : records) {
        put_ds32(position_key, s.key);
        update({0x8100, s.depth, 0x0102, 0}, s.ch);
    }
    put_ds32(position_key, 0x77777777);
    EXPECT_EQ(call_routine(vector(v_clear)).outcome, 0);
    routine_call in;
    in.ecx = 0x1234A0CD;
    routine_result r = call_routine(scan_position_memory, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(r.cpu.ecx, 0x1234A0CDu);
    EXPECT_EQ(ds32(position_key), 0x77777777u);
    EXPECT_EQ(ds8(ply_depth), 7);  // the last record's 14 / 2
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        uint32_t key = records[i].key;
        bool black = records[i].ch == black_to_move;
        uint32_t e = table_model::part_linear(key) + uint16_t(key << 3);
        const uint8_t* p = engine_memory + e;
        uint16_t offset = uint16_t(0x10 + 14 * i);
        EXPECT_EQ(p[0], records[i].depth >> 1);
        EXPECT_EQ(p[1], uint8_t(((key >> 8) & 0xFE) | black));
        EXPECT_EQ(load16(p + 2), uint16_t(key >> 16));
        uint16_t word = uint16_t((offset | 1) << 2 | (offset | 1) >> 14);
        EXPECT_EQ(load16(p + 6), word);
        EXPECT_EQ(word & 4, 4);
    }
    // Detached, the scan enters nothing; the fill and limit come back as
    // doublewords.
    EXPECT_EQ(cmdtest::command(0x14), 0);
    EXPECT_EQ(ds32(memory_attach_fill), 0x10u + 3 * 14);
    EXPECT_EQ(ds32(memory_attach_limit), 0xFFF0u);
    EXPECT_EQ(call_routine(vector(v_clear)).outcome, 0);
    r = call_routine(scan_position_memory, in);
    EXPECT_EQ(engine_memory[table_model::part_linear(0x61D4CBE6) + 0x5F30], 0x80);
}

TEST_F(PositionMemory, TheFetchFindsTheRecordOfThePosition) {
    put_ds16(uint16_t(fetched_memory_move + 4), 0x5555);
    routine_call in;
    in.ecx = uint32_t(white_to_move) << 8;
    EXPECT_EQ(call_routine(fetch_memory_move, in).outcome, 0);
    EXPECT_EQ(ds16(uint16_t(fetched_memory_move + 4)), 0u);  // nothing stored

    uint32_t start_key = ds32(position_key);
    update({0x7F70, 0x13, 0x3436, 0xC1}, white_to_move);  // a knight promotion
    EXPECT_EQ(load16(record(0x1C)), 0xF436);
    put_ds32(position_key, 0x42424242);
    update({0x9000, 4, 0x0000, 0}, white_to_move);
    put_ds32(position_key, start_key);
    EXPECT_EQ(call_routine(fetch_memory_move, in).outcome, 0);
    EXPECT_EQ(ds16(uint16_t(fetched_memory_move + 4)), 0x3436u);
    EXPECT_EQ(ds8(uint16_t(fetched_memory_move + 1)), 0x41);
    EXPECT_EQ(ds16(uint16_t(fetched_memory_move + 2)), 0x7F70u);
    EXPECT_EQ(ds8(fetched_memory_move), 0x13);
    // Black to move: no record of that position.
    in.ecx = uint32_t(black_to_move) << 8;
    EXPECT_EQ(call_routine(fetch_memory_move, in).outcome, 0);
    EXPECT_EQ(ds16(uint16_t(fetched_memory_move + 4)), 0u);

    // Detached the fetch still walks what the variables hold: the image's
    // fill 10h is an empty walk.
    cmdtest::load_engine();
    in.ecx = uint32_t(white_to_move) << 8;
    put_ds16(uint16_t(fetched_memory_move + 4), 0x5555);
    EXPECT_EQ(call_routine(fetch_memory_move, in).outcome, 0);
    EXPECT_EQ(ds16(uint16_t(fetched_memory_move + 4)), 0u);
}

}  // namespace
}  // namespace hash_test
