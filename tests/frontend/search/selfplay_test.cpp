// Games of the program against itself: one process per colour under
// DOVEK3_VERIF with small "go nodes", and a referee on the rules module
// with its own threefold and fifty-move counters. Every move legal, no
// failure in either log, and every game ends as the referee judges it.
#include <map>
#include <random>

#include "tests/frontend/search/play_session.h"

namespace {

using namespace play;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int game_count = 1;
#else
constexpr int game_count = 3;
#endif

struct referee {
    rules_board board = rules_start_board();
    std::map<std::vector<int8_t>, int> seen;  // position -> occurrences
    int quiet_plies = 0;                      // since a pawn move or capture

    static std::vector<int8_t> key(const rules_board& b) {
        std::vector<int8_t> k(b.squares, b.squares + 64);
        k.push_back(int8_t(b.side));
        k.push_back(int8_t(b.castling));
        k.push_back(int8_t(b.ep_square));
        return k;
    }
    referee() { seen[key(board)] = 1; }
    void play(packed_move m) {
        bool reset = std::abs(board.squares[m.from]) == pawn || board.squares[m.to] != 0;
        rules_apply_move(board, m);
        quiet_plies = reset ? 0 : quiet_plies + 1;
        ++seen[key(board)];
    }
    bool insufficient() const {
        int minors = 0;
        for (int8_t p : board.squares) {
            int k = std::abs(p);
            if (k == pawn || k == rook || k == queen)
                return false;
            minors += k == knight || k == bishop;
        }
        return minors <= 1;
    }
    // The end of the game, or "".
    std::string verdict() const {
        if (legal_moves(board).empty())
            return in_check(board) ? "mate" : "stalemate";
        if (seen.at(key(board)) >= 3)
            return "repetition";
        if (quiet_plies >= 100)
            return "fifty moves";
        if (insufficient())
            return "insufficient material";
        return "";
    }
};

TEST(PlaySelf, GamesEndByTheRules) {
    std::mt19937 rng(11);
    std::map<std::string, int> endings;
    for (int game = 0; game < game_count; ++game) {
        SCOPED_TRACE(game);
        session white, black;
        white.env["DOVEK3_VERIF"] = black.env["DOVEK3_VERIF"] = "1";
        start_engine(white);
        start_engine(black);
        referee ref;
        std::vector<std::string> moves;
        // A few random moves first, so that the games differ.
        for (int i = 0; i < 2 + game; ++i) {
            std::vector<packed_move> l = legal_moves(ref.board);
            packed_move m = l[rng() % l.size()];
            moves.push_back(move_text(m));
            ref.play(m);
        }
        std::string verdict;
        while ((verdict = ref.verdict()).empty() && moves.size() < 380) {
            session& s = ref.board.side ? white : black;
            std::string position = "position startpos moves";
            for (const std::string& m : moves)
                position += " " + m;
            s.send(position);
            answer a = go(s, "go nodes 2500");
            check_answer(a, ref.board);
            check_mate_claim(a, ref.board);
            packed_move m;
            ASSERT_TRUE(move_of_text(ref.board, a.best, &m)) << a.best;
            moves.push_back(a.best);
            ref.play(m);
        }
        EXPECT_FALSE(verdict.empty()) << "no end after " << moves.size() << " plies";
        ++endings[verdict];
        white.finish();
        black.finish();
        check_log_clean(white);
        check_log_clean(black);
    }
    for (const auto& [v, n] : endings)
        std::printf("%s: %d\n", v.c_str(), n);
}

}  // namespace
