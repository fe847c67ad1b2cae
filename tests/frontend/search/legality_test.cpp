// Every answer legal over a long session of "go nodes" on a few hundred
// positions (random playouts with a fixed seed and FENs with promotions,
// en passant, castling rights, check at the root, one legal move, more
// than 128 legal moves), every info line's line legal, the ponder move
// the line's second move; and the log free of failures.
#include <random>

#include "tests/frontend/search/play_session.h"

namespace {

using namespace play;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int games = 8;  // lighter under the sanitizers
#else
constexpr int games = 30;
#endif

std::vector<std::string> position_list() {
    std::vector<std::string> v = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1",
        "r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R b KQkq - 0 1",
        "8/2P3k1/8/8/8/8/5Kp1/8 w - - 0 1",
        "8/2P3k1/8/8/8/8/5Kp1/8 b - - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 1",
        "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 1",
        "k7/8/8/8/8/8/1r6/K1r5 w - - 0 1",  // one legal move
        "4k3/8/8/8/8/8/3q4/R3K2R w KQ - 0 1",  // in check
        "7k/5Q2/1Q6/5Q2/6Q1/3Q4/3Q4/K1Q5 w - - 0 1",  // 132 legal moves
        "1r4k1/P4ppp/8/8/8/8/5PPP/6K1 w - - 0 1",
        "6k1/4bppp/8/8/8/8/8/R5K1 w - - 0 1",  // Ra8+ is met by Bf8: no mate
        "4B3/4n3/6Pp/R2pP2k/8/6PP/8/2K5 w - d6 0 1",  // the en passant check is blocked
    };
    std::mt19937 rng(7);
    for (int g = 0; g < games; ++g) {
        rules_board b = rules_start_board();
        for (int ply = 0; ply < 90; ++ply) {
            std::vector<packed_move> moves = legal_moves(b);
            if (moves.empty())
                break;
            rules_apply_move(b, moves[rng() % moves.size()]);
            if (ply % 9 == 8 && !legal_moves(b).empty())
                v.push_back(position_setup::fen_of(b));
        }
    }
    return v;
}

TEST(PlayLegality, EveryAnswerOverALongSession) {
    std::vector<std::string> fens = position_list();
    ASSERT_GT(fens.size(), games == 30 ? 200u : 50u);
    ASSERT_GT(legal_moves(board_of(fens[9])).size(), 128u);
    session s;
    start_engine(s);
    int ponders = 0;
    for (const std::string& fen : fens) {
        SCOPED_TRACE(fen);
        rules_board b = board_of(fen);
        s.send(position_of(fen));
        answer a = go(s, "go nodes 3000");
        check_answer(a, b);
        check_mate_claim(a, b);
        ponders += !a.ponder.empty();
    }
    EXPECT_GT(ponders, int(fens.size()) / 2);
    s.finish();
    check_log_clean(s);
}

// The start position with the book off: a line of two moves or more once
// depth 3 is reached, and the ponder move it offers.
TEST(PlayLegality, APonderMoveAfterTheStartPosition) {
    session s;
    start_engine(s);
    s.send("position startpos");
    answer a = go(s, "go movetime 1000");
    check_answer(a, rules_start_board());
    EXPECT_GE(number_after(a.last_info(), "depth"), 3);
    EXPECT_FALSE(a.ponder.empty()) << a.lines.back();
    s.finish();
}

}  // namespace
