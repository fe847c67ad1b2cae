// Shared set-up of the evaluation tests: the built image with the board
// fixture, and the values of the neighbouring tables that the preparation
// reads (the move generation's square and mask tables, the material
// signatures, routine table and take-away handlers of the evaluation
// handlers) where the image does not hold them yet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/memory.h"
#include "tests/engine/board/board_fixture.h"

namespace eval_test {

using namespace layout;
using board_test::pointer_of;
using board_test::position;

inline uint16_t sq_pointer(int file, int rank) { return uint16_t(0x200 + 0x20 * rank + 2 * file); }

// The square tables of the move generation as the preparation needs them:
// the file of every square, its rank bit (0 on the rows of ranks -1 and 8),
// and the file-mask base of every code.
inline void put_square_tables() {
    for (int r = -1; r <= 8; ++r)
        for (int f = 0; f < 8; ++f) {
            uint16_t p = sq_pointer(f, r);
            ds8(uint16_t(square_rank_bit + p)) = uint8_t(r >= 0 && r <= 7 ? 1 << r : 0);
            if (r >= 0 && r <= 7)
                put_ds16(uint16_t(square_file_table + p), uint16_t(f));
        }
    for (int code = 0x10; code <= 0x2E; code += 2) {
        int kind = (code & 0x0E) >> 1;
        bool white = code < 0x20;
        uint16_t base = kind <= 2   ? (white ? white_pawn_masks : black_pawn_masks)
                        : kind == 5 ? (white ? white_rook_masks : black_rook_masks)
                        : kind == 7 ? 0x8000
                                    : 0;
        put_ds16(uint16_t(pawn_mask_base + code), base);
    }
}

// A material signature word per code when the image has none: pawns FF00h
// and F000h, the kings 0, and pieces whose sums give 14h and 1Ch for king,
// bishop and knight against the bare king.
inline void put_signature_fixture() {
    for (int code = 0x10; code <= 0x2E; code += 2)
        if (ds16(uint16_t(material_signature_table + code)) != 0)
            return;
    static const uint16_t white[8] = {0xFF00, 0xFF00, 0xFF00, 0xFFFC, 0xFFF0, 0xFFC0, 0xFF40, 0};
    static const uint16_t black[8] = {0xF000, 0xF000, 0xF000, 0xFFF8, 0xFFEC, 0xFFA0, 0xFF20, 0};
    for (int k = 0; k < 8; ++k) {
        put_ds16(uint16_t(material_signature_table + 0x10 + 2 * k), white[k]);
        put_ds16(uint16_t(material_signature_table + 0x20 + 2 * k), black[k]);
    }
}

// Routine table entries that name their index when the image has none.
inline void put_routine_fixture() {
    if (ds16(eval_routine_table) != 0)
        return;
    for (int n = 0; n < 256; ++n)
        put_ds16(uint16_t(eval_routine_table + 2 * n), uint16_t(0xC000 + n));
}

// Every take-away word names mirror_square, a zero-term handler: AX = 0
// comes back 0, BX, SI, DI and CX are kept.
inline void put_zero_term_handlers() {
    for (int code = 0x10; code <= 0x2E; code += 2)
        put_ds16(uint16_t(take_away_dispatch + code), mirror_square);
}

// True when the image names a take-away handler for every code and the
// block set has a block at each.
inline bool image_has_handlers() {
    uint32_t v;
    for (int code = 0x10; code <= 0x2E; code += 2) {
        uint16_t ip = ds16(uint16_t(take_away_dispatch + code));
        if (ip == 0 || !block_lookup(0x578D0000u | ip, &v))
            return false;
    }
    return true;
}

class EvalTest : public board_test::BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        handlers_in_image = image_has_handlers();
        put_square_tables();
        put_signature_fixture();
        put_routine_fixture();
        if (zero_term_handlers())
            put_zero_term_handlers();
    }
    // The sum of the score base runs on handlers that add nothing unless a
    // test asks for the image's own.
    virtual bool zero_term_handlers() const { return true; }

    bool handlers_in_image = false;

    // The position set up as the position command does it; CH of its side
    // to move.
    uint8_t set_up_fen(const std::string& fen) {
        routine_result r = set_up(board_test::parse_fen(fen));
        return ch_of(r);
    }
};

}  // namespace eval_test
