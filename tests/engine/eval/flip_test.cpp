// The position flip: mirrored board and lists, king wings, file masks, and
// the exchange of the table pairs.
#include <random>

#include "tests/engine/eval/eval_fixture.h"

namespace eval_test {
namespace {

using Flip = EvalTest;

// The board holds all 128 words from 200h, so 16 per rank: eight squares, then eight words beside
// them. Slots 0-15 are White's and 16-31 Black's, and masks[0] is the guard byte at 0F33h, ahead
// of the first pawn mask.
struct snapshot {
    std::vector<uint16_t> board, slots;
    std::vector<uint8_t> masks;
};
snapshot take() {
    snapshot s;
    for (uint16_t p = 0x200; p < 0x300; p += 2)
        s.board.push_back(ds16(p));
    for (uint16_t o = 0x340; o < 0x380; o += 2)
        s.slots.push_back(ds16(o));
    for (uint16_t o = 0x0F33; o < 0x0F5A; ++o)
        s.masks.push_back(ds8(o));
    return s;
}

// The file masks of a board: a bit per rank for each pawn and rook.
std::vector<uint8_t> masks_of(const std::vector<uint16_t>& board) {
    std::vector<uint8_t> m(0x0F5A - 0x0F33, 0);
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            // Square pointers count bytes, the vector counts words: rank 1, file 2 is offset 24h,
            // index 18.
            uint16_t w = board[(0x20 * r + 2 * f) / 2];
            int kind = (w & 0x0E) >> 1;
            // Pawns have three kinds, 0 to 2, and rooks are kind 5: code 1Ah gives 0Ah >> 1 = 5
            // and is kept, 26h gives 3, a knight, and is skipped.
            if (w == 0 || (w & 0x8000) || (kind > 2 && kind != 5))
                continue;
            bool white = w < 0x20;
            uint16_t base = kind <= 2 ? (white ? 0x0F34 : 0x0F3E) : (white ? 0x0F48 : 0x0F51);
            m[base + f - 0x0F33] |= uint8_t(1 << r);
        }
    return m;
}

// Random placements: both kings and up to 14 more pieces a side.
std::string random_fen(std::mt19937& rng) {
    char squares[64];
    std::fill(std::begin(squares), std::end(squares), '.');
    // Draws squares from lo up to but not including hi until one is empty. It ends because at most
    // 30 pieces go on 64 squares, and at most 28 pawns on the 48 of their range.
    auto place = [&](char c, int lo, int hi) {
        for (;;) {
            int s = lo + int(rng() % uint32_t(hi - lo));
            if (squares[s] == '.') {
                squares[s] = c;
                return;
            }
        }
    };
    place('K', 0, 64);
    place('k', 0, 64);
    const char pieces[] = "PPPPNBRQ";
    for (char side : {'W', 'B'}) {
        int n = int(rng() % 15);
        for (int i = 0; i < n; ++i) {
            char c = pieces[rng() % 8];
            if (side == 'B')
                c = char(c + 32);
            bool pawn = c == 'P' || c == 'p';
            // Squares 8 to 55 keep pawns off the first and last ranks.
            place(c, pawn ? 8 : 0, pawn ? 56 : 64);
        }
    }
    return fen_placement_of(squares) + (rng() % 2 ? " w" : " b");
}

// Expected wing bits: 1 and 2 for the white king on files 6-7 and 0-2, 4 and 8 for the black king
// likewise; files 3 to 5 set none. White on g1 and Black on a8 give 1 + 8 = 9.
uint8_t wings_model(uint16_t white_king, uint16_t black_king) {
    auto file = [](uint16_t p) { return (p & 0x0E) >> 1; };
    uint8_t bits = 0;
    if (file(white_king) >= 6) bits |= 1;
    if (file(white_king) <= 2) bits |= 2;
    if (file(black_king) >= 6) bits |= 4;
    if (file(black_king) <= 2) bits |= 8;
    return bits;
}

// Mirroring the ranks and exchanging colours leaves this position unchanged, and both kings are on
// file 4, so no wing bit is set.
TEST_F(Flip, StartPositionMapsToItself) {
    set_up_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w");
    snapshot before = take();
    routine_call in;
    in.ecx = 0xA000;
    run(flip_position, in);
    snapshot after = take();
    EXPECT_EQ(after.board, before.board);
    EXPECT_EQ(after.slots, before.slots);
    EXPECT_EQ(after.masks, masks_of(before.board));
    EXPECT_EQ(ds8(data_0F5A), 0);
}

TEST_F(Flip, TwoFlipsRestoreBoardListsAndMasks) {
    std::mt19937 rng(11);
    for (int i = 0; i < 40; ++i) {
        std::string fen = random_fen(rng);
        SCOPED_TRACE(fen);
        set_up_fen(fen);
        // A captured piece's slot holds 0 and stays 0.
        uint16_t last_white = uint16_t(0x340 + ds16(piece_counts) - 2);
        // The count is in bytes, two per slot, so more than 2 means a piece besides the king, and
        // the king in the first slot is never removed. Slot and square are cleared together to
        // keep list and board in step.
        if (ds16(piece_counts) > 2) {
            uint16_t at = ds16(last_white);
            put_ds16(last_white, 0);
            put_ds16(at, 0);
        }
        ds8(0x0F32) = 0x5A;
        ds8(0x0F33) = 0xA5;  // guard: never written
        snapshot before = take();
        routine_call in;
        in.ecx = uint32_t(rng() % 0x7F);  // CL bit 7 clear
        routine_result r = run(flip_position, in);
        snapshot mirrored = take();
        for (int p = 0; p < 0x80; ++p) {
            int rank = p / 16, file = p % 16;
            uint16_t w = before.board[(0x20 * (7 - rank) + 2 * file) / 2];
            // XOR 30h exchanges the colour bits and keeps the kind: 1Ah becomes 2Ah. An empty
            // square must stay 0.
            if (file < 8 && w)
                w ^= 0x30;
            if (file < 8) {
                EXPECT_EQ(mirrored.board[p], w) << p;
            }
        }
        for (int s = 0; s < 16; ++s) {
            // The rank is in bits 5 to 7 of a pointer, so XOR E0h mirrors it: 208h (e1) becomes
            // 2E8h (e8). Each piece keeps its place in the list while the two halves change over.
            auto mirror = [](uint16_t v) { return v ? uint16_t(v ^ 0xE0) : v; };
            EXPECT_EQ(mirrored.slots[s], mirror(before.slots[16 + s]));
            EXPECT_EQ(mirrored.slots[16 + s], mirror(before.slots[s]));
        }
        EXPECT_EQ(ds8(data_0F5A), wings_model(mirrored.slots[0], mirrored.slots[16]));
        in.ecx = r.cpu.ecx;
        run(flip_position, in);
        snapshot back = take();
        EXPECT_EQ(back.board, before.board);
        EXPECT_EQ(back.slots, before.slots);
        // The wanted masks come from the board, not from the earlier snapshot, because the test
        // never builds masks before the first flip.
        std::vector<uint8_t> want = masks_of(before.board);
        want[0] = 0xA5;  // 0F33h as it was
        EXPECT_EQ(back.masks, want);
        EXPECT_EQ(ds8(0x0F32), 0x5A);
        EXPECT_EQ(ds8(data_0F5A), wings_model(before.slots[0], before.slots[16]));
    }
}

TEST_F(Flip, KingWingsByFileAndNoneWithClBit7) {
    struct {
        const char* fen;
        uint8_t cl, bits;
    } cases[] = {
        {"6k1/8/8/8/8/8/8/3K4 w", 0x00, 0x04},  // d1: neither white bit
        {"k7/8/8/8/8/8/8/6K1 w", 0x00, 0x09},
        {"3k4/8/8/8/8/8/8/2K5 w", 0x30, 0x02},
        {"7k/8/8/8/8/8/8/K7 b", 0x00, 0x06},
        {"7k/8/8/8/8/8/8/K7 w", 0x80, 0x00},
        {"5k2/8/8/8/8/8/8/5K2 w", 0x00, 0x00},
    };
    for (auto c : cases) {
        set_up_fen(c.fen);
        routine_call in;
        in.ecx = c.cl;
        // Two flips bring the kings back to their own squares, so the expected bits can be read
        // straight from the FEN. Both runs get the same CL.
        run(flip_position, in);
        run(flip_position, in);
        EXPECT_EQ(ds8(data_0F5A), c.bits) << c.fen;
    }
}

TEST_F(Flip, TableExchangeTwiceRestoresThePairsAndLeavesThePawnTables) {
    set_up_fen("r3k2r/pp3ppp/8/8/8/8/PPP2PPP/R3K2R w");
    std::mt19937 rng(5);
    std::vector<uint16_t> before;
    // Random words make a word that lands in the wrong place show up in the comparisons.
    for (uint16_t o = piece_square_scores; o < piece_square_scores_end; o += 2) {
        put_ds16(o, uint16_t(rng()));
        before.push_back(ds16(o));
    }
    put_ds16(king_shelter_masks, 0x1234);
    put_ds16(king_shelter_masks + 2, 0x5678);
    put_ds16(king_shelter_masks + 4, 0x9ABC);
    routine_call in;
    in.ecx = 0x1234, in.ebp = 0x4321;
    routine_result r = run(flip_position_and_tables, in);
    EXPECT_EQ(r.cpu.ecx & 0xFFFF, 0x1234u);
    EXPECT_EQ(r.cpu.ebp & 0xFFFF, 0x4321u);
    // The two bytes of each shelter word change places.
    EXPECT_EQ(ds16(king_shelter_masks), 0x3412);
    EXPECT_EQ(ds16(king_shelter_masks + 2), 0x7856);
    EXPECT_EQ(ds16(king_shelter_masks + 4), 0xBC9A);
    for (uint16_t t = 0x300; t <= 0xA00; t += 0x100)
        for (int rank = 0; rank < 8; ++rank)
            for (int file = 0; file < 8; ++file) {
                // Each square's word changes places with the one 10h further on in the mirrored
                // rank: for table 300h, file 0, rank 0, the words at 500h and 5F0h.
                uint16_t left = uint16_t(t + sq_pointer(file, rank));
                uint16_t right = uint16_t(t + 0x10 + sq_pointer(file, 7 - rank));
                EXPECT_EQ(ds16(left), before[(right - piece_square_scores) / 2]);
                EXPECT_EQ(ds16(right), before[(left - piece_square_scores) / 2]);
            }
    for (uint16_t o = pair_table_towards_a + 0x200; o < piece_square_scores_end; o += 2)
        EXPECT_EQ(ds16(o), before[(o - piece_square_scores) / 2]) << std::hex << o;
    run(flip_position_and_tables, in);
    for (uint16_t o = piece_square_scores; o < piece_square_scores_end; o += 2)
        EXPECT_EQ(ds16(o), before[(o - piece_square_scores) / 2]) << std::hex << o;
    EXPECT_EQ(ds16(king_shelter_masks), 0x1234);
}

}  // namespace
}  // namespace eval_test
