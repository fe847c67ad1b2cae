// probe_position_memory on frame fixtures: each kind of score word against
// the node's bounds, the memory references with their margins and mate
// correction, and the three ways out (the node exit, the draft written back
// and a return, a plain return).
#include "tests/engine/hash/game_fixture.h"

namespace hash_test {
namespace {

// Runs probe_position_memory on one hand-built table entry and one hand-built ply frame, then
// checks registers, frame words and the entry's draft. Each case loads the engine afresh, selects
// the 16-bit or 386 routines, and passes a score word to apply, which writes the frame, steps the
// routine and classifies how it left. Score words are either literal values or references built by
// reference_to, which needs the loaded board because it stores that board's key. Both table
// configurations run the same cases against the same expectations.
constexpr uint16_t buffer_segment = 0x9000;
// Key 61D4CBE6h gives part 61h % 4 = 1, so C0000h, and offset CBE6h x 8 cut to 16 bits, 5F30h.
constexpr uint32_t entry = 0xC5F30;  // the start position's first slot

class Values : public ::testing::Test {
protected:
    void SetUp() override { cmdtest::load_engine(); }
};

// Plies lie 4 bytes apart, so bp 12 is ply 3. The alpha word is also the b word of the next ply,
// and best is also the next ply's parent word. b holds the upper bound negated.
struct frame {
    uint16_t bp;
    uint16_t b, alpha;        // [BP+1AB0h], [BP+1AB4h]
    uint16_t best, parent;    // [BP+16AAh], [BP+16A6h]
};

// The doubleword at ply_hash_segment covers this ply's segment word and the next ply's offset
// word; a nonzero pattern makes a later clearing visible.
void write_frame(const frame& f) {
    put_ds16(uint16_t(ply_bounds + f.bp), f.b);
    put_ds16(uint16_t(ply_bounds + 4 + f.bp), f.alpha);
    put_ds16(uint16_t(ply_field_16A6 + 4 + f.bp), f.best);
    put_ds16(uint16_t(ply_field_16A6 + f.bp), f.parent);
    put_ds32(uint16_t(ply_hash_segment + f.bp), 0xC000C000);
}

enum exit_way { node_exit_way, draft_and_return, plain_return };

struct outcome {
    exit_way way;
    uint16_t ax, sp;
    cpu_context cpu;
};

// The routine on the entry at C000:5F30 (or its linear address for the
// 386 set), open with draft 7Fh, CL = the draft the probe took out.
outcome apply(uint16_t score_word, const frame& f, bool is386, uint8_t cl = 0x05) {
    // The draft must differ from cl, since the byte found here afterwards shows whether the
    // routine wrote cl back.
    engine_memory[entry] = 0x7F;
    routine_call in;
    in.eax = score_word;
    in.ecx = 0xA000u | cl;
    in.ebp = f.bp;
    in.esi = 0x224;
    in.edi = 0x244;
    // is386 only selects the registers that carry the entry address; the caller must already have
    // run configure_386 for the matching routine set.
    if (is386) {
        in.ebx = entry;
        in.gs = 0;
    } else {
        in.es = 0xC000;
        in.ebx = 0x5F30;
    }
    write_frame(f);
    outcome o{};
    bool at_exit = step_until(probe_position_memory, in, node_exit, &o.cpu);
    o.ax = uint16_t(o.cpu.eax);
    o.sp = uint16_t(o.cpu.esp);
    if (at_exit) {
        o.way = node_exit_way;
        // At the node exit the stack pointer is back at its value before the call, so the search
        // continues there without a return address left over.
        EXPECT_EQ(o.sp, in.sp) << "the call of probe_position_memory dropped";
        EXPECT_EQ(engine_memory[entry], cl);
    } else {
        EXPECT_EQ(o.cpu.ip, harness_return_ip) << std::hex << o.cpu.ip;
        // Both returns end at the harness address, so only the draft byte tells them apart: cl
        // means written back, 7Fh means left open.
        bool written = engine_memory[entry] == cl;
        o.way = written ? draft_and_return : plain_return;
        if (!written) {
            EXPECT_EQ(engine_memory[entry], 0x7F);
        }
    }
    if (!is386) {
        EXPECT_EQ(o.cpu.es, 0xC000);
    }
    return o;
}

// Negation modulo 10000h: A000h becomes 6000h, and 0 stays 0, which as b stands for no upper
// bound.
uint16_t neg(uint16_t v) { return uint16_t(0x10000 - v); }

TEST_F(Values, KindsDecideNarrowOrPass) {
    // The low two bits give the kind: 01 exact, bit 1 set a lower bound, 00 an upper bound. A
    // lower bound of 9003h between 8000h and A000h raises alpha and best to 9000h. An upper bound
    // of 9000h stores 6FF8h in b, the negation of 9008h, so the limit ends one step of 8 above the
    // score.
    struct {
        const char* what;
        uint16_t word;
        frame f;
        exit_way way;
        uint16_t ax, b, alpha, best;  // after; b/alpha/best as they must stand
    } cases[] = {
        // exact: always decides, low bits cleared
        {"exact", 0x9001, {8, neg(0xA000), 0x8000, 0x7000, 0}, node_exit_way, 0x9000, neg(0xA000), 0x8000, 0x7000},
        {"repetition word", 0x8001, {8, 0, 0, 0, 0}, node_exit_way, 0x8000, 0, 0, 0},
        // lower bound: at the upper bound it decides
        {"lower decides", 0xA002, {8, neg(0xA000), 0x8000, 0x7000, 0}, node_exit_way, 0xA000, neg(0xA000), 0x8000, 0x7000},
        {"lower narrows", 0x9003, {8, neg(0xA000), 0x8000, 0x7000, 0}, plain_return, 0x9000, neg(0xA000), 0x9000, 0x9000},
        {"lower passes", 0x7002, {8, neg(0xA000), 0x8000, 0x7000, 0}, plain_return, 0x7000, neg(0xA000), 0x8000, 0x7000},
        {"lower at alpha", 0x8002, {8, neg(0xA000), 0x8000, 0x7000, 0}, plain_return, 0x8000, neg(0xA000), 0x8000, 0x7000},
        {"lower, no bound", 0xFFF2, {8, 0, 0x8000, 0x7000, 0}, plain_return, 0xFFF0, 0, 0xFFF0, 0xFFF0},
        // upper bound: at or below alpha it decides
        {"upper decides", 0x7800, {8, neg(0xA000), 0x8000, 0x7000, 0}, node_exit_way, 0x7800, neg(0xA000), 0x8000, 0x7000},
        {"upper at alpha", 0x8000, {8, neg(0xA000), 0x8000, 0x7000, 0}, node_exit_way, 0x8000, neg(0xA000), 0x8000, 0x7000},
        {"upper narrows", 0x9000, {8, neg(0xA000), 0x8000, 0x7000, 0}, plain_return, 0x9000, 0x9000 ^ 0xFFF8, 0x8000, 0x7000},
        {"upper passes", 0xB000, {8, neg(0xA000), 0x8000, 0x7000, 0}, plain_return, 0xB000, neg(0xA000), 0x8000, 0x7000},
    };
    for (bool is386 : {false, true}) {
        for (auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (is386 ? " 386" : " 16-bit"));
            // The previous case changed the frame and the entry, so the engine is reloaded first;
            // configure_386 has to follow the reload because it writes into the loaded data.
            SetUp();
            if (is386)
                configure_386();
            outcome o = apply(c.word, c.f, is386);
            EXPECT_EQ(o.way, c.way);
            EXPECT_EQ(o.ax, c.ax);
            // The fixed offsets 8 and 12 hold because each case in this table uses bp 8.
            EXPECT_EQ(ds16(uint16_t(ply_bounds + 8)), c.b);
            EXPECT_EQ(ds16(uint16_t(ply_bounds + 12)), c.alpha);
            EXPECT_EQ(ds16(uint16_t(ply_field_16A6 + 12)), c.best);
            EXPECT_EQ(ds16(uint16_t(ply_field_16A6 + 8)), 0u);
            EXPECT_EQ(ds32(uint16_t(ply_hash_segment + 8)), 0xC000C000u);  // the node stores later
            EXPECT_EQ(o.cpu.esi & 0xFFFF, 0x224u);
        }
    }
}

// A record of the position memory for the board the engine holds, and a
// score word that refers to it.
uint16_t reference_to(uint16_t offset, uint16_t value, uint16_t move, bool board_matches) {
    // The segment is set directly, without the attach command, and just the board key, value and
    // move of the record are filled in.
    put_ds16(position_memory_segment, buffer_segment);
    uint8_t* r = engine_memory + uint32_t(buffer_segment) * 16 + offset;
    routine_result k = call_routine(compute_position_key);
    EXPECT_EQ(k.outcome, 0);
    // Flipping one bit of the board key makes a record that the reference reaches but that belongs
    // to another board.
    store32(r + record_board_key, board_matches ? k.cpu.eax : k.cpu.eax ^ 0x100);
    store16(r + record_value, value);
    store16(r + record_move, move);
    // Setting bit 0 and rotating left by 2 puts a 1 in bit 2, the mark of a reference. Offset 2Ch
    // becomes 2Dh, then B4h.
    uint16_t v = uint16_t(offset | 1);
    return uint16_t(v << 2 | v >> 14);
}

TEST_F(Values, AStaleReferenceChangesNothing) {
    for (bool is386 : {false, true}) {
        SetUp();
        if (is386)
            configure_386();
        // Starting from 7 tells an untouched counter from a cleared one, and a counted reference
        // shows as 8.
        put_ds16(memory_probe_count, 7);
        uint16_t word = reference_to(0x1E, 0x9000, 0x1C0C, false);
        // The value 9000h lies inside the bounds 1000h to F000h, so a record accepted by mistake
        // would narrow them and show up below.
        outcome o = apply(word, {12, neg(0xF000), 0x1000, 0x1000, 0x4444}, is386);
        EXPECT_EQ(o.way, plain_return);
        EXPECT_EQ(ds16(memory_probe_count), 7u);
        EXPECT_EQ(ds16(uint16_t(ply_bounds + 12)), neg(0xF000));
        EXPECT_EQ(ds16(uint16_t(ply_bounds + 16)), 0x1000u);
        EXPECT_EQ(ds16(uint16_t(ply_field_16A6 + 16)), 0x1000u);
        EXPECT_EQ(ds32(uint16_t(ply_hash_segment + 12)), 0xC000C000u);
    }
}

TEST_F(Values, ReferencesUseTheRecordsMoveMarginsAndMateDistance) {
    // The margin is 30h either way: 9000h gives 8FD0h as the new alpha and best, and 9030h,
    // negated to 6FD0h, as b. At ply 3 the parent word takes the same 6FD0h, at ply 1 it stays. A
    // cut comes when 9030h is not above alpha or 8FD0h reaches the upper bound. Mate values move 8
    // per ply toward the middle: at ply 3, FFF0h becomes FFD8h and 0100h becomes 0118h.
    struct {
        const char* what;
        uint16_t value;
        frame f;
        exit_way way;
        uint16_t ax, b, alpha, best, parent;
    } cases[] = {
        {"winning mate at ply 3", 0xFFF0, {12, 0, 0, 0, 0x4444}, node_exit_way, 0xFFD8, 0, 0, 0, 0x4444},
        {"losing mate at ply 3", 0x0100, {12, 0, 0, 0, 0x4444}, node_exit_way, 0x0118, 0, 0, 0, 0x4444},
        {"narrows at ply 3", 0x9000, {12, neg(0xF000), 0x1000, 0x1000, 0x4444}, draft_and_return, 0x6FD0,
         neg(0x9030), 0x8FD0, 0x8FD0, neg(0x9030)},
        {"narrows at ply 1", 0x9000, {4, neg(0xF000), 0x1000, 0x1000, 0x4444}, draft_and_return, 0x6FD0,
         neg(0x9030), 0x8FD0, 0x8FD0, 0x4444},
        {"cut above alpha", 0x9000, {12, neg(0xF000), 0x9040, 0x9040, 0x4444}, node_exit_way, 0x9030,
         neg(0xF000), 0x9040, 0x9040, 0x4444},
        {"cut at the upper bound", 0x9000, {12, neg(0x8F00), 0x1000, 0x1000, 0x4444}, node_exit_way, 0x8FD0,
         neg(0x8F00), 0x1000, 0x1000, 0x4444},
        {"lower bound only", 0x9000, {12, neg(0x9020), 0x1000, 0x1000, 0x4444}, draft_and_return, 0x9030,
         neg(0x9020), 0x8FD0, 0x8FD0, 0x4444},
    };
    for (bool is386 : {false, true}) {
        for (auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (is386 ? " 386" : " 16-bit"));
            SetUp();
            if (is386)
                configure_386();
            put_ds16(memory_probe_count, 7);
            uint16_t word = reference_to(0x2C, c.value, 0x1C0C, true);
            outcome o = apply(word, c.f, is386, 0x06);
            uint16_t bp = c.f.bp;
            EXPECT_EQ(o.way, c.way);
            EXPECT_EQ(o.ax, c.ax);
            EXPECT_EQ(ds16(memory_probe_count), 8u);
            // The incoming SI and DI, 224h and 244h, name other squares, so these values can only
            // come from the record: 0Ch in the low byte is the from square, 1Ch in the high byte
            // the to square.
            EXPECT_EQ(o.cpu.esi & 0xFFFF, 0x228u);  // e2: the record's move
            EXPECT_EQ(o.cpu.edi & 0xFFFF, 0x268u);  // e4
            EXPECT_EQ(ds16(uint16_t(ply_bounds + bp)), c.b);
            EXPECT_EQ(ds16(uint16_t(ply_bounds + 4 + bp)), c.alpha);
            EXPECT_EQ(ds16(uint16_t(ply_field_16A6 + 4 + bp)), c.best);
            EXPECT_EQ(ds16(uint16_t(ply_field_16A6 + bp)), c.parent);
            // Kept entries: no store at the node end, and the next ply's
            // offset word goes with it.
            EXPECT_EQ(ds32(uint16_t(ply_hash_segment + bp)), c.way == draft_and_return ? 0u : 0xC000C000u);
        }
    }
}

}  // namespace
}  // namespace hash_test
