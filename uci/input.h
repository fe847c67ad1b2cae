// The input thread and the ring of lines it hands to the main thread, with
// the sequence numbers through which "stop" and "ponderhit" reach a search.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr size_t input_line_capacity = 8192;  // at most 8191 characters
inline constexpr int input_ring_slots = 256;         // at most 255 pending lines

// Written by the input thread only.
extern std::atomic<int32_t> stop_sequence;
extern std::atomic<int32_t> ponderhit_sequence;
extern std::atomic<double> ponderhit_time;
// The number of "go" commands the main thread has taken.
extern int32_t go_sequence;

// The body of the input thread: reads standard input until its end.
void input_thread_main();
// Copies a line into the ring; false when the ring is full (nothing is then
// stored). cut: the line went on beyond what one read takes. With
// wait_for_room the call waits until the main thread frees a slot.
bool input_ring_push(const char* line, bool cut, bool wait_for_room = false);
// Main thread: waits for the oldest line and copies it into command_line.
void input_ring_take(char* command_line, bool* cut);

// A "stop" or a "ponderhit" read after the current "go" (or with it).
bool stop_applies();
bool ponderhit_applies();
// Returns once a "stop" or a "ponderhit" applies to the current "go".
void wait_for_ponder_end();
// Returns once a "stop" applies to the current "go".
void wait_for_stop();
