// Games with moves through the real engine program: the front end sets the
// engine up, plays every received move through command 02 and compares
// the boards; the engine must accept every move, show the same board,
// never stop and answer with a legal move.
#include "tests/engine/hash/game_fixture.h"
#include "tests/support/engine_run.h"

namespace hash_test {
namespace {

// The log conditions of one game: set up once per try with the number of
// received moves, no move refused, no board that differs, no engine stop,
// and one legal best move.
void expect_game(const std::string& position, int received, const rules_board& final_board) {
    engine_run::run_result r =
        engine_run::run_engine({"isready", position, "go wtime 2000 btime 2000"});
    SCOPED_TRACE(r.log);
    std::string set_up = "partie remise en place (" + std::to_string(received) + " coups)";
    EXPECT_NE(r.log.find(set_up), std::string::npos);
    EXPECT_EQ(r.log.find("coup refuse par le moteur"), std::string::npos);
    EXPECT_EQ(r.log.find("echiquier du moteur different"), std::string::npos);
    EXPECT_EQ(r.log.find("MOTEUR ARRETE"), std::string::npos);
    EXPECT_EQ(r.out.find("coup de secours"), std::string::npos) << r.out;
    ASSERT_EQ(r.bestmoves.size(), 1u) << r.out;
    EXPECT_NE(legal_move(final_board, r.bestmoves[0]).from, 255) << r.bestmoves[0];
}

const char* const start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Castling by both sides, en passant, an under-promotion that takes a rook
// on its home square.
const char* const game =
    "e2e4 d7d5 e4e5 f7f5 e5f6 b8c6 f6g7 c8d7 g7h8n e7e5 g1f3 d8e7 f1e2 e8c8 e1g1 f8g7 d2d3 g7h8 b1c3 g8f6";

TEST(GameEndToEnd, AStartPositionGameAndTheSameGameFromAFen) {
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

TEST(GameEndToEnd, AGameLongerThanTheEnginesRecord) {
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
