// Fixtures of the evaluation handler tests: a zeroed engine memory with the
// tables the handlers read (geometric where the handlers rely on geometry,
// random words and bytes where only the addressing matters), positions
// placed on it with their file masks, the colour flip of a whole fixture,
// and a caller that runs one handler entry and checks its protocol.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/engine_blocks.h"
#include "engine/layout.h"
#include "host/block_table.h"
#include "tests/support/fen_placement.h"
#include "tests/support/harness.h"

namespace handler_test {

inline constexpr uint32_t segment_base = 0x578D0;
inline constexpr size_t memory_size = 0x110000;

inline uint16_t ptr(int rank, int file) { return uint16_t(0x200 + 0x20 * rank + 2 * file); }
inline int rank_of(uint16_t p) { return (p - 0x200) >> 5; }
inline int file_of(uint16_t p) { return (p >> 1) & 7; }
inline uint16_t mirror(uint16_t p) { return ptr(7 - rank_of(p), file_of(p)); }
inline uint8_t reverse_ranks(uint8_t m) {
    uint8_t r = 0;
    for (int k = 0; k < 8; ++k)
        if (m & (1 << k))
            r |= uint8_t(0x80 >> k);
    return r;
}

// A memory image under construction, DS-relative.
struct memory {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(memory_size, 0);
    uint8_t& b(uint16_t o) { return bytes[segment_base + o]; }
    uint8_t b(uint16_t o) const { return bytes[segment_base + o]; }
    uint16_t w(uint16_t o) const { return uint16_t(b(o) | b(uint16_t(o + 1)) << 8); }
    void set_w(uint16_t o, uint16_t v) {
        b(o) = uint8_t(v);
        b(uint16_t(o + 1)) = uint8_t(v >> 8);
    }
};

// Pawn stage by rank from the pawn's own side: 0 on the start rank, 2 on
// the last rank before promotion, 1 between.
inline uint8_t pawn_code(bool white, int rank) {
    int own = white ? rank : 7 - rank;
    int kind = own <= 1 ? 0 : own >= 6 ? 2 : 1;
    return uint8_t((white ? 0x10 : 0x20) + 2 * kind);
}

inline uint8_t code_of(char piece, int rank) {
    bool white = piece >= 'A' && piece <= 'Z';
    switch (white ? char(piece + 32) : piece) {
    case 'p': return pawn_code(white, rank);
    case 'n': return white ? 0x16 : 0x26;
    case 'b': return white ? 0x18 : 0x28;
    case 'r': return white ? 0x1A : 0x2A;
    case 'q': return white ? 0x1C : 0x2C;
    default: return white ? 0x1E : 0x2E;
    }
}

// The handler tables. Geometric: the support masks, ahead masks, row
// offsets of the examined pawns and file bits as their meaning says, and
// every value table random. Random: the mask and pattern bytes random too
// (row offsets stay multiples of 20h, as the handlers need them).
inline memory handler_memory(uint32_t seed, bool random_patterns) {
    std::mt19937 rng(seed);
    auto rnd = [&](int lo, int hi) { return int(rng() % uint32_t(hi - lo + 1)) + lo; };
    memory m;
    for (uint16_t o = 0x100; o < 0x340; o += 2)
        m.set_w(o, layout::off_board_word);
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f)
            m.set_w(ptr(r, f), 0);
    for (int r = -1; r <= 8; ++r)
        for (int f = 0; f < 8; ++f) {
            uint16_t p = uint16_t(0x200 + 0x20 * r + 2 * f);
            m.b(uint16_t(0x4725 + p)) = (r >= 0 && r <= 7) ? uint8_t(1 << r) : 0;
        }
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            uint16_t p = ptr(r, f);
            m.set_w(uint16_t(0x44F4 + p), uint16_t(f));
            m.b(uint16_t(0x4724 + p)) = random_patterns ? uint8_t(rng()) : uint8_t(1 << f);
            uint8_t above = uint8_t(0xFF << (r + 1)), below = uint8_t((1 << r) - 1);
            m.b(uint16_t(0x4835 + p)) = random_patterns ? uint8_t(rng()) : above;
            m.b(uint16_t(0x4834 + p)) = random_patterns ? uint8_t(rng()) : below;
            m.b(uint16_t(0x49F4 + p)) = pawn_code(true, r);
            m.b(uint16_t(0x4A04 + p)) = pawn_code(false, r);
            bool pawn_rank = r >= 1 && r <= 6;
            m.b(uint16_t(0x4B04 + p)) = random_patterns ? uint8_t(rng())
                                        : pawn_rank               ? uint8_t(3 << (r - 1))
                                                                  : 0;
            m.b(uint16_t(0x4B05 + p)) = random_patterns ? uint8_t(rng())
                                        : pawn_rank               ? uint8_t(3 << r)
                                                                  : 0;
        }
    // Row offsets of the pawn each file mask selects: the most advanced one
    // for each colour.
    for (int mask = 0; mask < 0x80; mask += 2) {
        int high = 0, low = 0;
        for (int r = 7; r >= 0; --r)
            if (mask & (1 << r))
                low = r;
        for (int r = 0; r < 8; ++r)
            if (mask & (1 << r))
                high = r;
        if (random_patterns)
            high = rnd(0, 7), low = rnd(0, 7);
        m.b(uint16_t(0x4B34 + mask)) = uint8_t(0x20 * high);
        m.b(uint16_t(0x4B35 + mask)) = uint8_t(0x20 * low);
    }
    // Value tables: the piece tables, pair tables, pawn terms; keys.
    for (uint16_t o = 0x0500; o < 0x0F00; o += 2)
        m.set_w(o, uint16_t(rnd(-300, 300)));
    for (uint16_t o = 0x4334; o < 0x4634; o += 2)
        m.set_w(o, uint16_t(rnd(-40, 40)));
    for (uint16_t o = 0x1FC2; o < 0x2C02; ++o)
        m.b(o) = uint8_t(rng());
    for (uint16_t o = 0x0F5C; o < 0x0F62; ++o)
        m.b(o) = uint8_t(rng());
    m.set_w(0x0F62, uint16_t(8 * rnd(0, 4)));
    m.set_w(0x0F66, rnd(0, 1) ? 0xFFE8 : uint16_t(rnd(-40, 40)));
    m.b(0x0F32) = random_patterns ? uint8_t(rng()) : 0;
    return m;
}

// Places a FEN placement field on the board of m (empty squares cleared)
// and derives the file masks and the king slots.
inline void place(memory& m, const std::string& placement) {
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f)
            m.set_w(ptr(r, f), 0);
    for_each_fen_piece(placement, [&](int sq, char c) { m.set_w(ptr(sq / 8, sq % 8), code_of(c, sq / 8)); });
    for (uint16_t o = 0x0F33; o < 0x0F5A; ++o)
        m.b(o) = 0;
    m.set_w(0x0340, 0);
    m.set_w(0x0360, 0);
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            uint8_t c = m.b(ptr(r, f));
            if (!c)
                continue;
            bool white = c < 0x20;
            int kind = (c & 0x0E) >> 1;
            if (kind <= 2)
                m.b(uint16_t((white ? 0x0F34 : 0x0F3E) + f)) |= uint8_t(1 << r);
            if (kind == 5)
                m.b(uint16_t((white ? 0x0F48 : 0x0F51) + f)) |= uint8_t(1 << r);
            if (kind == 7)
                m.set_w(white ? 0x0340 : 0x0360, ptr(r, f));
        }
}

// The same position with colours exchanged and the board mirrored, with
// every table the handlers read turned to match: each colour's tables
// become the other's mirrored, pair values change sign and move to the
// other white pawn, and the shelter bytes and castling bits exchange.
inline memory flipped(const memory& m, uint16_t castling_byte_at) {
    memory n = m;
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            uint8_t c = m.b(ptr(r, f));
            uint8_t fc = 0;
            if (c)
                fc = uint8_t(c ^ 0x30);
            if (c && ((c & 0x0E) >> 1) <= 2)
                fc = pawn_code(c >= 0x20, 7 - r);
            n.set_w(ptr(7 - r, f), fc);
        }
    for (int f = -1; f <= 8; ++f) {
        n.b(uint16_t(0x0F34 + f)) = reverse_ranks(m.b(uint16_t(0x0F3E + f)));
        n.b(uint16_t(0x0F3E + f)) = reverse_ranks(m.b(uint16_t(0x0F34 + f)));
    }
    for (int f = 0; f < 8; ++f) {
        n.b(uint16_t(0x0F48 + f)) = reverse_ranks(m.b(uint16_t(0x0F51 + f)));
        n.b(uint16_t(0x0F51 + f)) = reverse_ranks(m.b(uint16_t(0x0F48 + f)));
    }
    auto slot = [&](uint16_t o) { uint16_t s = m.w(o); return s ? mirror(s) : uint16_t(0); };
    n.set_w(0x0340, slot(0x0360));
    n.set_w(0x0360, slot(0x0340));
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            uint16_t p = ptr(r, f), q = ptr(7 - r, f);
            for (uint16_t t = 0x300; t <= 0x900; t += 0x100) {
                n.set_w(uint16_t(t + q), m.w(uint16_t(t + 0x10 + p)));
                n.set_w(uint16_t(t + 0x10 + q), m.w(uint16_t(t + p)));
            }
            n.set_w(uint16_t(0x4134 + q), m.w(uint16_t(0x4234 + p)));
            n.set_w(uint16_t(0x4234 + q), m.w(uint16_t(0x4134 + p)));
            n.set_w(uint16_t(0x4334 + q), m.w(uint16_t(0x4344 + p)));
            n.set_w(uint16_t(0x4344 + q), m.w(uint16_t(0x4334 + p)));
            n.b(uint16_t(0x4B04 + q)) = reverse_ranks(m.b(uint16_t(0x4B05 + p)));
            n.b(uint16_t(0x4B05 + q)) = reverse_ranks(m.b(uint16_t(0x4B04 + p)));
            n.b(uint16_t(0x4835 + q)) = reverse_ranks(m.b(uint16_t(0x4834 + p)));
            n.b(uint16_t(0x4834 + q)) = reverse_ranks(m.b(uint16_t(0x4835 + p)));
        }
    // Pairs: B00h at (f, r) is W(f, r) with B(f-1, r+1); B10h with B(f+1,
    // r+1); C00h with B(f, r+1). Flipped, the black pawn becomes the white
    // one of the pair.
    for (uint16_t t : {0x0B00, 0x0B10, 0x0C00})
        for (int r = 0; r < 8; ++r)
            for (int f = 0; f < 8; ++f)
                n.set_w(uint16_t(t + ptr(r, f)), 0);
    for (int r = 0; r < 7; ++r)
        for (int f = 0; f < 8; ++f) {
            uint16_t q = ptr(6 - r, f);
            n.set_w(uint16_t(0x0C00 + q), uint16_t(-m.w(uint16_t(0x0C00 + ptr(r, f)))));
            if (f + 1 < 8)
                n.set_w(uint16_t(0x0B00 + ptr(6 - r, f + 1)), uint16_t(-m.w(uint16_t(0x0B10 + ptr(r, f)))));
            if (f >= 1)
                n.set_w(uint16_t(0x0B10 + ptr(6 - r, f - 1)), uint16_t(-m.w(uint16_t(0x0B00 + ptr(r, f)))));
        }
    for (int k = 0; k < 3; ++k) {
        uint16_t o = uint16_t(0x0F5C + 2 * k);
        n.b(o) = m.b(uint16_t(o + 1));
        n.b(uint16_t(o + 1)) = m.b(o);
    }
    uint8_t c = m.b(castling_byte_at);
    n.b(castling_byte_at) = uint8_t((c & ~0x3C) | (c & 0x08) >> 1 | (c & 0x04) << 1 | (c & 0x20) >> 1 |
                                    (c & 0x10) << 1);
    return n;
}

inline void load(const memory& m) {
    set_block_set(&engine_blocks);
    harness_load_memory(m.bytes);
    reset_host_settings(true);
}

// What a handler call gave, next to what it was given.
struct handler_call {
    routine_call in;
    routine_result out;
    std::vector<uint8_t> before;  // the engine segment before the call
};

inline handler_call run_handler(uint16_t ip, const routine_call& in) {
    handler_call h;
    h.in = in;
    h.before.assign(engine_memory + segment_base, engine_memory + segment_base + 0x10000);
    h.out = call_routine(ip, in);
    return h;
}

inline uint16_t term_of(const handler_call& h) { return uint16_t(h.out.cpu.eax - h.in.eax); }

// The protocol every handler keeps: AX changed by the term only, EDX by one
// XOR, BX as given, SI, DI, CX and BP kept (CL may gain bit 7 where
// allowed), the stack as found, and no byte of the segment changed but
// the ones listed (the stack below the entry SP aside).
struct expectation {
    uint16_t term;
    uint32_t key;
    uint16_t bx;
    bool cl_bit7 = false;
    std::vector<std::pair<uint16_t, uint8_t>> writes;  // offset, new value
};

inline void check_protocol(const handler_call& h, const expectation& e) {
    const cpu_context& c = h.out.cpu;
    ASSERT_EQ(h.out.outcome, 0) << h.out.error;
    EXPECT_EQ(c.ip, harness_return_ip);
    EXPECT_EQ(uint16_t(c.esp), h.in.sp) << "stack";
    EXPECT_EQ(term_of(h), e.term) << "term";
    EXPECT_EQ(c.eax >> 16, h.in.eax >> 16);
    EXPECT_EQ(c.edx, h.in.edx ^ e.key) << "key";
    EXPECT_EQ(c.ebx, (h.in.ebx & 0xFFFF0000u) | e.bx) << "BX";
    EXPECT_EQ(c.esi, h.in.esi);
    EXPECT_EQ(c.edi, h.in.edi);
    EXPECT_EQ(c.ebp, h.in.ebp);
    EXPECT_EQ(c.ecx, h.in.ecx | (e.cl_bit7 ? 0x80u : 0u)) << "CX";
    std::vector<uint8_t> want = h.before;
    for (auto [o, v] : e.writes)
        want[o] = v;
    const uint8_t* now = engine_memory + segment_base;
    int differences = 0;
    for (uint32_t o = 0; o < 0x10000; ++o) {
        if (o >= uint32_t(h.in.sp) - 0x40 && o < h.in.sp)
            continue;
        if (now[o] != want[o] && ++differences <= 4)
            ADD_FAILURE() << "byte " << std::hex << o << " is " << int(now[o]) << ", expected "
                          << int(want[o]);
    }
}

}  // namespace handler_test
