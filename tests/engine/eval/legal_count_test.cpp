// Command 0Fh on the built image against the front end's own move count:
// the legality tests after the preparation judge the right king.
#include "tests/engine/command/command_fixture.h"

namespace {

using namespace cmdtest;
using namespace layout;

class LegalCount : public Engine {};

TEST_F(LegalCount, Command0FAnswersTheRulesCount) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - - 0 1",
        "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
        "4k3/8/8/8/8/8/8/4KBN1 w - - 0 1",
        "4k3/8/8/8/8/8/8/4KBN1 b - - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    };
    for (const char* fen : fens) {
        rules_board b = parse_fen(fen);
        ASSERT_TRUE(position_setup::front_end_set_up(b)) << engine_error;
        packed_move moves[rules_legal_capacity];
        int want = rules_generate_legal(b, moves);
        EXPECT_EQ(command(0x0F), want) << fen;
    }
}

}  // namespace
