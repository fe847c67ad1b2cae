// Determinism under DOVEK3_VERIF: the verification line repeats run to run
// for "go nodes", and is the same at Full-speed and at Pentium-90 for
// searches that end by themselves (an image whose search_setting is 4: the
// depth limit, a mate or a single move ends them) under "go infinite",
// which answers only at the stop.
#include <fstream>
#include <iterator>

#include "tests/frontend/search/play_session.h"

namespace {

using namespace play;

const char* const positions[] = {
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 1",
    "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQK2R b KQkq - 0 1",
    "8/5pk1/6p1/1R6/5P2/r5P1/5K2/8 w - - 0 1",
};

std::vector<std::string> verification_lines(const std::string& go_line,
                                            const std::vector<std::string>& fens,
                                            const std::string& hardware = "",
                                            const std::string& image = "") {
    session s;
    s.env["DOVEK3_VERIF"] = "1";
    if (!image.empty())
        s.env["DOVEK3_IMAGE"] = image;
    start_engine(s);
    if (!hardware.empty())
        s.send("setoption name Hardware value " + hardware);
    std::vector<std::string> out;
    for (const std::string& fen : fens) {
        s.send(position_of(fen));
        s.send(go_line);
        std::vector<std::string> lines = s.until("info string verif coup", 60);
        out.push_back(lines.empty() ? "" : lines.back());
        if (go_line == "go infinite") {
            // Nothing more until the stop; then one answer.
            std::string line;
            bool quiet = true;
            while (s.process->read_line(&line, 0.3))
                quiet = quiet && !starts_with(line, "bestmove");
            EXPECT_TRUE(quiet) << fen;
            s.send("stop");
        }
        answer a = read_answer(s, now_seconds(), 30, lines);
        check_answer(a, board_of(fen));
    }
    s.finish();
    check_log_clean(s);
    return out;
}

TEST(PlayDeterminism, NodesRepeatRunToRun) {
    std::vector<std::string> fens(std::begin(positions), std::end(positions));
    std::vector<std::string> first = verification_lines("go nodes 30000", fens);
    std::vector<std::string> second = verification_lines("go nodes 30000", fens);
    EXPECT_EQ(first, second);
}

// A copy of the built image with search_setting (DS:009Eh) = 4.
std::string image_with_depth_limit(const temp_dir& dir, uint8_t limit) {
    std::ifstream in(built_image, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = 0x34 + 0x578D0 + 0x9E;
    EXPECT_GT(bytes.size(), at);
    EXPECT_EQ(uint8_t(bytes[at]), 0x2F);
    bytes[at] = char(limit);
    std::string path = dir.file("depth4.img");
    std::ofstream(path, std::ios::binary).write(bytes.data(), long(bytes.size()));
    return path;
}

TEST(PlayDeterminism, SameAtFullSpeedAndPentium90) {
    temp_dir dir;
    std::string image = image_with_depth_limit(dir, 4);
    std::vector<std::string> fens(std::begin(positions), std::end(positions));
    fens.push_back("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");       // mate in 1
    fens.push_back("1k6/4K1R1/8/8/8/8/8/6B1 w - - 0 1");       // mate in 3
    fens.push_back("k7/8/8/8/8/8/1r6/K1r5 w - - 0 1");         // one legal move
    std::vector<std::string> full = verification_lines("go infinite", fens, "", image);
    std::vector<std::string> p90 = verification_lines("go infinite", fens, "Pentium-90", image);
    EXPECT_EQ(full, p90);
}

}  // namespace
