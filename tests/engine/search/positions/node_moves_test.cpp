// Node kinds on real positions against the rules module: the full node
// searches every legal move once in the order of its sources; the in-check
// node searches exactly the evasions, extended as they should be.
#include <cstdlib>
#include <set>

#include "tests/engine/search/positions/position_fixture.h"

namespace search_positions {
namespace {

// Call this with the board as it stands before the move. An en passant capture lands on an empty
// square, so the occupancy test alone would call it quiet. The pawn test is needed as well,
// because another piece may step onto the same square without taking anything.
bool is_capture(const rules_board& b, packed_move m) {
    int piece = b.squares[m.from];
    return b.squares[m.to] != 0 || ((piece == pawn || piece == -pawn) && m.to == b.ep_square);
}

// The board comes in by value, so the move is tried on a copy and the caller's position stays as
// it was.
bool leaves_king_attacked(rules_board b, packed_move m) {
    const int8_t own_king = b.side ? king : -king;
    // The side is read before the move is applied, since afterwards the board's own side is the
    // opponent's. The king is looked up by square only after the move, so a king that has itself
    // moved is tested where it now stands.
    const int side = b.side;
    rules_apply_move(b, m);
    for (int s = 0; s < 64; ++s)
        if (b.squares[s] == own_king)
            return rules_square_attacked(b, s, !side) != 0;
    // A board on which the mover's king can't be found counts as attacked.
    return true;
}

struct ply_moves {
    std::vector<packed_move> made;     // in order
    std::vector<packed_move> legal;    // the rules module's
    rules_board board;                 // the position at the ply
};

// Every legal move made exactly once; every other move made is one that
// leaves the mover's king attacked.
void expect_legal_moves_once(const ply_moves& p) {
    // A vector and not a set, so that a move made twice is counted as two and fails the comparison
    // with 1.
    std::vector<uint32_t> made;
    for (packed_move m : p.made)
        made.push_back(m.value());
    for (packed_move m : p.legal)
        EXPECT_EQ(std::count(made.begin(), made.end(), m.value()), 1) << move_text(m);
    std::set<uint32_t> legal;
    for (packed_move m : p.legal)
        legal.insert(m.value());
    std::set<uint32_t> seen;
    // The first loop finds legal moves that are absent or repeated; this one looks at the moves
    // made. It allows moves outside the legal list, because the node may try one and then find its
    // king attacked, but it reports a repeat even among those.
    for (packed_move m : p.made) {
        EXPECT_TRUE(seen.insert(m.value()).second) << "made twice: " << move_text(m);
        if (!legal.count(m.value()))
            EXPECT_TRUE(leaves_king_attacked(p.board, m)) << "not a move: " << move_text(m);
    }
}

// Plays one root move on both sides: the engine searches it, and the rules board then applies it
// to list the legal replies. The made list comes from the trace and the legal list from the rules
// module, so the two are independent. The routine's result is copied out only when the caller
// passes a pointer.
ply_moves after_root_move(const std::string& fen, const std::string& root, int depth,
                          routine_result* result = nullptr) {
    ply_moves p;
    set_up(fen);
    prepare_root(depth);
    rules_board b = parse_fen(fen);
    packed_move m = parse_move(b, root);
    int i = root_index(m.from, m.to, m.promotion);
    EXPECT_GE(i, 0) << root;
    routine_result r = search_root_move(i);
    EXPECT_EQ(r.outcome, 0) << r.error;
    if (result)
        *result = r;
    // The root text was parsed against the position before the move, so the board may advance only
    // now. From here its side to move is the one replying.
    rules_apply_move(b, m);
    p.board = b;
    packed_move list[rules_legal_capacity];
    int n = rules_generate_legal(b, list);
    p.legal.assign(list, list + n);
    // Plies are four bytes apart in BP, so 4 selects the replies at ply 1.
    for (const search_trace::made& e : made_at(4))
        p.made.push_back(rules_move(e.si, e.di, uint8_t(e.ecx)));
    return p;
}

TEST_F(SearchPositionTest, FullNodeSearchesEveryLegalMoveOnceCapturesFirst) {
    struct row {
        const char* fen;
        const char* root;
    };
    const row rows[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4"},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", "d2d4"},
        {"r3k2r/ppp2ppp/2nq1n2/3pp3/1b1PP1b1/2NB1N2/PPPQ1PPP/R3K2R b KQkq - 3 8", "e5d4"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e1d2"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "a8a1"},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "e2e4"},
    };
    for (const row& t : rows) {
        SCOPED_TRACE(std::string(t.fen) + " " + t.root);
        // SetUp has loaded the image once already; loading it again keeps what the previous row's
        // search left in engine memory out of this one.
        load_engine();
        routine_result r;
        ply_moves p = after_root_move(t.fen, t.root, 3, &r);
        ASSERT_FALSE(p.made.empty());
        expect_legal_moves_once(p);
        // the sources: captures on the root move's square, the other
        // captures, then the quiet moves
        const int target = parse_move(parse_fen(t.fen), t.root).to;
        // One index runs through all three groups and never goes back, which is what checks the
        // order. After e5d4 in the third row, the knight's capture on d4 belongs to the first
        // group, e4d5 to the second and e4e5 to the last.
        size_t k = 0;
        while (k < p.made.size() && p.made[k].to == target && is_capture(p.board, p.made[k]))
            ++k;
        for (; k < p.made.size() && is_capture(p.board, p.made[k]); ++k)
            EXPECT_NE(p.made[k].to, target) << move_text(p.made[k]);
        for (; k < p.made.size(); ++k)
            EXPECT_FALSE(is_capture(p.board, p.made[k])) << "after the quiet moves: " << move_text(p.made[k]);
        // The search has to come back to ply 0 both in BP and in the stored ply pointer.
        EXPECT_EQ(uint16_t(r.cpu.ebp), 0);
        EXPECT_EQ(ds16(ply_pointer), 0);
    }
}

// The sign, which is the colour, is dropped. Codes 2 and 3 share class 3, so a trade between those
// two pieces counts as even.
int value_class(int piece) {
    static const int classes[7] = {0, 1, 3, 3, 5, 9, 15};
    return classes[piece < 0 ? -piece : piece];
}

int king_of(const rules_board& b) {
    for (int s = 0; s < 64; ++s)
        if (b.squares[s] == (b.side ? king : -king))
            return s;
    return -1;
}

TEST_F(SearchPositionTest, InCheckNodeSearchesTheEvasionsExtendedAsTheyShouldBe) {
    struct row {
        const char* what;
        const char* fen;
        const char* root;  // the checking move
        bool double_check;
    };
    const row rows[] = {
        {"contact", "4k3/8/8/8/8/8/8/4QK2 w - - 0 1", "e1e7", false},
        {"contact, protected: mate", "4k3/8/3P4/8/8/8/8/4QK2 w - - 0 1", "e1e7", false},
        {"knight", "4kb2/8/8/1N6/8/8/8/4K3 w - - 0 1", "b5d6", false},
        {"knight taking a knight", "4kb2/8/3n4/1N6/8/8/8/4K3 w - - 0 1", "b5d6", false},
        {"rook at distance 2", "3bk1n1/8/8/8/8/8/4R3/4K3 w - - 0 1", "e2e6", false},
        {"queen at distance 5", "4k3/8/2b3n1/r7/8/8/8/4Q1K1 w - - 0 1", "e1e3", false},
        {"discovered", "4k3/8/r5n1/8/8/8/4N3/4R1K1 w - - 0 1", "e2c3", false},
        {"double", "4k3/8/r5n1/8/8/8/4B3/4R1K1 w - - 0 1", "e2b5", true},
        {"a checking pawn that can be taken en passant", "8/8/8/4k3/4p3/8/3P4/4K3 w - - 0 1",
         "d2d4", false},
        {"a pinned interposer", "4k3/3b4/8/8/B7/8/7R/6K1 w - - 0 1", "h2e2", false},
        {"black checks, white interposes a double step", "4k3/8/8/8/2p5/8/1PP5/q3K3 b - - 0 1", "a1a5",
         false},
    };
    for (const row& t : rows) {
        SCOPED_TRACE(t.what);
        load_engine();
        rules_board before = parse_fen(t.fen);
        // The position before the check is kept, because once the move is applied its target
        // square holds the checker and no longer shows what was taken.
        const packed_move check = parse_move(before, t.root);
        routine_result r;
        ply_moves p = after_root_move(t.fen, t.root, 1, &r);
        const int k = king_of(p.board);
        // This proves that the row really gives check. It also means that an empty legal list
        // further down is mate and not stalemate.
        ASSERT_TRUE(rules_square_attacked(p.board, k, !p.board.side));
        expect_legal_moves_once(p);
        // captures of the checker are extended only when they take back what
        // the checking move took, in value class; every other evasion is
        const int captured = before.squares[check.to];
        std::vector<search_trace::made> made = made_at(4);
        // Both lists come from the same trace entries, so index i pairs the raw flags with the
        // translated move.
        ASSERT_EQ(made.size(), p.made.size());
        for (size_t i = 0; i < made.size(); ++i) {
            packed_move m = p.made[i];
            // When the knight takes a knight on d6, f8d6 takes back class 3 for class 3 and is
            // extended; with d6 empty beforehand the same capture is not. Taking the d4 pawn en
            // passant lands on d3, not on the checker's square, so it counts as an ordinary
            // evasion and is extended.
            bool takes_checker = !t.double_check && m.to == check.to;
            bool want = takes_checker ? captured != 0 && value_class(captured) ==
                                                             value_class(p.board.squares[check.to])
                                      : true;
            EXPECT_EQ((made[i].ecx >> flag_extend & 1) != 0, want) << move_text(m);
            if (t.double_check)
                EXPECT_EQ(m.from, k) << "not a king move: " << move_text(m);
        }
        // a pawn's double step that interposes is made as one (41h), so the
        // reply takes it en passant
        for (size_t i = 0; i < made.size(); ++i)
            if (p.board.squares[p.made[i].from] == (p.board.side ? pawn : -pawn) &&
                std::abs(p.made[i].to - p.made[i].from) == 16) {
                EXPECT_EQ(uint8_t(made[i].ecx), double_step_flags) << move_text(p.made[i]);
                bool taken = false;
                // BP 8 is ply 2. In the last row b2b4 blocks the queen on a5, and the pawn on c4
                // must then be seen taking on b3.
                for (const search_trace::made& e : made_at(8))
                    taken |= uint8_t(e.ecx) == 0x40;
                EXPECT_TRUE(taken);
            }
        // no evasion: mated at ply 1
        if (p.legal.empty())
            EXPECT_EQ(uint16_t(r.cpu.eax), 0xFFF8);
        EXPECT_EQ(uint16_t(r.cpu.ebp), 0);
    }
}

}  // namespace
}  // namespace search_positions
