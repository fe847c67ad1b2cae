// Engine calls: a command in the mailbox, the command entry far-called, the
// blocks run slice by slice, the host's traps served, failures reported.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint16_t command_entry_ip = 0xC8F0;
inline constexpr uint16_t sentinel_cs = 0xF000, sentinel_ip = 0xFFF0;
inline constexpr uint16_t trap_cs = 0x32A4;
inline constexpr uint16_t report_trap_ip = 0x84A9, poll_trap_ip = 0x84B4;

// Mailbox fields the host itself reads and writes.
inline constexpr uint16_t host_mailbox_command = 0x0080;
inline constexpr uint16_t host_mailbox_argument_result = 0x0081;
inline constexpr uint16_t host_engine_stop_bits = 0x009C;
inline constexpr uint16_t host_engine_mode_flags = 0x009D;

using slice_callback_fn = void (*)();
using report_callback_fn = void (*)(int at_poll);

extern int64_t slice_budget;                   // checkpoints per slice
extern slice_callback_fn slice_callback;       // set for a search, else empty
extern report_callback_fn report_callback;     // set for a search, else empty
extern int32_t stop_flag;                      // non-zero: the search must stop

inline constexpr size_t engine_error_capacity = 200;  // at most 199 characters
extern char engine_error[engine_error_capacity];

extern bool verif_mode;           // frozen BIOS clock
extern uint32_t tick_base_count;  // bios_tick_count at engine start
extern double tick_base_time;     // monotonic_seconds at engine start
extern uint16_t entry_ss, entry_sp, entry_ds;

// Thrown by engine_command when a call fails; the command in progress
// catches it at its recovery step (the engine start catches it for its own
// start commands).
struct engine_failure {};

// Sets the mailbox command and the registers for the command entry, with
// the return sentinel pushed: what engine_call does before it runs blocks.
void enter_command_entry(uint8_t command);
// Runs command c; its result byte, or -1 with engine_error set.
int engine_call(uint8_t command);
// Stores the argument, calls the engine, throws engine_failure on -1.
int engine_command(uint8_t command, uint8_t argument);
// SP -= 2 (16-bit) and the word stored at SS:SP.
void engine_push_word(uint16_t word);
// bios_tick_count from the monotonic clock.
void update_bios_ticks();
// The whole BIOS ticks since local midnight, as a PC's clock reads at start:
// the seconds since midnight times 18.2065, truncated.
uint32_t local_midnight_ticks();

// Runs blocks from the current CS:IP slice by slice, serving the traps, until
// execution reaches stop_cs:stop_ip. Returns 0 there; -1 with engine_error
// set on any other stop. engine_call uses it with the sentinel.
int run_engine_until(uint16_t stop_cs, uint16_t stop_ip);
