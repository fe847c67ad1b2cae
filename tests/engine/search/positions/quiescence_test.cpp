// The quiescence and tactical nodes on real positions: which moves each
// tries, against the rules module and fixtures whose exchanges are plain.
#include <set>

#include "tests/engine/search/positions/position_fixture.h"

namespace search_positions {
namespace {

bool gives_check(rules_board b, packed_move m) {
    const int side = b.side;
    rules_apply_move(b, m);
    for (int s = 0; s < 64; ++s)
        if (b.squares[s] == (side ? -king : king))
            return rules_square_attacked(b, s, side) != 0;
    return false;
}
bool is_capture(const rules_board& b, packed_move m) {
    int piece = b.squares[m.from];
    return b.squares[m.to] != 0 || ((piece == pawn || piece == -pawn) && m.to == b.ep_square);
}

struct searched {
    rules_board board;  // the position at ply 1
    std::vector<packed_move> legal;
    std::multiset<uint32_t> made;  // the moves made at ply 1
};

// The root move searched at BP 0 with ply 0's depth and bounds as given.
searched at_ply1(const std::string& fen, const std::string& root, int depth, uint16_t beta_word) {
    searched s;
    set_up(fen);
    prepare_root(depth);
    put_ds16(ply_bounds, beta_word);
    rules_board b = parse_fen(fen);
    packed_move m = parse_move(b, root);
    routine_result r = search_root_move(root_index(m.from, m.to));
    EXPECT_EQ(r.outcome, 0) << r.error;
    rules_apply_move(b, m);
    s.board = b;
    packed_move list[rules_legal_capacity];
    int n = rules_generate_legal(b, list);
    s.legal.assign(list, list + n);
    for (const search_trace::made& e : made_at(4))
        s.made.insert(rules_move(e.si, e.di, uint8_t(e.ecx)).value());
    return s;
}

std::set<uint32_t> moves_of(const rules_board& b, const std::vector<std::string>& texts) {
    std::set<uint32_t> v;
    for (const std::string& t : texts)
        v.insert(parse_move(b, t).value());
    return v;
}

std::set<uint32_t> legal_made(const searched& s) {
    std::set<uint32_t> v;
    for (packed_move m : s.legal)
        if (s.made.count(m.value()))
            v.insert(m.value());
    return v;
}

TEST_F(SearchPositionTest, QuiescenceATriesTheCapturesThatDoNotLose) {
    struct row {
        const char* what;
        const char* fen;
        std::vector<std::string> want;  // black's moves at ply 1 after Ke1-d1
    };
    const row rows[] = {
        {"two loose pawns and one guarded by a pawn", "4k3/8/2n5/4P3/1P1P4/8/8/4K3 w - - 0 1",
         {"c6b4", "c6d4"}},
        {"all three guarded by pawns", "4k3/8/2n5/4P3/1P1P4/2P5/8/4K3 w - - 0 1", {}},
        {"a guarded pawn taken by a pawn", "4k3/8/8/3p4/4P3/5P2/8/4K3 w - - 0 1", {"d5e4"}},
        {"a quiet position", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", {}},
    };
    for (const row& t : rows) {
        SCOPED_TRACE(t.what);
        load_engine();
        searched s = at_ply1(t.fen, "e1d1", 0, 0);
        EXPECT_EQ(legal_made(s), moves_of(s.board, t.want));
        for (uint32_t v : s.made)
            EXPECT_EQ(s.made.count(v), 1u);
    }
}

TEST_F(SearchPositionTest, QuiescenceBTriesCapturesAndChecksThatDoNotLose) {
    // black to move at ply 1: a queen with checks on loose and on guarded
    // squares, a loose and a guarded pawn to take
    const char* fen = "4k2q/8/2n5/4P3/1P1P4/2P5/4B3/4K3 w - - 0 1";
    load_engine();
    searched s = at_ply1(fen, "e1d1", 1, 0);
    // every move made takes or checks; each once
    for (uint32_t v : s.made) {
        packed_move m{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)};
        EXPECT_TRUE(is_capture(s.board, m) || gives_check(s.board, m)) << move_text(m);
        EXPECT_EQ(s.made.count(v), 1u) << move_text(m);
    }
    // the loose captures and the checks on squares nothing guards are all made
    for (packed_move m : s.legal) {
        rules_board after = s.board;
        rules_apply_move(after, m);
        bool loose = !rules_square_attacked(after, m.to, !s.board.side);
        if (loose && (is_capture(s.board, m) || gives_check(s.board, m)))
            EXPECT_EQ(s.made.count(m.value()), 1u) << move_text(m);
    }
    // the guarded pawns on b4 and d4 are not worth the knight
    EXPECT_EQ(s.made.count(parse_move(s.board, "c6b4").value()), 0u);
    EXPECT_EQ(s.made.count(parse_move(s.board, "c6d4").value()), 0u);
}

TEST_F(SearchPositionTest, TacticalNodeTriesEveryCheckButNoQuietMove) {
    const char* fen = "4k2q/8/2n5/4P3/1P1P4/2P5/4B3/4K3 w - - 0 1";
    load_engine();
    // ply 1 of depth 1 whose alpha is far above its static value: tactical
    searched s = at_ply1(fen, "e1d1", 2, 0xFF00);
    for (uint32_t v : s.made) {
        packed_move m{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)};
        EXPECT_TRUE(is_capture(s.board, m) || gives_check(s.board, m)) << move_text(m);
        EXPECT_EQ(s.made.count(v), 1u) << move_text(m);
    }
    for (packed_move m : s.legal)
        if (gives_check(s.board, m))
            EXPECT_EQ(s.made.count(m.value()), 1u) << move_text(m);
    EXPECT_FALSE(s.made.empty());
}

}  // namespace
}  // namespace search_positions
