/*
 * Loads the engine, places a position and runs single routines, all on one global cpu and engine
 * memory. The load has to come first, since place_board sets its position up by running engine
 * routines through run_counted. Each count is a difference of the running instruction counter, so
 * calls can follow one another without a reset.
 */
#include "bench/bench_support.h"

#include "engine/layout.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "tests/support/position_setup.h"

using namespace layout;

bool load_built_engine(const block_set& set, bool mode_bit) {
    set_block_set(&set);
    if (!harness_load_built_image())
        return false;
    reset_host_settings(true);
    if (mode_bit)
        set_ds_byte(engine_mode_flags, uint8_t(ds_byte(engine_mode_flags) | 1));
    return true;
}

// call_routine's entry without its result record: copying that costs the
// short routines of a timed loop a tenth of their rate.
int64_t run_counted(uint16_t ip, const routine_call& in) {
    start_routine(ip, in);
    uint64_t before = cpu.instruction_count;
    // Put back on failure too, so one call's budget does not leak into the next.
    int64_t saved_budget = slice_budget;
    slice_budget = in.slice_budget;
    int outcome = run_engine_until(engine_segment, harness_return_ip);
    slice_budget = saved_budget;
    return outcome == 0 ? int64_t(cpu.instruction_count - before) : -1;
}

uint8_t place_board(const rules_board& b) {
    run_counted(clear_board);
    for (int sq = 0; sq < 64; ++sq)
        if (b.squares[sq])
            set_ds_word(position_setup::pointer_of(sq), position_setup::board_code(b.squares[sq], sq));
    routine_call white{.ecx = uint32_t(white_to_move) << 8};
    run_counted(init_position_state, white);
    if (b.side)
        return white_to_move;
    // CH still names White for the flip; Black's code goes in only with the second init.
    run_counted(flip_side_to_move, white);
    run_counted(init_position_state, {.ecx = uint32_t(black_to_move) << 8});
    return black_to_move;
}
