// prepare_eval_tables against the independent model over a table of
// positions: the table area, the settings, the score base, signature and
// routine of ply 0, the king squares, the registers.
#include <cctype>
#include <functional>
#include <random>

#include "tests/engine/eval/eval_fixture.h"
#include "tests/engine/eval/prep_model.h"

namespace eval_test {
namespace {

class Preparation : public EvalTest {
protected:
    // Runs the preparation on the position with garbage wherever it must
    // write, and compares everything with the model. tweak changes the
    // set-up position (a game move, stale state) before the call.
    void check(const std::string& fen, const std::function<void(uint8_t&)>& tweak = {}) {
        SCOPED_TRACE(fen);
        uint8_t ch = set_up_fen(fen);
        if (tweak)
            tweak(ch);
        std::mt19937 rng(uint32_t(fen.size()) * 7919u + ch);
        for (uint16_t o = piece_square_scores; o < piece_square_scores_end; o += 2)
            put_ds16(o, uint16_t(rng()));
        for (uint16_t o = 0x0F5C; o < 0x0F6A; ++o)
            ds8(o) = uint8_t(rng());
        put_ds16(king_squares, 0x1111);  // wrong on purpose
        put_ds16(king_squares + 2, 0x2222);
        put_ds16(ply_score_base, 0x5555);
        ds8(null_move_reduction) = 0x77;
        std::vector<uint8_t> before(engine_ds(), engine_ds() + 0x10000);
        prep_expectation want = prep_model(before, ch).run();

        routine_call in;
        in.ecx = (rng() & 0x80000000u) | uint32_t(ch) << 8 | (rng() & 0x7F);
        in.ebp = 0x4D2;
        routine_result r = run(prepare_eval_tables, in);

        for (size_t i = 0; i < want.area.size(); ++i)
            ASSERT_EQ(ds16(uint16_t(piece_square_scores + 2 * i)), want.area[i])
                << "table word at " << std::hex << piece_square_scores + 2 * i;
        for (int i = 0; i < 0x5A; ++i)
            EXPECT_EQ(int(ds8(uint16_t(0x0F10 + i))), int(want.settings[i]))
                << "setting at " << std::hex << 0x0F10 + i;
        EXPECT_EQ(ds16(ply_score_base), want.score_base);
        EXPECT_EQ(ds16(ply_material_signature), want.signature);
        EXPECT_EQ(ds16(ply_eval_routine), want.routine);
        EXPECT_EQ((r.cpu.ecx >> 31) != 0, want.low_material);
        EXPECT_EQ(r.cpu.ecx & 0xFF, 0x30u);
        EXPECT_EQ((r.cpu.ecx >> 8) & 0xFF, ch);
        EXPECT_EQ(r.cpu.ebp & 0xFFFF, 0u);
        if (want.signature != kbn_white_signature && want.signature != kbn_black_signature) {
            // Two flips leave the board and the lists as they were.
            for (uint16_t o = 0x200; o < 0x380; ++o)
                ASSERT_EQ(ds8(o), before[o]) << std::hex << o;
        }
        last = want;
    }

    prep_expectation last;
};

TEST_F(Preparation, StartPositionBothSidesToMove) {
    check("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w");
    EXPECT_EQ(ds8(data_0F5A), 0);
    EXPECT_EQ(ds16(null_move_score_term), 0);
    EXPECT_EQ(int8_t(ds8(null_move_reduction)), 3);
    EXPECT_EQ(ds16(data_0F66), 0xFFE8);
    EXPECT_EQ(ds16(ply_score_base), 0x8000);  // even material, multiple of 8
    check("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b");
    EXPECT_EQ(ds16(king_squares), pointer_of(60));
    EXPECT_EQ(ds16(king_squares + 2), pointer_of(4));
}

TEST_F(Preparation, KingSquaresAreTheSideToMovesKingFirst) {
    struct {
        const char* fen;
        int mover, other;
    } cases[] = {
        {"r3k2r/ppp2ppp/8/8/8/8/PPP2PPP/R3K2R w", 4, 60},
        {"r3k2r/ppp2ppp/8/8/8/8/PPP2PPP/R3K2R b", 60, 4},
        {"8/8/8/3k4/8/8/8/5BNK w", 7, 35},
        {"8/8/8/3k4/8/8/8/5BNK b", 35, 7},
        {"6k1/5ppp/8/8/8/8/PPP5/1K6 b", 62, 1},
    };
    for (auto c : cases) {
        check(c.fen);
        EXPECT_EQ(ds16(king_squares), pointer_of(c.mover)) << c.fen;
        EXPECT_EQ(ds16(king_squares + 2), pointer_of(c.other)) << c.fen;
    }
}

TEST_F(Preparation, MaterialThresholdsAndNullMoveSettings) {
    struct {
        const char* fen;
        bool low;
        uint16_t term;
        int8_t reduction;
    } cases[] = {
        // 38h: not low; 37h: low with the nibble incomplete.
        {"3qk2r/pppp4/8/8/8/8/PPPP4/3QK2R w", false, 0x0000, 3},
        {"3qk2r/ppp5/8/8/8/8/PPPP4/3QK2R w", true, 0xF000, -10},
        // A minor and a major on each side: the endgame null move.
        {"2r1kn2/pppp4/8/8/8/8/PPPP4/2R1KB2 w", true, 0xFFD0, 2},
        // Queens and pawns only: low, no null move.
        {"3qk3/pppppppp/8/8/8/8/PPPPPPPP/3QK3 b", true, 0xF000, -10},
        // Queen and rook each with all pawns: not low.
        {"3qk2r/pppppppp/8/8/8/8/PPPPPPPP/3QK2R w", false, 0x0000, 3},
        // B8h and above: the low-material branch on a full board.
        {"qqqqkq2/8/8/8/8/8/8/QQQQKQQQ w", false, 0xF000, -10},
    };
    for (auto c : cases) {
        check(c.fen);
        EXPECT_EQ(last.low_material, c.low) << c.fen;
        EXPECT_EQ(ds16(null_move_score_term), c.term) << c.fen;
        EXPECT_EQ(int8_t(ds8(null_move_reduction)), c.reduction) << c.fen;
    }
}

TEST_F(Preparation, KingWingsAndShelter) {
    const char* fens[] = {
        "2kr4/ppp2ppp/8/8/8/8/PPP2PPP/5RK1 w",   // g1, c8
        "2kr4/ppp2ppp/8/8/8/8/PPP2PPP/6KR b",    // g1 without the f1 rook
        "6k1/ppp2ppp/8/8/8/8/PPP2PPP/2KR4 w",    // c1, g8
        "7k/ppp2ppp/8/8/8/8/PPP2PPP/K7 b",       // a1, h8
        "1k6/pp3ppp/8/8/8/8/PP3PPP/7K w",        // h1, b8
        "4k3/ppp2ppp/8/8/8/8/PPP2PPP/3K1R2 w",   // d1, e8
        "r4rk1/pp3ppp/8/8/8/8/PP3PPP/R4RK1 w",   // both on g, rooks on f
    };
    for (const char* fen : fens)
        check(fen);
}

TEST_F(Preparation, SideTableTerms) {
    const char* fens[] = {
        // An opponent bishop on the second rank, in the endgame and not.
        "4k3/8/8/8/8/8/1b3ppp/6K1 w",
        "4k3/8/8/8/8/8/1b4pp/6K1 b",
        "rn1qkbnr/pppppppp/8/8/8/8/PbPPPPPP/RNBQKBNR w",
        // The hemmed h1 rook with an a-pawn low, middlegame and endgame.
        "r3k3/p4ppp/8/8/8/8/P4PPP/R5KR w",
        "4k3/p7/8/8/8/8/P5p1/6KR w",
        // Passed pawns on both sides, in the endgame.
        "8/1p3k2/8/P7/5p2/2P5/4K3/8 w",
        "8/6k1/1P6/8/2p2P2/p7/3K4/8 b",
        "4k3/3p4/8/2P1P3/8/8/8/4K3 w",
        // Bishops and their pawns' colours.
        "2b1kb2/pp1p1p1p/8/8/8/8/P1P1P1P1/2B1KB2 w",
    };
    for (const char* fen : fens)
        check(fen);
}

TEST_F(Preparation, KingBishopAndKnightSetUp) {
    const char* fens[] = {
        "8/8/8/4k3/8/8/8/2B1K1N1 w",  // bishop c1: a1's colour
        "8/8/8/4k3/8/8/8/4KBN1 b",    // bishop f1: the other colour
        "2b1k1n1/8/8/8/8/8/8/4K3 w",  // Black strong, c8: the other colour
        "4kb2/6n1/8/8/8/8/8/4K3 b",   // f8: a1's colour
    };
    for (const char* fen : fens) {
        // Stale wing bits and masks from an earlier preparation.
        check(fen, [](uint8_t&) {
            ds8(data_0F5A) = 0x0B;
            for (uint16_t o = 0x0F34; o < 0x0F59; o += 3)
                ds8(o) = 0x42;
        });
        EXPECT_EQ(ds8(data_0F5A), 0x0B) << fen;  // not rebuilt in this set-up
        for (uint16_t o = file_masks_cleared; o < file_masks_cleared + file_masks_cleared_count; ++o)
            EXPECT_EQ(ds8(o), 0) << fen << std::hex << o;
    }
}

// Right after the bare king took the strong side's rook: the rook's slot
// holds 0 (lists are rebuilt only before the next game move) and its file
// bit is still in the masks.
TEST_F(Preparation, KingBishopAndKnightAfterTheBareKingCapturedTheRook) {
    for (const char* fen : {"8/8/8/8/4k3/3R4/8/1N2KB2 b", "8/8/8/8/4k3/3R4/8/1N1BK3 b"}) {
        check(fen, [](uint8_t& ch) {
            uint16_t rook = pointer_of(19), king = pointer_of(28);  // d3, e4
            ASSERT_EQ(ds8(rook), 0x1A);
            ASSERT_EQ(ds16(piece_slot_squares + white_first_slot + 2), rook);
            put_ds16(rook, 0x2E);
            put_ds16(king, 0);
            put_ds16(piece_slot_squares + black_first_slot, rook);
            put_ds16(piece_slot_squares + white_first_slot + 2, 0);  // captured
            ds8(white_rook_masks + 3) |= 0x04;
            ch ^= 0x30;
            ds8(side_to_move_byte) = ch;
        });
        EXPECT_EQ(last.signature, kbn_white_signature) << fen;
    }
}

TEST_F(Preparation, SignatureLowByteAloneIsNoKingBishopAndKnight) {
    check("8/8/8/4k3/8/8/P7/2B1K1N1 w");  // low byte 14h with a pawn
    EXPECT_NE(last.signature, kbn_white_signature);
    EXPECT_EQ(last.signature & 0xFF, kbn_white_signature);
}

TEST_F(Preparation, RandomPositions) {
    std::mt19937 rng(21);
    const char pieces[] = "PPPPPPNNBBRRQ";
    for (int i = 0; i < 40; ++i) {
        char board[64];
        std::fill(std::begin(board), std::end(board), '.');
        auto place = [&](char c) {
            bool pawn = c == 'P' || c == 'p';
            for (;;) {
                int s = int(rng() % 64);
                if (board[s] == '.' && (!pawn || (s >= 8 && s < 56))) {
                    board[s] = c;
                    return;
                }
            }
        };
        place('K');
        place('k');
        int counts[2] = {int(rng() % 15), int(rng() % 15)};
        for (int side = 0; side < 2; ++side)
            for (int k = 0; k < counts[side]; ++k) {
                char c = pieces[rng() % 13];
                place(side ? c : char(c + 32));
            }
        std::string fen;
        for (int r = 7; r >= 0; --r) {
            for (int f = 0; f < 8; ++f)
                fen += board[8 * r + f] == '.' ? '1' : board[8 * r + f];
            if (r)
                fen += '/';
        }
        check(fen + (rng() % 2 ? " w" : " b"));
    }
}

// P' of a position P: ranks mirrored, colours exchanged, the other side to
// move.
std::string colour_flip(const std::string& fen) {
    std::vector<std::string> ranks(1);
    size_t i = 0;
    for (; fen[i] != ' '; ++i) {
        if (fen[i] == '/')
            ranks.emplace_back();
        else
            ranks.back() += char(std::isalpha(uint8_t(fen[i])) ? fen[i] ^ 0x20 : fen[i]);
    }
    std::string out;
    for (size_t r = ranks.size(); r-- > 0;)
        out += ranks[r] + (r ? "/" : "");
    return out + (fen[i + 1] == 'w' ? " b" : " w");
}

struct prepared {
    std::vector<uint16_t> area;
    uint8_t shelter[6];
    uint16_t base, term;
    uint8_t reduction, wings;
};

int16_t word_at(const prepared& p, uint16_t t, int f, int r) {
    return int16_t(p.area[(t + sq_pointer(f, r) - piece_square_scores) / 2]);
}

TEST_F(Preparation, ColourFlipMirrorsEveryTableAndTheBase) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
        "r4rk1/pp3ppp/2n5/3p4/8/2N5/PPP2PPP/2KR3R w",
        "2kr3r/pbpn1ppp/1p6/8/3P4/5N2/PP3PPP/R4RK1 b",
        "4k3/p7/8/8/8/8/P5p1/6KR w",
        "8/1p3k2/8/P7/5p2/2P5/4K3/8 b",
        "4k3/8/8/8/8/8/1b3ppp/6K1 w",
        "2b1kb2/pp1p1p1p/8/8/8/8/P1P1P1P1/2B1KB2 w",
        "3qk2r/ppp5/8/8/8/8/PPPP4/3QK2R b",
        "8/8/8/4k3/8/8/8/4KBN1 w",
    };
    for (const char* fen : fens) {
        std::string flipped = colour_flip(fen);
        SCOPED_TRACE(std::string(fen) + " / " + flipped);
        prepared p[2];
        for (int i = 0; i < 2; ++i) {
            check(i ? flipped : fen);
            for (uint16_t o = piece_square_scores; o < piece_square_scores_end; o += 2)
                p[i].area.push_back(ds16(o));
            for (int b = 0; b < 6; ++b)
                p[i].shelter[b] = ds8(uint16_t(king_shelter_masks + b));
            p[i].base = ds16(ply_score_base);
            p[i].term = ds16(null_move_score_term);
            p[i].reduction = ds8(null_move_reduction);
            p[i].wings = ds8(data_0F5A);
        }
        EXPECT_EQ(p[0].base, p[1].base);
        EXPECT_EQ(p[0].term, p[1].term);
        EXPECT_EQ(p[0].reduction, p[1].reduction);
        for (int b = 0; b < 6; ++b)
            EXPECT_EQ(p[0].shelter[b], p[1].shelter[b ^ 1]) << b;
        for (uint16_t t = pawn_table; t <= passed_pawn_table; t += 0x100)
            for (int r = 0; r < 8; ++r)
                for (int f = 0; f < 8; ++f) {
                    ASSERT_EQ(word_at(p[0], t, f, r), word_at(p[1], uint16_t(t + black_table), f, 7 - r))
                        << std::hex << t << " " << f << r;
                    ASSERT_EQ(word_at(p[0], uint16_t(t + black_table), f, r), word_at(p[1], t, f, 7 - r))
                        << std::hex << t << " " << f << r;
                }
        // Pair tables: a pair's colour mirror is a pair of the other kind,
        // valued for the other side. The king-side wing groups both count
        // white f/black g, which neither mirrors (kept as the engine has it).
        bool king_on_g_or_h = (p[0].wings | p[1].wings) & 0x05;
        for (int i = 0; i < 2; ++i)
            for (int r = 0; r <= 6; ++r)
                for (int f = 0; f < 8; ++f) {
                    EXPECT_EQ(word_at(p[i], pair_table_blocked, f, r),
                              -word_at(p[1 - i], pair_table_blocked, f, 6 - r)) << f << r;
                    if (f == 7 || (f == 5 && king_on_g_or_h))
                        continue;
                    EXPECT_EQ(word_at(p[i], pair_table_towards_h, f, r),
                              -word_at(p[1 - i], pair_table_towards_a, f + 1, 6 - r)) << f << r;
                }
        // Both kings off the wings: the same identities inside one table.
        if (p[0].wings == 0)
            for (int r = 0; r <= 6; ++r)
                for (int f = 0; f < 7; ++f) {
                    EXPECT_EQ(word_at(p[0], pair_table_towards_h, f, r),
                              -word_at(p[0], pair_table_towards_a, f + 1, 6 - r));
                    EXPECT_EQ(word_at(p[0], pair_table_blocked, f, r),
                              -word_at(p[0], pair_table_blocked, f, 6 - r));
                }
    }
}

}  // namespace
}  // namespace eval_test
