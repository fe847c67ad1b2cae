// The evaluation of one move on the built image: the handler calls and the
// evaluation routine with its tail, for every legal move of a fixed set of
// positions, through make_move and unmake_move. Reports engine instructions
// per evaluated move (make_move with its handler calls, routine and tail;
// the take-back not counted) and engine instructions per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "engine/engine_blocks.h"
#include "engine/layout.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "rules/rules.h"
#include "tests/support/position_setup.h"

namespace {

using namespace position_setup;

// Near-calls ip with the registers of r and leaves its registers there;
// runs until it returns. Adds the engine instructions to *count.
void near_call(uint16_t ip, routine_call& r, uint64_t* count) {
    uint64_t before = cpu.instruction_count;
    run_counted(ip, r);
    *count += cpu.instruction_count - before;
    r.eax = cpu.eax, r.ebx = cpu.ebx, r.ecx = cpu.ecx, r.edx = cpu.edx;
    r.esi = cpu.esi, r.edi = cpu.edi, r.ebp = cpu.ebp;
}

// One move as the engine's generators hand it out.
struct engine_move {
    uint16_t from, to;
    uint8_t flags;
};

engine_move engine_move_of(const rules_board& b, packed_move m) {
    engine_move e{pointer_of(m.from), pointer_of(m.to), 0};
    int8_t piece = b.squares[m.from], target = b.squares[m.to];
    if (target)
        e.flags = board_code(target, m.to) & 0x3E;
    int kind = piece > 0 ? piece : -piece;
    if (kind == pawn && m.from % 8 != m.to % 8 && !target)
        e.flags = 0x40;
    if (kind == pawn && std::abs(m.to - m.from) == 16)
        e.flags = 0x41;
    if (kind == king && std::abs(m.to - m.from) == 2)
        e.flags = 0x01;
    if (m.promotion) {
        uint8_t choice = m.promotion == queen ? 0x00 : m.promotion == rook ? 0x01
                       : m.promotion == bishop ? 0x40 : 0x41;
        e.flags = uint8_t((target ? e.flags : 0x80) | choice);
    }
    return e;
}

struct position_run {
    std::vector<engine_move> moves;
    std::vector<uint8_t> memory;  // the engine segment with the position set up
    uint8_t ch;
};

void evaluate_through_make_move(const engine_move& m, uint8_t ch, uint64_t* count,
                                uint64_t* unmake_count) {
    routine_call r;
    r.esi = m.from, r.edi = m.to, r.ecx = uint32_t(ch) << 8 | m.flags, r.ebp = 0;
    near_call(make_move, r, count);
    r.esi = m.from, r.edi = m.to, r.ecx = uint32_t(ch) << 8 | m.flags, r.ebp = 0;
    near_call(unmake_move, r, unmake_count);
}

position_run set_up(const char* fen) {
    position_run run;
    rules_board b = parse_fen(fen);
    packed_move moves[rules_legal_capacity];
    int n = rules_generate_legal(b, moves);
    for (int i = 0; i < n; ++i)
        run.moves.push_back(engine_move_of(b, moves[i]));
    run.ch = place_board(b);
    prepare_ply0(0x8000);
    // The engine's own preparation.
    run_counted(build_legal_move_list, {.ecx = uint32_t(run.ch) << 8});
    run.memory.assign(engine_ds(), engine_ds() + 0x10000);
    return run;
}

void run_positions(benchmark::State& state, std::vector<const char*> fens) {
    if (!load_built_engine(engine_blocks)) {
        state.SkipWithError("no engine image");
        return;
    }
    std::vector<position_run> runs;
    for (const char* fen : fens)
        runs.push_back(set_up(fen));
    uint64_t count = 0, unmake_count = 0, evaluations = 0;
    for (auto _ : state) {
        for (const position_run& run : runs) {
            std::memcpy(engine_ds(), run.memory.data(), 0x2000);
            for (const engine_move& m : run.moves) {
                evaluate_through_make_move(m, run.ch, &count, &unmake_count);
                ++evaluations;
            }
        }
    }
    state.counters["instr_per_eval"] = double(count) / double(evaluations ? evaluations : 1);
    // Every instruction run (the take-back too) over the whole time.
    state.counters["engine_ips"] =
        benchmark::Counter(double(count + unmake_count), benchmark::Counter::kIsRate);
    state.counters["evals"] = benchmark::Counter(double(evaluations), benchmark::Counter::kIsRate);
}

const char* const opening = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const middlegame = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8";
const char* const rook_ending = "8/5pk1/6p1/1R5p/r6P/6P1/5PK1/8 w - - 0 40";
const char* const pawn_ending = "8/5k2/1p3p2/p1p3p1/P1P3P1/1P3P2/5K2/8 w - - 0 40";
const char* const kpk = "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1";

void BM_EvalOpening(benchmark::State& s) { run_positions(s, {opening}); }
void BM_EvalMiddlegame(benchmark::State& s) { run_positions(s, {middlegame}); }
void BM_EvalRookEnding(benchmark::State& s) { run_positions(s, {rook_ending}); }
void BM_EvalPawnEnding(benchmark::State& s) { run_positions(s, {pawn_ending}); }
void BM_EvalKpk(benchmark::State& s) { run_positions(s, {kpk}); }
void BM_EvalPositionSet(benchmark::State& s) {
    run_positions(s, {opening, middlegame, rook_ending, pawn_ending, kpk});
}
BENCHMARK(BM_EvalOpening);
BENCHMARK(BM_EvalMiddlegame);
BENCHMARK(BM_EvalRookEnding);
BENCHMARK(BM_EvalPawnEnding);
BENCHMARK(BM_EvalKpk);
BENCHMARK(BM_EvalPositionSet);

}  // namespace

BENCHMARK_MAIN();
