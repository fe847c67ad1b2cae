// The opening book on the built image, run the way an engine call runs it:
// a probe from the start position (one match, then a skip over the whole
// book), a probe from a middlegame outside the book (make, compare and
// unmake for every word), and the pick's worst case over every position of
// the shipped lines with the tick at FFFFh. Reports engine instructions per
// probe and per book word.
#include <benchmark/benchmark.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/engine_blocks.h"
#include "engine/layout.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "image/book/book_compiler.h"
#include "rules/rules.h"
#include "tests/support/position_setup.h"

namespace {

using namespace position_setup;

bool load_image() {
    if (!load_built_engine(engine_blocks))
        return false;
    set_ds_byte(option_flags, uint8_t(ds_byte(option_flags) | 1));  // the book on
    return true;
}

// What the book reads of a position: square words, side byte, castling
// rights of ply 0.
void place(const rules_board& b) {
    for (int sq = 0; sq < 64; ++sq)
        set_ds_word(pointer_of(sq), b.squares[sq] ? board_code(b.squares[sq], sq) : 0);
    set_ds_byte(side_to_move_byte, b.side ? white_to_move : black_to_move);
    set_ds_byte(castling_rights, engine_castling(b));
}

void probe_benchmark(benchmark::State& state, const rules_board& b) {
    if (!load_image()) {
        state.SkipWithError("no image");
        return;
    }
    place(b);
    uint64_t instructions = 0, probes = 0;
    for (auto _ : state) {
        int64_t n = run_counted(book_probe_entry);
        if (n < 0) {
            state.SkipWithError(engine_error);
            return;
        }
        instructions += uint64_t(n);
        ++probes;
    }
    double words = ds_word(book_length);
    state.counters["instructions_per_probe"] = double(instructions) / double(probes);
    state.counters["instructions_per_word"] = double(instructions) / double(probes) / words;
    state.counters["book_words"] = words;
    state.counters["candidates"] = ds_word(root_move_count) / 2;
}

void BM_ProbeStartPosition(benchmark::State& state) {
    probe_benchmark(state, rules_start_board());
}
BENCHMARK(BM_ProbeStartPosition)->Unit(benchmark::kMicrosecond);

void BM_ProbeOutOfBook(benchmark::State& state) {
    probe_benchmark(state, parse_fen("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w - - 0 1"));
}
BENCHMARK(BM_ProbeOutOfBook)->Unit(benchmark::kMicrosecond);

// Every position of the shipped lines: the pick with the tick at FFFFh
// after each probe; the worst and the mean count.
void BM_PickWorstCase(benchmark::State& state) {
    if (!load_image()) {
        state.SkipWithError("no image");
        return;
    }
    std::vector<rules_board> positions;
    std::set<std::string> seen;
    std::istringstream in(book::shipped_lines);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream tokens(line.substr(0, line.find('#')));
        std::string t;
        rules_board b = rules_start_board();
        for (;;) {
            rules_board key = b;
            key.ep_square = -1;
            if (seen.insert(std::string(reinterpret_cast<const char*>(&key), sizeof key)).second)
                positions.push_back(key);
            if (!(tokens >> t))
                break;
            packed_move legal[rules_legal_capacity];
            int n = rules_generate_legal(b, legal);
            for (int i = 0; i < n; ++i) {
                char text[8];
                format_uci_move(legal[i], text);
                if (t.substr(0, t.find(':')) == text) {
                    rules_apply_move(b, legal[i]);
                    break;
                }
            }
        }
    }
    store32(engine_memory + bios_tick_count, 0xFFFF);
    int64_t worst = 0;
    double total = 0;
    size_t picks = 0;
    for (auto _ : state) {
        for (const rules_board& b : positions) {
            place(b);
            if (run_counted(book_probe_entry) < 0 || (cpu.eflags & 1))
                continue;
            int64_t n = run_counted(book_pick_move);
            if (n < 0) {
                state.SkipWithError(engine_error);
                return;
            }
            worst = std::max(worst, n);
            total += double(n);
            ++picks;
        }
    }
    state.counters["worst_pick_instructions"] = double(worst);
    state.counters["mean_pick_instructions"] = picks ? total / double(picks) : 0;
    state.counters["positions"] = double(positions.size());
}
BENCHMARK(BM_PickWorstCase)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
