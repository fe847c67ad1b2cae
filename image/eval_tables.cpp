// The evaluation's image tables: the source tables of the piece-square
// tables, the pawn-pair sources, the pattern lists, the per-code material
// bytes, counters, flags and values, the value rows and table bases, the
// per-square file bits, pawn patterns and colour weights, the pawn rows by
// file mask, the inline operands in the code and the initial settings.
// Every value comes from the design block below.
#include <algorithm>
#include <string>
#include <vector>

#include "image/image.h"

using namespace layout;

namespace {

// ---- design -------------------------------------------------------------------------
// Units: 256 per pawn. A source byte or a pattern value adds 8 units; the
// colour weights, piece values and material words are plain units.

constexpr int centre[8] = {0, 1, 2, 3, 3, 2, 1, 0};  // by file or rank index

// Pawns: advance by rank, and the centre files weighted by rank (d2/e2 held
// back, d4/e4 wanted).
constexpr int pawn_advance[8] = {0, 0, 1, 2, 3, 6, 10, 0};
constexpr int pawn_file_weight[8] = {0, 0, 1, 2, 2, 1, 0, 0};
constexpr int pawn_centre_by_rank[8] = {0, -1, 0, 2, 1, 0, 0, 0};
// Middlegame king: castled corners on the first rank, anything above the
// second rank bad.
constexpr int king_first_rank[8] = {2, 5, 3, -1, 0, -2, 5, 3};
constexpr int king_second_rank[8] = {0, 1, -1, -3, -4, -3, 1, 0};
constexpr int king_upper_ranks[6] = {-5, -8, -12, -14, -16, -16};  // ranks 3 to 8
// Passed pawns by rank.
constexpr int passed_middlegame[8] = {0, 1, 2, 4, 7, 12, 20, 0};
constexpr int passed_endgame[8] = {0, 2, 4, 7, 12, 19, 30, 0};
// The bare king against king, bishop and knight, bishop on a1's colour:
// lowest in a1 and h8, falling along every edge towards them.
constexpr int lone_king_diagonal_step = 6, lone_king_edge_step = 3, lone_king_offset = -40;
// Blocked pawn pairs: worth more to White the further up the pair stands.
constexpr int blocked_pair_step = 2;
// Pawn-colour weights by file (ranks 2 to 7): a bishop loses them for its
// own pawns on its colour and gains them for those on the other colour.
constexpr int pawn_colour_weight[8] = {3, 3, 5, 8, 8, 5, 3, 3};

// Piece kinds by board code: (code AND 0Eh) / 2, pawns 0-2.
enum kind { pawn, knight, bishop, rook, queen, king, kinds };
struct piece_design {
    uint8_t material_byte;  // low material below 38h on the board
    uint8_t counter;        // pawn units, the side's byte of the balance counter
    uint8_t flag;           // White's bit: 1 minor, 2 major (Black's two bits higher)
    uint16_t value;         // units, even material
    int16_t leader_change;  // of the side ahead in material
};
constexpr piece_design pieces[kinds] = {
    {1, 1, 0, 256, +8},   {5, 3, 1, 820, -8},    {5, 3, 1, 845, -8},
    {8, 5, 2, 1280, -8},  {16, 9, 2, 2440, -8},  {0, 0, 0, 0, 0},
};

struct pattern_entry {
    int df, dr, value;
};

// Own passed pawn: the own king in front of it and beside it.
std::vector<pattern_entry> passed_pawn_king() {
    return {{-1, 1, 5}, {1, 1, 5}, {0, 1, 4}, {-1, 2, 4}, {1, 2, 4}, {0, 2, 3},
            {-1, 0, 3}, {1, 0, 3}, {-1, -1, 1}, {0, -1, 1}, {1, -1, 1}};
}
// Opponent passed pawn (moving down the board): the own king on its way.
std::vector<pattern_entry> enemy_passed_pawn_king() {
    static const int ahead[6] = {8, 7, 6, 5, 4, 3}, beside[6] = {6, 5, 4, 3, 2, 2};
    std::vector<pattern_entry> list;
    for (int d = 1; d <= 6; ++d) {
        list.push_back({0, -d, ahead[d - 1]});
        list.push_back({-1, -d, beside[d - 1]});
        list.push_back({1, -d, beside[d - 1]});
    }
    for (int d = 1; d <= 3; ++d) {
        list.push_back({-2, -d, 2});
        list.push_back({2, -d, 2});
    }
    return list;
}
// Around a king by Chebyshev distance 1, 2, 3.
std::vector<pattern_entry> king_rings(const int (&by_distance)[3]) {
    std::vector<pattern_entry> list;
    for (int d = 1; d <= 3; ++d)
        for (int dr = -d; dr <= d; ++dr)
            for (int df = -d; df <= d; ++df)
                if (std::max(std::abs(df), std::abs(dr)) == d)
                    list.push_back({df, dr, by_distance[d - 1]});
    return list;
}
constexpr int king_king_values[3] = {6, 6, 3};
constexpr int king_queen_values[3] = {3, 2, 1};

// The inline operands: square64 and value behind the calls.
struct inline_operand {
    uint16_t site;
    uint8_t square64;
    int8_t value;
};
constexpr uint8_t sq(int file, int rank) { return uint8_t(8 * rank + file); }
constexpr inline_operand inline_operands[] = {
    // Blocked pairs beside a king's wing: g4/g5, b4/b5 (each its own colour
    // mirror, so the signs mirror).
    {wing_inline_black_kingside, sq(6, 3), -3},
    {wing_inline_black_queenside, sq(1, 3), -3},
    {wing_inline_white_kingside, sq(6, 3), 3},
    {wing_inline_white_queenside, sq(1, 3), 3},
    // Endgame bishops: the centre squares d4, e4.
    {bishop_inline_d4, sq(3, 3), 1},
    {bishop_inline_e4, sq(4, 3), 1},
    // The king beside a hemmed-in h1 rook: f1, g1, f2 worse, g2 better.
    {hemmed_rook_inline[0], sq(5, 0), -3},
    {hemmed_rook_inline[1], sq(6, 0), -3},
    {hemmed_rook_inline[2], sq(5, 1), -1},
    {hemmed_rook_inline[3], sq(6, 1), 1},
};

constexpr uint8_t initial_search_parameter = 2;

// ---- geometry -----------------------------------------------------------------------

uint16_t pointer(int file, int rank) { return uint16_t(board_a1 + 0x20 * rank + 2 * file); }

int pawn_byte(int f, int r) {
    if (r == 0 || r == 7)
        return 0;
    return pawn_advance[r] + pawn_file_weight[f] * pawn_centre_by_rank[r];
}
int knight_byte(int f, int r) {
    return 3 * (centre[f] + centre[r]) - 8 + 2 * (r >= 4) - 2 * (r == 0);
}
int bishop_byte(int f, int r) {
    return 2 * std::min(centre[f], centre[r]) + 2 * (f == r || f == 7 - r) - 2 * (r == 0) - 2;
}
int rook_byte(int f, int r) { return 4 * (r == 6) + (f == 3 || f == 4) - (f == 0 || f == 7); }
int queen_byte(int f, int r) { return std::min(centre[f], centre[r]) - 1; }
int king_middlegame_byte(int f, int r) {
    return r == 0 ? king_first_rank[f] : r == 1 ? king_second_rank[f] : king_upper_ranks[r - 2];
}
int king_endgame_byte(int f, int r) { return 4 * (centre[f] + centre[r]) - 12; }
int lone_king_byte(int f, int r) {
    int edge = std::min({f, 7 - f, r, 7 - r});
    return lone_king_diagonal_step * std::min(f + r, 14 - f - r) + lone_king_edge_step * edge +
           lone_king_offset;
}
int lone_king_other_byte(int f, int r) { return lone_king_byte(7 - f, r); }
int kbn_byte(int f, int r) { return 3 * std::min(centre[f], centre[r]) - 3; }
int passed_middlegame_byte(int, int r) { return passed_middlegame[r]; }
int passed_endgame_byte(int, int r) { return passed_endgame[r]; }
int zero_byte(int, int) { return 0; }
int blocked_pair_byte(int, int r) { return r >= 1 && r <= 5 ? blocked_pair_step * (r - 3) : 0; }

using source_fn = int (*)(int, int);
struct source_table {
    uint16_t base;
    source_fn byte;
    const char* name;
};
const source_table source_tables[] = {
    {pawn_source, pawn_byte, "pawn source"},
    {knight_source, knight_byte, "knight source"},
    {bishop_source, bishop_byte, "bishop source"},
    {rook_source, rook_byte, "rook source"},
    {queen_source, queen_byte, "queen source"},
    {king_source_middlegame, king_middlegame_byte, "middlegame king source"},
    {king_source_endgame, king_endgame_byte, "endgame king source"},
    {lone_king_source, lone_king_byte, "lone king source"},
    {lone_king_source_other, lone_king_other_byte, "lone king source (other colour)"},
    {kbn_source, kbn_byte, "king, bishop and knight source"},
    {passed_source_middlegame, passed_middlegame_byte, "middlegame passed-pawn source"},
    {passed_source_endgame, passed_endgame_byte, "endgame passed-pawn source"},
    {pair_source_towards_h, zero_byte, "pawn-pair source B10h"},
    {pair_source_towards_a, zero_byte, "pawn-pair source B00h"},
    {pair_source_blocked, blocked_pair_byte, "pawn-pair source C00h"},
};

uint16_t pattern_word(const pattern_entry& e) {
    return uint16_t((e.value & 0xFF) << 8 | (e.dr & 0x0F) << 4 | (e.df & 0x0F));
}
struct pattern_list {
    uint16_t base, end;  // end: where the next list begins
    std::vector<pattern_entry> entries;
    const char* name;
};
std::vector<pattern_list> pattern_lists() {
    return {{passed_pawn_king_pattern, enemy_passed_pawn_king_pattern, passed_pawn_king(),
             "own passed pawn pattern"},
            {enemy_passed_pawn_king_pattern, king_king_pattern, enemy_passed_pawn_king(),
             "opponent passed pawn pattern"},
            {king_king_pattern, king_queen_pattern, king_rings(king_king_values),
             "king pattern"},
            {king_queen_pattern, pattern_lists_end, king_rings(king_queen_values),
             "queen pattern"}};
}

// The board code of a kind (pawns at their first stage).
uint16_t code_of(bool white, int k) { return uint16_t((white ? 0x10 : 0x20) + 2 * (k == pawn ? 0 : k + 2)); }

// Every board code 10h-2Eh with its kind (three pawn codes per colour).
struct code_kind {
    uint16_t code;
    bool white;
    int k;
};
std::vector<code_kind> all_codes() {
    std::vector<code_kind> out;
    for (bool white : {true, false})
        for (int stage = 0; stage < 8; ++stage)
            out.push_back({uint16_t((white ? 0x10 : 0x20) + 2 * stage), white,
                           stage < 3 ? pawn : stage - 2});
    return out;
}

// ---- writing ----------------------------------------------------------------------------

void build_sources(engine_image& img) {
    for (const source_table& t : source_tables) {
        // 41FCh writes the bytes it shares with 4234h; 4234h asserts them.
        bool shares = t.base == lone_king_source_other;
        uint16_t first = uint16_t(shares ? 8 : 0);
        img.claim_ds(uint16_t(t.base + first), 64 - first, t.name);
        for (int i = 0; i < 64; ++i) {
            int v = t.byte(i % 8, i / 8);
            require(v >= -128 && v <= 127, std::string(t.name) + ": byte out of range");
            if (i < first)
                require(int8_t(img.ds()[t.base + i]) == v,
                        std::string(t.name) + ": rank 1 differs from rank 8 of 41FCh");
            else
                img.byte(uint16_t(t.base + i), uint8_t(v));
        }
    }
}

void build_patterns(engine_image& img) {
    img.claim_ds(passed_pawn_king_pattern, pattern_lists_end - passed_pawn_king_pattern,
                 "pattern lists");
    for (const pattern_list& list : pattern_lists()) {
        uint16_t at = list.base;
        for (const pattern_entry& e : list.entries) {
            require(e.df >= -8 && e.df <= 7 && e.dr >= -8 && e.dr <= 7,
                    std::string(list.name) + ": offset beyond a nibble");
            require(pattern_word(e) != 0, std::string(list.name) + ": a zero word before its end");
            img.word(at, pattern_word(e));
            at += 2;
        }
        require(at + 2 <= list.end, std::string(list.name) + ": no room for the zero word");
        img.word(at, 0);
    }
}

void build_per_code(engine_image& img) {
    img.claim_ds(piece_eval_counters + 0x10, piece_material_values + 0x30 - piece_eval_counters - 0x10,
                 "piece_eval_values");
    for (const code_kind& c : all_codes()) {
        const piece_design& p = pieces[c.k];
        img.claim_ds(uint16_t(piece_material_bytes + c.code), 1, "piece_material_bytes");
        img.byte(uint16_t(piece_material_bytes + c.code), p.material_byte);
        img.word(uint16_t(piece_eval_counters + c.code), uint16_t(c.white ? p.counter : p.counter << 8));
        img.byte(uint16_t(piece_eval_flags + c.code), uint8_t(c.white ? p.flag : p.flag << 2));
        img.word(uint16_t(piece_material_values + c.code), p.value);
    }
}

void build_values(engine_image& img) {
    img.claim_ds(piece_table_bases, piece_value_rows_end - piece_table_bases,
                 "piece_table_bases, piece_value_rows");
    static const uint16_t tables[kinds] = {pawn_table, knight_table, bishop_table,
                                           rook_table, queen_table, king_table};
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < kinds; ++k) {
            int entry = 6 * side + k;
            uint16_t base = uint16_t(tables[k] + (side ? black_table : 0));
            img.word(uint16_t(piece_table_bases + 2 * entry), base);
            img.word(uint16_t(external_table_bases + 2 * entry), base);
            img.word(uint16_t(piece_value_rows + 2 * entry), pieces[k].value);
            // The shared six words of rows 18h and 24h hold the plain values.
            uint16_t leader = uint16_t(pieces[k].value + pieces[k].leader_change);
            img.word(uint16_t(piece_value_rows + value_row_white_ahead + 2 * k), leader);
            img.word(uint16_t(piece_value_rows + value_row_black_ahead + 2 * k), pieces[k].value);
            img.word(uint16_t(piece_value_rows + value_row_black_ahead + 12 + 2 * k), leader);
        }
}

void build_per_square(engine_image& img) {
    // File bits in the even bytes of the words at 4724h + p, the rank bits
    // beside them belong to the move generation; the rows of ranks -1 and 8
    // read 0.
    for (int r = -1; r <= 8; ++r)
        for (int f = 0; f < 8; ++f) {
            uint16_t at = uint16_t(square_file_bit + pointer(f, r));
            img.claim_ds(at, 1, "file bits");
            img.byte(at, uint8_t(r >= 0 && r <= 7 ? 1 << f : 0));
        }
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            uint16_t p = pointer(f, r);
            img.claim_ds(uint16_t(pawn_file_patterns_black + p), 2, "pawn_file_patterns");
            // The passed-pawn test of the scans: the pawn's own rank and
            // all ranks ahead.
            img.byte(uint16_t(pawn_file_patterns_white + p), uint8_t(0xFF << r));
            img.byte(uint16_t(pawn_file_patterns_black + p), uint8_t(0xFF >> (7 - r)));
            img.claim_ds(uint16_t(square_flag_table + p), 1, "pawn-colour weights");
            int w = r >= 1 && r <= 6 ? pawn_colour_weight[f] : 0;
            img.byte(uint16_t(square_flag_table + p), uint8_t((f + r) % 2 == 0 ? w : -w));
        }
    // The rows of a file mask's highest (White) and lowest (Black) pawn.
    img.claim_ds(pawn_mask_by_file, 0x80, "pawn_mask_by_file");
    for (int m = 0; m < 0x80; m += 2) {
        int high = 0, low = 0;
        if (m) {
            for (int r = 7; r >= 0; --r)
                if (m >> r & 1) {
                    high = r;
                    break;
                }
            for (int r = 0; r < 8; ++r)
                if (m >> r & 1) {
                    low = r;
                    break;
                }
        }
        img.byte(uint16_t(pawn_mask_by_file + m), uint8_t(0x20 * high));
        img.byte(uint16_t(pawn_mask_by_file + m + 1), uint8_t(0x20 * low));
    }
}

void build_code_operands(engine_image& img) {
    for (const inline_operand& op : inline_operands) {
        img.claim_ds(op.site, 2, "inline operands");
        img.byte(op.site, op.square64);
        img.byte(uint16_t(op.site + 1), uint8_t(op.value));
    }
}

void build_settings(engine_image& img) {
    img.claim_ds(piece_square_scores, piece_square_scores_end - piece_square_scores,
                 "piece_square_scores");
    img.claim_ds(data_0F10, 1, "data_0F10");
    img.claim_ds(null_move_reduction, 1, "null_move_reduction");
    img.claim_ds(search_parameter, 1, "search_parameter");
    img.byte(search_parameter, initial_search_parameter);
    img.claim_ds(material_balance_counts, 2, "material_balance_counts");
    // The two bytes below the white pawn masks: read as masks of the files
    // left of a, never written.
    img.claim_ds(pawn_file_masks - 1, 2, "pawn mask guards 0F32h, 0F33h");
    img.byte(pawn_file_masks - 1, 0);
    img.byte(pawn_file_masks, 0);
    img.claim_ds(data_0F5A, 1, "data_0F5A");
    img.claim_ds(king_shelter_masks, eval_result - king_shelter_masks,
                 "shelter masks, rook weight, null-move term, data_0F66, data_0F68");
    img.claim_ds(external_table_pointer, 4, "external_table_pointer");
    img.far_pointer(external_table_pointer, 0, 0);
}

// ---- checks -----------------------------------------------------------------------------

int8_t signed_at(const engine_image& img, uint16_t offset) { return int8_t(img.ds()[offset]); }

// The largest gain in source steps of one quiet move of a piece that moves
// by the given steps (sliding or not) on an empty board.
int largest_gain(const engine_image& img, uint16_t source, const std::vector<std::pair<int, int>>& steps,
                 bool slides) {
    int best = -1000;
    for (int from = 0; from < 64; ++from)
        for (auto [df, dr] : steps) {
            int f = from % 8 + df, r = from / 8 + dr;
            while (f >= 0 && f < 8 && r >= 0 && r < 8) {
                best = std::max(best, signed_at(img, uint16_t(source + 8 * r + f)) -
                                          signed_at(img, uint16_t(source + from)));
                if (!slides)
                    break;
                f += df, r += dr;
            }
        }
    return best;
}

void check_gains(const engine_image& img) {
    const std::vector<std::pair<int, int>> knight_steps = {{1, 2}, {2, 1}, {2, -1}, {1, -2},
                                                           {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    const std::vector<std::pair<int, int>> diagonal = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    const std::vector<std::pair<int, int>> straight = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    std::vector<std::pair<int, int>> both = diagonal;
    both.insert(both.end(), straight.begin(), straight.end());
    std::vector<std::pair<int, int>> king_moves = both;
    king_moves.push_back({2, 0});  // castling
    king_moves.push_back({-2, 0});
    struct {
        uint16_t source;
        const std::vector<std::pair<int, int>>& steps;
        bool slides;
        const char* name;
    } cases[] = {
        {knight_source, knight_steps, false, "knight"},
        {bishop_source, diagonal, true, "bishop"},
        {rook_source, straight, true, "rook"},
        {queen_source, both, true, "queen"},
        {king_source_middlegame, king_moves, false, "middlegame king"},
        {king_source_endgame, king_moves, false, "endgame king"},
        {lone_king_source, both, false, "lone king"},
        {lone_king_source_other, both, false, "lone king (other colour)"},
        {kbn_source, both, false, "strong king of the bishop and knight ending"},
        {kbn_source, knight_steps, false, "knight of the bishop and knight ending"},
        {kbn_source, diagonal, true, "bishop of the bishop and knight ending"},
    };
    for (const auto& c : cases)
        require(8 * largest_gain(img, c.source, c.steps, c.slides) < 0x80,
                std::string("one quiet ") + c.name + " move gains 80h units or more");
    // Pawn pushes with either passed-pawn table.
    for (uint16_t passed : {passed_source_middlegame, passed_source_endgame})
        for (int from = 8; from < 56; ++from)
            for (int to : {from + 8, from + 16}) {
                if (to == from + 16 && from >= 16)
                    continue;
                int gain = signed_at(img, uint16_t(pawn_source + to)) -
                           signed_at(img, uint16_t(pawn_source + from)) +
                           signed_at(img, uint16_t(passed + to)) - signed_at(img, uint16_t(passed + from));
                require(8 * gain < 0x80, "one pawn push gains 80h units or more");
            }
}

void check_material(const engine_image& img) {
    // Material words = row 0, so the root base carries the tables' material.
    for (const code_kind& c : all_codes()) {
        int entry = (c.white ? 0 : 6) + c.k;
        require(img.read_word(uint16_t(piece_material_values + c.code)) ==
                    img.read_word(uint16_t(piece_value_rows + 2 * entry)),
                "material word differs from row 0 of piece_value_rows");
        uint16_t base = img.read_word(uint16_t(piece_table_bases + 2 * entry));
        require(base == img.read_word(uint16_t(external_table_bases + 2 * entry)),
                "piece_table_bases: the two lists differ");
        require((base & 0x10) == (c.white ? 0 : 0x10) && base >= pawn_table && base <= king_table + 0x10,
                "piece_table_bases: a table of the other colour");
    }
    // The start position's material byte sum, far from B8h; the counters'
    // white byte cannot carry with nine queens.
    int sum = 0;
    static const int back_rank[8] = {rook, knight, bishop, queen, king, bishop, knight, rook};
    for (bool white : {true, false})
        for (int f = 0; f < 8; ++f)
            sum += img.ds()[uint16_t(piece_material_bytes + code_of(white, back_rank[f]))] +
                   img.ds()[uint16_t(piece_material_bytes + code_of(white, pawn))];
    require(sum == 0x78, "start position: material byte sum 78h");
    auto counter = [&](int k) { return img.ds()[uint16_t(piece_eval_counters + code_of(true, k))]; };
    require(9 * counter(queen) + 2 * (counter(rook) + counter(bishop) + counter(knight)) < 0x100,
            "piece_eval_counters: White's byte carries with nine queens");
}

// Tables of the move generation that the preparation reads.
void check_shared(const engine_image& img) {
    for (int r = -1; r <= 8; ++r)
        for (int f = 0; f < 8; ++f) {
            uint16_t p = pointer(f, r);
            require(img.ds()[uint16_t(square_rank_bit + p)] == (r >= 0 && r <= 7 ? 1 << r : 0),
                    "square_rank_bit: 1 << rank on the board, 0 on ranks -1 and 8");
            if (r >= 0 && r <= 7)
                require(img.read_word(uint16_t(square_file_table + p)) == f,
                        "square_file_table: the file of the square");
        }
    for (const code_kind& c : all_codes()) {
        uint16_t want = c.k == pawn   ? (c.white ? white_pawn_masks : black_pawn_masks)
                        : c.k == rook ? (c.white ? white_rook_masks : black_rook_masks)
                        : c.k == king ? 0x8000
                                      : 0;
        require(img.read_word(uint16_t(pawn_mask_base + c.code)) == want,
                "pawn_mask_base: pawn and rook masks, kings 8000h");
    }
    // The preparation takes these two signatures as the bishop and knight
    // ending.
    auto w = [&](int code) { return img.read_word(uint16_t(material_signature_table + code)); };
    require(uint16_t(-(w(0x1E) + w(0x18) + w(0x16) + w(0x2E))) == kbn_white_signature,
            "material_signature_table: White's king, bishop and knight against the king");
    require(uint16_t(-(w(0x2E) + w(0x28) + w(0x26) + w(0x1E))) == kbn_black_signature,
            "material_signature_table: Black's king, bishop and knight against the king");
}

}  // namespace

void build_eval_tables(engine_image& img) {
    build_sources(img);
    build_patterns(img);
    build_per_code(img);
    build_values(img);
    build_per_square(img);
    build_code_operands(img);
    build_settings(img);
    check_gains(img);
    check_material(img);
}

void check_eval_tables(const engine_image& img) {
    check_shared(img);
    require(img.ds()[pawn_file_masks] == 0 && img.ds()[pawn_file_masks - 1] == 0,
            "pawn mask guards 0F32h and 0F33h must be 0");
}
