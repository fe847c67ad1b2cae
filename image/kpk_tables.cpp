// King and pawn versus king: the win table that the endgame routines probe,
// computed by retrograde analysis and packed into row index words and
// shared 64-bit rows; and the cross-table rules of the routines chosen by
// material (signature words, routine table, king steps, rank values).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/image.h"

using namespace layout;

namespace {

// ---- the position model --------------------------------------------------------------
// Squares 0-63 (8 x rank + file). The pawn's side moves up the board; the
// frame keeps the pawn on files a-d (the pawn never changes file, so the
// frame is closed under moves).

constexpr int frame_files = 4;
constexpr int pawn_ranks = 6;  // rank indexes 1-6
constexpr int pawn_slots = frame_files * pawn_ranks;

int rank_of(int s) { return s >> 3; }
int file_of(int s) { return s & 7; }
int pawn_square(int slot) { return 8 * (1 + slot / frame_files) + slot % frame_files; }
int slot_of(int p) { return (rank_of(p) - 1) * frame_files + file_of(p); }

bool touching(int a, int b) {
    return a != b && std::abs(rank_of(a) - rank_of(b)) <= 1 && std::abs(file_of(a) - file_of(b)) <= 1;
}
bool pawn_attacks(int p, int s) {
    return rank_of(s) == rank_of(p) + 1 && std::abs(file_of(s) - file_of(p)) == 1;
}

struct neighbours {
    std::array<std::vector<int>, 64> of;
    neighbours() {
        for (int s = 0; s < 64; ++s)
            for (int t = 0; t < 64; ++t)
                if (touching(s, t))
                    of[s].push_back(t);
    }
};
const neighbours& king_moves() {
    static const neighbours n;
    return n;
}

// A new queen (or rook) on t, the pawn side's king on a, the lone king on
// d to move: does the lone king have a legal move, and is it in check?
bool line_attacks(int from, int to, int blocker, bool diagonals) {
    int dr = rank_of(to) - rank_of(from), df = file_of(to) - file_of(from);
    bool straight = dr == 0 || df == 0;
    bool diagonal = std::abs(dr) == std::abs(df);
    if (from == to || !(straight || (diagonals && diagonal)))
        return false;
    int sr = (dr > 0) - (dr < 0), sf = (df > 0) - (df < 0);
    for (int r = rank_of(from) + sr, f = file_of(from) + sf; r != rank_of(to) || f != file_of(to);
         r += sr, f += sf)
        if (8 * r + f == blocker)
            return false;
    return true;
}

// The promotion on t wins with this piece: it cannot be taken at once and
// the lone king is not stalemated.
bool promotion_wins(int t, int a, int d, bool queen) {
    if (touching(d, t) && !touching(a, t))
        return false;
    bool check = line_attacks(t, d, a, queen);
    for (int n : king_moves().of[d]) {
        if (n == a || touching(n, a))
            continue;
        if (n == t)
            continue;  // guarded: taking is illegal
        if (!line_attacks(t, n, a, queen))
            return true;  // a legal move: KQK and KRK are won
    }
    return check;  // no move: mate wins, stalemate draws
}

// Won states of both sides to move, by the fixed point of their move rules.
struct kpk_solution {
    std::vector<uint8_t> pawn_side_to_move, lone_king_to_move;  // [slot][a][d]
    int passes = 0;

    static size_t at(int slot, int a, int d) { return (size_t(slot) * 64 + a) * 64 + d; }
    bool attacker(int p, int a, int d) const { return pawn_side_to_move[at(slot_of(p), a, d)]; }
};

bool legal_placement(int p, int a, int d) { return a != d && a != p && d != p && !touching(a, d); }

bool attacker_wins(const kpk_solution& s, int p, int a, int d) {
    for (int n : king_moves().of[a])
        if (n != p && n != d && !touching(n, d) && s.lone_king_to_move[s.at(slot_of(p), n, d)])
            return true;
    int t = p + 8;
    if (t == a || t == d)
        return false;
    if (rank_of(t) == 7)
        return promotion_wins(t, a, d, true) || promotion_wins(t, a, d, false);
    if (s.lone_king_to_move[s.at(slot_of(t), a, d)])
        return true;
    int t2 = p + 16;
    return rank_of(p) == 1 && t2 != a && t2 != d && s.lone_king_to_move[s.at(slot_of(t2), a, d)];
}

bool lone_king_loses(const kpk_solution& s, int p, int a, int d) {
    bool any = false;
    for (int n : king_moves().of[d]) {
        if (n == a || touching(n, a) || pawn_attacks(p, n))
            continue;
        if (n == p)
            return false;  // takes the unguarded pawn
        if (!s.pawn_side_to_move[s.at(slot_of(p), a, n)])
            return false;
        any = true;
    }
    return any || pawn_attacks(p, d);  // no move: mate by the pawn wins, stalemate draws
}

kpk_solution solve_kpk() {
    kpk_solution s;
    s.pawn_side_to_move.assign(size_t(pawn_slots) * 64 * 64, 0);
    s.lone_king_to_move.assign(size_t(pawn_slots) * 64 * 64, 0);
    for (bool changed = true; changed;) {
        changed = false;
        ++s.passes;
        // Pawn ranks from the seventh down, so that most wins spread in one pass.
        for (int slot = pawn_slots - 1; slot >= 0; --slot) {
            int p = pawn_square(slot);
            for (int a = 0; a < 64; ++a)
                for (int d = 0; d < 64; ++d) {
                    if (!legal_placement(p, a, d))
                        continue;
                    size_t i = s.at(slot, a, d);
                    if (!s.pawn_side_to_move[i] && !pawn_attacks(p, d) && attacker_wins(s, p, a, d))
                        s.pawn_side_to_move[i] = 1, changed = true;
                    if (!s.lone_king_to_move[i] && lone_king_loses(s, p, a, d))
                        s.lone_king_to_move[i] = 1, changed = true;
                }
        }
    }
    return s;
}

// ---- rows ------------------------------------------------------------------------------
// Row (j, f, d), bit a. Beside the legal positions (exact), the entries that
// the escape test reaches by unchecked king steps: the lone king next to the
// other king or on a square the pawn attacks is set (an illegal step is no
// escape); on the pawn's square it is set exactly when the other king guards
// the pawn. The other king on the pawn's square or on d is free.

struct row {
    uint64_t bits = 0, fixed = 0;  // value, and which bits are not free
};

row make_row(const kpk_solution& s, int p, int d) {
    row r;
    for (int a = 0; a < 64; ++a) {
        if (a == p || a == d)
            continue;
        bool v;
        if (d == p)
            v = touching(a, p);
        else if (touching(a, d) || pawn_attacks(p, d))
            v = true;
        else
            v = s.attacker(p, a, d);
        r.fixed |= uint64_t(1) << a;
        r.bits |= uint64_t(v) << a;
    }
    return r;
}

int row_number(int j, int f, int d) { return 256 * j + 64 * f + d; }

// Stored rows: each row goes to the first stored row that agrees with it on
// the bits both fix, and fixes its own bits there.
std::vector<row> merge_rows(const std::vector<row>& rows, std::vector<int>* where) {
    std::vector<row> stored;
    where->assign(rows.size(), -1);
    for (size_t i = 0; i < rows.size(); ++i) {
        const row& r = rows[i];
        size_t k = 0;
        for (; k < stored.size(); ++k)
            if (((stored[k].bits ^ r.bits) & stored[k].fixed & r.fixed) == 0)
                break;
        if (k == stored.size())
            stored.push_back(row{});
        stored[k].bits = (stored[k].bits & stored[k].fixed) | (r.bits & r.fixed & ~stored[k].fixed);
        stored[k].fixed |= r.fixed;
        (*where)[i] = int(k);
    }
    return stored;
}

// The probe of the routine: the index word of (j, f, d), then bit a of the
// row it names.
bool probe(const engine_image& img, int t, int f, int d, int a, std::string* fault) {
    uint16_t index_at = uint16_t(attack_row_index + 128 * f + 2 * (8 * (t - 0x20) + d));
    uint16_t offset = img.read_word(index_at);
    if (offset % 8 != 0 || offset + 8 > attack_bit_table_end - attack_bit_table)
        *fault = "row index word outside the rows";
    uint16_t word = img.read_word(uint16_t(attack_bit_table + offset + 2 * (a / 16)));
    return (word >> (a % 16)) & 1;
}

std::string hex(unsigned v) {
    char b[12];
    std::snprintf(b, sizeof b, "%04Xh", v);
    return b;
}

}  // namespace

void build_kpk_tables(engine_image& img) {
    img.claim_ds(attack_row_index, 2 * attack_row_index_words, "attack_row_index");
    img.claim_ds(attack_bit_table, attack_bit_table_end - attack_bit_table, "attack_bit_table");

    const kpk_solution s = solve_kpk();
    std::vector<row> rows(attack_row_index_words);
    for (int j = 0; j < pawn_ranks; ++j)
        for (int f = 0; f < frame_files; ++f)
            for (int d = 0; d < 64; ++d)
                rows[row_number(j, f, d)] = make_row(s, 8 * (j + 1) + f, d);
    std::vector<int> where;
    std::vector<row> stored = merge_rows(rows, &where);
    const size_t room = size_t(attack_bit_table_end - attack_bit_table) / 8;
    require(stored.size() <= room, "attack_bit_table: " + std::to_string(stored.size()) +
                                       " rows, room for " + std::to_string(room));
    for (int i = 0; i < attack_row_index_words; ++i)
        img.word(uint16_t(attack_row_index + 2 * i), uint16_t(8 * where[i]));
    for (size_t k = 0; k < stored.size(); ++k)
        for (int b = 0; b < 8; ++b)
            img.byte(uint16_t(attack_bit_table + 8 * k + b), uint8_t(stored[k].bits >> (8 * b)));

    // Every entry the routines can read, through the routines' own probe.
    for (int j = 0; j < pawn_ranks; ++j)
        for (int f = 0; f < frame_files; ++f)
            for (int d = 0; d < 64; ++d) {
                const row& r = rows[row_number(j, f, d)];
                for (int a = 0; a < 64; ++a) {
                    if (!((r.fixed >> a) & 1))
                        continue;
                    std::string fault;
                    bool bit = probe(img, 0x20 * (j + 1), f, d, a, &fault);
                    require(fault.empty() && bit == ((r.bits >> a) & 1),
                            "attack_bit_table: probe of rank " + std::to_string(j + 1) + " file " +
                                std::to_string(f) + " squares " + std::to_string(d) + "/" +
                                std::to_string(a) + " differs " + fault);
                }
            }
}

void check_kpk_tables(const engine_image& img) {
    // Rank values of single pawns, as the probe reads them (the pawn_mask_by_file
    // bytes of one-bit masks): 20h x the rank.
    for (int r = 1; r <= 6; ++r)
        require(img.ds()[pawn_mask_by_file + (1 << r)] == 0x20 * r,
                "pawn_mask_by_file: a single pawn on rank " + std::to_string(r) +
                    " must give 20h x its rank");

    // king_steps: the eight king steps once each.
    std::vector<int> steps, expected = {-0x22, -0x20, -0x1E, -2, 2, 0x1E, 0x20, 0x22};
    for (int k = 0; k < 8; ++k)
        steps.push_back(int16_t(img.read_word(uint16_t(king_steps + 2 * k))));
    std::sort(steps.begin(), steps.end());
    require(steps == expected, "king_steps: the eight king steps once each");

    // Signature words and the routine table.
    auto w = [&](int code) { return img.read_word(uint16_t(material_signature_table + code)); };
    auto routine = [&](int n) { return img.read_word(uint16_t(eval_routine_table + 2 * n)); };
    for (int code : {0x10, 0x12, 0x14})
        require(w(code) == 0xFF00, "material_signature_table: white pawns FF00h");
    for (int code : {0x20, 0x22, 0x24})
        require(w(code) == 0xF000, "material_signature_table: black pawns F000h");
    require(w(0x1E) == 0 && w(0x2E) == 0, "material_signature_table: kings 0");
    const int pieces[8] = {0x16, 0x18, 0x1A, 0x1C, 0x26, 0x28, 0x2A, 0x2C};
    for (int code : pieces)
        require(uint16_t(-w(code)) >= 1 && uint16_t(-w(code)) <= 0xFF,
                "material_signature_table: a piece adds to the low byte only");
    for (int n = 0; n < 256; ++n) {
        uint16_t r = routine(n);
        require(r == routine_C3A1 || r == store_eval_and_test_check || r == routine_C274 ||
                    r == routine_C34F || r == routine_C38B || r == routine_C365 || r == routine_C375,
                "eval_routine_table: word " + hex(unsigned(n)) + " is " + hex(r) +
                    ", not an evaluation routine");
    }
    // Every set with at most two of each piece kind per side: the low byte is
    // 0 only without pieces; the special routines serve only their own
    // material (minor pieces that cannot win alone), and only below the carry
    // into the pawn byte; 14h and 1Ch only bishop and knight of one side.
    for (int set = 0; set < 6561; ++set) {
        int count[8], sum = 0, total = 0;
        for (int k = 0, v = set; k < 8; ++k, v /= 3) {
            count[k] = v % 3;
            sum += count[k] * uint16_t(-w(pieces[k]));
            total += count[k];
        }
        const int wn = count[0], wb = count[1], bn = count[4], bb = count[5];
        const bool white_minor_alone = total == wn + wb && (wn + wb == 1 || (wn == 2 && wb == 0));
        const bool black_minor_alone = total == bn + bb && (bn + bb == 1 || (bn == 2 && bb == 0));
        const uint8_t low = uint8_t(sum);
        const uint16_t r = routine(low);
        const std::string what = "material set " + std::to_string(set) + " (low byte " + hex(low) + ")";
        require((low == 0) == (total == 0), what + ": low byte 0 exactly without pieces");
        if (sum >= 0x100) {
            require(r == routine_C3A1 || r == store_eval_and_test_check,
                    what + ": a sum that carries into the pawn byte needs the plain routine");
            continue;
        }
        if (r == routine_C274)
            require(total == 0, what + ": routine_C274 is for kings and pawns only");
        if (r == routine_C34F)
            require(white_minor_alone, what + ": routine_C34F is for a white minor piece alone");
        if (r == routine_C38B)
            require(black_minor_alone, what + ": routine_C38B is for a black minor piece alone");
        require(r != routine_C365 && r != routine_C375, what + ": no material suits C365h/C375h");
        if (low == 0x14)
            require(total == 2 && wn == 1 && wb == 1, what + ": 14h is white bishop and knight only");
        if (low == 0x1C)
            require(total == 2 && bn == 1 && bb == 1, what + ": 1Ch is black bishop and knight only");
    }
}
