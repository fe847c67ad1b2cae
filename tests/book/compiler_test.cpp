// The book compiler: both input formats, their errors and cuts, the merge
// of transpositions and colour mirrors, the emission order, the size bound,
// and the shipped lines. Books are read back through the probe model.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "image/book/book_check.h"
#include "image/book/book_compiler.h"
#include "image/book/book_model.h"
#include "rules/rules.h"
#include "tests/support/uci_moves.h"

namespace {

// Flags in the low byte of a book word, above the six bits of the from square: the last move of
// its list, and a move with no list of its own below it.
constexpr uint16_t last = 0x40, leaf = 0x80;

// From square in the low byte, to square in the high byte: e2e4 is 12 + 256 * 28 = 7180. The flags
// and the attribute are left at zero for the tests to add.
uint16_t mv(const std::string& uci) {
    return uint16_t((uci[0] - 'a') + 8 * (uci[1] - '1') + 256 * ((uci[2] - 'a') + 8 * (uci[3] - '1')));
}

// The format also picks the source name, which the expected error texts begin with. With plies 0 a
// PGN run stops at 20 plies, as the count in the ply-limit test shows.
book::result compile(const std::string& text, book::input_format f = book::input_format::lines,
                     int plies = 0) {
    book::options o;
    o.format = f;
    o.plies = plies;
    return book::compile(text, f == book::input_format::pgn ? "games.pgn" : "test.txt", o);
}

// The candidates the model finds for the position after moves, as
// "e2e4:0" texts.
std::vector<std::string> offered(const std::vector<uint16_t>& words,
                                 const std::vector<std::string>& moves) {
    // The probe is given a position and not a path, so a test can ask for a position by any order
    // of moves that reaches it.
    book_model::probe_result r = book_model::probe(
        {words.data(), words.size()}, book_model::from_rules(after_moves(moves)));
    std::vector<std::string> out;
    for (size_t i = 0; i < r.moves.size(); ++i) {
        // The masks drop the flags and attribute bits, so 7180 reads back as e2e4 whatever stands
        // in bits 6, 7, 14 and 15. The attribute comes from scores, which runs parallel to moves.
        uint16_t m = r.moves[i];
        std::string t = {char('a' + (m & 7)), char('1' + ((m >> 3) & 7)),
                         char('a' + ((m >> 8) & 7)), char('1' + ((m >> 11) & 7))};
        out.push_back(t + ":" + std::to_string(r.scores[i]));
    }
    return out;
}

using texts = std::vector<std::string>;

// ---- the line format ---------------------------------------------------------

TEST(LineFormat, AttributesCommentsAndBlankLines) {
    // d2d4 comes second in the input yet first in the words, because attribute 0 goes ahead of
    // attribute 1.
    book::result r = compile("e2e4:1 e7e5   # a comment\n\n   # only a comment\nd2d4\n");
    ASSERT_TRUE(r.ok) << r.error;
    // Attribute 0 first; a move whose position has no moves is a leaf; the
    // last of each list carries bit 6; the attribute stands in bits 14-15.
    EXPECT_EQ(r.words, (std::vector<uint16_t>{uint16_t(mv("d2d4") | leaf),
                                              uint16_t(mv("e2e4") | last | 0x4000),
                                              uint16_t(mv("e7e5") | last | leaf)}));
    // The blank line and the comment line are not counted. The two positions are those that have
    // moves: the start and the one after e2e4.
    EXPECT_EQ(r.rep.lines_read, 2);
    EXPECT_EQ(r.rep.positions, 2);
    EXPECT_EQ(r.rep.words, 3u);
    EXPECT_EQ(r.rep.deepest_nesting, 2);
}

TEST(LineFormat, EachErrorNamesItsPlace) {
    struct error_case {
        std::string text, error;
    } cases[] = {
        {"e2e4 e7e5\ne2e5\n", "test.txt:2: e2e5: illegal move"},
        {"e2e4 e7x5\n", "test.txt:1: e7x5: malformed move"},
        {"e2e4:7\n", "test.txt:1: e2e4:7: malformed move"},
        {"e2e4: e7e5\n", "test.txt:1: e2e4:: malformed move"},
        {"e2\n", "test.txt:1: e2: malformed move"},
        {"a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6 b7a8q\n",
         "test.txt:1: b7a8q: promotion (the book holds none)"},
        {"a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6 b7a8\n",
         "test.txt:1: b7a8: promotion (the book holds none)"},
        {"e2e4 a7a6 e4e5 d7d5 e5d6\n", "test.txt:1: e5d6: en passant capture (the book holds none)"},
        {"e2e4:1\n# between\ne2e4:0\n", "test.txt:3: e2e4:0: conflicting attributes 1 and 0"},
        // The same move of one position reached as its colour mirror.
        {"e2e3 e7e5 e3e4 g8f6:1\ne2e4 e7e5 g1f3\n",
         "test.txt:2: g1f3: conflicting attributes 1 and 0"},
        {"", "test.txt: no move from the start position"},
    };
    for (const error_case& c : cases) {
        book::result r = compile(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
        // A failed compile hands back no words, so a partial book cannot be taken for a good one.
        EXPECT_TRUE(r.words.empty());
    }
    // More moves in one position than the engine's list holds.
    book::options o;
    o.max_moves = 3;
    book::result r = book::compile("e2e4\nd2d4\nc2c4\ng1f3\n", "test.txt", o);
    EXPECT_EQ(r.error, "test.txt:4: g1f3: more than 3 moves in one position");
}

TEST(LineFormat, CutsAreWarnings) {
    // The ply limit.
    book::result r = compile("e2e4 e7e5 g1f3 b8c6 f1b5 a7a6\n", book::input_format::lines, 4);
    // Two moves lie beyond the limit of 4, but the line counts as one cut with one warning, which
    // names the first dropped move, f1b5.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.rep.cut_plies, 1);
    ASSERT_EQ(r.rep.warnings.size(), 1u);
    EXPECT_EQ(r.rep.warnings[0], "test.txt:1: f1b5: line cut after 4 plies");
    EXPECT_EQ(offered(r.words, {"e2e4", "e7e5", "g1f3", "b8c6"}), texts{});
    // A rook taken on its corner while it may still castle: the capture is
    // a leaf, still offered in its parent, and the line ends after it.
    r = compile("g2g3 b7b6 f1g2 e7e6 g2a8 d8h4\ng2g3 b7b6 f1g2 d7d6 g2a8 d8d7\n");
    ASSERT_TRUE(r.ok) << r.error;
    // Both lines are cut at g2a8, the first losing d8h4 and the second d8d7, so the counter goes
    // up once per line.
    EXPECT_EQ(r.rep.cut_rook_capture, 2);
    EXPECT_EQ(offered(r.words, {"g2g3", "b7b6", "f1g2", "e7e6"}), texts{"g2a8:0"});
    EXPECT_EQ(offered(r.words, {"g2g3", "b7b6", "f1g2", "e7e6", "g2a8"}), texts{});
    // Once that right is gone the capture is an ordinary move.
    r = compile("g2g3 b7b6 f1g2 a7a5 g1h3 a8a7 e1g1 a7a8 g2a8 c8b7\n");
    ASSERT_TRUE(r.ok) << r.error;
    // Here a8a7 has given up the right for good. The rook's return to a8 does not restore it, so
    // c8b7 after the capture is kept.
    EXPECT_EQ(r.rep.cut_rook_capture, 0);
    EXPECT_EQ(offered(r.words, {"g2g3", "b7b6", "f1g2", "a7a5", "g1h3", "a8a7", "e1g1", "a7a8",
                                "g2a8"}),
              texts{"c8b7:0"});
}

// ---- emission -------------------------------------------------------------------------

TEST(Emission, ATranspositionIsExpandedOnceAndLeafElsewhere) {
    book::result r = compile("g1f3 g8f6 c2c4 e7e6\nc2c4 g8f6 g1f3 b7b6\n");
    ASSERT_TRUE(r.ok) << r.error;
    // The words run depth first: a move is followed by the list of its replies, and its next
    // sibling comes after that whole subtree. The shared position is written out under the first
    // route with the replies of both lines, e7e6 and b7b6; on the second route g1f3 ends as a
    // leaf.
    EXPECT_EQ(r.words,
              (std::vector<uint16_t>{mv("g1f3"), uint16_t(mv("g8f6") | last),
                                     uint16_t(mv("c2c4") | last), uint16_t(mv("e7e6") | leaf),
                                     uint16_t(mv("b7b6") | last | leaf), uint16_t(mv("c2c4") | last),
                                     uint16_t(mv("g8f6") | last),
                                     uint16_t(mv("g1f3") | last | leaf)}));
    // Asked by the second route, whose own word is a leaf, the probe still finds the replies
    // stored under the first.
    EXPECT_EQ(offered(r.words, {"c2c4", "g8f6", "g1f3"}), (texts{"e7e6:0", "b7b6:0"}));
}

TEST(Emission, ExpansionAtTheShortestDistance) {
    // 1.e3 e6 2.e4 e5 reaches the position of 1.e4 e5 two plies later: the
    // first occurrence in the book is a leaf, the one at distance 2 holds
    // the moves.
    book::result r = compile("e2e3 e7e6 e3e4 e6e5 g1f3\ne2e4 e7e5 b1c3\n");
    ASSERT_TRUE(r.ok) << r.error;
    // Word 3 is e6e5 because the e2e3 line appears first and each move in it has a single reply.
    // Played through rules_apply_move, e7e5 leaves en passant square 44 and e6e5 leaves -1, so the
    // merge also shows that this difference does not keep the positions apart.
    EXPECT_EQ(r.words[3], uint16_t(mv("e6e5") | last | leaf));
    EXPECT_EQ(offered(r.words, {"e2e3", "e7e6", "e3e4", "e6e5"}), (texts{"g1f3:0", "b1c3:0"}));
    EXPECT_EQ(offered(r.words, {"e2e4", "e7e5"}), (texts{"g1f3:0", "b1c3:0"}));
    // A repetition of the start position is a leaf too.
    r = compile("g1f3 g8f6 f3g1 f6g8 e2e4\n");
    ASSERT_TRUE(r.ok) << r.error;
    // Five words for five moves: e2e4 is not stored under f6g8 but joins g1f3 in the list of the
    // start position.
    ASSERT_EQ(r.words.size(), 5u);
    EXPECT_EQ(r.words[3], uint16_t(mv("f6g8") | last | leaf));
    EXPECT_EQ(offered(r.words, {}), (texts{"g1f3:0", "e2e4:0"}));
}

TEST(Emission, AColourMirrorIsOnePosition) {
    // After 1.e3 e5 2.e4 Black is to move in the colour mirror of 1.e4 e5.
    book::result r = compile("e2e4 e7e5 g1f3\ne2e3 e7e5 e3e4 b8c6\n");
    ASSERT_TRUE(r.ok) << r.error;
    // Mirroring flips the rank, which is an exclusive or with 56: b8c6 is 57 to 42 and becomes 1
    // to 18, b1c3. The move given for Black in one line is therefore offered to White in the
    // other.
    EXPECT_EQ(offered(r.words, {"e2e4", "e7e5"}), (texts{"g1f3:0", "b1c3:0"}));
    // The same stored list is turned back for Black, so g1f3 comes out as g8f6.
    EXPECT_EQ(offered(r.words, {"e2e3", "e7e5", "e3e4"}), (texts{"g8f6:0", "b8c6:0"}));
    EXPECT_EQ(r.rep.positions, 5);  // the start, 1.e4, 1.e3, 1.e3 e5 and the merged one
}

TEST(Emission, OrderIsAttributeThenCountThenFirstAppearance) {
    // Attributes rank in the order 0, 3, 1, 2 and not by number. Within attribute 0 the counts 3,
    // 2 and 1 put e2e4 before d2d4 and c2c4, against their order in the input.
    book::result r = compile("a2a3:2\nb2b3:1\ng2g3:3\nc2c4\nd2d4\nd2d4\ne2e4\ne2e4\ne2e4\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(offered(r.words, {}), (texts{"e2e4:0", "d2d4:0", "c2c4:0", "g2g3:3", "b2b3:1",
                                           "a2a3:2"}));
}

TEST(Emission, EveryLineIsOfferedPlyByPlyAndTheSameInputGivesTheSameBytes) {
    std::string text =
        "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6\n"
        "e2e4 c7c5 g1f3 b8c6 d2d4 c5d4 f3d4 g7g6:1 c2c4 f8g7\n"
        "d2d4 g8f6 c2c4 e7e6 b1c3 f8b4 e2e3 e8g8 f1d3 d7d5 g1f3 c7c5 e1g1 b8c6\n"
        "e2e3 e7e5 d2d4 e5d4 e3d4 d7d5 g1f3 g8f6 f1d3 f8d6 e1g1 e8g8\n"
        "g1f3 d7d5 g2g3 g8f6 f1g2 c7c6 e1g1 c8g4:1\n";
    book::result r = compile(text);
    ASSERT_TRUE(r.ok) << r.error;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream tokens(line);
        std::string t;
        std::vector<std::string> played;
        // Each token is looked up before it is played, so a word lost at some depth shows at that
        // very ply. A token such as g7g6:1 splits into the move and the digit after the colon; a
        // bare move stands for attribute 0.
        while (tokens >> t) {
            std::string move = t.substr(0, 4);
            std::string attribute = t.size() > 4 ? t.substr(5) : "0";
            texts o = offered(r.words, played);
            EXPECT_NE(std::find(o.begin(), o.end(), move + ":" + attribute), o.end())
                << line << " at " << move;
            played.push_back(move);
        }
    }
    // A second compile must agree word for word, so the output may not depend on anything but the
    // input.
    EXPECT_EQ(compile(text).words, r.words);
}

TEST(Emission, ABookLargerThanTheRegionIsRefused) {
    // The generator has a fixed seed and its sequence is set by the standard, so the text is the
    // same on each run. 2000 lines of up to 24 plies give at most 48000 moves, and enough of them
    // must stay distinct to pass the limit of 32768.
    std::mt19937 rng(7);
    std::string text;
    for (int line = 0; line < 2000; ++line) {
        rules_board b = rules_start_board();
        for (int ply = 0; ply < 24; ++ply) {
            packed_move legal[rules_legal_capacity];
            int n = rules_generate_legal(b, legal);
            std::vector<packed_move> quiet;  // no captures, promotions or en passant
            // The line format refuses promotions and en passant captures with an error of its own,
            // which would come in place of the size error. Leaving out captures also keeps lines
            // from being cut at a rook's corner.
            for (int i = 0; i < n; ++i)
                if (b.squares[legal[i].to] == 0 && !legal[i].promotion && legal[i].to != b.ep_square)
                    quiet.push_back(legal[i]);
            // A position without a quiet move ends this line early; the text up to there is still
            // used.
            if (quiet.empty())
                break;
            packed_move m = quiet[rng() % quiet.size()];
            char t[8];
            format_uci_move(m, t);
            text += std::string(ply ? " " : "") + t;
            rules_apply_move(b, m);
        }
        text += "\n";
    }
    book::options o;
    o.self_check = false;
    book::result r = book::compile(text, "big.txt", o);
    ASSERT_FALSE(r.ok);
    // rfind with position 0 tests only the beginning of the text. The needed size is left open,
    // while the bound and the two options that shrink a book must be named.
    EXPECT_EQ(r.error.rfind("big.txt: the book needs ", 0), 0u) << r.error;
    EXPECT_NE(r.error.find("more than 32768"), std::string::npos);
    EXPECT_NE(r.error.find("--plies"), std::string::npos);
    EXPECT_NE(r.error.find("--min-games"), std::string::npos);
}

// The self-check against the probe model refuses books that break what the
// walk needs.
TEST(SelfCheck, RefusesBrokenBooks) {
    // The five words are e2e4, e7e5, g1f3, d2d4 and d7d5, and the broken copies below rely on
    // these places.
    book::result r = compile("e2e4 e7e5 g1f3\nd2d4 d7d5\n");
    ASSERT_TRUE(r.ok) << r.error;
    rules_board e4 = after_moves({"e2e4"});
    // The lambda reads the old e4 while building the new board, as the assignment happens only
    // after it returns. Squares change rank through s ^ 56, so e4, 28, goes to e5, 36, and the
    // negated value changes the colour. All four castling rights still stand, so 15 needs no
    // swapping.
    e4 = [&] {  // the colour mirror of 1.e4: White to move
        rules_board m{};
        for (int s = 0; s < 64; ++s)
            m.squares[s ^ 56] = int8_t(-e4.squares[s]);
        m.side = 1;
        m.castling = 15;
        m.ep_square = -1;
        return m;
    }();
    // Positions are given with White to move, hence the mirrored board. 0x3838 flips the rank of
    // both squares in one step, turning e7e5 into e2e4.
    const std::vector<book::expected_position> expected = {
        {rules_start_board(), {{mv("e2e4"), 0}, {mv("d2d4"), 0}}},
        {e4, {{uint16_t(mv("e7e5") ^ 0x3838), 0}}},
    };
    std::string failure;
    // The intact words must pass first, or the refusals below would prove nothing.
    EXPECT_TRUE(book::self_check(r.words, expected, 60, &failure)) << failure;
    struct broken {
        const char* what;
        std::vector<uint16_t> words;
    };
    std::vector<broken> cases;
    cases.push_back({"an attribute changed", r.words});
    // e2e4 now reads as attribute 1 where 0 is expected.
    cases.back().words[0] |= 0x4000;
    cases.push_back({"a leaf bit lost", r.words});
    // Word 4 is d7d5, the end of the book. Without the leaf bit it announces a list of replies,
    // but no words follow.
    cases.back().words[4] &= uint16_t(~leaf);
    cases.push_back({"an illegal move", r.words});
    // The flags stay right and only the squares change: no black piece can go from e7 to e4 in one
    // move.
    cases.back().words[1] = uint16_t(mv("e7e4") | last);
    cases.push_back({"a last-sibling bit lost", r.words});
    // The final list then has no end mark, so reading on would run past the words.
    cases.back().words.back() &= uint16_t(~last);
    for (const broken& b : cases) {
        // Cleared each time so that a message from an earlier case cannot satisfy the check that
        // this one has set its own.
        failure.clear();
        EXPECT_FALSE(book::self_check(b.words, expected, 60, &failure)) << b.what;
        EXPECT_FALSE(failure.empty()) << b.what;
    }
}

// ---- PGN --------------------------------------------------------------------------------

TEST(Pgn, TagsSetUpGamesAnnotationsAndCounts) {
    // The first game has a bracket inside a quoted tag value, which must not close the tag. The
    // second starts from a set-up position, so its moves do not belong to the start position.
    const std::string games =
        "[Event \"one\"]\n[Site \"a ] b\"]\n\n1. e4? e5 2. Nf3 $2 Nc6 1-0\n\n"
        "[Event \"two\"]\n[FEN \"8/8/8/8/8/8/8/K1k5 w - - 0 1\"]\n[SetUp \"1\"]\n\n1. Kb2 *\n\n"
        "[Event \"three\"]\n1. d4 d5 0-1\n"
        "[Event \"four\"]\n1. d4 Nf6 1/2-1/2\n"
        "[Event \"five\"]\n1. e4 e5 2. Nf3 Nc6 *\n";
    book::result r = compile(games, book::input_format::pgn);
    ASSERT_TRUE(r.ok) << r.error;
    // A skipped game still counts as read.
    EXPECT_EQ(r.rep.games_read, 5);
    EXPECT_EQ(r.rep.games_skipped, 1);
    // Attribute 2 wins over the others; two games each for d4 and e4.
    EXPECT_EQ(offered(r.words, {}), (texts{"d2d4:0", "e2e4:2"}));
    // Each reply comes from one game, so first appearance decides. Both games count, whatever
    // their result.
    EXPECT_EQ(offered(r.words, {"d2d4"}), (texts{"d7d5:0", "g8f6:0"}));
    // The mark on Nf3 is the numeric form $2 and gives the same attribute as the question mark on
    // e4.
    EXPECT_EQ(offered(r.words, {"e2e4", "e7e5"}), (texts{"g1f3:2"}));
    EXPECT_EQ(offered(r.words, {"e2e4", "e7e5", "g1f3"}), (texts{"b8c6:0"}));
}

TEST(Pgn, SanFormsAndVariations) {
    // The brace comment holds an opening bracket and the semicolon comment a closing one; neither
    // may open or close a variation. Castling is written with zeros once and with letters once.
    const std::string game =
        "1. e4 e5 2. Nf3 Nc6 {a comment (with a bracket} 3. Bb5 a6 ; to the end of the line )\n"
        "4. Ba4 Nf6 5. 0-0 Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O 9. h3 Nb8 10. d4 Nbd7 $1\n"
        "11. Nbd2 Bb7 12. Bc2 Re8 13. Nf1 Bf8 14. Ng3 g6 15. a4 c5 16. d5 c4 17. Bg5 h6 "
        "18. Be3 Nc5 19. Qd2 h5 20. Bg5 Be7 *\n";
    // The game has exactly 40 plies, so this limit lets it through whole where the default would
    // cut it at 20.
    book::result r = compile(game, book::input_format::pgn, 40);
    ASSERT_TRUE(r.ok) << r.error;
    // A misread move would end its line quietly and compile would still succeed, so the counters
    // have to be checked as well.
    EXPECT_EQ(r.rep.ended_illegal + r.rep.ended_ambiguous + r.rep.ended_unreadable, 0);
    EXPECT_EQ(offered(r.words, {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6",
                                "e1g1", "f8e7", "f1e1", "b7b5", "a4b3", "d7d6", "c2c3", "e8g8",
                                "h2h3", "c6b8", "d2d4"}),
              texts{"b8d7:0"});

    // Disambiguation by rank and by square, castling long, checks, mates,
    // a suffix annotation.
    r = compile("1. a4 h6 2. h4 g6 3. Rh3 f6 4. Rha3 e6 5. R3a2 d6 6. Ra2a3 c6 *\n"
                "1. e4 f6 2. Qh5+ g6 3. Qxg6+?? hxg6 *\n"
                "1. f3 e5 2. g4 Qh4# 0-1\n"
                "1. d4 d5 2. Nc3 Nc6 3. Bf4 Bf5 4. Qd2 Qd7 5. O-O-O O-O-O *\n",
                book::input_format::pgn, 40);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.rep.ended_illegal + r.rep.ended_ambiguous + r.rep.ended_unreadable, 0);
    const std::vector<std::string> rooks = {"a2a4", "h7h6", "h2h4", "g7g6", "h1h3", "f7f6",
                                            "h3a3", "e7e6"};
    // The rooks stand on a1 and a3 and both reach a2, so R3a2 can be told apart only by rank.
    EXPECT_EQ(offered(r.words, rooks), texts{"a3a2:0"});
    std::vector<std::string> rooks2 = rooks;
    rooks2.insert(rooks2.end(), {"a3a2", "d7d6"});
    // Ra2a3 gives the full from square and must be read as a move of the rook now on a2.
    EXPECT_EQ(offered(r.words, rooks2), texts{"a2a3:0"});
    EXPECT_EQ(offered(r.words, {"e2e4", "f7f6"}), texts{"d1h5:0"});
    EXPECT_EQ(offered(r.words, {"e2e4", "f7f6", "d1h5", "g7g6"}), texts{"h5g6:2"});
    EXPECT_EQ(offered(r.words, {"f2f3", "e7e5", "g2g4"}), texts{"d8h4:0"});
    const std::vector<std::string> long_castles = {"d2d4", "d7d5", "b1c3", "b8c6",
                                                   "c1f4", "c8f5", "d1d2", "d8d7"};
    // Castling is stored as the king's own two-square move, from e1 to c1.
    EXPECT_EQ(offered(r.words, long_castles), texts{"e1c1:0"});
    std::vector<std::string> black_castles = long_castles;
    black_castles.push_back("e1c1");
    EXPECT_EQ(offered(r.words, black_castles), texts{"e8c8:0"});

    // Variations, nested: each an alternative from the position before the
    // move it replaces.
    r = compile("1. e4 e5 (1... c5 2. Nf3 (2. c3 d5) d6) (1... e6) 2. Nf3 Nc6 *\n",
                book::input_format::pgn);
    ASSERT_TRUE(r.ok) << r.error;
    // The main move and both variations share one list, in the order in which they appear in the
    // text.
    EXPECT_EQ(offered(r.words, {"e2e4"}), (texts{"e7e5:0", "c7c5:0", "e7e6:0"}));
    EXPECT_EQ(offered(r.words, {"e2e4", "c7c5"}), (texts{"g1f3:0", "c2c3:0"}));
    // d6 follows the closing bracket of the inner variation, so it continues from Nf3 and not from
    // c3.
    EXPECT_EQ(offered(r.words, {"e2e4", "c7c5", "g1f3"}), texts{"d7d6:0"});
    EXPECT_EQ(offered(r.words, {"e2e4", "c7c5", "c2c3"}), texts{"d7d5:0"});
    // After the variations close, the main line goes on from 1.e4 e5 as if they had not been
    // there.
    EXPECT_EQ(offered(r.words, {"e2e4", "e7e5", "g1f3"}), texts{"b8c6:0"});

    // A variation of a move that ended its line, and one behind an illegal
    // move, which has no known position.
    r = compile("1. g3 b6 2. Bg2 e6 3. Bxa8 (3. Nf3 Nf6) Bc5 4. e3 "
                "(4. Kxe7 Nc6) (4. d4 Bd6) *\n",
                book::input_format::pgn);
    ASSERT_TRUE(r.ok) << r.error;
    // Only the main line is cut, at Bxa8. Its variation starts before that move, so it is kept
    // with its reply.
    EXPECT_EQ(r.rep.cut_rook_capture, 1);
    EXPECT_EQ(offered(r.words, {"g2g3", "b7b6", "f1g2", "e7e6"}), (texts{"g2a8:0", "g1f3:0"}));
    EXPECT_EQ(offered(r.words, {"g2g3", "b7b6", "f1g2", "e7e6", "g1f3"}), texts{"g8f6:0"});
    // Bc5 and all that follows it, the variation with d4 included, lies behind the cut and leaves
    // nothing here.
    EXPECT_EQ(offered(r.words, {"g2g3", "b7b6", "f1g2", "e7e6", "g2a8"}), texts{});
}

TEST(Pgn, BadMovesPromotionsAndEnPassantEndTheLine) {
    struct end_case {
        std::string game;
        std::vector<std::string> last_position;  // where the line's last move was offered
        std::string last_move;
        // A pointer to member lets one loop check a different counter in each case.
        int book::report::*counter;
    };
    using book::report;
    // In PGN input a bad move is no error: the line is kept up to the move before it. Ne2 is
    // ambiguous because the knights on c3 and g1 both reach e2, and a promotion is recognised with
    // or without the equals sign.
    const end_case cases[] = {
        {"1. e4 e5 2. Ke3 Nc6 *", {"e2e4"}, "e7e5:0", &report::ended_illegal},
        {"1. e4 e5 2. Nc3 Nc6 3. Ne2 Nf6 *", {"e2e4", "e7e5", "b1c3"}, "b8c6:0",
         &report::ended_ambiguous},
        {"1. e4 e5 2. Zz9 Nc6 *", {"e2e4"}, "e7e5:0", &report::ended_unreadable},
        {"1. a4 b5 2. axb5 a6 3. bxa6 Bb7 4. axb7 Nc6 5. bxa8=Q Qxa8 *",
         {"a2a4", "b7b5", "a4b5", "a7a6", "b5a6", "c8b7", "a6b7"}, "b8c6:0",
         &report::ended_promotion},
        {"1. a4 b5 2. axb5 a6 3. bxa6 Bb7 4. axb7 Nc6 5. bxa8Q *",
         {"a2a4", "b7b5", "a4b5", "a7a6", "b5a6", "c8b7", "a6b7"}, "b8c6:0",
         &report::ended_promotion},
        {"1. e4 a6 2. e5 d5 3. exd6 exd6 *", {"e2e4", "a7a6", "e4e5"}, "d7d5:0",
         &report::ended_en_passant},
    };
    for (const end_case& c : cases) {
        book::result r = compile(c.game, book::input_format::pgn);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.rep.*c.counter, 1) << c.game;
        EXPECT_EQ(offered(r.words, c.last_position), texts{c.last_move}) << c.game;
        // One move further nothing may be offered, so neither the bad move nor the moves after it
        // were stored.
        std::vector<std::string> beyond = c.last_position;
        beyond.push_back(c.last_move.substr(0, 4));
        EXPECT_EQ(offered(r.words, beyond), texts{}) << c.game;
    }
}

TEST(Pgn, PliesMinGamesAndTheLimitOfTheList) {
    // Each of the three equal games has 11 full moves, 22 plies, so each is cut once at the limit
    // of 20.
    std::string games;
    for (int i = 0; i < 3; ++i)
        games += "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 "
                 "8. c3 O-O 9. h3 Nb8 10. d4 Nbd7 11. Nbd2 Bb7 *\n";
    games += "1. d4 d5 *\n";
    book::result r = compile(games, book::input_format::pgn);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.rep.cut_plies, 3);  // 20 plies by default
    EXPECT_EQ(r.rep.deepest_nesting, 20);
    book::options o;
    o.format = book::input_format::pgn;
    o.min_games = 2;
    r = book::compile(games, "games.pgn", o);
    ASSERT_TRUE(r.ok) << r.error;
    // The two dropped moves are d2d4 and its reply d7d5, each seen in a single game; the e4 moves
    // were seen in three.
    EXPECT_EQ(r.rep.dropped_min_games, 2);
    EXPECT_EQ(offered(r.words, {}), texts{"e2e4:0"});
    o.min_games = 1;
    o.max_moves = 1;
    r = book::compile(games, "games.pgn", o);
    ASSERT_TRUE(r.ok) << r.error;
    // With room for one move, e2e4 stays because its count of 3 beats the single d2d4. The surplus
    // move is dropped and counted, and the compile still succeeds.
    EXPECT_EQ(r.rep.dropped_beyond_limit, 1);
    EXPECT_EQ(offered(r.words, {}), texts{"e2e4:0"});
    // A limit of 61 plies is refused outright rather than lowered to one that is allowed.
    o.plies = 61;
    EXPECT_FALSE(book::compile(games, "games.pgn", o).ok);
}

// ---- the shipped lines ------------------------------------------------------------------

TEST(ShippedLines, SoundAndComplete) {
    book::options o;
    book::result r = book::compile(book::shipped_lines, book::shipped_lines_name, o);
    ASSERT_TRUE(r.ok) << r.error;
    // The shipped lines must fit as written, with no move lost to either cut.
    EXPECT_EQ(r.rep.cut_plies + r.rep.cut_rook_capture, 0);
    EXPECT_LT(r.words.size(), 8192u);
    EXPECT_GE(r.rep.lines_read, 300);
    // Every line 10 to 16 plies.
    std::istringstream in(book::shipped_lines);
    std::string line;
    while (std::getline(in, line)) {
        // Without a # find returns npos and substr keeps the whole line. Comment and blank lines
        // leave no tokens and are skipped below.
        std::istringstream tokens(line.substr(0, line.find('#')));
        std::string t;
        int plies = 0;
        while (tokens >> t)
            ++plies;
        if (plies) {
            EXPECT_TRUE(plies >= 10 && plies <= 16) << line;
        }
    }
    // The main first moves; an answer to each of the twenty.
    texts start = offered(r.words, {});
    for (const char* m : {"e2e4:0", "d2d4:0", "c2c4:0", "g1f3:0"})
        EXPECT_NE(std::find(start.begin(), start.end(), m), start.end()) << m;
    // Twenty is the number of legal first moves, 16 by pawns and 4 by knights, so each of them is
    // covered.
    EXPECT_EQ(start.size(), 20u);
    for (const std::string& first : start) {
        texts replies = offered(r.words, {first.substr(0, 4)});
        // The last character of a candidate text is its attribute, so at least one reply must have
        // attribute 0; replies with another attribute do not suffice.
        bool main = std::any_of(replies.begin(), replies.end(),
                                [](const std::string& t) { return t.back() == '0'; });
        EXPECT_TRUE(main) << first;
    }
    // Choice in the early positions.
    for (const std::vector<std::string>& p :
         {std::vector<std::string>{}, {"e2e4"}, {"d2d4"}, {"c2c4"}, {"g1f3"}, {"d2d4", "g8f6"},
          {"e2e4", "e7e5", "g1f3", "b8c6"}, {"e2e4", "c7c5", "g1f3", "d7d6", "d2d4", "c5d4", "f3d4",
                                              "g8f6", "b1c3"}}) {
        texts o2 = offered(r.words, p);
        // At least two candidates with attribute 0 are needed in each of these positions, the
        // first of which is the start itself.
        EXPECT_GE(std::count_if(o2.begin(), o2.end(),
                                [](const std::string& t) { return t.back() == '0'; }),
                  2);
    }
    // Same bytes from the same lines.
    EXPECT_EQ(book::compile(book::shipped_lines, book::shipped_lines_name, o).words, r.words);
}

}  // namespace
