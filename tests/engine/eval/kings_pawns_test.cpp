// routine_C274: bare kings, the split into the king and pawn versus king
// scans, and the race term of pawn endings against a model of the rule of
// the square written here.
#include <random>
#include <string>
#include <vector>

#include "tests/engine/eval/endgame_fixture.h"

namespace endgame_test {
namespace {

struct pawn_ending {
    int white_king, black_king;
    std::vector<int> white_pawns, black_pawns;  // squares 0-63
    uint8_t ch;                                 // the colour register before the move

    uint16_t signature() const {
        return uint16_t((white_pawns.size() + 16 * black_pawns.size()) << 8);
    }
};

// The race model: per side, the most advanced pawn of each file with no
// enemy pawn ahead of it on its own or a neighbouring file is free when the
// defending king's distance to its promotion square exceeds the ranks it
// has to go, one more when the defender is to move; it is worth 20h x its
// rank from its own side, one more when its own side is to move. The
// result is 8 x (best white - best black).
int16_t race_model(const pawn_ending& p) {
    auto best = [&](bool white) {
        const std::vector<int>& own = white ? p.white_pawns : p.black_pawns;
        const std::vector<int>& enemy = white ? p.black_pawns : p.white_pawns;
        const int king = white ? p.black_king : p.white_king;
        const bool defender_to_move = white ? (p.ch & 0x20) != 0 : (p.ch & 0x20) == 0;
        // Ranks counted from the pawn's own side.
        auto own_rank = [&](int sq) { return white ? sq / 8 : 7 - sq / 8; };
        int best_value = 0;
        for (int f = 0; f < 8; ++f) {
            int rank = -1;
            for (int sq : own)
                if (sq % 8 == f && own_rank(sq) > rank)
                    rank = own_rank(sq);
            if (rank < 0)
                continue;
            bool blocked = false;
            for (int sq : enemy)
                if (std::abs(sq % 8 - f) <= 1 && own_rank(sq) > rank)
                    blocked = true;
            if (blocked)
                continue;
            int distance = std::max(std::abs(king % 8 - f), 7 - own_rank(king));
            int to_go = 7 - rank + (defender_to_move ? 1 : 0);
            if (distance <= to_go)
                continue;
            int value = 0x20 * (rank + (defender_to_move ? 0 : 1));
            best_value = std::max(best_value, value);
        }
        return best_value;
    };
    return int16_t(8 * (best(true) - best(false)));
}

void place(const pawn_ending& p) {
    clear_pawn_masks();
    for (int sq : p.white_pawns)
        ds8(uint16_t(white_pawn_masks + sq % 8)) |= uint8_t(1 << (sq / 8));
    for (int sq : p.black_pawns)
        ds8(uint16_t(black_pawn_masks + sq % 8)) |= uint8_t(1 << (sq / 8));
    put_ds16(piece_slot_squares + white_first_slot, pointer_of(p.white_king));
    put_ds16(piece_slot_squares + black_first_slot, pointer_of(p.black_king));
}

routine_exit run_ending(const pawn_ending& p, uint16_t ax = 0x8123) {
    place(p);
    routine_entry e;
    e.ax = ax;
    e.ch = p.ch;
    e.bp = 12;
    e.signature = p.signature();
    return run_through_tail(routine_C274, e);
}

using KingsAndPawns = EndgameTest;

// The image's rank values and stop masks, once the evaluation tables are in
// it, are the ones the race model assumes.
TEST(KingsAndPawnsTables, ImageRankValuesAndStopMasksAreTheModels) {
    set_block_set(&engine_blocks);
    ASSERT_TRUE(harness_load_built_image());
    bool written = false;
    for (int m = 2; m < 0x80; m += 2)
        written |= ds8(uint16_t(pawn_mask_by_file + m)) != 0;
    ASSERT_TRUE(written) << "pawn_mask_by_file is empty in the image";
    for (int m = 0; m < 0x80; m += 2) {
        EXPECT_EQ(ds8(uint16_t(pawn_mask_by_file + m)), white_rank_of_mask(uint8_t(m))) << m;
        EXPECT_EQ(ds8(uint16_t(pawn_mask_by_file + m + 1)), black_rank_of_mask(uint8_t(m))) << m;
    }
    for (int r = 1; r <= 6; ++r) {
        EXPECT_EQ(ds8(uint16_t(pawn_stop_masks + 0x20 * r + 1)), white_stop_mask(r)) << r;
        EXPECT_EQ(ds8(uint16_t(pawn_stop_masks + 0x20 * r)), black_stop_mask(r)) << r;
    }
}

TEST_F(KingsAndPawns, BareKingsAreEven) {
    pawn_ending p{6, 62, {}, {}, white_moved};
    routine_exit x = run_ending(p, 0x9999);
    EXPECT_EQ(x.value, 0x8000);
    EXPECT_EQ(x.tail, store_eval_and_test_check);
}

// Worked cases; a white pawn on h2 that the black king on the h-file
// always catches makes them pawn endings of the race.
TEST_F(KingsAndPawns, RaceCases) {
    const int a6 = 40, h2 = 15, a2 = 8, h1 = 7, h8 = 63, b8 = 57, d5 = 35, d2 = 11;
    struct {
        pawn_ending p;
        int16_t dx;
    } cases[] = {
        {{h1, h8, {a6, h2}, {}, white_moved}, 0x500},
        {{h1, b8, {a6, h2}, {}, white_moved}, 0},
        {{h1, h8, {a6, h2}, {}, black_moved}, 0x600},
        // The black king below the pawn's rank cannot catch it, however close.
        {{h1, d2, {d5, a2}, {}, white_moved}, 0x400},
        // Free pawns on both sides: equal best values give 0.
        {{32, 31, {48}, {23}, white_moved}, 0},
        {{32, 31, {48}, {8}, white_moved}, int16_t(8 * (0xC0 - 0xE0))},
        // a- and h-file pawns read the guard bytes for their missing neighbour.
        {{h8, 0, {47}, {16}, black_moved}, int16_t(8 * (0xC0 - 0xA0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.p.white_pawns[0]));
        ASSERT_EQ(race_model(c.p), c.dx);
        routine_exit x = run_ending(c.p, 0x8123);
        uint16_t mover = uint16_t((c.p.ch & 0x20) ? c.dx : -c.dx);
        EXPECT_EQ(x.value, uint16_t(0x8123 + mover));
        EXPECT_EQ(x.tail, move_gives_check);
        EXPECT_EQ(x.dx, uint16_t(c.dx));
    }
}

// A single pawn of one side goes to the table; two or more, or pawns of
// both sides, to the race.
TEST_F(KingsAndPawns, PawnCountsChooseThePath) {
    struct {
        uint8_t h;
        bool table;
    } cases[] = {{0x01, true}, {0x10, true}, {0x02, false}, {0x11, false},
                 {0x20, false}, {0x81, false}, {0x0F, false}, {0xF0, false}};
    for (const auto& c : cases) {
        // No pawn on the board: the table scans give the score back as it
        // came, the race a zero term.
        clear_pawn_masks();
        routine_entry e;
        e.ax = 0x7777;
        e.signature = uint16_t(c.h << 8);
        routine_exit x = run_through_tail(routine_C274, e);
        EXPECT_EQ(x.value, 0x7777) << int(c.h);
        EXPECT_EQ(x.tail, c.table ? store_eval_and_test_check : move_gives_check) << int(c.h);
    }
}

TEST_F(KingsAndPawns, RaceAgainstTheModelOnRandomEndings) {
    std::mt19937 rng(1101);
#ifdef __SANITIZE_ADDRESS__
    const int rounds = 3000;
#else
    const int rounds = 30000;
#endif
    int free_seen = 0;
    for (int i = 0; i < rounds; ++i) {
        pawn_ending p;
        std::vector<bool> used(64, false);
        auto pick = [&](int lo, int hi) {
            for (;;) {
                int sq = std::uniform_int_distribution<int>(lo, hi)(rng);
                if (!used[sq]) {
                    used[sq] = true;
                    return sq;
                }
            }
        };
        p.white_king = pick(0, 63);
        p.black_king = pick(0, 63);
        int nw = std::uniform_int_distribution<int>(0, 4)(rng);
        int nb = std::uniform_int_distribution<int>(0, 4)(rng);
        if (nw + 16 * nb <= 1 || nw + 16 * nb == 0x10)
            nw += 2;
        for (int k = 0; k < nw; ++k)
            p.white_pawns.push_back(pick(8, 55));
        for (int k = 0; k < nb; ++k)
            p.black_pawns.push_back(pick(8, 55));
        p.ch = (i & 1) ? white_moved : black_moved;
        int16_t dx = race_model(p);
        free_seen += dx != 0;
        uint16_t ax = uint16_t(rng());
        routine_exit x = run_ending(p, ax);
        uint16_t mover = uint16_t((p.ch & 0x20) ? dx : -dx);
        ASSERT_EQ(x.value, uint16_t(ax + mover)) << "round " << i;
        ASSERT_EQ(x.dx, uint16_t(dx)) << "round " << i;
    }
    EXPECT_GT(free_seen, rounds / 4);
}

// The legal move list of pawn endings: every root score is the move's score
// base and the race term of the position it reaches.
TEST_F(KingsAndPawns, LegalMoveListScores) {
    const char* fens[] = {"8/P7/8/8/8/8/6pk/K7 w - - 0 1", "8/P7/8/8/8/8/6pk/K7 b - - 0 1",
                          "8/5k2/1p3p2/p1p3p1/P1P3P1/1P3P2/5K2/8 w - - 0 1",
                          "4k3/8/8/1P6/8/8/6p1/4K3 b - - 0 1"};
    int free_seen = 0;
    for (const char* fen : fens) {
        rules_board b = position_setup::parse_fen(fen);
        for (const root_entry& e : root_list(b)) {
            int8_t piece = b.squares[e.move.from];
            if ((piece == 1 || piece == -1) && (e.move.to / 8 == 0 || e.move.to / 8 == 7))
                continue;
            rules_board after = b;
            rules_apply_move(after, e.move);
            pawn_ending p;
            p.ch = b.side ? white_moved : black_moved;
            for (int s = 0; s < 64; ++s) {
                if (after.squares[s] == 6)
                    p.white_king = s;
                if (after.squares[s] == -6)
                    p.black_king = s;
                if (after.squares[s] == 1)
                    p.white_pawns.push_back(s);
                if (after.squares[s] == -1)
                    p.black_pawns.push_back(s);
            }
            uint8_t h = uint8_t(p.signature() >> 8);
            if (h == 0x00 || h == 0x01 || h == 0x10)
                continue;  // the table's material, tested with the table
            int16_t dx = race_model(p);
            free_seen += dx != 0;
            uint16_t mover = uint16_t(b.side ? dx : -dx);
            EXPECT_EQ(e.score, uint16_t(e.base + mover))
                << fen << " move " << int(e.move.from) << "-" << int(e.move.to);
        }
    }
    EXPECT_GT(free_seen, 5);
}

}  // namespace
}  // namespace endgame_test
