// The engine program on a few UCI lines: it starts at "isready", sets FEN
// positions up through the command layer and answers the search it is
// asked for without stopping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/engine_run.h"

namespace {

TEST(EndToEnd, TheEngineStartsAndSetsFenPositionsUp) {
    const std::vector<std::string> fens = {
        "r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1",
        "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 3",
    };
    for (const std::string& fen : fens) {
        engine_run::run_result r = engine_run::run_engine(
            {"isready", "position fen " + fen, "go wtime 1000 btime 1000"});
        SCOPED_TRACE(fen + "\n" + r.log);
        EXPECT_NE(r.out.find("readyok"), std::string::npos);
        EXPECT_EQ(r.bestmoves.size(), 1u) << r.out;
        EXPECT_NE(r.log.find("moteur pret (25/11/2026)"), std::string::npos);
        EXPECT_EQ(r.log.find("s'est arrete au demarrage"), std::string::npos);
        EXPECT_NE(r.log.find("partie remise en place (0 coups)"), std::string::npos);
        EXPECT_EQ(r.log.find("echiquier du moteur different"), std::string::npos);
        EXPECT_EQ(r.log.find("MOTEUR ARRETE"), std::string::npos);
        EXPECT_EQ(r.out.find("coup de secours"), std::string::npos) << r.out;
    }
}

}  // namespace
