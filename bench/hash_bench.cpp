// The transposition table's probe and store result as the node search uses
// them, through the 16-bit and the 386 vector sets on a four-part table:
// counted engine instructions per second over two key mixes, and the
// counted instructions of one probe for each outcome.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "bench/hash_driver.h"
#include "engine/layout.h"
#include "host/block_table.h"
#include "host/engine_call.h"
#include "host/memory.h"

extern const block_set bench_hash_blocks;

namespace {

using namespace layout;
using namespace hash_driver;

// Entry of the driver, the first label of its BLOCK list.
constexpr uint16_t driver = 0x2000;

// Starts from zeroed memory and lays out the same four parts for both sets, 64K apart from linear
// B0000h. The 16-bit set names them by segment (B000h * 16 = B0000h), the 386 set by the upper
// address word (000Bh << 16 = B0000h).
void load_table_memory(bool is386) {
    set_block_set(&bench_hash_blocks);
    harness_load_memory(std::vector<uint8_t>(engine_image_size, 0));
    reset_host_settings(true);
    set_ds_word(hash_segment_count, 4);
    if (is386) {
        set_ds_dword(hash_linear_base, 0x000B0000);
        // The four parts repeat through all 256 entries: entries 0, 4 and 8 hold 000Bh, entry 5
        // holds 000Ch.
        for (int i = 0; i < 256; ++i)
            set_ds_word(uint16_t(hash_segment_table + 2 * i), uint16_t(0x000B + i % 4));
        for (int i = 0; i < 9; ++i)
            set_ds_word(uint16_t(hash_access_vectors + 2 * i), hash_vectors_386[i]);
    } else {
        set_ds_word(hash_first_segment, 0xB000);
        for (int i = 0; i < 256; ++i)
            set_ds_word(uint16_t(hash_segment_table + 2 * i), uint16_t(0xB000 + 0x1000 * (i % 4)));
        for (int i = 0; i < 9; ++i)
            set_ds_word(uint16_t(hash_access_vectors + 2 * i), hash_vectors_16bit[i]);
    }
    // Unsigned wraparound from a fixed seed gives the same 64 pool keys on every load, so counts
    // can be compared between the two sets.
    uint32_t k = 0x9E3779B9;
    for (int i = 0; i < 64; ++i) {
        k = k * 2654435761u + 97;
        set_ds_dword(uint16_t(key_pool + 4 * i), k);
    }
    set_ds_dword(stream_state, 1);
}

void table_mix(benchmark::State& state, bool is386, uint16_t source) {
    load_table_memory(is386);
    set_ds_word(key_source, source);
    // Entry 0 of the vectors clears the table; the driver calls the next two to probe and to
    // store. The clear runs once, outside the timing, so the table stays filled from one iteration
    // to the next.
    run_counted(ds_word(hash_access_vectors));  // clear
    uint64_t instructions = 0, probes = 0;
    const uint16_t lines = 2000;
    for (auto _ : state) {
        // The driver counts this word down to zero, so it is set again for each iteration.
        set_ds_word(rounds_left, lines);
        int64_t n = run_counted(driver);
        if (n < 0) {
            state.SkipWithError(engine_error);
            return;
        }
        instructions += uint64_t(n);
        // One probe for each of the eight plies of a line: 16000 per iteration. The instructions
        // divided by them include the driver's own and those of the stores.
        probes += 8 * lines;
    }
    state.counters["engine_ips"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
    state.counters["instr_per_probe"] = double(instructions) / double(probes);
}

void BM_TableStream16(benchmark::State& s) { table_mix(s, false, 0); }
void BM_TablePool16(benchmark::State& s) { table_mix(s, false, 1); }
void BM_TableStream386(benchmark::State& s) { table_mix(s, true, 0); }
void BM_TablePool386(benchmark::State& s) { table_mix(s, true, 1); }
BENCHMARK(BM_TableStream16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TablePool16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableStream386)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TablePool386)->Unit(benchmark::kMillisecond);

// One probe per outcome, counted (the CALL of the caller not included).
void BM_ProbeOutcomes(benchmark::State& state) {
    for (bool is386 : {false, true}) {
        load_table_memory(is386);
        // Read after each load, which has just written the vectors of the set under test.
        uint16_t clear = ds_word(hash_access_vectors), probe = ds_word(hash_access_vectors + 2);
        auto probe_key = [&](uint32_t key, int8_t depth) {
            set_ds_dword(position_key, key);
            set_ds_byte(ply_depth, uint8_t(depth));
            return run_counted(probe, {.ecx = 0xA000});
        };
        run_counted(clear);
        const uint32_t key = 0x61D4CBE6, other = 0x61D5CBE6;  // same part and slots
        int64_t claim = probe_key(key, 3);  // slot 1 of a cleared table
        int64_t repetition = probe_key(key, 3);
        // Without this write the entry would still be open and the next probe of the key would
        // count as a repetition again. The address is in the second part, at C0000h, and serves
        // both sets because their parts coincide.
        engine_memory[0xC5F30] = 3;  // closed by a store
        int64_t hit1 = probe_key(key, 3);
        // The hit has opened the entry again, so it is closed before the other key comes.
        engine_memory[0xC5F30] = 3;
        int64_t claim2 = probe_key(other, 3);  // past slot 1, claims slot 2
        engine_memory[0xC6F30] = 3;
        int64_t hit2 = probe_key(other, 3);
        engine_memory[0xC6F30] = 3;
        // A third key with the lowest int8_t depth, probed once both slots are closed and hold the
        // two earlier keys.
        int64_t miss_no_claim = probe_key(0x61D6CBE6, -128);
        const char* v = is386 ? "386_" : "16_";
        state.counters[std::string(v) + "hit_slot1"] = double(hit1);
        state.counters[std::string(v) + "hit_slot2"] = double(hit2);
        state.counters[std::string(v) + "repetition"] = double(repetition);
        state.counters[std::string(v) + "miss_claim"] = double(claim);
        state.counters[std::string(v) + "miss_claim_slot2"] = double(claim2);
        state.counters[std::string(v) + "miss_no_claim"] = double(miss_no_claim);
    }
    // The counters are already filled; the empty loop is there because the library expects every
    // benchmark to run its state loop to the end. The time it reports says nothing about the
    // probes.
    for (auto _ : state) {
    }
}
BENCHMARK(BM_ProbeOutcomes)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
