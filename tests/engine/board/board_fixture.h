// Shared helpers for the board tests: the built image with the engine's
// blocks, positions from FEN text, and small independent models of the
// engine's board codes, keys and piece lists.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_blocks.h"
#include "engine/layout.h"
#include "host/block_table.h"
#include "tests/support/fen_placement.h"
#include "tests/support/harness.h"

namespace board_test {

// One position: per square64 a piece letter as in FEN ('.' empty) and the
// side to move.
struct position {
    char squares[64];
    bool white_to_move;
};

inline position parse_fen(const std::string& fen) {
    position p{};
    std::fill(std::begin(p.squares), std::end(p.squares), '.');
    size_t i = for_each_fen_piece(fen, [&](int sq, char c) { p.squares[sq] = c; });
    p.white_to_move = i + 1 >= fen.size() || fen[i + 1] != 'b';
    return p;
}

inline uint16_t pointer_of(int sq64) { return uint16_t(0x200 + 0x20 * (sq64 / 8) + 2 * (sq64 % 8)); }

// The board code of a piece letter on a square: colour 10h/20h plus twice
// the kind; a pawn's kind is 0 on its start rank, 2 on the rank before
// promotion, 1 elsewhere.
inline uint8_t board_code(char piece, int sq64) {
    bool white = piece >= 'A' && piece <= 'Z';
    char k = char(white ? piece + 32 : piece);
    int kind = 0;
    int rank = sq64 / 8;
    switch (k) {
    case 'p': {
        int from_own_side = white ? rank : 7 - rank;
        kind = from_own_side <= 1 ? 0 : from_own_side >= 6 ? 2 : 1;
        break;
    }
    case 'n': kind = 3; break;
    case 'b': kind = 4; break;
    case 'r': kind = 5; break;
    case 'q': kind = 6; break;
    case 'k': kind = 7; break;
    }
    return uint8_t((white ? 0x10 : 0x20) + 2 * kind);
}

// The square key tables as a separate shift-register model: three
// registers, feedback bit 15 XOR bit 8, stepped 1, 2 and 3 times a word.
inline const std::vector<uint8_t>& key_table_model() {
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t;
        uint32_t r[3] = {0x1234, 0x5678, 0x9ABC};
        for (int word = 0; word < 1568; ++word) {
            for (int k = 0; k < 3; ++k)
                for (int s = 0; s <= k; ++s) {
                    uint32_t bit = ((r[k] >> 15) ^ (r[k] >> 8)) & 1;
                    r[k] = ((r[k] << 1) | bit) & 0xFFFF;
                }
            uint32_t w = r[0] ^ r[1] ^ r[2];
            t.push_back(uint8_t(w));
            t.push_back(uint8_t(w >> 8));
        }
        return t;
    }();
    return table;
}

// The key array base of a piece: pawns share one per colour.
inline uint16_t key_base_model(uint8_t code) {
    static const uint16_t white_bases[8] = {0x1DC2, 0x1DC2, 0x1DC2, 0x1FC2,
                                            0x21C2, 0x23C2, 0x25C2, 0x27C2};
    return uint16_t(white_bases[(code >> 1) & 7] + ((code & 0x20) ? 0x100 : 0));
}

inline uint32_t square_key_model(uint8_t code, uint16_t pointer) {
    const std::vector<uint8_t>& t = key_table_model();
    size_t at = size_t(key_base_model(code) + pointer - 0x1FC2);
    return uint32_t(t[at] | t[at + 1] << 8 | t[at + 2] << 16 | uint32_t(t[at + 3]) << 24);
}

inline uint32_t key_model(const position& p) {
    uint32_t key = 0;
    for (int s = 0; s < 64; ++s)
        if (p.squares[s] != '.')
            key ^= square_key_model(board_code(p.squares[s], s), pointer_of(s));
    return key;
}

// Castling rights a placement allows: 08h a1 rook, 20h h1 rook (with the
// king on e1), 04h a8 rook, 10h h8 rook (with the king on e8).
inline uint8_t castling_model(const position& p) {
    uint8_t rights = 0;
    if (p.squares[4] == 'K') {
        if (p.squares[0] == 'R') rights |= 0x08;
        if (p.squares[7] == 'R') rights |= 0x20;
    }
    if (p.squares[60] == 'k') {
        if (p.squares[56] == 'r') rights |= 0x04;
        if (p.squares[63] == 'r') rights |= 0x10;
    }
    return rights;
}

// The slot order of one side: king first, then descending code, equal
// codes by ascending square. Returns the square pointers in slot order.
inline std::vector<uint16_t> slot_order_model(const position& p, bool white) {
    std::vector<std::pair<uint8_t, int>> pieces;
    for (int s = 0; s < 64; ++s) {
        char c = p.squares[s];
        if (c != '.' && (c >= 'A' && c <= 'Z') == white)
            pieces.push_back({board_code(c, s), s});
    }
    std::sort(pieces.begin(), pieces.end(), [](auto a, auto b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<uint16_t> out;
    for (auto [code, s] : pieces)
        out.push_back(pointer_of(s));
    return out;
}

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_block_set(&engine_blocks);
        ASSERT_TRUE(harness_load_built_image());
    }

    static routine_result run(uint16_t ip, routine_call in = {}) {
        routine_result r = call_routine(ip, in);
        EXPECT_EQ(r.outcome, 0) << r.error;
        return r;
    }

    static uint8_t ch_of(const routine_result& r) { return uint8_t(r.cpu.ecx >> 8); }

    // An empty board (clear_board) with the pieces of p placed on it.
    static routine_result place_pieces(const position& p) {
        routine_result r = run(layout::clear_board);
        for (int s = 0; s < 64; ++s)
            if (p.squares[s] != '.')
                ds8(pointer_of(s)) = board_code(p.squares[s], s);
        return r;
    }

    // The pieces placed, and the state derived as the position command does
    // it: White to move first, then flipped.
    static routine_result set_up(const position& p) {
        routine_result r = place_pieces(p);
        routine_call in;
        in.ecx = uint32_t(ch_of(r)) << 8;
        r = run(layout::init_position_state, in);
        if (!p.white_to_move) {
            in.ecx = r.cpu.ecx;
            r = run(layout::flip_side_to_move, in);
            in.ecx = r.cpu.ecx;
            r = run(layout::init_position_state, in);
        }
        return r;
    }
};

}  // namespace board_test
