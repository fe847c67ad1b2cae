// What make_move must leave, computed from the engine's board before and
// after the move: the position state that unmake_move restores, the model
// handlers' score arithmetic and the checkers of the king that did not
// move.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/engine/moves/move_models.h"

namespace moves_test {

template <class F>
inline void for_each_square(F f) {
    for (int s = 0; s < 64; ++s)
        f(pointer_of(s));
}

// Board, slots, the map words of occupied squares, file masks and king
// squares: what unmake_move restores.
struct position_state {
    std::vector<uint8_t> board, slots, masks;
    std::vector<uint16_t> map;  // per square, 0 for empty squares
    uint32_t kings = 0;

    static position_state read() {
        position_state s;
        s.board.assign(engine_ds() + board_squares, engine_ds() + 0x0340);
        s.slots.assign(engine_ds() + piece_slot_squares + 0x20, engine_ds() + 0x0380);
        s.masks.assign(engine_ds() + pawn_file_masks, engine_ds() + file_masks_end);
        for_each_square([&](uint16_t p) { s.map.push_back(occupied(p) ? ds16(uint16_t(p + 0x200)) : 0); });
        s.kings = ds32(king_squares);
        return s;
    }
    bool operator==(const position_state&) const = default;
};

// The model handlers' arithmetic for one move: before is the board before
// the move (by square pointer), after the board after it.
struct board_words {
    uint8_t code[0x340] = {};
    static board_words read() {
        board_words b;
        for_each_square([&](uint16_t p) { b.code[p] = occupied(p) ? code_at(p) : 0; });
        return b;
    }
};

// before(p) and after(p) give the code on square p before and after the
// move (0 when empty).
template <class Before, class After>
inline uint16_t model_child_score(uint16_t parent, Before before, After after, uint16_t si,
                                  uint16_t di, uint8_t cl, uint16_t last_to) {
    using movegen_model::model_term;
    uint16_t a = uint16_t(parent + model_term(before(si), si));
    a = uint16_t(-a - 0x10);
    uint8_t placed = after(di);
    a = uint16_t(a + model_term(placed, di));
    if ((cl & 0x80) && (placed & 0x0E) == 0x0C)
        a = uint16_t(a + movegen_model::queen_promotion_term);
    if (cl & 0x3E) {
        a = uint16_t(a + model_term(uint8_t(cl & 0x3E), di));
    } else if (cl == 0x40) {
        a = uint16_t(a + model_term(before(last_to), last_to));
    } else if (cl == 0x01) {
        uint16_t rook_from = di > si ? uint16_t(di + 2) : uint16_t(di - 4);
        uint16_t rook_to = di > si ? uint16_t(di - 2) : uint16_t(di + 2);
        a = uint16_t(a - model_term(before(rook_from), rook_from));
        a = uint16_t(a + model_term(after(rook_to), rook_to));
        a = uint16_t(a + 0x18);
    }
    return a;
}
inline uint16_t model_child_score(uint16_t parent, const board_words& before,
                                  const board_words& after, uint16_t si, uint16_t di,
                                  uint8_t cl, uint16_t last_to) {
    return model_child_score(
        parent, [&](uint16_t p) { return before.code[p]; },
        [&](uint16_t p) { return after.code[p]; }, si, di, cl, last_to);
}

// The squares of the pieces of the side that moved (CH holds the colour
// bit of the side not to move) that attack the other king; count returned.
inline int checkers_of(uint8_t ch, uint16_t* out, int capacity) {
    const uint16_t k = ds16(uint16_t(king_squares + 2));
    const uint8_t mover_colour = uint8_t((ch & 0x30) ^ 0x30);
    const int kr = (k - 0x200) >> 5, kf = (k >> 1) & 7;
    int n = 0;
    for (int s = 0; s < 64; ++s) {
        uint16_t p = pointer_of(s);
        uint16_t w = ds16(p);
        if (!w || (w & 0x8000) || (w & 0x30) != mover_colour)
            continue;
        int dr = kr - s / 8, df = kf - s % 8;
        int ar = dr < 0 ? -dr : dr, af = df < 0 ? -df : df;
        int kind = (w & 0x0E) >> 1;
        bool line = false, hit = false;
        switch (kind) {
        case 0: case 1: case 2: hit = af == 1 && dr == (mover_colour == 0x10 ? 1 : -1); break;
        case 3: hit = (ar == 1 && af == 2) || (ar == 2 && af == 1); break;
        case 4: line = ar == af; break;
        case 5: line = dr == 0 || df == 0; break;
        case 6: line = dr == 0 || df == 0 || ar == af; break;
        default: break;
        }
        if (line) {
            int step = 0x20 * ((dr > 0) - (dr < 0)) + 2 * ((df > 0) - (df < 0));
            hit = true;
            for (uint16_t q = uint16_t(p + step); q != k; q = uint16_t(q + step))
                if (ds16(q)) {
                    hit = false;
                    break;
                }
        }
        if (hit && n < capacity)
            out[n++] = p;
    }
    return n;
}
inline std::vector<uint16_t> checkers_of(uint8_t ch) {
    uint16_t found[16];
    int n = checkers_of(ch, found, 16);
    return std::vector<uint16_t>(found, found + n);
}

}  // namespace moves_test
