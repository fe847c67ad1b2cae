// The search through command 10h (analyse_position, think) on real
// positions: legal best moves and lines, the root as it was after any
// stop, deterministic counts, bounded native depth.
#include <pthread.h>

#include <random>

#include "tests/engine/search_root/search_model_fixture.h"

namespace {

using namespace search_model;

#if defined(__SANITIZE_ADDRESS__)
constexpr int random_games = 10;  // lighter under the sanitizers
#else
constexpr int random_games = 26;
#endif

class Think : public SearchModel {
protected:
    struct result {
        int command_result;
        packed_move best;
        bool best_legal;
        std::vector<packed_move> line;  // the saved line, cut at the first illegal move
        uint64_t nodes, instructions;
    };
    // A search to depth_limit through command 10h: search_setting is the
    // limit + 1, as analyse_position takes one ply off. Beyond node_cap
    // nodes the slice callback stops it as the front end's node limit
    // would (the model handlers' values let check sequences run long).
    result search(const rules_board& b, int depth_limit, uint64_t node_cap = 0) {
        static uint64_t cap;
        cap = node_cap;
        if (cap) {
            slice_budget = 2000;
            slice_callback = [] {
                if (node_count >= cap) {
                    stop_flag = 1;
                    set_ds_byte(engine_stop_bits, uint8_t(ds8(engine_stop_bits) | 0x08));
                }
            };
        }
        set_up(b);
        engine_state before = state_now();
        set_ds_byte(search_setting, uint8_t(depth_limit + 1));
        node_count = 0;
        uint64_t instructions = cpu.instruction_count;
        result r{};
        r.command_result = command(0x10, 0);
        EXPECT_EQ(r.command_result, 0) << engine_error;
        if (cap) {
            slice_callback = nullptr;
            stop_flag = 0;
            slice_budget = 100000;
        }
        r.instructions = cpu.instruction_count - instructions;
        r.nodes = node_count;
        EXPECT_EQ(state_now(), before) << "the search left the root as it found it";
        EXPECT_EQ(ds16(ply_pointer), 0);
        r.best = rules_move(ds16(root_move_words), uint8_t(ds16(root_move_attributes)));
        r.best_legal = find_legal(b, r.best, &r.best);
        rules_board line_board = b;
        for (int p = 0; p < saved_line_moves; ++p) {
            uint16_t w = ds16(uint16_t(prev_pv_moves + 4 * p));
            if (w == pv_line_end)
                break;
            packed_move m;
            if (!find_legal(line_board, rules_move_of_packed(w), &m))
                break;
            r.line.push_back(m);
            rules_apply_move(line_board, m);
        }
        return r;
    }
};

// Positions with promotions, en passant, castling rights, check at the
// root, a single legal move, more than 128 legal moves, and random
// playouts from the start position with a fixed seed.
std::vector<rules_board> positions() {
    std::vector<rules_board> v;
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1",
        "r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R b KQkq - 0 1",
        "8/2P3k1/8/8/8/8/5Kp1/8 w - - 0 1",
        "8/2P3k1/8/8/8/8/5Kp1/8 b - - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 1",
        "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 1",
        "k7/8/8/8/8/8/1r6/K1r5 w - - 0 1",                                  // one legal move
        "4k3/8/8/8/8/8/3q4/R3K2R w KQ - 0 1",                            // in check
        "3k4/8/8/8/8/8/8/3K3q w - - 0 1",
        "7k/5Q2/1Q6/5Q2/6Q1/3Q4/3Q4/K1Q5 w - - 0 1",                      // 132 moves
        "7k/5Q2/8/8/8/8/8/K7 w - - 0 1",
        "1r4k1/P4ppp/8/8/8/8/5PPP/6K1 w - - 0 1",
    };
    for (const char* f : fens)
        v.push_back(parse_fen(f));
    std::mt19937 rng(20240611);
    for (int game = 0; game < random_games; ++game) {
        rules_board b = rules_start_board();
        for (int ply = 0; ply < 80; ++ply) {
            std::vector<packed_move> moves = legal_moves(b);
            if (moves.empty())
                break;
            rules_apply_move(b, moves[rng() % moves.size()]);
            if (ply % 8 == 7 && !legal_moves(b).empty())
                v.push_back(b);
        }
    }
    return v;
}

TEST_F(Think, BestMovesAndLinesAreLegal) {
    std::vector<rules_board> all = positions();
    ASSERT_GT(all.size(), random_games == 26 ? 200u : 80u);
    ASSERT_GT(legal_moves(all[10]).size(), 128u);
    ASSERT_EQ(legal_moves(all[7]).size(), 1u);
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        result r = search(all[i], i < 13 ? 3 : 2, 20000);
        EXPECT_TRUE(r.best_legal) << move_text(r.best);
        ASSERT_FALSE(r.line.empty());
        EXPECT_EQ(r.line[0], r.best) << "the line begins with the best move";
        EXPECT_GT(r.nodes, 0u);
    }
}

// Searches that end by themselves count the same nodes and instructions
// whatever the slice budget (from the same image: killers and best moves
// carry over from one search to the next).
TEST_F(Think, CountsDoNotDependOnSlices) {
    rules_board b = parse_fen("r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1");
    result first = search(b, 4);
    load_engine();
    slice_budget = 997;
    result second = search(b, 4);
    slice_budget = 100000;
    EXPECT_EQ(first.nodes, second.nodes);
    EXPECT_EQ(first.instructions, second.instructions);
    EXPECT_EQ(first.best, second.best);
}

// A stop after k slices, for a sweep of k: the front end's slice callback
// sets stop_flag and 08h, the next poll 80h, and the search unwinds; the
// root is as it was, the move found so far legal, and the next search
// runs normally.
TEST_F(Think, AStopAtAnySliceUnwindsToTheRoot) {
    rules_board b = parse_fen("r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1");
    static int slices, stop_at;
    for (stop_at = 1; stop_at <= 60; stop_at += 3) {
        SCOPED_TRACE(stop_at);
        slices = 0;
        slice_budget = 300;
        slice_callback = [] {
            if (++slices >= stop_at) {
                stop_flag = 1;
                set_ds_byte(engine_stop_bits, uint8_t(ds8(engine_stop_bits) | 0x08));
            }
        };
        result r = search(b, 30);
        EXPECT_TRUE(r.best_legal) << move_text(r.best);
        EXPECT_LT(ds8(ply_depth), 30);
        slice_callback = nullptr;
        stop_flag = 0;
        slice_budget = 100000;
        result again = search(b, 2);
        EXPECT_TRUE(again.best_legal);
    }
}

// Positions rich in checks: the native frames follow the engine's calls
// (a thread with a small stack runs the search) and nothing below the
// frame's plies is overwritten.
TEST_F(Think, DeepChecksStayInsideTheFrame) {
    struct job {
        rules_board b;
        bool ok = false;
        uint16_t list_end_before = 0, list_end_after = 0;
        uint32_t key_before = 0, key_after = 0;
    } j{parse_fen("6k1/5ppp/3q4/8/8/3Q4/5PPP/6K1 w - - 0 1")};
    set_up(j.b);
    set_ds_byte(search_setting, 6);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
#if defined(__SANITIZE_ADDRESS__)
    pthread_attr_setstacksize(&attr, 4 << 20);
#else
    pthread_attr_setstacksize(&attr, 512 << 10);
#endif
    pthread_t t;
    auto body = [](void* p) -> void* {
        job& jb = *static_cast<job*>(p);
        jb.list_end_before = ds16(ply_list_ends);
        jb.key_before = ds32(position_key);
        jb.ok = command(0x10, 0) == 0;
        jb.list_end_after = ds16(ply_list_ends);
        jb.key_after = ds32(position_key);
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&t, &attr, body, &j), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(j.ok) << engine_error;
    EXPECT_EQ(j.list_end_after, j.list_end_before);
    EXPECT_EQ(j.key_after, j.key_before);
    packed_move best = rules_move(ds16(root_move_words), uint8_t(ds16(root_move_attributes)));
    EXPECT_TRUE(find_legal(j.b, best)) << move_text(best);
}

// play_engine_move after its book probe: a host that asks after every
// search to exclude the move found (engine_mode_flags bit 4) empties a
// two-move list on the third search, which then has no move to play.
TEST_F(Think, ExcludingEveryMovePlaysNothing) {
    rules_board b = parse_fen("7k/8/8/8/8/8/r7/K7 w - - 0 1");
    ASSERT_EQ(legal_moves(b).size(), 2u);
    set_up(b);
    set_ds_byte(search_setting, 2);
    // The reports' host stack, as the command entry leaves it.
    set_ds_word(saved_caller_ss, entry_ss);
    set_ds_word(saved_caller_sp, uint16_t(entry_sp - 4));
    static int searches;
    searches = 0;
    report_callback = [](int) {
        if (ds8(mailbox_report_kind) == 4 && ds8(ply_depth) == 1)
            ++searches;
        set_ds_byte(engine_mode_flags, uint8_t(ds8(engine_mode_flags) | 0x10));
    };
    uint16_t ply = ds16(game_ply);
    routine_call in = ply0_call();
    routine_result r = call_routine(0xD1C0, in);  // play_engine_move's search loop
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(r.cpu.cf, 1u);
    EXPECT_EQ(searches, 2);
    EXPECT_EQ(ds16(root_move_count), 0);
    EXPECT_EQ(ds16(excluded_root_count), 4);
    EXPECT_EQ(ds16(game_ply), ply) << "no move played";
}

}  // namespace
