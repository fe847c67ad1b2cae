// Independent models of the evaluation handlers, written from their rules:
// each gives the term a handler adds, the key it folds in, the code it
// returns and the bytes it writes, reading the board, the masks and the
// tables of the engine memory as it stands before the call.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/engine/eval/handler_fixture.h"

namespace handler_test {

// Predict what a handler will do without doing it: a model only reads engine memory through these
// three helpers, sums the term in a plain int and lists in writes the bytes the handler should
// store. The reads are live, so a model has to run before its handler, which changes the pawn and
// rook masks that the model looks at.
inline uint8_t rd8(uint16_t o) { return ds8(o); }
inline uint16_t rd16(uint16_t o) { return ds16(o); }
inline uint32_t rd32(uint16_t o) { return ds32(o); }
// A rank off the board gives 0, so a test such as own(g) & bit fails there before a table is read
// for that rank.
inline uint8_t rank_bit(int r) { return (r >= 0 && r <= 7) ? uint8_t(1 << r) : 0; }

// Kinds 0 to 2 share the pawn table, and Black's keys start 100h after White's. A white bishop on
// 246h has its key at 21C2h + 246h = 2408h.
inline uint32_t key_of(bool white, int kind, uint16_t s) {
    static const uint16_t bases[8] = {0x1DC2, 0x1DC2, 0x1DC2, 0x1FC2, 0x21C2, 0x23C2, 0x25C2, 0x27C2};
    return rd32(uint16_t(bases[kind] + (white ? 0 : 0x100) + s));
}

// term may leave the 16-bit range while it is summed, and t() wraps it as a 16-bit register would.
// writes holds offset and byte pairs.
struct model_result {
    int term = 0;
    uint32_t key = 0;
    uint16_t bx = 0;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    uint16_t t() const { return uint16_t(term); }
};

// ---- pawns ----------------------------------------------------------------

inline model_result model_pawn(bool white, bool put, uint16_t s, uint8_t cl, uint8_t ch) {
    model_result m;
    const int f = file_of(s), r = rank_of(s), dir = white ? 1 : -1;
    const uint16_t own_at = white ? 0x0F34 : 0x0F3E, enemy_at = white ? 0x0F3E : 0x0F34;
    const uint16_t rook_at = white ? 0x0F48 : 0x0F51, enemy_rook_at = white ? 0x0F51 : 0x0F48;
    // One byte per file with one bit per rank. Files -1 and 8 read the bytes just outside the
    // eight, so an edge pawn sees no neighbour only while those bytes are zero.
    auto own = [&](int g) { return rd8(uint16_t(own_at + g)); };
    auto enemy = [&](int g) { return rd8(uint16_t(enemy_at + g)); };
    auto ownR = [&](int g) { return rd8(uint16_t(rook_at + g)); };
    auto enemyR = [&](int g) { return rd8(uint16_t(enemy_rook_at + g)); };
    auto back = [&](uint8_t v) { return uint8_t(white ? v >> 1 : v << 1); };
    auto fwd = [&](uint8_t v) { return uint8_t(white ? v << 1 : v >> 1); };
    const uint16_t support = white ? 0x4B04 : 0x4B05, penalty = white ? 0x4134 : 0x4234;
    const uint16_t neighbour = white ? 0x4765 : 0x46E5, ahead_mask = white ? 0x4835 : 0x4834;
    const int rcw = int16_t(rd16(0x0F62));
    auto at = [](int g, int rr) { return uint16_t(0x200 + 0x20 * rr + 2 * g); };
    const uint8_t rb = rank_bit(r), rb2 = rank_bit(r + dir);
    const uint8_t mine = own(f);
    uint8_t others;
    // Either way others ends up as the own pawns on the file without P, so the put and take-away
    // terms agree. With P on bit 02h and a second pawn on 10h, a put reads 10h and writes 12h, and
    // a take-away reads 12h and writes 10h.
    if (put) {
        others = mine;
        m.writes.push_back({uint16_t(own_at + f), uint8_t(mine | rb)});
    } else {
        others = uint8_t(mine & ~rb);
        m.writes.push_back({uint16_t(own_at + f), others});
    }
    int t = 0;
    if (others)
        t -= 0x40;
    // Only a take-away gets this, so on a marked file it exceeds the put by 20h, or by 40h with CL
    // = 41h.
    if (!put && (rd8(white ? 0x0F5C : 0x0F5D) >> f & 1))
        t += cl == 0x41 ? 0x40 : 0x20;

    // Support of P; an unsupported P may skip its rank's neighbours.
    bool rank_neighbours = true;
    if (!((own(f - 1) | own(f + 1)) & rd8(uint16_t(support + s)))) {
        t -= int16_t(rd16(uint16_t(penalty + s)));
        if (enemy(f)) {
            rank_neighbours = false;
        } else {
            t -= rcw;
            if ((enemy(f + 1) | enemy(f - 1)) & rd8(uint16_t(neighbour + s))) {
                t -= 0x18;
                rank_neighbours = false;
            }
        }
    }
    // Own pawns N beside P and one rank ahead whose only support P is.
    auto neighbours = [&](int rr, uint8_t bit) {
        for (int side : {-1, 1}) {
            int g = f + side, gg = f + 2 * side;
            if (!(own(g) & bit))
                continue;
            // others keeps P itself out of N's supporters. If nothing else supports N, P saves it
            // the charges an unsupported pawn pays above, so they come back here with the opposite
            // sign.
            if ((own(gg) | others) & rd8(uint16_t(support + at(g, rr))))
                continue;
            t += int16_t(rd16(uint16_t(penalty + at(g, rr))));
            if (enemy(g))
                continue;
            t += rcw;
            if ((enemy(gg) | enemy(f)) & rd8(uint16_t(neighbour + at(f, rr))))
                t += 0x18;
        }
    };
    if (rank_neighbours)
        neighbours(r, rb);
    neighbours(r + dir, rb2);

    // Attacked enemy pawns: pair values for White at the white pawn.
    auto pair = [&](uint16_t table, uint16_t sq) { return int(int16_t(rd16(uint16_t(table + sq)))); };
    // The tables at 0B00h and 0B10h are indexed by the white pawn of the pair, so both colours use
    // one entry with opposite signs. A white pawn on 268h attacking 28Ah adds the word at 0B10h +
    // 268h; a black pawn on 28Ah finds e_a = 268h and subtracts that same word.
    const uint16_t e_h = uint16_t(s + 2 + 0x20 * dir), e_a = uint16_t(s - 2 + 0x20 * dir);
    const bool att_h = enemy(f + 1) & rb2, att_a = enemy(f - 1) & rb2;
    enum { passed_test, stops_test } next = passed_test;
    if (att_h) {
        t += white ? pair(0x0B10, s) : -pair(0x0B00, e_h);
        if (ownR(f)) t += 0x18;
        if (enemyR(f + 1)) t -= 0x18;
        // The own pawn beside P faces the attacked pawn head on, so the value of that pair, again
        // found by its white pawn, is counted with the reverse sign.
        if (own(f + 1) & rb)
            t += white ? -pair(0x0C00, uint16_t(s + 2)) : pair(0x0C00, e_h);
    }
    if (att_a) {
        t += white ? pair(0x0B00, s) : -pair(0x0B10, e_a);
        if (ownR(f)) t += 0x18;
        if (enemyR(f - 1)) t -= 0x18;
        if (own(f - 1) & rb)
            t += white ? -pair(0x0C00, uint16_t(s - 2)) : pair(0x0C00, e_a);
    }
    if (!att_h && !att_a) {
        const uint8_t bishop = white ? 0x18 : 0x28;
        struct { int d, v; } squares[4] = {{0x1E, 0x10}, {0x3C, 8}, {0x44, 8}, {0x22, 0x10}};
        // An own bishop diagonally behind P costs 16 at one step and 8 at two. The first hit ends
        // the search, so the order matters: with bishops at both 44h and 22h, only the 8 is
        // charged.
        for (auto [d, v] : squares) {
            uint16_t sq = uint16_t(white ? s - d : s + d);
            if (rd8(sq) == bishop) {
                t -= v;
                if (rd8(uint16_t(s + 0x20 * dir)))
                    t -= 0x10;
                break;
            }
        }
        if (enemy(f) & rb2) {
            t += white ? pair(0x0C00, s) : -pair(0x0C00, uint16_t(s - 0x20));
            next = stops_test;
        } else if (ownR(f)) {
            t += int16_t(rd16(uint16_t((white ? 0x4334 : 0x4344) + s)));
        }
    }
    if (next == passed_test) {
        // Enemy pawns on the neighbouring files are moved one rank in their own direction, onto
        // the rank they guard: against White, a pawn on bit 20h guards bit 10h. P is passed when
        // neither these nor the enemy pawns on its own file meet the mask ahead.
        uint8_t attacked = uint8_t(back(uint8_t(enemy(f + 1) | enemy(f - 1))) | enemy(f));
        if (!(attacked & rd8(uint16_t(ahead_mask + s)))) {
            t += int16_t(rd16(uint16_t((white ? 0x0900 : 0x0910) + s)));
            if (enemyR(f)) t -= 0x30;
            if (rd8(uint16_t(s + 0x20 * dir)) == 0) {
                if (ownR(f)) t += 0x30;
            } else if (!ownR(f)) {
                t -= 0x18;
            }
            // The skipped block has its own braces because a goto may not jump into the scope of
            // an initialised variable.
            goto file_section;
        }
    }
    {
        // Enemy passed pawns ahead that only P stops: on P's file, then on
        // the files beside it.
        const uint16_t rows = white ? 0x4B35 : 0x4B34, stops = white ? 0x4A34 : 0x4A35;
        // These are the other colour's passed pawn tables with the board base already added: 0B10h
        // = 0910h + 200h, because x + 2 * f counts from the start of the board while s includes
        // 200h.
        const uint16_t bonus = white ? 0x0B10 : 0x0B00;
        uint8_t mm = uint8_t(enemy(f) & rd8(uint16_t(ahead_mask + s)));
        if (mm) {
            uint8_t x = rd8(uint16_t(rows + mm));
            // What the remaining own pawns guard or occupy on the file. P is left out, so the
            // bonus counts only when no other own pawn does the stopping.
            uint8_t d = uint8_t(fwd(uint8_t(own(f - 1) | own(f + 1))) | others);
            if (!(d & rd8(uint16_t(stops + x)))) {
                t += int16_t(rd16(uint16_t(bonus + x + 2 * f)));
                if (ownR(f)) t -= 0x18;
                if (enemyR(f)) t += 0x18;
            }
        }
        for (int side : {-1, 1}) {
            int g = f + side, gg = f + 2 * side;
            mm = uint8_t(enemy(g) & rd8(uint16_t(ahead_mask + s + 0x20 * dir)));
            if (!mm)
                continue;
            uint8_t x = rd8(uint16_t(rows + mm));
            uint8_t d = uint8_t(fwd(uint8_t(own(gg) | others)) | own(g));
            if (d & rd8(uint16_t(stops + x)))
                continue;
            t += int16_t(rd16(uint16_t(bonus + x + 2 * g)));
            if (ownR(g)) t -= 0x18;
            if (enemyR(g)) t += 0x18;
        }
    }
file_section:
    // True when CL and CH share a bit but not bit 7. With CH = A0h, CL = 22h gives 20h and passes,
    // CL = 12h gives 0, and CL = C1h gives 80h, which is negative as int8_t.
    if (int8_t(ch & cl) > 0 && !others) {
        if (ownR(f)) t -= 0x30;
        uint8_t b = rd8(uint16_t(0x4724 + s));
        uint8_t enemy_third = rd8(white ? 0x0F61 : 0x0F60), own_third = rd8(white ? 0x0F60 : 0x0F61);
        if ((b & enemy_third) && (b & own_third))
            goto table;
        if (b & enemy_third)
            t -= 0x28;
        if (enemyR(f)) t += 0x10;
        if (enemy(f) && !(enemy(f) & back(uint8_t(enemy(f + 1) | enemy(f - 1)))))
            t -= rcw;
    }
table:
    // Rows are 20h bytes apart but eight words fill only 10h, so White's values take the first
    // half of each row and Black's the second. The piece models below read their square tables the
    // same way.
    t += int16_t(rd16(uint16_t((white ? 0x0300 : 0x0310) + s)));
    m.term = t;
    m.key = key_of(white, 0, s);
    m.bx = rd8(uint16_t((white ? 0x49F4 : 0x4A04) + s));
    return m;
}

// ---- knights, bishops, queens ---------------------------------------------

inline model_result model_knight(bool white, uint16_t s) {
    model_result m;
    int t = int16_t(rd16(uint16_t((white ? 0x400 : 0x410) + s)));
    if (white ? (s == 0x244 && rd8(0x224) == 0x10 && rd8(0x286) == 0x22)
              : (s == 0x2A4 && rd8(0x2C4) == 0x20 && rd8(0x266) == 0x12))
        t -= 40;
    const uint8_t bishop = white ? 0x28 : 0x18;
    // The break caps the charge at 16 however many enemy bishops are found, whereas model_bishop
    // counts each enemy knight.
    for (int d : {0x22, 0x44, 0x1E, 0x3C})
        if (rd8(uint16_t(white ? s + d : s - d)) == bishop) {
            t -= 16;
            break;
        }
    m.term = t;
    m.key = key_of(white, 3, s);
    m.bx = white ? 0x16 : 0x26;
    return m;
}

inline model_result model_bishop(bool white, uint16_t s) {
    model_result m;
    const int f = file_of(s), r = rank_of(s), dir = white ? 1 : -1;
    int t = int16_t(rd16(uint16_t((white ? 0x500 : 0x510) + s)));
    if ((white ? (s == 0x246 || s == 0x248) : (s == 0x2A6 || s == 0x2A8)) &&
        rd8(uint16_t(s - 0x20 * dir)) == (white ? 0x10 : 0x20))
        t -= 48;
    const uint16_t own_at = white ? 0x0F34 : 0x0F3E, enemy_at = white ? 0x0F3E : 0x0F34;
    auto own = [&](int g) { return rd8(uint16_t(own_at + g)); };
    auto enemy = [&](int g) { return rd8(uint16_t(enemy_at + g)); };
    // An own pawn on (f + side x k, r + k) that no enemy pawn on (f + side
    // x k +- 1, r + k + 1) attacks, and the square in front of it.
    struct { int side, k, first, second; } diagonals[4] = {{-1, 1, 16, 16}, {1, 1, 16, 16},
                                                           {-1, 2, 8, 16}, {1, 2, 8, 16}};
    for (auto [side, k, first, second] : diagonals) {
        int g = f + side * k;
        uint8_t bit = rank_bit(r + k * dir);
        if (!(own(g) & bit))
            continue;
        uint8_t attackers = uint8_t(enemy(g - 1) | enemy(g + 1));
        attackers = white ? uint8_t(attackers >> 1) : uint8_t(attackers << 1);
        if (attackers & bit)
            continue;
        t -= first;
        // With a white bishop on 204h, side 1 and k 1, the pawn is on 226h and this is 204h + 40h
        // + 2 = 246h, the square straight in front of it.
        if (rd8(uint16_t(s + 0x20 * dir * (k + 1) + 2 * side * k)))
            t -= second;
    }
    const uint8_t knight = white ? 0x26 : 0x16;
    for (int d : {0x1E, 0x3C, 0x22, 0x44})
        if (rd8(uint16_t(white ? s + d : s - d)) == knight)
            t += 16;
    m.term = t;
    m.key = key_of(white, 4, s);
    m.bx = white ? 0x18 : 0x28;
    return m;
}

inline model_result model_queen(bool white, uint16_t s, bool promoted = false) {
    model_result m;
    int t = int16_t(rd16(uint16_t((white ? 0x700 : 0x710) + s)));
    if (rd8(uint16_t((white ? 0x0F3E : 0x0F34) + file_of(s))) == 0)
        t -= 16;
    if (promoted)
        t -= 8;
    m.term = t;
    m.key = key_of(white, 6, s);
    m.bx = white ? 0x1C : 0x2C;
    return m;
}

// ---- rooks ----------------------------------------------------------------

inline model_result model_rook(bool white, bool put, uint16_t s) {
    model_result m;
    const int f = file_of(s), r = rank_of(s);
    const uint16_t rooks = uint16_t((white ? 0x0F48 : 0x0F51) + f);
    const uint16_t own_at = white ? 0x0F34 : 0x0F3E, enemy_at = white ? 0x0F3E : 0x0F34;
    auto own = [&](int g) { return rd8(uint16_t(own_at + g)); };
    auto enemy = [&](int g) { return rd8(uint16_t(enemy_at + g)); };
    const uint8_t rb = rank_bit(r);
    int t = 0;
    // The XOR relies on the rook's bit being set before a take-away; a clear bit would be set
    // instead. A put tests the old mask and a take-away the new one, so both ask whether another
    // rook shares the file: 01h before a put of 10h and 11h before its take-away both earn the 16.
    uint8_t before = rd8(rooks), after = put ? uint8_t(before | rb) : uint8_t(before ^ rb);
    m.writes.push_back({rooks, after});
    if (put ? before != 0 : after != 0)
        t += 16;
    // The two words are compared as square pointers: 2E0h is the first square of the eighth rank,
    // 20Eh the last of the first.
    if (white ? (r == 6 && rd16(0x0360) >= 0x2E0) : (r == 1 && rd16(0x0340) <= 0x20E))
        t += 80;
    t += int16_t(rd16(uint16_t((white ? 0x600 : 0x610) + s)));
    const uint8_t mine = own(f);
    bool open_terms = false;
    if (mine) {
        // The row table holds two bytes per mask. Using the mask unscaled relies on bit 0 being
        // clear, as no pawn stands on the first rank. Different bytes mean own pawns on several
        // rows; equal bytes give the row of a lone pawn.
        uint16_t w = rd16(uint16_t(0x4B34 + mine));
        if ((w >> 8) != (w & 0xFF)) {
            t -= 24;
        } else {
            uint8_t row = uint8_t(w);
            uint8_t attacked = uint8_t(enemy(f - 1) | enemy(f + 1));
            attacked = white ? uint8_t(attacked >> 1) : uint8_t(attacked << 1);
            uint16_t pawn = uint16_t(row + 2 * f);  // the pawn's square less 200h
            uint16_t front = uint16_t(white ? 0x220 + pawn : 0x1E0 + pawn);
            if (!((enemy(f) | attacked) & rd8(uint16_t((white ? 0x4A35 : 0x4A34) + row)))) {
                t += 24;
                if (rd8(front) == 0)
                    t += 48;
            }
            if (mine & attacked) {
                open_terms = true;
            } else {
                // This is the entry model_pawn adds for an own rook on its file: 4534h + pawn
                // equals 4334h + s, because pawn is counted from 200h.
                t += int16_t(rd16(uint16_t((white ? 0x4534 : 0x4544) + pawn)));
                if (rd8(front)) {
                    t -= 8;
                    if (rd8(front) == (white ? 0x22 : 0x12))
                        t -= 8;
                }
            }
        }
    } else {
        t += 24;
        uint8_t theirs = enemy(f);
        if (theirs) {
            // The credit for a file without own pawns is taken back. With the 48 below, an empty
            // file gives 72, and one with enemy pawns gives 48, or 88 when the guard test also
            // passes.
            t -= 24;
            uint8_t row = rd8(uint16_t((white ? 0x4B35 : 0x4B34) + theirs));
            // Both colours shift the own neighbours' masks towards rank 8.
            uint8_t guarded = uint8_t((own(f - 1) | own(f + 1)) << 1);
            if (!(guarded & rd8(uint16_t((white ? 0x4A34 : 0x4A35) + row))))
                t += 40;
        }
        open_terms = true;
    }
    if (open_terms) {
        t += 48;
        if (rd8(white ? 0x0F61 : 0x0F60) >> f & 1)
            t += white ? 24 : 32;
    }
    m.term = t;
    m.key = key_of(white, 5, s);
    m.bx = white ? 0x1A : 0x2A;
    return m;
}

// ---- kings ----------------------------------------------------------------

inline model_result model_king(bool white, uint16_t s, uint16_t si, uint8_t cl, uint16_t bp,
                               uint32_t ecx) {
    model_result m;
    m.writes.push_back({0x0F14, uint8_t(s)});
    m.writes.push_back({0x0F15, uint8_t(s >> 8)});
    const int castling_term = int16_t(rd16(0x0F66));
    // The term counts once by default. With the colour's bits set in the castling byte it is
    // tripled, except when CL = 01h marks castling: then it cancels to 0 and the charges for
    // missing pawns follow.
    int t = castling_term;
    const uint16_t own_at = white ? 0x0F34 : 0x0F3E, enemy_at = white ? 0x0F3E : 0x0F34;
    const uint16_t enemy_rooks = white ? 0x0F51 : 0x0F48;
    // Bits 1 and 2 are ranks 2 and 3 for White, bits 5 and 6 are ranks 6 and 7 for Black.
    const uint8_t ranks = white ? 0x06 : 0x60, gate = rd8(white ? 0x0F61 : 0x0F60);
    if (rd8(uint16_t(bp + 0x129A)) & (white ? 0x28 : 0x14)) {
        if (cl != 0x01) {
            t += 2 * castling_term;
        } else {
            t -= castling_term;
            // si is the castling king's other square. With the king on c1 (204h) and si on e1
            // (208h) the a, b and c files are checked; on g1 (20Ch) si is lower, so the h and g
            // files are.
            if (si > s) {
                for (int g : {0, 1, 2})
                    if (!(rd8(uint16_t(own_at + g)) & ranks))
                        t -= 48;
                if (!(gate & 0x03))
                    for (int g : {0, 1, 2}) {
                        if (rd8(uint16_t(enemy_at + g)))
                            continue;
                        t -= 64;
                        if (rd8(uint16_t(enemy_rooks + g)))
                            t -= 64;
                    }
            } else {
                for (int g : {7, 6})
                    if (!(rd8(uint16_t(own_at + g)) & ranks))
                        t -= 48;
                if (!(gate >= 0x01 && gate <= 0x80))
                    for (int g : {7, 6}) {
                        if (rd8(uint16_t(enemy_at + g)))
                            continue;
                        t -= 64;
                        if (rd8(uint16_t(enemy_rooks + g)))
                            t -= 64;
                    }
            }
        }
    }
    t += int16_t(rd16(uint16_t((white ? 0x800 : 0x810) + s)));
    if (ecx & 0x00800000u) {
        uint8_t front = rd8(uint16_t(white ? s + 0x20 : s - 0x20));
        if (white ? (front == 0x22 || front == 0x24) : (front == 0x12 || front == 0x14))
            t += 64;
    }
    m.term = t;
    m.key = key_of(white, 7, s);
    m.bx = white ? 0x1E : 0x2E;
    return m;
}

}  // namespace handler_test
