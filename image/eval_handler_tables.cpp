// The tables of the evaluation handlers: the pawn terms by square (the
// penalty of an unsupported pawn, the term of a rook behind its side's
// single pawn) and the support masks in the off-board halves of
// square_flag_table. The cross-table checks hold the handler words of
// make_dispatch_tables, the pawn stages and the rank bits that other parts
// write to the handlers' needs.
#include <cstdio>
#include <string>

#include "image/image.h"

using namespace layout;

namespace {

// The free weights, in units of 1/256 pawn.
struct handler_weights {
    // Penalty of a pawn that no own pawn supports, by file (a..h); the code
    // adds the rook weight on files without enemy pawns and 24 more for a
    // pawn whose stop square an enemy pawn controls.
    int unsupported_by_file[8] = {12, 16, 20, 24, 24, 20, 16, 12};
    // Rook on the file of its side's single pawn that attacks nothing and
    // has no enemy pawn directly ahead, by the pawn's rank counted from its
    // own side (0 = the back rank). Kept small: the pawn and the rook
    // handlers count it under different conditions.
    int rook_behind_pawn_by_rank[8] = {0, 0, 0, 4, 8, 16, 24, 0};
};
constexpr handler_weights weights;

uint16_t square_pointer(int rank, int file) { return uint16_t(board_a1 + 0x20 * rank + 2 * file); }

// Pawns stand on the ranks 1..6 (counted from White's side).
bool pawn_rank(int rank) { return rank >= 1 && rank <= 6; }

// The ranks on which an own pawn of a neighbouring file supports a pawn on
// the rank: beside it, and one rank behind it.
uint8_t support_mask(bool white, int rank) {
    if (!pawn_rank(rank))
        return 0;
    return uint8_t(white ? 3 << (rank - 1) : 3 << rank);
}

void build_pawn_term_tables(engine_image& img) {
    img.claim_ds(pawn_term_tables, pawn_term_tables_end - pawn_term_tables, "pawn_term_tables");
    for (uint16_t o = pawn_term_tables; o < pawn_term_tables_end; ++o)
        img.byte(o, 0);
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            uint16_t p = square_pointer(r, f);
            if (pawn_rank(r)) {
                img.word(uint16_t(unsupported_pawn_white + p), uint16_t(weights.unsupported_by_file[f]));
                img.word(uint16_t(unsupported_pawn_black + p), uint16_t(weights.unsupported_by_file[f]));
            }
            img.word(uint16_t(rook_pawn_term_white + p), uint16_t(weights.rook_behind_pawn_by_rank[r]));
            img.word(uint16_t(rook_pawn_term_black + p),
                     uint16_t(weights.rook_behind_pawn_by_rank[7 - r]));
        }
    // Each colour's table is the other's mirrored by rank.
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            uint16_t p = square_pointer(r, f), q = square_pointer(7 - r, f);
            require(img.read_word(uint16_t(unsupported_pawn_white + p)) ==
                            img.read_word(uint16_t(unsupported_pawn_black + q)) &&
                        img.read_word(uint16_t(rook_pawn_term_white + p)) ==
                            img.read_word(uint16_t(rook_pawn_term_black + q)),
                    "pawn_term_tables: the black tables must mirror the white ones");
        }
}

void build_support_masks(engine_image& img) {
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            uint16_t p = square_pointer(r, f);
            img.claim_ds(uint16_t(support_mask_white + p), 2, "support masks");
            img.byte(uint16_t(support_mask_white + p), support_mask(true, r));
            img.byte(uint16_t(support_mask_black + p), support_mask(false, r));
        }
}

// The handler words by code: take-away, put, capture.
struct handler_words {
    uint16_t take_away, put, capture;
};

handler_words expected_words(const engine_image& img, uint8_t code) {
    bool white = code < 0x20;
    switch (code & 0x0E) {
    case 0x00: case 0x02: case 0x04: {
        // The stage a pawn promotes from is the code its last rank before
        // promotion gives; that stage arrives through the promotion entry.
        uint8_t promoting = white ? img.ds()[uint16_t(pawn_code_by_square_white + square_pointer(6, 0))]
                                  : img.ds()[uint16_t(pawn_code_by_square_black + square_pointer(1, 0))];
        uint16_t take = white ? remove_pawn_white : remove_pawn_black;
        uint16_t put = code == promoting ? (white ? put_piece_white : put_piece_black)
                                         : (white ? put_pawn_white : put_pawn_black);
        return {take, put, take};
    }
    case 0x06: {
        uint16_t n = white ? put_knight_white : put_knight_black;
        return {n, n, n};
    }
    case 0x08: {
        uint16_t b = white ? put_bishop_white : put_bishop_black;
        return {b, b, b};
    }
    case 0x0A:
        return white ? handler_words{remove_rook_white, put_rook_white, remove_rook_white}
                     : handler_words{remove_rook_black, put_rook_black, remove_rook_black};
    case 0x0C: {
        uint16_t q = white ? put_queen_white : put_queen_black;
        return {q, q, q};
    }
    default: {
        // Kings are never captured: their capture word is the same colour's
        // knight entry, which keeps no state.
        uint16_t k = white ? put_king_white : put_king_black;
        return {k, k, white ? put_knight_white : put_knight_black};
    }
    }
}

}  // namespace

void build_eval_handler_tables(engine_image& img) {
    build_pawn_term_tables(img);
    build_support_masks(img);
}

void check_eval_handler_tables(const engine_image& img) {
    // The promoting stage: every pawn on its last rank before promotion
    // carries the same code, and no pawn elsewhere does.
    const uint8_t promoting_w = img.ds()[uint16_t(pawn_code_by_square_white + square_pointer(6, 0))];
    const uint8_t promoting_b = img.ds()[uint16_t(pawn_code_by_square_black + square_pointer(1, 0))];
    for (int f = 0; f < 8; ++f)
        for (int r = 1; r <= 6; ++r) {
            uint8_t w = img.ds()[uint16_t(pawn_code_by_square_white + square_pointer(r, f))];
            uint8_t b = img.ds()[uint16_t(pawn_code_by_square_black + square_pointer(r, f))];
            require((w == promoting_w) == (r == 6) && (b == promoting_b) == (r == 1),
                    "pawn_code_by_square: the promoting stage must be the last rank's code alone");
        }

    // The handler words: every code reaches its handler entry.
    for (int code = 0x10; code <= 0x2E; code += 2) {
        handler_words want = expected_words(img, uint8_t(code));
        char name[40];
        std::snprintf(name, sizeof name, "make_dispatch_tables: code %02Xh", code);
        require(img.read_word(uint16_t(take_away_dispatch + code)) == want.take_away &&
                    img.read_word(uint16_t(put_dispatch + code)) == want.put &&
                    img.read_word(uint16_t(capture_handler_dispatch + code)) == want.capture,
                name);
    }

    // Support masks are the exact rank bits of the rank and the one behind,
    // so that the handlers' neighbour terms update the support test exactly.
    for (int r = 1; r <= 6; ++r)
        for (int f = 0; f < 8; ++f) {
            uint16_t p = square_pointer(r, f);
            uint8_t here = img.ds()[uint16_t(square_rank_bit + p)];
            uint8_t below = img.ds()[uint16_t(square_rank_bit + p - 0x20)];
            uint8_t above = img.ds()[uint16_t(square_rank_bit + p + 0x20)];
            require(img.ds()[uint16_t(support_mask_white + p)] == (here | below) &&
                        img.ds()[uint16_t(support_mask_black + p)] == (here | above),
                    "support masks: the rank bits of the rank and the one behind");
        }
}
