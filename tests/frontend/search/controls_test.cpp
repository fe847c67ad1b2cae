// The search controls of "go" on the real program: move time, clocks,
// "depth" (an ignored pair: the 5-s default), nodes, infinite and stop,
// ponder with ponderhit and with stop, isready during a search; and the
// verification line that repeats under DOVEK3_VERIF.
#include "tests/frontend/search/play_session.h"

namespace {

using namespace play;

const char* const middlegame = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 1";

TEST(PlayControls, MoveTimeAndClocks) {
    session s;
    start_engine(s);
    rules_board b = board_of(middlegame);
    s.send(position_of(middlegame));
    answer a = go(s, "go movetime 500");
    check_answer(a, b);
    EXPECT_GE(a.seconds, 0.35);
    EXPECT_LE(a.seconds, 1.0);
    // White: min(0.1 x 0.8 + 5 / 10, 5 x 0.4) - 0.05 = 0.53 s.
    s.send(position_of(middlegame));
    a = go(s, "go wtime 5000 btime 90000 winc 100 binc 9000 movestogo 10");
    check_answer(a, b);
    EXPECT_GE(a.seconds, 0.38);
    EXPECT_LE(a.seconds, 1.03);
    // Black: min(0 + 3 / 5, 3 x 0.4) - 0.05 = 0.55 s.
    rules_board after = rules_start_board();
    rules_apply_move(after, {12, 28, 0});
    s.send("position startpos moves e2e4");
    a = go(s, "go wtime 100000 btime 3000 winc 5000 movestogo 5");
    check_answer(a, after);
    EXPECT_GE(a.seconds, 0.40);
    EXPECT_LE(a.seconds, 1.05);
    s.finish();
    check_log_clean(s);
}

// "depth" is no key of go: the pair is ignored and the search takes 5 s.
TEST(PlayControls, DepthIsIgnored) {
    session s;
    start_engine(s);
    s.send(position_of(middlegame));
    answer a = go(s, "go depth 3");
    check_answer(a, board_of(middlegame));
    EXPECT_GE(a.seconds, 4.5);
    EXPECT_LE(a.seconds, 5.6);
    EXPECT_GT(number_after(a.last_info(), "depth"), 3);
    s.finish();
}

// A node limit stops the search at the first report past it (and never on
// time); under DOVEK3_VERIF the same figures every run.
TEST(PlayControls, NodesRepeatUnderVerification) {
    std::vector<std::string> verif;
    for (int run = 0; run < 2; ++run) {
        session s;
        s.env["DOVEK3_VERIF"] = "1";
        start_engine(s);
        s.send(position_of(middlegame));
        answer a = go(s, "go movetime 10 nodes 20000");
        check_answer(a, board_of(middlegame));
        EXPECT_GE(number_after(a.last_info(), "nodes"), 20000);
        ASSERT_GE(a.lines.size(), 2u);
        verif.push_back(a.lines[a.lines.size() - 2]);
        EXPECT_TRUE(starts_with(verif.back(), "info string verif coup")) << verif.back();
        s.finish();
    }
    EXPECT_EQ(verif[0], verif[1]);
}

TEST(PlayControls, InfiniteAndPonder) {
    session s;
    start_engine(s);
    rules_board b = board_of(middlegame);
    // Infinite: the answer comes at once after the stop.
    s.send(position_of(middlegame));
    s.send("go infinite");
    std::vector<std::string> earlier = s.until("info depth 3", 10);
    double stop = now_seconds();
    s.send("stop");
    answer a = read_answer(s, stop, 30, earlier);
    check_answer(a, b);
    EXPECT_LT(a.seconds, 0.5);
    // Ponder, then ponderhit: the budget counts from the ponderhit.
    s.send(position_of(middlegame));
    s.send("go ponder movetime 600");
    earlier = s.until("info depth 3", 10);
    double hit = now_seconds();
    s.send("ponderhit");
    a = read_answer(s, hit, 30, earlier);
    check_answer(a, b);
    EXPECT_GE(a.seconds, 0.45);
    EXPECT_LE(a.seconds, 1.2);
    // Ponder, then stop.
    s.send(position_of(middlegame));
    s.send("go ponder wtime 60000 btime 60000");
    earlier = s.until("info depth 3", 10);
    stop = now_seconds();
    s.send("stop");
    a = read_answer(s, stop, 30, earlier);
    check_answer(a, b);
    EXPECT_LT(a.seconds, 0.5);
    // isready during a search is answered after the best move.
    s.send(position_of(middlegame));
    s.send("go movetime 300");
    s.send("isready");
    std::vector<std::string> lines = s.until("readyok", 5);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(starts_with(lines[lines.size() - 2], "bestmove")) << lines[lines.size() - 2];
    s.finish();
    check_log_clean(s);
}

}  // namespace
