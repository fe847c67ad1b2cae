// The engine program on a few UCI lines: it starts at "isready" and sets
// FEN positions up through the command layer before a search is asked for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs the engine on the lines (end of input after the last) and returns
// its log.
std::string run_engine(const std::vector<std::string>& lines, std::string* out) {
    fs::path dir = fs::path(::testing::TempDir()) / ("dovek3_e2e_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string command = "DOVEK3_JOURNAL='" + (dir / "journal_%p.txt").string() + "' '" +
                          DOVEK3_BUILT_ENGINE + "' > '" + (dir / "out.txt").string() + "'";
    FILE* engine = popen(command.c_str(), "w");
    if (!engine)
        return "";
    for (const std::string& line : lines)
        std::fprintf(engine, "%s\n", line.c_str());
    pclose(engine);
    *out = read_all(dir / "out.txt");
    std::string log;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind("journal_", 0) == 0)
            log += read_all(entry.path());
    fs::remove_all(dir);
    return log;
}

TEST(EndToEnd, TheEngineStartsAndSetsFenPositionsUp) {
    const std::vector<std::string> fens = {
        "r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1",
        "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 3",
    };
    for (const std::string& fen : fens) {
        std::string out;
        std::string log =
            run_engine({"isready", "position fen " + fen, "go wtime 1000 btime 1000"}, &out);
        SCOPED_TRACE(fen + "\n" + log);
        EXPECT_NE(out.find("readyok"), std::string::npos);
        EXPECT_NE(out.find("bestmove "), std::string::npos);
        EXPECT_NE(log.find("moteur pret (25/11/2026)"), std::string::npos);
        EXPECT_EQ(log.find("s'est arrete au demarrage"), std::string::npos);
        size_t set_up = log.find("partie remise en place (0 coups)");
        ASSERT_NE(set_up, std::string::npos);
        EXPECT_EQ(log.find("echiquier du moteur different"), std::string::npos);
        // While the book or the search is missing, the thinking command fails
        // only after the set-up.
        size_t stopped = log.find("MOTEUR ARRETE");
        if (stopped != std::string::npos) {
            EXPECT_GT(stopped, set_up);
        }
    }
}

}  // namespace
