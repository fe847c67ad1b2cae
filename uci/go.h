// The first half of "go": the received position and moves on the front
// end's own board, the FEN check, the time budget and the answers that need
// no engine.
#pragma once

#include <cstdint>

#include "rules/rules.h"

inline constexpr int go_arg_capacity = 64;
inline constexpr int received_move_capacity = 1200;

extern int pondering;
extern rules_board received_start_board;
extern rules_board received_board;
extern packed_move received_moves[received_move_capacity];
extern int received_move_count;
extern packed_move final_legal_moves[rules_legal_capacity];
extern int final_legal_count;

struct go_limits {
    double budget;  // seconds
    uint64_t node_limit;  // 0 = none
    bool infinite = false;  // the word "infinite": the answer waits for "stop"
};

// The budget and node limit of the go arguments ("ponder" removed).
go_limits compute_go_limits(char* const* args, int count, bool white_to_move);
// The board of up to six FEN fields; false when it is unreadable.
bool read_fen_board(const char* const* fields, int count, rules_board* board);
// The plausibility check of a FEN position: true when it is refused.
bool fen_position_refused(const rules_board& board);

// The go command with the words after "go"; again: carried out once more
// after an engine restart (the same go).
void run_go(char** words, int count, bool again);
// The first legal move of the received position, after the ponder wait.
void give_emergency_answer();
