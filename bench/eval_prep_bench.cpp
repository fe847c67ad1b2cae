// The evaluation preparation of a search on the built image:
// prepare_eval_tables, add_piece_values_to_tables and
// apply_external_eval_table, run the way an engine call runs them, on the
// start position, a middlegame and an endgame. Reports engine instructions
// per preparation and engine instructions per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "engine/engine_blocks.h"
#include "engine/layout.h"
#include "host/block_table.h"
#include "host/engine_call.h"
#include "host/memory.h"

namespace {

using namespace layout;

constexpr uint16_t return_ip = 0x0010;  // no block there

bool load_image() {
    FILE* f = std::fopen(DOVEK3_BUILT_IMAGE, "rb");
    if (!f)
        return false;
    alloc_engine_memory();
    std::fseek(f, -long(engine_image_size), SEEK_END);
    bool ok = std::fread(engine_memory, 1, engine_image_size, f) == engine_image_size;
    std::fclose(f);
    set_block_set(&engine_blocks);
    build_block_table();
    set_video_callback(video_window_stub);
    return ok;
}

// Runs the routine at ip to its return; the instructions it took, or -1.
int64_t run(uint16_t ip, uint8_t ch) {
    cpu.cs = cpu.ss = cpu.ds = cpu.es = engine_segment;
    cpu.esp = 0x4036;
    cpu.eflags = 0x0202;
    cpu.ecx = uint32_t(ch) << 8;
    cpu.ebp = 0;
    engine_push_word(return_ip);
    cpu.ip = ip;
    uint64_t before = cpu.instruction_count;
    if (run_engine_until(engine_segment, return_ip) != 0)
        return -1;
    return int64_t(cpu.instruction_count - before);
}

// Where the image does not hold them yet, the neighbours' tables that the
// preparation reads: square files, rank bits, mask bases, and for codes
// whose take-away handler has no block yet one that adds nothing.
void fill_missing_tables() {
    if (ds_word(square_file_table + 0x20E) == 0)
        for (int r = 0; r < 8; ++r)
            for (int f = 0; f < 8; ++f) {
                uint16_t p = uint16_t(board_a1 + 0x20 * r + 2 * f);
                set_ds_word(uint16_t(square_file_table + p), uint16_t(f));
                set_ds_byte(uint16_t(square_rank_bit + p), uint8_t(1 << r));
            }
    if (ds_word(pawn_mask_base + 0x10) == 0)
        for (int code = 0x10; code <= 0x2E; code += 2) {
            int kind = (code & 0x0E) >> 1;
            bool white = code < 0x20;
            set_ds_word(uint16_t(pawn_mask_base + code),
                        kind <= 2   ? (white ? white_pawn_masks : black_pawn_masks)
                        : kind == 5 ? (white ? white_rook_masks : black_rook_masks)
                        : kind == 7 ? 0x8000
                                    : 0);
        }
    uint32_t v;
    for (int code = 0x10; code <= 0x2E; code += 2)
        if (!block_lookup(0x578D0000u | ds_word(uint16_t(take_away_dispatch + code)), &v))
            set_ds_word(uint16_t(take_away_dispatch + code), mirror_square);
}

// The board codes of a FEN placement (pawn stages by rank) on a cleared
// board, then the derived state; CH of the side to move.
uint8_t set_up(const std::string& fen) {
    run(clear_board, 0);
    int rank = 7, file = 0;
    size_t i = 0;
    for (; fen[i] != ' '; ++i) {
        char c = fen[i];
        if (c == '/') {
            --rank, file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else {
            bool white = c < 'a';
            static const std::string kinds = "pnbrqk";
            int kind = int(kinds.find(char(white ? c + 32 : c)));
            int own_rank = white ? rank : 7 - rank;
            int code = kind == 0 ? (own_rank <= 1 ? 0 : own_rank >= 6 ? 2 : 1) : kind + 2;
            set_ds_byte(uint16_t(board_a1 + 0x20 * rank + 2 * file), uint8_t((white ? 0x10 : 0x20) + 2 * code));
            ++file;
        }
    }
    uint8_t ch = white_to_move;
    run(init_position_state, ch);
    if (fen[i + 1] == 'b') {
        run(flip_side_to_move, ch);
        ch = black_to_move;
        run(init_position_state, ch);
    }
    return ch;
}

void prepare(benchmark::State& state, const char* fen) {
    if (!load_image()) {
        state.SkipWithError("cannot read the built image");
        return;
    }
    verif_mode = true;
    fill_missing_tables();
    uint8_t ch = set_up(fen);
    int64_t per_preparation = 0, instructions = 0;
    for (auto _ : state) {
        int64_t n = 0;
        for (uint16_t ip : {prepare_eval_tables, add_piece_values_to_tables, apply_external_eval_table}) {
            int64_t k = run(ip, ch);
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
