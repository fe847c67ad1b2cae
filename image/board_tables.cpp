// The board's tables: square numbers by square pointer, the pawn code of a
// pawn on each square, and the new game's back rank.
#include <string>

#include "image/image.h"

using namespace layout;

namespace {

uint16_t square_pointer(int rank, int file) { return uint16_t(board_a1 + 0x20 * rank + 2 * file); }

// A byte table indexed by square pointer: one claimed byte per square, so
// that tables interleaved in the off-board halves stay free.
void claim_square_bytes(engine_image& img, uint16_t base, const std::string& name) {
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f)
            img.claim_ds(uint16_t(base + square_pointer(r, f)), 1, name);
}

// Pawn kind by rank, seen from the pawn's side: 0 on its start rank, 2 on
// the rank before promotion, 1 between. The two last ranks are never
// looked up; they get the nearest kind.
int pawn_kind(int rank_from_own_side) {
    if (rank_from_own_side <= 1)
        return 0;
    if (rank_from_own_side >= 6)
        return 2;
    return 1;
}

}  // namespace

void build_board_tables(engine_image& img) {
    claim_square_bytes(img, square_number_table, "square_number_table");
    claim_square_bytes(img, pawn_code_by_square_white, "pawn_code_by_square (white)");
    claim_square_bytes(img, pawn_code_by_square_black, "pawn_code_by_square (black)");
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            uint16_t p = square_pointer(r, f);
            img.byte(uint16_t(square_number_table + p), uint8_t(8 * r + f));
            img.byte(uint16_t(pawn_code_by_square_white + p), uint8_t(0x10 + 2 * pawn_kind(r)));
            img.byte(uint16_t(pawn_code_by_square_black + p), uint8_t(0x20 + 2 * pawn_kind(7 - r)));
        }
    // Pawns that may step twice are kind 0, the en passant candidates kind
    // 1, the promoting ones kind 2.
    for (int f = 0; f < 8; ++f) {
        require(img.ds()[pawn_code_by_square_white + square_pointer(1, f)] == 0x10 &&
                    img.ds()[pawn_code_by_square_black + square_pointer(6, f)] == 0x20,
                "pawn_code_by_square: start ranks must give kind 0");
        require(img.ds()[pawn_code_by_square_white + square_pointer(6, f)] == 0x14 &&
                    img.ds()[pawn_code_by_square_black + square_pointer(1, f)] == 0x24,
                "pawn_code_by_square: the ranks before promotion must give kind 2");
        for (int r = 2; r <= 5; ++r)
            require(img.ds()[pawn_code_by_square_white + square_pointer(r, f)] == 0x12 &&
                        img.ds()[pawn_code_by_square_black + square_pointer(r, f)] == 0x22,
                    "pawn_code_by_square: the middle ranks must give kind 1");
    }

    // Rook, knight, bishop, queen, king, bishop, knight, rook.
    static const uint8_t back_rank[8] = {0x1A, 0x16, 0x18, 0x1C, 0x1E, 0x18, 0x16, 0x1A};
    img.claim_ds(initial_back_rank, 8, "initial_back_rank");
    for (int f = 0; f < 8; ++f)
        img.byte(uint16_t(initial_back_rank + f), back_rank[f]);
    // The new game's castling rights need the rooks on a and h, the king on e.
    require(back_rank[0] == 0x1A && back_rank[7] == 0x1A && back_rank[4] == 0x1E,
            "initial_back_rank: rooks on a1 and h1, king on e1");
}
