// The image's tables of the evaluation handlers against chess geometry, and
// the handler entries as keys of the engine's block set.
#include "tests/engine/eval/handler_run.h"

namespace handler_test {
namespace {

using namespace layout;

class HandlerTables : public ::testing::Test {
protected:
    void SetUp() override {
        set_block_set(&engine_blocks);
        ASSERT_TRUE(harness_load_built_image());
    }
};

TEST_F(HandlerTables, SupportMasksAreTheRankAndTheOneBehind) {
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            uint16_t p = ptr(r, f);
            bool pawn_rank = r >= 1 && r <= 6;
            EXPECT_EQ(ds8(uint16_t(support_mask_white + p)), pawn_rank ? rank_bit(r) | rank_bit(r - 1) : 0)
                << r << f;
            EXPECT_EQ(ds8(uint16_t(support_mask_black + p)), pawn_rank ? rank_bit(r) | rank_bit(r + 1) : 0)
                << r << f;
        }
}

TEST_F(HandlerTables, PawnTermsAreMirroredByColourAndByWing) {
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            uint16_t p = ptr(r, f), q = ptr(7 - r, f), h = ptr(r, 7 - f);
            int16_t penalty = int16_t(ds16(uint16_t(unsupported_pawn_white + p)));
            EXPECT_EQ(penalty, int16_t(ds16(uint16_t(unsupported_pawn_black + q))));
            EXPECT_EQ(penalty, int16_t(ds16(uint16_t(unsupported_pawn_white + h))));
            int16_t rook = int16_t(ds16(uint16_t(rook_pawn_term_white + p)));
            EXPECT_EQ(rook, int16_t(ds16(uint16_t(rook_pawn_term_black + q))));
            EXPECT_EQ(rook, int16_t(ds16(uint16_t(rook_pawn_term_white + h))));
            // A penalty on the pawn ranks only, largest in the centre and
            // under a quarter pawn.
            if (r >= 1 && r <= 6) {
                EXPECT_GT(penalty, 0);
                EXPECT_LT(penalty, 0x40);
                if (f < 3) {
                    EXPECT_LT(penalty, int16_t(ds16(uint16_t(unsupported_pawn_white + ptr(r, f + 1)))));
                }
            } else {
                EXPECT_EQ(penalty, 0);
            }
            // The rook's pawn term grows as the pawn advances, and is
            // small: a tenth of a pawn at most.
            EXPECT_GE(rook, 0);
            EXPECT_LE(rook, 0x20);
            if (r >= 1 && r < 6) {
                EXPECT_LE(rook, int16_t(ds16(uint16_t(rook_pawn_term_white + ptr(r + 1, f)))));
            }
        }
    EXPECT_EQ(ds16(uint16_t(rook_pawn_term_white + ptr(7, 0))), 0);
    // The halves of the rows that none of the four tables uses hold 0.
    for (uint16_t o = pawn_term_tables; o < pawn_term_tables_end; ++o) {
        uint16_t row = uint16_t(o - 0x4134);
        bool used = (o < 0x4534 && (row & 0x10) == 0) || o >= 0x4534;
        if (!used) {
            EXPECT_EQ(ds8(o), 0) << std::hex << o;
        }
    }
}

TEST_F(HandlerTables, EveryHandlerEntryIsAKey) {
    const uint16_t entries[] = {
        0xB554, 0xB55C, 0xB561, 0xB564, 0xB57D, 0xB580, 0xB585, 0xB588, 0xB590, 0xB5AC, 0xB5D6,
        0xB8C0, 0xB8C8, 0xB8CD, 0xB8D0, 0xB8E9, 0xB8EC, 0xB8F1, 0xB8F4, 0xB8FC, 0xB918, 0xB942,
        0xBC2C, 0xBC68, 0xBCA4, 0xBD74, 0xBE44, 0xBE60, 0xBE7B, 0xBF2C, 0xBF48, 0xBF63, 0xC014,
        0xC030, 0xC104, 0xC120};
    uint32_t v;
    for (uint16_t ip : entries)
        EXPECT_TRUE(block_lookup(0x578D0000u | ip, &v)) << std::hex << ip;
}

TEST_F(HandlerTables, DispatchWordsReachTheHandlers) {
    for (int code = 0x10; code <= 0x2E; code += 2) {
        bool white = code < 0x20;
        int kind = kind_of(uint8_t(code));
        uint16_t take = ds16(uint16_t(take_away_dispatch + code)), put = ds16(uint16_t(put_dispatch + code));
        uint16_t capture = ds16(uint16_t(capture_handler_dispatch + code));
        SCOPED_TRACE(testing::Message() << std::hex << "code " << code);
        // The stage on the last rank before promotion arrives through the
        // promotion entry.
        bool promoting = kind == pawn_kind &&
                         code == ds8(uint16_t((white ? pawn_code_by_square_white : pawn_code_by_square_black) +
                                              ptr(white ? 6 : 1, 3)));
        if (kind == king_kind) {
            EXPECT_EQ(take, entry_of(uint8_t(code), false));
            EXPECT_EQ(put, take);
            EXPECT_EQ(capture, white ? put_knight_white : put_knight_black);
        } else {
            EXPECT_EQ(take, entry_of(uint8_t(code), false));
            EXPECT_EQ(put, promoting ? (white ? put_piece_white : put_piece_black) : entry_of(uint8_t(code), true));
            EXPECT_EQ(capture, take);
        }
    }
}

}  // namespace
}  // namespace handler_test
