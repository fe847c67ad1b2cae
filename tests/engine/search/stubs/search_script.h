// The script behind the stub blocks: what each callee of the node search
// answers, keyed by the ply (BP) and the move, and the log of the calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/layout.h"
#include "host/block_table.h"
#include "tests/engine/search/stubs/stub_hooks.h"
#include "tests/support/harness.h"

extern const block_set search_stub_blocks;

namespace search_test {

using namespace layout;
using search_stub::hook_kind;

struct move {
    uint16_t si, di;
    uint8_t cl = 0;
};

// One call of a stub, with the registers it was called with.
struct event {
    hook_kind kind;
    uint16_t bp, si, di, ax, bx;
    uint32_t ecx;
    uint16_t dx;
};

struct made_move {
    uint16_t value = 0x8000;  // eval_result
    uint16_t dx = 0;          // check information; DH != 0 gives check
    bool promotion = false;   // the promotion entry sets CL bit 7
};

struct attacker {
    uint16_t si;
    bool extend = false;  // test_square_attackers sets ECX bit 26
};

struct probe_answer {
    bool hit = false;
    uint8_t cl = 0;       // the stored draft
    uint16_t ax = 0;      // the score word
    uint16_t si = 0x200, di = 0x200;
    uint16_t segment = 0;  // ply_hash_slot's segment word: 0 = nothing to store
};

struct ppm_answer {
    bool end_node = false;
    uint16_t ax = 0;
    bool move = false;  // SI, DI replaced
    uint16_t si = 0, di = 0;
};

using key = std::tuple<uint16_t, uint16_t, uint16_t>;  // BP, SI, DI

struct script_t {
    std::map<key, made_move> made;   // make_move answers
    std::map<key, bool> illegal;     // move_exposes_king: the move is illegal
    std::map<key, uint8_t> valid;    // validate_move(_ep): CL of a valid move
    std::map<key, bool> valid_zf;    // ZF after a valid validate_move (default 0: a capture)
    std::map<key, bool> predicted;   // predict_gives_check: gives check
    std::map<key, bool> losing;      // capture_exchange_test: CF = 1
    std::map<std::pair<uint16_t, uint16_t>, std::vector<attacker>> attackers;  // (BP, DI)
    std::map<std::pair<uint16_t, uint16_t>, std::vector<move>> blockers;       // (BP, DI)
    std::map<std::pair<int, uint16_t>, std::vector<move>> generated;  // (generator, BP)
    std::map<uint16_t, probe_answer> probes;
    std::map<uint16_t, ppm_answer> ppm;
    uint16_t checks_dh = 0x5A;  // DH that generate_checks hands out
    std::function<bool(uint16_t bx)> time_up;      // check_time_threshold's CF
    std::function<void()> on_check_input;
    // Sees every stub call before it answers.
    std::function<void(hook_kind, const blk::block_regs&)> observe;

    std::vector<event> log;
    // generator and scan positions, by (kind, BP)
    std::map<std::pair<int, uint16_t>, size_t> position;
    std::map<std::pair<int, uint16_t>, uint16_t> scan_target;
};

extern script_t script;

// Zeroed engine memory with what the node search reads besides its frame:
// the board's border, the castling masks, value classes, the line steps,
// the knight bits of attack_vector_table, the stub IPs in the vectors.
void load_fixture_memory();

// Events of one kind, or at one ply.
std::vector<event> events(hook_kind kind);
std::vector<event> events_at(uint16_t bp);
bool called(hook_kind kind, uint16_t bp);
std::string log_text();

inline key k(uint16_t bp, uint16_t si, uint16_t di) { return {bp, si, di}; }

// A square pointer from file and rank (0-7).
inline uint16_t sq(int file, int rank) { return uint16_t(0x200 + 0x20 * rank + 2 * file); }

// call_routine with a second harness return below the first, for paths
// that drop a return address (a cutoff ends the parent's node too).
inline routine_result run_from(uint16_t ip, routine_call in) {
    in.sp = 0x4034;
    put_ds16(0x4034, harness_return_ip);
    return call_routine(ip, in);
}

class SearchStubTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace search_test
