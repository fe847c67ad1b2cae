/*
 * Generates moves in two passes: the pieces of the side to move add candidates by their own way of
 * moving, then each candidate is played on a copy of the board and dropped if it leaves its own
 * king attacked. Pins, checks and the target square of a castling king are settled by that second
 * pass alone. Both colours share the code through a sign s, +1 for white and -1 for black: a
 * square's value times s is positive for a piece of that colour and negative for the other's. The
 * order of squares, steps and promotions fixes the order of the result.
 */
#include "rules/rules.h"

#include <cstdlib>
#include <initializer_list>

namespace {

// (file step, rank step): 0-3 rook directions, 4-7 bishop directions,
// 8-15 knight steps.
constexpr int rules_steps[16][2] = {
    {+1, 0},  {-1, 0},  {0, +1},  {0, -1},  {+1, +1}, {+1, -1}, {-1, +1}, {-1, -1},
    {+1, +2}, {+2, +1}, {+2, -1}, {+1, -2}, {-1, -2}, {-2, -1}, {-2, +1}, {-1, +2}};

inline bool on_board(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

// The candidate list with its bound: a push past the end marks it full.
struct candidate_list {
    packed_move moves[rules_candidate_capacity];
    int count = 0;
    bool overflow = false;

    void add(int from, int to, int promotion = 0) {
        // The flag is set by the push that does not fit, so a list filled exactly to its capacity
        // is still valid.
        if (count == rules_candidate_capacity) {
            overflow = true;
            return;
        }
        moves[count++] = {uint8_t(from), uint8_t(to), uint8_t(promotion)};
    }
    void add_pawn(int from, int to, bool last_rank) {
        if (!last_rank) {
            add(from, to);
            return;
        }
        // One pawn move becomes four candidates, the queen first; callers that scan the list meet
        // them in this order.
        for (int promotion : {queen, rook, bishop, knight})
            add(from, to, promotion);
    }
};

void add_steps(const rules_board& b, candidate_list& list, int square, int s, int first,
               int last) {
    int file = square % 8, rank = square / 8;
    for (int d = first; d <= last; ++d) {
        int f = file + rules_steps[d][0], r = rank + rules_steps[d][1];
        if (!on_board(f, r))
            continue;
        int target = 8 * r + f;
        // Zero or negative means empty or enemy, so only an own piece blocks a step.
        if (b.squares[target] * s <= 0)
            list.add(square, target);
    }
}

void add_lines(const rules_board& b, candidate_list& list, int square, int s, int first,
               int last) {
    int file = square % 8, rank = square / 8;
    for (int d = first; d <= last; ++d) {
        int f = file + rules_steps[d][0], r = rank + rules_steps[d][1];
        while (on_board(f, r)) {
            int target = 8 * r + f;
            int v = b.squares[target] * s;
            // An own piece ends the line before its square is added, an enemy piece after it,
            // since it can be captured but not passed.
            if (v > 0)
                break;
            list.add(square, target);
            if (v < 0)
                break;
            f += rules_steps[d][0];
            r += rules_steps[d][1];
        }
    }
}

void add_pawn_moves(const rules_board& b, candidate_list& list, int square, int s) {
    int file = square % 8, rank = square / 8;
    int ahead = rank + s;
    // A pawn already on its last rank has no square ahead and yields nothing; without this test
    // the reads below would leave the board.
    if (ahead < 0 || ahead > 7)
        return;
    bool last_rank = ahead == (s > 0 ? 7 : 0);
    int push = 8 * ahead + file;
    if (b.squares[push] == 0) {
        list.add_pawn(square, push, last_rank);
        int start_rank = s > 0 ? 1 : 6;
        int two = push + 8 * s;
        // The rank is tested before the read because two can lie off the board: a pawn going from
        // rank index 6 to 7 has two at 64 or more. Being nested under the single push, the double
        // step also needs the first square empty.
        if (rank == start_rank && b.squares[two] == 0)
            list.add(square, two);
    }
    for (int df : {-1, +1}) {
        int f = file + df;
        if (f < 0 || f > 7)
            continue;
        int target = 8 * ahead + f;
        // An ep_square of -1 equals no target, so no separate test is needed for it.
        if (b.squares[target] * s < 0 || target == b.ep_square)
            list.add_pawn(square, target, last_rank);
    }
}

void add_king_moves(const rules_board& b, candidate_list& list, int square, int s) {
    add_steps(b, list, square, s, 0, 7);
    int home = s > 0 ? 4 : 60;
    int enemy_white = s > 0 ? 0 : 1;
    // No castling out of check. The attack test looks only at squares and never generates moves,
    // so calling it here cannot recurse.
    if (square != home || rules_square_attacked(b, home, enemy_white))
        return;
    int short_right = s > 0 ? castle_white_short : castle_black_short;
    int long_right = s > 0 ? castle_white_long : castle_black_long;
    // The right alone is not enough: the rook must stand on its corner. Only the square passed
    // over is tested for attack here; home + 2 is tested once the move has been played.
    if ((b.castling & short_right) && b.squares[home + 3] == rook * s &&
        b.squares[home + 1] == 0 && b.squares[home + 2] == 0 &&
        !rules_square_attacked(b, home + 1, enemy_white))
        list.add(home, home + 2);
    // home - 3 must be empty for the rook's path but may be attacked, as the king does not cross
    // it.
    if ((b.castling & long_right) && b.squares[home - 4] == rook * s &&
        b.squares[home - 1] == 0 && b.squares[home - 2] == 0 && b.squares[home - 3] == 0 &&
        !rules_square_attacked(b, home - 1, enemy_white))
        list.add(home, home - 2);
}

// Depends on the square alone, not on the piece, so it serves a king or rook that leaves and a
// rook captured on its corner alike.
void remove_rights(rules_board& b, int square) {
    switch (square) {
    case 4: b.castling &= ~(castle_white_short | castle_white_long); break;
    case 60: b.castling &= ~(castle_black_short | castle_black_long); break;
    case 7: b.castling &= ~castle_white_short; break;
    case 0: b.castling &= ~castle_white_long; break;
    case 63: b.castling &= ~castle_black_short; break;
    case 56: b.castling &= ~castle_black_long; break;
    default: break;
    }
}

}  // namespace

int rules_square_attacked(const rules_board& b, int square, int attacker_white) {
    int s = attacker_white ? 1 : -1;
    int file = square % 8, rank = square / 8;
    // The attacking pawn stands one rank behind the square as seen by its own side: e4 is attacked
    // by white pawns on d3 and f3.
    int pawn_rank = rank - s;
    if (pawn_rank >= 0 && pawn_rank < 8) {
        for (int df : {-1, +1}) {
            int f = file + df;
            if (f >= 0 && f < 8 && b.squares[8 * pawn_rank + f] == pawn * s)
                return 1;
        }
    }
    for (int d = 8; d < 16; ++d) {
        int f = file + rules_steps[d][0], r = rank + rules_steps[d][1];
        if (on_board(f, r) && b.squares[8 * r + f] == knight * s)
            return 1;
    }
    for (int d = 0; d < 8; ++d) {
        int f = file + rules_steps[d][0], r = rank + rules_steps[d][1];
        bool first = true;
        while (on_board(f, r)) {
            int v = b.squares[8 * r + f];
            if (v != 0) {
                int p = v * s;
                // Only the first piece met on a line counts. Steps 0 to 3 suit a rook and 4 to 7 a
                // bishop; a king counts only on the adjacent square, while first still holds.
                if (p == queen || (p == rook && d < 4) || (p == bishop && d >= 4) ||
                    (p == king && first))
                    return 1;
                break;
            }
            first = false;
            f += rules_steps[d][0];
            r += rules_steps[d][1];
        }
    }
    return 0;
}

void rules_apply_move(rules_board& b, packed_move m) {
    int p = b.squares[m.from];
    int s = p > 0 ? 1 : -1;
    int kind = std::abs(p);
    int placed = m.promotion ? m.promotion * s : p;
    if (kind == pawn) {
        // The pawn taken en passant is not on the target square: for e5d6, to is 43 and the
        // captured pawn stands on 43 - 8 = 35, d5. This must run before ep_square is overwritten
        // below.
        int captured = m.to - 8 * s;
        if (m.to == b.ep_square && captured >= 0 && captured < 64)
            b.squares[captured] = 0;
        b.squares[m.to] = int8_t(placed);
        b.squares[m.from] = 0;
        // e2e4 goes from 12 to 28 and leaves 20, e3. It is set after each double step, even when
        // no enemy pawn could capture.
        b.ep_square = std::abs(m.to - m.from) == 16 ? (m.from + m.to) / 2 : -1;
    } else if (kind == king && std::abs(m.to - m.from) == 2) {
        // A king step never changes the square number by 2, so this is castling. From 4 to 6 the
        // rook goes from 7 to 5; from 4 to 2 it goes from 0 to 3.
        if (m.to > m.from) {
            b.squares[m.from + 1] = b.squares[m.from + 3];
            b.squares[m.from + 3] = 0;
        } else {
            b.squares[m.from - 1] = b.squares[m.from - 4];
            b.squares[m.from - 4] = 0;
        }
        b.squares[m.to] = int8_t(p);
        b.squares[m.from] = 0;
        b.ep_square = -1;
    } else {
        b.squares[m.to] = int8_t(placed);
        b.squares[m.from] = 0;
        b.ep_square = -1;
    }
    remove_rights(b, m.from);
    remove_rights(b, m.to);
    b.side = b.side == 0 ? 1 : 0;
}

// A result of 0 means mate or stalemate alike, or a board without an own king. After an overflow
// the contents of out are not a usable list.
int rules_generate_legal(const rules_board& b, packed_move* out) {
    int s = b.side ? 1 : -1;
    candidate_list list;
    for (int sq = 0; sq < 64; ++sq) {
        int kind = b.squares[sq] * s;
        switch (kind) {
        case pawn: add_pawn_moves(b, list, sq, s); break;
        case knight: add_steps(b, list, sq, s, 8, 15); break;
        case bishop: add_lines(b, list, sq, s, 4, 7); break;
        case rook: add_lines(b, list, sq, s, 0, 3); break;
        case queen: add_lines(b, list, sq, s, 0, 7); break;
        case king: add_king_moves(b, list, sq, s); break;
        default: break;
        }
        if (list.overflow)
            return rules_list_overflow;
    }
    int kept = 0;
    int own_king = king * s;
    for (int i = 0; i < list.count; ++i) {
        rules_board copy = b;
        rules_apply_move(copy, list.moves[i]);
        int king_square = -1;
        for (int sq = 0; sq < 64; ++sq)
            if (copy.squares[sq] == own_king) {
                king_square = sq;
                break;
            }
        // The attacker is the opponent, hence white when s is negative.
        if (king_square < 0 || rules_square_attacked(copy, king_square, s < 0))
            continue;
        if (kept == rules_legal_capacity)
            return rules_list_overflow;
        out[kept++] = list.moves[i];
    }
    return kept;
}

void format_uci_move(packed_move m, char* text) {
    static const char promotion_letters[] = " pnbrqk";
    int n = 0;
    text[n++] = char('a' + m.from % 8);
    text[n++] = char('1' + m.from / 8);
    text[n++] = char('a' + m.to % 8);
    text[n++] = char('1' + m.to / 8);
    // The letters are indexed by piece value, 5 giving q; the bound keeps the index inside the
    // string.
    if (m.promotion != 0 && m.promotion < 7)
        text[n++] = promotion_letters[m.promotion];
    text[n] = '\0';
}

rules_board rules_start_board() {
    static const int8_t back[8] = {rook, knight, bishop, queen, king, bishop, knight, rook};
    rules_board b{};
    for (int f = 0; f < 8; ++f) {
        b.squares[f] = back[f];
        b.squares[8 + f] = pawn;
        b.squares[48 + f] = -pawn;
        b.squares[56 + f] = int8_t(-back[f]);
    }
    b.side = 1;
    b.castling = 15;
    b.ep_square = -1;
    return b;
}
