// An independent model of a generate_checks run, from board geometry alone:
// the slot order, each piece's check mask with the discovery bits of the
// line it shields, the per-piece order of targets, rays and king steps with
// the resume IP of every yield, and the castling conditions. Checks are
// those the generator's tests find: a direct check from the target (for a
// bishop, rook or queen along a line whose squares towards K are empty on
// the board before the move; for a pawn, K diagonally next to the target,
// of either colour), or a target off the line the piece shields.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/engine/movegen/movegen_fixture.h"

namespace movegen_test::check_model {

struct yield {
    int from, to;
    uint8_t cl;
    uint16_t resume;
    uint8_t dh;
    uint16_t slot;
    bool operator==(const yield&) const = default;
};

inline std::string square_name(int s) {
    return std::string(1, char('a' + file_of(s))) + char('1' + rank_of(s));
}
inline std::string text_of(const yield& y) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%s/%02X@%04X dh %02X bx %02X", square_name(y.from).c_str(),
                  square_name(y.to).c_str(), y.cl, y.resume, y.dh, y.slot);
    return buf;
}

// The side's slots: the king first, then by descending code and ascending
// square; squares[i] belongs to slot first + 2i (-1 for a captured piece).
struct slot_list {
    uint16_t first = 0x20;
    std::vector<int> squares;
};
inline slot_list slots_of(const board64& b, bool white) {
    slot_list l;
    l.first = white ? 0x20 : 0x40;
    uint8_t colour = white ? 0x10 : 0x20;
    for (int kind = king; kind >= pawn0; --kind)
        for (int s = 0; s < 64; ++s)
            if (b.code[s] == uint8_t(colour + 2 * kind))
                l.squares.push_back(s);
    return l;
}

inline bool on_board(int r, int f) { return r >= 0 && r < 8 && f >= 0 && f < 8; }

// The axis through K that holds T: 0 rank, 1 file, 2 the diagonal of
// +22h, 3 the diagonal of +1Eh; -1 none. Its bit in a check mask.
inline int axis_of(int k, int t) {
    int dr = rank_of(t) - rank_of(k), df = file_of(t) - file_of(k);
    if (dr == 0)
        return 0;
    if (df == 0)
        return 1;
    if (dr == df)
        return 2;
    if (dr == -df)
        return 3;
    return -1;
}
inline constexpr uint8_t axis_bits[4] = {0x10, 0x20, 0x80, 0x40};

inline uint8_t base_mask(uint8_t code) {
    switch (kind_of(code)) {
    case knight: return 0x04;
    case bishop: return 0x02;
    case rook: return 0x01;
    case queen: return 0x03;
    case king: return 0x00;
    default: return 0x08;
    }
}

// The discovery bits of the piece on s: seen from K, the first piece on the
// line through s other than s itself is a piece of the side to move that
// attacks along that line; then every axis but the line's.
inline uint8_t discovery_bits(const board64& b, int k, int s) {
    if (!same_line(k, s))
        return 0;
    int dr = sgn(rank_of(s) - rank_of(k)), df = sgn(file_of(s) - file_of(k));
    int r = rank_of(k) + dr, f = file_of(k) + df;
    for (; on_board(r, f); r += dr, f += df) {
        int y = 8 * r + f;
        if (y == s || b.empty(y))
            continue;
        if (!b.own(y))
            return 0;
        int kd = kind_of(b.code[y]);
        bool orthogonal = dr == 0 || df == 0;
        bool attacks_along = kd == queen || (orthogonal ? kd == rook : kd == bishop);
        return attacks_along ? uint8_t(0xF0 & ~axis_bits[axis_of(k, s)]) : 0;
    }
    return 0;
}

inline uint8_t check_mask(const board64& b, int k, int s) {
    return uint8_t(base_mask(b.code[s]) | discovery_bits(b, k, s));
}

// A non-capture of the piece on s to the empty square t passes the check
// test of its section.
inline bool check_test(const board64& b, int k, int s, int t) {
    uint8_t disc = discovery_bits(b, k, s);
    int axis = axis_of(k, t);
    if (disc && (axis < 0 || (disc & axis_bits[axis])))
        return true;
    int dr = std::abs(rank_of(t) - rank_of(k)), df = std::abs(file_of(t) - file_of(k));
    switch (kind_of(b.code[s])) {
    case knight: return (dr == 1 && df == 2) || (dr == 2 && df == 1);
    case bishop: return dr == df && path_clear(b, t, k);
    case rook: return (dr == 0 || df == 0) && path_clear(b, t, k);
    case queen: return same_line(t, k) && path_clear(b, t, k);
    case king: return false;
    default: return dr == 1 && df == 1;
    }
}

// The castling conditions of the king section for the king on s.
struct castling_model {
    bool king_side = false, queen_side = false;
};
inline castling_model castling_of(const board64& b, uint8_t rights, int k, int s) {
    castling_model c;
    bool white = b.white_to_move;
    if (s != (white ? 4 : 60))
        return c;
    uint8_t dh = discovery_bits(b, k, s);
    bool king_pre = dh != 0 || file_of(k) == 5;
    bool queen_pre = king_pre || dh != 0 || file_of(k) == 3;
    auto rook_on = [&](int q) { return b.code[q] && kind_of(b.code[q]) == rook; };
    if (king_pre)
        c.king_side = (rights & (white ? 0x20 : 0x10)) && b.empty(s + 1) && b.empty(s + 2) &&
                      rook_on(s + 3) && !attacked_by(b, s + 1, !white);
    if (queen_pre)
        c.queen_side = (rights & (white ? 0x08 : 0x04)) && b.empty(s - 1) && b.empty(s - 2) &&
                       b.empty(s - 3) && rook_on(s - 4) && !attacked_by(b, s - 1, !white);
    return c;
}

// The whole run for the side to move.
inline std::vector<yield> run(const position& p, const slot_list& slots) {
    const board64& b = p.board;
    const bool white = b.white_to_move;
    const int k = b.king_of(!white);
    std::vector<yield> out;
    for (int i = int(slots.squares.size()) - 1; i >= 0; --i) {
        const int s = slots.squares[i];
        if (s < 0)
            continue;
        const uint16_t slot = uint16_t(slots.first + 2 * i);
        const uint8_t code = b.code[s];
        const uint8_t dh = check_mask(b, k, s);
        const int r = rank_of(s), f = file_of(s);
        auto target = [&](int dr, int df) { return on_board(r + dr, f + df) ? 8 * (r + dr) + f + df : -1; };
        auto put = [&](int t, uint8_t cl, uint16_t resume) { out.push_back({s, t, cl, resume, dh, slot}); };
        auto capture = [&](int t, uint16_t resume) {
            if (t >= 0 && b.enemy(t))
                put(t, b.code[t], resume);
        };
        auto quiet = [&](int t) { return t >= 0 && b.empty(t) && check_test(b, k, s, t); };
        const int kd = kind_of(code);

        if (kd <= pawn2) {
            const int up = white ? 1 : -1;
            // The sections by stage: the resume IPs of the two captures and the push.
            static const uint16_t ips[2][3][3] = {
                {{0x865D, 0x8662, 0x8667}, {0x8710, 0x8715, 0x86C3}, {0x8745, 0x874A, 0x86C3}},
                {{0x8636, 0x863B, 0x8640}, {0x8684, 0x8689, 0x86C3}, {0x872D, 0x8732, 0x86C3}}};
            const uint16_t* ip = ips[white][kd];
            capture(white ? target(1, -1) : target(-1, 1), ip[0]);
            capture(white ? target(1, 1) : target(-1, -1), ip[1]);
            const int t1 = target(up, 0), t2 = target(2 * up, 0);
            if (kd == pawn2) {
                if (b.empty(t1))
                    put(t1, 0x80, 0x86C3);
            } else if (kd == pawn1) {
                if (quiet(t1))
                    put(t1, 0x00, 0x86C3);
            } else {
                // A checking single push onto an occupied square also ends
                // the double push, which needs both squares empty anyway.
                if (quiet(t1))
                    put(t1, 0x00, ip[2]);
                if (b.empty(t1) && quiet(t2))
                    put(t2, 0x41, 0x86C3);
            }
        } else if (kd == knight) {
            static const int steps[8][2] = {{1, 2}, {2, 1}, {1, -2}, {2, -1},
                                            {-1, -2}, {-2, -1}, {-1, 2}, {-2, 1}};
            static const uint16_t next[8] = {0x87DD, 0x87E7, 0x87F1, 0x87FB,
                                             0x8805, 0x880F, 0x8819, 0x86C3};
            for (int n = 0; n < 8; ++n) {
                int t = target(steps[n][0], steps[n][1]);
                if (t < 0)
                    continue;
                if (b.enemy(t))
                    put(t, b.code[t], next[n]);
                else if (quiet(t))
                    put(t, 0x00, next[n]);
            }
        } else if (kd != king) {
            struct ray {
                int dr, df;
                uint16_t step, next_head;
            };
            static const ray bishop_rays[] = {{1, -1, 0x8896, 0x88CB}, {1, 1, 0x88CD, 0x88E7},
                                              {-1, 1, 0x88E9, 0x8903}, {-1, -1, 0x8905, 0x86C3}};
            static const ray rook_rays[] = {{1, 0, 0x8924, 0x893F}, {-1, 0, 0x8941, 0x895C},
                                            {0, 1, 0x895E, 0x8979}, {0, -1, 0x897B, 0x86C3}};
            static const ray queen_rays[] = {
                {1, -1, 0x899B, 0x89B6}, {1, 1, 0x89B8, 0x89D3}, {-1, 1, 0x89D5, 0x89F0},
                {-1, -1, 0x89F2, 0x8A0D}, {1, 0, 0x8A0F, 0x8A2A}, {-1, 0, 0x8A2C, 0x8A47},
                {0, 1, 0x8A49, 0x8A64}, {0, -1, 0x8A66, 0x86C3}};
            const ray* rays = kd == bishop ? bishop_rays : kd == rook ? rook_rays : queen_rays;
            const int count = kd == queen ? 8 : 4;
            for (int n = 0; n < count; ++n) {
                const ray& y = rays[n];
                for (int m = 1;; ++m) {
                    int t = target(m * y.dr, m * y.df);
                    if (t < 0)
                        break;
                    if (!b.empty(t)) {
                        capture(t, y.next_head);
                        break;
                    }
                    if (check_test(b, k, s, t))
                        put(t, 0x00, y.step);
                }
            }
        } else {
            castling_model c = castling_of(b, p.ply.rights, k, s);
            if (c.king_side)
                put(s + 2, 0x01, 0x8AD4);
            if (c.queen_side)
                put(s - 2, 0x01, 0x8B0C);
            static const int steps[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1},
                                            {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
            static const uint8_t bits[8] = {0x10, 0x80, 0x20, 0x40, 0x10, 0x80, 0x20, 0x40};
            static const uint16_t next[8] = {0x8B17, 0x8B22, 0x8B2D, 0x8B38,
                                             0x8B43, 0x8B4E, 0x8B59, 0x8B64};
            for (int n = 0; n < 8; ++n) {
                int t = target(steps[n][0], steps[n][1]);
                if (t < 0)
                    continue;
                if (b.enemy(t))
                    put(t, b.code[t], next[n]);
                else if (b.empty(t) && (dh & bits[n]))
                    put(t, 0x00, next[n]);
            }
        }
    }
    return out;
}

// The position with the colours exchanged and the board turned upside down.
inline position mirrored(const position& p) {
    position m;
    for (int s = 0; s < 64; ++s) {
        uint8_t c = p.board.code[s];
        m.board.code[8 * (7 - rank_of(s)) + file_of(s)] = c ? uint8_t(c ^ 0x30) : 0;
    }
    m.board.white_to_move = !p.board.white_to_move;
    uint8_t r = p.ply.rights;
    m.ply.rights = uint8_t((r & 0x20 ? 0x10 : 0) | (r & 0x10 ? 0x20 : 0) | (r & 0x08 ? 0x04 : 0) |
                           (r & 0x04 ? 0x08 : 0));
    m.ply.passed = p.ply.passed < 0 ? -1 : 8 * (7 - rank_of(p.ply.passed)) + file_of(p.ply.passed);
    m.ply.in_check = p.ply.in_check;
    return m;
}

}  // namespace movegen_test::check_model
