// Independent chess geometry for the move generation tests: a board of
// engine piece codes by square64, what a piece attacks or reaches, random
// boards, and the engine's square pointers. Nothing here reads the image.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/support/fen_placement.h"

namespace movegen_test {

inline int rank_of(int s) { return s / 8; }
inline int file_of(int s) { return s % 8; }
inline uint16_t pointer_of(int s) { return uint16_t(0x200 + 0x20 * rank_of(s) + 2 * file_of(s)); }
inline int square_of(uint16_t p) { return ((p - 0x200) >> 5) * 8 + ((p >> 1) & 7); }
inline int sgn(int v) { return (v > 0) - (v < 0); }

// Piece kinds of the engine codes: 0-2 pawn stages, 3 knight, 4 bishop,
// 5 rook, 6 queen, 7 king; code = colour (10h white, 20h black) + 2 x kind.
enum { pawn0, pawn1, pawn2, knight, bishop, rook, queen, king };
inline int kind_of(uint8_t code) { return (code & 0x0E) >> 1; }
inline bool white_piece(uint8_t code) { return (code & 0x30) == 0x10; }
inline bool is_pawn(uint8_t code) { return code && kind_of(code) <= pawn2; }
inline uint8_t pawn_code(bool white, int rank) {
    int own = white ? rank : 7 - rank;
    int k = own <= 1 ? pawn0 : own >= 6 ? pawn2 : pawn1;
    return uint8_t((white ? 0x10 : 0x20) + 2 * k);
}
inline uint8_t piece_code(bool white, int k, int rank) {
    return k <= pawn2 ? pawn_code(white, rank) : uint8_t((white ? 0x10 : 0x20) + 2 * k);
}

struct board64 {
    uint8_t code[64] = {};
    bool white_to_move = true;

    bool empty(int s) const { return code[s] == 0; }
    bool own(int s) const { return code[s] && white_piece(code[s]) == white_to_move; }
    bool enemy(int s) const { return code[s] && white_piece(code[s]) != white_to_move; }
    int king_of(bool white) const {
        for (int s = 0; s < 64; ++s)
            if (code[s] == (white ? 0x1E : 0x2E))
                return s;
        return -1;
    }
};

inline bool same_line(int a, int b) {
    int dr = rank_of(b) - rank_of(a), df = file_of(b) - file_of(a);
    return a != b && (dr == 0 || df == 0 || std::abs(dr) == std::abs(df));
}
// Every square strictly between a and b (on one line) is empty.
inline bool path_clear(const board64& b, int a, int t) {
    int dr = sgn(rank_of(t) - rank_of(a)), df = sgn(file_of(t) - file_of(a));
    int r = rank_of(a) + dr, f = file_of(a) + df;
    while (r * 8 + f != t) {
        if (!b.empty(r * 8 + f))
            return false;
        r += dr, f += df;
    }
    return true;
}
// The unit step from a towards b in square-pointer units.
inline int pointer_step(int a, int b) {
    return 0x20 * sgn(rank_of(b) - rank_of(a)) + 2 * sgn(file_of(b) - file_of(a));
}

// The piece on `from` attacks `to` (captures there, or gives check there).
inline bool attacks(const board64& b, int from, int to) {
    uint8_t c = b.code[from];
    if (!c || from == to)
        return false;
    int dr = rank_of(to) - rank_of(from), df = file_of(to) - file_of(from);
    int ar = std::abs(dr), af = std::abs(df);
    switch (kind_of(c)) {
    case knight: return (ar == 1 && af == 2) || (ar == 2 && af == 1);
    case king: return std::max(ar, af) == 1;
    case bishop: return ar == af && path_clear(b, from, to);
    case rook: return (ar == 0 || af == 0) && path_clear(b, from, to);
    case queen: return same_line(from, to) && path_clear(b, from, to);
    default: return af == 1 && dr == (white_piece(c) ? 1 : -1);
    }
}

// The piece on `from`, not a king, can move onto the empty square `to`.
inline bool reaches_empty(const board64& b, int from, int to) {
    uint8_t c = b.code[from];
    if (!c || !b.empty(to) || kind_of(c) == king)
        return false;
    if (!is_pawn(c))
        return attacks(b, from, to);
    int up = white_piece(c) ? 1 : -1;
    if (file_of(to) != file_of(from))
        return false;
    int dr = rank_of(to) - rank_of(from);
    if (dr == up)
        return true;
    int start = white_piece(c) ? 1 : 6;
    return dr == 2 * up && rank_of(from) == start && b.empty(from + 8 * up);
}

inline bool attacked_by(const board64& b, int square, bool by_white) {
    for (int s = 0; s < 64; ++s)
        if (b.code[s] && white_piece(b.code[s]) == by_white && attacks(b, s, square))
            return true;
    return false;
}

// A random board: both kings apart, some pieces of each side (no more
// than 16 a side), pawns on ranks 2-7 only.
inline board64 random_board(std::mt19937& rng, int max_pieces = 14) {
    board64 b;
    std::uniform_int_distribution<int> sq(0, 63);
    int wk = sq(rng), bk;
    do
        bk = sq(rng);
    while (std::max(std::abs(rank_of(wk) - rank_of(bk)), std::abs(file_of(wk) - file_of(bk))) < 2);
    b.code[wk] = 0x1E;
    b.code[bk] = 0x2E;
    int n = std::uniform_int_distribution<int>(0, max_pieces)(rng);
    static const int kinds[] = {pawn0, pawn0, pawn0, knight, bishop, rook, queen};
    for (int i = 0; i < n; ++i) {
        int s = sq(rng);
        if (b.code[s])
            continue;
        bool white = rng() & 1;
        int k = kinds[rng() % 7];
        if (k == pawn0 && (rank_of(s) == 0 || rank_of(s) == 7))
            continue;
        b.code[s] = piece_code(white, k, rank_of(s));
    }
    b.white_to_move = rng() & 1;
    return b;
}

// The engine's board bytes by square pointer (0100h-03FFh), border 80h.
struct pointer_board {
    uint8_t byte[0x400];
    explicit pointer_board(const board64& b) {
        std::fill(std::begin(byte), std::end(byte), uint8_t(0x80));
        for (int s = 0; s < 64; ++s)
            byte[pointer_of(s)] = b.code[s];
    }
    uint8_t operator[](int p) const { return byte[p]; }
};

struct verdict {
    bool ok;
    uint8_t cl;
    bool operator==(const verdict&) const = default;
};
inline constexpr verdict refused{false, 0};

struct ply_state {
    int passed = -1;  // square a double step just passed, or -1
    uint8_t rights = 0;
    bool in_check = false;
};

// The moves that the engine accepts before the king-safety test: every
// pseudo-legal move, en passant onto the passed square, and castling
// without passing an attacked square (the destination is not looked at).
inline verdict pseudo_legal(const board64& b, const ply_state& ply, int from, int to) {
    if (!b.own(from) || b.own(to) || from == to)
        return refused;
    uint8_t c = b.code[from];
    int dr = rank_of(to) - rank_of(from), df = file_of(to) - file_of(from);
    if (b.enemy(to))
        return attacks(b, from, to) ? verdict{true, b.code[to]} : refused;
    if (is_pawn(c)) {
        int up = white_piece(c) ? 1 : -1;
        if (std::abs(df) == 1 && dr == up)
            return to == ply.passed ? verdict{true, 0x40} : refused;
        if (df != 0)
            return refused;
        if (dr == up)
            return {true, 0};
        bool start = rank_of(from) == (white_piece(c) ? 1 : 6);
        if (dr == 2 * up && start && b.empty(from + 8 * up))
            return {true, 0x41};
        return refused;
    }
    if (kind_of(c) == king && dr == 0 && std::abs(df) == 2) {
        int home = b.white_to_move ? 4 : 60;
        if (from != home || ply.in_check)
            return refused;
        bool white = b.white_to_move;
        bool king_side = df > 0;
        uint8_t right = king_side ? (white ? 0x20 : 0x10) : (white ? 0x08 : 0x04);
        int corner = king_side ? home + 3 : home - 4;
        bool between_empty = king_side ? b.empty(home + 1) && b.empty(home + 2)
                                       : b.empty(home - 1) && b.empty(home - 2) && b.empty(home - 3);
        bool rook_there = kind_of(b.code[corner]) == rook && b.code[corner] != 0;
        int passed = king_side ? home + 1 : home - 1;
        if ((ply.rights & right) && between_empty && rook_there && !attacked_by(b, passed, !white))
            return {true, 1};
        return refused;
    }
    return attacks(b, from, to) ? verdict{true, 0} : refused;
}

inline board64 board_from_fen(const std::string& fen) {
    board64 b;
    size_t i = for_each_fen_piece(fen, [&](int sq, char c) {
        bool white = c >= 'A' && c <= 'Z';
        char k = char(white ? c + 32 : c);
        int kind = k == 'p' ? pawn0 : k == 'n' ? knight : k == 'b' ? bishop
                 : k == 'r' ? rook : k == 'q' ? queen : king;
        b.code[sq] = piece_code(white, kind, sq / 8);
    });
    b.white_to_move = i + 1 >= fen.size() || fen[i + 1] != 'b';
    return b;
}

}  // namespace movegen_test
