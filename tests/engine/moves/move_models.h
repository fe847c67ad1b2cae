// Independent models of what the engine's generators yield, in their exact
// order, and of the legal moves a yield stands for. They read a rules board
// and know nothing of the engine's tables or blocks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "rules/rules.h"
#include "tests/engine/moves/moves_fixture.h"

namespace moves_test {

// Builds the expected move lists by scanning a plain 64-square board, for comparison with the
// engine's yields item by item. model_of turns a rules board into codes, rights and a piece order;
// sort_order may then rearrange that order for model_quiet, while model_captures works out slot
// order afresh and ignores it. Both lists are pseudo-legal: rules_moves_of expands a yield into
// rules moves, and leaves_king_safe tells whether such a move leaves the mover's king unattacked.
// Squares run from a1 = 0 to h8 = 63, with rank s / 8 and file s % 8.
struct model_position {
    rules_board b;
    uint8_t code[64];  // board codes, 0 empty
    bool white;
    uint8_t rights;  // the engine's castling bits
    std::vector<int> order;  // squares by move-order position (position 0 first)
};

inline bool on_board(int r, int f) { return r >= 0 && r < 8 && f >= 0 && f < 8; }

// The slot order: king first, then descending code, equal codes by
// ascending square.
inline std::vector<int> slot_order(const model_position& p, bool white) {
    std::vector<std::pair<uint8_t, int>> pieces;
    for (int s = 0; s < 64; ++s)
        if (p.code[s] && ((p.code[s] & 0x10) != 0) == white)
            pieces.push_back({p.code[s], s});
    // The king has the highest kind bits (0x0E), so descending codes put it first. The square
    // settles equal codes, which keeps the result fixed although std::sort is not stable.
    std::sort(pieces.begin(), pieces.end(), [](auto a, auto c) {
        return a.first != c.first ? a.first > c.first : a.second < c.second;
    });
    std::vector<int> out;
    for (auto [code, s] : pieces)
        out.push_back(s);
    return out;
}

inline model_position model_of(const rules_board& b) {
    model_position p{};
    p.b = b;
    p.white = b.side != 0;
    for (int s = 0; s < 64; ++s)
        p.code[s] = b.squares[s] ? board_code(b.squares[s], s) : 0;
    p.rights = engine_castling(b);
    // Slot order is also what a sort with equal counters gives, so a test that sets no counters
    // can skip sort_order.
    p.order = slot_order(p, p.white);
    return p;
}

// The move-order list after counters were set and sorted: ascending
// counters, ties in slot order.
inline void sort_order(model_position& p, const std::vector<uint16_t>& counters) {
    // counters[i] belongs to the piece now at p.order[i], not to square i, so there must be at
    // least as many counters as pieces. Counters {5, 2, 2} turn the order {A, B, C} into {B, C,
    // A}. Ties come out in slot order only if p.order still has it on entry.
    std::vector<size_t> idx(p.order.size());
    for (size_t i = 0; i < idx.size(); ++i)
        idx[i] = i;
    std::stable_sort(idx.begin(), idx.end(),
                     [&](size_t a, size_t c) { return counters[a] < counters[c]; });
    std::vector<int> sorted;
    for (size_t i : idx)
        sorted.push_back(p.order[i]);
    p.order = sorted;
}

struct step {
    int dr, df;
};
// The sequence of entries in these tables is the sequence of the yields, so rearranging one
// changes the expected list even though the set of moves stays the same.
inline constexpr step knight_steps[8] = {{1, -2}, {1, 2}, {2, -1}, {2, 1},
                                         {-1, 2}, {-1, -2}, {-2, 1}, {-2, -1}};
inline constexpr step diagonal_rays[4] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
inline constexpr step orthogonal_rays[4] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
// The king captures along the orthogonals before the diagonals, the reverse of the queen's ray
// order, and its quiet steps below mix the two.
inline constexpr step king_capture_steps[8] = {{0, 1},  {0, -1}, {1, 0},  {-1, 0},
                                               {1, -1}, {1, 1},  {-1, 1}, {-1, -1}};
inline constexpr step king_quiet_steps[8] = {{0, 1},  {1, -1}, {1, 0},  {1, 1},
                                             {0, -1}, {-1, 1}, {-1, 0}, {-1, -1}};

inline bool is_enemy(const model_position& p, int s) {
    return p.code[s] && ((p.code[s] & 0x10) != 0) != p.white;
}

// generate_captures: pieces from the last slot down to the king, then the
// en passant captures, lower file first.
inline std::vector<plain_move> model_captures(const model_position& p) {
    std::vector<plain_move> out;
    const int up = p.white ? 1 : -1;
    // Rank and file are tested apart because a sum alone would wrap round the edge: from h1 (7)
    // the step {1, 1} would give 16, which is a3, but file 8 fails and the result is -1.
    auto target = [&](int s, step d) { return on_board(s / 8 + d.dr, s % 8 + d.df) ? s + 8 * d.dr + d.df : -1; };
    auto capture = [&](int s, step d) {
        int t = target(s, d);
        if (t >= 0 && is_enemy(p, t))
            out.push_back({s, t, p.code[t]});
    };
    auto rays = [&](int s, const step* dirs) {
        for (int i = 0; i < 4; ++i) {
            int t = s;
            for (;;) {
                t = target(t, dirs[i]);
                if (t < 0 || p.code[t])
                    break;
            }
            // The walk ended off the board (t is -1) or on the first occupied square, so a piece
            // of the mover's own colour ends the ray without a yield.
            if (t >= 0 && is_enemy(p, t))
                out.push_back({s, t, p.code[t]});
        }
    };
    // Captures follow the slots even after sort_order has changed p.order.
    std::vector<int> slots = slot_order(p, p.white);
    for (size_t i = slots.size(); i-- > 0;) {
        int s = slots[i];
        // Drops the colour bits and bit 0: 0x12 and 0x22 are both kind 1. Kinds 0 to 2 are pawns,
        // then come knight, bishop, rook, queen and king.
        int kind = (p.code[s] & 0x0E) >> 1;
        switch (kind) {
        case 0: case 1: case 2:
            if (p.white) {
                capture(s, {1, -1});
                capture(s, {1, 1});
            } else {
                capture(s, {-1, 1});
                capture(s, {-1, -1});
            }
            // A kind 2 pawn's step forward is yielded here with flag 0x80 and left out of
            // model_quiet, which has no case for kind 2. It must have a rank ahead of it, as the
            // index is not bounds-checked.
            if (kind == 2 && p.code[s + 8 * up] == 0)
                out.push_back({s, s + 8 * up, 0x80});
            break;
        case 3:
            for (step d : knight_steps)
                capture(s, d);
            break;
        case 4: rays(s, diagonal_rays); break;
        case 5: rays(s, orthogonal_rays); break;
        case 6:
            rays(s, diagonal_rays);
            rays(s, orthogonal_rays);
            break;
        case 7:
            for (step d : king_capture_steps)
                capture(s, d);
            break;
        }
    }
    if (p.b.ep_square >= 0) {
        // The captured pawn stands one rank behind the target as the mover sees it. With White to
        // move and d6 (43) as target it is on d5 (35), so the capturers can be on c5 (34) and e5
        // (36).
        int pawn_square = p.b.ep_square - 8 * up;
        uint8_t own_kind1 = p.white ? 0x12 : 0x22;
        for (int df : {-1, 1}) {
            // The file test stops a pawn on the a or h file from finding a neighbour on the far
            // side of the board.
            int f = pawn_square % 8 + df;
            if (f >= 0 && f < 8 && p.code[pawn_square + df] == own_kind1)
                out.push_back({pawn_square + df, p.b.ep_square, 0x40});
        }
    }
    return out;
}

// generate_quiet_moves: pieces by move-order position from the last one
// down; castling needs the right, the squares between empty, a rook of
// either colour on the corner and the passed square not attacked.
inline std::vector<plain_move> model_quiet(const model_position& p) {
    std::vector<plain_move> out;
    const int up = p.white ? 1 : -1;
    auto target = [&](int s, step d) { return on_board(s / 8 + d.dr, s % 8 + d.df) ? s + 8 * d.dr + d.df : -1; };
    // Takes the -1 of target as not empty, which ends a ray at the edge. There is no upper bound
    // test, so t must be below 64.
    auto empty = [&](int t) { return t >= 0 && p.code[t] == 0; };
    auto rays = [&](int s, const step* dirs) {
        for (int i = 0; i < 4; ++i)
            for (int t = target(s, dirs[i]); empty(t); t = target(t, dirs[i]))
                out.push_back({s, t, 0});
    };
    for (size_t i = p.order.size(); i-- > 0;) {
        int s = p.order[i];
        int kind = (p.code[s] & 0x0E) >> 1;
        switch (kind) {
        case 0:
        case 1:
            if (empty(s + 8 * up)) {
                out.push_back({s, s + 8 * up, 0});
                // Nested in the single step because the square passed over must be empty too; the
                // single step is yielded first.
                if (kind == 0 && empty(s + 16 * up))
                    out.push_back({s, s + 16 * up, 0x41});
            }
            break;
        case 3:
            for (step d : knight_steps)
                if (empty(target(s, d)))
                    out.push_back({s, target(s, d), 0});
            break;
        case 4: rays(s, diagonal_rays); break;
        case 5: rays(s, orthogonal_rays); break;
        case 6:
            rays(s, diagonal_rays);
            rays(s, orthogonal_rays);
            break;
        case 7: {
            // The fixed home square also keeps the corner indexes s + 3 and s - 4 on the board.
            int home = p.white ? 4 : 60;
            if (s == home) {
                bool enemy_white = !p.white;
                // The mask 0xCF clears both colour bits, so rook codes 0x1A and 0x2A both become
                // 0x0A. Of the king's squares just the one passed over is tested for attack, f1
                // for White; the square it lands on is left to a later legality test.
                if ((p.rights & (p.white ? 0x20 : 0x10)) && empty(s + 1) && empty(s + 2) &&
                    (p.code[s + 3] & 0xCF) == 0x0A &&
                    !rules_square_attacked(p.b, s + 1, enemy_white))
                    out.push_back({s, s + 2, 0x01});
                // The long side needs three empty squares, since the rook crosses b1 or b8, but
                // the attack test again covers just the square next to the king.
                if ((p.rights & (p.white ? 0x08 : 0x04)) && empty(s - 1) && empty(s - 2) &&
                    empty(s - 3) && (p.code[s - 4] & 0xCF) == 0x0A &&
                    !rules_square_attacked(p.b, s - 1, enemy_white))
                    out.push_back({s, s - 2, 0x01});
            }
            for (step d : king_quiet_steps)
                if (empty(target(s, d)))
                    out.push_back({s, target(s, d), 0});
            break;
        }
        }
    }
    return out;
}

inline int king_square(const rules_board& b, bool white) {
    for (int s = 0; s < 64; ++s)
        if (b.squares[s] == (white ? king : -king))
            return s;
    return -1;
}
// Tests the side to move. A board without that king counts as not in check, whereas
// leaves_king_safe rejects it.
inline bool in_check(const rules_board& b) {
    int k = king_square(b, b.side != 0);
    return k >= 0 && rules_square_attacked(b, k, b.side == 0);
}

// The rules moves a yield stands for: a pawn reaching the last rank gives
// the four promotions.
inline std::vector<packed_move> rules_moves_of(const rules_board& b, const plain_move& m) {
    int piece = b.squares[m.from];
    // Decided by the piece and the target square, not by the flags, so a capture on the last rank
    // also expands: a7 (48) takes b8 (57) gives four moves.
    bool last_rank = (piece == pawn && m.to >= 56) || (piece == -pawn && m.to < 8);
    if (!last_rank)
        return {{uint8_t(m.from), uint8_t(m.to), 0}};
    std::vector<packed_move> v;
    for (int promotion : {queen, rook, bishop, knight})
        v.push_back({uint8_t(m.from), uint8_t(m.to), uint8_t(promotion)});
    return v;
}

inline bool leaves_king_safe(const rules_board& b, packed_move m) {
    rules_board c = b;
    rules_apply_move(c, m);
    // The mover's colour comes from b, the board before the move, and the king is looked up
    // afterwards because it may be the piece that moved.
    int k = king_square(c, b.side != 0);
    return k >= 0 && !rules_square_attacked(c, k, b.side == 0);
}

// The legal moves of the rules module, as values sorted for comparison.
inline std::vector<uint32_t> rules_legal_values(const rules_board& b) {
    packed_move moves[rules_legal_capacity];
    int n = rules_generate_legal(b, moves);
    std::vector<uint32_t> v;
    for (int i = 0; i < n; ++i)
        v.push_back(moves[i].value());
    // Sorting removes the generator's order but keeps duplicates, so a move listed twice still
    // shows up as a difference.
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace moves_test
