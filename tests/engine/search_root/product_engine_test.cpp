// The search on the product's blocks (real evaluation handlers): the keys
// of the search's addresses, no stand-in left among the call targets, the
// analysis commands through the engine call, and the signature table.
#include <fstream>
#include <sstream>

#include "engine/engine_blocks.h"
#include "tests/engine/command/command_fixture.h"
#include "tests/engine/search_root/search_oracle.h"
#include "tests/support/position_setup.h"

namespace {

using namespace layout;
using search_model::find_legal;
using search_model::legal_moves;
using search_model::rules_move;

// Every address the driver, root, line, mate search and exclusion name.
const uint16_t named[] = {
    0x7ED4, 0x9D0B, 0x9D11, 0x9D42, 0x9D67, 0x9D94, 0x9D97, 0x9D9A, 0x9DDA, 0x9E11, 0x9E19,
    0x9E26, 0x9E9F, 0x9EAB, 0xA820, 0xA826, 0xA829, 0xA838, 0xA84D, 0xA868, 0xA889, 0xA8B0,
    0xA8DD, 0xA910, 0xA94C, 0xA99F, 0xA9ED, 0xA9F7, 0xAA07, 0xB016, 0xB062, 0xB0A9, 0xB0E6,
    0xB0FB, 0xB14B, 0xB174, 0xB195, 0xB1BC, 0xB29D, 0xB2AB, 0xB2D4, 0xB389, 0xB3B0, 0xB3D8,
    0xB3FE, 0xB41F, 0xB446, 0xB471, 0xB494, 0xB4EF, 0xD35D, 0xD375,
};
// Reached by near CALLs: the main entries of their blocks.
const uint16_t called[] = {0x7ED4, 0x9D0B, 0x9E11, 0x9E9F, 0xA9ED, 0xA9F7, 0xAA07, 0xB016,
                           0xB0A9, 0xB0E6, 0xB29D, 0xB471, 0xB494, 0xB4EF, 0xD35D, 0xD375};

TEST(SearchRootKeys, EveryAddressIsAKeyAndEveryCalledRoutineAMainEntry) {
    set_block_set(&engine_blocks);
    build_block_table();
    uint32_t v;
    for (uint16_t ip : named)
        EXPECT_TRUE(block_lookup(0x578D0000u | ip, &v)) << std::hex << ip;
    for (uint16_t ip : called) {
        ASSERT_TRUE(block_lookup(0x578D0000u | ip, &v)) << std::hex << ip;
        EXPECT_EQ(v & 0xFFFF, 0u) << std::hex << ip;
    }
    for (int p = 0; p < saved_line_moves; ++p)
        EXPECT_TRUE(block_lookup(0x578D0000u | pv_update_cases[p], &v)) << p;
}

// The engine's set as the build derived it names no call or transfer
// target without a block.
TEST(SearchRootKeys, NoCallTargetIsAStandIn) {
    std::ifstream in(DOVEK3_ENGINE_KEYS);
    ASSERT_TRUE(in) << DOVEK3_ENGINE_KEYS;
    std::stringstream s;
    s << in.rdbuf();
    std::string keys = s.str();
    EXPECT_NE(keys.find("#define CALLEE_9D0B block_9D0B"), std::string::npos);
    for (size_t at = keys.find("missing_block"); at != std::string::npos;
         at = keys.find("missing_block", at + 1))
        ADD_FAILURE() << keys.substr(keys.rfind('\n', at) + 1, keys.find('\n', at) - keys.rfind('\n', at));
}

// The frame as the image leaves it for the first search.
TEST(SearchRootImage, FrameStartValues) {
    cmdtest::load_engine();
    for (uint16_t o = uint16_t(ply_field_17AC - 4); o < ply_bounds; o += 2) {
        ASSERT_EQ(ds16(o), no_move_square) << std::hex << o;
    }
    for (int p = 0; p < 64; ++p)
        EXPECT_EQ(ds16(uint16_t(ply_current_move + 4 * p)), no_recorded_move) << p;
    for (uint16_t o = pv_table; o < pv_table_end; o += 2)
        EXPECT_EQ(ds16(o), pv_line_end) << std::hex << o;
    for (int p = 0; p < saved_line_moves; ++p) {
        EXPECT_EQ(ds16(uint16_t(prev_pv_moves + 4 * p)), pv_line_end) << p;
        EXPECT_EQ(ds16(uint16_t(prev_pv_moves + 4 * p + 2)), 0) << p;
        EXPECT_EQ(ds16(uint16_t(pv_update_targets + 4 * p)), pv_update_cases[p]) << p;
    }
    EXPECT_EQ(ds16(uint16_t(start_last_move + 6)), 0);
    EXPECT_EQ(ds16(ply_bounds), 0);
    EXPECT_EQ(ds16(uint16_t(ply_bounds + 4)), 0);
    EXPECT_EQ(ds16(excluded_root_count), 0);
    EXPECT_EQ(ds8(search_parameter), 2);
}

class ProductSearch : public cmdtest::Engine {
protected:
    rules_board board;
    void set_up(const std::string& fen, bool book = false) {
        board = position_setup::parse_fen(fen);
        ASSERT_TRUE(position_setup::set_up_position(board)) << engine_error;
        if (book)
            ASSERT_EQ(cmdtest::command(0x0C, 1), 0);
    }
    packed_move mailbox_move_of() const {
        return rules_move(ds16(mailbox_move), ds8(mailbox_move_flags));
    }
    packed_move root_entry(int i) const {
        return rules_move(ds16(uint16_t(root_move_words + 2 * i)),
                          uint8_t(ds16(uint16_t(root_move_attributes + 2 * i))));
    }
};

const char* const middlegame = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 1";

// 08h: the search's move in the mailbox, the game unchanged.
TEST_F(ProductSearch, SuggestLeavesTheMoveUnplayed) {
    set_up(middlegame);
    uint16_t ply = ds16(game_ply);
    std::vector<uint8_t> before(engine_ds() + board_a1, engine_ds() + board_h8 + 2);
    ASSERT_EQ(cmdtest::command(0x08), 0) << engine_error;
    packed_move m = mailbox_move_of();
    EXPECT_TRUE(find_legal(board, m)) << move_text(m);
    EXPECT_EQ(ds16(game_ply), ply);
    EXPECT_EQ(std::vector<uint8_t>(engine_ds() + board_a1, engine_ds() + board_h8 + 2), before);
    EXPECT_EQ(ds8(ply_depth), 2) << "suggest_move searches to depth 2";
}

// 09h: this host never clears bit 1 during the search, so nothing is
// played (1); with the book on at the start position the book's move
// is offered (2).
TEST_F(ProductSearch, CancellableSearchPlaysNothing) {
    set_up(middlegame);
    set_ds_byte(search_setting, 3);
    uint16_t ply = ds16(game_ply);
    EXPECT_EQ(cmdtest::command(0x09), 1) << engine_error;
    EXPECT_EQ(ds16(game_ply), ply);
    EXPECT_EQ(ds8(ply_depth), 3);
    ASSERT_EQ(cmdtest::command(0x00), 0);
    ASSERT_EQ(cmdtest::command(0x0C, 1), 0);
    ASSERT_EQ(cmdtest::command(0x07), 0);
    EXPECT_EQ(cmdtest::command(0x09), 2) << engine_error;
}

// 10h: the analysis to search_setting - 1, and the threat search, which
// searches the opponent's moves (none in check).
TEST_F(ProductSearch, AnalysisAndThreat) {
    set_up(middlegame);
    set_ds_byte(search_setting, 4);
    ASSERT_EQ(cmdtest::command(0x10, 0), 0) << engine_error;
    EXPECT_EQ(ds8(ply_depth), 3);
    EXPECT_TRUE(find_legal(board, root_entry(0)));
    uint8_t side = ds8(side_to_move_byte);
    ASSERT_EQ(cmdtest::command(0x10, 1), 0) << engine_error;
    rules_board passed = board;
    passed.side = !board.side;
    passed.ep_square = -1;
    EXPECT_TRUE(find_legal(passed, root_entry(0))) << move_text(root_entry(0));
    EXPECT_EQ(ds8(side_to_move_byte), side);
    // In check: no search, the list holds the side's own legal moves.
    set_up("4k3/8/8/8/8/8/3q4/R3K2R w KQ - 0 1");
    set_ds_word(root_move_scores, 0x1234);
    ASSERT_EQ(cmdtest::command(0x10, 1), 0);
    EXPECT_EQ(ds16(root_move_count) / 2, legal_moves(board).size());
}

// 0Eh after a search: the sorted list, entry by entry.
TEST_F(ProductSearch, ReadRootMoveGivesTheSortedList) {
    set_up(middlegame);
    set_ds_byte(search_setting, 4);
    ASSERT_EQ(cmdtest::command(0x10, 0), 0) << engine_error;
    int n = int(legal_moves(board).size());
    uint16_t previous = 0xFFFF;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(cmdtest::command(0x0E, uint8_t(i)), n);
        EXPECT_EQ(mailbox_move_of(), root_entry(i));
        EXPECT_TRUE(find_legal(board, mailbox_move_of())) << i;
        uint16_t score = ds16(mailbox_root_score);
        EXPECT_LE(score, previous) << i;
        previous = score;
    }
}

// 0Dh: the mate recorded (the host does not ask to play it: result 1).
TEST_F(ProductSearch, MateSearchRecordsTheMate) {
    set_up("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    EXPECT_EQ(cmdtest::command(0x0D), 1);
    EXPECT_EQ(ds8(mate_found_flag) & 1, 1);
    EXPECT_EQ(ds16(found_move_record), 0x200);
    EXPECT_EQ(ds16(found_move_record + 2), 0x2E0);
}

// The signature table: positions x depth -> nodes, instructions, best
// move, on a fresh image each time (analyse_position, no reports to count
// on). A change of the search or of what it calls moves these figures.
struct signature_row {
    const char* name;
    const char* fen;
    int depth;
    uint64_t nodes, instructions;
    const char* best;
};
const signature_row signatures[] = {
#include "tests/engine/search_root/signature_table.inc"
};

TEST_F(ProductSearch, SignatureTable) {
    for (const signature_row& row : signatures) {
        SCOPED_TRACE(std::string(row.name) + " depth " + std::to_string(row.depth));
        cmdtest::load_engine();
        set_up(row.fen);
        set_ds_byte(search_setting, uint8_t(row.depth + 1));
        node_count = 0;
        uint64_t start = cpu.instruction_count;
        ASSERT_EQ(cmdtest::command(0x10, 0), 0) << engine_error;
        uint64_t instructions = cpu.instruction_count - start;
        packed_move best = root_entry(0);
        char now[400];
        std::snprintf(now, sizeof now, "{\"%s\", \"%s\", %d, %llu, %llu, \"%s\"},", row.name,
                      row.fen, row.depth, (unsigned long long)node_count,
                      (unsigned long long)instructions, move_text(best).c_str());
        EXPECT_TRUE(node_count == row.nodes && instructions == row.instructions &&
                    move_text(best) == row.best)
            << "the row is now " << now;
    }
}

}  // namespace
