// The score base of ply 0 through the preparation's root sum with the
// evaluation handlers, against the handler models: each piece's material
// word plus half its take-away term, the term taken in the state of the
// sum (tables built, pair tables still empty, masks complete, AX 0, CL 30h).
#include "tests/engine/eval/eval_fixture.h"
#include "tests/engine/eval/handler_run.h"

namespace handler_test {
namespace {

using namespace layout;

class RootSum : public eval_test::EvalTest {
protected:
    bool zero_term_handlers() const override { return false; }
};

TEST_F(RootSum, ScoreBaseIsTheMaterialPlusHalfTheModelTerms) {
    const char* positions[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b",
        "r4rk1/pp3ppp/2n5/3p4/8/2N5/PPP2PPP/2KR3R w",
        "2kr3r/pbpn1ppp/1p6/8/3P4/5N2/PP3PPP/R4RK1 b",
        "r3k2r/pp1p1pp1/2p4p/8/3P4/P1R5/1PP2PPP/3RK3 w",
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w",
        "8/1p3k2/8/P7/5p2/2P5/4K3/8 b",
        "8/5pk1/6p1/8/3R4/6P1/5PK1/8 w",
        "6k1/5ppp/8/3P4/2P5/8/r4PPP/1R4K1 b",
        "8/8/8/4k3/8/8/8/4KBN1 w",
    };
    for (const char* fen : positions) {
        SCOPED_TRACE(fen);
        uint8_t ch = set_up_fen(fen);
        ds8(0x1A9A) = 0x00;  // the castling bytes the king handlers read at BP + 129Ah
        ds8(0x1AAA) = 0x3C;
        routine_call in;
        in.ecx = uint32_t(ch) << 8;
        routine_result r = call_routine(prepare_eval_tables, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        const uint16_t base = ds16(ply_score_base);
        // The state of the sum: the pawn-pair tables not built yet.
        for (uint16_t o = pair_table_towards_a + 0x200; o < piece_square_scores_end; o += 2)
            put_ds16(o, 0);
        bool kbn = ds16(ply_material_signature) == kbn_white_signature ||
                   ds16(ply_material_signature) == kbn_black_signature;
        uint16_t bp = kbn ? 0x810 : 0x800;
        int sums[2] = {0, 0};  // the side to move, the other side
        for (int side = 0; side < 2; ++side) {
            uint8_t colour = uint8_t(side == 0 ? (ch ^ 0x30) & 0x30 : ch & 0x30);
            for (int rank = 0; rank < 8; ++rank)
                for (int file = 0; file < 8; ++file) {
                    uint16_t s = ptr(rank, file);
                    uint8_t code = ds8(s);
                    if (!code || !(code & colour))
                        continue;
                    bool white = code < 0x20;
                    model_result m;
                    switch ((code & 0x0E) >> 1) {
                    case 0: case 1: case 2: m = model_pawn(white, false, s, 0x30, uint8_t(0x80 | colour)); break;
                    case 3: m = model_knight(white, s); break;
                    case 4: m = model_bishop(white, s); break;
                    case 5: m = model_rook(white, false, s); break;
                    case 6: m = model_queen(white, s); break;
                    default: m = model_king(white, s, 0, 0x30, bp, 0); break;
                    }
                    sums[side] += int16_t(ds16(uint16_t(piece_material_values + code))) + (int16_t(m.t()) >> 1);
                }
        }
        EXPECT_EQ(base, uint16_t((0x8000 - sums[0] + sums[1]) & 0xFFF8));
    }
}

}  // namespace
}  // namespace handler_test
