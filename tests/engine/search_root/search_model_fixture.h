// The search on real positions: the engine's blocks with the model
// handlers (moves_fixture.h), commands 0Dh and 10h through the command
// layer, and oracles on the rules module: legality, check, and a
// brute-force mate solver.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/moves/moves_fixture.h"
#include "tests/engine/search_root/search_oracle.h"


namespace search_model {

using namespace moves_test;

// What a search must leave as it found it: the board and the border rows,
// the slots, order lists and counters area (0100h-03FFh), king squares and
// ply pointer, the key of ply 0 and the list ends of ply -1 and 0.
struct engine_state {
    std::vector<uint8_t> board;
    uint32_t kings, key0;
    uint16_t ply, list_end_before, list_end_own;
    bool operator==(const engine_state&) const = default;
};
inline engine_state state_now() {
    engine_state s;
    s.board.assign(engine_ds() + board_squares, engine_ds() + 0x0360);
    s.kings = ds32(king_squares);
    s.key0 = ds32(position_key);
    s.ply = ds16(ply_pointer);
    s.list_end_before = ds16(ply_list_ends);
    s.list_end_own = ds16(uint16_t(ply_list_ends + 4));
    return s;
}

class SearchModel : public MovesTest {
protected:
    void TearDown() override {
        MovesTest::TearDown();
        report_callback = nullptr;
        stop_flag = 0;
    }
};

}  // namespace search_model
