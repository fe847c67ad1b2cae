// The input thread, the command loop and the search callbacks share the
// stop and ponderhit sequence numbers and the ring while real searches
// run: floods of "stop", "isready" and "ponderhit" during searches give one
// answer per "go" and one "readyok" per "isready" (the ThreadSanitizer run
// of CI runs this one).
#include "tests/frontend/search/play_session.h"

namespace {

using namespace play;

TEST(PlayFlood, StopIsreadyAndPonderhitDuringSearches) {
    session s;
    start_engine(s);
    const char* fen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 1";
    int isready = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        s.send(position_of(fen));
        s.send(round % 2 ? "go ponder movetime 200" : "go infinite");
        s.until("info depth 2", 10);
        std::string flood;
        for (int i = 0; i < 40; ++i) {
            flood += i % 3 == 0 ? "isready\n" : i % 3 == 1 ? "ponderhit\n" : "stop\n";
            isready += i % 3 == 0;
        }
        s.process->send_raw(flood);
        s.send("isready");
        ++isready;
        std::vector<std::string> lines = s.until("readyok", 20);
        EXPECT_EQ(lines_starting(lines, "bestmove").size(), 1u);
    }
    s.send("isready");
    ++isready;
    s.process->close_input();
    std::vector<std::string> rest = s.process->read_all(20);
    EXPECT_EQ(s.process->wait_exit(10), 0);
    int readyok = 0;
    for (const std::string& l : s.log())
        readyok += l == "> readyok";
    EXPECT_EQ(readyok, isready);
    EXPECT_EQ(lines_starting(rest, "bestmove").size(), 0u);
    check_log_clean(s);
}

}  // namespace
