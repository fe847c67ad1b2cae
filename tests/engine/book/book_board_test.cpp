// The book board's routines through the routine harness: the set-up of the
// three boards, the board conversion, make and unmake of every kind of move
// for both colours, and the plain and mirrored match with its resume words.
#include <cstring>

#include "tests/engine/book/book_fixture.h"

namespace {

using namespace booktest;
using namespace layout;

// Tests the opening book's own 64-byte boards by running the routines on prepared registers and
// memory. book_init_boards sets the book board to the start position and copies the engine's
// current position into a plain and a colour-mirrored board. Make and unmake then change the book
// board one level at a time, with BP as the level's byte offset, and the match compares the book
// board with both copies. Expected boards come from the rules code turned into book codes by
// book_model, so the routines are not checked against themselves. The match tests must run the
// set-up before they overwrite the book board.
class BookBoard : public Engine {};

std::vector<uint8_t> ds_bytes(uint16_t at, size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = ds8(uint16_t(at + i));
    return v;
}

std::vector<uint8_t> codes_of(const rules_board& b) {
    book_model::position p = book_model::from_rules(b);
    return std::vector<uint8_t>(p.board, p.board + 64);
}

// Replaces the 64 squares alone; level rights, line words and resume words keep their values, so a
// test has to set those it depends on.
void put_book_board(const rules_board& b) {
    std::vector<uint8_t> c = codes_of(b);
    for (int s = 0; s < 64; ++s)
        ds8(uint16_t(book_board + s)) = c[s];
}

// Each White bit sits one above the Black bit of the same file, so the exchange is a shift by one
// either way: 28h becomes 14h. Applied twice it gives the original byte.
uint8_t mirrored_rights(uint8_t r) {
    return uint8_t((r & 0x08) >> 1 | (r & 0x04) << 1 | (r & 0x20) >> 1 | (r & 0x10) << 1);
}

TEST_F(BookBoard, InitBoardsFromPositionsOfTheCommands) {
    const std::vector<rules_board> positions = {
        rules_start_board(),
        after_moves({"e2e4", "c7c5", "g1f3", "d7d6"}),
        parse_fen("r3k2r/pp3ppp/8/3p4/8/5N2/PPP2PPP/R3K2R b Kq - 0 1"),
        parse_fen("4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1"),
    };
    for (size_t i = 0; i < positions.size(); ++i) {
        SCOPED_TRACE(i);
        const rules_board& b = positions[i];
        if (i == 0) {
            // The first position reaches the engine through commands, the others through the
            // fixture's set_up, so both ways in are covered.
            ASSERT_EQ(command(0x0C, 1), 0);
            ASSERT_EQ(command(0x00), 0);
        } else {
            set_up(b);
        }
        // Non-zero values go into the resume words and the depth byte, so the zeros expected
        // afterwards have to be written by the routine.
        put_ds16(book_plain_resume, 0x22);
        put_ds16(book_mirror_resume, 0x14);
        ds8(memory_best_depth) = 0x77;
        routine_call in;
        in.ecx = 0x12345600;  // CH kept, CL replaced
        in.edx = 0x0000BEEF;
        in.ebp = 0x00000040;
        in.es = 0x1234;
        routine_result r = call_routine(book_init_boards, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        // Whatever the current position is, the book board begins at the start position, because
        // the walk through the book begins there.
        EXPECT_EQ(ds_bytes(book_board, 64), codes_of(rules_start_board()));
        EXPECT_EQ(ds_bytes(current_board64, 64), codes_of(b));
        book_model::position m = book_model::mirrored(book_model::from_rules(b));
        EXPECT_EQ(ds_bytes(flipped_board64, 64), std::vector<uint8_t>(m.board, m.board + 64));
        EXPECT_EQ(ds8(book_mirror_castling), mirrored_rights(ds8(castling_rights)));
        EXPECT_EQ(ds16(book_plain_resume), 0);
        EXPECT_EQ(ds16(book_mirror_resume), 0);
        // Read as a word, so the byte above the rights has to be zero too.
        EXPECT_EQ(ds16(book_start_rights), 0x3C);
        EXPECT_EQ(ds16(book_line_before), 0);
        EXPECT_EQ(ds8(memory_best_depth), 0);
        EXPECT_EQ(r.cpu.ecx, 0x1234563Cu);
        EXPECT_EQ(r.cpu.edx, 0x0000BEEFu);
        EXPECT_EQ(r.cpu.ebp, 0x00000040u);
        // ES went in as 1234h and comes back as F000h: unlike EDX and EBP it is not preserved, and
        // a caller that needs it has to reload it.
        EXPECT_EQ(r.cpu.es, 0xF000);
        EXPECT_EQ(r.cpu.esi & 0xFFFF, 0u);
    }
}

TEST_F(BookBoard, MirroredCastlingByteExchangesTheColours) {
    // a1 (bit 3) with a8 (bit 2), h1 (bit 5) with h8 (bit 4).
    const uint8_t cases[][2] = {{0x3C, 0x3C}, {0x00, 0x00}, {0x30, 0x30}, {0x0C, 0x0C},
                                {0x24, 0x18}, {0x18, 0x24}, {0x28, 0x14}, {0x08, 0x04},
                                {0x20, 0x10}, {0x14, 0x28}};
    ASSERT_EQ(command(0x00), 0);
    for (auto c : cases) {
        // The byte is changed while the pieces stay on their start squares, so the routine has to
        // mirror the byte itself and not work the rights out from the placement. 24h, the h1 and
        // a8 bits, becomes 18h, the h8 and a1 bits.
        ds8(castling_rights) = c[0];
        ASSERT_EQ(call_routine(book_init_boards).outcome, 0);
        EXPECT_EQ(ds8(book_mirror_castling), c[1]) << int(c[0]);
    }
}

TEST_F(BookBoard, BoardConversionWritesSixtyFourBytes) {
    place(parse_fen("r1bqk2r/pp1nbppp/2p1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQkq - 0 1"));
    // The two marker bytes lie directly before and after the destination, which runs from C4A0h to
    // C4DFh.
    ds8(0xC49F) = 0xA5;
    ds8(0xC4E0) = 0x5A;
    routine_call in;
    in.edi = 0xC4A0;
    in.eax = 0x1111;
    routine_result r = call_routine(board_to_book_board, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    // The position was placed with KQkq but is compared with the same men without rights, so the
    // codes must not mark a king or rook that can still castle.
    EXPECT_EQ(ds_bytes(current_board64, 64),
              codes_of(parse_fen("r1bqk2r/pp1nbppp/2p1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w - - 0 1")));
    EXPECT_EQ(ds8(0xC49F), 0xA5);
    EXPECT_EQ(ds8(0xC4E0), 0x5A);
    // Both pointers end one past their last element: DI after 40h bytes, SI one step beyond h8 at
    // 2EEh.
    EXPECT_EQ(r.cpu.edi & 0xFFFF, 0xC4E0u);
    EXPECT_EQ(r.cpu.esi & 0xFFFF, 0x2F0u);
    EXPECT_EQ(r.cpu.eax, 0x1111u);
}

struct move_kind_case {
    const char* name;
    rules_board board;
    const char* move;
    const char* previous;  // the word of the level below, for en passant
    // The square the pawn promotes on. It also serves as the flag for a promotion: a value of 0 or
    // more makes the test expect a queen and look for the captured man there.
    int promotion_target;  // -1: none
};

// The rights that survive a move from the given square, as an AND mask. F7h drops the a1 right
// alone, while D7h for the king on e1 drops 20h and 08h, both of White's. FFh leaves the rights as
// they are.
uint8_t castling_mask(int from) {
    switch (from) {
    case 0: return 0xF7;
    case 4: return 0xD7;
    case 7: return 0xDF;
    case 56: return 0xFB;
    case 60: return 0xEB;
    case 63: return 0xEF;
    default: return 0xFF;
    }
}

TEST_F(BookBoard, MakeAndUnmakeEveryKindOfMove) {
    const rules_board castles = parse_fen("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1");
    // The same placement with the other side to move, since the parsed FEN gives the move to
    // White.
    rules_board castles_black = castles;
    castles_black.side = 0;
    const move_kind_case cases[] = {
        {"quiet", rules_start_board(), "g1f3", nullptr, -1},
        {"pawn push", rules_start_board(), "e2e4", nullptr, -1},
        {"capture", after_moves({"e2e4", "d7d5"}), "e4d5", nullptr, -1},
        {"black capture", after_moves({"e2e4", "d7d5", "b1c3"}), "d5e4", nullptr, -1},
        {"rook leaves a1", parse_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"), "a1a5", nullptr, -1},
        {"white king side", castles, "e1g1", nullptr, -1},
        {"white queen side", castles, "e1c1", nullptr, -1},
        {"black king side", castles_black, "e8g8", nullptr, -1},
        {"black queen side", castles_black, "e8c8", nullptr, -1},
        {"white en passant", after_moves({"e2e4", "a7a6", "e4e5", "d7d5"}), "e5d6", "d7d5", -1},
        {"black en passant", after_moves({"g1f3", "d7d5", "f3g1", "d5d4", "e2e4"}), "d4e3", "e2e4", -1},
        {"pawn capture on the en passant rank",
         parse_fen("4k3/8/3n4/4P3/8/8/8/4K3 w - - 0 1"), "e5d6", "e8d8", -1},
        {"white promotion", parse_fen("8/P7/8/8/8/8/8/k1K5 w - - 0 1"), "a7a8", nullptr, 56},
        {"white capturing promotion", parse_fen("1n6/P7/8/8/8/8/8/k1K5 w - - 0 1"), "a7b8",
         nullptr, 57},
        {"black promotion", parse_fen("K1k5/8/8/8/8/8/p7/8 b - - 0 1"), "a2a1", nullptr, 0},
        {"black capturing promotion", parse_fen("K1k5/8/8/8/8/8/p7/1R6 b - - 0 1"), "a2b1",
         nullptr, 1},
    };
    for (const move_kind_case& c : cases) {
        // BP is two bytes per move already made, so these are levels 0, 1, 15 and 59. Running each
        // case at several levels shows that the line, rights and saved words are indexed by BP and
        // not taken from a fixed place.
        for (uint16_t bp : {0, 2, 0x1E, 0x76}) {
            SCOPED_TRACE(std::string(c.name) + " at BP " + std::to_string(bp));
            put_book_board(c.board);
            uint8_t cl = book_model::engine_rights(c.board.castling);
            uint16_t word = move_word(c.move);
            put_ds16(uint16_t(book_line_words + bp), word);
            // En passant depends on the move played one level earlier. Zero stands for no such
            // move here and also clears what the previous case left in this word.
            put_ds16(uint16_t(book_line_before + bp), c.previous ? move_word(c.previous) : 0);
            // The rights before the move are stored at the level as well as passed in CL, and CL
            // must equal them again after the unmake.
            ds8(uint16_t(book_start_rights + bp)) = cl;
            std::vector<uint8_t> before = ds_bytes(book_board, 64);
            routine_call in;
            in.eax = 0xABCD0000u | word;
            in.ecx = 0x0000A000u | cl;
            in.ebp = bp;
            routine_result r = call_routine(book_make_move, in);
            ASSERT_EQ(r.outcome, 0) << r.error;
            // The board after the move (a promotion gives a queen).
            rules_board expect = c.board;
            // A move word holds the from square in its low byte and the to square in its high
            // byte, six bits each.
            int from = word & 0x3F, to = (word >> 8) & 0x3F;
            packed_move m{uint8_t(from), uint8_t(to), uint8_t(c.promotion_target >= 0 ? queen : 0)};
            if (c.previous) {
                int pawn_square = (move_word(c.previous) >> 8) & 0x3F;
                // The capture lands behind the pawn that stepped twice. After d7d5 that pawn is on
                // 35 and White takes on 43 (d6); after e2e4 it is on 28 and Black takes on 20
                // (e3). The case picked out by name has a king move before it, so it gets no en
                // passant square. Renaming that case would break this comparison.
                expect.ep_square = std::strcmp(c.name, "pawn capture on the en passant rank") == 0
                                       ? -1
                                       : (pawn_square + (c.board.side ? 8 : -8));
            }
            rules_apply_move(expect, m);
            EXPECT_EQ(ds_bytes(book_board, 64), codes_of(expect));
            uint8_t rights = uint8_t(cl & castling_mask(from));
            // CL leaves with the reduced rights while CH, the side byte, is unchanged. The same
            // rights are stored for the level.
            EXPECT_EQ(r.cpu.ecx, 0x0000A000u | rights);
            EXPECT_EQ(ds8(uint16_t(book_level_rights + bp)), rights);
            EXPECT_EQ(r.cpu.eax, 0xABCD0000u | word);
            uint16_t dx = ds16(uint16_t(book_saved_dx + bp));
            // DX describes the move for the later unmake: the captured code in the low byte, the
            // kind of move in the high byte. It is saved at the level as well as returned.
            EXPECT_EQ(dx, r.cpu.edx & 0xFFFF);
            int target = c.promotion_target >= 0 ? c.promotion_target : to;
            uint8_t captured = before[size_t(target)];
            // An empty target with a previous move given marks en passant. The knight on d6 makes
            // the similar-looking pawn capture an ordinary one, which must get class 0.
            bool en_passant = c.previous && captured == 0;
            EXPECT_EQ(dx & 0xFF, captured);
            uint8_t cls = uint8_t(dx >> 8);
            std::string name = c.name;
            // The four castling cases are recognised by the word "side" in their names, so a new
            // case must not use that word for anything else.
            if (name.find("side") != std::string::npos) {
                EXPECT_EQ(cls, 0x30);
            } else if (en_passant) {
                // The expected class follows the parity of the from square: e5 is 36 and gives
                // 40h, d4 is 27 and gives 80h.
                EXPECT_EQ(cls, (from % 2 == 0) ? 0x40 : 0x80);
            } else if (c.promotion_target >= 0) {
                EXPECT_EQ(cls, c.board.side ? 0x07 : 0x0B);
            } else {
                // Ordinary moves may use the two lowest bits. Bits 2 and 3 have to be clear, as
                // they are set in the promotion classes 07h and 0Bh.
                EXPECT_TRUE(cls <= 0x0F && (cls & 0x0C) == 0) << int(cls);
            }
            if (name == "pawn capture on the en passant rank") {
                EXPECT_EQ(cls, 0);
            }

            // Taken back: the board and the rights as before.
            routine_call back;
            // The unmake gets the level and the new rights but neither the move nor DX, so it must
            // find both in the words kept for the level. It hands the move word back in AX.
            back.ebp = bp;
            back.ecx = r.cpu.ecx;
            routine_result u = call_routine(book_unmake_move, back);
            ASSERT_EQ(u.outcome, 0) << u.error;
            EXPECT_EQ(ds_bytes(book_board, 64), before);
            EXPECT_EQ(u.cpu.ecx & 0xFF, cl);
            EXPECT_EQ(u.cpu.eax & 0xFFFF, word);
        }
    }
}

// Runs the match on a prepared pair of positions. current() loads the position to look for,
// match() puts the book's position on the book board with its rights in CL and its move count,
// doubled, in BP. EAX and ECX must come back unchanged, so the answer is the carry flag and
// book_move_mask.
class BookMatch : public Engine {
protected:
    // The current position p on the engine and the book boards set up; then
    // book_board holds what the walk would have reached.
    void current(const rules_board& p) {
        place(p);
        // The position must be placed before this call, because the set-up copies the engine's
        // board. A failing ASSERT leaves this helper only; the test that called it goes on.
        ASSERT_EQ(call_routine(book_init_boards).outcome, 0);
    }
    routine_result match(const rules_board& book, uint8_t cl, uint16_t bp) {
        put_book_board(book);
        routine_call in;
        in.ecx = 0x0000A000u | cl;
        in.ebp = bp;
        in.eax = 0x4444;
        routine_result r = call_routine(book_match_position, in);
        EXPECT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(r.cpu.eax, 0x4444u);
        EXPECT_EQ(r.cpu.ecx, 0x0000A000u | cl);
        return r;
    }
    // Carry is bit 0 of the flags; clear means the positions match, set means they do not.
    static bool cf(const routine_result& r) { return r.cpu.eflags & 1; }
};

TEST_F(BookMatch, PlainMirroredSideAndRights) {
    const rules_board p = after_moves({"e2e4", "e7e5", "g1f3"});  // Black to move, 3 moves
    const uint8_t rights = 0x3C;
    current(p);
    // BP 6 stands for three book moves, after which Black is to move, as in p. A plain match
    // leaves the move mask at zero.
    routine_result r = match(p, rights, 6);
    EXPECT_FALSE(cf(r));
    EXPECT_EQ(ds16(book_move_mask), 0);
    r = match(p, rights, 4);  // an even count: White would be to move
    EXPECT_TRUE(cf(r));
    // 1Ch lacks the 20h bit that the position still has. Equal boards are not enough; the rights
    // have to agree too.
    r = match(p, 0x1C, 6);  // a right the position does not have
    EXPECT_TRUE(cf(r));

    // The colour mirror, reached after an even number of book moves.
    rules_board m = p;
    // XOR with 56 turns the rank over and keeps the file, so a1 (0) goes to a8 (56). The minus
    // sign exchanges the colours.
    for (int s = 0; s < 64; ++s)
        m.squares[s ^ 56] = int8_t(-p.squares[s]);
    m.side = 1;
    // A value the routine does not produce in these cases, so the mask checked below must have
    // been written by this call.
    put_ds16(book_move_mask, 0x1111);
    r = match(m, rights, 4);
    EXPECT_FALSE(cf(r));
    // Each byte is 38h, or 56, the same rank flip for the from and the to square of a move word.
    EXPECT_EQ(ds16(book_move_mask), 0x3838);
    // In the mirror the colours are exchanged, so the book line must have the opposite side to
    // move. Three moves make it Black in both, and the match fails.
    r = match(m, rights, 6);  // the same side to move: no match
    EXPECT_TRUE(cf(r));
    // Mirrored rights: the book's a1 and h1 bits are the position's a8 and h8.
    current(parse_fen("r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1"));
    // The book's 28h mirrors to 14h, which is what kq gives the current position. Passing 14h
    // unmirrored, as the next call does, has to fail.
    r = match(parse_fen("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1"), 0x28, 4);
    EXPECT_FALSE(cf(r));
    EXPECT_EQ(ds16(book_move_mask), 0x3838);
    r = match(parse_fen("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1"), 0x14, 4);
    EXPECT_TRUE(cf(r));
}

TEST_F(BookMatch, ResumeWordsRememberWhereTheBoardsDiffered) {
    const rules_board p = after_moves({"e2e4", "e7e5"});
    current(p);
    rules_board other = after_moves({"d2d4", "d7d5"});
    // The boards differ on the d and e files of ranks 2, 4, 5 and 7: the
    // plain word becomes the highest differing one.
    put_ds16(book_plain_resume, 0);
    // Both words start at zero, so non-zero values after the failed match show that the match
    // stored them.
    put_ds16(book_mirror_resume, 0);
    routine_result r = match(other, 0x3C, 4);
    EXPECT_TRUE(cf(r));
    uint16_t plain = ds16(book_plain_resume), mirror = ds16(book_mirror_resume);
    std::vector<uint8_t> a = codes_of(other), c = codes_of(p);
    int highest = -1;
    // Boards are compared two squares at a time from the top word down. Here the highest
    // difference is on e7 (52), empty in one board and a pawn in the other, so the word is 34h.
    for (int w = 0x3E; w >= 0 && highest < 0; w -= 2)
        if (a[w] != c[w] || a[w + 1] != c[w + 1])
            highest = w;
    EXPECT_EQ(plain, highest);
    EXPECT_NE(mirror, 0);
    // Failing again at the remembered word leaves both alone.
    r = match(other, 0x3C, 4);
    EXPECT_TRUE(cf(r));
    EXPECT_EQ(ds16(book_plain_resume), plain);
    EXPECT_EQ(ds16(book_mirror_resume), mirror);
    // A board equal at the remembered words but different elsewhere moves
    // the plain word to its own highest difference.
    rules_board near = p;
    near.squares[0] = 0;  // a1 empty: differs only in the word at 00h
    r = match(near, 0x3C, 4);
    EXPECT_TRUE(cf(r));
    // Zero is the real place of the difference here, the a1 and b1 word, and not a sign of
    // success. Carry alone tells the two apart.
    EXPECT_EQ(ds16(book_plain_resume), 0);
}

}  // namespace
