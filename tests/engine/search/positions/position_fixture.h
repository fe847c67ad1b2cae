// The search on real positions: the engine's blocks with the move
// generation's model handlers and a tracing evaluation routine, positions
// set up through the command layer, and the root prepared as think does it
// so that single root moves can be searched.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/layout.h"
#include "host/block_table.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "rules/rules.h"
#include "tests/engine/search/positions/search_trace.h"
#include "tests/support/harness.h"
#include "tests/support/movegen_models.h"
#include "tests/support/position_setup.h"
#include "tests/support/uci_moves.h"

extern const block_set search_position_blocks;

namespace search_positions {

using namespace layout;
using namespace position_setup;

// The built image on the test set, the models in its tables, every
// evaluation routine word the trace.
void load_engine();

// The position through the command layer.
void set_up(const std::string& fen);

// think's preparation of the root without its iterations: piece order,
// the ply-0 record, the cleared table, the legal move list and the
// evaluation, ply 0's depth; AL of think = 1 (no reports, no time stop).
void prepare_root(int depth);

// The root list entry of a move (from64, to64), or -1.
int root_index(int from, int to, int promotion = 0);

// search_node for root entry i at BP = 0 with open bounds; the value in AX.
routine_result search_root_move(int i);

// think with AL = 1 and the depth limit; AX, CL of the result.
routine_result run_think(int limit);

// A rules move of a traced move: its squares and the flags make_move left
// (castling is traced with the rook's squares).
packed_move rules_move(uint16_t si, uint16_t di, uint8_t cl);
// The moves made at one ply, in order.
std::vector<search_trace::made> made_at(uint16_t bp);
packed_move parse_move(const rules_board& b, const std::string& text);

class SearchPositionTest : public ::testing::Test {
protected:
    void SetUp() override { load_engine(); }
    void TearDown() override {
        search_trace::log.clear();
        slice_callback = nullptr;
        stop_flag = 0;
    }
};

}  // namespace search_positions
