// Speed of generate_checks: complete runs over middlegame positions with
// discovered-check configurations, every move resumed under the callers'
// protocol by an engine-side caller (a RET and an indirect call per move).
// Reports runs per second, the generator's own engine instructions per
// yielded move and the engine instructions per second of the whole loop
// (the caller's eleven instructions per move included).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "engine/layout.h"
#include "host/block_table.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "tests/support/check_driver.h"
#include "tests/support/position_setup.h"

extern const block_set check_bench_blocks;

namespace {

using namespace position_setup;

constexpr uint16_t bench_caller = 0xE600;
constexpr int runs_per_call = 50;

const char* const positions[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "6k1/pp4pp/2n5/3N4/8/1B6/PP3PPP/3R2K1 w - - 0 1",
    "1k1r4/p4ppp/2n5/8/1B6/8/P3QPPP/1R4K1 w - - 0 1",
    "r2q1rk1/pp1nbppp/2p1pn2/3p4/2PP1B2/2NBPN2/PP3PPP/R2Q1RK1 b - - 0 9",
    "2r2rk1/pp1bqpp1/2nppn1p/8/3NP3/1BN1B3/PPPQ1PPP/2KR3R b - - 0 12",
};

// The state a run reads: board, slots and square-slot map, king squares and
// ply pointer, list ends, castling rights, side byte.
struct snapshot {
    std::vector<uint8_t> low, kings, lists;
    uint8_t rights = 0, side = 0;
    uint64_t yields = 0, generator_instructions = 0;
};

std::vector<uint8_t> copy(uint16_t from, uint16_t to) {
    return std::vector<uint8_t>(engine_ds() + from, engine_ds() + to);
}
void put(uint16_t from, const std::vector<uint8_t>& v) {
    std::memcpy(engine_ds() + from, v.data(), v.size());
}

void restore(const snapshot& s) {
    put(board_squares, s.low);
    put(king_squares, s.kings);
    put(ply_list_ends, s.lists);
    set_ds_byte(castling_rights, s.rights);
    set_ds_byte(side_to_move_byte, s.side);
}

bool run_caller(uint8_t ch, int runs) {
    return run_counted(bench_caller, {.eax = uint32_t(runs), .ecx = uint32_t(ch) << 8}) >= 0;
}

void BM_CheckGeneratorRuns(benchmark::State& state) {
    if (!load_built_engine(check_bench_blocks, /*mode_bit=*/true)) {
        state.SkipWithError("no engine image");
        return;
    }
    std::vector<snapshot> shots;
    for (const char* fen : positions) {
        if (!set_up_position(parse_fen(fen))) {
            state.SkipWithError(engine_error);
            return;
        }
        snapshot s;
        s.low = copy(board_squares, 0x0500);
        s.kings = copy(king_squares, ply_pointer + 2);
        s.lists = copy(ply_list_ends, ply_list_ends + 0x0F8);
        s.rights = ds_byte(castling_rights);
        s.side = ds_byte(side_to_move_byte);
        check_drive_options o;
        o.check_writes = false;
        o.scribble_stack = false;
        check_run r = drive_checks(s.side, 0, o);
        if (!r.exhausted) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        s.yields = r.moves.size();
        s.generator_instructions = r.instructions;
        shots.push_back(s);
    }
    uint64_t runs = 0, yields = 0, generator = 0, before = cpu.instruction_count;
    for (auto _ : state) {
        for (const snapshot& s : shots) {
            restore(s);
            if (!run_caller(s.side, runs_per_call)) {
                state.SkipWithError(engine_error);
                return;
            }
            runs += runs_per_call;
            yields += runs_per_call * s.yields;
            generator += runs_per_call * s.generator_instructions;
        }
    }
    uint64_t counted = cpu.instruction_count - before;
    state.counters["runs_per_second"] = benchmark::Counter(double(runs), benchmark::Counter::kIsRate);
    state.counters["yields_per_run"] = double(yields) / double(runs);
    state.counters["instructions_per_yield"] = double(generator) / double(yields);
    state.counters["instructions_per_second"] =
        benchmark::Counter(double(counted), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CheckGeneratorRuns)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
