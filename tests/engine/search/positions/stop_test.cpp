// Stops and unwinding on real positions: a stop at any slice leaves the
// position as it was and the next search works; the native stack stays
// bounded; the ply guard on frames at its edge.
#include <pthread.h>

#include <cstring>

#include "tests/engine/search/positions/position_fixture.h"

namespace search_positions {
namespace {

// What a search must leave as it found it.
struct position_state {
    std::vector<uint8_t> board, slots, slot_map;
    uint32_t kings, key0;
    uint16_t list_end_before_ply0;
    // The defaulted comparison covers every member, so a field added here is checked by all the
    // tests at once.
    bool operator==(const position_state&) const = default;
};

position_state state_now() {
    position_state s;
    const uint8_t* ds = engine_ds();
    // The second argument is the end offset within the segment, not a length.
    s.board.assign(ds + board_squares, ds + 0x340);
    s.slots.assign(ds + piece_slot_squares + 0x20, ds + piece_slot_squares + 0x60);
    // Only occupied squares contribute a slot, in square order; map words of empty squares are
    // left out of the comparison.
    for (int sq = 0; sq < 64; ++sq)
        if (occupied(pointer_of(sq))) {
            uint16_t slot = ds16(uint16_t(square_slot_map + pointer_of(sq)));
            s.slot_map.push_back(uint8_t(slot));
        }
    s.kings = ds32(king_squares);
    s.key0 = ds32(position_key);
    s.list_end_before_ply0 = ds16(ply_list_ends);
    return s;
}

// Shared between stopped_think, which resets them before each run, and the callback, which has no
// arguments.
int slices_seen, stop_at;
// The count goes up before the comparison, so stop_at = 1 stops at the first slice. The flag alone
// would not reach the engine's memory; the bit set below does that, and it is set again at each
// later slice while the search unwinds.
void stop_after_slices() {
    if (++slices_seen >= stop_at)
        stop_flag = 1;
    if (stop_flag)  // as the front end's slice callback does
        ds8(engine_stop_bits) |= 0x08;
}

// AX holds the from square in its low six bits and the to square from bit 8. The promotion piece
// is not compared, and a position without legal moves gives false.
bool legal_result(const std::string& fen, uint16_t ax) {
    rules_board b = parse_fen(fen);
    packed_move list[rules_legal_capacity];
    int n = rules_generate_legal(b, list);
    for (int i = 0; i < n; ++i)
        if (list[i].from == (ax & 0x3F) && list[i].to == ((ax >> 8) & 0x3F))
            return true;
    return false;
}

const char* const middlegame = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8";

// think with reports off (AL = 1), stopped after k slices of budget slices.
routine_result stopped_think(const std::string& fen, int depth, int budget, int k) {
    set_up(fen);
    slices_seen = 0;
    stop_at = k;
    stop_flag = 0;
    // The callback goes in after the set-up and the counter reset, so only slices of the search
    // itself are counted.
    slice_callback = stop_after_slices;
    ds8(depth_limit) = uint8_t(depth);
    routine_call in;
    in.eax = 0;
    in.ecx = uint32_t(ds8(side_to_move_byte)) << 8;
    in.slice_budget = budget;
    routine_result r = call_routine(layout::think, in);
    // Both are cleared before returning, or the caller's next search would be stopped too. The
    // stop bits in engine memory are left alone, and the tests read them.
    slice_callback = nullptr;
    stop_flag = 0;
    return r;
}

TEST_F(SearchPositionTest, AStopAtAnySliceLeavesThePositionAndTheNextSearchWorks) {
    // the unstopped search's slices, to sweep the stops across it
    set_up(middlegame);
    const position_state before = state_now();
    routine_call in;
    in.ecx = uint32_t(ds8(side_to_move_byte)) << 8;
    // The small budget cuts the search into many slices. The stopped runs use the same budget and
    // depth, so slice k falls within the same search.
    in.slice_budget = 40;
    ds8(depth_limit) = 4;
    routine_result whole = call_routine(layout::think, in);
    ASSERT_EQ(whole.outcome, 0) << whole.error;
    ASSERT_GT(whole.slices, 20);
    EXPECT_TRUE(state_now() == before);
    int stopped = 0;
    // The sweep makes about 40 stops, and the step never drops to 0. With 400 slices the step is
    // 10 and k runs 1, 11, and so on up to 391.
    const int step = std::max(1, whole.slices / 40);
    for (int k = 1; k <= whole.slices; k += step) {
        SCOPED_TRACE(k);
        load_engine();
        set_up(middlegame);
        routine_result r = stopped_think(middlegame, 4, 40, k);
        ASSERT_EQ(r.outcome, 0) << r.error;
        // A run counts as stopped only if the stop bit is set and it took fewer instructions than
        // the whole search; a stop at the very end may save nothing.
        stopped += (ds8(engine_stop_bits) & stop_requested) != 0 && r.instructions < whole.instructions;
        EXPECT_TRUE(state_now() == before);
        EXPECT_EQ(ds16(ply_pointer), 0);
        EXPECT_EQ(uint16_t(r.cpu.ebp), 0);
        EXPECT_EQ(uint8_t(r.cpu.ecx >> 8), ds8(side_to_move_byte));
        EXPECT_EQ(uint16_t(r.cpu.esp), 0x4036);
        // the search that follows, unstopped
        routine_call again;
        // The engine is not reloaded here, so this search starts on whatever the stopped one left
        // in memory.
        again.ecx = uint32_t(ds8(side_to_move_byte)) << 8;
        ds8(depth_limit) = 2;
        routine_result next = call_routine(layout::think, again);
        ASSERT_EQ(next.outcome, 0) << next.error;
        EXPECT_TRUE(legal_result(middlegame, uint16_t(next.cpu.eax)));
        EXPECT_TRUE(state_now() == before);
    }
    // nearly every stop cut the search short
    EXPECT_GT(stopped, 30);
}

// The argument is the caller's routine_result, which must outlive the thread; the caller joins
// before reading it.
void* stopped_search_thread(void* arg) {
    routine_result* r = static_cast<routine_result*>(arg);
    *r = stopped_think(middlegame, 5, 1000, 60);
    return nullptr;
}

TEST_F(SearchPositionTest, AStoppedSearchRunsOnASmallNativeStack) {
    set_up(middlegame);
    const position_state before = state_now();
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // With 512 KB, native frames that pile up with the length of the search would overflow the
    // stack and crash the test.
    pthread_attr_setstacksize(&attr, 512 * 1024);
    pthread_t thread;
    routine_result r;
    ASSERT_EQ(pthread_create(&thread, &attr, stopped_search_thread, &r), 0);
    // The engine's memory is shared between the threads, so the state may be compared only after
    // the join. The thread sets up the same position again, which is why the earlier snapshot
    // still applies.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_TRUE(state_now() == before);
}

}  // namespace
}  // namespace search_positions

namespace search_positions {
namespace {

// The words that nodes at plies 63 and 64 would overwrite.
struct guard_words {
    uint16_t list_end, gp_from, gp_to;
    uint32_t key0;
    bool operator==(const guard_words&) const = default;
};
// The braces fill the members by position, so this order must match the struct's.
guard_words guard_now() {
    return {ds16(ply_list_ends), ds16(ply_field_17AC - 4), ds16(ply_field_17AC - 2),
            ds32(position_key)};
}

// Ply 0's frame copied to ply p, so that a node at the frame's edge can be
// searched.
void move_root_to(uint16_t bp, int depth) {
    // The copies read ply 0, so prepare_root must have run first. The bounds are not copied but
    // opened, as prepare_root does for ply 0.
    put_ds16(ply_pointer, bp);
    put_ds32(uint16_t(ply_ecx_record + bp), ds32(ply_ecx_record));
    put_ds16(uint16_t(ply_score_base + bp), ds16(ply_score_base));
    put_ds32(uint16_t(position_key + bp), ds32(position_key));
    put_ds32(uint16_t(ply_eval_routine + bp), ds32(ply_eval_routine));
    put_ds16(uint16_t(ply_check_info + bp), ds16(ply_check_info));
    put_ds32(uint16_t(ply_last_move_squares + bp), ds32(ply_last_move_squares));
    ds8(uint16_t(ply_depth + bp)) = uint8_t(depth);
    put_ds16(uint16_t(ply_bounds + bp), 0);
    put_ds16(uint16_t(ply_bounds + bp + 4), 0);
    put_ds16(uint16_t(ply_field_16A6 + bp + 4), 0xFFFF);
    for (uint16_t f : {ply_field_19AC, uint16_t(ply_field_17AC - 8)}) {
        put_ds16(uint16_t(f + bp), no_move_square);
        put_ds16(uint16_t(f + bp + 2), no_move_square);
    }
}

TEST_F(SearchPositionTest, PlyGuardAtTheFramesEdge) {
    struct row {
        const char* what;
        const char* fen;
        const char* move;
        int depth;
    };
    const row rows[] = {
        {"a quiet move into a full node", middlegame, "a2a3", 3},
        {"a capture into quiescence", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 1},
        {"a check into an in-check node", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", 2},
    };
    for (const row& t : rows)
        for (uint16_t bp : {uint16_t(ply_guard - 4), ply_guard}) {
            SCOPED_TRACE(testing::Message() << t.what << " at BP " << std::hex << bp);
            load_engine();
            set_up(t.fen);
            prepare_root(t.depth);
            // Both snapshots are taken before the frame is copied up, so they also catch a copy
            // that strays into these words.
            const position_state before = state_now();
            const guard_words words = guard_now();
            move_root_to(bp, t.depth);
            rules_board b = parse_fen(t.fen);
            packed_move m = parse_move(b, t.move);
            int i = root_index(m.from, m.to);
            ASSERT_GE(i, 0);
            uint16_t w = ds16(uint16_t(root_move_words + 2 * i));
            // The call is written out here because search_root_move would set BP and the ply
            // pointer back to 0.
            routine_call in;
            in.esi = pointer_of(w & 0x3F);
            in.edi = pointer_of((w >> 8) & 0x3F);
            in.ecx = (ds32(ply_ecx_record) & 0xFFFFFF00u) | ds8(uint16_t(root_move_attributes + 2 * i));
            in.ebp = bp;
            routine_result r = call_routine(0x9F0C, in);  // search_node
            ASSERT_EQ(r.outcome, 0) << r.error;
            // below the guard the child is entered; a node at the guard enters none
            bool child_moves = !made_at(uint16_t(bp + 4)).empty();
            // From ply_guard - 4 the child's moves are traced at ply_guard; from ply_guard they
            // would appear at ply_guard + 4, where none may. The depth test excludes the capture
            // row: after e4d5 the lone black king has nothing to take, so no move is traced even
            // below the guard.
            EXPECT_EQ(child_moves, bp < ply_guard && t.depth > 1);
            EXPECT_TRUE(made_at(uint16_t(ply_guard + 4)).empty());
            EXPECT_TRUE(state_now() == before);
            EXPECT_TRUE(guard_now() == words);
            EXPECT_EQ(ds16(ply_pointer), bp);
        }
}

TEST_F(SearchPositionTest, ALongSearchFullOfChecksLeavesTheWordsBeyondTheFrame) {
    const char* fen = "r1b2rk1/pp3ppp/2n5/3q4/3Q4/2N5/PP3PPP/R1B2RK1 w - - 0 1";
    set_up(fen);
    prepare_root(5);
    const position_state before = state_now();
    const guard_words words = guard_now();
    const int n = ds16(root_move_count) / 2;
    uint16_t deepest = 0;
    // All root moves share one prepared root, so each search relies on the previous one having
    // restored it.
    for (int i = 0; i < n; ++i) {
        routine_result r = search_root_move(i);
        ASSERT_EQ(r.outcome, 0) << r.error;
        for (const search_trace::made& e : search_trace::log)
            deepest = std::max(deepest, e.bp);
        // Emptying the log after each root move keeps it small and makes the next pass look only
        // at new entries.
        search_trace::log.clear();
    }
    EXPECT_TRUE(state_now() == before);
    EXPECT_TRUE(guard_now() == words);
    // Moves may be made in the frame at ply_guard itself but in none beyond it.
    EXPECT_LT(deepest, ply_guard + 4);
}

}  // namespace
}  // namespace search_positions
