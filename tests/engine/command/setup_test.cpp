// Positions set up through commands 00h and 01h (and back with 07h) as the
// front end sends them, checked against the front end's own board.
#include <vector>

#include "rules/engine_view.h"
#include "tests/engine/command/command_fixture.h"

namespace {

using namespace cmdtest;
using namespace layout;
using position_setup::engine_castling;
using position_setup::write_mailbox;

class Setup : public Engine {};

// Squares hold white pieces as positive and black ones as negative numbers. The answer is -1
// without a king, so positions given to expect_position need both.
int king_square(const rules_board& b, bool white) {
    for (int sq = 0; sq < 64; ++sq)
        if (b.squares[sq] == (white ? king : -king))
            return sq;
    return -1;
}

// The front end's FEN set-up up to command 01.
void set_up(const rules_board& b) { ASSERT_TRUE(position_setup::front_end_set_up(b)) << engine_error; }

void expect_position(const rules_board& b, const std::string& fen, const char* when) {
    SCOPED_TRACE(fen + " " + when);
    EXPECT_EQ(engine_board_matches(b), 1);
    uint8_t side = b.side ? 0xA0 : 0x90;
    EXPECT_EQ(ds8(side_to_move_byte), side);
    EXPECT_EQ(ds8(snapshot_side), side);
    // The first word is the king of the side to move, not always White's; the second is the other
    // king.
    EXPECT_EQ(ds16(king_squares), square_pointer(king_square(b, b.side)));
    EXPECT_EQ(ds16(king_squares + 2), square_pointer(king_square(b, !b.side)));
    EXPECT_EQ(int(ds8(castling_rights)), int(engine_castling(b)));
    EXPECT_EQ(int(ds8(snapshot_castling)), int(engine_castling(b)));
    uint16_t from = 0, to = 0, flags = 0;
    if (b.ep_square >= 0) {
        // The pawn that just moved belongs to the side not to move. After e2e4 Black is to move
        // and the square is e3 (20), so step is -8, to is 20 + 8 = 28 and from is 20 - 8 = 12.
        int step = b.side ? 8 : -8;  // the double step's pawn went from/to
        to = square_pointer(b.ep_square - step);
        from = square_pointer(b.ep_square + step);
        flags = 0x41;
    }
    // The double step must stand both in the start record and in the record of the first ply.
    // Without an en passant square all these words are zero.
    EXPECT_EQ(ds16(start_last_move), from);
    EXPECT_EQ(ds16(start_last_move + 2), to);
    EXPECT_EQ(ds16(start_last_move + 4), flags);
    EXPECT_EQ(ds16(ply_last_move_squares), from);
    EXPECT_EQ(ds16(ply_last_move_squares + 2), to);
    EXPECT_EQ(ds8(ply_ecx_record), flags);
    // The game starts counting at the set-up; the move numbers in the FEN are not carried over.
    EXPECT_EQ(ds16(game_ply), 0);
    EXPECT_EQ(ds16(last_irreversible_ply), 0);
}

TEST_F(Setup, FenPositionsThroughCommand01AndBackWith07) {
    // The same kings and rooks appear with several sets of rights, so the rights must come from
    // the FEN and not from where the pieces stand.
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
        "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3",
        "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 3",
        "r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R b Qk - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R w KQ - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R b - - 0 1",
        "4k3/8/8/8/8/8/8/R3K2R w Q - 0 1",
        "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R b KQkq - 0 5",
        "8/8/3k4/8/8/4K3/8/8 w - - 0 1",
        "8/1P4k1/8/8/8/8/6p1/4K3 b - - 0 1",
        "rn2k1r1/8/8/8/8/8/8/1R2K2R w Kq - 0 1",
    };
    for (const char* fen : fens) {
        rules_board b = parse_fen(fen);
        set_up(b);
        expect_position(b, fen, "after 01");
        ASSERT_EQ(command(0x06), 0) << engine_error;
        // Command 07h has to bring back the same position, including the last move and the rights.
        ASSERT_EQ(command(0x07), 0) << engine_error;
        expect_position(b, fen, "after 07");
    }
}

TEST_F(Setup, NewGameIsTheStartPositionWithAllRights) {
    // Bare kings with Black to move and no rights differ from the start position in every respect
    // tested, so anything left over would show.
    write_mailbox(parse_fen("8/8/3k4/8/8/4K3/8/8 b - - 0 1"));
    ASSERT_EQ(command(0x01), 0) << engine_error;  // something else first
    set_ds_byte(option_flags, 0x1E);
    ASSERT_EQ(command(0x0C, 1), 0) << engine_error;
    ASSERT_EQ(command(0x00), 0) << engine_error;
    rules_board start = rules_start_board();
    expect_position(start, "start", "after 00");
    EXPECT_EQ(ds8(option_flags) & 1, 1);  // the book switched on by 0Ch
    put_ds32(mailbox_time_allowance, 100);
    ASSERT_EQ(command(0x00), 0) << engine_error;
    // The new game also sets the clock from the allowance, eight times 100.
    EXPECT_EQ(ds32(time_left), 800u);
}

TEST_F(Setup, SlicesEndingAnywhereGiveTheSameSetUp) {
    // Every checkpoint can end a slice; the runner resumes at its key.
    rules_board b = parse_fen("r3k2r/pp3ppp/8/3pP3/8/8/PPP2PPP/R3K2R w Qk d6 0 1");
    std::vector<uint8_t> reference;
    // The first budget is large enough for no slice to end, and its state becomes the reference
    // for the others.
    for (int64_t budget : {100000, 1, 2, 3, 5, 8}) {
        load_engine();
        // Static, so that the lambda can count without a capture.
        static int slices;
        slices = 0;
        slice_callback = [] { ++slices; };
        slice_budget = budget;
        set_up(b);
        ASSERT_EQ(command(0x07), 0) << engine_error;
        // Both settings are put back before the checks, as they are not local to this test.
        slice_budget = 100000;
        slice_callback = nullptr;
        EXPECT_EQ(slices > 0, budget < 100000);
        // The first 4000h bytes of the data segment are compared, so differences outside the
        // position count too.
        std::vector<uint8_t> state(engine_ds(), engine_ds() + 0x4000);
        if (reference.empty())
            reference = state;
        EXPECT_TRUE(state == reference) << "budget " << budget;
        expect_position(b, "budget " + std::to_string(budget), "after 07");
    }
}

}  // namespace
