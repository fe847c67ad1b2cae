// The book through the engine program: "go" in a book position of either
// colour answers the book's move at once, the tick chooses among the main
// moves, a whole book line against an opponent that follows the book, and
// a user's book compiled from PGN.
#include <unistd.h>

#include <set>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/engine/book/book_fixture.h"
#include "tests/support/engine_run.h"

namespace {

using namespace booktest;
using namespace layout;

using engine_run::run_engine;
using engine_run::run_result;

// Unpacks a move word into coordinate text: the low byte holds the from square, the high byte the
// to square, each as file plus 8 times rank. For 0x1C0C, from is 12 and to is 28, which gives
// "e2e4". The masks drop bits 6 and 7, so a word with book flags set reads the same.
std::string text_of(uint16_t m) {
    return {char('a' + (m & 7)), char('1' + ((m >> 3) & 7)), char('a' + ((m >> 8) & 7)),
            char('1' + ((m >> 11) & 7))};
}

// With no moves the bare start position is sent, without the word "moves".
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
    // The model's choice in the position after moves, with the image's tick.
    static std::string model_choice(const std::vector<std::string>& moves,
                                    const std::vector<uint16_t>& words, uint16_t tick = 0) {
        // The moves are replayed from the start position, and the book is taken as switched on.
        book_model::probe_result r =
            book_model::probe({words.data(), words.size()}, book_model::from_rules(after_moves(moves)));
        // An empty string means that the book has no move to play here; the book-line test ends
        // its game on it. Mode flags of 0 leave only the main moves to choose from.
        return r.cf ? "" : text_of(book_model::pick(r, 0, tick).move);
    }
};

TEST_F(BookUci, BookPositionsOfBothColoursAreAnsweredAtOnce) {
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
    // One "go" per position keeps the answers in step with the games, so answer i belongs to game
    // i.
    std::vector<std::string> lines;
    for (const auto& g : games) {
        lines.push_back(position_line(g));
        lines.push_back("go wtime 60000 btime 60000");
    }
    run_result r = run_engine(lines, "DOVEK3_VERIF=1");
    ASSERT_EQ(r.bestmoves.size(), games.size()) << r.out;
    for (size_t i = 0; i < games.size(); ++i)
        EXPECT_EQ(r.bestmoves[i], model_choice(games[i], words)) << position_line(games[i]);
    // A search could find the same moves, so the output must also show that none ran: no depth
    // lines, and a node count of zero.
    EXPECT_EQ(r.out.find("info depth"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("coup de secours"), std::string::npos) << r.out;
    EXPECT_EQ(r.log.find("MOTEUR ARRETE"), std::string::npos) << r.log;
    EXPECT_NE(r.out.find("noeuds 0 "), std::string::npos) << r.out;
}

TEST_F(BookUci, TheTickChoosesEachMainFirstMove) {
    std::vector<uint16_t> words = image_book();
    std::string image = read_file(DOVEK3_BUILT_IMAGE);
    ASSERT_GE(image.size(), 0x110000u);
    std::set<std::string> chosen;
    // A seed whose choice was already seen is skipped before the engine starts, so there is one
    // run per distinct move, and the loop ends at four.
    for (uint32_t seed = 0; seed < 400 && chosen.size() < 4; ++seed) {
        std::string want = model_choice({}, words, uint16_t(seed));
        if (!chosen.insert(want).second)
            continue;
        std::string copy = image;
        // The tick's address counts from the start of the file's last 0x110000 bytes. In a file
        // 0x200 bytes longer than that it lies 0x200 further in. The size check above keeps the
        // subtraction from wrapping.
        size_t at = copy.size() - 0x110000 + bios_tick_count;
        // Low byte first: seed 300 is stored as 2C 01 00 00.
        for (int k = 0; k < 4; ++k)
            copy[at + k] = char(seed >> (8 * k));
        // The process id keeps test processes running side by side from sharing a file.
        std::string path = std::string(::testing::TempDir()) + "dovek3_seed_" +
                           std::to_string(getpid()) + ".img";
        // The unnamed stream closes at the end of the statement, so the image is fully written
        // before the engine opens it.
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
    std::vector<uint16_t> words = image_book();
    // The engine plays White; the opponent answers with the book's first
    // move; the tick stands still at the image's value.
    std::vector<std::string> game, lines;
    std::vector<std::string> expected;
    // The whole game is worked out from the model first, so each later position assumes that the
    // engine played the move expected of it.
    for (int turn = 0; turn < 6; ++turn) {
        std::string mine = model_choice(game, words);
        if (mine.empty())
            break;
        lines.push_back(position_line(game));
        lines.push_back("go wtime 60000 btime 60000");
        expected.push_back(mine);
        game.push_back(mine);
        book_model::probe_result reply =
            book_model::probe({words.data(), words.size()}, book_model::from_rules(after_moves(game)));
        // The expected move is already recorded here, so the commands and expectations still match
        // in number.
        if (reply.moves.empty())
            break;
        game.push_back(text_of(reply.moves[0]));
    }
    // Keeps a book that ends early from passing with almost nothing compared.
    ASSERT_GE(expected.size(), 3u);
    run_result r = run_engine(lines, "DOVEK3_VERIF=1");
    EXPECT_EQ(r.bestmoves, expected) << r.out;
}

TEST_F(BookUci, AUsersBookFromPgn) {
    std::string pgn = std::string(DOVEK3_SOURCE_DIR) + "/tests/book/user_games.pgn";
    std::string image = std::string(::testing::TempDir()) + "dovek3_user_" +
                        std::to_string(getpid()) + ".img";
    // The quotes let the paths contain spaces.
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
