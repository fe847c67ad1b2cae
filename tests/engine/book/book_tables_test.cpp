// The image's book tables against chess: every move every piece can make
// classifies as its kind, the castling masks are what the engine's own
// castling-rights routine computes, and the book codes name the pieces.
#include "tests/engine/book/book_fixture.h"

namespace {

using namespace booktest;
using namespace layout;

class BookTables : public Engine {};

enum class kind { plain, promotion, castling, en_passant };

// How book_make_move reads the AND of the three class masks.
kind decode(uint8_t cls) {
    if (cls & 0x0C)
        return kind::promotion;
    if (cls <= 0x0F)
        return kind::plain;
    return (cls & 0x30) ? kind::castling : kind::en_passant;
}

struct move_case {
    int code, from, to;
    kind want;
};

// Every move on an empty board, pawn captures included, with its kind.
std::vector<move_case> all_moves() {
    std::vector<move_case> out;
    auto on = [](int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; };
    for (int black = 0; black <= 1; ++black) {
        int colour = black ? 8 : 0;
        for (int from = 0; from < 64; ++from) {
            int f = from % 8, r = from / 8;
            for (int df = -2; df <= 2; ++df)
                for (int dr = -2; dr <= 2; ++dr)
                    if (std::abs(df * dr) == 2 && on(f + df, r + dr))
                        out.push_back({2 | colour, from, from + df + 8 * dr, kind::plain});
            for (int df = -1; df <= 1; ++df)
                for (int dr = -1; dr <= 1; ++dr) {
                    if (df == 0 && dr == 0)
                        continue;
                    for (int k = 1; on(f + k * df, r + k * dr); ++k) {
                        int to = from + k * (df + 8 * dr);
                        bool diagonal = df != 0 && dr != 0;
                        out.push_back({(diagonal ? 3 : 4) | colour, from, to, kind::plain});
                        out.push_back({5 | colour, from, to, kind::plain});
                        if (k == 1)
                            out.push_back({6 | colour, from, to, kind::plain});
                    }
                }
            int up = black ? -1 : 1;
            int last = black ? 0 : 7;
            if (r == 0 || r == 7)
                continue;
            int push = from + 8 * up;
            out.push_back({1 | colour, from, push, r + up == last ? kind::promotion : kind::plain});
            if (r == (black ? 6 : 1))
                out.push_back({1 | colour, from, push + 8 * up, kind::plain});
            for (int df : {-1, 1})
                if (on(f + df, r + up)) {
                    kind k = r + up == last            ? kind::promotion
                             : r == (black ? 3 : 4) ? kind::en_passant
                                                     : kind::plain;
                    out.push_back({1 | colour, from, push + df, k});
                }
        }
    }
    out.push_back({6, 4, 2, kind::castling});
    out.push_back({6, 4, 6, kind::castling});
    out.push_back({14, 60, 58, kind::castling});
    out.push_back({14, 60, 62, kind::castling});
    return out;
}

TEST_F(BookTables, EveryMoveOfEveryPieceClassifiesAsItsKind) {
    std::vector<move_case> moves = all_moves();
    ASSERT_GT(moves.size(), 3000u);
    for (const move_case& m : moves) {
        uint8_t cls = uint8_t(ds8(uint16_t(book_from_classes + m.from)) &
                              ds8(uint16_t(book_piece_classes + m.code)) &
                              ds8(uint16_t(book_to_classes + m.to)));
        SCOPED_TRACE("code " + std::to_string(m.code) + " from " + std::to_string(m.from) +
                     " to " + std::to_string(m.to) + " class " + std::to_string(cls));
        EXPECT_EQ(decode(cls), m.want);
        if (m.want == kind::promotion) {
            bool black = m.code & 8;
            EXPECT_EQ(ds8(uint16_t(book_promotion_pieces + cls)), black ? 0x0D : 0x05);
            EXPECT_EQ(m.to < 0x20 ? (m.to & 7) : (m.to | 0x38), m.to);
        }
        if (m.want == kind::en_passant) {
            EXPECT_TRUE(cls == 0x40 || cls == 0x80);
        }
    }
}

TEST_F(BookTables, BookCodesNameThePiecesOfTheBoardCodes) {
    // Board codes 10h-2Eh: three pawn kinds, knight .. king; black 20h up.
    const uint8_t pieces[8] = {1, 1, 1, 2, 3, 4, 5, 6};
    for (int code = 0x10; code <= 0x2E; code += 2) {
        uint8_t b = ds8(uint16_t(book_code_table + code / 2));
        uint8_t want = uint8_t(pieces[(code & 0x0E) >> 1] | ((code & 0x20) ? 8 : 0));
        EXPECT_EQ(b, want) << code;
        // The mailbox code of the same board code: the same piece and colour.
        uint8_t m = ds8(uint16_t(export_code_table + code / 2));
        const uint8_t by_mailbox[8] = {1, 2, 3, 4, 4, 5, 6, 6};
        EXPECT_EQ(b & 7, by_mailbox[(m & 0x0E) >> 1]) << code;
        EXPECT_EQ((b & 8) != 0, (m & 0x30) == 0x20) << code;
    }
    // The back rank is the new game's: rook, knight, bishop, queen, king.
    for (int f = 0; f < 8; ++f)
        EXPECT_EQ(ds8(uint16_t(book_back_rank + f)),
                  ds8(uint16_t(book_code_table + ds8(uint16_t(initial_back_rank + f)) / 2)));
    const uint8_t back[8] = {4, 2, 3, 5, 6, 3, 2, 4};
    for (int f = 0; f < 8; ++f)
        EXPECT_EQ(ds8(uint16_t(book_back_rank + f)), back[f]);
}

TEST_F(BookTables, CastlingMasksAreTheEnginesRights) {
    // compute_castling_rights on the start position with each home piece
    // taken away in turn: the mask of that square keeps exactly those rights.
    const int homes[6] = {0, 4, 7, 56, 60, 63};
    for (int missing : homes) {
        ASSERT_EQ(call_routine(clear_board).outcome, 0);
        rules_board b = rules_start_board();
        b.squares[missing] = 0;
        place(b);
        routine_result r = call_routine(compute_castling_rights);
        ASSERT_EQ(r.outcome, 0) << r.error;
        uint8_t rights = uint8_t(r.cpu.eax);
        uint8_t mask = ds8(uint16_t(book_castling_masks + missing));
        EXPECT_EQ(mask & 0x3C, rights) << missing;
        EXPECT_EQ(mask | 0x3C, 0xFF) << missing;
    }
    for (int s = 0; s < 64; ++s) {
        if (std::find(std::begin(homes), std::end(homes), s) == std::end(homes)) {
            EXPECT_EQ(ds8(uint16_t(book_castling_masks + s)), 0xFF) << s;
        }
    }
    // The move generation's castling_mask_table agrees.
    for (int s = 0; s < 64; ++s) {
        EXPECT_EQ(ds8(uint16_t(castling_mask_table + square_pointer(s))),
                  ds8(uint16_t(book_castling_masks + s)))
            << s;
    }
}

}  // namespace
