// The root: the sort with its time margin, one iteration of search_root
// over scripted move values, and a new best root move.
#include <map>

#include "tests/engine/search_root/stub_fixture.h"

namespace {

using namespace stub_test;

class SortTest : public StubTest {
protected:
    static std::vector<root_entry> list() {
        std::vector<root_entry> v;
        for (uint16_t i = 0; i < ds_word(root_move_count); i += 2)
            v.push_back({ds_word(uint16_t(root_move_words + i)),
                         uint8_t(ds_word(uint16_t(root_move_attributes + i))),
                         ds_word(uint16_t(root_move_scores + i))});
        return v;
    }
};

TEST_F(SortTest, DescendingAndStable) {
    // Equal scores keep their order through repeated sorts; words,
    // attributes and scores move together.
    std::vector<root_entry> in = {{0x0100, 1, 0x8000}, {0x0201, 2, 0x9000}, {0x0302, 3, 0x8000},
                                  {0x0403, 4, 0xFFF0}, {0x0504, 5, 0x0010}, {0x0605, 6, 0x9000}};
    write_root_list(in);
    set_ds_word(ply_score_base, 0x8000);
    for (int pass = 0; pass < 3; ++pass) {
        routine_call call;
        call.ebx = 0x1234, call.ecx = 0x5678, call.edx = 0x9ABC, call.ebp = 0x20;
        routine_result out = call_routine(sort_root_moves, call);
        ASSERT_EQ(out.outcome, 0) << out.error;
        EXPECT_EQ(out.cpu.ebx, 0x1234u);
        EXPECT_EQ(out.cpu.ecx, 0x5678u);
        EXPECT_EQ(out.cpu.edx, 0x9ABCu);
        EXPECT_EQ(out.cpu.ebp, 0x20u);
        std::vector<root_entry> got = list();
        const uint8_t order[] = {4, 2, 6, 1, 3, 5};
        ASSERT_EQ(got.size(), 6u);
        for (size_t i = 0; i < 6; ++i) {
            const root_entry& want = in[order[i] - 1];
            EXPECT_EQ(got[i].move, want.move) << i;
            EXPECT_EQ(got[i].flags, want.flags) << i;
            EXPECT_EQ(got[i].score, want.score) << i;
            EXPECT_EQ(ds_word(uint16_t(root_move_attributes + 2 * i)) >> 8, 0x10) << i;
        }
    }
}

// The margin by the best score against the static balance of the side to
// move: 180h above gives 4, 300h above 8; a best score below 181h wraps.
TEST_F(SortTest, MarginFromTheBestScore) {
    struct row {
        uint16_t best, base;
        uint16_t margin;
    } rows[] = {{0x817F, 0x8000, 0}, {0x8180, 0x8000, 4}, {0x82FF, 0x8000, 4},
                {0x8300, 0x8000, 8}, {0x7000, 0x8000, 0}, {0x8180, 0x8200, 8},
                {0x0100, 0x8000, 8}, {0x0181, 0x8000, 0}};
    for (const row& r : rows) {
        write_root_list({{0x0100, 0, r.best}});
        set_ds_word(ply_score_base, r.base);
        set_ds_word(root_close_moves, 0x55);
        ASSERT_EQ(call_routine(sort_root_moves).outcome, 0);
        EXPECT_EQ(ds_word(root_close_moves), r.margin) << std::hex << r.best << " " << r.base;
    }
}

// search_root over a list whose moves search_node values by a script.
class RootTest : public StubTest {
protected:
    struct searched {
        int index;
        uint16_t beta, alpha;  // the root bounds the move was searched with
    };
    std::vector<searched> searches;
    std::vector<uint16_t> reported;  // AX of each report_pv
    std::map<int, std::vector<uint16_t>> values;  // per index, per search
    int stop_after = -1;                         // set the stop bit after this search

    void SetUp() override {
        StubTest::SetUp();
        install_search();
    }
    void install_search() {
        search_stub::set(search_node, [this] {
            int index = ds_word(root_move_index) / 2;
            searches.push_back({index, ds_word(ply_bounds), ds_word(uint16_t(ply_bounds + 4))});
            EXPECT_EQ(uint16_t(live_state.ebp), 0);
            std::vector<uint16_t>& v = values[index];
            size_t n = size_t(std::count_if(searches.begin(), searches.end(),
                                            [&](const searched& s) { return s.index == index; }));
            set16(live_state.eax, v.empty() ? 0x8000 : v[std::min(n, v.size()) - 1]);
            live_state.ebx = 0xBAD;
            if (stop_after >= 0 && int(searches.size()) == stop_after + 1)
                set_ds_byte(engine_stop_bits, uint8_t(ds_byte(engine_stop_bits) | 0x80));
        });
        search_stub::set(report_pv, [this] { reported.push_back(uint16_t(live_state.eax)); });
    }
    void list_of(int n) {
        std::vector<root_entry> l;
        for (int i = 0; i < n; ++i)
            l.push_back({uint16_t((8 + i) << 8 | i), 0, 0});
        write_root_list(l);
    }
    routine_result run(uint16_t beta, uint16_t alpha) {
        set_ds_word(ply_bounds, beta);
        set_ds_word(uint16_t(ply_bounds + 4), alpha);
        set_ds_byte(memory_best_depth, 0);
        return call_routine(search_root, root_call());
    }
    std::vector<int> order() const {
        std::vector<int> v;
        for (const searched& s : searches)
            v.push_back(s.index);
        return v;
    }
};

TEST_F(RootTest, LaterMovesGetTheNullWindowAndAReSearchWhenTheyBeatIt) {
    list_of(3);
    values[0] = {0x8100};
    values[1] = {0x8108, 0x8140};  // beats alpha in the null window, then 8140h in full
    values[2] = {0x80F0};
    routine_result out = run(0, 0);
    ASSERT_EQ(out.outcome, 0) << out.error;
    ASSERT_EQ(order(), (std::vector<int>{0, 1, 1, 2}));
    EXPECT_EQ(searches[0].beta, 0);
    EXPECT_EQ(searches[0].alpha, 0);
    EXPECT_EQ(searches[1].beta, 0x8100 ^ 0xFFF8);  // (alpha, alpha + 8)
    EXPECT_EQ(searches[1].alpha, 0x8100);
    EXPECT_EQ(searches[2].beta, 0);  // searched again without upper bound
    EXPECT_EQ(searches[2].alpha, 0x8108);
    EXPECT_EQ(searches[3].beta, 0x8140 ^ 0xFFF8);
    EXPECT_EQ(ds_word(uint16_t(ply_bounds + 4)), 0x8140);
    EXPECT_EQ(reported, (std::vector<uint16_t>{0x8100, 0x8108, 0x8140}));
    // The entries keep their highest value; the iteration was completed.
    EXPECT_EQ(ds_word(root_move_scores), 0x8100);
    EXPECT_EQ(ds_word(uint16_t(root_move_scores + 2)), 0x8140);
    EXPECT_EQ(ds_word(uint16_t(root_move_scores + 4)), 0x80F0);
    EXPECT_EQ(ds_byte(memory_best_depth) & 1, 1);
    EXPECT_EQ(ds_word(memory_best_score), 0x8140);
    EXPECT_EQ(ds_word(uint16_t(ply_field_16A6 + 4)), 0xFFFF);
}

TEST_F(RootTest, AFirstMoveFailingHighIsSearchedAgainWithoutBound) {
    list_of(2);
    values[0] = {0x8200, 0x8260};
    const uint16_t beta = uint16_t(-(0x8150 + 0x50)), alpha = 0x8100;
    ASSERT_EQ(run(beta, alpha).outcome, 0);
    ASSERT_EQ(order(), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(searches[1].beta, 0);
    EXPECT_EQ(ds_word(uint16_t(ply_bounds + 4)), 0x8260);
    // The fail-high value was reported as a line too.
    EXPECT_EQ(reported, (std::vector<uint16_t>{0x8200, 0x8260}));
}

// A first move at or below the window's alpha restarts the iteration with
// no lower bound and beta just above its value.
TEST_F(RootTest, AFirstMoveFailingLowRestartsTheIteration) {
    list_of(2);
    values[0] = {0x8000, 0x7F00};
    values[1] = {0x7000};
    const uint16_t beta = uint16_t(-(0x8150 + 0x50)), alpha = 0x8100;
    ASSERT_EQ(run(beta, alpha).outcome, 0);
    ASSERT_EQ(order(), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(searches[1].beta, 0x8000 ^ 0xFFF8);
    EXPECT_EQ(searches[1].alpha, 0);
    EXPECT_EQ(ds_word(uint16_t(ply_bounds + 4)), 0x7F00);
    EXPECT_EQ(ds_word(root_move_scores), 0x7F00);
    EXPECT_EQ(reported, (std::vector<uint16_t>{0x7F00}));
}

// Failing low a second time at the same value (only 0 can, below the
// restart's alpha of 0) takes the move instead of a third restart.
TEST_F(RootTest, FailingLowTwiceAtTheSameValueTakesTheMove) {
    list_of(2);
    values[0] = {0, 0};
    values[1] = {0};
    const uint16_t beta = uint16_t(-(0x8150 + 0x50)), alpha = 0x8100;
    ASSERT_EQ(run(beta, alpha).outcome, 0);
    ASSERT_EQ(order(), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(searches[1].beta, 0xFFF8);
    EXPECT_EQ(searches[2].beta, 0xFFF8);
    EXPECT_EQ(reported, (std::vector<uint16_t>{0}));
}

TEST_F(RootTest, AStopEndsTheIterationBetweenMoves) {
    list_of(4);
    stop_after = 1;
    ASSERT_EQ(run(0, 0).outcome, 0);
    EXPECT_EQ(order(), (std::vector<int>{0, 1}));
    EXPECT_EQ(ds_byte(memory_best_depth) & 1, 0);
}

// A search that comes back after the stop was asked for (the poll of a
// node that does not unwind set it) brings no value: no score, no new
// best, so no line goes unreported.
TEST_F(RootTest, AValueAfterTheStopIsLeftOut) {
    list_of(3);
    values[0] = {0x8100};
    values[1] = {0x8300};
    stop_after = 1;
    ASSERT_EQ(run(0, 0).outcome, 0);
    EXPECT_EQ(order(), (std::vector<int>{0, 1}));
    EXPECT_EQ(ds_word(uint16_t(root_move_scores + 2)), 0);
    EXPECT_EQ(ds_word(uint16_t(ply_bounds + 4)), 0x8100);
    EXPECT_EQ(reported, (std::vector<uint16_t>{0x8100}));
}

// The time test runs after the sixth move and later ones, with BX = 4.
TEST_F(RootTest, NoTimeTestBeforeTheSixthMove) {
    list_of(8);
    std::vector<uint16_t> bx;
    search_stub::set(time_test, [&] {
        bx.push_back(uint16_t(live_state.ebx));
        live_state.cf = 0;
    });
    ASSERT_EQ(run(0, 0).outcome, 0);
    EXPECT_EQ(bx, (std::vector<uint16_t>{4, 4, 4}));
    EXPECT_EQ(searches.size(), 8u);
    // A threshold passed at the first test ends the iteration there.
    searches.clear();
    bx.clear();
    search_stub::set(time_test, [&] {
        bx.push_back(uint16_t(live_state.ebx));
        live_state.cf = 1;
    });
    ASSERT_EQ(run(0, 0).outcome, 0);
    EXPECT_EQ(searches.size(), 6u);
    EXPECT_EQ(ds_byte(memory_best_depth) & 1, 0);
}

// A new best: ply 0's best move and killer as the pair from, to; ply 1's
// killer as the grandparent move of ply 1; twice the iteration depth.
TEST_F(RootTest, ANewBestStoresTheMoveFromAndTo) {
    write_root_list({{0x1C0C, 0x41, 0}});  // e2e4
    values[0] = {0x8040};
    set_ds_word(uint16_t(ply_field_19AC + 4), 0x2CC);
    set_ds_word(uint16_t(ply_field_19AC + 6), 0x2AC);
    set_ds_byte(ply_depth, 3);
    search_stub::set(validate, [] { live_state.cf = uint16_t(live_state.esi) != 0x228; });
    ASSERT_EQ(run(0, 0).outcome, 0);
    EXPECT_EQ(ds_word(ply_field_17AC), 0x228);
    EXPECT_EQ(ds_word(uint16_t(ply_field_17AC + 2)), 0x268);
    EXPECT_EQ(ds_word(ply_field_19AC), 0x228);
    EXPECT_EQ(ds_word(uint16_t(ply_field_19AC + 2)), 0x268);
    EXPECT_EQ(ds_word(uint16_t(ply_field_17AC - 4)), 0x2CC);
    EXPECT_EQ(ds_word(uint16_t(ply_field_17AC - 2)), 0x2AC);
    EXPECT_EQ(ds_byte(memory_best_depth), 6 | 1);
    // record_pv_move at ply 0 saved the line: the packed root move.
    EXPECT_EQ(ds_word(prev_pv_moves), 0x6828);
    EXPECT_EQ(ds_word(uint16_t(prev_pv_moves + 4)), pv_line_end);
    EXPECT_EQ(ds_word(ply_current_move), 0x6828);
}

}  // namespace
