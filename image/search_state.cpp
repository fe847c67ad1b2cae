// What the search reads before it writes it: the update cases of the line
// table, the frame's move pairs (0200h, which validate_move refuses) and
// recorded moves (FFFFh), the empty saved line and line table, the bounds,
// the excluded-move count; and, in the final pass, the rules of the
// neighbours' tables that the search's code relies on.
#include <cstdlib>
#include <string>

#include "engine/engine_blocks.h"
#include "image/image.h"

using namespace layout;

namespace {

bool is_engine_key(uint16_t ip) {
    uint32_t key = uint32_t(engine_segment) << 16 | ip;
    for (size_t i = 0; i < engine_blocks.entry_count; ++i)
        if (engine_blocks.keys[i] == key)
            return true;
    return false;
}

void build_pv_update_targets(engine_image& img) {
    static_assert(pv_update_targets + 4 * saved_line_moves - 2 == initial_back_rank,
                  "pv_update_targets ends where initial_back_rank begins");
    img.claim_ds(pv_update_targets, 4 * saved_line_moves - 2, "pv_update_targets");
    for (int p = 0; p < saved_line_moves; ++p) {
        img.word(uint16_t(pv_update_targets + 4 * p), pv_update_cases[p]);
        if (p + 1 < saved_line_moves)
            img.word(uint16_t(pv_update_targets + 4 * p + 2), 0);
    }
}

// The frame as the first search finds it.
void build_frame_start(engine_image& img) {
    // Ply 1's grandparent pair and every best move, hash move and killer:
    // a1 to a1, which validate_move refuses (0000h would make it read the
    // mailbox at DS:0000h as a square).
    img.claim_ds(ply_field_17AC - 4, ply_bounds - (ply_field_17AC - 4), "frame move pairs");
    for (uint16_t o = uint16_t(ply_field_17AC - 4); o < ply_bounds; o += 2)
        img.word(o, no_move_square);
    for (int p = 0; p < 64; ++p) {
        uint16_t o = uint16_t(ply_current_move + 4 * p);
        img.claim_ds(o, 2, "ply_current_move");
        img.word(o, no_recorded_move);
    }
    require(uint16_t(ply_current_move + 4 * 64) == ply_list_ends,
            "ply_current_move: plies 0-63 below the list ends");
    img.claim_ds(pv_table, pv_table_end - pv_table, "pv_table");
    for (uint16_t o = pv_table; o < pv_table_end; o += 2)
        img.word(o, pv_line_end);
    require(pv_row(7) + 2 == pv_table_end, "pv_table: eight rows of 8 down to 1 words");
    img.claim_ds(prev_pv_moves, 4 * saved_line_moves, "prev_pv_moves");
    require(prev_pv_moves + 4 * saved_line_moves == pv_table,
            "prev_pv_moves: ten moves, the eleventh slot is the line table's first word");
    for (int p = 0; p < saved_line_moves; ++p) {
        img.word(uint16_t(prev_pv_moves + 4 * p), pv_line_end);
        img.word(uint16_t(prev_pv_moves + 4 * p + 2), 0);
    }
    // Read by the repetition test of plies 1 and 2, never written.
    img.claim_ds(start_last_move + 6, 2, "the word after start_last_move");
    img.word(uint16_t(start_last_move + 6), 0);
    img.claim_ds(ply_bounds, 2, "ply_bounds of ply 0");
    img.claim_ds(ply_bounds + 4, 2, "alpha of ply 0");
    img.word(ply_bounds, 0);
    img.word(uint16_t(ply_bounds + 4), 0);
    img.claim_ds(excluded_root_count, 2, "excluded_root_count");
    img.word(excluded_root_count, 0);
}

// ---- the neighbours' tables as the search reads them ----------------------

// A square-pointer difference as rank and file steps of a pair of board
// squares (valid only when such a pair exists).
struct step_pair {
    int dr = 0, df = 0;
    bool valid = false;
};
step_pair split(int d) {
    step_pair s;
    for (int dr = -7; dr <= 7; ++dr)
        for (int df = -7; df <= 7; ++df)
            if ((dr || df) && 0x20 * dr + 2 * df == d)
                s = {dr, df, true};
    return s;
}

// The castling rights compute_castling_rights takes away when a square's
// piece is not at home, and record_game_move when a move leaves or reaches
// the square: the rook corners and the kings' squares.
uint8_t rights_of_square(int rank, int file) {
    if (rank == 0)
        return file == 0 ? castle_a1 : file == 7 ? castle_h1 : file == 4 ? castle_a1 | castle_h1 : 0;
    if (rank == 7)
        return file == 0 ? castle_a8 : file == 7 ? castle_h8 : file == 4 ? castle_a8 | castle_h8 : 0;
    return 0;
}

void check_castling_masks(const engine_image& img) {
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            uint16_t w = img.read_word(uint16_t(castling_mask_table + board_a1 + 0x20 * r + 2 * f));
            require((w >> 8) == 0x80,
                    "castling_mask_table: high byte 80h (the child set-ups keep CL, CH and ECX "
                    "bit 31 and clear bits 24-30)");
            require((w & 0xFF) == uint8_t(~rights_of_square(r, f)),
                    "castling_mask_table: the low byte takes the rights that "
                    "compute_castling_rights ties to the square");
        }
}

void check_vectors(const engine_image& img) {
    require(img.read_word(attack_vector_table) == 0, "attack_vector_table[0] = 0");
    for (int d = -0xEE; d <= 0xEE; d += 2) {
        if (d == 0)
            continue;
        uint16_t v = img.read_word(uint16_t(attack_vector_table + d));
        step_pair s = split(d);
        bool knight = s.valid && ((std::abs(s.dr) == 1 && std::abs(s.df) == 2) ||
                                  (std::abs(s.dr) == 2 && std::abs(s.df) == 1));
        bool line = s.valid && (s.dr == 0 || s.df == 0 || std::abs(s.dr) == std::abs(s.df));
        bool adjacent = line && std::max(std::abs(s.dr), std::abs(s.df)) == 1;
        const std::string at = " (d = " + std::to_string(d) + ")";
        require(((v & vector_knight) != 0) == knight,
                "attack_vector_table: bit 20h (the knight re-search of a queen promotion) "
                "exactly on the knight differences" + at);
        if (knight || adjacent)
            require(v & (vector_adjacent | vector_knight),
                    "attack_vector_table: a contact check cannot be blocked (bit 4 or 5)" + at);
        if (v != 0 && !(v & vector_contact)) {
            uint8_t c = uint8_t(v);
            require(!(c & 0xF0) && c >= first_line_class && c <= last_line_class,
                    "attack_vector_table: a line check's low byte is its class 4..11 alone, so "
                    "the unmasked 2 x DH indexes table_4F9C" + at);
            int step = int16_t(img.read_word(uint16_t(table_4F9C + 2 * c)));
            int want = int16_t(img.read_word(uint16_t(step_vector_table + d)));
            require(step == want && step != 0,
                    "table_4F9C[class] is the step_vector_table step of the line" + at);
        }
    }
    // The null move's target 332h: every scan from the board reads below
    // the table, where the words must be 0.
    for (uint16_t o = uint16_t(attack_vector_table - (0x332 - board_a1)); o < attack_vector_table - 0xEE;
         o += 2)
        require(img.read_word(o) == 0, "the words below attack_vector_table read for 332h are 0");
}

void check_border(const engine_image& img) {
    for (uint16_t o = board_squares; o < board_a1; o += 2)
        require(img.read_word(o) == off_board_word,
                "board rows below rank 1: border words (332h and its scans)");
    for (uint16_t o = 0x0300; o < 0x0340; o += 2)
        require(img.read_word(o) == off_board_word,
                "board rows above rank 8: border words (02FFh and 0300h of the end marker)");
}

}  // namespace

void build_search_state(engine_image& img) {
    build_pv_update_targets(img);
    build_frame_start(img);
}

void check_search_state(const engine_image& img) {
    for (int p = 0; p < saved_line_moves; ++p)
        require(is_engine_key(img.read_word(uint16_t(pv_update_targets + 4 * p))),
                "pv_update_targets: every update case is a key of the engine's blocks");
    require(img.ds()[search_parameter] == 2,
            "search_parameter = 2 (null move R 3, 2 in low material)");
    require(img.ds()[ply_depth] != draft_empty, "ply_depth of ply 0 is not 80h");
    check_castling_masks(img);
    check_vectors(img);
    check_border(img);
}
