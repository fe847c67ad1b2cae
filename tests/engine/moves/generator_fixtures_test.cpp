// The resumable generators on small positions: the exact moves, resume IPs,
// flags and handed-out registers of each call, with every register the
// protocol does not keep clobbered at each resume.
#include "tests/engine/moves/moves_fixture.h"

namespace {

using namespace moves_test;

// Counts a1 as 0 and h8 as 63, so "e6" gives 4 + 8 * 5 = 44. The name is not checked; it must be a
// lower-case file letter and a rank digit.
int sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

// One expected stop of a generator. The tables list these in yield order, because the order of the
// moves is part of what is compared.
struct expected_yield {
    const char* from;
    const char* to;
    // 0 for a plain step, 0x41 for a pawn's double step, 0x40 for en passant, 0x01 for castling,
    // 0x80 for a push to the last rank. For a capture it varies with the piece taken: a black pawn
    // gives 0x22, but 0x24 when it stands on its seventh rank.
    uint8_t cl;
    // The address at which the next call continues. It pins down which branch produced the move,
    // so two generators with equal moves but different paths still compare unequal.
    uint16_t resume;
};

class Generators : public MovesTest {
protected:
    // Rebuilds the position from the FEN, which discards earlier edits to memory. Tests that patch
    // squares or lists call set_up once and then drive.
    generator_run run(resume_protocol p, uint16_t entry, const std::string& fen) {
        set_up(parse_fen(fen));
        return drive(p, entry, fen);
    }
    // Runs a generator to exhaustion on whatever position is in memory. The checks are non-fatal,
    // so the caller still gets the moves collected so far. Exhaustion has to show as CF = 1, and a
    // run must leave the data segment unwritten.
    generator_run drive(resume_protocol p, uint16_t entry, const std::string& what) {
        generator_run r = drive_generator(p, entry, ply0_call());
        EXPECT_EQ(r.error, "") << what;
        EXPECT_TRUE(r.exhausted) << what;
        EXPECT_EQ(r.last.cf, 1u) << what;
        if (!r.writes.empty())
            ADD_FAILURE() << what << ": the generator wrote DS:" << std::hex << r.writes.front();
        return r;
    }
    void expect(resume_protocol p, uint16_t entry, const std::string& fen,
                const std::vector<expected_yield>& want) {
        expect_yields(run(p, entry, fen), want, fen);
    }
    // The size check is fatal because the loop indexes r.moves by the length of want. It returns
    // from this helper alone, so a test that indexes the moves afterwards needs its own size
    // check.
    static void expect_yields(const generator_run& r, const std::vector<expected_yield>& want,
                              const std::string& what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(r.moves.size(), want.size()) << text_of(plain_moves(r));
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE("move " + std::to_string(i));
            EXPECT_EQ(r.moves[i].si, pointer_of(sq(want[i].from)));
            EXPECT_EQ(r.moves[i].di, pointer_of(sq(want[i].to)));
            EXPECT_EQ(r.moves[i].cl, want[i].cl);
            EXPECT_EQ(r.moves[i].resume, want[i].resume) << std::hex << r.moves[i].resume;
            EXPECT_EQ(r.moves[i].cpu.cf, 0u);
        }
    }
};

// A square pointer grows by 2 per file and 20h per rank, so a1 to c2 is 4 + 20h = 24h. In the rook
// position d7 is yielded and the rook behind it on d8 is not. The last yield of a bishop or a pawn
// resumes at 0x8043, as nothing of that piece is left to try.
TEST_F(Generators, CapturesSectionBySection) {
    // Knight in the corner: c2 (+24h) before b3 (+42h); the six other
    // targets are border bytes.
    expect(resume_protocol::captures, generate_captures, "7k/8/8/8/8/1p6/2p5/N6K w - - 0 1",
           {{"a1", "c2", 0x24, 0x805E}, {"a1", "b3", 0x22, 0x8068}});
    // Rook: only the first piece of a ray; the resumed call starts the next.
    expect(resume_protocol::captures, generate_captures, "3r3k/3q4/8/8/3R4/8/8/7K w - - 0 1",
           {{"d4", "d7", 0x2C, 0x8140}});
    // Bishop rays in order, then the king's targets in order.
    expect(resume_protocol::captures, generate_captures, "7k/8/8/1n3r2/8/3B4/2rKn3/8 w - - 0 1",
           {{"d3", "b5", 0x26, 0x80D3}, {"d3", "f5", 0x2A, 0x80E2}, {"d3", "e2", 0x26, 0x80F1},
            {"d3", "c2", 0x2A, 0x8043}, {"d2", "e2", 0x26, 0x824A}, {"d2", "c2", 0x2A, 0x824F}});
    // Queen: diagonals first, then the orthogonals.
    expect(resume_protocol::captures, generate_captures, "7k/8/3p4/8/2r1n3/3Q4/8/K7 w - - 0 1",
           {{"d3", "c4", 0x2A, 0x8171}, {"d3", "e4", 0x26, 0x8180}, {"d3", "d6", 0x22, 0x81CB}});
    // Black pawns: -1Eh (towards h) first.
    expect(resume_protocol::captures, generate_captures, "7k/8/8/2p5/1P1P4/8/8/K7 b - - 0 1",
           {{"c5", "d4", 0x12, 0x8019}, {"c5", "b4", 0x12, 0x8043}});
}

// The push to the last rank belongs to the captures generator although it takes nothing. It comes
// after both captures of the pawn and needs an empty square: with a knight on d8 the second
// position yields the two captures alone.
TEST_F(Generators, PawnsBeforePromotionCaptureThenPush) {
    generator_run r = run(resume_protocol::captures, generate_captures,
                          "2n1r2k/3P4/8/8/8/8/8/7K w - - 0 1");
    expect_yields(r, {{"d7", "c8", 0x26, 0x8001}, {"d7", "e8", 0x2A, 0x8006},
                      {"d7", "d8", 0x80, 0x8043}},
                  "white seventh rank");
    // expect_yields returns to this point even when its size check fails, so the count is checked
    // again before moves[2] is read.
    ASSERT_EQ(r.moves.size(), 3u);
    EXPECT_FALSE(r.moves[0].zf);  // a target test
    EXPECT_TRUE(r.moves[2].zf);   // the push compares with BH
    EXPECT_EQ(r.moves[0].bx, 0x22);  // the pawn's slot
    expect(resume_protocol::captures, generate_captures, "2nnr2k/3P4/8/8/8/8/8/7K w - - 0 1",
           {{"d7", "c8", 0x26, 0x8001}, {"d7", "e8", 0x2A, 0x8006}});
    // Black mirrors the order: the capture towards the h-file first, then the other one, then the
    // push to the empty f1.
    expect(resume_protocol::captures, generate_captures, "7k/8/8/8/8/8/5p2/K3R1N1 b - - 0 1",
           {{"f2", "g1", 0x16, 0x802C}, {"f2", "e1", 0x1A, 0x8031}, {"f2", "f1", 0x80, 0x8043}});
}

// The tail yields d5xe6 with resume address 0x828E, the same one generate_en_passant gives for a
// pawn on the lower file. It runs after the pieces have been tried, hence after the king's capture
// on e5.
TEST_F(Generators, CapturesEndWithTheEnPassantTail) {
    // Only a king and no capture: exhausted at once.
    expect(resume_protocol::captures, generate_captures, "7k/8/8/8/8/8/8/K7 w - - 0 1", {});
    // The king's capture, then the en passant capture of the pawn beside.
    expect(resume_protocol::captures, generate_captures, "7k/8/8/3Pp3/4K3/8/8/8 w - e6 0 1",
           {{"e4", "e5", 0x22, 0x8254}, {"d5", "e6", 0x40, 0x828E}});
    // Without the double step no en passant.
    expect(resume_protocol::captures, generate_captures, "7k/8/8/3Pp3/4K3/8/8/8 w - - 0 1",
           {{"e4", "e5", 0x22, 0x8254}});
}

TEST_F(Generators, CapturedPiecesAreSkipped) {
    set_up(parse_fen("k7/8/8/8/8/8/1n6/K2R4 b - - 0 1"));
    // The control run: b2xd1 must be found before the knight is removed, or the empty list below
    // would prove nothing.
    EXPECT_EQ(drive(resume_protocol::captures, generate_captures, "knight").moves.size(), 1u);
    // Taken as make_move leaves a captured piece: square and slot word 0.
    set_ds_word(pointer_of(sq("b2")), 0);
    // Black's slots start at 0x40 with two bytes each and the king comes first, so 0x42 is the
    // knight's.
    set_ds_word(uint16_t(piece_slot_squares + 0x42), 0);
    EXPECT_TRUE(drive(resume_protocol::captures, generate_captures, "knight taken").moves.empty());
    EXPECT_TRUE(drive(resume_protocol::quiet, generate_quiet_moves, "knight taken quiet").moves.size() ==
                3u);  // the king's a7, b8, b7
}

// The resume address tells from which side the capture came, not its place in the sequence: 0x828E
// for the pawn on the lower file, 0x8274 for the one on the higher file. With both present the
// lower file comes first, for White and Black alike.
TEST_F(Generators, EnPassantFromBothFiles) {
    const uint16_t ep = generate_en_passant;
    expect(resume_protocol::en_passant, ep, "7k/8/8/3PpP2/8/8/8/K7 w - e6 0 1",
           {{"d5", "e6", 0x40, 0x828E}, {"f5", "e6", 0x40, 0x8274}});
    expect(resume_protocol::en_passant, ep, "7k/8/8/4pP2/8/8/8/K7 w - e6 0 1",
           {{"f5", "e6", 0x40, 0x8274}});
    expect(resume_protocol::en_passant, ep, "7k/8/8/3NpB2/8/8/8/K7 w - e6 0 1", {});
    // On the a-file and the h-file there is one neighbour on the board; the other side must yield
    // nothing.
    expect(resume_protocol::en_passant, ep, "7k/8/8/pP6/8/8/8/K7 w - a6 0 1",
           {{"b5", "a6", 0x40, 0x8274}});
    expect(resume_protocol::en_passant, ep, "7k/8/8/6Pp/8/8/8/K7 w - h6 0 1",
           {{"g5", "h6", 0x40, 0x828E}});
    expect(resume_protocol::en_passant, ep, "k7/8/8/8/3pPp2/8/8/7K b - e3 0 1",
           {{"d4", "e3", 0x40, 0x828E}, {"f4", "e3", 0x40, 0x8274}});
    // Only the pawn code of kind 1 captures: another code on d5 does not.
    set_up(parse_fen("7k/8/8/3PpP2/8/8/8/K7 w - e6 0 1"));
    // Just the code bytes on the two squares change. The record of the double step stays, so the
    // empty result comes from the codes.
    set_ds_byte(pointer_of(sq("d5")), 0x10);
    set_ds_byte(pointer_of(sq("f5")), 0x14);
    EXPECT_TRUE(drive(resume_protocol::en_passant, ep, "other kinds").moves.empty());
}

// The pieces are taken from the end of the list down to the first position, where the king stands
// after set_up, so the king's steps close each table. The last step of a pawn, knight or king
// resumes at 0x831F, where the next piece is taken up.
TEST_F(Generators, QuietPawnsKnightsAndSliders) {
    const uint16_t q = generate_quiet_moves;
    expect(resume_protocol::quiet, q, "7k/8/8/8/8/8/4P3/K7 w - - 0 1",
           {{"e2", "e3", 0x00, 0x82CF}, {"e2", "e4", 0x41, 0x831F}, {"a1", "b1", 0, 0x8498},
            {"a1", "a2", 0, 0x84B2}, {"a1", "b2", 0, 0x84BF}});
    // A blocked push stops the double push too.
    expect(resume_protocol::quiet, q, "7k/8/8/8/8/4n3/4P3/K7 w - - 0 1",
           {{"a1", "b1", 0, 0x8498}, {"a1", "a2", 0, 0x84B2}, {"a1", "b2", 0, 0x84BF}});
    // The single push has its own resume address for each colour, 0x82CF for White and 0x82FB for
    // Black, while the double push shares 0x831F.
    expect(resume_protocol::quiet, q, "k7/4p3/8/8/8/8/8/7K b - - 0 1",
           {{"e7", "e6", 0x00, 0x82FB}, {"e7", "e5", 0x41, 0x831F}, {"a8", "b8", 0, 0x8498},
            {"a8", "b7", 0, 0x84D9}, {"a8", "a7", 0, 0x84E6}});
    // Knight: the last three targets in the order -24h, -3Eh, -42h.
    expect(resume_protocol::quiet, q, "7k/8/8/8/4N3/8/8/K7 w - - 0 1",
           {{"e4", "c5", 0, 0x834C}, {"e4", "g5", 0, 0x8359}, {"e4", "d6", 0, 0x8366},
            {"e4", "f6", 0, 0x8373}, {"e4", "g3", 0, 0x8380}, {"e4", "c3", 0, 0x839A},
            {"e4", "f2", 0, 0x838D}, {"e4", "d2", 0, 0x831F}, {"a1", "b1", 0, 0x8498},
            {"a1", "a2", 0, 0x84B2}, {"a1", "b2", 0, 0x84BF}});
    // Rook in the corner: b1..h1, then a2..a8.
    std::vector<expected_yield> rook;
    // The squares of one ray share a resume address, since the resumed call carries on along the
    // same ray. Even h1 has it: that the ray is finished shows only on the next call.
    for (const char* t : {"b1", "c1", "d1", "e1", "f1", "g1", "h1"})
        rook.push_back({"a1", t, 0, 0x83DA});
    for (const char* t : {"a2", "a3", "a4", "a5", "a6", "a7", "a8"})
        rook.push_back({"a1", t, 0, 0x83F0});
    // From g2 all eight king steps are on the board, each with its own resume address. The
    // addresses deduce as int in the pair, so the cast is needed to avoid a narrowing conversion
    // in the braces.
    for (auto [t, ip] : {std::pair{"h2", 0x8498}, {"f3", 0x84A5}, {"g3", 0x84B2}, {"h3", 0x84BF},
                         {"f2", 0x84CC}, {"h1", 0x84D9}, {"g1", 0x84E6}, {"f1", 0x831F}})
        rook.push_back({"g2", t, 0, uint16_t(ip)});
    expect(resume_protocol::quiet, q, "8/8/4k3/8/8/8/6K1/R7 w - - 0 1", rook);
    // Queen on d1: diagonals, then the orthogonals; a bishop stops after the
    // diagonals.
    std::vector<expected_yield> diagonals = {
        {"d1", "c2", 0, 0x83A9}, {"d1", "b3", 0, 0x83A9}, {"d1", "a4", 0, 0x83A9},
        {"d1", "e2", 0, 0x83B4}, {"d1", "f3", 0, 0x83B4}, {"d1", "g4", 0, 0x83B4},
        {"d1", "h5", 0, 0x83B4}};
    std::vector<expected_yield> king = {
        {"a1", "b1", 0, 0x8498}, {"a1", "a2", 0, 0x84B2}, {"a1", "b2", 0, 0x84BF}};
    std::vector<expected_yield> queen = diagonals;
    for (const char* t : {"e1", "f1", "g1", "h1"})
        queen.push_back({"d1", t, 0, 0x83DA});
    // Towards the a-file the ray ends at b1, before the own king on a1.
    for (const char* t : {"c1", "b1"})
        queen.push_back({"d1", t, 0, 0x83E5});
    for (const char* t : {"d2", "d3", "d4", "d5", "d6", "d7", "d8"})
        queen.push_back({"d1", t, 0, 0x83F0});
    queen.insert(queen.end(), king.begin(), king.end());
    expect(resume_protocol::quiet, q, "7k/8/8/8/8/8/8/K2Q4 w - - 0 1", queen);
    // The bishop uses the queen's diagonal code, so the same addresses are expected, and then goes
    // straight to the king.
    std::vector<expected_yield> bishop = diagonals;
    bishop.insert(bishop.end(), king.begin(), king.end());
    expect(resume_protocol::quiet, q, "7k/8/8/8/8/8/8/K2B4 w - - 0 1", bishop);
}

TEST_F(Generators, CastlingOnBothSidesThenTheKingSteps) {
    const uint16_t q = generate_quiet_moves;
    const std::vector<expected_yield> king = {
        {"e1", "g1", 0x01, 0x8457}, {"e1", "c1", 0x01, 0x848B}, {"e1", "f1", 0, 0x8498},
        {"e1", "d2", 0, 0x84A5},    {"e1", "e2", 0, 0x84B2},    {"e1", "f2", 0, 0x84BF},
        {"e1", "d1", 0, 0x84CC}};
    // Keeps the moves that start on e1, because the rooks of these positions yield quiet moves as
    // well.
    auto king_moves = [&](const std::string& fen) {
        generator_run r = run(resume_protocol::quiet, q, fen);
        std::vector<yielded_move> out;
        for (const yielded_move& m : r.moves)
            if (m.si == pointer_of(sq("e1")))
                out.push_back(m);
        return out;
    };
    std::vector<yielded_move> got = king_moves("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    ASSERT_EQ(got.size(), king.size());
    for (size_t i = 0; i < king.size(); ++i) {
        EXPECT_EQ(got[i].di, pointer_of(sq(king[i].to))) << i;
        EXPECT_EQ(got[i].cl, king[i].cl) << i;
        EXPECT_EQ(got[i].resume, king[i].resume) << i;
        EXPECT_TRUE(got[i].zf) << i;
    }
    // Writes one letter per castling move in yield order. Pointers grow with the file, so g1 lies
    // above e1 and gives "h", and c1 lies below it and gives "a".
    auto castles = [&](const std::string& fen) {
        std::string sides;
        for (const yielded_move& m : king_moves(fen))
            if (m.cl == 0x01)
                sides += m.di > m.si ? "h" : "a";
        return sides;
    };
    // The king does not cross b1, but the rook does, so a piece there rules out the a-side.
    EXPECT_EQ(castles("r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1"), "h");   // b1 occupied
    EXPECT_EQ(castles("r3kr2/8/8/8/8/8/8/R3K2R w KQq - 0 1"), "a");    // f1 attacked
    // The square passed, f1, is tested for attack but the target g1 is not. Whoever uses these
    // moves must still reject a king that arrives in check.
    EXPECT_EQ(castles("r3k1r1/8/8/8/8/8/8/R3K2R w KQq - 0 1"), "ha");  // g1 attacked: yielded
    EXPECT_EQ(castles("r3k2r/8/8/8/8/8/8/R3K2R w Q - 0 1"), "a");      // no h-side right
    EXPECT_EQ(castles("4k3/8/8/8/8/8/8/4K2R w - - 0 1"), "");
    // Black castles the same way from e8.
    generator_run black = run(resume_protocol::quiet, q, "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
    // king_moves looks at e1 and would drop Black's moves, so the castling moves are picked by CL
    // here.
    std::string sides;
    for (const yielded_move& m : black.moves)
        if (m.cl == 0x01)
            sides += m.di > m.si ? "h" : "a";
    EXPECT_EQ(sides, "ha");
}

TEST_F(Generators, QuietMovesFollowTheOrderCounters) {
    // Counters 0 (knight) and 5 (king) sort the knight to the first
    // position, so the king comes first; a captured piece at the first
    // position ends the generation without a move.
    set_up(parse_fen("7k/8/8/8/8/8/8/K6N w - - 0 1"));
    // White's entries start at 0x20 with two bytes each: the king's is 0x20, the knight's 0x22.
    set_ds_word(uint16_t(piece_order_counters + 0x20), 5);
    set_ds_word(uint16_t(piece_order_counters + 0x22), 0);
    ASSERT_EQ(call_routine(reorder_piece_lists, ply0_call()).outcome, 0);
    // The first position now names slot 0x22, the knight. The rest of the test depends on this
    // swap, so a failure stops it.
    ASSERT_EQ(ds16(uint16_t(piece_order_lists + 0x20)), 0x22);
    generator_run r = drive(resume_protocol::quiet, generate_quiet_moves, "king first");
    std::vector<plain_move> got = plain_moves(r);
    // Three king steps from a1 and two knight moves from h1, f2 and g3. The indices 0 and 3 below
    // are the first move of each piece.
    ASSERT_EQ(got.size(), 5u) << text_of(got);
    EXPECT_EQ(got[0].from, 0);
    EXPECT_EQ(got[3].from, 7);
    // BX holds the position in the order list, not the slot: after the swap the king is at 0x22
    // although its slot is 0x20.
    EXPECT_EQ(r.moves[0].bx, 0x22);  // the king's position
    EXPECT_EQ(r.moves[3].bx, 0x20);
    set_ds_word(pointer_of(7), 0);
    // The slot is still 0x22, whatever position the sort gave the knight.
    set_ds_word(uint16_t(piece_slot_squares + 0x22), 0);
    r = drive(resume_protocol::quiet, generate_quiet_moves, "knight taken");
    EXPECT_EQ(r.moves.size(), 3u);
}

// This generator tries the diagonal steps before the straight ones, unlike the quiet generator,
// and yields captures among them in step order. Own pieces on all three neighbours leave nothing
// to yield.
TEST_F(Generators, KingStepsHandBackTheCallersColour) {
    const uint16_t k = generate_king_steps;
    expect(resume_protocol::king_steps, k, "7k/8/8/8/8/8/8/K7 w - - 0 1",
           {{"a1", "b2", 0, 0x8BDB}, {"a1", "b1", 0, 0x8BEA}, {"a1", "a2", 0, 0x8BF4}});
    expect(resume_protocol::king_steps, k, "7k/8/8/8/8/8/PP6/KB6 w - - 0 1", {});
    generator_run r = run(resume_protocol::king_steps, k, "7k/8/8/8/8/8/1p6/K7 w - - 0 1");
    expect_yields(r, {{"a1", "b2", 0x24, 0x8BDB}, {"a1", "b1", 0, 0x8BEA},
                      {"a1", "a2", 0, 0x8BF4}},
                  "enemy pawn");
    // The capture on b2 and the two quiet steps return the same flags, so ZF does not tell them
    // apart here; CL does.
    for (const yielded_move& m : r.moves) {
        EXPECT_EQ(m.ch, 0xA0);
        EXPECT_FALSE(m.zf);
        EXPECT_TRUE(m.sf);
    }
    // The colour in CH and the king's square in SI must also be back after the final call, the one
    // that reports exhaustion.
    EXPECT_EQ(uint8_t(r.last.ecx >> 8), 0xA0);
    EXPECT_EQ(uint16_t(r.last.esi), pointer_of(0));
    // All eight steps from the middle, Black to move.
    expect(resume_protocol::king_steps, k, "8/8/8/3k4/8/8/8/K7 b - - 0 1",
           {{"d5", "c6", 0, 0x8BD6}, {"d5", "e6", 0, 0x8BDB}, {"d5", "e4", 0, 0x8BE0},
            {"d5", "c4", 0, 0x8BE5}, {"d5", "e5", 0, 0x8BEA}, {"d5", "c5", 0, 0x8BEF},
            {"d5", "d6", 0, 0x8BF4}, {"d5", "d4", 0, 0x8BF9}});
}

TEST_F(Generators, FlagsOfTheYields) {
    generator_run r = run(resume_protocol::quiet, generate_quiet_moves,
                          "7k/8/8/8/8/8/4P3/K7 w - - 0 1");
    for (const yielded_move& m : r.moves)
        EXPECT_TRUE(m.zf);
    // This position has real captures only. A promotion push from the same generator would return
    // ZF set, as the pawn test shows.
    r = run(resume_protocol::captures, generate_captures, "7k/8/8/1n3r2/8/3B4/2rKn3/8 w - - 0 1");
    for (const yielded_move& m : r.moves) {
        EXPECT_FALSE(m.zf);
        EXPECT_EQ(m.cpu.of, 0u);
    }
}

}  // namespace
