// A plain model of the engine's book probe and move choice: the walk over
// the book words on a 64-byte book board with its castling byte, the nesting
// stack and the 8000h wrap of the reads, the plain and colour-mirrored
// match, and the weighted pick. It shares nothing with the book compiler's
// emitter; the compiler checks every book against it, and the tests use it
// as the oracle of the engine's blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "rules/rules.h"

namespace book_model {

// A position as the engine holds it for the book: 64 book codes a1..h8
// (0 empty, pawn 1 .. king 6, black + 8), the side to move and the castling
// rights in the engine's bits (a1 08h, h1 20h, a8 04h, h8 10h).
struct position {
    uint8_t board[64];
    bool black_to_move;
    uint8_t rights;
};

position from_rules(const rules_board& b);
uint8_t engine_rights(int32_t rules_castling);
// The colour mirror: ranks flipped, colours, side and rights exchanged.
position mirrored(const position& p);

// A book in memory: words from F000:0000; reads past the end give 0.
struct book_memory {
    const uint16_t* words;
    size_t count;
};

// One move made on the book board during the walk.
struct make_event {
    int level;          // 0 for the first move of a line
    uint16_t word;      // the book word played
    size_t word_index;  // where it stands in the book
    const uint8_t* board;  // the book board after it (64 bytes)
    uint8_t rights;     // the book's castling byte after it
};

struct probe_result {
    std::vector<uint16_t> moves;   // root_move_list moves (AND 3F3Fh, mask applied)
    std::vector<uint16_t> scores;  // attributes
    uint16_t attribute_set = 0;    // root_move_index after the probe
    bool cf = true;
    bool abandoned = false;        // a skipped line nested past 100 levels
    bool runaway = false;          // the walk did not end within its bound
    size_t words_read = 0;         // the word index the walk ended at
    int deepest_level = 0;         // the deepest level the main walk played
};

// The probe as book_probe runs it, with the book on or off.
probe_result probe(const book_memory& book, const position& p, bool book_on = true,
                   const std::function<void(const make_event&)>& on_make = {});

struct pick_result {
    uint16_t move = 0;     // AND 3F3Fh
    int index = 0;         // the candidate chosen
    uint8_t allowed = 0;   // root_move_index afterwards
    bool read_tick = false;
};

// book_pick_move on the probe's candidates: engine_mode_flags bits 5 and 6,
// the tick's low word as the random number.
pick_result pick(const probe_result& r, uint8_t mode_flags, uint16_t tick);

}  // namespace book_model
