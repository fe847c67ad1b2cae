// The search on the built image: think (AL = 1, no reports) to a fixed
// depth on a fixed set of positions (the start, two middlegames, a
// tactical position, an endgame), each from the same memory every
// iteration. Reports searched nodes per second, engine instructions per
// node and the nodes of one pass.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "engine/engine_blocks.h"
#include "engine/layout.h"
#include "host/block_table.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "tests/support/harness.h"
#include "tests/support/position_setup.h"

namespace {

using namespace layout;

struct position {
    const char* name;
    const char* fen;
    int depth;
};
const position positions[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 8},
    {"queen's gambit", "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 1", 7},
    {"italian", "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQK2R b KQkq - 0 1", 7},
    {"fork", "r3k2r/ppp2ppp/2n5/3qp3/8/2N2N2/PPPP1PPP/R1BQK2R w KQkq - 0 1", 7},
    {"rook ending", "8/5pk1/6p1/1R6/5P2/r5P1/5K2/8 w - - 0 1", 8},
};

struct prepared {
    std::vector<uint8_t> memory;  // after the set-up
    uint8_t side;
    int depth;
};

std::vector<prepared> prepare() {
    std::vector<prepared> out;
    if (!load_built_engine(engine_blocks, /*mode_bit=*/true))
        return out;
    for (const position& p : positions) {
        if (!position_setup::set_up_position(position_setup::parse_fen(p.fen)))
            return {};
        out.push_back({std::vector<uint8_t>(engine_memory, engine_memory + engine_image_size),
                       ds_byte(side_to_move_byte), p.depth});
    }
    return out;
}

void BM_Search(benchmark::State& state) {
    static const std::vector<prepared> set = prepare();
    if (set.size() != std::size(positions)) {
        state.SkipWithError("the built image could not be loaded or set up");
        return;
    }
    uint64_t nodes = 0, instructions = 0;
    double seconds = 0;
    for (auto _ : state) {
        for (const prepared& p : set) {
            state.PauseTiming();
            std::memcpy(engine_memory, p.memory.data(), engine_image_size);
            set_ds_byte(depth_limit, uint8_t(p.depth));
            node_count = 0;
            routine_call in;
            in.eax = 1;  // no reports, no time stop
            in.ecx = uint32_t(p.side) << 8;
            state.ResumeTiming();
            auto t0 = std::chrono::steady_clock::now();
            routine_result r = call_routine(think, in);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (r.outcome != 0) {
                state.SkipWithError(r.error.c_str());
                return;
            }
            nodes += node_count;
            instructions += r.instructions;
        }
    }
    state.counters["nodes_per_second"] = double(nodes) / seconds;
    state.counters["instructions_per_node"] = double(instructions) / double(nodes);
    state.counters["nodes_per_pass"] = double(nodes) / double(state.iterations());
    state.counters["engine_ips"] = double(instructions) / seconds;
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
