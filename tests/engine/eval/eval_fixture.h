// Shared set-up of the evaluation tests: the built image with the board
// fixture, and take-away handlers that add nothing for the tests of the
// score base sum.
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
        if (zero_term_handlers())
            put_zero_term_handlers();
    }
    // The sum of the score base runs on handlers that add nothing unless a
    // test asks for the image's own.
    virtual bool zero_term_handlers() const { return true; }

    // The position set up as the position command does it; CH of its side
    // to move.
    uint8_t set_up_fen(const std::string& fen) {
        routine_result r = set_up(board_test::parse_fen(fen));
        return ch_of(r);
    }
};

}  // namespace eval_test
