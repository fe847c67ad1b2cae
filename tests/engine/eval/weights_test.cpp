// The generated image's evaluation data against chess sense and the rules
// the preparation and its readers rely on.
#include <algorithm>

#include "tests/engine/eval/eval_fixture.h"

namespace eval_test {
namespace {

using Weights = EvalTest;

enum kind { P, N, B, R, Q, K };
uint16_t code(bool white, int k) { return uint16_t((white ? 0x10 : 0x20) + 2 * (k == P ? 0 : k + 2)); }
uint16_t row(int offset, int entry) { return ds16(uint16_t(piece_value_rows + offset + 2 * entry)); }
int src(uint16_t table, int f, int r) { return int8_t(ds8(uint16_t(table + 8 * r + f))); }

TEST_F(Weights, PieceValuesRowsAndMaterialWords) {
    for (int side = 0; side < 2; ++side) {
        int e = 6 * side;
        EXPECT_LT(row(0, e + P), row(0, e + N));
        EXPECT_LE(row(0, e + N), row(0, e + B));
        EXPECT_LT(row(0, e + B), row(0, e + R));
        EXPECT_LT(row(0, e + R), row(0, e + Q));
        EXPECT_EQ(row(0, e + P), 256);
        EXPECT_EQ(row(0, e + K), 0);
        for (int k = P; k <= K; ++k) {
            EXPECT_EQ(row(0, e + k), row(0, k));
            EXPECT_EQ(ds16(uint16_t(piece_material_values + code(side == 0, k))), row(0, e + k));
            for (int stage = 1; k == P && stage < 3; ++stage)
                EXPECT_EQ(ds16(uint16_t(piece_material_values + code(side == 0, P) + 2 * stage)),
                          row(0, e + P));
        }
    }
    // The side ahead gains 8 by an even trade of pieces and loses 8 by a
    // trade of pawns: White ahead uses row 18h, Black ahead row 24h.
    for (int k = P; k <= K; ++k) {
        int want = k == P ? 8 : k == K ? 0 : -8;
        EXPECT_EQ(int16_t(row(0x18, k) - row(0x18, 6 + k)), want) << k;
        EXPECT_EQ(int16_t(row(0x24, 6 + k) - row(0x24, k)), want) << k;
        EXPECT_EQ(row(0x18, 6 + k), row(0, k));
        EXPECT_EQ(row(0x24, k), row(0, k));
    }
    // Table bases: the pieces' own tables, White's then Black's.
    const uint16_t tables[6] = {pawn_table, knight_table, bishop_table, rook_table, queen_table, king_table};
    for (int e = 0; e < 12; ++e) {
        uint16_t want = uint16_t(tables[e % 6] + (e >= 6 ? black_table : 0));
        EXPECT_EQ(ds16(uint16_t(piece_table_bases + 2 * e)), want);
        EXPECT_EQ(ds16(uint16_t(external_table_bases + 2 * e)), want);
    }
}

// Counters count pawn units in each side's byte; the flag nibble is
// complete exactly when each side has a minor and a major piece.
TEST_F(Weights, CountersFlagsAndMaterialBytes) {
    const int units[6] = {1, 3, 3, 5, 9, 0};
    for (int k = P; k <= K; ++k) {
        EXPECT_EQ(ds16(uint16_t(piece_eval_counters + code(true, k))), units[k]);
        EXPECT_EQ(ds16(uint16_t(piece_eval_counters + code(false, k))), units[k] << 8);
    }
    for (int white_set = 0; white_set < 16; ++white_set)
        for (int black_set = 0; black_set < 16; ++black_set) {
            uint8_t nibble = 0;
            for (int k = N; k <= Q; ++k) {
                if (white_set >> (k - N) & 1)
                    nibble |= ds8(uint16_t(piece_eval_flags + code(true, k)));
                if (black_set >> (k - N) & 1)
                    nibble |= ds8(uint16_t(piece_eval_flags + code(false, k)));
            }
            for (int k : {P, K})
                nibble |= ds8(uint16_t(piece_eval_flags + code(true, k))) |
                          ds8(uint16_t(piece_eval_flags + code(false, k)));
            auto complete = [](int set) { return (set & 3) && (set & 12); };
            EXPECT_EQ((nibble & 0x0F) == 0x0F, complete(white_set) && complete(black_set));
            EXPECT_EQ(nibble & 0x80, 0);
        }
    auto sum = [&](std::initializer_list<int> pieces_each_side, int pawns_each_side) {
        int s = 0;
        for (bool white : {true, false}) {
            for (int k : pieces_each_side)
                s += ds8(uint16_t(piece_material_bytes + code(white, k)));
            s += pawns_each_side * ds8(uint16_t(piece_material_bytes + code(white, P)));
            s += ds8(uint16_t(piece_material_bytes + code(white, K)));
        }
        return s;
    };
    EXPECT_EQ(sum({Q, R, R, B, B, N, N}, 8), 0x78);
    EXPECT_LT(sum({Q}, 8), 0x38);
    EXPECT_GE(sum({Q, R}, 8), 0x38);
    EXPECT_LT(sum({R, B, N}, 8), 0x38);
    EXPECT_GE(sum({Q, N}, 8), 0x38);
    // Five promotions beyond the start material are needed to reach B8h.
    int promotion = ds8(uint16_t(piece_material_bytes + 0x1C)) - ds8(uint16_t(piece_material_bytes + 0x10));
    EXPECT_LT(sum({Q, R, R, B, B, N, N}, 8) + 4 * promotion, 0xB8);
    EXPECT_GE(sum({Q, R, R, B, B, N, N}, 8) + 5 * promotion, 0xB8);
}

TEST_F(Weights, SourceTablesShapes) {
    // File-symmetric except the middlegame king and the two lone-king
    // tables, which are each other's file mirror.
    for (uint16_t t : {pawn_source, knight_source, bishop_source, rook_source, queen_source,
                       king_source_endgame, kbn_source, passed_source_middlegame,
                       passed_source_endgame, pair_source_towards_h, pair_source_towards_a,
                       pair_source_blocked})
        for (int r = 0; r < 8; ++r)
            for (int f = 0; f < 8; ++f)
                EXPECT_EQ(src(t, f, r), src(t, 7 - f, r)) << std::hex << t << " " << f << r;
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f)
            EXPECT_EQ(src(lone_king_source, f, r), src(lone_king_source_other, 7 - f, r));
    EXPECT_GT(src(king_source_middlegame, 6, 0), src(king_source_middlegame, 4, 0));
    EXPECT_GT(src(king_source_middlegame, 6, 0), src(king_source_middlegame, 6, 2));
    // The centre at least as good as the rim for knight, bishop and the
    // endgame king.
    for (uint16_t t : {knight_source, bishop_source, king_source_endgame, kbn_source}) {
        int centre = std::min({src(t, 3, 3), src(t, 4, 3), src(t, 3, 4), src(t, 4, 4)});
        for (int i = 0; i < 8; ++i)
            for (auto [f, r] : {std::pair{i, 0}, {i, 7}, {0, i}, {7, i}})
                EXPECT_GE(centre, src(t, f, r)) << std::hex << t << " " << f << r;
    }
    // Passed pawns worth more on every rank nearer promotion.
    for (uint16_t t : {passed_source_middlegame, passed_source_endgame})
        for (int r = 1; r < 6; ++r)
            EXPECT_LT(src(t, 0, r), src(t, 0, r + 1));
    // The lone king: lowest on the two corners of the bishop's colour
    // (a1, h8), falling along each edge towards them.
    int corner = src(lone_king_source, 0, 0);
    EXPECT_EQ(corner, src(lone_king_source, 7, 7));
    for (int s = 0; s < 64; ++s)
        if (s != 0 && s != 63) {
            EXPECT_GT(src(lone_king_source, s % 8, s / 8), corner) << s;
        }
    for (int i = 0; i < 7; ++i) {
        EXPECT_GT(src(lone_king_source, i + 1, 0), src(lone_king_source, i, 0));   // rank 1 to a1
        EXPECT_GT(src(lone_king_source, 0, i + 1), src(lone_king_source, 0, i));   // file a to a1
        EXPECT_GT(src(lone_king_source, i, 7), src(lone_king_source, i + 1, 7));   // rank 8 to h8
        EXPECT_GT(src(lone_king_source, 7, i), src(lone_king_source, 7, i + 1));   // file h to h8
    }
    // The pair sources: C00h(f, r) = -C00h(f, 6 - r), B10h(f, r) = -B00h(f + 1, 6 - r).
    for (int f = 0; f < 8; ++f)
        for (int r = 0; r <= 6; ++r) {
            EXPECT_EQ(src(pair_source_blocked, f, r), -src(pair_source_blocked, f, 6 - r));
            if (f < 7) {
                EXPECT_EQ(src(pair_source_towards_h, f, r), -src(pair_source_towards_a, f + 1, 6 - r));
            }
        }
}

// No quiet move gains 80h units or more from the source tables alone: the
// frontier node's fixed margin.
TEST_F(Weights, OneQuietMoveGainsLessThanTheFrontierMargin) {
    auto gain = [&](uint16_t t, std::vector<std::pair<int, int>> steps, bool slides) {
        int best = 0;
        for (int f = 0; f < 8; ++f)
            for (int r = 0; r < 8; ++r)
                for (auto [df, dr] : steps)
                    for (int g = f + df, q = r + dr; g >= 0 && g < 8 && q >= 0 && q < 8;
                         g += df, q += dr) {
                        best = std::max(best, 8 * (src(t, g, q) - src(t, f, r)));
                        if (!slides)
                            break;
                    }
        return best;
    };
    std::vector<std::pair<int, int>> diag = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    std::vector<std::pair<int, int>> line = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    std::vector<std::pair<int, int>> all = diag;
    all.insert(all.end(), line.begin(), line.end());
    std::vector<std::pair<int, int>> king = all;
    king.push_back({2, 0});
    king.push_back({-2, 0});
    std::vector<std::pair<int, int>> jumps = {{1, 2}, {2, 1}, {2, -1}, {1, -2},
                                              {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    EXPECT_LT(gain(knight_source, jumps, false), 0x80);
    EXPECT_LT(gain(bishop_source, diag, true), 0x80);
    EXPECT_LT(gain(rook_source, line, true), 0x80);
    EXPECT_LT(gain(queen_source, all, true), 0x80);
    for (uint16_t t : {king_source_middlegame, king_source_endgame})
        EXPECT_LT(gain(t, king, false), 0x80) << std::hex << t;
    // The kings of the bishop and knight ending have no rook to castle with.
    for (uint16_t t : {lone_king_source, lone_king_source_other, kbn_source})
        EXPECT_LT(gain(t, all, false), 0x80) << std::hex << t;
    EXPECT_LT(gain(kbn_source, jumps, false), 0x80);
    EXPECT_LT(gain(kbn_source, diag, true), 0x80);
    for (uint16_t passed : {passed_source_middlegame, passed_source_endgame})
        for (int f = 0; f < 8; ++f)
            for (int r = 1; r < 7; ++r)
                for (int to = r + 1; to <= (r == 1 ? 3 : r + 1); ++to)
                    EXPECT_LT(8 * (src(pawn_source, f, to) - src(pawn_source, f, r) +
                                   src(passed, f, to) - src(passed, f, r)),
                              0x80);
}

// File bits, pawn patterns and the pawn rows of a file mask.
TEST_F(Weights, SquareAndMaskTables) {
    for (int r = -1; r <= 8; ++r)
        for (int f = 0; f < 8; ++f) {
            uint16_t p = sq_pointer(f, r);
            EXPECT_EQ(ds8(uint16_t(square_file_bit + p)), r >= 0 && r <= 7 ? 1 << f : 0);
            if (r < 0 || r > 7)
                continue;
            EXPECT_EQ(ds8(uint16_t(pawn_file_patterns_white + p)), uint8_t(0xFF << r));
            EXPECT_EQ(ds8(uint16_t(pawn_file_patterns_black + p)), uint8_t(0xFF >> (7 - r)));
            int w = int8_t(ds8(uint16_t(square_flag_table + p)));
            if (r == 0 || r == 7) {
                EXPECT_EQ(w, 0);
            } else {
                EXPECT_EQ(w > 0, (f + r) % 2 == 0) << f << r;
            }
            EXPECT_EQ(w, int8_t(ds8(uint16_t(square_flag_table + sq_pointer(7 - f, r)))) *
                             ((f + r) % 2 == (7 - f + r) % 2 ? 1 : -1));
        }
    for (int m = 0; m < 0x80; m += 2) {
        int hi = 0, lo = 0;
        for (int r = 0; r < 8; ++r)
            if (m >> r & 1) {
                hi = r;
                if (!lo)
                    lo = r;
            }
        EXPECT_EQ(ds8(uint16_t(pawn_mask_by_file + m)), 0x20 * hi) << m;
        EXPECT_EQ(ds8(uint16_t(pawn_mask_by_file + m + 1)), 0x20 * lo) << m;
    }
}

TEST_F(Weights, PatternListsEndBeforeTheNextAndHoldNoZeroWord) {
    const uint16_t lists[] = {passed_pawn_king_pattern, enemy_passed_pawn_king_pattern,
                              king_king_pattern, king_queen_pattern, pattern_lists_end};
    const size_t entries[] = {11, 24, 48, 48};
    for (int i = 0; i < 4; ++i) {
        size_t n = 0;
        while (ds16(uint16_t(lists[i] + 2 * n)) != 0)
            ++n;
        EXPECT_EQ(n, entries[i]);
        EXPECT_LE(lists[i] + 2 * n + 2, lists[i + 1]);
    }
    // The king patterns reward the own king near the other king, nearest most.
    for (uint16_t at = king_king_pattern; ds16(at); at += 2) {
        uint16_t w = ds16(at);
        int d = std::max(std::abs(int8_t(uint8_t((w & 15) << 4)) >> 4),
                         std::abs(int8_t(uint8_t(w & 0xF0)) >> 4));
        EXPECT_GT(int8_t(w >> 8), 0);
        EXPECT_LE(d, 3);
    }
}

}  // namespace
}  // namespace eval_test
