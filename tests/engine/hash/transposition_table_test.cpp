// The transposition table routines of both vector sets against the model
// in hash_fixture.h: random operation sequences, the hand-computed keys,
// clear and count, the continuations of the flag stores, and the bounds of
// the 386 forms.
#include <random>

#include "tests/engine/hash/hash_fixture.h"

namespace hash_test {
namespace {

// Drives the transposition table routines through their call vectors and checks registers, table
// bytes and per-ply slot records after each call. Random sequences apply every operation to the
// engine memory and to a table_model in step, then compare the two; the fixed tests pin
// hand-computed addresses and words. A probe comes first in most flows, since it leaves the entry
// address in the registers and a slot record in the ply, and the later stores rely on one or the
// other. The 16-bit set addresses entries through ES:BX, the 386 set through a linear EBX, and
// entry_of brings both to one linear address.
class Table : public HashTest {};

// The tests fill this by position, so a field added or moved anywhere but at the end silently
// shifts their values. cl and si are the caller's register contents, set so that a probe which
// keeps or replaces them can be told apart.
struct probe_in {
    uint32_t key;
    bool black;
    int8_t depth;
    int ply;
    bool low_material, in_check, gave_check;
    uint8_t cl = 0x33;
    uint16_t si = 0x1234;
};

// One probe through the vector, with the frame fields the probe reads.
routine_result probe(const probe_in& p, bool is386) {
    // The per-ply records are four bytes apart, so ply 3 gives BP = 12, and the 16-bit casts wrap
    // addresses as the data segment does.
    uint16_t bp = uint16_t(4 * p.ply);
    put_ds32(uint16_t(position_key + bp), p.key);
    ds8(uint16_t(ply_depth + bp)) = uint8_t(p.depth);
    ds8(uint16_t(ply_check_info + 1 + bp)) = p.in_check ? 0x21 : 0;
    // The gave-check bit belongs to the ply before, hence the step back of four bytes from the
    // record written above.
    ds8(uint16_t(ply_check_info + 1 + bp - 4)) = p.gave_check ? 0x10 : 0;
    routine_call in;
    in.ebp = bp;
    // The top byte carries the low-material flag in bit 31, CH the side to move (90h Black, A0h
    // White), and CL the caller's byte. White with cl 33h and enough material gives 0500A033h.
    in.ecx = (p.low_material ? 0x80000000u : 0x05000000u) | uint32_t(p.black ? 0x90 : 0xA0) << 8 | p.cl;
    in.esi = 0xABCD0000u | p.si;
    in.edi = 0x5555;
    // All ones on entry make the later check for a zero upper half of EDX meaningful: the routine
    // must have cleared it itself.
    in.edx = 0xFFFFFFFF;
    if (is386)
        in.gs = 0;
    return call_routine(vector(v_probe), in);
}

// The outputs of a probe against the model's.
void expect_probe(const routine_result& r, const table_model::probe_out& m, bool is386) {
    // A failed ASSERT leaves this helper but not its caller, so the caller still goes on to its
    // own checks.
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(r.cpu.cf, m.cf ? 1u : 0u);
    EXPECT_EQ(r.cpu.ecx & 0xFF, m.cl);
    EXPECT_EQ(r.cpu.eax & 0xFFFF, m.ax);
    EXPECT_EQ(r.cpu.esi & 0xFFFF, m.si);
    if (m.di_defined) {
        EXPECT_EQ(r.cpu.edi & 0xFFFF, m.di);
    }
    EXPECT_EQ(r.cpu.edx & 0xFFFF, m.dx);
    if (m.kind != 0) {
        EXPECT_EQ(r.cpu.edx >> 16, 0u);
    }
    EXPECT_EQ(entry_of(r.cpu, is386), m.entry) << std::hex << entry_of(r.cpu, is386);
    if (!is386) {
        // The segment is the entry's 64 KB page as a paragraph number: C5F30h gives C000h, with
        // 5F30h left for BX.
        EXPECT_EQ(r.cpu.es, uint16_t((m.entry & 0xF0000) >> 4));
    }
}

void expect_slots(const table_model& m) {
    // All 64 plies are compared, not just the one in use, so a write into a neighbouring ply's
    // record shows up too.
    for (int p = 0; p < 64; ++p) {
        ASSERT_EQ(ds16(uint16_t(ply_hash_slot + 4 * p)), m.slot_lo[p]) << "ply " << p;
        ASSERT_EQ(ds16(uint16_t(ply_hash_slot + 4 * p + 2)), m.slot_hi[p]) << "ply " << p;
    }
}

// A key pool with collision sets: equal bits 0-12 and part, different
// key_high or check byte, and keys that a cleared entry matches.
std::vector<uint32_t> key_pool(std::mt19937& rng) {
    std::vector<uint32_t> keys;
    for (int i = 0; i < 12; ++i)
        keys.push_back(rng());
    // Each set holds a base key and five that differ in key_high, six keys competing for the same
    // four slots, so entries must be replaced. The two check byte variants bring the set to eight.
    for (int set = 0; set < 3; ++set) {
        uint32_t k = rng();
        keys.push_back(k);
        for (int v = 1; v <= 5; ++v)
            keys.push_back(k ^ uint32_t(v) << 16);  // key_high differs, same part
        keys.push_back(k ^ 0x2000);                 // check byte differs
        keys.push_back(k ^ 0x8000);
    }
    keys.push_back(0x00000000);
    keys.push_back(0x000001A5);  // bits 9-31 zero: matches a cleared entry
    return keys;
}

// A random sequence of probes, stores, draft write-backs and clears, the
// engine and the model compared after each operation.
void random_sequence(bool is386, uint32_t seed, int steps) {
    // A fixed seed makes a failure repeatable. The twin test also needs both vector sets to draw
    // the same numbers in the same order, so no draw may depend on is386.
    std::mt19937 rng(seed);
    std::vector<uint32_t> keys = key_pool(rng);
    table_model m;
    m.is386 = is386;
    if (is386)
        configure_386();
    auto clear = [&] {
        routine_result r = call_routine(vector(v_clear));
        EXPECT_EQ(r.outcome, 0) << r.error;
        m.clear();
    };
    clear();
    // The model takes over the slot records found in memory, because plies not yet probed are
    // compared from the first step on.
    m.load_slots_from_engine();
    // The list holds both signed extremes: -128 is the draft byte 80h of a cleared entry and 127
    // the 7Fh of an open one.
    const int8_t depths[] = {-128, 127, 0, 1, 2, 3, 5, 7, -1, -5, 12};
    uint32_t last_entry = 0;
    bool last_probe = false;
    int outcomes[4] = {};
    for (int step = 0; step < steps; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        int op = int(rng() % 100);
        // Without a pending probe the step becomes a probe whatever op says, so the stores below
        // find an entry address from a recent one. The first step is therefore a probe.
        if (op < 55 || !last_probe) {
            probe_in p{};
            p.key = keys[rng() % keys.size()];
            p.black = rng() % 4 == 0;
            p.depth = depths[rng() % std::size(depths)];
            if (rng() % 3 == 0)
                p.depth = int8_t(rng());
            p.ply = int(rng() % 64);
            p.low_material = rng() % 5 == 0;
            p.in_check = rng() % 3 == 0;
            p.gave_check = rng() % 3 == 0;
            p.cl = uint8_t(rng());
            p.si = uint16_t(rng());
            table_model::probe_out want = m.probe(p.key, p.black, p.depth, p.ply, p.low_material,
                                                  p.in_check, p.gave_check, p.cl, p.si);
            routine_result r = probe(p, is386);
            expect_probe(r, want, is386);
            ++outcomes[want.kind];
            last_entry = want.entry;
            last_probe = true;
        } else if (op < 75) {
            // A node end: store result into a ply whose slot is set.
            int ply = int(rng() % 64);
            int tries = 0;
            // Looks upward from a random ply, wrapping from 63 to 0, for one with a nonzero slot
            // high word. After a full round without success the step is skipped, as there is no
            // entry to store into.
            while (m.slot_hi[ply] == 0 && tries++ < 64)
                ply = (ply + 1) % 64;
            if (m.slot_hi[ply] == 0)
                continue;
            uint16_t bp = uint16_t(4 * ply);
            int8_t depth = depths[rng() % std::size(depths)];
            ds8(uint16_t(ply_depth + bp)) = uint8_t(depth);
            uint32_t ecx = rng();
            // The low three bits of AX stay clear because the result store puts bound bits there.
            // The mask EEh leaves six free bits, so SI and DI take one of 64 values from 200h to
            // 2EEh; a random 5Bh becomes 24Ah.
            uint16_t ax = uint16_t(rng() & 0xFFF8), si = uint16_t(0x200 | (rng() & 0xEE)),
                     di = uint16_t(0x200 | (rng() & 0xEE));
            routine_call in;
            in.ebp = bp;
            in.ecx = ecx;
            in.eax = 0x77770000u | ax;
            in.esi = si;
            in.edi = di;
            in.ebx = m.slot_hi[ply];
            bool entry_store = rng() % 4 == 0;
            routine_result r = call_routine(vector(entry_store ? v_store_entry : v_store_result), in);
            ASSERT_EQ(r.outcome, 0) << r.error;
            if (entry_store) {
                m.store_entry(ply, depth, si, di, ax);
                // The entry store must hand back all of EAX, so the 7777h in the upper half is
                // compared as well; for the result store the low word alone is checked.
                EXPECT_EQ(r.cpu.eax, 0x77770000u | ax);
            } else {
                uint16_t ax_out;
                uint32_t ecx_out;
                m.store_result(ply, depth, ecx, si, di, ax, &ax_out, &ecx_out);
                EXPECT_EQ(r.cpu.eax & 0xFFFF, ax_out);
                EXPECT_EQ(r.cpu.ecx, ecx_out);
            }
            last_probe = false;
        } else if (op < 95) {
            // Right after a probe: store bound or set draft on the entry the
            // probe left addressed.
            routine_call in;
            in.es = uint16_t((last_entry & 0xF0000) >> 4);
            // The 16-bit forms get a junk upper half in EBX, which shows that they address by
            // ES:BX alone. Entry DB3C0h becomes ES = D000h, BX = B3C0h.
            in.ebx = is386 ? last_entry : 0x12340000u | (last_entry & 0xFFFF);
            uint8_t cl = uint8_t(rng());
            in.ecx = 0xAB00u | cl;
            if (op < 85) {
                uint16_t ax = uint16_t(rng());
                in.eax = ax;
                routine_result r = call_routine(vector(v_store_bound), in);
                ASSERT_EQ(r.outcome, 0) << r.error;
                // The model call inside the expectation also writes the model's table. Dropping
                // the check would leave the model behind and fail the comparison below.
                EXPECT_EQ(r.cpu.eax & 0xFFFF, m.store_bound(last_entry, cl, ax));
            } else {
                routine_result r = call_routine(vector(v_set_draft), in);
                ASSERT_EQ(r.outcome, 0) << r.error;
                m.set_draft(last_entry, cl);
            }
            last_probe = false;
        } else if (op < 97) {
            // The pending probe stays valid across a clear, since the entry address does not
            // change, so a following bound or draft store may write into a freshly cleared entry.
            clear();
        } else if (is386) {
            routine_result r = call_routine(vector(v_count));
            ASSERT_EQ(r.outcome, 0) << r.error;
            uint32_t used = 0;
            // Entries are eight bytes with the draft first, and a draft of 80h means unused, so
            // one byte per entry decides the count.
            for (uint32_t o = 0; o < table_size; o += 8)
                used += m.mem[o] != 0x80;
            EXPECT_EQ(ds32(hash_used_count), used);
        }
        // Comparing after each step ties a difference to the operation that caused it, not to some
        // later probe that happens to read the entry.
        ASSERT_TRUE(table_equals_model(m));
        expect_slots(m);
    }
    // Every outcome came up: hits, repetitions, claims, misses.
    for (int k = 0; k < 4; ++k)
        EXPECT_GT(outcomes[k], steps / 100) << "outcome " << k;
}

TEST_F(Table, RandomSequencesMatchTheModel16Bit) {
    for (uint32_t seed : {1234u, 99u, 31337u}) {
        // GoogleTest calls SetUp once per test, so each seed calls it again to avoid starting from
        // the previous seed's state.
        SetUp();
        random_sequence(false, seed, 3000);
    }
}
TEST_F(Table, RandomSequencesMatchTheModel386) {
    for (uint32_t seed : {1234u, 7u, 4711u}) {
        SetUp();
        random_sequence(true, seed, 3000);
    }
}

// The same operations through both sets leave byte-identical tables.
TEST_F(Table, TwinsLeaveIdenticalTables) {
    random_sequence(false, 4242, 800);
    // The copy has to be taken before SetUp and the second run, which both work on the same engine
    // memory.
    std::vector<uint8_t> es_table(engine_memory + table_linear, engine_memory + table_linear + table_size);
    SetUp();
    random_sequence(true, 4242, 800);
    EXPECT_EQ(std::memcmp(es_table.data(), engine_memory + table_linear, table_size), 0);
}

TEST_F(Table, KnownKeysFindTheirPartSlotsAndCheckByte) {
    for (bool is386 : {false, true}) {
        SCOPED_TRACE(is386 ? "386" : "16-bit");
        SetUp();
        if (is386)
            configure_386();
        run(vector(v_clear));
        // The start position, White to move: part 1 (C000h), slots 5F30h..
        probe_in p{0x61D4CBE6, false, 3, 0, false, false, false};
        routine_result r = probe(p, is386);
        EXPECT_EQ(r.cpu.cf, 1u);
        // The offset is key bits 0-12 times the entry size: CBE6h masked to 0BE6h, times 8, is
        // 5F30h. The check byte is key bits 8-15 with bit 0 replaced by the side, so CBh becomes
        // CAh for White.
        EXPECT_EQ(entry_of(r.cpu, is386), 0xC5F30u);
        EXPECT_EQ(engine_memory[0xC5F31], 0xCA);
        EXPECT_EQ(load16(engine_memory + 0xC5F32), 0x61D4);
        // A claim writes 7Fh as the draft, which marks the entry open until a store replaces it
        // with a real depth.
        EXPECT_EQ(engine_memory[0xC5F30], 0x7F);
        // 12345678h, Black to move: part 2 (D000h), slot 1 at B3C0h.
        p = {0x12345678, true, 3, 1, false, false, false};
        r = probe(p, is386);
        EXPECT_EQ(entry_of(r.cpu, is386), 0xDB3C0u);
        EXPECT_EQ(r.cpu.eax & 0xFFFF, 0x577Fu);
        EXPECT_EQ(r.cpu.edx, 0x1234u);
        if (is386) {
            EXPECT_EQ(r.cpu.ebx, 0x000DB3C0u);
            EXPECT_EQ(ds32(uint16_t(ply_hash_slot + 4)), 0x000DB3C0u);
        } else {
            EXPECT_EQ(r.cpu.es, 0xD000);
            EXPECT_EQ(ds32(uint16_t(ply_hash_slot + 4)), 0xD000B3C0u);
        }
        // Drafts 5, 2, 2, 7: depth 3 claims slot 2, depth 2 claims nothing.
        const uint32_t slots[4] = {0xDB3C0, 0xDC3C0, 0xDD3C0, 0xDE3C0};
        const uint8_t drafts[4] = {5, 2, 2, 7};
        for (int depth : {3, 2}) {
            // The slots are refilled for each depth because the first claim changes one. The
            // filler 11h matches neither check byte 57h nor key_high 1234h, so no slot is a hit.
            // The first of the two lowest drafts is chosen, and it must be below the depth: 2 < 3
            // claims, 2 < 2 does not.
            for (int k = 0; k < 4; ++k) {
                std::memset(engine_memory + slots[k], 0x11, 8);
                engine_memory[slots[k]] = drafts[k];
            }
            // All ones beforehand show which half a miss without a claim touches: the high word is
            // zeroed, the offset word stays.
            put_ds32(uint16_t(ply_hash_slot + 8), 0xFFFFFFFF);
            r = probe({0x12345678, true, int8_t(depth), 2, false, false, false}, is386);
            EXPECT_EQ(r.cpu.cf, 1u);
            EXPECT_EQ(entry_of(r.cpu, is386), slots[1]);
            EXPECT_EQ(r.cpu.esi & 0xFFFF, 0x200u);
            EXPECT_EQ(r.cpu.edi & 0xFFFF, 0x200u);
            if (depth == 3) {
                EXPECT_EQ(engine_memory[slots[1]], 0x7F);
                EXPECT_EQ(engine_memory[slots[1] + 1], 0x57);
                EXPECT_EQ(load16(engine_memory + slots[1] + 2), 0x1234);
                EXPECT_EQ(load32(engine_memory + slots[1] + 4), 0x11111111u);  // move, score kept
                EXPECT_EQ(entry_of(r.cpu, is386), slots[1]);
                EXPECT_NE(ds16(uint16_t(ply_hash_slot + 8 + 2)), 0);
            } else {
                EXPECT_EQ(engine_memory[slots[1]], 2);
                // AH is the check byte and AL the draft of the slot that was not claimed, here 2,
                // where a claim gives 7Fh.
                EXPECT_EQ(r.cpu.eax & 0xFFFF, 0x5702u);
                EXPECT_EQ(ds16(uint16_t(ply_hash_slot + 8 + 2)), 0);
                EXPECT_EQ(ds16(uint16_t(ply_hash_slot + 8)), 0xFFFF);  // offset word kept
            }
        }
        // The claimed key probed again at a low ply: a repetition, 8001h
        // whatever the check bytes.
        r = probe({0x61D4CBE6, false, 3, 6, false, true, true, 0x44, 0x2468}, is386);
        EXPECT_EQ(r.cpu.cf, 0u);
        EXPECT_EQ(r.cpu.ecx & 0xFF, 0x7Fu);
        EXPECT_EQ(r.cpu.eax & 0xFFFF, 0x8001u);
        EXPECT_EQ(r.cpu.esi & 0xFFFF, 0x2468u);
        EXPECT_EQ(ds16(uint16_t(ply_hash_slot + 24 + 2)), 0);
        // Deeper: in check 7F71h, gave check 8091h, low material 8001h.
        EXPECT_EQ(probe({0x61D4CBE6, false, 3, 7, false, true, true}, is386).cpu.eax & 0xFFFF, 0x7F71u);
        // Ply 7 is where the check bytes begin to count. Being in check is tested ahead of having
        // given it, and the two words lie 90h below and above 8001h.
        EXPECT_EQ(probe({0x61D4CBE6, false, 3, 7, false, false, true}, is386).cpu.eax & 0xFFFF, 0x8091u);
        EXPECT_EQ(probe({0x61D4CBE6, false, 3, 7, false, false, false}, is386).cpu.eax & 0xFFFF, 0x8001u);
        EXPECT_EQ(probe({0x61D4CBE6, false, 3, 9, true, true, true}, is386).cpu.eax & 0xFFFF, 0x8001u);
        // The other side to move is another position: slot 2 is claimed.
        r = probe({0x61D4CBE6, true, 3, 8, false, false, false}, is386);
        EXPECT_EQ(r.cpu.cf, 1u);
        // Slot 1 is still open with 7Fh, so the cleared slot 2, 1000h further on, has the lowest
        // draft.
        EXPECT_EQ(entry_of(r.cpu, is386), 0xC6F30u);
        EXPECT_EQ(engine_memory[0xC6F31], 0xCB);
        // A cleared entry matches a white key with bits 9-31 zero: a hit
        // with draft 80h, move 200h/200h and score 0.
        r = probe({0x000001A5, false, 3, 10, false, false, false}, is386);
        EXPECT_EQ(r.cpu.cf, 0u);
        EXPECT_EQ(r.cpu.ecx & 0xFF, 0x80u);
        EXPECT_EQ(r.cpu.esi & 0xFFFF, 0x200u);
        EXPECT_EQ(r.cpu.edi & 0xFFFF, 0x200u);
        EXPECT_EQ(r.cpu.eax & 0xFFFF, 0u);
        // The hit reopens the entry: the old draft 80h went out in CL before 7Fh was written. The
        // offset is 1A5h times 8, or D28h.
        EXPECT_EQ(engine_memory[0xB0D28], 0x7F);
    }
}

TEST_F(Table, AProbeNeverClaimsAnOpenSlotOrAtDepth80h) {
    run(vector(v_clear));
    for (int k = 0; k < 4; ++k)
        engine_memory[0xC5F30 + 0x1000 * k] = 0x7F;
    routine_result r = probe({0x61D4CBE6, false, 127, 3, false, false, false}, false);
    // Drafts compare as signed bytes, so even depth 127 is not above an open slot's 7Fh. The keys
    // differ, so this is a miss and not a repetition.
    EXPECT_EQ(r.cpu.cf, 1u);
    EXPECT_EQ(ds16(uint16_t(ply_hash_slot + 12 + 2)), 0);
    EXPECT_EQ(r.cpu.eax & 0xFFFF, 0xCA7Fu);
    run(vector(v_clear));
    r = probe({0x61D4CBE6, false, -128, 3, false, false, false}, false);
    // Depth -128 equals the draft of a cleared entry, and without a strictly greater depth not
    // even an empty slot is taken.
    EXPECT_EQ(r.cpu.cf, 1u);
    EXPECT_EQ(engine_memory[0xC5F30], 0x80);
    EXPECT_EQ(ds16(uint16_t(ply_hash_slot + 12 + 2)), 0);
}

TEST_F(Table, StoresWriteTheirFieldsOnly) {
    for (bool is386 : {false, true}) {
        SCOPED_TRACE(is386 ? "386" : "16-bit");
        SetUp();
        if (is386)
            configure_386();
        run(vector(v_clear));
        probe({0x61D4CBE6, false, 4, 2, false, false, false}, is386);
        uint8_t* e = engine_memory + 0xC5F30;
        store16(e + 4, 0x3C2A);  // the previous occupant's move
        // The top byte of ECX supplies the two low bits of the stored word: 8040h with 03h gives
        // 8043h. If its bit 1 is set, the old move stays. The rows that keep the move must come
        // first, because the later ones overwrite it with 4C28h, the low bytes of DI and SI.
        struct {
            uint32_t ecx;
            uint16_t ax, stored, al;
            uint16_t move;
        } cases[] = {
            {0x02000000, 0x8040, 0x8042, 0x42, 0x3C2A},  // lower bound, move kept
            {0x03000000, 0x8040, 0x8043, 0x43, 0x3C2A},
            {0x09000000, 0x8040, 0x8041, 0x41, 0x4C28},  // exact with a move
            {0x00000000, 0x7FF8, 0x7FF8, 0xF8, 0x4C28},
        };
        for (auto c : cases) {
            ds8(ply_depth + 8) = 6;
            routine_call in;
            in.ebp = 8;
            in.ecx = c.ecx | 0x1234;
            in.eax = c.ax;
            in.esi = 0x228;
            in.edi = 0x24C;
            in.ebx = ds16(ply_hash_slot + 8 + 2);
            routine_result r = run(vector(v_store_result), in);
            EXPECT_EQ(e[0], 6);
            EXPECT_EQ(e[1], 0xCA);
            EXPECT_EQ(load16(e + 2), 0x61D4);
            EXPECT_EQ(load16(e + 4), c.move);
            EXPECT_EQ(load16(e + 6), c.stored);
            EXPECT_EQ(r.cpu.eax & 0xFF, c.al);
        }
        // Store entry: AX unchanged, low bits included.
        routine_call in;
        in.ebp = 8;
        in.eax = 0x8007;
        in.esi = 0x2EE;
        in.edi = 0x200;
        in.ebx = ds16(ply_hash_slot + 8 + 2);
        ds8(ply_depth + 8) = uint8_t(-3);
        run(vector(v_store_entry), in);
        EXPECT_EQ(load16(e + 4), 0x00EE);
        EXPECT_EQ(load16(e + 6), 0x8007);
        EXPECT_EQ(e[0], 0xFD);
        // Store bound on the entry a probe left: 0010h -> 0044h, 4002h -> 000Dh.
        for (auto [ax, word] : {std::pair<uint16_t, uint16_t>{0x0010, 0x0044}, {0x4002, 0x000D}}) {
            // Both expected words fit a rotation left by two with bit 2 then set: 4002h turns into
            // 0009h and then 000Dh. The black key has its own entry, so the white one checked
            // above is not involved.
            routine_result pr = probe({0x61D4CBE6, true, 4, 3, false, false, false}, is386);
            routine_call b;
            b.es = pr.cpu.es;
            b.ebx = pr.cpu.ebx;
            b.ecx = 0x09;
            b.eax = ax;
            routine_result r = run(vector(v_store_bound), b);
            uint8_t* f = engine_memory + entry_of(pr.cpu, is386);
            EXPECT_EQ(load16(f + 6), word);
            EXPECT_EQ(r.cpu.eax & 0xFFFF, word);
            EXPECT_EQ(f[0], 9);
        }
    }
}

TEST_F(Table, ClearThroughTheImageVector) {
    std::vector<uint8_t> before(engine_memory, engine_memory + engine_memory_size);
    for (uint32_t a = table_linear; a < table_linear + table_size; ++a)
        engine_memory[a] = uint8_t(a * 7);
    routine_call in;
    in.eax = in.ebx = in.esi = in.edi = 0x12345678;
    routine_result r = run(vector(v_clear), in);
    for (uint32_t a = table_linear; a < table_linear + table_size; ++a)
        ASSERT_EQ(engine_memory[a], (a & 7) == 0 ? 0x80 : 0) << std::hex << a;
    for (uint32_t a = 0; a < engine_memory_size; ++a) {
        bool table = a >= table_linear && a < table_linear + table_size;
        // The calls themselves write to the stack area, so it is left out of the comparison with
        // the memory before.
        bool stack = a >= engine_base + 0x3E00 && a < engine_base + 0x4040;
        if (!table && !stack) {
            ASSERT_EQ(engine_memory[a], before[a]) << std::hex << a;
        }
    }
    EXPECT_EQ(r.cpu.es, 0xB000);
    EXPECT_EQ(r.cpu.esi & 0xFFFF, 0u);
    EXPECT_EQ(r.cpu.edi & 0xFFFF, 0u);
    EXPECT_EQ(r.cpu.eax, 0u);
    EXPECT_EQ(r.cpu.ebx, 0x80u);
    EXPECT_EQ(r.slices, 0);

    // Stopped by slice ends on the way, it resumes at its loop heads and
    // leaves the same memory.
    std::vector<uint8_t> once(engine_memory, engine_memory + engine_memory_size);
    for (uint32_t a = table_linear; a < table_linear + table_size; ++a)
        engine_memory[a] = uint8_t(a * 13);
    in.slice_budget = 997;
    r = run(vector(v_clear), in);
    EXPECT_GT(r.slices, 30);
    // This compares the whole memory, stack area included, so a resumed clear may not leave
    // different stack contents either.
    EXPECT_EQ(std::memcmp(once.data(), engine_memory, engine_memory_size), 0);
}

TEST_F(Table, Clear386AndCountUsed) {
    configure_386();
    for (uint32_t a = table_linear; a < table_linear + table_size; ++a)
        engine_memory[a] = uint8_t(a * 7 + 1);
    routine_call in;
    // A nonzero GS on entry shows that the 386 clear loads the zero selector itself, while probe()
    // passes GS = 0.
    in.gs = 0x1234;
    in.eax = in.ebx = in.edx = in.edi = 0x12345678;
    in.slice_budget = 5003;
    routine_result r = run(vector(v_clear), in);
    for (uint32_t a = table_linear; a < table_linear + table_size; ++a)
        ASSERT_EQ(engine_memory[a], (a & 7) == 0 ? 0x80 : 0) << std::hex << a;
    EXPECT_GT(r.slices, 3);
    EXPECT_EQ(r.cpu.gs, 0);
    EXPECT_EQ(r.cpu.eax, 0u);
    EXPECT_EQ(r.cpu.edx, 0u);
    EXPECT_EQ(r.cpu.ebx, 0x80u);
    EXPECT_EQ(r.cpu.edi, table_linear + table_size);

    run(vector(v_count));
    EXPECT_EQ(ds32(hash_used_count), 0u);
    // A claim alone makes the entry count as used, since its 7Fh differs from 80h; no store is
    // needed.
    probe({0x61D4CBE6, false, 4, 2, false, false, false}, true);
    run(vector(v_count));
    EXPECT_EQ(ds32(hash_used_count), 1u);
    engine_memory[0xEFFF8] = 0x7F;  // the very last entry counts
    engine_memory[0xB0000] = 0x81;  // any draft but 80h
    run(vector(v_count));
    EXPECT_EQ(ds32(hash_used_count), 3u);
}

TEST_F(Table, FlagStoresContinueInTheSearch) {
    for (bool is386 : {false, true}) {
        SCOPED_TRACE(is386 ? "386" : "16-bit");
        SetUp();
        if (is386)
            configure_386();
        run(vector(v_clear));
        routine_result pr = probe({0x61D4CBE6, false, 4, 2, false, false, false}, is386);
        uint8_t* e = engine_memory + 0xC5F30;
        routine_call in;
        in.es = pr.cpu.es;
        in.ebx = pr.cpu.ebx;
        in.eax = 0x9128;
        in.ecx = 0x05;
        in.ebp = 8;
        // The node exit: the return address of the call of
        // probe_position_memory dropped, AX kept.
        cpu_context at{};
        ASSERT_TRUE(step_until(vector(v_flag_node), in, node_exit, &at));
        // The harness pushes a two-byte return address, and the node exit drops it again, so SP is
        // back at its starting value. The mate path below leaves that address in place.
        EXPECT_EQ(uint16_t(at.esp), uint16_t(in.sp - 2 + 2));
        EXPECT_EQ(at.eax & 0xFFFF, 0x9128u);
        EXPECT_EQ(e[0], 5);
        // The mate node: SP as it was.
        in.ecx = 0x07;
        ASSERT_TRUE(step_until(vector(v_flag_mate), in, mate_node_resume, &at));
        EXPECT_EQ(uint16_t(at.esp), uint16_t(in.sp - 2));
        EXPECT_EQ(at.eax & 0xFFFF, 0x9128u);
        EXPECT_EQ(e[0], 7);
        // Set draft returns.
        in.ecx = 0x03;
        routine_result r = run(vector(v_set_draft), in);
        EXPECT_EQ(e[0], 3);
        EXPECT_EQ(r.cpu.eax & 0xFFFF, 0x9128u);
    }
}

TEST_F(Table, The386FormsStopAtTheEndOfTheMemory) {
    // Command FFh's configuration: four pages from 110000h; only the first
    // 4 KB lie inside the engine memory.
    put_ds32(hash_linear_base, 0x00110000);
    put_ds16(hash_segment_count, 4);
    // The table repeats the pages 11h to 14h over all 256 entries, so each index leads to one of
    // the four.
    for (int i = 0; i < 256; ++i)
        put_ds16(uint16_t(hash_segment_table + 2 * i), uint16_t(0x0011 + i % 4));
    for (int i = 0; i < 9; ++i)
        put_ds16(uint16_t(hash_access_vectors + 2 * i), hash_vectors_386[i]);
    std::vector<uint8_t> before(engine_memory, engine_memory + engine_memory_size);
    std::memset(engine_memory + 0x110000, 0x55, 0x1000);
    routine_result r = call_routine(vector(v_clear));
    EXPECT_EQ(r.outcome, -1);
    EXPECT_NE(r.error.find("(etat 10"), std::string::npos) << r.error;
    // The stop does not undo anything: the 512 entries before the end of the memory are already
    // cleared.
    for (uint32_t a = 0x110000; a < 0x111000; ++a)
        ASSERT_EQ(engine_memory[a], (a & 7) == 0 ? 0x80 : 0) << std::hex << a;
    for (uint32_t a = 0; a < 0x110000; ++a) {
        bool stack = a >= engine_base + 0x3E00 && a < engine_base + 0x4040;
        if (!stack) {
            ASSERT_EQ(engine_memory[a], before[a]) << std::hex << a;
        }
    }

    // A probe in page 11h: slot 1 at 110F30h is inside, slot 2 is not.
    reset_host_settings(true);
    // C1E6h masked to 01E6h, times 8, gives offset 0F30h. The check byte C0h does not match the
    // cleared slot 1, so the probe moves on to 111F30h and stops there.
    r = probe({0x0000C1E6, false, 4, 1, false, false, false}, true);
    EXPECT_EQ(r.outcome, -1);
    EXPECT_NE(r.error.find("(etat 10"), std::string::npos) << r.error;
    r = call_routine(vector(v_count));
    EXPECT_EQ(r.outcome, -1);
    EXPECT_NE(r.error.find("(etat 10"), std::string::npos) << r.error;
}

}  // namespace
}  // namespace hash_test
