// Mates on real positions: a mate at ply q hands 10000h - 8q to the root,
// through castling, en passant and under-promotion; no false mate.
#include "tests/engine/search/positions/position_fixture.h"
#include "tests/engine/search_root/search_oracle.h"

namespace search_positions {
namespace {

TEST_F(SearchPositionTest, AMateAtPlyQIsWorthTenThousandHexMinusEightQ) {
    struct row {
        const char* what;
        const char* fen;
        int ply;  // of the mate; 0: none within the depth
        int depth;
    };
    const row rows[] = {
        {"castling", "8/8/8/4Q3/8/5k1P/8/4K2R w K - 0 1", 1, 1},
        {"en passant", "4B3/8/6Pp/R2pP2k/8/6PP/8/2K5 w - d6 0 1", 1, 1},
        {"knight promotion", "6br/5P1k/5K1p/8/8/8/8/8 w - - 0 1", 1, 1},
        {"promotion on the back rank", "6k1/P4ppp/8/8/8/8/8/R5K1 w - - 0 1", 1, 1},
        {"a mate in two", "k7/8/2K5/8/8/8/8/7R w - - 0 1", 3, 4},
        {"no mate in one: the en passant check is blocked",
         "4B3/4n3/6Pp/R2pP2k/8/6PP/8/2K5 w - d6 0 1", 0, 1},
    };
    for (const row& t : rows) {
        SCOPED_TRACE(t.what);
        load_engine();
        set_up(t.fen);
        routine_result r = run_think(t.depth);
        ASSERT_EQ(r.outcome, 0) << r.error;
        const uint16_t best = ds16(root_move_scores);
        const uint16_t w = uint16_t(r.cpu.eax);
        const rules_board b = parse_fen(t.fen);
        const uint8_t cl = uint8_t(r.cpu.ecx);
        if (best >= 0xFE00) {
            // any mate claimed is one: at ply q, a mate in (q + 1) / 2
            const int q = (0x10000 - best) / 8;
            EXPECT_TRUE(search_model::mates_within(b, (q + 1) / 2)) << "false mate at ply " << q;
        }
        if (t.ply == 0) {
            EXPECT_NE(best, 0xFFF8);  // no mate in one
            continue;
        }
        EXPECT_EQ(best, uint16_t(0x10000 - 8 * t.ply));
        if (t.ply == 1) {
            static const uint8_t by_flags[4] = {queen, rook, bishop, knight};
            packed_move m{uint8_t(w & 0x3F), uint8_t((w >> 8) & 0x3F), 0};
            int piece = b.squares[m.from];
            if ((piece == pawn && m.to >= 56) || (piece == -pawn && m.to < 8))
                m.promotion = by_flags[(cl & 1) | ((cl >> 5) & 2)];
            EXPECT_TRUE(search_model::move_mates_within(b, m, 1)) << move_text(m);
        }
    }
}

}  // namespace
}  // namespace search_positions
