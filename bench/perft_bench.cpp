// Speed of the in-engine perft: the engine's generators, make_move and
// unmake_move driven by the test-only perft blocks, with the model handlers
// in place of the evaluation's (the product's with DOVEK3_PRODUCT_HANDLERS)
// and no invariant hook. It reports perft nodes (leaves) per second and
// engine instructions per node, driver and handlers included.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "host/block_table.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "host/runner.h"
#include "tests/support/movegen_models.h"
#include "tests/support/position_setup.h"

extern const block_set bench_perft_blocks;

namespace {

using namespace position_setup;
using namespace movegen_model;

bool load_engine() {
    if (!load_built_engine(bench_perft_blocks, /*mode_bit=*/true))
        return false;
    install_model_handlers();
    return true;
}

// One perft of the position to depth: leaves and engine instructions.
bool perft(uint64_t* leaves, uint64_t* instructions, int depth) {
    prepare_ply0(0x8000);
    set_ds_byte(ply_depth, uint8_t(depth));
    set_ds_byte(perft_mode, mode_exposes);
    set_ds_dword(perft_leaves, 0);
    uint32_t ecx = uint32_t(ds_byte(side_to_move_byte)) << 8 | uint32_t(ds_byte(castling_rights)) << 16;
    int64_t n = run_counted(perft_root, {.ecx = ecx});
    if (n < 0)
        return false;
    *leaves = ds_dword(perft_leaves);
    *instructions = uint64_t(n);
    return true;
}

void run_perft(benchmark::State& state, const char* fen, int depth, uint64_t expected) {
    if (!load_engine() || !set_up_position(parse_fen(fen))) {
        state.SkipWithError("no engine image or set-up failed");
        return;
    }
    perft_hook = nullptr;
    uint64_t leaves = 0, instructions = 0, total_leaves = 0;
    for (auto _ : state) {
        if (!perft(&leaves, &instructions, depth)) {
            state.SkipWithError(engine_error);
            return;
        }
        if (leaves != expected) {
            state.SkipWithError("wrong perft count");
            return;
        }
        total_leaves += leaves;
    }
    state.counters["nodes_per_second"] =
        benchmark::Counter(double(total_leaves), benchmark::Counter::kIsRate);
    state.counters["instructions_per_node"] = double(instructions) / double(leaves);
}

void BM_PerftStartDepth5(benchmark::State& state) {
    run_perft(state, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5, 4865609);
}
BENCHMARK(BM_PerftStartDepth5)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PerftKiwipeteDepth4(benchmark::State& state) {
    run_perft(state, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4,
              4085603);
}
BENCHMARK(BM_PerftKiwipeteDepth4)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
