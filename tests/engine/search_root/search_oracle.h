// Oracles of the search tests on the rules module: the engine's move words
// as rules moves, legality, check, and a brute-force mate solver.
#pragma once

#include <string>
#include <vector>

#include "rules/rules.h"
#include "tests/support/uci_moves.h"

namespace search_model {

// The rules module's move of a square64 move word and its move flags.
inline packed_move rules_move(uint16_t word, uint8_t flags) {
    uint8_t promotion = 0;
    if (flags & 0x80)
        promotion = (flags & 0x41) == 0x00 ? queen : (flags & 0x41) == 0x01 ? rook
                  : (flags & 0x41) == 0x40 ? bishop : knight;
    return {uint8_t(word & 0x3F), uint8_t((word >> 8) & 0x3F), promotion};
}
// The move of a packed search move (square pointer bytes; the promotion
// choice folded into bits 0 and 4 of the to byte, queen when both are 0).
inline packed_move rules_move_of_packed(uint16_t packed) {
    auto sq = [](uint8_t low) { return uint8_t(8 * (low >> 5) + ((low & 0x1E) >> 1)); };
    uint8_t to = uint8_t(packed >> 8);
    uint8_t choice = uint8_t((to & 0x01) | ((to & 0x10) << 2));
    return rules_move(uint16_t(sq(uint8_t(to & 0xEE)) << 8 | sq(uint8_t(packed))),
                      uint8_t(0x80 | choice));
}

inline std::vector<packed_move> legal_moves(const rules_board& b) {
    std::vector<packed_move> v(rules_legal_capacity);
    int n = rules_generate_legal(b, v.data());
    v.resize(n < 0 ? 0 : size_t(n));
    return v;
}
// The legal move with the squares of m (and its promotion piece when the
// move is a pawn's promotion).
inline bool find_legal(const rules_board& b, packed_move m, packed_move* found = nullptr) {
    for (const packed_move& l : legal_moves(b))
        if (l.from == m.from && l.to == m.to && (l.promotion == 0 || l.promotion == m.promotion ||
                                                 (m.promotion == 0 && l.promotion == queen))) {
            if (found)
                *found = l;
            return true;
        }
    return false;
}
inline bool in_check(const rules_board& b) {
    int own = b.side ? king : -king;
    for (int s = 0; s < 64; ++s)
        if (b.squares[s] == own)
            return rules_square_attacked(b, s, !b.side) != 0;
    return false;
}
inline bool checkmated(const rules_board& b) { return legal_moves(b).empty() && in_check(b); }

// Does the side to move mate within n of its moves?
inline bool mates_within(const rules_board& b, int n) {
    if (n <= 0)
        return false;
    for (const packed_move& m : legal_moves(b)) {
        rules_board a = b;
        rules_apply_move(a, m);
        std::vector<packed_move> replies = legal_moves(a);
        if (replies.empty()) {
            if (in_check(a))
                return true;
            continue;  // stalemate
        }
        if (n == 1)
            continue;
        bool all = true;
        for (const packed_move& r : replies) {
            rules_board c = a;
            rules_apply_move(c, r);
            if (!mates_within(c, n - 1)) {
                all = false;
                break;
            }
        }
        if (all)
            return true;
    }
    return false;
}
// The smallest n (1..max) in which the side to move mates, 0 for none.
inline int mate_length(const rules_board& b, int max) {
    for (int n = 1; n <= max; ++n)
        if (mates_within(b, n))
            return n;
    return 0;
}
// Does move m mate within n moves (m included)?
inline bool move_mates_within(const rules_board& b, packed_move m, int n) {
    rules_board a = b;
    rules_apply_move(a, m);
    std::vector<packed_move> replies = legal_moves(a);
    if (replies.empty())
        return in_check(a);
    if (n <= 1)
        return false;
    for (const packed_move& r : replies) {
        rules_board c = a;
        rules_apply_move(c, r);
        if (!mates_within(c, n - 1))
            return false;
    }
    return true;
}

}  // namespace search_model
