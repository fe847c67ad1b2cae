// The front end's game rules: move counts of known positions and the fixed
// generation order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rules/rules.h"
#include "uci/go.h"

namespace {

// Checks the rules module by comparing its move lists, boards and attack answers with fixed
// expected values. Positions come from FEN text, the start board or pieces set by hand, and
// squares count from a1 = 0 by rank * 8 + file, so e2 is 12. The perft test walks the move tree
// and compares only totals, while the order and castling tests turn the generated moves into UCI
// text. The remaining tests apply single moves or query attacks and inspect the resulting fields.
rules_board from_fen(const std::string& fen) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < fen.size()) {
        size_t end = fen.find(' ', start);
        if (end == std::string::npos)
            end = fen.size();
        parts.push_back(fen.substr(start, end - start));
        start = end + 1;
    }
    // Pointers are taken only once parts has stopped growing, since a reallocation could leave
    // earlier c_str() results dangling. Both vectors must outlive the read below.
    std::vector<const char*> fields;
    for (const std::string& p : parts)
        fields.push_back(p.c_str());
    rules_board b{};
    // A refused FEN is recorded as a failure but does not stop the test, because a fatal assertion
    // cannot be used in a function that returns a value.
    EXPECT_TRUE(read_fen_board(fields.data(), int(fields.size()), &b)) << fen;
    return b;
}

// Counts the leaf positions exactly depth plies down; depth must be at least 1, as the recursion
// ends only there. The last ply is counted from the list length without playing its moves.
uint64_t perft(const rules_board& b, int depth) {
    packed_move moves[rules_legal_capacity];
    int n = rules_generate_legal(b, moves);
    EXPECT_GE(n, 0);
    if (depth == 1)
        return uint64_t(n);
    uint64_t total = 0;
    for (int i = 0; i < n; ++i) {
        // Each move is played on a fresh copy, so nothing has to be undone. From the start at
        // depth 2, twenty children add 20 replies each, giving 400.
        rules_board child = b;
        rules_apply_move(child, moves[i]);
        total += perft(child, depth - 1);
    }
    return total;
}

// Keeps the generator's order, which the order tests rely on.
std::vector<std::string> move_texts(const rules_board& b) {
    packed_move moves[rules_legal_capacity];
    int n = rules_generate_legal(b, moves);
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i) {
        char t[move_text_capacity];
        format_uci_move(moves[i], t);
        texts.push_back(t);
    }
    return texts;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    for (const std::string& x : v)
        if (x == s)
            return true;
    return false;
}

struct perft_case {
    const char* fen;  // nullptr: the start position
    std::vector<uint64_t> counts;
};

TEST(RulesPerft, KnownPositions) {
    const perft_case cases[] = {
        {nullptr, {20, 400, 8902, 197281}},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", {48, 2039, 97862}},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", {14, 191, 2812, 43238}},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -", {6, 264, 9467}},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -", {44, 1486, 62379}},
    };
    for (const perft_case& c : cases) {
        rules_board b = c.fen ? from_fen(c.fen) : rules_start_board();
        // The counts start at depth 1, so index d holds the total for depth d + 1.
        for (size_t d = 0; d < c.counts.size(); ++d)
            EXPECT_EQ(perft(b, int(d) + 1), c.counts[d])
                << (c.fen ? c.fen : "startpos") << " depth " << d + 1;
    }
}

TEST(RulesOrder, StartPositionAndReply) {
    std::vector<std::string> start = move_texts(rules_start_board());
    // Knight moves come first, then pawns from file a to h, each single step before its double
    // step.
    std::vector<std::string> expected = {"b1c3", "b1a3", "g1h3", "g1f3"};
    for (char f = 'a'; f <= 'h'; ++f) {
        expected.push_back(std::string{f, '2', f, '3'});
        expected.push_back(std::string{f, '2', f, '4'});
    }
    EXPECT_EQ(start, expected);

    rules_board b = rules_start_board();
    rules_apply_move(b, {12, 28, 0});  // e2e4
    // The square passed over, e3 = 2 * 8 + 4, is recorded even though no black pawn can capture
    // there.
    EXPECT_EQ(b.ep_square, 20);
    std::vector<std::string> reply = move_texts(b);
    ASSERT_GE(reply.size(), 3u);
    EXPECT_EQ(reply[0], "a7a6");
    EXPECT_EQ(reply[1], "a7a5");
    EXPECT_EQ(reply[2], "b7b6");
    rules_apply_move(b, {57, 42, 0});  // b8c6
    EXPECT_EQ(b.ep_square, -1);
}

TEST(RulesOrder, PromotionsQueenFirst) {
    rules_board b = from_fen("k7/4P3/8/8/8/8/8/K7 w - -");
    std::vector<std::string> moves = move_texts(b);
    // The king's moves precede the pawn's, so the four promotions are the tail of the list.
    EXPECT_EQ(std::vector<std::string>(moves.end() - 4, moves.end()),
              (std::vector<std::string>{"e7e8q", "e7e8r", "e7e8b", "e7e8n"}));
}

TEST(RulesCastling, ShortBeforeLongAndAttackedSquares) {
    struct castling_case {
        const char* fen;
        bool short_castle, long_castle;
    };
    // Long castling needs b1 empty but not unattacked, since the king crosses only d1 and c1; the
    // b1 rook-attack row and the last row separate the two conditions.
    const castling_case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K2R w KQ -", true, true},
        {"4k3/8/8/8/8/8/5r2/R3K2R w KQ -", false, true},   // f1 attacked
        {"4k3/8/8/8/8/8/1r6/R3K2R w KQ -", true, true},    // only b1 attacked
        {"4k3/8/8/8/8/8/3r4/R3K2R w KQ -", true, false},   // d1 attacked
        {"4k3/8/8/8/8/8/4r3/R3K2R w KQ -", false, false},  // in check
        {"4k3/8/8/8/8/8/8/R3K2R w - -", false, false},
        {"4k3/8/8/8/8/8/8/RN2K1NR w KQ -", false, false},  // squares between occupied
    };
    for (const castling_case& c : cases) {
        std::vector<std::string> moves = move_texts(from_fen(c.fen));
        EXPECT_EQ(contains(moves, "e1g1"), c.short_castle) << c.fen;
        EXPECT_EQ(contains(moves, "e1c1"), c.long_castle) << c.fen;
    }
    std::vector<std::string> both = move_texts(from_fen(cases[0].fen));
    // A missing move yields the list's size as its index; the loop above has already required both
    // moves to be present.
    auto at = [&](const char* m) { return std::find(both.begin(), both.end(), m) - both.begin(); };
    EXPECT_LT(at("e1g1"), at("e1c1"));
}

TEST(RulesApply, CastlingRightsAndSpecialMoves) {
    rules_board b = from_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
    rules_board rook_moves = b;
    rules_apply_move(rook_moves, {7, 6, 0});  // h1g1
    EXPECT_EQ(rook_moves.castling, castle_white_long | castle_black_short | castle_black_long);
    rules_board captures = from_fen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq -");
    rules_apply_move(captures, {63, 7, 0});  // h8xh1 removes K and k
    EXPECT_EQ(captures.castling, castle_white_long | castle_black_long);
    rules_board castled = b;
    // Castling is passed as the king's two-square move alone; the rook must follow from a1 to d1,
    // and both white rights go.
    rules_apply_move(castled, {4, 2, 0});  // e1c1
    EXPECT_EQ(castled.squares[3], rook);
    EXPECT_EQ(castled.squares[0], 0);
    EXPECT_EQ(castled.squares[2], king);
    EXPECT_EQ(castled.castling, castle_black_short | castle_black_long);
    EXPECT_EQ(castled.side, 0);

    rules_board ep = from_fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
    ASSERT_EQ(ep.ep_square, 43);
    rules_apply_move(ep, {36, 43, 0});  // e5xd6
    // The captured pawn stood on d5 (35), not on the destination d6 (43), so it has to be cleared
    // separately.
    EXPECT_EQ(ep.squares[35], 0);
    EXPECT_EQ(ep.squares[43], pawn);
}

TEST(RulesAttack, PawnsAndKings) {
    rules_board b{};
    // Zero-initialisation would leave 0 here, which is the square a1; -1 means no en passant
    // square.
    b.ep_square = -1;
    b.squares[26] = pawn;  // c4
    EXPECT_EQ(rules_square_attacked(b, 35, 1), 1);  // d5
    EXPECT_EQ(rules_square_attacked(b, 35, 0), 0);
    EXPECT_EQ(rules_square_attacked(b, 27, 1), 0);  // d4: not ahead
    b.squares[26] = 0;
    b.squares[28] = pawn;  // e4
    EXPECT_EQ(rules_square_attacked(b, 35, 1), 1);
    b.squares[28] = 0;
    // Negative codes are black pieces, and the last argument 0 asks about black attackers. The
    // king reaches b2 (9) but not c3 (18).
    b.squares[0] = -king;  // a1
    EXPECT_EQ(rules_square_attacked(b, 9, 0), 1);
    EXPECT_EQ(rules_square_attacked(b, 18, 0), 0);
    b.squares[0] = -rook;
    b.squares[16] = pawn;  // a3 blocks the file
    EXPECT_EQ(rules_square_attacked(b, 8, 0), 1);
    EXPECT_EQ(rules_square_attacked(b, 24, 0), 0);
}

TEST(RulesLists, MovesBeyondTheListsAreReported) {
    // A ring of 26 white queens: 276 candidates, more than the list holds.
    rules_board b = from_fen("QQQQQQQk/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/KQQQQQQQ w - -");
    packed_move moves[rules_legal_capacity];
    // When the list cannot hold the candidates, the caller gets this code in place of a count.
    EXPECT_EQ(rules_generate_legal(b, moves), rules_list_overflow);
    rules_board no_king = rules_start_board();
    // Without the white king on e1 the result is 0, although the other white pieces are still in
    // place.
    no_king.squares[4] = 0;
    EXPECT_EQ(rules_generate_legal(no_king, moves), 0);
}

}  // namespace
