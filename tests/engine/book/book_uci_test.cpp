// The book through the engine program: "go" from a book position reaches
// the move player with the book's move, with OwnBook false the search. The
// games that play book moves wait for the game record's move player; they
// run once command 02 plays a move on the built image.
#include <unistd.h>

#include <set>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/engine/book/book_fixture.h"

namespace {

using namespace booktest;
using namespace layout;
namespace fs = std::filesystem;

struct run_result {
    std::string out, log;
    std::vector<std::string> bestmoves;
};

// The engine program on the lines, with the environment given (VAR=value
// words); its output, its log and its "bestmove" moves in order.
run_result run_engine(const std::vector<std::string>& lines, const std::string& environment = "") {
    static int runs = 0;
    fs::path dir = fs::path(::testing::TempDir()) /
                   ("dovek3_book_uci_" + std::to_string(getpid()) + "_" + std::to_string(runs++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string command = environment + " DOVEK3_JOURNAL='" + (dir / "journal_%p.txt").string() +
                          "' '" + DOVEK3_BUILT_ENGINE + "' > '" + (dir / "out.txt").string() + "'";
    run_result r;
    FILE* engine = popen(command.c_str(), "w");
    if (!engine)
        return r;
    for (const std::string& line : lines)
        std::fprintf(engine, "%s\n", line.c_str());
    pclose(engine);
    r.out = read_file((dir / "out.txt").string());
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind("journal_", 0) == 0)
            r.log += read_file(entry.path().string());
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("bestmove ", 0) == 0)
            r.bestmoves.push_back(line.substr(9, line.find(' ', 9) - 9));
    fs::remove_all(dir);
    return r;
}

std::string text_of(uint16_t m) {
    return {char('a' + (m & 7)), char('1' + ((m >> 3) & 7)), char('a' + ((m >> 8) & 7)),
            char('1' + ((m >> 11) & 7))};
}

std::string position_line(const std::vector<std::string>& moves) {
    std::string s = "position startpos";
    if (!moves.empty()) {
        s += " moves";
        for (const std::string& m : moves)
            s += " " + m;
    }
    return s;
}

class BookUci : public Engine {
protected:
    // Whether the built image plays a move (command 02), which the playing
    // of book moves needs.
    static bool moves_are_played() {
        load_engine();
        if (command(0x00) != 0)
            return false;
        put_ds16(mailbox_move, move_word("e2e4"));
        set_ds_byte(mailbox_move_flags, 0);
        return command(0x02) == 0;
    }
    // The model's choice in the position after moves, with the image's tick.
    static std::string model_choice(const std::vector<std::string>& moves,
                                    const std::vector<uint16_t>& words, uint16_t tick = 0) {
        book_model::probe_result r =
            book_model::probe({words.data(), words.size()}, book_model::from_rules(after(moves)));
        return r.cf ? "" : text_of(book_model::pick(r, 0, tick).move);
    }
};

TEST_F(BookUci, GoFromTheStartPositionReachesTheMovePlayerWithTheBook) {
    if (moves_are_played())
        GTEST_SKIP() << "the game record plays moves: the games below cover it";
    // The book's move goes to the move player, which stops where its blocks
    // end: at its own entry until it is translated, never in the book and
    // never at the search.
    run_result r = run_engine({"position startpos", "go wtime 1000 btime 1000"});
    int stop = stop_address(r.log);
    if (!has_block(play_game_move_entry)) {
        EXPECT_EQ(stop, play_game_move_entry) << r.log;
    }
    EXPECT_GE(stop, 0) << r.log;
    EXPECT_FALSE(in_book_code(stop)) << r.log;
    EXPECT_NE(stop, think_entry) << r.log;
    ASSERT_EQ(r.bestmoves.size(), 1u) << r.out;
    EXPECT_NE(r.out.find("coup de secours"), std::string::npos) << r.out;
    r = run_engine({"setoption name OwnBook value false", "position startpos",
                    "go wtime 1000 btime 1000"});
    bool searched = r.out.find("info depth") != std::string::npos;
    EXPECT_TRUE(searched || stop_address(r.log) == think_entry) << r.log;
    ASSERT_EQ(r.bestmoves.size(), 1u) << r.out;
}

// ---- once the game record plays moves ------------------------------------------------

TEST_F(BookUci, BookPositionsOfBothColoursAreAnsweredAtOnce) {
    if (!moves_are_played())
        GTEST_SKIP() << "waits for the game record's move player (play_game_move)";
    std::vector<uint16_t> words = image_book();
    const std::vector<std::vector<std::string>> games = {
        {},
        {"e2e4"},
        {"d2d4", "g8f6", "c2c4"},
        {"e2e4", "e7e5", "g1f3", "b8c6"},
        // Another move order of 1.d4 Nf6 2.c4 e6 3.Nf3, and the colour
        // mirror of 1.e4 e5 with Black to move.
        {"g1f3", "e7e6", "c2c4", "g8f6", "d2d4"},
        {"e2e3", "e7e5", "e3e4"},
    };
    std::vector<std::string> lines;
    for (const auto& g : games) {
        lines.push_back(position_line(g));
        lines.push_back("go wtime 60000 btime 60000");
    }
    run_result r = run_engine(lines, "DOVEK3_VERIF=1");
    ASSERT_EQ(r.bestmoves.size(), games.size()) << r.out;
    for (size_t i = 0; i < games.size(); ++i)
        EXPECT_EQ(r.bestmoves[i], model_choice(games[i], words)) << position_line(games[i]);
    EXPECT_EQ(r.out.find("info depth"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("coup de secours"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("noeuds 0 "), std::string::npos) << r.out;
}

TEST_F(BookUci, TheTickChoosesEachMainFirstMove) {
    if (!moves_are_played())
        GTEST_SKIP() << "waits for the game record's move player (play_game_move)";
    std::vector<uint16_t> words = image_book();
    std::string image = read_file(DOVEK3_BUILT_IMAGE);
    ASSERT_GE(image.size(), 0x110000u);
    std::set<std::string> chosen;
    for (uint32_t seed = 0; seed < 400 && chosen.size() < 4; ++seed) {
        std::string want = model_choice({}, words, uint16_t(seed));
        if (!chosen.insert(want).second)
            continue;
        std::string copy = image;
        size_t at = copy.size() - 0x110000 + bios_tick_count;
        for (int k = 0; k < 4; ++k)
            copy[at + k] = char(seed >> (8 * k));
        std::string path = std::string(::testing::TempDir()) + "dovek3_seed_" +
                           std::to_string(getpid()) + ".img";
        std::ofstream(path, std::ios::binary) << copy;
        run_result r = run_engine({"position startpos", "go wtime 60000 btime 60000"},
                                  "DOVEK3_VERIF=1 DOVEK3_IMAGE='" + path + "'");
        ASSERT_EQ(r.bestmoves.size(), 1u) << r.out;
        EXPECT_EQ(r.bestmoves[0], want) << seed;
        std::remove(path.c_str());
    }
    EXPECT_EQ(chosen, (std::set<std::string>{"e2e4", "d2d4", "c2c4", "g1f3"}));
}

TEST_F(BookUci, ABookLineAgainstAnOpponentThatFollowsTheBook) {
    if (!moves_are_played())
        GTEST_SKIP() << "waits for the game record's move player (play_game_move)";
    std::vector<uint16_t> words = image_book();
    // The engine plays White; the opponent answers with the book's first
    // move; the tick stands still at the image's value.
    std::vector<std::string> game, lines;
    std::vector<std::string> expected;
    for (int turn = 0; turn < 6; ++turn) {
        std::string mine = model_choice(game, words);
        if (mine.empty())
            break;
        lines.push_back(position_line(game));
        lines.push_back("go wtime 60000 btime 60000");
        expected.push_back(mine);
        game.push_back(mine);
        book_model::probe_result reply =
            book_model::probe({words.data(), words.size()}, book_model::from_rules(after(game)));
        if (reply.moves.empty())
            break;
        game.push_back(text_of(reply.moves[0]));
    }
    ASSERT_GE(expected.size(), 3u);
    run_result r = run_engine(lines, "DOVEK3_VERIF=1");
    EXPECT_EQ(r.bestmoves, expected) << r.out;
}

TEST_F(BookUci, AUsersBookFromPgn) {
    if (!moves_are_played())
        GTEST_SKIP() << "waits for the game record's move player (play_game_move)";
    std::string pgn = std::string(DOVEK3_SOURCE_DIR) + "/tests/book/user_games.pgn";
    std::string image = std::string(::testing::TempDir()) + "dovek3_user_" +
                        std::to_string(getpid()) + ".img";
    std::string command = std::string("'") + DOVEK3_BUILT_IMAGEGEN + "' --book '" + pgn + "' '" +
                          image + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    run_result r = run_engine({"position startpos", "go wtime 60000 btime 60000",
                               "position startpos moves e2e4", "go wtime 60000 btime 60000"},
                              "DOVEK3_VERIF=1 DOVEK3_IMAGE='" + image + "'");
    ASSERT_EQ(r.bestmoves.size(), 2u) << r.out;
    EXPECT_EQ(r.bestmoves[0], "d2d4");  // two games of three
    EXPECT_EQ(r.bestmoves[1], "c7c5");
    std::remove(image.c_str());
}

}  // namespace
