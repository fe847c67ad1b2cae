// Engine instructions per second of translated blocks run the way
// engine_call runs them: slices of 100000 checkpoints through the runner.
#include <benchmark/benchmark.h>

#include <vector>

#include "host/block_table.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "host/runner.h"

extern const block_set bench_blocks;

namespace {

void load_bench_memory() {
    alloc_engine_memory();
    uint8_t* ds = engine_memory + engine_base;
    for (int sq = 0; sq < 64; ++sq) {
        uint16_t code = (sq % 3 == 0) ? 0 : uint16_t(0x10 + 2 * (sq % 8) + ((sq & 8) ? 0x10 : 0));
        store16(ds + 0x0200 + 2 * sq, code);
    }
    for (int code = 0; code < 0x40; code += 2) {
        store16(ds + 0x0400 + code, uint16_t(code * 37));
        store16(ds + 0x0500 + code, (code & 2) ? 0x9D05 : 0x9E06);
    }
    set_block_set(&bench_blocks);
    build_block_table();
    set_video_callback(video_window_stub);
}

// Runs the routine at ip with DI = rounds, the way an engine call runs it.
void run_routine(benchmark::State& state, uint16_t ip, uint32_t rounds) {
    load_bench_memory();
    verif_mode = true;
    uint64_t instructions = 0;
    for (auto _ : state) {
        cpu.cs = cpu.ss = cpu.ds = cpu.es = engine_segment;
        cpu.esp = 0x4000;
        cpu.eflags = 0x0202;
        cpu.edi = rounds;
        engine_push_word(0x0010);
        cpu.ip = ip;
        uint64_t before = cpu.instruction_count;
        if (run_engine_until(engine_segment, 0x0010) != 0)
            state.SkipWithError(engine_error);
        instructions += cpu.instruction_count - before;
    }
    state.counters["engine_ips"] =
        benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
}

// The board walk with calls, an indirect call and flag arithmetic.
void BM_BoardWalk(benchmark::State& state) { run_routine(state, 0x9A01, 2000); }
BENCHMARK(BM_BoardWalk)->Unit(benchmark::kMillisecond);

// A call ending in an indirect JMP to another block: plain label switch.
void BM_IndirectJumpPlain(benchmark::State& state) { run_routine(state, 0xA008, 50000); }
BENCHMARK(BM_IndirectJumpPlain)->Unit(benchmark::kMillisecond);

// The same with the tail-call form.
void BM_IndirectJumpTail(benchmark::State& state) { run_routine(state, 0xA109, 50000); }
BENCHMARK(BM_IndirectJumpTail)->Unit(benchmark::kMillisecond);

// Nested near calls with flag arithmetic and DS operands.
void BM_CallChain(benchmark::State& state) { run_routine(state, 0xB013, 20000); }
BENCHMARK(BM_CallChain)->Unit(benchmark::kMillisecond);

// REP string runs over a board (DF = 0, away from the video window).
void BM_StringRuns(benchmark::State& state) { run_routine(state, 0xC020, 2000); }
BENCHMARK(BM_StringRuns)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
