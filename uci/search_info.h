// The callbacks of a running search: the speed throttle, the stop and
// deadline tests, and the info lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rules/engine_view.h"

inline constexpr size_t score_text_size = 40;

struct search_state_t {
    char pv_text[pv_text_capacity];
    char score_text[score_text_size];
    int current_move_number;
    int search_depth;
    double cpu_speed;  // instructions per second; 0 = no throttle
    uint64_t instructions_at_start;
    double next_info_time;
    double throttle_base;
    double search_budget;
    double host_search_start;
};
extern search_state_t search_state;
extern uint64_t node_limit;

// "cp %d" or "mate %d" for a reported score.
void format_score_text(int16_t score, char* text);
// The deadline of the current search; false when it has none.
bool search_deadline(double* deadline);

// Installed in the host's slots for the duration of command 04.
void search_slice_callback();
void search_report_callback(int at_poll);
// The full line (full non-zero and a line known), else the progress line
// once a depth is known.
void print_search_info(int full);
