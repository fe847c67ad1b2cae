/*
 * Runs think on a fixed set of positions and reduces each run to one line of text, so that two
 * builds can be compared by comparing strings. Each row starts from a freshly loaded image with
 * the same settings, trace routine, depth and slice budget, which leaves the build as the thing
 * that differs. A failed load or set-up returns a single line in place of the whole list.
 */
#include "tests/engine/search/positions/signature.h"

#include <cstdio>

#include "engine/layout.h"
#include "host/block_table.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "tests/engine/search/positions/search_trace.h"
#include "tests/support/harness.h"
#include "tests/support/movegen_models.h"
#include "tests/support/position_setup.h"

extern const block_set search_position_blocks;

namespace search_positions {

using namespace layout;

std::vector<std::string> search_signatures() {
    struct row {
        const char* fen;
        int depth;
    };
    const row rows[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4},
        {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8", 3},
        {"r1b2rk1/pp3ppp/2n5/3q4/3Q4/2N5/PP3PPP/R1B2RK1 w - - 0 1", 3},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5},
        {"6k1/P4ppp/8/8/8/8/8/R5K1 w - - 0 1", 3},
    };
    std::vector<std::string> out;
    // With the trace off, on_make returns without storing anything, so full searches don't fill
    // the log.
    search_trace::enabled = false;
    for (const row& t : rows) {
        set_block_set(&search_position_blocks);
        if (!harness_load_built_image())
            return {"no image"};
        reset_host_settings(true);
        set_ds_byte(engine_mode_flags, uint8_t(ds_byte(engine_mode_flags) | 1));
        movegen_model::install_model_handlers();
        for (int n = 0; n < 256; ++n)
            set_ds_word(uint16_t(eval_routine_table + 2 * n), search_trace::trace_routine);
        if (!position_setup::set_up_position(position_setup::parse_fen(t.fen)))
            return {std::string("set-up failed: ") + engine_error};
        set_ds_word(ply_eval_routine, search_trace::trace_routine);
        // The counter lives outside the reloaded image setup, so it is cleared for each row.
        node_count = 0;
        set_ds_byte(depth_limit, uint8_t(t.depth));
        routine_call in;
        in.eax = 1;
        in.ecx = uint32_t(ds_byte(side_to_move_byte)) << 8;
        in.slice_budget = 5000;
        routine_result r = call_routine(think, in);
        // This is 32-bit FNV-1a over all 65536 bytes of the engine segment: xor first, then
        // multiply, with unsigned wraparound.
        uint32_t hash = 2166136261u;
        for (int i = 0; i < 0x10000; ++i)
            hash = (hash ^ engine_ds()[i]) * 16777619u;
        char buf[256];
        std::snprintf(buf, sizeof buf, "%s d%d: %d nodes %llu instructions %llu move %04X/%02X memory %08X",
                      t.fen, t.depth, r.outcome, (unsigned long long)node_count,
                      (unsigned long long)r.instructions, unsigned(r.cpu.eax & 0xFFFF),
                      unsigned(r.cpu.ecx & 0xFF), hash);
        out.push_back(buf);
    }
    search_trace::enabled = true;
    return out;
}

}  // namespace search_positions
