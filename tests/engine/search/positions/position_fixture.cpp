/*
 * Puts a position into the engine, runs searches from it and turns what they made back into rules
 * moves. The order matters: load_engine, then set_up, then prepare_root, which builds the root
 * list that root_index and search_root_move read; run_think needs only the set-up. The evaluation
 * routine words are pointed at the trace routine, and on_make appends its registers to one shared
 * log. made_at picks one ply out of that log, and rules_move translates an entry.
 */
#include "tests/engine/search/positions/position_fixture.h"

namespace search_trace {

std::vector<made> log;
bool enabled = true;

// The pointers are cut to 16 bits, but ECX is kept whole because the extension flag lies in its
// upper half.
void on_make(const blk::block_regs& r) {
    if (enabled)
        log.push_back({uint16_t(r.ebp), uint16_t(r.esi), uint16_t(r.edi), r.ecx});
}

}  // namespace search_trace

namespace search_positions {

void load_engine() {
    set_block_set(&search_position_blocks);
    ASSERT_TRUE(harness_load_built_image());
    reset_host_settings(true);
    set_ds_byte(engine_mode_flags, uint8_t(ds_byte(engine_mode_flags) | 1));
    movegen_model::install_model_handlers();
    // All 256 words are replaced, so the trace is reached whichever entry is selected. This has to
    // follow the image load, which brings in the table.
    for (int n = 0; n < 256; ++n)
        put_ds16(uint16_t(eval_routine_table + 2 * n), search_trace::trace_routine);
    search_trace::log.clear();
}

void set_up(const std::string& fen) {
    rules_board b = parse_fen(fen);
    ASSERT_TRUE(set_up_position(b)) << engine_error;
    // the routine of ply 0 as the set-up left it is the product's: the trace
    put_ds16(ply_eval_routine, search_trace::trace_routine);
}

static void call_ok(uint16_t ip, const routine_call& in) {
    routine_result r = call_routine(ip, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
}

void prepare_root(int depth) {
    const uint8_t ch = ds8(side_to_move_byte);
    // The whole byte is overwritten, so a stop request left by an earlier search is dropped.
    ds8(engine_stop_bits) = 1;
    routine_call in;
    in.ecx = uint32_t(ch) << 8;
    call_ok(reset_piece_order, in);
    ds8(ply_ecx_record + 3) = 0x80;
    ds8(ply_ecx_record + 1) = ch;
    put_ds16(ply_field_19AC, no_move_square);
    put_ds16(ply_field_19AC + 2, no_move_square);
    put_ds16(ply_bounds, 0);
    put_ds16(ply_bounds + 4, 0);
    call_ok(ds16(hash_access_vectors), in);
    ds8(ply_depth) = 1;
    // The record's bytes 1 and 3 must be written before this, since the list routine receives the
    // full record in ECX. The depth byte is 1 during that call and takes the requested depth only
    // afterwards.
    in.ecx = ds32(ply_ecx_record);
    call_ok(build_legal_move_list, in);
    ds8(ply_depth) = uint8_t(depth);
    put_ds16(ply_field_16A6 + 4, 0xFFFF);
    for (int p = 1; p <= 64; ++p)
        put_ds16(uint16_t(ply_last_move_squares + 4 * p), 0);
    search_trace::log.clear();
}

int root_index(int from, int to, int promotion) {
    // The count is in bytes, two for each move. A word holds the from square in its low six bits
    // and the to square from bit 8, so 0x1C0C is 12 to 28.
    const int n = ds16(root_move_count) / 2;
    for (int i = 0; i < n; ++i) {
        uint16_t w = ds16(uint16_t(root_move_words + 2 * i));
        uint8_t cl = ds8(uint16_t(root_move_attributes + 2 * i));
        if ((w & 0x3F) != from || ((w >> 8) & 0x3F) != to)
            continue;
        if (promotion) {
            static const int by_flags[4] = {queen, rook, bishop, knight};  // 00, 01, 40, 41
            if (by_flags[(cl & 1) | ((cl >> 5) & 2)] != promotion)
                continue;
        }
        return i;
    }
    return -1;
}

// The bounds are not touched here, so a caller may change them between prepare_root and this call.
routine_result search_root_move(int i) {
    uint16_t w = ds16(uint16_t(root_move_words + 2 * i));
    routine_call in;
    in.esi = pointer_of(w & 0x3F);
    in.edi = pointer_of((w >> 8) & 0x3F);
    in.ecx = (ds32(ply_ecx_record) & 0xFFFFFF00u) | ds8(uint16_t(root_move_attributes + 2 * i));
    in.ebp = 0;
    put_ds16(ply_pointer, 0);
    return call_routine(0x9F0C, in);  // search_node
}

routine_result run_think(int limit) {
    ds8(depth_limit) = uint8_t(limit);
    routine_call in;
    in.eax = 1;
    in.ecx = uint32_t(ds8(side_to_move_byte)) << 8;
    return call_routine(layout::think, in);
}

packed_move rules_move(uint16_t si, uint16_t di, uint8_t cl) {
    // One file is two pointer units. Kingside the rook goes from h to f, so the king's squares are
    // f - 2 = e and h - 2 = g; queenside they are d + 2 = e and a + 4 = c.
    if (cl == 0x01) {
        // castling: the evaluation runs with the rook's squares
        uint16_t king_from = si > di ? uint16_t(di - 2) : uint16_t(di + 2);
        uint16_t king_to = si > di ? uint16_t(si - 2) : uint16_t(si + 4);
        return {uint8_t(square_of(king_from)), uint8_t(square_of(king_to)), 0};
    }
    packed_move m{uint8_t(square_of(si)), uint8_t(square_of(di)), 0};
    // Without the test of bit 7, a double step's 41h would be read as a promotion to a knight.
    if (cl & 0x80) {
        static const uint8_t by_flags[4] = {queen, rook, bishop, knight};
        m.promotion = by_flags[(cl & 1) | ((cl >> 5) & 2)];
    }
    return m;
}

std::vector<search_trace::made> made_at(uint16_t bp) {
    std::vector<search_trace::made> v;
    for (const search_trace::made& m : search_trace::log)
        if (m.bp == bp)
            v.push_back(m);
    return v;
}

packed_move parse_move(const rules_board& b, const std::string& t) {
    packed_move m = legal_move(b, t);
    if (m.from != 255)
        return m;
    ADD_FAILURE() << "no legal move " << t;
    return {};
}

}  // namespace search_positions
