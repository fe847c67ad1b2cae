// The evaluation routines chosen by material, run through the routine
// harness on the built image: the entry state that make_move leaves is set
// by the test, and a routine ends where it reaches the move generation's
// tails (8CFDh, 8D08h) or own_king_in_check (8C9Ch). While those are not
// translated the run stops there and the test reads IP, AX and DX; once
// they are, the run returns through them and the test reads eval_result.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/engine_blocks.h"
#include "engine/layout.h"
#include "host/block_table.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "tests/support/harness.h"

namespace endgame_test {

using namespace layout;

// Squares 0-63 (8 x rank + file) and their pointers.
inline uint16_t pointer_of(int sq) { return uint16_t(0x200 + 0x20 * (sq / 8) + 2 * (sq % 8)); }
inline uint8_t rank_value(int sq) { return uint8_t(0x20 * (sq / 8)); }

inline constexpr uint8_t white_moved = 0xA0;  // CH before White's move: black to move now
inline constexpr uint8_t black_moved = 0x90;  // CH before Black's move

// The tables the routines read that other parts of the image hold, with
// the values the tests' models assume: the rank value of the pawn a file
// mask stands for (white: the highest pawn; black: the lowest) and the stop
// masks (the ranks at and beyond a pawn's own, seen in its direction).
inline uint8_t white_rank_of_mask(uint8_t m) {
    for (int r = 7; r >= 0; --r)
        if (m & (1 << r))
            return uint8_t(0x20 * r);
    return 0;
}
inline uint8_t black_rank_of_mask(uint8_t m) {
    for (int r = 0; r < 8; ++r)
        if (m & (1 << r))
            return uint8_t(0x20 * r);
    return 0;
}
inline uint8_t white_stop_mask(int rank) { return uint8_t(0xFF << rank); }
inline uint8_t black_stop_mask(int rank) { return uint8_t((2 << rank) - 1); }

inline void install_model_tables() {
    for (int m = 0; m < 0x80; m += 2) {
        ds8(uint16_t(pawn_mask_by_file + m)) = white_rank_of_mask(uint8_t(m));
        ds8(uint16_t(pawn_mask_by_file + m + 1)) = black_rank_of_mask(uint8_t(m));
    }
    for (int r = 0; r < 8; ++r) {
        ds8(uint16_t(pawn_stop_masks + 0x20 * r + 1)) = white_stop_mask(r);
        ds8(uint16_t(pawn_stop_masks + 0x20 * r)) = black_stop_mask(r);
    }
    // The king steps, in the move generation's order unless the image has them.
    bool written = false;
    for (int k = 0; k < 8; ++k)
        written |= ds16(uint16_t(king_steps + 2 * k)) != 0;
    if (!written) {
        const uint16_t steps[8] = {0x0002, 0xFFFE, 0x0020, 0xFFE0, 0x0022, 0xFFDE, 0x001E, 0xFFE2};
        for (int k = 0; k < 8; ++k)
            put_ds16(uint16_t(king_steps + 2 * k), steps[k]);
    }
}

// Both sides' pawn masks with their guards.
inline void clear_pawn_masks() {
    for (uint16_t o = 0x0F33; o <= 0x0F46; ++o)
        ds8(o) = 0;
}

struct routine_entry {
    uint16_t ax = 0x8123;  // the incremental score of the new position
    uint8_t ch = white_moved;
    uint8_t cl = 0;
    uint16_t si = 0x0268, di = 0x0288;  // the move, kept by every routine
    uint16_t bp = 0;
    uint16_t signature = 0;  // of the new position, at [BP+1DC2h]
};

struct routine_exit {
    uint16_t ip = 0;      // where the run stopped: 8D08h, 8CFDh or 8C9Ch; 0 returned
    uint16_t ax = 0, dx = 0;
    uint16_t value = 0;   // eval_result as the tail stores it (after 8C9Ch: AX so far)
    routine_result r;
};

inline bool is_stand_in(uint16_t ip) {
    uint32_t v;
    return !block_lookup(uint32_t(engine_segment) << 16 | ip, &v);
}

inline bool tails_translated() { return !is_stand_in(store_eval_and_test_check); }

inline routine_exit run_routine(uint16_t ip, const routine_entry& e) {
    put_ds16(uint16_t(e.bp + ply_material_signature + 4), e.signature);
    routine_call in;
    in.eax = 0x5A5A0000u | e.ax;
    in.ecx = 0x00C30000u | uint32_t(e.ch) << 8 | e.cl;
    in.edx = 0xDEADBEEF;
    in.ebx = 0xFEEDF00D;
    in.esi = e.si;
    in.edi = e.di;
    in.ebp = e.bp;
    routine_exit x;
    x.r = call_routine(ip, in);
    const cpu_context& c = x.r.cpu;
    x.ax = uint16_t(c.eax);
    x.dx = uint16_t(c.edx);
    if (x.r.outcome == 0) {
        x.value = ds16(eval_result);
        return x;
    }
    x.ip = c.ip;
    EXPECT_TRUE((x.ip == store_eval_and_test_check || x.ip == move_gives_check ||
                 x.ip == own_king_in_check) &&
                is_stand_in(x.ip))
        << x.r.error;
    if (x.ip == move_gives_check)
        x.value = uint16_t((e.ch & 0x20) ? x.ax + x.dx : x.ax - x.dx);
    else
        x.value = x.ax;
    // What the routine leaves for its tail: the move's registers, CH, BP and
    // the stack as found (below 8C9Ch only the tail's own return address).
    EXPECT_EQ(uint16_t(c.esi), e.si);
    EXPECT_EQ(uint16_t(c.edi), e.di);
    EXPECT_EQ(uint16_t(c.ebp), e.bp);
    EXPECT_EQ(uint16_t(c.ecx), uint16_t(e.ch << 8 | e.cl));
    uint16_t sp = uint16_t(in.sp - 2);
    if (x.ip == own_king_in_check) {
        sp = uint16_t(sp - 2);
        EXPECT_EQ(ds16(sp), kpk_legality_tail + 3);
    }
    EXPECT_EQ(uint16_t(c.esp), sp);
    EXPECT_EQ(ds16(uint16_t(in.sp - 2)), harness_return_ip);
    return x;
}

class EndgameTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_block_set(&engine_blocks);
        ASSERT_TRUE(harness_load_built_image());
        reset_host_settings(true);
        install_model_tables();
        clear_pawn_masks();
    }
};

}  // namespace endgame_test
