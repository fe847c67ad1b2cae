// An independent model of the evaluation preparation, written from the
// chess meaning of each step: material, settings, the tables of each side
// built on that side's own view of the board (Black's then placed rank-
// mirrored into the right halves), the king, bishop and knight set-up, the
// score base with handlers that add nothing, and the pawn-pair tables. It
// reads the image's data tables from a copy of the engine segment.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "engine/layout.h"

namespace eval_test {

// Computes in plain C++ the table area and settings that the engine's preparation should leave, so
// a test can compare the two. One run reads the board and data tables from its private copy of the
// segment, sums material to choose between endgame and middlegame terms, and then fills the tables
// either by the king, bishop and knight set-up or by building each side in a view where its own
// pieces are white. The score base, pair tables and settings follow, and the result is returned by
// value. Table words gather in a separate zeroed area, while settings are written back into the
// copied segment.
struct prep_expectation {
    std::vector<uint16_t> area;  // the words of DS:0500h-0EFFh
    uint8_t settings[0x5A];      // DS:0F10h-0F69h
    uint16_t score_base, routine, signature;
    bool low_material;
};

class prep_model {
public:
    // ds: the engine segment before the call; ch: the colour register.
    prep_model(const std::vector<uint8_t>& ds, uint8_t ch) : m_(ds), ch_(ch) {}

    // Call it once per object: the tables are built by adding into area_, so a second run would
    // add every term again. Both kings must be on the board, since their squares are used without
    // a check.
    prep_expectation run();

private:
    using tables = std::array<std::array<uint16_t, 64>, 7>;  // 300h-900h, by square64

    // Addresses are 16-bit and wrap, so the copy has to hold the full 0x10000 bytes.
    std::vector<uint8_t> m_;
    uint8_t ch_;
    // Starts at zero whatever the segment held there, so stale table words cannot leak into the
    // expectation.
    std::vector<uint16_t> area_ = std::vector<uint16_t>(0x500, 0);

    uint8_t byte(uint16_t o) const { return m_[o]; }
    int8_t sbyte(uint16_t o) const { return int8_t(m_[o]); }
    uint16_t word(uint16_t o) const { return uint16_t(m_[o] | m_[uint16_t(o + 1)] << 8); }
    void put_word(uint16_t o, uint16_t v) {
        m_[o] = uint8_t(v);
        m_[uint16_t(o + 1)] = uint8_t(v >> 8);
    }
    // Each rank takes 32 bytes, the first 16 for its eight files; the other 16 are the right half,
    // which holds Black's tables. Square 60 gives 0x200 + 0xE0 + 8 = 0x2E8.
    static uint16_t ptr(int sq) { return uint16_t(0x200 + 0x20 * (sq / 8) + 2 * (sq % 8)); }
    static int sq_of(uint16_t p) { return ((p - 0x200) >> 5) * 8 + ((p & 0x0E) >> 1); }
    // A table base and a square pointer are simply added: table 0x300 with square 0 gives 0x500,
    // which is word 0 of the area.
    uint16_t& cell(uint16_t t, int sq) { return area_[(t + ptr(sq) - 0x500) / 2]; }
    void add(uint16_t t, int sq, int v) { cell(t, sq) = uint16_t(cell(t, sq) + v); }
    static bool on_board(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }

    void add_source(std::array<uint16_t, 64>& t, uint16_t src) {
        for (int s = 0; s < 64; ++s)
            t[s] = uint16_t(t[s] + 8 * sbyte(uint16_t(src + s)));
    }
    // Walks a list of words ended by a zero word. The low byte holds two signed nibbles, file step
    // low and rank step high, and the high byte is the signed value. A low byte of 0x1F means one
    // file left and one rank up. Targets off the board are dropped, so no step wraps to another
    // rank.
    void add_pattern(std::array<uint16_t, 64>& t, int centre, uint16_t list) {
        for (uint16_t at = list; word(at); at += 2) {
            uint16_t w = word(at);
            int df = int8_t(uint8_t((w & 15) << 4)) >> 4, dr = int8_t(uint8_t(w & 0xF0)) >> 4;
            int f = centre % 8 + df, r = centre / 8 + dr;
            if (on_board(f, r))
                t[8 * r + f] = uint16_t(t[8 * r + f] + 8 * int8_t(w >> 8));
        }
    }
    // The site holds a square byte followed by a signed value byte for that one square.
    void add_inline(std::array<uint16_t, 64>& t, uint16_t site) {
        t[byte(site)] = uint16_t(t[byte(site)] + 8 * sbyte(uint16_t(site + 1)));
    }

    // One side's tables from its own view: view[sq] holds codes with the
    // side's pieces white; own and other king squares in that view.
    void build_side(const uint8_t (&view)[64], int own_king, int other_king, bool endgame,
                    tables& t, uint8_t shelter[3], bool& shelter_written);
};

inline void prep_model::build_side(const uint8_t (&view)[64], int own_king, int other_king,
                                   bool endgame, tables& t, uint8_t shelter[3],
                                   bool& shelter_written) {
    using namespace layout;
    // The order must match the table order, because run places table k at 0x300 + 0x100 * k.
    enum { P, N, Bi, R, Q, K, Pass };
    add_source(t[P], pawn_source);
    add_source(t[N], knight_source);
    add_source(t[Bi], bishop_source);
    // The colour weights of the own pawns: a bishop pays them on its own
    // colour and gains them on the other.
    uint8_t sum = 0;
    for (int s = 8; s < 56; ++s)
        if (view[s] >= 0x10 && view[s] <= 0x14)
            sum = uint8_t(sum + byte(uint16_t(square_flag_table + ptr(s))));
    // The byte sum wraps and is then read as signed: 0xFE means -2, which gives squares of a1's
    // colour +2 and the others -2.
    int weight = int8_t(sum);
    for (int s = 0; s < 64; ++s)
        t[Bi][s] = uint16_t(t[Bi][s] + ((s / 8 + s % 8) % 2 == 0 ? -weight : weight));
    if (endgame) {
        add_inline(t[Bi], bishop_inline_d4);
        add_inline(t[Bi], bishop_inline_e4);
    }
    add_source(t[R], rook_source);
    if (!endgame)
        for (int f = 0; f < 8; ++f)
            t[R][f] = uint16_t(t[R][f] + 8);
    add_source(t[Q], queen_source);
    add_pattern(t[Q], other_king, king_queen_pattern);
    // Starts as the own king's square, but the endgame pawn scan below overwrites it, and the rook
    // test at the end reads whatever is left.
    int di = own_king;
    auto pawn_at = [&](int f, int r, bool own) {
        uint8_t c = view[8 * r + f];
        return own ? c >= 0x10 && c <= 0x14 : c >= 0x20 && c <= 0x24;
    };
    // A pawn is passed when no enemy pawn stands ahead of it on its file or
    // a neighbouring file (ahead: up the board for the own side).
    auto passed = [&](int f, int r, bool own) {
        for (int g = std::max(0, f - 1); g <= std::min(7, f + 1); ++g)
            for (int e = 0; e < 8; ++e)
                if (pawn_at(g, e, !own) && (own ? e > r : e < r))
                    return false;
        return true;
    };
    if (endgame) {
        add_source(t[Pass], passed_source_endgame);
        add_source(t[K], king_source_endgame);
        add_pattern(t[K], other_king, king_king_pattern);
        // With the own king on the first two ranks and an enemy bishop on the second, the whole
        // first rank loses 160. The break keeps a second bishop from charging it again.
        if (own_king < 16)
            for (int f = 7; f >= 0; --f)
                if (view[8 + f] == 0x28) {
                    for (int g = 0; g < 8; ++g)
                        t[K][g] = uint16_t(t[K][g] - 160);
                    break;
                }
        for (bool own : {true, false})
            for (int f = 7; f >= 0; --f) {
                // Finds the most advanced pawn of the file: the highest rank for the own side, the
                // lowest for the enemy. Pawns behind it are not tested for being passed.
                int r = -1;
                for (int e = 0; e < 8; ++e)
                    if (pawn_at(f, e, own) && (r < 0 || (own ? e > r : e < r)))
                        r = e;
                if (r < 0)
                    continue;
                // Files run from h down to a, so the enemy pawn on the lowest file wins. With
                // enemy pawns on a7 and g2, di ends as 48, and the rook test fails even with the
                // king on g1.
                if (!own)
                    di = 8 * r + f;  // the last pawn examined
                if (passed(f, r, own))
                    add_pattern(t[K], 8 * r + f,
                                own ? passed_pawn_king_pattern : enemy_passed_pawn_king_pattern);
            }
    } else {
        add_source(t[Pass], passed_source_middlegame);
        add_source(t[K], king_source_middlegame);
        int kf = own_king % 8;
        static const uint8_t kingside[3] = {0xE0, 0xBF, 0xC0}, queenside[3] = {0x07, 0xF8, 0x07},
                             centre[3] = {0xC3, 0xFF, 0x00};
        const uint8_t* s = kf >= 6 ? kingside : kf <= 2 ? queenside : centre;
        std::copy(s, s + 3, shelter);
        bool rook_on_f = false;
        for (int r = 0; r < 8; ++r)
            rook_on_f |= view[8 * r + 5] == 0x1A;
        // Clears bit 5, which is set in the king-side mask alone: 0xE0 becomes 0xC0, while 0x07
        // and 0xC3 stay as they are.
        if (rook_on_f)
            shelter[0] &= 0xDF;
        shelter_written = true;
    }
    // The hemmed-in h1 rook.
    bool a_pawn_low = false;
    for (int r = 1; r <= 3; ++r)
        a_pawn_low |= pawn_at(0, r, true);
    // Needs an own rook on h1, an own a-pawn on ranks 2 to 4, and di on f1, g1, f2 or g2. In the
    // endgame di may be an enemy pawn's square instead of the king's.
    if (view[7] == 0x1A && a_pawn_low && (di == 5 || di == 6 || di == 13 || di == 14))
        for (uint16_t site : hemmed_rook_inline)
            add_inline(t[K], site);
}

inline prep_expectation prep_model::run() {
    using namespace layout;
    uint8_t board[64];
    for (int s = 0; s < 64; ++s)
        board[s] = byte(ptr(s));
    // Material.
    uint8_t material = 0, flags = 0, rooks = 0;
    uint16_t signature = 0, counters = 0;
    for (int s = 0; s < 64; ++s) {
        uint8_t c = board[s];
        if (!c)
            continue;
        material = uint8_t(material + byte(uint16_t(piece_material_bytes + c)));
        flags |= byte(uint16_t(piece_eval_flags + c));
        signature = uint16_t(signature - word(uint16_t(material_signature_table + c)));
        counters = uint16_t(counters + word(uint16_t(piece_eval_counters + c)));
        if ((c & 0x0F) == 0x0A)
            rooks = uint8_t(rooks + 8);
    }
    // Only this lower bound selects the endgame tables. Material of 0xB8 or more shares the
    // null-move branch below but keeps the middlegame tables and a starting reduction of 3.
    bool low = material < 0x38;
    uint8_t reduction = low ? 2 : 3;
    uint16_t term = 0, king_term = 0;
    if (low || material >= 0xB8) {
        term = 0xFFD0;
        // Unless the pieces together set all four low flag bits, the term drops to 0xF000 and the
        // reduction becomes 0xF6, which is -10 as a signed byte.
        if ((flags & 0x0F) != 0x0F)
            term = 0xF000, reduction = 0xF6;
    } else {
        king_term = 0xFFE8;
    }
    // Read before anything is written, because the king, bishop and knight branch keeps the old
    // bits and the wing bonuses below still act on them.
    uint8_t wings = byte(data_0F5A);
    uint8_t shelter_white[3] = {0, 0, 0}, shelter_black[3] = {0, 0, 0};
    auto square_of = [&](uint8_t code) {
        for (int s = 0; s < 64; ++s)
            if (board[s] == code)
                return s;
        return -1;
    };
    int white_king = square_of(0x1E), black_king = square_of(0x2E);
    uint16_t white_count = 0, black_count = 0;
    for (int s = 0; s < 64; ++s)
        if (board[s])
            (board[s] < 0x20 ? white_count : black_count) += 2;

    // The whole word is compared, since other material can share the low byte.
    if (signature == kbn_white_signature || signature == kbn_black_signature) {
        bool white_strong = signature == kbn_white_signature;
        int bishop_sq = square_of(white_strong ? 0x18 : 0x28);
        bool a1_colour = (bishop_sq / 8 + bishop_sq % 8) % 2 == 0;
        uint16_t bare = white_strong ? king_table + black_table : king_table;
        // Toggling the half offset turns one side's king table into the other's.
        uint16_t strong = uint16_t(bare ^ black_table);
        for (int s = 0; s < 64; ++s) {
            add(bare, s, 8 * sbyte(uint16_t((a1_colour ? lone_king_source : lone_king_source_other) + s)));
            // The strong king and the knights and bishops of both sides share one source; the
            // remaining piece tables stay zero in this set-up.
            for (uint16_t t : {strong, knight_table, bishop_table, uint16_t(knight_table + black_table),
                               uint16_t(bishop_table + black_table)})
                add(t, s, 8 * sbyte(uint16_t(kbn_source + s)));
        }
        // Each king's table also gets the pattern centred on the opposing king, collected in a
        // plain 64-square array first because add_pattern works on that layout.
        std::array<uint16_t, 64> zone{};
        add_pattern(zone, black_king, king_king_pattern);
        for (int s = 0; s < 64; ++s)
            add(king_table, s, zone[s]);
        zone.fill(0);
        add_pattern(zone, white_king, king_king_pattern);
        for (int s = 0; s < 64; ++s)
            add(king_table + black_table, s, zone[s]);
        put_word(piece_counts, white_count);
        put_word(piece_counts + 2, black_count);
    } else {
        for (bool white : {false, true}) {
            uint8_t view[64] = {};
            for (int s = 0; s < 64; ++s) {
                int from = white ? s : (7 - s / 8) * 8 + s % 8;
                // XOR with 0x30 swaps the colours, so 0x2A becomes 0x1A. Empty squares are kept at
                // 0, as the XOR would turn them into 0x30.
                view[s] = board[from] ? uint8_t(white ? board[from] : board[from] ^ 0x30) : 0;
            }
            // The mapping is its own inverse, so it serves both to bring the kings into the view
            // and to put the finished tables back: e1 in Black's view is e8 on the board.
            auto mirror = [&](int s) { return white ? s : (7 - s / 8) * 8 + s % 8; };
            tables t{};
            bool written = false;
            build_side(view, mirror(white ? white_king : black_king),
                       mirror(white ? black_king : white_king), low, t,
                       white ? shelter_white : shelter_black, written);
            for (int k = 0; k < 7; ++k)
                for (int s = 0; s < 64; ++s)
                    add(uint16_t(0x300 + 0x100 * k + (white ? 0 : 0x10)), mirror(s), t[k][s]);
        }
        auto wing = [](int sq, uint8_t g, uint8_t q) {
            int f = sq % 8;
            return f >= 6 ? g : f <= 2 ? q : 0;
        };
        // Flag 0x80 on any piece clears all four bits. Otherwise a white king on g1 and a black
        // king on c8 give 1 | 8 = 9.
        wings = (flags & 0x80) ? 0 : uint8_t(wing(white_king, 1, 2) | wing(black_king, 4, 8));
    }
    // Score base: each piece's material word, its handler term 0.
    uint16_t white_material = 0, black_material = 0;
    for (int s = 0; s < 64; ++s)
        if (board[s])
            (board[s] < 0x20 ? white_material : black_material) +=
                word(uint16_t(piece_material_values + board[s]));
    bool white_to_move = ch_ & 0x20;
    uint16_t mover = white_to_move ? white_material : black_material;
    uint16_t other = white_to_move ? black_material : white_material;
    // Equal material cancels to 0x8000, and a mover who is ahead gets a smaller base: 0x10 against
    // 0x08 gives 0x7FF8. The mask clears the low three bits, rounding down to a multiple of 8.
    uint16_t base = uint16_t((uint16_t(-(0x8000 + mover)) + other) & 0xFFF8);
    // The pawn-pair tables and the wing bonuses.
    for (int s = 0; s < 64; ++s) {
        add(pair_table_blocked, s, 8 * sbyte(uint16_t(pair_source_blocked + s)));
        add(pair_table_towards_h, s, 8 * sbyte(uint16_t(pair_source_towards_h + s)));
        add(pair_table_towards_a, s, 8 * sbyte(uint16_t(pair_source_towards_a + s)));
    }
    auto files = [&](uint16_t t, std::initializer_list<int> fs, int v) {
        for (int f : fs)
            for (int r = 0; r < 8; ++r)
                add(t, 8 * r + f, 8 * v);
    };
    struct group {
        uint8_t bit;
        std::initializer_list<int> towards_h, towards_a, blocked;
        int sign;
        uint16_t site;
    };
    // White's king bits carry sign -1 and Black's +1 over the same files. With both kings on g or
    // h the file terms of 40 cancel, and just the two single-square values remain, which are added
    // without the sign.
    const group groups[] = {
        {0x04, {5, 6}, {7}, {6, 7}, 1, 0x97E2},
        {0x08, {0, 1}, {1, 2}, {0, 1, 2}, 1, 0x9825},
        {0x01, {5, 6}, {7}, {6, 7}, -1, 0x985C},
        {0x02, {0, 1}, {1, 2}, {0, 1, 2}, -1, 0x989F},
    };
    for (const group& g : groups) {
        if (!(wings & g.bit))
            continue;
        files(pair_table_towards_h, g.towards_h, 5 * g.sign);
        files(pair_table_towards_a, g.towards_a, 5 * g.sign);
        files(pair_table_blocked, g.blocked, -5 * g.sign);
        add(pair_table_blocked, byte(g.site), 8 * sbyte(uint16_t(g.site + 1)));
    }

    prep_expectation e;
    e.area = area_;
    // This clearing has to come before the settings are stored, or it would wipe those that lie in
    // the range.
    for (uint16_t o = 0x0F5C; o < 0x0F6A; ++o)
        m_[o] = 0;
    m_[data_0F10] = flags;
    m_[null_move_reduction] = reduction;
    put_word(material_balance_counts, counters);
    for (uint16_t o = file_masks_cleared; o < file_masks_cleared + file_masks_cleared_count; ++o)
        m_[o] = 0;  // rebuilt, then toggled off by a sum whose handlers keep them
    m_[data_0F5A] = wings;
    // The masks are interleaved, White's at even offsets and Black's at odd ones. In the endgame
    // and in the king, bishop and knight set-up they remain zero.
    for (int i = 0; i < 3; ++i) {
        m_[uint16_t(king_shelter_masks + 2 * i)] = shelter_white[i];
        m_[uint16_t(king_shelter_masks + 2 * i + 1)] = shelter_black[i];
    }
    m_[rook_count_weight] = rooks;
    put_word(null_move_score_term, term);
    put_word(data_0F66, king_term);
    int mover_king = white_to_move ? white_king : black_king;
    int other_king = white_to_move ? black_king : white_king;
    put_word(king_squares, ptr(mover_king));
    put_word(king_squares + 2, ptr(other_king));
    std::copy(m_.begin() + 0x0F10, m_.begin() + 0x0F6A, e.settings);
    e.score_base = base;
    e.signature = signature;
    // The table has one word per low signature byte, so signatures that differ only in the high
    // byte select the same routine; low byte 0x14 reads offset 0x28.
    e.routine = word(uint16_t(eval_routine_table + 2 * (signature & 0xFF)));
    e.low_material = low;
    return e;
}

}  // namespace eval_test
