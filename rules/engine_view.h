// The engine's view of the game read from its memory: the board it exports
// into the mailbox and the principal variation it reports.
#pragma once

#include <cstddef>

#include "rules/rules.h"

inline constexpr size_t pv_text_capacity = 400;
inline constexpr int pv_max_pairs = 30;
inline constexpr size_t pv_text_stop_length = 392;

// 1 when every square of board holds what the mailbox board holds (side,
// castling rights and en passant square are not compared).
int engine_board_matches(const rules_board& board);
// The engine's line as UCI move texts separated by blanks, played out on a
// copy of from; cut at its first move that is not legal there.
void build_pv_text(const rules_board& from, char* pv_text);
