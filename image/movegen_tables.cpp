// The move generation's tables: square-pointer differences (attack vectors,
// unit steps, check classes), the per-code masks and dispatch words of the
// generators and of make_move, and the per-square file, rank, castling and
// file-mask tables that the evaluation shares. Everything is derived from
// the geometry of the board and the rules of the pieces; the generator
// asserts the rules that the engine's routines rely on.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "image/image.h"

using namespace layout;

static_assert(attack_vector_table - 0x400 == step_vector_table,
              "the attack tests read the step entry at [BP + X - 400h]");
static_assert(check_vector_table - 0x242 == attack_vector_table &&
                  check_vector_table - 0x642 == step_vector_table,
              "the check generator reads both vector tables from its check_vector_table base");
static_assert(table_4F9C + 2 * first_line_class == king_steps,
              "king_steps are the words of table_4F9C for the line classes");

namespace {

// ---- geometry ----------------------------------------------------------------

uint16_t square_pointer(int rank, int file) { return uint16_t(board_a1 + 0x20 * rank + 2 * file); }
int sign(int v) { return (v > 0) - (v < 0); }

// A square-pointer difference as the rank and file difference that a pair
// of board squares forms; not valid when no pair forms it.
struct offset {
    int dr = 0, df = 0;
    bool valid = false;
};

offset decompose(int d) {
    offset o;
    if (d & 1)
        return o;
    int h = d / 2;  // 10h x dr + df
    o.df = ((h % 16) + 16 + 8) % 16 - 8;
    o.dr = (h - o.df) / 16;
    o.valid = o.df != -8 && o.dr >= -7 && o.dr <= 7 && (o.dr != 0 || o.df != 0);
    return o;
}

int distance(offset o) { return std::max(std::abs(o.dr), std::abs(o.df)); }
bool on_line(offset o) {
    return o.valid && (o.dr == 0 || o.df == 0 || std::abs(o.dr) == std::abs(o.df));
}
bool knight_step(offset o) {
    int a = std::abs(o.dr), b = std::abs(o.df);
    return o.valid && ((a == 1 && b == 2) || (a == 2 && b == 1));
}
// The unit step from T towards X on the line of d = X - T, else 0.
int unit_step(offset o) { return on_line(o) ? 0x20 * sign(o.dr) + 2 * sign(o.df) : 0; }

// The four axes through a square, each walked in its positive step first:
// rank (+2), file (+20h), diagonal (+22h), anti-diagonal (+1Eh). The line
// class c = 4 + 2 x axis + (step negative): ranks and files get c = 4..7
// (bit 2), diagonals c = 8..11 (bit 3).
const int axis_steps[4] = {2, 0x20, 0x22, 0x1E};
const uint8_t axis_check_bits[4] = {check_rank_axis, check_file_axis, check_diagonal_axis,
                                    check_anti_diagonal_axis};

int line_class(int step) {
    for (int a = 0; a < 4; ++a) {
        if (step == axis_steps[a])
            return first_line_class + 2 * a;
        if (step == -axis_steps[a])
            return first_line_class + 2 * a + 1;
    }
    return 0;
}
int class_step(int c) {
    int a = (c - first_line_class) / 2;
    return (c - first_line_class) % 2 ? -axis_steps[a] : axis_steps[a];
}

uint16_t attack_vector(int d) {
    offset o = decompose(d);
    if (!o.valid)
        return 0;
    uint16_t v = 0;
    if (on_line(o)) {
        v |= uint16_t(line_class(unit_step(o)));
        if (distance(o) == 1)
            v |= vector_adjacent | vector_contact;
    }
    if (knight_step(o))
        v |= vector_knight | vector_contact;
    if (distance(o) == 1 && o.df != 0 && o.dr != 0) {
        // A pawn on X below T (d = -1Eh, -22h) is a white pawn's capture
        // onto T; above T a black pawn's.
        if (o.dr < 0)
            v |= vector_white_pawn_attack | vector_white_diagonal;
        else
            v |= vector_black_pawn_attack | vector_black_diagonal;
    }
    if (o.df == 0) {
        if (o.dr == -1)
            v |= vector_white_push;
        if (o.dr == 1)
            v |= vector_black_push;
        if (o.dr == -2)
            v |= vector_white_double;
        if (o.dr == 2)
            v |= vector_black_double;
    }
    if (o.dr == 0 && std::abs(o.df) == 2)
        v |= vector_castling;
    return v;
}

// check_vector_table[T - K]: the axis through K that holds T, and the
// classes of check a piece on T gives to K.
uint8_t check_vector(int d) {
    offset o = decompose(d);
    if (!o.valid)
        return 0;
    uint8_t v = 0;
    if (o.dr == 0)
        v |= check_rank_axis;
    else if (o.df == 0)
        v |= check_file_axis;
    else if (o.dr == o.df)
        v |= check_diagonal_axis;
    else if (o.dr == -o.df)
        v |= check_anti_diagonal_axis;
    else
        v |= 0xF0;
    if (o.dr == 0 || o.df == 0)
        v |= check_orthogonal;
    if (std::abs(o.dr) == std::abs(o.df))
        v |= check_diagonal;
    if (knight_step(o))
        v |= check_knight;
    if (std::abs(o.dr) == 1 && std::abs(o.df) == 1)
        v |= check_pawn;
    return v;
}

// ---- pieces -------------------------------------------------------------------

enum kind { pawn0, pawn1, pawn2, knight, bishop, rook, queen, king };
constexpr uint8_t white = 0x10, black = 0x20;
uint8_t code_of(uint8_t colour, int k) { return uint8_t(colour + 2 * k); }
int kind_of(int code) { return (code & 0x0E) >> 1; }
bool is_white(int code) { return (code & 0x30) == white; }
bool is_pawn(int code) { return kind_of(code) <= pawn2; }

// The pawn kind that the engine's code expects on a rank counted from the
// pawn's own side: 0 on the start rank (the only pawns that step twice), 2
// on the rank before promotion, 1 between.
int pawn_kind_on(int own_rank) { return own_rank <= 1 ? pawn0 : own_rank >= 6 ? pawn2 : pawn1; }
uint8_t pawn_code_on(uint8_t colour, int rank) {
    return code_of(colour, pawn_kind_on(colour == white ? rank : 7 - rank));
}
uint8_t start_pawn(uint8_t colour) { return pawn_code_on(colour, colour == white ? 1 : 6); }
uint8_t promoting_pawn(uint8_t colour) { return pawn_code_on(colour, colour == white ? 6 : 1); }

uint16_t slider_bits(int k) {
    switch (k) {
    case bishop: return vector_diagonal;
    case rook: return vector_orthogonal;
    case queen: return vector_diagonal | vector_orthogonal;
    default: return 0;
    }
}
uint16_t pawn_attack_bit(int code) {
    return is_white(code) ? vector_white_pawn_attack : vector_black_pawn_attack;
}

// What a piece of this code attacks on T (captures, checks by contact or
// along a free line): the attack mask (4ED4h).
uint16_t attack_mask(int code) {
    int k = kind_of(code);
    if (is_pawn(code))
        return pawn_attack_bit(code);
    if (k == knight)
        return vector_knight;
    if (k == king)
        return vector_adjacent;
    return slider_bits(k);
}
// The same without the king: the king never gives check.
uint16_t check_mask(int code) { return kind_of(code) == king ? 0 : attack_mask(code); }
// Moving onto an empty T, the king left out (is_square_attacked).
uint16_t attacker_mask(int code) {
    int k = kind_of(code);
    bool w = is_white(code);
    if (is_pawn(code)) {
        uint16_t m = w ? vector_white_push : vector_black_push;
        if (k == pawn0)
            m |= w ? vector_white_double : vector_black_double;
        return m;
    }
    return k == king ? 0 : attack_mask(code);
}
// The moves onto an empty T that validate_move accepts; bit 15 carries the
// contact bit into its decode.
uint16_t move_mask(int code) {
    int k = kind_of(code);
    bool w = is_white(code);
    if (is_pawn(code))
        return uint16_t(vector_contact | attacker_mask(code) |
                        (w ? vector_white_diagonal : vector_black_diagonal));
    if (k == king)
        return vector_contact | vector_castling | vector_adjacent;
    return uint16_t(vector_contact | attack_mask(code));
}
uint16_t capture_mask(int code) { return uint16_t(vector_contact | attack_mask(code)); }
// validate_move_ep: a pawn's step or its diagonal onto the passed square.
uint16_t en_passant_mask(int code) {
    if (!is_pawn(code))
        return 0;
    return is_white(code) ? vector_white_push | vector_white_diagonal
                          : vector_black_push | vector_black_diagonal;
}
uint16_t line_mask(int code) { return slider_bits(kind_of(code)); }

uint8_t check_classes(int code) {
    switch (kind_of(code)) {
    case knight: return check_knight;
    case bishop: return check_diagonal;
    case rook: return check_orthogonal;
    case queen: return check_orthogonal | check_diagonal;
    case king: return 0;
    default: return check_pawn;
    }
}

// Value classes compared by the exchange test and the extension test:
// pawns 1, minor pieces 3 alike, rook 5, queen 9, king above all.
uint8_t value_class(int code) {
    static const uint8_t by_kind[8] = {1, 1, 1, 3, 3, 5, 9, 15};
    return by_kind[kind_of(code)];
}

// Generator sections by code.
uint16_t capture_section(int code) {
    uint8_t colour = uint8_t(code & 0x30);
    switch (kind_of(code)) {
    case knight: return capture_section_knight;
    case bishop: return capture_section_bishop;
    case rook: return capture_section_rook;
    case queen: return capture_section_queen;
    case king: return capture_section_king;
    default:
        if (colour == white)
            return code == promoting_pawn(white) ? capture_section_white_promotion
                                                 : capture_section_white_pawn;
        return code == promoting_pawn(black) ? capture_section_black_promotion
                                             : capture_section_black_pawn;
    }
}
uint16_t quiet_section(int code) {
    uint8_t colour = uint8_t(code & 0x30);
    switch (kind_of(code)) {
    case knight: return quiet_section_knight;
    case bishop:
    case queen: return quiet_section_bishop_queen;
    case rook: return quiet_section_rook;
    case king: return quiet_section_king;
    default:
        // The promoting pawn's push is a capture-generator move.
        if (code == promoting_pawn(colour))
            return quiet_section_none;
        if (colour == white)
            return code == start_pawn(white) ? quiet_section_white_start : quiet_section_white_pawn;
        return code == start_pawn(black) ? quiet_section_black_start : quiet_section_black_pawn;
    }
}
uint16_t check_section(int code) {
    uint8_t colour = uint8_t(code & 0x30);
    switch (kind_of(code)) {
    case knight: return check_section_knight;
    case bishop: return check_section_bishop;
    case rook: return check_section_rook;
    case queen: return check_section_queen;
    case king: return check_section_king;
    default:
        if (colour == white)
            return code == start_pawn(white)       ? check_section_white_start
                   : code == promoting_pawn(white) ? check_section_white_promotion
                                                   : check_section_white_pawn;
        return code == start_pawn(black)       ? check_section_black_start
               : code == promoting_pawn(black) ? check_section_black_promotion
                                               : check_section_black_pawn;
    }
}

// make_dispatch_tables: the handler entries of the evaluation.
struct handlers {
    uint16_t take_away, put, capture;
};
handlers handlers_of(int code) {
    bool w = is_white(code);
    uint16_t knight_entry = w ? put_knight_white : put_knight_black;
    switch (kind_of(code)) {
    case knight: return {knight_entry, knight_entry, knight_entry};
    case bishop: {
        uint16_t e = w ? put_bishop_white : put_bishop_black;
        return {e, e, e};
    }
    case queen: {
        uint16_t e = w ? put_queen_white : put_queen_black;
        return {e, e, e};
    }
    case rook: {
        uint16_t r = w ? remove_rook_white : remove_rook_black;
        return {r, w ? put_rook_white : put_rook_black, r};
    }
    case king: {
        // Kings are never captured; no capture entry exists, and the
        // knight's stateless entry stands in the word.
        uint16_t e = w ? put_king_white : put_king_black;
        return {e, e, knight_entry};
    }
    default: {
        uint16_t take = w ? remove_pawn_white : remove_pawn_black;
        uint16_t put = code == promoting_pawn(w ? white : black)
                           ? (w ? put_piece_white : put_piece_black)
                           : (w ? put_pawn_white : put_pawn_black);
        return {take, put, take};
    }
    }
}

// Material signature: -W per piece. Pawns count in the high byte (white
// the low nibble, black the high one), pieces in the low byte; with at
// most two of each kind every non-pawn material gives its own low byte,
// with no carry into the pawn count.
uint16_t signature_word(int code) {
    // -W of a white / black piece by kind: knight, bishop, rook, queen.
    static const uint8_t white_weight[4] = {0x07, 0x0D, 0x10, 0x18};
    static const uint8_t black_weight[4] = {0x0B, 0x11, 0x10, 0x19};
    int k = kind_of(code);
    bool w = is_white(code);
    if (is_pawn(code))
        return w ? 0xFF00 : 0xF000;
    if (k == king)
        return 0;
    return uint16_t(-(w ? white_weight : black_weight)[k - knight]);
}

// ---- claims --------------------------------------------------------------------

template <class F>
void for_board_squares(F f) {
    for (int r = 0; r < 8; ++r)
        for (int file = 0; file < 8; ++file)
            f(r, file, square_pointer(r, file));
}

void claim_square_words(engine_image& img, uint16_t base, const std::string& name) {
    for_board_squares([&](int, int, uint16_t p) { img.claim_ds(uint16_t(base + p), 2, name); });
}
void claim_square_bytes(engine_image& img, uint16_t base, const std::string& name) {
    for_board_squares([&](int, int, uint16_t p) { img.claim_ds(uint16_t(base + p), 1, name); });
}
// Codes 10h-2Eh of a per-code word table.
void claim_code_words(engine_image& img, uint16_t base, const std::string& name) {
    img.claim_ds(uint16_t(base + 0x10), 0x20, name);
}
template <class F>
void for_codes(F f) {
    for (int code = 0x10; code <= 0x2E; code += 2)
        f(code);
}

// ---- the parts -------------------------------------------------------------------

void build_square_tables(engine_image& img) {
    claim_square_words(img, square_file_table, "square_file_table");
    claim_square_bytes(img, square_rank_bit, "square_rank_bit");
    // The rows beyond the board that the pawn handlers read one rank ahead.
    for (int f = 0; f < 8; ++f)
        for (int r : {-1, 8})
            img.claim_ds(uint16_t(square_rank_bit + square_pointer(r, f)), 1,
                         "square_rank_bit (off the board)");
    claim_square_words(img, castling_mask_table, "castling_mask_table");
    claim_square_bytes(img, uint16_t(square_flag_table + 1), "square_flag_table (castling)");

    for_board_squares([&](int r, int f, uint16_t p) {
        img.word(uint16_t(square_file_table + p), uint16_t(f));
        img.byte(uint16_t(square_rank_bit + p), uint8_t(1 << r));
        // The rights that a move from or to this square ends: a rook's
        // corner or a king's home square.
        uint8_t lost = 0;
        if (p == square_a1) lost = castle_a1;
        if (p == square_h1) lost = castle_h1;
        if (p == square_e1) lost = castle_a1 | castle_h1;
        if (p == square_a8) lost = castle_a8;
        if (p == square_h8) lost = castle_h8;
        if (p == square_e8) lost = castle_a8 | castle_h8;
        // High byte 80h: sign-extended and rotated into ECX it keeps CL and
        // CH, ANDs the rights with the low byte, clears the search flags
        // 24-30 and keeps the low-material bit 31.
        img.word(uint16_t(castling_mask_table + p), uint16_t(0x8000 | (0xFF & ~lost)));
        // The colour bit that CH carries for the side whose king castles
        // from here (A0h White to move, 90h Black).
        uint8_t castles = p == square_e1 ? (white_to_move & 0x30) : p == square_e8 ? (black_to_move & 0x30) : 0;
        img.byte(uint16_t(square_flag_table + 1 + p), castles);
    });
    for (int f = 0; f < 8; ++f)
        for (int r : {-1, 8})
            img.byte(uint16_t(square_rank_bit + square_pointer(r, f)), 0);

    // The castling tests read the rights through CH: king side AND CH,
    // queen side (rights << 2) AND 30h AND CH.
    require((castle_h1 & white_to_move & 0x30) && !(castle_h1 & black_to_move & 0x30) &&
                (castle_h8 & black_to_move & 0x30) && !(castle_h8 & white_to_move & 0x30),
            "castling rights: the king-side bits must be the colour bits of CH");
    require(((castle_a1 << 2) & 0x30) == (castle_h1 & 0x30) &&
                ((castle_a8 << 2) & 0x30) == (castle_h8 & 0x30),
            "castling rights: the queen-side bits shifted by 2 must be the king-side bits");
    require(((castle_a1 | castle_h1 | castle_a8 | castle_h8) == all_castling_rights),
            "castling rights: four bits, 3Ch together");
}

void build_dispatch_tables(engine_image& img) {
    claim_code_words(img, take_away_dispatch, "make_dispatch_tables (take-away)");
    claim_code_words(img, put_dispatch, "make_dispatch_tables (put)");
    claim_code_words(img, capture_handler_dispatch, "make_dispatch_tables (capture)");
    claim_code_words(img, capture_dispatch_table, "capture_dispatch_table");
    claim_code_words(img, quiet_dispatch_table, "quiet_dispatch_table");
    claim_code_words(img, check_dispatch_table, "check_dispatch_table");
    for_codes([&](int code) {
        handlers h = handlers_of(code);
        img.word(uint16_t(take_away_dispatch + code), h.take_away);
        img.word(uint16_t(put_dispatch + code), h.put);
        img.word(uint16_t(capture_handler_dispatch + code), h.capture);
        img.word(uint16_t(capture_dispatch_table + code), capture_section(code));
        img.word(uint16_t(quiet_dispatch_table + code), quiet_section(code));
        img.word(uint16_t(check_dispatch_table + code), check_section(code));
    });
    // Every section and every pawn stage has its code; the empty check
    // section is reached by none.
    std::set<uint16_t> checks;
    for_codes([&](int code) { checks.insert(check_section(code)); });
    require(checks.size() == 11 && !checks.count(check_section_none),
            "check_dispatch_table: eleven sections, the empty one unused");
    for (uint8_t colour : {white, black})
        require(start_pawn(colour) != promoting_pawn(colour) &&
                    start_pawn(colour) != code_of(colour, pawn1) &&
                    promoting_pawn(colour) != code_of(colour, pawn1),
                "pawn stages: three codes per colour");
}

void build_piece_masks(engine_image& img) {
    claim_code_words(img, attacker_mask_table, "attacker_mask_table");
    img.claim_ds(attack_mask_table, 2, "attack mask of the empty word");
    for (uint16_t base : {attack_mask_table, check_mask_table, move_mask_table,
                          capture_mask_table, en_passant_mask_table})
        claim_code_words(img, base, "piece_mask_tables");
    for (int code = 0x10; code <= 0x2E; code += 2)
        img.claim_ds(uint16_t(piece_value_class + code), 1, "piece_value_class");
    img.claim_ds(king_steps, 0x10, "king_steps");
    claim_code_words(img, line_mask_table, "piece_mask_tables (line)");
    claim_code_words(img, gives_check_mask_table, "piece_mask_tables (gives check)");
    img.claim_ds(exchange_promotion_class, 1, "piece_value_class of a promotion push");

    // The exchange test lifts the mover and reads its square word 0 as a code.
    img.word(attack_mask_table, 0);
    for_codes([&](int code) {
        img.word(uint16_t(attacker_mask_table + code), attacker_mask(code));
        img.word(uint16_t(attack_mask_table + code), attack_mask(code));
        img.word(uint16_t(check_mask_table + code), check_mask(code));
        img.word(uint16_t(move_mask_table + code), move_mask(code));
        img.word(uint16_t(capture_mask_table + code), capture_mask(code));
        img.word(uint16_t(en_passant_mask_table + code), en_passant_mask(code));
        img.word(uint16_t(line_mask_table + code), line_mask(code));
        img.word(uint16_t(gives_check_mask_table + code), check_mask(code));
        img.byte(uint16_t(piece_value_class + code), value_class(code));
    });
    img.byte(exchange_promotion_class, 0);  // a promotion push captures nothing
    for (int c = first_line_class; c <= last_line_class; ++c)
        img.word(uint16_t(table_4F9C + 2 * c), uint16_t(class_step(c)));

    for_codes([&](int code) {
        const std::string at = " (code " + std::to_string(code) + ")";
        // Bit 15 only where validate_move decodes it; every other reader
        // would take it for a match.
        for (uint16_t m : {attacker_mask(code), attack_mask(code), check_mask(code),
                           en_passant_mask(code), line_mask(code)})
            require(!(m & vector_contact) && !(m & 0x0003),
                    "piece masks: bit 15 or bits 0-1 in a mask" + at);
        require((move_mask(code) & vector_contact) && (capture_mask(code) & vector_contact) &&
                    !(move_mask(code) & 0x0003) && !(capture_mask(code) & 0x0003),
                "move and capture masks carry bit 15 and no direction bits" + at);
        require(!(check_mask(code) & 0xFF00), "check mask: high byte 0" + at);
        require(is_pawn(code) || en_passant_mask(code) == 0,
                "en passant masks: 0 for every piece but the pawns" + at);
        require(value_class(code) < 0x80, "piece_value_class below 80h" + at);
    });
    require(value_class(code_of(white, knight)) == value_class(code_of(white, bishop)),
            "piece_value_class: knight and bishop alike");
}

void build_vector_tables(engine_image& img) {
    img.claim_ds(uint16_t(step_vector_table - 0xEE), 2 * 0xEE + 2, "step_vector_table");
    img.claim_ds(zero_vector_area, zero_vector_area_end - zero_vector_area, "zero vector area");
    img.claim_ds(uint16_t(attack_vector_table - 0xEE), 2 * 0xEE + 2, "attack_vector_table");
    require(uint16_t(step_vector_table + 0xEE + 2) == zero_vector_area &&
                uint16_t(attack_vector_table - 0xEE) == zero_vector_area_end,
            "vector tables: the zero area joins them");
    // Captured slots (square 0) read 54F4h - T for every target; the null
    // move's target 332h reads 53C2h upwards.
    require(uint16_t(attack_vector_table - board_h8) >= zero_vector_area &&
                uint16_t(attack_vector_table - board_a1 + 2) <= zero_vector_area_end &&
                uint16_t(attack_vector_table - 0x332 + board_a1) >= zero_vector_area,
            "zero vector area: the entries of captured slots and of the null move");
    for (uint16_t o = zero_vector_area; o < zero_vector_area_end; ++o)
        img.byte(o, 0);

    int lines = 0, vectors = 0;
    for (int d = -0xEE; d <= 0xEE; d += 2) {
        offset o = decompose(d);
        uint16_t v = attack_vector(d);
        int u = unit_step(o);
        img.word(uint16_t(step_vector_table + d), uint16_t(u));
        img.word(uint16_t(attack_vector_table + d), v);
        lines += u != 0;
        vectors += v != 0;
        const std::string at = " (d = " + std::to_string(d) + ")";
        if (u) {
            int c = v & vector_line_class;
            require(c >= first_line_class && c <= last_line_class,
                    "attack vector: line class 4..11" + at);
            require(class_step(c) == u, "table_4F9C[c] must be the line's unit step" + at);
            require(((c & vector_orthogonal) != 0) == (o.dr == 0 || o.df == 0) &&
                        ((c & vector_diagonal) != 0) == (o.dr != 0 && o.df != 0),
                    "line class: bit 2 ranks and files, bit 3 diagonals" + at);
            if (distance(o) >= 2)
                require((v & 0xFF) == c, "distant line: the low byte is the class alone" + at);
        } else {
            require((v & vector_line_class) == 0, "no line class off the lines" + at);
        }
        if (v & vector_contact)
            require(v & (vector_adjacent | vector_knight), "contact entry without 30h" + at);
        if (!o.valid)
            require(v == 0 && u == 0, "no pair of squares forms this difference" + at);
    }
    require(lines == 56 && vectors == 64, "vector tables: 56 lines, 64 vectors");
    require(attack_vector(0) == 0, "attack vector of 0");
}

void build_check_tables(engine_image& img) {
    for (int d = -0x130; d <= 0x130; d += 2)
        img.claim_ds(uint16_t(check_vector_table + d), 1, "check_vector_table");
    img.claim_ds(check_discovery_masks, 12, "check_mask_tables (discovery)");
    for_codes([&](int code) {
        img.claim_ds(uint16_t(check_mask_tables + code), 1, "check_mask_tables (codes)");
    });

    for (int d = -0x130; d <= 0x130; d += 2)
        img.byte(uint16_t(check_vector_table + d), check_vector(d));
    // A piece between K and an own line piece on axis a uncovers a check
    // by moving to a square on any other axis (or none).
    for (int c = 0; c < 12; ++c) {
        uint8_t disc = 0;
        if (c >= first_line_class)
            disc = uint8_t(0xF0 & ~axis_check_bits[(c - first_line_class) / 2]);
        img.byte(uint16_t(check_discovery_masks + c), disc);
    }
    for_codes([&](int code) { img.byte(uint16_t(check_mask_tables + code), check_classes(code)); });
    require(check_mask_tables + 0x10 == check_discovery_masks + 12,
            "check_mask_tables: the codes follow the discovery bytes of c = 0..11");

    // The path test of the slider sections walks from T towards K while the
    // masked byte is below 0Ch: it must then be on a line through K.
    std::vector<uint8_t> masks;
    for (uint8_t m : {check_orthogonal, check_diagonal, uint8_t(check_orthogonal | check_diagonal)}) {
        masks.push_back(m);
        for (int c = first_line_class; c <= last_line_class; ++c)
            masks.push_back(uint8_t(m | img.ds()[check_discovery_masks + c]));
    }
    for_board_squares([&](int, int, uint16_t k) {
        for_board_squares([&](int, int, uint16_t t) {
            if (t == k)
                return;
            int d = t - k;
            for (uint8_t m : masks) {
                uint8_t v = uint8_t(check_vector(d) & m);
                if (v == 0 || v >= 0x0C)
                    continue;
                int u = unit_step(decompose(d));
                require(u != 0, "check_vector_table: a masked class below 0Ch off the lines");
                int y = t, steps = 0;
                while (y != k && steps < 8) {
                    y -= u;
                    ++steps;
                }
                require(y == k, "check_vector_table: the path walk must reach K");
            }
        });
    });
}

void build_material_tables(engine_image& img) {
    claim_code_words(img, material_signature_table, "material_signature_table");
    claim_code_words(img, pawn_mask_base, "pawn_mask_base");
    img.claim_ds(eval_routine_table, 0x200, "eval_routine_table");

    for_codes([&](int code) {
        img.word(uint16_t(material_signature_table + code), signature_word(code));
        uint16_t base = 0;
        bool w = is_white(code);
        if (is_pawn(code))
            base = w ? white_pawn_masks : black_pawn_masks;
        else if (kind_of(code) == rook)
            base = w ? white_rook_masks : black_rook_masks;
        else if (kind_of(code) == king)
            base = king_mask_base;  // unmake_move tells the king by bit 15
        img.word(uint16_t(pawn_mask_base + code), base);
    });

    // Every material with at most two of each piece kind per side: its
    // non-pawn low byte, and whether it is one side's lone minor (a knight,
    // a bishop or two knights) against nothing.
    const int kinds[4] = {knight, bishop, rook, queen};
    std::map<int, std::set<int>> classes_of_low_byte;  // 0 bare, 1 white minor, 2 black minor, 3 other
    for (int n = 0; n < 6561; ++n) {
        int count[2][4], rest = n;
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < 4; ++k) {
                count[s][k] = rest % 3;
                rest /= 3;
            }
        int sum = 0, pieces[2] = {0, 0};
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < 4; ++k) {
                sum += count[s][k] * uint16_t(-signature_word(code_of(s ? black : white, kinds[k])));
                pieces[s] += count[s][k];
            }
        auto lone_minor = [&](int s) {
            return pieces[1 - s] == 0 && count[s][2] == 0 && count[s][3] == 0 &&
                   ((count[s][0] == 1 && count[s][1] == 0) || (count[s][0] == 0 && count[s][1] == 1) ||
                    (count[s][0] == 2 && count[s][1] == 0));
        };
        int cls = pieces[0] + pieces[1] == 0 ? 0 : lone_minor(0) ? 1 : lone_minor(1) ? 2 : 3;
        classes_of_low_byte[sum & 0xFF].insert(cls);
    }
    for (int n = 0; n < 256; ++n) {
        uint16_t routine = routine_C3A1;  // the plain incremental score
        auto it = classes_of_low_byte.find(n);
        if (it != classes_of_low_byte.end() && it->second.size() == 1) {
            int cls = *it->second.begin();
            if (cls == 0)
                routine = routine_C274;  // kings and pawns
            else if (cls == 1)
                routine = routine_C34F;  // White's lone minor: no win without pawns
            else if (cls == 2)
                routine = routine_C38B;
        }
        img.word(uint16_t(eval_routine_table + 2 * n), routine);
    }

    // The signature's forced words and the design's properties.
    require(classes_of_low_byte[0] == std::set<int>{0},
            "material signature: low byte 0 only without pieces");
    for (auto& [low, cls] : classes_of_low_byte)
        if (cls.count(1) || cls.count(2))
            require(cls.size() == 1, "material signature: a lone minor shares its low byte");
    int full = 0;
    for (uint8_t colour : {white, black})
        for (int k : kinds)
            full += (k == queen ? 1 : 2) * uint16_t(-signature_word(code_of(colour, k)));
    require(full == 0xD1, "material signature: the start material sums to D1h");
    require(uint16_t(-signature_word(code_of(white, bishop)) - signature_word(code_of(white, knight))) ==
                    0x14 &&
                uint16_t(-signature_word(code_of(black, bishop)) - signature_word(code_of(black, knight))) ==
                    0x1C,
            "material signature: 14h is White's and 1Ch Black's bishop and knight");
    static const uint16_t allowed[] = {routine_C3A1, routine_C274, routine_C34F, routine_C38B,
                                       routine_C365, routine_C375, store_eval_and_test_check};
    for (int n = 0; n < 256; ++n) {
        uint16_t w = img.read_word(uint16_t(eval_routine_table + 2 * n));
        require(std::find(std::begin(allowed), std::end(allowed), w) != std::end(allowed),
                "eval_routine_table: a routine the table may name");
    }
}

}  // namespace

void build_movegen_tables(engine_image& img) {
    build_square_tables(img);
    build_dispatch_tables(img);
    build_piece_masks(img);
    build_vector_tables(img);
    build_check_tables(img);
    build_material_tables(img);
}

void check_movegen_tables(const engine_image& img) {
    const uint8_t* ds = img.ds();
    // Each pawn stage is dispatched by the code the board gives on its rank.
    for (int f = 0; f < 8; ++f)
        for (int r = 0; r < 8; ++r) {
            uint16_t p = square_pointer(r, f);
            for (uint8_t colour : {white, black}) {
                uint16_t table = colour == white ? pawn_code_by_square_white : pawn_code_by_square_black;
                require(ds[table + p] == pawn_code_on(colour, r),
                        "pawn_code_by_square: the pawn stages of the generators' dispatch");
            }
        }
}
