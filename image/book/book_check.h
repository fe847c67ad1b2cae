// The compiler's self-check: the probe model run on a finished book for
// every position a book move reaches and for its colour mirror.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rules/rules.h"

namespace book {

struct expected_move {
    uint16_t move;  // from | to << 8, in the frame of the position
    uint8_t attribute;
};

// A position with White to move and the moves the book must offer there, in
// order (none for a position without moves).
struct expected_position {
    rules_board board;
    std::vector<expected_move> moves;
};

// The colour mirror of a position: ranks flipped, colours, side to move and
// castling rights exchanged, no en passant square.
rules_board colour_mirror(const rules_board& b);

// True when the model finds, for each position and for its mirror (moves
// XOR 3838h), exactly the expected candidates with their attributes and the
// carry flag of the probe; when every candidate of attribute 0, 1 or 3 is
// legal there; when every walk reads exactly the book's words without
// nesting past max_levels; and when every position the walk makes is a
// legal replay whose book castling byte equals the engine's rights there.
// Otherwise false with the first difference in *failure.
bool self_check(const std::vector<uint16_t>& words, const std::vector<expected_position>& positions,
                int max_levels, std::string* failure);

}  // namespace book
