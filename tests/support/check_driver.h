// Driver for generate_checks under its callers' protocol: the first call at
// 86B8 with BP = the ply pointer and CH; after every move BP is reloaded from
// the ply pointer and the resume IP and DH are kept in the node's frame
// ([BP+14A0h], [BP+13A2h]); the resume loads BX from the slot word of SI
// (or keeps the BX handed out, as a node that skips the move does), AX and
// DH from the frame, BP = check_vector_table - K, and calls AX. Every other
// register is noise at each call, every call runs under a slice cap, and the
// memory each call writes is recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/cpu.h"
#include "tests/support/generator_driver.h"
#include "tests/support/harness.h"

enum class check_resume {
    searched,   // the move was searched: BX = [SI+200h], AX and DH from the frame
    skipped,    // the move was skipped: the BX, AX and DH handed out
    alternate,  // one or the other at random
};

struct check_drive_options {
    int max_moves = 256;             // more yields than this fail the run
    int slice_cap = 20;              // slices per call
    int64_t slice_budget = 100000;   // checkpoints per slice
    uint64_t clobber_seed = 1;       // 0: registers left as the generator left them
    check_resume resume = check_resume::searched;
    bool check_writes = true;        // record what each call writes above its stack
    bool scribble_stack = true;      // noise below SP between calls, as a child search leaves it
};

struct check_run {
    std::vector<yielded_move> moves;
    bool exhausted = false;  // ended with CF = 1
    std::string error;       // an engine failure, the slice cap or too many moves
    cpu_context last{};      // registers of the call that returned CF = 1
    std::vector<uint16_t> writes;  // DS offsets a call changed at or above its SP
    uint64_t instructions = 0;
    int slices = 0;
};

// Drives a run for the side to move (CH) of the ply whose pointer is BP.
check_run drive_checks(uint8_t ch, uint16_t bp, const check_drive_options& options = {});
