// An engine double for the front end's tests: the command entry at
// 578D:C8F0 carries out commands 00, 01, 02, 04, 06, 07, 0B and 0C natively
// on a rules board, and follows a script given in DOUBLE_SCRIPT:
//
//   refuse02=N      the N-th command 02 answers 1 (refused)
//   board=CC:N      the N-th command CC exports a board with d5 changed
//   fail=CC:N       the N-th command CC fails (jumps where no block is)
//   result04=R      command 04 answers R
//   move=TEXT[:FF]  command 04 plays TEXT with move flags FF (hex)
//   steps=S,S,...   what command 04 does before it plays, in order:
//     d:D           report a new depth D (kind 4)
//     m:I           report root move number I (kind 1)
//     s:SC:SEL:PV   report score SC, selective depth SEL and the line PV
//                   (moves separated by '/'; kind 2)
//     p             poll the host
//     k             key check (logged as "double : touche 0|1")
//     n:N           add N nodes
//     b:N           burn N instructions, one checkpoint per 100
//     z:MS          sleep MS ms, then end the slice
//     h[:N:MS]      until a stop bit is set: N nodes, MS ms, a kind-1 report
//   noblocks        no blocks at all (the program's main reads it)
//
// Every command is logged as "double : commande CC (argument)".
#pragma once

#include <cstdint>

#include "host/cpu.h"

namespace engine_double {

enum action : int {
    act_finish = 0,    // store the result, export the board, return
    act_continue = 1,  // next step (through a checkpoint)
    act_report = 2,    // far call through the report pointer
    act_poll = 3,      // far call through the poll pointer
    act_key = 4,       // INT 16h with AH = 11h
    act_yield = 5,     // end the slice, then next step
    act_fail = 6,      // leave for an address without a block
};

// At the command entry: reads the command and carries it out, or starts
// the steps of command 04.
int begin_command();
// The next step of command 04.
int next_step();
// The key check's answer (ZF).
void key_answer(uint32_t zf);
// Result byte and board export.
void finish_command();

bool script_has(const char* word);

}  // namespace engine_double
