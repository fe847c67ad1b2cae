// The evaluation routines chosen by material, run through the routine
// harness on the built image: the entry state that make_move leaves is set
// by the test, the routine returns through the move generation's tails
// (8CFDh, 8D08h, with own_king_in_check at 8C9Ch) and the test reads
// eval_result.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/engine_blocks.h"
#include "engine/layout.h"
#include "host/block_table.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "rules/rules.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/harness.h"
#include "tests/support/position_setup.h"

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
    uint16_t value = 0;  // eval_result as the tail stores it
    // With run_through_tail: the tail the routine reaches first (8D08h,
    // 8CFDh or 8C9Ch) and AX and DX there.
    uint16_t tail = 0, ax = 0, dx = 0;
    routine_result r;
};

inline bool is_stand_in(uint16_t ip) {
    uint32_t v;
    return !block_lookup(uint32_t(engine_segment) << 16 | ip, &v);
}

inline routine_call routine_registers(const routine_entry& e) {
    put_ds16(uint16_t(e.bp + ply_material_signature + 4), e.signature);
    routine_call in;
    in.eax = 0x5A5A0000u | e.ax;
    in.ecx = 0x00C30000u | uint32_t(e.ch) << 8 | e.cl;
    in.edx = 0xDEADBEEF;
    in.ebx = 0xFEEDF00D;
    in.esi = e.si;
    in.edi = e.di;
    in.ebp = e.bp;
    return in;
}

inline routine_exit run_routine(uint16_t ip, const routine_entry& e) {
    routine_exit x;
    x.r = call_routine(ip, routine_registers(e));
    EXPECT_EQ(x.r.outcome, 0) << x.r.error;
    x.value = ds16(eval_result);
    return x;
}

// The same run, stepped until the first tail and then run to its return.
inline routine_exit run_through_tail(uint16_t ip, const routine_entry& e) {
    routine_exit x;
    int k = step_routine_until(ip, routine_registers(e),
                               {store_eval_and_test_check, move_gives_check, own_king_in_check});
    EXPECT_GE(k, 0) << "no tail reached";
    if (k < 0)
        return x;
    x.tail = cpu.ip;
    x.ax = uint16_t(cpu.eax);
    x.dx = uint16_t(cpu.edx);
    x.r.outcome = run_engine_until(engine_segment, harness_return_ip);
    EXPECT_EQ(x.r.outcome, 0) << engine_error;
    x.r.cpu = cpu;
    x.value = ds16(eval_result);
    return x;
}

// ---- through make_move ---------------------------------------------------------------
// Positions set up on the engine board with the board set-up routines, the
// file masks, score base and material pair of ply 0 as the preparation
// leaves them; one move made by make_move at BP = 0.

using position_setup::board_code;

// S = -(sum of W) over the engine board, with the image's W.
inline uint16_t board_signature() {
    uint16_t s = 0;
    for (int sq = 0; sq < 64; ++sq) {
        uint8_t code = ds8(pointer_of(sq));
        if (code)
            s = uint16_t(s - ds16(uint16_t(material_signature_table + code)));
    }
    return s;
}
inline uint16_t routine_of(uint16_t signature) {
    return ds16(uint16_t(eval_routine_table + 2 * (signature & 0xFF)));
}

// Sets b up; a double step just made (b.ep_square) is recorded as the
// last move of ply 0. Returns the colour register.
inline uint8_t set_up_position(const rules_board& b) {
    EXPECT_EQ(call_routine(clear_board).outcome, 0);
    for (int sq = 0; sq < 64; ++sq)
        if (b.squares[sq])
            put_ds16(pointer_of(sq), board_code(b.squares[sq], sq));
    routine_call in;
    in.ecx = uint32_t(white_to_move) << 8;
    routine_result r = call_routine(init_position_state, in);
    EXPECT_EQ(r.outcome, 0) << r.error;
    if (!b.side) {
        in.ecx = r.cpu.ecx;
        r = call_routine(flip_side_to_move, in);
        in.ecx = r.cpu.ecx;
        r = call_routine(init_position_state, in);
        EXPECT_EQ(r.outcome, 0) << r.error;
    }
    for (uint16_t o = 0x0F33; o <= 0x0F59; ++o)
        ds8(o) = 0;
    for (int sq = 0; sq < 64; ++sq) {
        int8_t piece = b.squares[sq];
        int kind = piece > 0 ? piece : -piece;
        uint16_t base = kind == 1 ? (piece > 0 ? white_pawn_masks : black_pawn_masks)
                      : kind == 4 ? (piece > 0 ? 0x0F48 : 0x0F51) : 0;
        if (base)
            ds8(uint16_t(base + sq % 8)) |= uint8_t(1 << (sq / 8));
    }
    if (b.ep_square >= 0)
        put_ds16(uint16_t(ply_last_move_squares + 2), pointer_of(b.ep_square + (b.side ? -8 : 8)));
    put_ds16(ply_score_base, 0x8000);
    uint16_t s = board_signature();
    put_ds16(ply_material_signature, s);
    put_ds16(ply_eval_routine, routine_of(s));
    return b.side ? white_to_move : black_to_move;
}

// The move flags the generators give a move.
inline uint8_t move_flags_of(const rules_board& b, packed_move m) {
    int8_t piece = b.squares[m.from], target = b.squares[m.to];
    int kind = piece > 0 ? piece : -piece;
    uint8_t flags = target ? uint8_t(board_code(target, m.to) & 0x3E) : 0;
    if (kind == 1 && m.from % 8 != m.to % 8 && !target)
        flags = 0x40;
    if (kind == 1 && (m.to - m.from == 16 || m.from - m.to == 16))
        flags = 0x41;
    if (kind == 6 && (m.to - m.from == 2 || m.from - m.to == 2))
        flags = 0x01;
    if (m.promotion) {
        uint8_t choice = m.promotion == 5 ? 0x00 : m.promotion == 4 ? 0x01 : m.promotion == 3 ? 0x40 : 0x41;
        flags = uint8_t((target ? flags : 0x80) | choice);
    }
    return flags;
}

struct made_move {
    routine_result r;
    uint16_t value = 0, base = 0, signature = 0, routine = 0;
};

inline made_move make(const rules_board& b, packed_move m, uint8_t ch) {
    routine_call in;
    in.esi = pointer_of(m.from);
    in.edi = pointer_of(m.to);
    in.ecx = uint32_t(ds8(castling_rights)) << 16 | uint32_t(ch) << 8 | move_flags_of(b, m);
    in.ebp = 0;
    made_move x;
    x.r = call_routine(make_move, in);
    EXPECT_EQ(x.r.outcome, 0) << x.r.error;
    x.value = ds16(eval_result);
    x.base = ds16(uint16_t(ply_score_base + 4));
    x.signature = ds16(uint16_t(ply_material_signature + 4));
    x.routine = ds16(uint16_t(ply_eval_routine + 4));
    return x;
}

// ---- the legal move list -------------------------------------------------------------
// The position set up through the command layer as the front end does it;
// build_legal_move_list prepares the evaluation and makes every legal move.
// Each entry with its score, and the child's score base of that move made
// once more (and taken back).

struct root_entry {
    packed_move move;  // promotion not filled in
    uint8_t flags;
    uint16_t score, base;
};

inline std::vector<root_entry> root_list(const rules_board& b) {
    std::vector<root_entry> list;
    ds8(engine_mode_flags) |= 1;
    EXPECT_TRUE(position_setup::set_up_position(b)) << engine_error;
    routine_call in;
    in.ecx = uint32_t(ds8(side_to_move_byte)) << 8;
    routine_result r = call_routine(build_legal_move_list, in);
    EXPECT_EQ(r.outcome, 0) << r.error;
    for (uint16_t i = 0; i < ds16(root_move_count); i += 2) {
        uint16_t w = ds16(uint16_t(root_move_words + i));
        root_entry e{{uint8_t(w & 0x3F), uint8_t((w >> 8) & 0x3F), 0},
                     uint8_t(ds16(uint16_t(root_move_attributes + i))),
                     ds16(uint16_t(root_move_scores + i)), 0};
        list.push_back(e);
    }
    for (root_entry& e : list) {
        routine_call m;
        m.esi = pointer_of(e.move.from);
        m.edi = pointer_of(e.move.to);
        m.ecx = uint32_t(ds8(castling_rights)) << 16 | uint32_t(ds8(side_to_move_byte)) << 8 | e.flags;
        routine_result made = call_routine(make_move, m);
        EXPECT_EQ(made.outcome, 0) << made.error;
        EXPECT_EQ(ds16(eval_result), e.score);
        e.base = ds16(uint16_t(ply_score_base + 4));
        m.ecx = made.cpu.ecx;
        EXPECT_EQ(call_routine(unmake_move, m).outcome, 0);
    }
    return list;
}

class EndgameTest : public ::testing::Test {
protected:
    void SetUp() override {
        load_built_engine();
        install_model_tables();
        clear_pawn_masks();
    }
};

}  // namespace endgame_test
