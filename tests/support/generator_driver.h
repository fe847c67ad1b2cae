// Drivers for the engine's resumable generators: the first call at the main
// entry, then a near call of the handed-out resume IP per move, with the
// registers each protocol keeps and every other register clobbered. Each
// call has a slice cap, so that a generator that runs away (a bad table)
// fails the test instead of hanging it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/cpu.h"
#include "host/memory.h"
#include "tests/support/harness.h"

// What a caller keeps between two calls of a generator.
enum class resume_protocol {
    captures,    // SI, DI, BP, CH; BX = the slot word at SI + 200h
    quiet,       // SI, DI, BP, CH; BX = the word at BP + 15A4h
    king_steps,  // SI; CH switched (XOR 30h) just before the call
    en_passant,  // SI, CH (BP is reloaded from ply_pointer)
};

struct yielded_move {
    uint16_t si = 0, di = 0, resume = 0, bx = 0;
    uint8_t cl = 0, ch = 0, dh = 0;
    uint16_t bp = 0;
    bool zf = false, sf = false;
    cpu_context cpu{};  // everything the call left
};

struct drive_options {
    int max_moves = 512;      // more yields than this fail the run
    int slice_cap = 20;       // slices of 100000 checkpoints per call
    uint64_t clobber_seed = 1;  // 0: registers left as the generator left them
    bool check_writes = true;   // record memory the generator writes
    // Runs after each yield, before the resume (may make and unmake the move).
    std::function<void(const yielded_move&)> between;
};

struct generator_run {
    std::vector<yielded_move> moves;
    bool exhausted = false;   // ended with CF = 1
    std::string error;        // an engine failure, the slice cap or too many moves
    cpu_context last{};       // registers of the call that returned CF = 1
    // DS offsets the generator changed outside the engine stack, beyond
    // [BP+15A4h] of the quiet generator.
    std::vector<uint16_t> writes;
    uint64_t instructions = 0;
};

// Starts the generator at entry with the registers of start and drives it
// to exhaustion.
generator_run drive_generator(resume_protocol protocol, uint16_t entry, const routine_call& start,
                              const drive_options& options = {});

// One routine call under a slice cap: a call that spends more than cap
// slices fails with the error "slice cap".
routine_result call_routine_capped(uint16_t ip, const routine_call& in, int slice_cap);

// The pieces the drivers share.
uint64_t driver_random(uint64_t& state);
// Noise in the general registers, ES, FS, GS and CF ZF SF OF when clobbering,
// else the general registers of previous (when there is one).
void fill_free_registers(routine_call& in, const cpu_context* previous, bool clobber,
                         uint64_t& rng);
// A register whose low word (or byte 1) is the kept value, the rest as it was.
inline uint32_t keep_low16(uint32_t current, uint32_t value) {
    return (current & 0xFFFF0000u) | (value & 0xFFFFu);
}
inline uint32_t keep_byte1(uint32_t current, uint8_t value) {
    return (current & 0xFFFF00FFu) | uint32_t(value) << 8;
}
// The registers a call handed out with its move.
yielded_move move_of(const routine_result& r);
// Appends the DS offsets that differ from before and that skip(offset) lets pass.
template <class Skip>
void record_writes(const std::vector<uint8_t>& before, Skip skip, std::vector<uint16_t>& writes) {
    const uint8_t* now = engine_ds();
    for (uint32_t off = 0; off < 0x10000; ++off)
        if (before[off] != now[off] && !skip(off))
            writes.push_back(uint16_t(off));
}
