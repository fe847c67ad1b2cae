// think over a scripted root list and scripted move values, and the list
// of excluded root moves.
#include <map>

#include "tests/engine/search_root/stub_fixture.h"

namespace {

using namespace stub_test;

// Drives the think routine with its callees replaced by scripted stubs, then checks the registers
// and data-segment tables it leaves. In a run, the legal_list stub writes the test's root list,
// report_depth opens an iteration record, and search_node fills that record and answers with a
// scripted value. A test therefore sets its list and values before calling think_to, and clears
// the iteration records if it runs think again and counts them. The exclusion tests at the end use
// no script of their own and call the two list routines directly on tables they fill.
class DriverTest : public StubTest {
protected:
    std::vector<root_entry> list;
    // Values by iteration (1-based depth) and root index; 8000h otherwise.
    std::map<std::pair<int, int>, uint16_t> values;
    struct iteration {
        int depth;
        uint16_t seldepth;
        std::vector<uint16_t> first_bounds;  // beta, alpha of the first search
        int searches = 0;
    };
    std::vector<iteration> iterations;
    // 0 means no stop, since the recorded depths start at 1.
    int stop_in_iteration = 0;

    void SetUp() override {
        StubTest::SetUp();
        // The stubs read the members when think calls them, not when they are installed, so a test
        // may fill list and values after SetUp.
        search_stub::set(legal_list, [this] {
            write_root_list(list);
            set_ds_word(ply_score_base, 0x7F00);
        });
        // This has to run before the first search of an iteration: the search_node stub takes
        // iterations.back(), which is undefined on an empty vector.
        search_stub::set(report_depth, [this] {
            iterations.push_back({ds_byte(ply_depth), ds_word(mailbox_seldepth), {}, 0});
        });
        search_stub::set(search_node, [this] {
            iteration& it = iterations.back();
            // Only the first search records the bounds, so the record shows the window an
            // iteration opens with, whatever the results of its moves do to it later.
            if (it.searches++ == 0)
                it.first_bounds = {ds_word(ply_bounds), ds_word(uint16_t(ply_bounds + 4))};
            // root_move_index is a byte offset into a table of words, so offset 4 is index 2. The
            // index is a place in the list as currently sorted, not a place in the test's own
            // list.
            auto v = values.find({it.depth, ds_word(root_move_index) / 2});
            set16(live_state.eax, v == values.end() ? 0x8000 : v->second);
            // The bit goes in at the first root move of the chosen iteration and is ORed in, so
            // the other stop bits survive.
            if (it.depth == stop_in_iteration)
                set_ds_byte(engine_stop_bits, uint8_t(ds_byte(engine_stop_bits) | 0x80));
        });
    }
    // Every run through here must also return with CF clear and BP back at 0, the root's ply.
    // These checks don't abort, so the caller still gets the registers of a failed run.
    routine_result think_to(int limit, uint8_t al = 0) {
        set_ds_byte(depth_limit, uint8_t(limit));
        routine_result r = call_routine(think, root_call(al));
        EXPECT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(r.cpu.cf, 0u);
        EXPECT_EQ(uint16_t(r.cpu.ebp), 0);
        return r;
    }
    // n moves with equal static scores: the first sort keeps their order.
    void moves(int n) {
        list.clear();
        // Move i has its own squares and flags, for example 120Ah with flags 2 for i = 2, so a
        // returned move and flag byte can be traced to one entry.
        for (int i = 0; i < n; ++i)
            list.push_back({uint16_t((16 + i) << 8 | (8 + i)), uint8_t(i), 0x9000});
    }
};

TEST_F(DriverTest, TheDepthLimitEndsTheDeepening) {
    moves(3);
    // A limit of 0 still gives one iteration.
    for (auto [limit, want] : {std::pair{0, 1}, {1, 1}, {3, 3}}) {
        iterations.clear();
        think_to(limit);
        ASSERT_EQ(int(iterations.size()), want) << limit;
        for (int d = 1; d <= want; ++d) {
            EXPECT_EQ(iterations[d - 1].depth, d);
            // Read at the moment of the report: 0, 2 and 4 for depths 1, 2 and 3.
            EXPECT_EQ(iterations[d - 1].seldepth, 2 * (d - 1));
            EXPECT_EQ(iterations[d - 1].searches, 3);
        }
        // After a stop by the limit, the ply-0 depth is that of the last iteration, not one higher
        // as after a mate score.
        EXPECT_EQ(ds_byte(ply_depth), want);
    }
}

TEST_F(DriverTest, ASingleMoveIsSearchedOnce) {
    moves(1);
    // The limit of 9 leaves room for more iterations, so it is the single move that ends the
    // search.
    routine_result r = think_to(9);
    EXPECT_EQ(iterations.size(), 1u);
    EXPECT_EQ(uint16_t(r.cpu.eax), list[0].move);
    EXPECT_EQ(uint8_t(r.cpu.ecx), list[0].flags);
    EXPECT_EQ(uint8_t(r.cpu.ecx >> 8), 0xA0);
}

// A score within 200h of either end ends the deepening after its
// iteration, with the ply-0 depth already one higher.
TEST_F(DriverTest, AMateScoreEndsTheDeepening) {
    moves(3);
    for (uint16_t mate : {uint16_t(0xFFF8), uint16_t(0xFE00), uint16_t(0x01F8)}) {
        iterations.clear();
        values.clear();
        // The mate must be the best score of its iteration. For 01F8h the other moves get 01F0h,
        // because the usual 8000h would beat it; for the high mates 8000h is low enough.
        for (int i = 0; i < 3; ++i)
            values[{2, i}] = i == 1 ? mate : uint16_t(mate < 0x8000 ? mate - 8 : 0x8000);
        think_to(9);
        EXPECT_EQ(iterations.size(), 2u) << std::hex << mate;
        EXPECT_EQ(ds_byte(ply_depth), 3) << std::hex << mate;
    }
    // 1FFh and FDFFh are no mates.
    for (uint16_t v : {uint16_t(0xFDF8), uint16_t(0x0200)}) {
        iterations.clear();
        values.clear();
        values[{1, 0}] = v;
        think_to(3);
        // Three iterations use up the limit, so the deepening was not cut short.
        EXPECT_EQ(iterations.size(), 3u) << std::hex << v;
    }
}

TEST_F(DriverTest, LaterIterationsStartInTheAspirationWindow) {
    moves(3);
    values[{1, 1}] = 0x8100;
    // Index 0 at depth 2 is the move that scored 8100h at index 1, brought to the front by the
    // sort.
    values[{2, 0}] = 0x8120;
    think_to(3);
    ASSERT_EQ(iterations.size(), 3u);
    EXPECT_EQ(iterations[0].first_bounds, (std::vector<uint16_t>{0, 0}));
    // The window is 50h either side of the last best score, with beta stored negated. For 8100h
    // that is 7EB0h (minus 8150h in 16 bits) and alpha 80B0h; for 8120h it is 7E90h and 80D0h.
    EXPECT_EQ(iterations[1].first_bounds,
              (std::vector<uint16_t>{uint16_t(-(0x8100 + 0x50)), uint16_t(0x8100 - 0x50)}));
    EXPECT_EQ(iterations[2].first_bounds,
              (std::vector<uint16_t>{uint16_t(-(0x8120 + 0x50)), uint16_t(0x8120 - 0x50)}));
}

// The result is the first entry of the list as the last sort left it.
TEST_F(DriverTest, TheBestMoveComesBackInAxAndCl) {
    moves(4);
    values[{1, 2}] = 0x8300;
    values[{2, 0}] = 0x8280;  // move 2, searched first at depth 2
    // One above the 8000h of the unscripted moves, just enough to fix second place in the final
    // sort.
    values[{2, 1}] = 0x8001;  // move 0
    routine_result r = think_to(2);
    EXPECT_EQ(uint16_t(r.cpu.eax), list[2].move);
    EXPECT_EQ(uint8_t(r.cpu.ecx), list[2].flags);
    EXPECT_EQ(ds_word(root_move_words), list[2].move);
    EXPECT_EQ(ds_word(root_move_scores), 0x8280);
    EXPECT_EQ(ds_word(uint16_t(root_move_words + 2)), list[0].move);
    EXPECT_EQ(ds_word(uint16_t(root_move_scores + 2)), 0x8001);
    // Scores of the last iteration only.
    EXPECT_EQ(ds_word(uint16_t(root_move_scores + 4)), 0x8000);
}

TEST_F(DriverTest, AStopEndsTheSearchAfterItsIteration) {
    moves(3);
    stop_in_iteration = 2;
    think_to(9);
    EXPECT_EQ(iterations.size(), 2u);
    EXPECT_EQ(ds_byte(ply_depth), 2);
}

TEST_F(DriverTest, TheRootStartsAsTheSearchNeedsIt) {
    moves(2);
    // The legal_list stub writes 7F00h as the base, so 7F30h at the end proves the order: a bias
    // added before the list was built would be overwritten, and one added twice would give 7F60h.
    set_ds_word(score_bias, 0x0030);
    set_ds_dword(ply_field_19AC, 0x12345678);
    set_ds_word(ply_bounds, 0x1111);
    // Fills one word in each 4-byte record. The other word of the first record gets 0260h, to show
    // that the clearing steps over it.
    for (int k = 0; k < 64; ++k)
        set_ds_word(uint16_t(ply_last_move_squares + 4 + 4 * k), 0x0250);
    set_ds_word(uint16_t(ply_last_move_squares + 6), 0x0260);
    // Replaces the fixture's search stub, so scripted values and search counts don't apply in this
    // test. The checks sit inside the stub because they concern the state at the moment the first
    // search starts.
    search_stub::set(search_node, [] {
        set16(live_state.eax, 0x8000);
        if (search_stub::count(search_node) > 1)
            return;
        EXPECT_EQ(ds_byte(engine_stop_bits), 0x02);
        // The root record: low material flag, CH, the castling byte kept.
        EXPECT_EQ(ds_byte(uint16_t(ply_ecx_record + 3)), 0x80);
        EXPECT_EQ(ds_byte(uint16_t(ply_ecx_record + 1)), 0xA0);
        EXPECT_EQ(ds_byte(uint16_t(ply_ecx_record + 2)), 0x12);
        EXPECT_EQ(ds_word(ply_field_19AC), no_move_square);
        EXPECT_EQ(ds_word(ply_field_19AC + 2), no_move_square);
        for (int k = 0; k < 64; ++k)
            EXPECT_EQ(ds_word(uint16_t(ply_last_move_squares + 4 + 4 * k)), 0) << k;
        EXPECT_EQ(ds_word(uint16_t(ply_last_move_squares + 6)), 0x0260);
    });
    set_ds_byte(uint16_t(ply_ecx_record + 2), 0x12);
    think_to(1, 2);
    // The bias once, after the list was built.
    EXPECT_EQ(ds_word(ply_score_base), 0x7F30);
    EXPECT_EQ(ds_word(memory_best_score), 0x8000);
}

// No legal move, or none left once the excluded moves are removed: no
// iteration, and the count tells the caller.
TEST_F(DriverTest, AnEmptyListIsNotSearched) {
    list.clear();
    // With an empty list AX still returns whatever the first slot holds, here the planted 2414h.
    // Only a root_move_count of 0 tells the caller that this is no move.
    set_ds_word(root_move_words, 0x2414);
    routine_result r = think_to(5);
    EXPECT_TRUE(iterations.empty());
    EXPECT_EQ(search_stub::count(search_node), 0u);
    EXPECT_EQ(uint16_t(r.cpu.eax), 0x2414);
    EXPECT_EQ(ds_word(root_move_count), 0);

    moves(2);
    // The count is in bytes, two per move, so 4 stands for two moves. They are entered in reverse
    // list order, which must not matter.
    set_ds_word(excluded_root_count, 4);
    for (int i = 0; i < 2; ++i) {
        set_ds_word(uint16_t(excluded_root_moves + 2 * i), list[1 - i].move);
        set_ds_byte(uint16_t(excluded_root_flags + 2 * i), list[1 - i].flags);
    }
    think_to(5);
    EXPECT_TRUE(iterations.empty());
    EXPECT_EQ(ds_word(root_move_count), 0);
}

class ExclusionTest : public StubTest {};

TEST_F(ExclusionTest, AppendsUpToThirtyTwoMoves) {
    set_ds_word(excluded_root_count, 0);
    // The 33rd call finds the list full: CF comes back 0 instead of 1 and the count stays at 40h,
    // which is 32 entries of two bytes.
    for (int i = 0; i < 33; ++i) {
        routine_call in;
        in.eax = uint32_t(0x100 + i);
        // CL alternates between 40h and 41h, while CH holds A0h to show that only CL reaches the
        // flag table.
        in.ecx = 0xA040 | uint32_t(i & 1);
        in.edx = 0x7777, in.esi = 0x1234;
        routine_result r = call_routine(exclude_root_move, in);
        ASSERT_EQ(r.outcome, 0);
        EXPECT_EQ(r.cpu.cf, i < 32 ? 1u : 0u) << i;
        EXPECT_EQ(r.cpu.eax, in.eax);
        EXPECT_EQ(r.cpu.ecx, in.ecx);
        EXPECT_EQ(r.cpu.edx, 0x7777u);
    }
    EXPECT_EQ(ds_word(excluded_root_count), 0x40);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(ds_word(uint16_t(excluded_root_moves + 2 * i)), 0x100 + i);
        EXPECT_EQ(ds_byte(uint16_t(excluded_root_flags + 2 * i)), 0x40 | (i & 1));
    }
    EXPECT_EQ(ds_word(excluded_root_flags), 0x0040);  // the words beyond stay 0
}

TEST_F(ExclusionTest, RemovesEachExcludedMoveOnce) {
    struct excluded {
        uint16_t move;
        uint8_t flags;
    };
    struct row {
        std::vector<uint16_t> root;  // move words, flags 0 but for 0x0C34 (81h)
        std::vector<excluded> out;
        std::vector<uint16_t> left;  // the list afterwards, in order
    } rows[] = {
        // the last entry takes the removed one's place
        {{0x1000, 0x1101, 0x1202, 0x1303}, {{0x1101, 0}}, {0x1000, 0x1303, 0x1202}},
        {{0x1000, 0x1101, 0x1202}, {{0x1202, 0}}, {0x1000, 0x1101}},
        // same squares, other flags: another promotion piece
        {{0x1000, 0x0C34}, {{0x0C34, 0x80}}, {0x1000, 0x0C34}},
        {{0x1000, 0x0C34}, {{0x0C34, 0x81}}, {0x1000}},
        // the same move twice: one entry
        {{0x1000, 0x1101, 0x1101}, {{0x1101, 0}, {0x1101, 0}}, {0x1000}},
        // a single move stays, even when excluded
        {{0x1000}, {{0x1000, 0}}, {0x1000}},
        // both moves of two: the list empties
        {{0x1000, 0x1101}, {{0x1000, 0}, {0x1101, 0}}, {}},
        {{0x1000, 0x1101}, {}, {0x1000, 0x1101}},
    };
    for (const row& r : rows) {
        std::vector<root_entry> l;
        // Each score is derived from its move (1303h gives 4656h), so the checks below notice if a
        // removal shifts the move table without the score table.
        for (uint16_t m : r.root)
            l.push_back({m, uint8_t(m == 0x0C34 ? 0x81 : 0), uint16_t(m ^ 0x5555)});
        write_root_list(l);
        for (size_t i = 0; i < r.out.size(); ++i) {
            set_ds_word(uint16_t(excluded_root_moves + 2 * i), r.out[i].move);
            set_ds_byte(uint16_t(excluded_root_flags + 2 * i), r.out[i].flags);
        }
        // Entries left over from an earlier row lie beyond this count and play no part.
        set_ds_word(excluded_root_count, uint16_t(2 * r.out.size()));
        routine_call in;
        in.eax = 0xAAAA, in.ebx = 0xBBBB, in.ebp = 0x0C;
        routine_result out = call_routine(remove_excluded_root_moves, in);
        ASSERT_EQ(out.outcome, 0) << out.error;
        EXPECT_EQ(uint16_t(out.cpu.eax), 0xAAAA);
        EXPECT_EQ(uint16_t(out.cpu.ebx), 0xBBBB);
        EXPECT_EQ(uint16_t(out.cpu.ebp), 0x0C);
        // Must hold before the loop, which compares by position and would otherwise read slots
        // past the end of the list.
        ASSERT_EQ(ds_word(root_move_count), 2 * r.left.size());
        for (size_t i = 0; i < r.left.size(); ++i) {
            uint16_t m = ds_word(uint16_t(root_move_words + 2 * i));
            EXPECT_EQ(m, r.left[i]) << i;
            EXPECT_EQ(ds_word(uint16_t(root_move_scores + 2 * i)), m ^ 0x5555) << i;
            // Only the low byte holds the flags that the row sets, so the high byte is masked off.
            EXPECT_EQ(ds_word(uint16_t(root_move_attributes + 2 * i)) & 0xFF,
                      m == 0x0C34 ? 0x81 : 0) << i;
        }
    }
}

}  // namespace
