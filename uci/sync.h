// The second half of "go": the engine's game brought in line with the
// received one, the search call, the check of the engine's move and the
// "bestmove" line.
#pragma once

#include <cstdint>

#include "rules/rules.h"
#include "uci/go.h"

// The engine's game record holds this many plies, its own reply included.
inline constexpr int engine_game_capacity = 400;
// A game too long for it is set up afresh from a recent position, with at
// most this many of the received moves replayed after it.
inline constexpr int engine_replay_tail = 100;
inline constexpr int game_move_capacity = 1200;

// What the engine holds; position_loaded (host) says whether it is valid.
struct engine_game_record_t {
    int pos_from_fen;
    // Received moves played before setup_board (0 unless a long game was set
    // up from a recent position).
    int setup_offset;
    int game_move_count;
    rules_board setup_board;
    rules_board game_board;
    packed_move game_moves[game_move_capacity];
};
extern engine_game_record_t engine_game_record;

uint8_t promotion_to_engine(int promotion);
int promotion_from_engine(uint8_t flags);
// The number of received moves to play before the set-up position so that
// the engine never holds more than it can.
int choose_setup_offset(const rules_board& start, const packed_move* moves, int count);
// FNV-1a over engine memory 500h-9FFFFh from this system's offset basis.
uint64_t memory_fingerprint();

// Command 07 and every move of the engine's game; 1 when all were accepted
// and the engine's board then matches.
int replay_game_into_engine();
void synchronise_and_search(const go_limits& limits);
