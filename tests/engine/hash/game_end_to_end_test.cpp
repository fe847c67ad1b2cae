// Games with moves through the real engine program: the front end sets the
// engine up, plays every received move through command 02 and compares
// the boards; the engine must accept every move and show the same board.
// Run once moves play through the engine's blocks (the move generation
// and the evaluation handlers); skipped until then.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/engine/hash/game_fixture.h"

namespace hash_test {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs the engine on the lines and returns its log; its output in *out.
std::string run_engine(const std::vector<std::string>& lines, std::string* out) {
    fs::path dir = fs::path(::testing::TempDir()) / ("dovek3_games_" + std::to_string(getpid()));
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

// Where the engine may stop while the book and the search are missing:
// the book's routines and the search's (not the table value application).
bool book_or_search_ip(uint16_t ip) {
    bool search = (ip >= 0x9D0B && ip < 0xA7C8) || (ip >= 0xA819 && ip < 0xAA33) ||
                  (ip >= 0xB016 && ip < 0xB4A8) || (ip >= 0xD35D && ip <= 0xD3E0);
    bool book = ip >= 0xC000 && ip < 0xC8F0;
    return search || book;
}

// The log conditions of one game: set up once per try with the number of
// received moves, no move refused, no board that differs, any engine stop
// in the book or the search, and a legal best move.
void expect_game(const std::string& position, int received, const rules_board& final_board) {
    std::string out;
    std::string log = run_engine({"isready", position, "go wtime 2000 btime 2000"}, &out);
    SCOPED_TRACE(log);
    std::string set_up = "partie remise en place (" + std::to_string(received) + " coups)";
    EXPECT_NE(log.find(set_up), std::string::npos);
    EXPECT_EQ(log.find("coup refuse par le moteur"), std::string::npos);
    EXPECT_EQ(log.find("echiquier du moteur different"), std::string::npos);
    size_t stop = log.find("MOTEUR ARRETE");
    if (stop != std::string::npos) {
        EXPECT_GT(stop, log.find(set_up));
        size_t at = log.find("578D:", stop);
        ASSERT_NE(at, std::string::npos);
        uint16_t ip = uint16_t(std::stoul(log.substr(at + 5, 4), nullptr, 16));
        EXPECT_TRUE(book_or_search_ip(ip)) << std::hex << ip;
    }
    size_t best = out.find("bestmove ");
    ASSERT_NE(best, std::string::npos);
    std::string move = out.substr(best + 9, out.find_first_of(" \n", best + 9) - best - 9);
    EXPECT_NE(parse_move(final_board, move).from, 255) << move;
}

bool moves_play_in_process(std::string* why) {
    cmdtest::load_engine();
    cmdtest::command(0x00);
    cmdtest::command(0x07);
    put_ds16(mailbox_move, 0x1C0C);
    ds8(mailbox_move_flags) = 0;
    int r = cmdtest::command(0x02);
    *why = r < 0 ? std::string(engine_error) : "result " + std::to_string(r);
    return r == 0;
}

class GameEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!moves_play_in_process(&why))
            GTEST_SKIP() << "moves do not play through the engine yet: " << why;
    }
};

const char* const start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Castling by both sides, en passant, an under-promotion that takes a rook
// on its home square.
const char* const game =
    "e2e4 d7d5 e4e5 f7f5 e5f6 b8c6 f6g7 c8d7 g7h8n e7e5 g1f3 d8e7 f1e2 e8c8 e1g1 f8g7 d2d3 g7h8 b1c3 g8f6";

TEST_F(GameEndToEnd, AStartPositionGameAndTheSameGameFromAFen) {
    game_line g(cmdtest::parse_fen(start), game);
    ASSERT_EQ(g.plies(), 20);
    expect_game(std::string("position startpos moves ") + game, 20, g.boards.back());
    // After four plies: the en passant square of f7f5 travels in the FEN.
    std::vector<std::string> w = words(game);
    std::string rest;
    for (size_t i = 4; i < w.size(); ++i)
        rest += " " + w[i];
    expect_game("position fen rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3 moves" + rest,
                16, g.boards.back());
}

TEST_F(GameEndToEnd, AGameLongerThanTheEnginesRecord) {
    std::string moves = "e2e4 e7e5";
    for (int i = 0; i < 104; ++i)
        moves += " g1f3 g8f6 f3g1 f6g8";
    moves += " b1c3 b8c6";
    game_line g(cmdtest::parse_fen(start), moves);
    ASSERT_EQ(g.plies(), 420);
    expect_game("position startpos moves " + moves, 420, g.boards.back());
}

}  // namespace
}  // namespace hash_test
