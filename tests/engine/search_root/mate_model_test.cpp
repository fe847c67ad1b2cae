// The mate search through command 0Dh on real positions, against a
// brute-force solver on the rules module.
#include "tests/engine/search_root/search_model_fixture.h"
#include "uci/search_info.h"

namespace {

using namespace search_model;

class MateSearch : public SearchModel {
protected:
    struct found {
        bool mate;
        packed_move move;
        int depth;  // the iteration that recorded it
    };
    found run(const rules_board& b) {
        set_up(b);
        engine_state before = state_now();
        int r = command(0x0D);
        EXPECT_EQ(r, 1) << engine_error;  // the host never asks to play it
        EXPECT_EQ(state_now(), before) << "the mate search left the board as it found it";
        found f{(ds8(mate_found_flag) & 1) != 0, {}, ds8(ply_depth)};
        if (f.mate) {
            uint16_t from = ds16(found_move_record), to = ds16(found_move_record + 2);
            uint16_t word = uint16_t(ds8(uint16_t(to + square_number_table)) << 8 |
                                     ds8(uint16_t(from + square_number_table)));
            f.move = rules_move(word, ds8(found_move_record + 4));
            // The saved line and the report: the move alone, a mate at ply d.
            EXPECT_EQ(ds16(prev_pv_moves), uint16_t((to & 0xFF) << 8 | (from & 0xFF)));
            EXPECT_EQ(ds16(prev_pv_moves + 4), pv_line_end);
            EXPECT_EQ(ds16(mailbox_depth), f.depth);
            // root_move_index / 2 of the last move examined: the whole list.
            EXPECT_EQ(ds16(mailbox_root_count), ds16(root_move_count) / 2 - 1);
        }
        return f;
    }
};

// Rows: the mate's length as the solver gives it; the engine finds it at
// depth 2n - 1 with a move that mates in n, and claims nothing shorter.
TEST_F(MateSearch, FindsTheShortestMateTheSolverConfirms) {
    const char* rows[] = {
        "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",             // back rank
        "8/8/8/4Q3/8/5k1P/8/4K2R w K - 0 1",             // castling
        "4B3/8/6Pp/R2pP2k/8/6PP/8/2K5 w - d6 0 1",       // en passant
        "6br/5P1k/5K1p/8/8/8/8/8 w - - 0 1",             // knight promotion
        "k7/8/1K6/2Q5/8/8/8/8 w - - 0 1",                // beside a stalemate
        "4B3/4n3/6Pp/R2pP2k/8/6PP/8/2K5 w - d6 0 1",     // no mate in 1: the knight blocks
        "7k/8/8/8/8/8/R7/1R4K1 w - - 0 1",               // two rooks
        "6k1/8/6K1/8/8/8/8/7R w - - 0 1",
        "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 0 1",
        "r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1",           // black mates
        "k7/2K5/8/8/8/8/8/1R6 w - - 0 1",
        "1k6/4K1R1/8/8/8/8/8/6B1 w - - 0 1",             // mates in 3
        "8/8/8/8/6R1/8/k2K4/8 w - - 0 1",
        "7k/1R2K3/8/8/6B1/8/8/8 w - - 0 1",
    };
    int lengths[4] = {};
    for (const char* fen : rows) {
        SCOPED_TRACE(fen);
        rules_board b = parse_fen(fen);
        int n = mate_length(b, 3);
        ASSERT_GT(n, 0) << "row without a mate in 3";
        ++lengths[n];
        found f = run(b);
        ASSERT_TRUE(f.mate);
        EXPECT_EQ(f.depth, 2 * n - 1);
        ASSERT_TRUE(find_legal(b, f.move, &f.move)) << move_text(f.move);
        EXPECT_TRUE(move_mates_within(b, f.move, n)) << move_text(f.move);
    }
    EXPECT_TRUE(lengths[1] && lengths[2] && lengths[3]) << "mates in 1, 2 and 3";
}

// The castling and en passant rows have a single mating move; with
// several, the last one in root-list order is recorded: the rook
// promotion after the queen's.
TEST_F(MateSearch, RecordsTheLastMatingMoveInListOrder) {
    struct row {
        const char* fen;
        const char* move;
    } rows[] = {{"8/8/8/4Q3/8/5k1P/8/4K2R w K - 0 1", "e1g1"},
                {"4B3/8/6Pp/R2pP2k/8/6PP/8/2K5 w - d6 0 1", "e5d6"},
                {"6br/5P1k/5K1p/8/8/8/8/8 w - - 0 1", "f7f8n"},
                {"6k1/P4ppp/8/8/8/8/8/R5K1 w - - 0 1", "a7a8r"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.fen);
        rules_board b = parse_fen(r.fen);
        found f = run(b);
        ASSERT_TRUE(f.mate);
        EXPECT_EQ(f.depth, 1);
        EXPECT_EQ(move_text(f.move), r.move);
    }
}

// A stalemate is no mate: Bf4 leaves the black king no move and no check,
// and king and bishop never mate. The host stops the search once depth 3
// has begun.
TEST_F(MateSearch, AStalemateIsNoMate) {
    rules_board b = parse_fen("k7/8/1K6/8/8/8/8/2B5 w - - 0 1");
    rules_board after = b;
    rules_apply_move(after, {2, 29, 0});
    ASSERT_TRUE(legal_moves(after).empty() && !in_check(after));
    ASSERT_EQ(mate_length(b, 2), 0);
    report_callback = [](int) {
        if (ds8(mailbox_report_kind) == 4 && ds8(ply_depth) >= 3)
            set_ds_byte(engine_stop_bits, uint8_t(ds8(engine_stop_bits) | 0x80));
    };
    found f = run(b);
    EXPECT_FALSE(f.mate);
    EXPECT_EQ(f.depth, 3);
}

// A stop ends the mate search. The first report sets 08h; only a full node
// of the attacker (depth 3 or more, from iteration 5) reaches its poll,
// where the host sets 80h and the search unwinds.
TEST_F(MateSearch, AStopEndsIt) {
    rules_board b = parse_fen("r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1");
    stop_flag = 1;
    found f = run(b);
    EXPECT_FALSE(f.mate);
    EXPECT_EQ(f.depth, 5);
}

// A king that moved cannot castle further down the tree: the castling byte
// that ply 2 reads (the record of ply 1's moves) has lost both of white's
// rights when the only root moves are king moves.
TEST_F(MateSearch, AKingMoveTakesTheRightsFromTheTree) {
    rules_board b = parse_fen("4k3/8/8/8/8/8/3q4/R3K2R w KQ - 0 1");
    ASSERT_EQ(engine_castling(b), 0x28);
    report_callback = [](int) {
        if (ds8(mailbox_report_kind) == 4 && ds8(ply_depth) >= 5)
            set_ds_byte(engine_stop_bits, uint8_t(ds8(engine_stop_bits) | 0x80));
    };
    set_ds_byte(uint16_t(ply_ecx_record + 4 + 2), 0xFF);
    run(b);
    EXPECT_EQ(ds8(castling_rights), 0x28) << "the root keeps its rights";
    EXPECT_EQ(ds8(uint16_t(castling_rights + 4)), 0x28) << "ply 1 reads the root's";
    EXPECT_EQ(ds8(uint16_t(castling_rights + 8)), 0x00) << "ply 2 reads them masked";
}

// The score text of the search's own mate values as report_pv hands them
// over: a mate at ply p is mate (p + 1) / 2 for the side that mates and
// mate -p / 2 for the side mated.
TEST_F(MateSearch, MateScoresReadAsMovesToMate) {
    for (int p = 1; p <= 9; ++p) {
        bool mating = p % 2 == 1;
        routine_call in;
        in.eax = mating ? uint32_t(0x10000 - 8 * p) : uint32_t(8 * p);
        set_ds_byte(engine_stop_bits, 0x02);  // the mailbox only, no host call
        ASSERT_EQ(call_routine(0xCED6, in).outcome, 0);  // report_pv
        char text[score_text_size];
        format_score_text(int16_t(ds16(mailbox_score)), text);
        std::string want = "mate " + std::to_string(mating ? (p + 1) / 2 : -(p / 2));
        EXPECT_EQ(text, want) << "ply " << p << ", mailbox score " << int16_t(ds16(mailbox_score));
    }
}

// The book leaves 3Ch in DS:1AB4h, ply 0's alpha: the root's back-up never
// reads it (the root takes no best value), so the mate search runs as usual;
// and it counts no nodes.
TEST_F(MateSearch, TheRootIgnoresAStaleAlphaAndCountsNoNodes) {
    rules_board b = parse_fen("7k/8/8/8/8/8/R7/1R4K1 w - - 0 1");
    set_up(b);
    set_ds_word(uint16_t(ply_bounds + 4), 0x3C);
    node_count = 0;
    engine_state before = state_now();
    ASSERT_EQ(command(0x0D), 1) << engine_error;
    EXPECT_EQ(state_now(), before);
    EXPECT_EQ(ds8(mate_found_flag) & 1, 1);
    EXPECT_EQ(ds8(ply_depth), 3);
    EXPECT_EQ(node_count, 0u);
}

}  // namespace
