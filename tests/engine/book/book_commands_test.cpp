// Commands 04, 05, 08 and 09 on the built image: from the start position
// and from book positions of both colours set up with command 01 they
// answer from the book as the probe model chooses; out of book, or with the
// book off, command 05 has no move and the others go on to the search.
#include <set>

#include "rules/engine_view.h"
#include "tests/engine/book/book_fixture.h"

namespace {

using namespace booktest;
using namespace layout;

class BookCommands : public Engine {};

uint16_t model_choice(const rules_board& b) {
    book_model::probe_result m = model_probe(b);
    uint16_t tick = uint16_t(load32(engine_memory + bios_tick_count));
    return book_model::pick(m, ds8(engine_mode_flags), tick).move;
}

// Whether a move word (from, to << 8) names a legal move of b.
bool legal_word(const rules_board& b, uint16_t word) {
    packed_move legal[rules_legal_capacity];
    int n = rules_generate_legal(b, legal);
    for (int i = 0; i < n; ++i)
        if (legal[i].from == (word & 0x3F) && legal[i].to == (word >> 8 & 0x3F))
            return true;
    return false;
}

void expect_book_answers(const rules_board& b, const std::string& where) {
    SCOPED_TRACE(where);
    uint16_t want = model_choice(b);
    ASSERT_NE(want, 0);
    put_ds16(mailbox_move, 0xFFFF);
    set_ds_byte(mailbox_move_flags, 0x77);
    ASSERT_EQ(command(0x05), 0) << engine_error;
    EXPECT_EQ(ds16(mailbox_move), want);
    EXPECT_EQ(ds8(mailbox_move_flags), 0);
    EXPECT_EQ(ds16(mailbox_score), 1);
    // The clock stands still: the same choice again.
    ASSERT_EQ(command(0x05), 0) << engine_error;
    EXPECT_EQ(ds16(mailbox_move), want);
    // 08: the move with CL = 0 and CH the colour register.
    ASSERT_EQ(command(0x08), 0) << engine_error;
    EXPECT_EQ(ds16(mailbox_move), want);
    EXPECT_EQ(ds8(mailbox_move_flags), 0);
    EXPECT_EQ(ds8(uint16_t(mailbox_move_flags + 1)), b.side ? white_to_move : black_to_move);
    // 09: a book move exists; the game is as it was.
    ASSERT_EQ(command(0x09), 2) << engine_error;
    EXPECT_EQ(ds16(game_ply), 0);
    EXPECT_EQ(ds8(side_to_move_byte), b.side ? white_to_move : black_to_move);
    EXPECT_TRUE(engine_board_matches(b));
}

TEST_F(BookCommands, TheStartPositionAnswersFromTheBook) {
    ASSERT_EQ(command(0x0C, 1), 0);
    ASSERT_EQ(command(0x00), 0);
    expect_book_answers(rules_start_board(), "start position");
    // Other ticks, other choices, always the model's.
    std::set<uint16_t> seen;
    for (uint32_t tick = 0; tick < 200; tick += 7) {
        set_tick(tick);
        ASSERT_EQ(command(0x05), 0);
        EXPECT_EQ(ds16(mailbox_move), model_choice(rules_start_board())) << tick;
        seen.insert(ds16(mailbox_move));
    }
    EXPECT_EQ(seen.size(), 4u);  // 1.e4, 1.d4, 1.c4, 1.Nf3
}

TEST_F(BookCommands, BookPositionsOfBothColoursSetUpByCommand01) {
    const std::vector<std::vector<std::string>> lines = {
        {"e2e4"},
        {"e2e4", "e7e5", "g1f3", "b8c6"},
        {"d2d4", "g8f6", "c2c4"},
        {"c2c4", "e7e5"},
        {"e2e4", "c7c5", "g1f3", "d7d6", "d2d4", "c5d4", "f3d4", "g8f6", "b1c3"},
        // Black to move in the colour mirror of 1.e4 e5.
        {"e2e3", "e7e5", "e3e4"},
    };
    for (const auto& moves : lines) {
        rules_board b = after_moves(moves);
        set_up(b);
        std::string where;
        for (const std::string& m : moves)
            where += m + " ";
        expect_book_answers(b, where);
    }
}

TEST_F(BookCommands, OutOfBookOrBookOffNoBookMove) {
    struct case_t {
        rules_board board;
        bool book_on;
    } cases[] = {{after_moves({"a2a3", "a7a6"}), true},
                 {parse_fen("8/5k2/8/8/3K4/8/8/8 w - - 0 1"), true},
                 {rules_start_board(), false}};
    for (const case_t& c : cases) {
        load_engine();
        set_up(c.board, c.book_on);
        put_ds16(mailbox_move, 0x1234);
        ASSERT_EQ(command(0x05), 0) << engine_error;
        EXPECT_EQ(ds16(mailbox_move), 0);
        EXPECT_EQ(ds16(root_move_count), 0);
        // 08 and 09 go on to the search: 08 leaves its move unplayed, 09
        // plays nothing (1) where a book move would give 2.
        ASSERT_EQ(command(0x08), 0) << engine_error;
        EXPECT_EQ(ds8(ply_depth), 2);
        EXPECT_TRUE(legal_word(c.board, ds16(mailbox_move)));
        EXPECT_EQ(ds16(game_ply), 0);
        set_ds_byte(search_setting, 2);
        EXPECT_EQ(command(0x09), 1) << engine_error;
        EXPECT_EQ(ds16(game_ply), 0);
        EXPECT_TRUE(engine_board_matches(c.board));
    }
}

// Command 04 plays the book move through the game record's move player.
TEST_F(BookCommands, Command04PlaysTheBookMove) {
    ASSERT_EQ(command(0x0C, 1), 0);
    ASSERT_EQ(command(0x00), 0);
    uint16_t want = model_choice(rules_start_board());
    ASSERT_EQ(command(0x04), 0) << engine_error;
    EXPECT_EQ(ds16(mailbox_move), want);
    EXPECT_EQ(ds16(game_ply), 1);
}

}  // namespace
