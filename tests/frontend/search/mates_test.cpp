// Mates and tactics through "go" on the real program: the mate text, a
// mating best move whose line ends in mate, the deepening ended by the
// mate, no false mate; best moves that a small material search confirms.
#include "tests/frontend/search/play_session.h"

namespace {

using namespace play;

struct mate_row {
    const char* fen;
    const char* note;
};
const mate_row mate_rows[] = {
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "back rank"},
    {"8/8/8/4Q3/8/5k1P/8/4K2R w K - 0 1", "castling"},
    {"4B3/8/6Pp/R2pP2k/8/6PP/8/2K5 w - d6 0 1", "en passant"},
    {"6br/5P1k/5K1p/8/8/8/8/8 w - - 0 1", "knight promotion"},
    {"6k1/P4ppp/8/8/8/8/8/R5K1 w - - 0 1", "promotion on the back rank"},
    {"r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", "black mates"},
    {"4B3/4n3/6Pp/R2pP2k/8/6PP/8/2K5 w - d6 0 1", "the knight blocks the en passant check"},
    {"k7/8/1K6/2Q5/8/8/8/8 w - - 0 1", "a stalemate beside the mate"},
    {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", "two rooks"},
    {"6k1/8/6K1/8/8/8/8/7R w - - 0 1", "rook and king"},
    {"1k6/4K1R1/8/8/8/8/8/6B1 w - - 0 1", "mate in 3"},
    {"8/8/8/8/6R1/8/k2K4/8 w - - 0 1", "mate in 3"},
    {"7k/1R2K3/8/8/6B1/8/8/8 w - - 0 1", "mate in 3"},
};

TEST(PlayMates, MatesThroughGo) {
    session s;
    start_engine(s);
    int full_lines = 0;
    for (const mate_row& row : mate_rows) {
        SCOPED_TRACE(std::string(row.fen) + " (" + row.note + ")");
        rules_board b = board_of(row.fen);
        int n = mate_length(b, 3);
        ASSERT_GT(n, 0);
        s.send(position_of(row.fen));
        answer a = go(s, "go movetime 20000");
        check_answer(a, b);
        EXPECT_EQ(a.score(), "mate " + std::to_string(n));
        check_mate_claim(a, b);
        // The deepening ends with the iteration that found the mate.
        EXPECT_LT(a.seconds, 10);
        long long mate_depth = -1;
        for (const std::string& l : a.lines) {
            if (!starts_with(l, "info depth"))
                continue;
            long long d = number_after(l, "depth");
            if (mate_depth < 0 && l.find(" score mate ") != std::string::npos)
                mate_depth = d;
            if (mate_depth >= 0) {
                EXPECT_EQ(d, mate_depth) << l;
            }
        }
        // The line replays into the mate; its first move is the best move
        // (the line's text shows every promotion as a queen's). A mate found
        // by the first move's fail high keeps that search's line, which the
        // re-search at the same value does not replace: one move.
        std::vector<std::string> pv = pv_of(a.last_info());
        ASSERT_FALSE(pv.empty());
        pv[0] = a.best;
        rules_board p = b;
        for (const std::string& m : pv) {
            packed_move pm;
            ASSERT_TRUE(move_of_text(p, m, &pm)) << m;
            rules_apply_move(p, pm);
        }
        EXPECT_TRUE(int(pv.size()) == 2 * n - 1 || (n > 1 && pv.size() == 1)) << a.last_info();
        if (int(pv.size()) == 2 * n - 1) {
            EXPECT_TRUE(checkmated(p)) << a.last_info();
            ++full_lines;
        }
    }
    EXPECT_GE(full_lines, 9);
    s.finish();
    check_log_clean(s);
}

// The side to move is mated in n: the engine's score says so.
TEST(PlayMates, BeingMatedReadsNegative) {
    session s;
    start_engine(s);
    // Ka7 is the only move, and Ra1 mates.
    const char* fen = "k7/2K5/8/8/8/8/8/1R6 b - - 0 1";
    rules_board b = board_of(fen);
    ASSERT_EQ(legal_moves(b).size(), 1u);
    s.send(position_of(fen));
    answer a = go(s, "go movetime 5000");
    check_answer(a, b);
    EXPECT_EQ(a.score(), "mate -1");
    s.finish();
}

// ---- tactics confirmed by a material-only search -----------------------

int material(const rules_board& b) {
    static const int value[7] = {0, 1, 3, 3, 5, 9, 0};
    int v = 0;
    for (int8_t p : b.squares)
        v += p > 0 ? value[p] : -value[-p];
    return b.side ? v : -v;
}
// Negamax on material to depth plies (mate 1000, stalemate 0).
int material_search(const rules_board& b, int depth) {
    std::vector<packed_move> moves = legal_moves(b);
    if (moves.empty())
        return in_check(b) ? -1000 : 0;
    if (depth == 0)
        return material(b);
    int best = -10000;
    for (const packed_move& m : moves) {
        rules_board c = b;
        rules_apply_move(c, m);
        best = std::max(best, -material_search(c, depth - 1));
    }
    return best;
}

TEST(PlayTactics, UniqueWinningMoves) {
    struct row {
        const char* fen;
        const char* best;
    } rows[] = {
        {"r3k3/8/8/3N4/8/8/8/4K3 w - - 0 1", "d5c7"},             // knight fork
        {"4k3/8/8/3q4/8/8/3Q4/4K3 w - - 0 1", "d2d5"},            // the queen hangs
        {"6k1/5ppp/8/8/8/2q5/5PPP/2R3K1 w - - 0 1", "c1c3"},      // a rook takes the queen
        {"3r2k1/5ppp/8/8/8/8/1B3PPP/6K1 b - - 0 1", "d8d1"},      // back rank mate in 1
        {"r1bqkbnr/pppp1ppp/2n5/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 0 1", "h5f7"},
    };
    session s;
    start_engine(s);
    for (const row& r : rows) {
        SCOPED_TRACE(r.fen);
        rules_board b = board_of(r.fen);
        // The row: its move beats every other by two pawns or more at 3 plies.
        int best = -10000, second = -10000;
        std::string best_text;
        for (const packed_move& m : legal_moves(b)) {
            rules_board c = b;
            rules_apply_move(c, m);
            int v = -material_search(c, 2);
            if (v > best) {
                second = best, best = v, best_text = move_text(m);
            } else if (v > second) {
                second = v;
            }
        }
        if (best_text != r.best || best < second + 2) {
            ADD_FAILURE() << "row not unique: " << best_text << " " << best << " " << second;
            continue;
        }
        s.send(position_of(r.fen));
        answer a = go(s, "go movetime 1000");
        check_answer(a, b);
        check_mate_claim(a, b);
        EXPECT_EQ(a.best, r.best);
    }
    s.finish();
    check_log_clean(s);
}

}  // namespace
