// Reading the engine's board and principal variation out of its memory.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "engine/layout.h"
#include "host/memory.h"
#include "rules/engine_view.h"

namespace {

class EngineView : public ::testing::Test {
  protected:
    void SetUp() override {
        alloc_engine_memory();
        std::memset(engine_memory, 0, engine_memory_size);
        set_ds_word(layout::mailbox_pv_pointer, layout::pv_report_buffer);
        set_ds_word(layout::mailbox_pv_pointer + 2, layout::engine_segment);
    }
    static void export_start_position() {
        const uint8_t back[8] = {0x16, 0x12, 0x14, 0x1A, 0x1C, 0x14, 0x12, 0x16};
        for (int f = 0; f < 8; ++f) {
            set_ds_byte(uint16_t(layout::mailbox_board + f), back[f]);
            set_ds_byte(uint16_t(layout::mailbox_board + 8 + f), 0x10);
            set_ds_byte(uint16_t(layout::mailbox_board + 48 + f), 0x20);
            set_ds_byte(uint16_t(layout::mailbox_board + 56 + f), uint8_t(back[f] + 0x10));
        }
    }
    static void set_line(std::initializer_list<uint8_t> bytes) {
        uint16_t at = layout::pv_report_buffer;
        for (uint8_t b : bytes)
            set_ds_byte(at++, b);
    }
    static uint8_t report_square(int sq) { return uint8_t(2 * (10 * (sq / 8) + sq % 8) + 50); }
};

TEST_F(EngineView, BoardComparison) {
    export_start_position();
    rules_board b = rules_start_board();
    EXPECT_EQ(engine_board_matches(b), 1);
    // Castling variants of king and rook codes, and 0Fh as empty.
    set_ds_byte(layout::mailbox_board + 4, 0x1E);
    set_ds_byte(layout::mailbox_board + 7, 0x18);
    set_ds_byte(layout::mailbox_board + 30, 0x0F);
    b.castling = 0;
    EXPECT_EQ(engine_board_matches(b), 1);
    b.side = 0;
    b.ep_square = 20;
    EXPECT_EQ(engine_board_matches(b), 1);  // side and en passant are not compared
    b.squares[30] = -pawn;
    EXPECT_EQ(engine_board_matches(b), 0);
    b.squares[30] = 0;
    set_ds_byte(layout::mailbox_board + 60, 0x1C);  // a white king where the black one is
    EXPECT_EQ(engine_board_matches(b), 0);
}

TEST_F(EngineView, LineText) {
    char pv[pv_text_capacity];
    rules_board start = rules_start_board();
    set_line({0x4E, 0x76, 0xB2, 0x8A, 0, 0});
    build_pv_text(start, pv);
    EXPECT_STREQ(pv, "e2e4 e7e5");

    // The second move is not legal after the first: the line stops there.
    set_line({report_square(12), report_square(28), report_square(12), report_square(20), 0, 0});
    build_pv_text(start, pv);
    EXPECT_STREQ(pv, "e2e4");

    set_line({0, 0});
    build_pv_text(start, pv);
    EXPECT_STREQ(pv, "");

    // A pawn reaching the last rank reads as a queen promotion.
    rules_board promo{};
    promo.squares[52] = pawn;
    promo.squares[0] = king;
    promo.squares[63] = -king;
    promo.side = 1;
    promo.ep_square = -1;
    set_line({report_square(52), report_square(60), report_square(63), report_square(54), 0, 0});
    build_pv_text(promo, pv);
    EXPECT_STREQ(pv, "e7e8q h8g7");
}

TEST_F(EngineView, LongLinesStayInTheirBuffer) {
    // Knights going back and forth: 30 pairs are read at most.
    char pv[pv_text_capacity];
    uint16_t at = layout::pv_report_buffer;
    const int cycle[4][2] = {{6, 21}, {62, 45}, {21, 6}, {45, 62}};
    for (int k = 0; k < 40; ++k) {
        set_ds_byte(at++, report_square(cycle[k % 4][0]));
        set_ds_byte(at++, report_square(cycle[k % 4][1]));
    }
    build_pv_text(rules_start_board(), pv);
    EXPECT_EQ(std::strlen(pv), size_t(30 * 5 - 1));
}

}  // namespace
