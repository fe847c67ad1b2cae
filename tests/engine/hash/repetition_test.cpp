// The repetition test of command 0Bh on games written into the record by
// hand (the final position set up through command 01), against an
// occurrence count on the front end's rules boards.
#include "tests/engine/hash/game_fixture.h"

namespace hash_test {
namespace {

class Repetition : public ::testing::Test {
protected:
    void SetUp() override { cmdtest::load_engine(); }
};

// The engine holds the position after ply n of g with the record of its
// plies, as command 02 would have left it.
void hold(const game_line& g, int n) {
    ASSERT_EQ(set_position(g.boards[n]), 0);
    for (int k = 1; k <= n; ++k) {
        ds8(uint16_t(recorded_moves + 4 * k)) = g.moves[k - 1].from;
        ds8(uint16_t(recorded_moves + 4 * k + 1)) = g.moves[k - 1].to;
    }
    put_ds16(game_ply, uint16_t(n));
    put_ds16(last_irreversible_ply, uint16_t(g.last_irreversible[n]));
}

const char* const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct line_case {
    const char* fen;
    const char* moves;
};
const line_case lines[] = {
    // The knight shuffle: the start position a second and a third time.
    {start_fen, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 b1c3"},
    // A pawn push between the occurrences.
    {start_fen, "g1f3 g8f6 f3g1 f6g8 e2e3 b8c6 g1f3 c6b8 f3g1 b8c6 g1f3 c6b8 f3g1"},
    // A capture between them.
    {"4k3/8/8/3p4/8/2N5/8/4K3 w - - 0 1",
     "c3b1 e8d8 b1c3 d8e8 c3d5 e8d8 d5c3 d8e8 c3d5 e8d8 d5c3 d8e8 c3d5"},
    // Castling between them.
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
     "a1b1 a8b8 b1a1 b8a8 a1b1 a8b8 b1a1 b8a8 e1g1 e8d8 g1g2 d8e8 g2g1 e8d8 g1g2 d8e8 g2g1 e8d8 g1g2"},
    // A king walk that loses the rights repeats the position before it.
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1f1 e8f8 f1e1 f8e8 e1f1 e8f8 f1e1 f8e8"},
    // The same placement with the other side to move (a king triangle).
    {"7k/8/8/8/8/8/8/K7 w - - 0 1",
     "a1b1 h8g8 b1b2 g8h8 b2a1 h8g8 a1b1 g8h8 b1b2 h8g8 b2a1 g8h8 a1b1 h8g8 b1b2 g8h8 b2a1"},
    // A FEN start with Black to move.
    {"4k3/8/8/8/8/8/8/4K2N b - - 0 1", "e8d8 h1g3 d8e8 g3h1 e8d8 h1g3 d8e8 g3h1 e8d7"},
};

TEST_F(Repetition, ThirdOccurrenceWithTheSameSideToMove) {
    int threefold = 0, twofold = 0;
    for (const line_case& c : lines) {
        game_line g(cmdtest::parse_fen(c.fen), c.moves);
        for (int n = 0; n <= g.plies(); ++n) {
            SCOPED_TRACE(std::string(c.fen) + " after " + std::to_string(n) + " plies");
            hold(g, n);
            routine_call in;
            in.ecx = uint32_t(ds8(side_to_move_byte)) << 8;
            in.esi = 0x1111ABCD;
            in.edi = 0x2222BCDE;
            routine_result r = call_routine(test_repetition, in);
            ASSERT_EQ(r.outcome, 0) << r.error;
            int count = occurrences(g, n);
            EXPECT_EQ(r.cpu.cf, count >= 3 ? 1u : 0u) << "occurrences " << count;
            EXPECT_EQ(r.cpu.esi, 0x1111ABCDu);
            EXPECT_EQ(r.cpu.edi, 0x2222BCDEu);
            threefold += count >= 3;
            twofold += count == 2;
            // The current position exported (as the command exit exports it
            // into the mailbox), and book_board on the last position
            // compared: the current one again after a match.
            for (int s = 0; s < 64; ++s)
                ASSERT_EQ(ds8(uint16_t(current_board64 + s)), ds8(uint16_t(mailbox_board + s))) << s;
            if (r.cpu.cf) {
                for (int s = 0; s < 64; ++s)
                    ASSERT_EQ(ds8(uint16_t(book_board + s)), ds8(uint16_t(current_board64 + s))) << s;
            }
        }
    }
    EXPECT_GE(threefold, 8);
    EXPECT_GE(twofold, 8);
}

TEST_F(Repetition, FewerThanFourPliesNeverCompare) {
    game_line g(cmdtest::parse_fen(start_fen), "g1f3 g8f6 f3g1");
    for (int n = 0; n <= 3; ++n) {
        hold(g, n);
        // A record that would match if it were read.
        for (int k = 1; k <= 3; ++k)
            put_ds16(uint16_t(recorded_moves + 4 * k), 0);
        routine_result r = call_routine(test_repetition);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(r.cpu.cf, 0u);
    }
}

}  // namespace
}  // namespace hash_test
