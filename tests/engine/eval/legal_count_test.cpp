// Command 0Fh on the built image against the front end's own move count:
// the legality tests after the preparation judge the right king. Waits
// until the image carries build_legal_move_list and the evaluation handlers.
#include "tests/engine/command/command_fixture.h"
#include "tests/engine/eval/eval_fixture.h"

namespace {

using namespace cmdtest;
using namespace layout;

class LegalCount : public Engine {};

// The set-up commands of a FEN, then the mailbox as the front end writes
// the board (rights on the rooks and kings that still hold one) and 01h.
void set_up(const rules_board& b) {
    ASSERT_EQ(command(0x0C, 0), 0) << engine_error;
    ASSERT_EQ(command(0x00), 0) << engine_error;
    ASSERT_EQ(command(0x06), 0) << engine_error;
    ASSERT_EQ(command(0x0C, 0), 0) << engine_error;
    for (int sq = 0; sq < 64; ++sq) {
        int v = b.squares[sq];
        int k = v < 0 ? -v : v;
        bool white = v > 0;
        uint8_t code = 0;
        switch (k) {
        case pawn: code = 0x10; break;
        case knight: code = 0x12; break;
        case bishop: code = 0x14; break;
        case queen: code = 0x1A; break;
        case rook: {
            int right = sq == 0 ? castle_white_long : sq == 7 ? castle_white_short
                      : sq == 56 ? castle_black_long : sq == 63 ? castle_black_short : 0;
            code = (white ? sq < 8 : sq >= 56) && (b.castling & right) ? 0x16 : 0x18;
            break;
        }
        case king:
            code = (b.castling & (white ? 3 : 12)) ? 0x1C : 0x1E;
            break;
        }
        if (code && !white)
            code = uint8_t(code + 0x10);
        set_ds_byte(uint16_t(mailbox_board + sq), code);
    }
    set_ds_byte(mailbox_side, b.side ? 0 : 1);
    set_ds_byte(mailbox_reserved_e1, 0);
    int pawn_square = b.ep_square < 0 ? 0 : b.side ? b.ep_square - 8 : b.ep_square + 8;
    set_ds_byte(mailbox_ep_square, uint8_t(pawn_square));
    ASSERT_EQ(command(0x01), 0) << engine_error;
}

TEST_F(LegalCount, Command0FAnswersTheRulesCount) {
    uint32_t v;
    if (!block_lookup(0x578D0000u | 0x9490u, &v))
        GTEST_SKIP() << "waits for build_legal_move_list";
    if (!eval_test::image_has_handlers())
        GTEST_SKIP() << "waits for the evaluation handlers";
    if (!block_lookup(0x578D0000u | routine_C3A1, &v))
        GTEST_SKIP() << "waits for the evaluation routines";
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
        set_up(b);
        packed_move moves[rules_legal_capacity];
        int want = rules_generate_legal(b, moves);
        EXPECT_EQ(command(0x0F), want) << fen;
    }
}

}  // namespace
