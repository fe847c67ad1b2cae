// The score base sum with stand-in take-away handlers that add a term, clear
// their pawn's or rook's file bit and store their king's square, as the
// evaluation handlers do.
#include "tests/engine/eval/eval_fixture.h"
#include "tests/engine/eval/handler_sum_check.h"

namespace eval_test {
namespace {

constexpr uint16_t stand_in_handler = 0x7000, stand_in_king_handler = 0x7040;

class ScoreBase : public EvalTest {
protected:
    void SetUp() override {
        EvalTest::SetUp();
        for (int code = 0x10; code <= 0x2E; code += 2)
            put_ds16(uint16_t(take_away_dispatch + code),
                     (code & 0x0E) == 0x0E ? stand_in_king_handler : stand_in_handler);
    }
    // The sum of one colour (10h or 20h): material word and half the
    // stand-in term of each piece, board order.
    static uint16_t side_sum(uint16_t start, uint8_t colour) {
        uint16_t si = start;
        for (uint16_t p = 0x200; p <= 0x2EE; p += 2) {
            uint16_t w = ds16(p);
            if (w == 0 || (w & 0x8000) || !(w & colour))
                continue;
            si = uint16_t(si + ds16(uint16_t(piece_material_values + w)));
            int16_t term = int16_t(uint16_t(3 * w - p));
            si = uint16_t(si + uint16_t(term >> 1));
        }
        return si;
    }
    static std::vector<uint8_t> masks() {
        return std::vector<uint8_t>(engine_ds() + 0x0F33, engine_ds() + 0x0F5A);
    }
};

TEST_F(ScoreBase, TwoKingsAddOnlyTheSelectedKing) {
    set_up_fen("8/8/8/3k4/8/8/8/4K3 w");
    for (uint8_t ch : {0x90, 0xA0}) {
        routine_call in;
        in.esi = 0x1234, in.ecx = uint32_t(ch) << 8 | 0x77;
        routine_result r = run(sum_side_pieces, in);
        uint16_t king = ch == 0x90 ? pointer_of(4) : pointer_of(35);
        uint8_t code = ch == 0x90 ? 0x1E : 0x2E;
        EXPECT_EQ(r.cpu.esi & 0xFFFF, uint16_t(0x1234 + (int16_t(uint16_t(3 * code - king)) >> 1)));
        EXPECT_EQ(r.cpu.ecx & 0xFFFF, uint32_t(ch) << 8 | 0x30);
        EXPECT_EQ(ds16(king_squares), king);
    }
}

TEST_F(ScoreBase, FileMasksComeBackAsTheyWere) {
    for (const char* fen : {"r3k2r/pp1p1pp1/2p4p/8/3P4/P1R5/1PP2PPP/3RK3 w",
                            "4k3/ppp5/8/8/8/8/5PPP/R3K2R b"}) {
        set_up_fen(fen);
        run(rebuild_file_masks, {});
        std::vector<uint8_t> before = masks();
        for (uint8_t colour : {0x10, 0x20}) {
            routine_call in;
            in.esi = 0x8000, in.ecx = uint32_t(0x80 | colour) << 8;
            routine_result r = run(sum_side_pieces, in);
            EXPECT_EQ(r.cpu.esi & 0xFFFF, side_sum(0x8000, colour)) << fen;
            EXPECT_EQ(masks(), before) << fen;
        }
    }
}

// The whole preparation: the base from both sums, the masks as the board
// has them, and the king squares of the side to move first although the
// last king summed was the other one.
TEST_F(ScoreBase, PreparationLeavesTheBaseTheMasksAndTheKingSquares) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b",
        "r4rk1/pp3ppp/2n5/3p4/8/2N5/PPP2PPP/2KR3R w",
        "r4rk1/pp3ppp/2n5/3p4/8/2N5/PPP2PPP/2KR3R b",
        "8/1p3k2/8/P7/5p2/2P5/4K3/8 b",
        "8/8/8/4k3/8/8/8/4KBN1 w",
        "8/8/8/4k3/8/8/8/4KBN1 b",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        uint8_t ch = set_up_fen(fen);
        run(rebuild_file_masks, {});
        std::vector<uint8_t> board_masks = masks();
        uint16_t white_king = ds16(piece_slot_squares + white_first_slot);
        uint16_t black_king = ds16(piece_slot_squares + black_first_slot);
        bool white_to_move = ch & 0x20;
        uint16_t first = side_sum(0x8000, white_to_move ? 0x10 : 0x20);
        uint16_t base = uint16_t(side_sum(uint16_t(-first), white_to_move ? 0x20 : 0x10) & 0xFFF8);
        put_ds16(king_squares, 0);
        put_ds16(king_squares + 2, 0);
        routine_call in;
        in.ecx = uint32_t(ch) << 8;
        run(prepare_eval_tables, in);
        EXPECT_EQ(ds16(ply_score_base), base);
        EXPECT_EQ(masks(), board_masks);
        EXPECT_EQ(ds16(king_squares), white_to_move ? white_king : black_king);
        EXPECT_EQ(ds16(king_squares + 2), white_to_move ? black_king : white_king);
    }
}

// The check that the evaluation handlers' tests use, on the stand-ins.
TEST_F(ScoreBase, EachHandlerOnItsOwnGivesTheSameBase) {
    for (const char* fen : handler_sum_positions)
        check_score_base_with_handlers(set_up_fen(fen), fen);
}

}  // namespace
}  // namespace eval_test
