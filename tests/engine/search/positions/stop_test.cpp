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
    bool operator==(const position_state&) const = default;
};

position_state state_now() {
    position_state s;
    const uint8_t* ds = engine_ds();
    s.board.assign(ds + board_squares, ds + 0x340);
    s.slots.assign(ds + piece_slot_squares + 0x20, ds + piece_slot_squares + 0x60);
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

int slices_seen, stop_at;
void stop_after_slices() {
    if (++slices_seen >= stop_at)
        stop_flag = 1;
    if (stop_flag)  // as the front end's slice callback does
        ds8(engine_stop_bits) |= 0x08;
}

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
    slice_callback = stop_after_slices;
    ds8(depth_limit) = uint8_t(depth);
    routine_call in;
    in.eax = 0;
    in.ecx = uint32_t(ds8(side_to_move_byte)) << 8;
    in.slice_budget = budget;
    routine_result r = call_routine(layout::think, in);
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
    in.slice_budget = 40;
    ds8(depth_limit) = 4;
    routine_result whole = call_routine(layout::think, in);
    ASSERT_EQ(whole.outcome, 0) << whole.error;
    ASSERT_GT(whole.slices, 20);
    EXPECT_TRUE(state_now() == before);
    int stopped = 0;
    const int step = std::max(1, whole.slices / 40);
    for (int k = 1; k <= whole.slices; k += step) {
        SCOPED_TRACE(k);
        load_engine();
        set_up(middlegame);
        routine_result r = stopped_think(middlegame, 4, 40, k);
        ASSERT_EQ(r.outcome, 0) << r.error;
        stopped += (ds8(engine_stop_bits) & stop_requested) != 0 && r.instructions < whole.instructions;
        EXPECT_TRUE(state_now() == before);
        EXPECT_EQ(ds16(ply_pointer), 0);
        EXPECT_EQ(uint16_t(r.cpu.ebp), 0);
        EXPECT_EQ(uint8_t(r.cpu.ecx >> 8), ds8(side_to_move_byte));
        EXPECT_EQ(uint16_t(r.cpu.esp), 0x4036);
        // the search that follows, unstopped
        routine_call again;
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
    pthread_attr_setstacksize(&attr, 512 * 1024);
    pthread_t thread;
    routine_result r;
    ASSERT_EQ(pthread_create(&thread, &attr, stopped_search_thread, &r), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_TRUE(state_now() == before);
}

}  // namespace
}  // namespace search_positions
