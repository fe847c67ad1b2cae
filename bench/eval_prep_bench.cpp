// The evaluation preparation of a search on the built image:
// prepare_eval_tables, add_piece_values_to_tables and
// apply_external_eval_table, run the way an engine call runs them, on the
// start position, a middlegame and an endgame. Reports engine instructions
// per preparation and engine instructions per second.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "engine/engine_blocks.h"
#include "engine/layout.h"
#include "host/engine_call.h"
#include "tests/support/position_setup.h"

namespace {

using namespace layout;

void prepare(benchmark::State& state, const char* fen) {
    if (!load_built_engine(engine_blocks)) {
        state.SkipWithError("cannot read the built image");
        return;
    }
    uint8_t ch = place_board(position_setup::parse_fen(fen));
    int64_t per_preparation = 0, instructions = 0;
    for (auto _ : state) {
        int64_t n = 0;
        for (uint16_t ip : {prepare_eval_tables, add_piece_values_to_tables, apply_external_eval_table}) {
            int64_t k = run_counted(ip, {.ecx = uint32_t(ch) << 8});
            if (k < 0) {
                state.SkipWithError(engine_error);
                return;
            }
            n += k;
        }
        per_preparation = n;
        instructions += n;
    }
    state.counters["instructions"] = double(per_preparation);
    state.counters["engine_ips"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
}

void BM_PrepareStartPosition(benchmark::State& state) {
    prepare(state, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w");
}
BENCHMARK(BM_PrepareStartPosition)->Unit(benchmark::kMicrosecond);

void BM_PrepareMiddlegame(benchmark::State& state) {
    prepare(state, "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w");
}
BENCHMARK(BM_PrepareMiddlegame)->Unit(benchmark::kMicrosecond);

void BM_PrepareEndgame(benchmark::State& state) {
    prepare(state, "8/5pk1/1p4p1/8/3P4/5PP1/5K2/8 b");
}
BENCHMARK(BM_PrepareEndgame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
