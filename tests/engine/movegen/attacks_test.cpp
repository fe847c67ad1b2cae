// The attack tests through the routine harness: the scans against board
// geometry and the rules module on random legal positions, the order of
// the attackers and the registers and flags each entry hands back.
#include "tests/engine/movegen/movegen_fixture.h"

namespace movegen_test {
namespace {

using namespace layout;

using AttackTests = Movegen;

// The squares of the side's pieces from its list end down to its king, as
// the engine's slots hold them.
std::vector<uint16_t> scan_order(bool white) {
    std::vector<uint16_t> out;
    uint16_t first = white ? white_first_slot : black_first_slot;
    uint16_t end = uint16_t(first + ds16(uint16_t(piece_counts + (white ? 0 : 2))));
    for (uint16_t slot = uint16_t(end - 2); slot >= first && slot < end; slot = uint16_t(slot - 2))
        out.push_back(ds16(uint16_t(piece_slot_squares + slot)));
    return out;
}

TEST_F(AttackTests, SquareAttackedByOpponentIsTheRulesAttackTest) {
    int attacked = 0;
    for (const position& p : random_positions(21, 60)) {
        set_up(p);
        rules_board rb = to_rules(p);
        for (int s = 0; s < 64; ++s) {
            routine_call in = at_root(p);
            in.ebx = pointer_of(s);
            in.esi = 0x1234;
            in.edi = 0x5678;
            routine_result r = run(square_attacked_by_opponent, in);
            bool expected = rules_square_attacked(rb, s, !p.board.white_to_move) != 0;
            attacked += expected;
            ASSERT_EQ(r.cpu.zf == 0, expected) << s;
            EXPECT_EQ(r.cpu.cf, 0u);
            if (expected) {
                EXPECT_EQ(r.cpu.sf, r.cpu.of);  // JG taken
            }
            EXPECT_EQ(r.cpu.esi & 0xFFFF, 0x1234u);
            EXPECT_EQ(r.cpu.edi & 0xFFFF, 0x5678u);
            EXPECT_EQ(r.cpu.ebp & 0xFFFF, 0u);
        }
        routine_result r = run(own_king_in_check, at_root(p));
        EXPECT_EQ(r.cpu.zf == 0, p.ply.in_check);
    }
    EXPECT_GT(attacked, 500);
}

TEST_F(AttackTests, OwnKingInCheckUsesTheKingSquareAndBpFromTheFrame) {
    position p = position_from_fen("4k3/8/8/8/8/8/8/4K2r w");
    set_up(p);
    put_ds16(ply_pointer, 0);
    routine_result r = run(own_king_in_check, at_root(p));
    EXPECT_EQ(r.cpu.zf, 0u);
    EXPECT_EQ(r.cpu.sf, 0u);
    EXPECT_EQ(r.cpu.of, 0u);
    // Not attacked: ZF = 1 and BX the target when no slot has a vector.
    p = position_from_fen("6k1/8/8/8/8/8/8/K7 w");
    set_up(p);
    r = run(own_king_in_check, at_root(p));
    EXPECT_EQ(r.cpu.zf, 1u);
    EXPECT_EQ(r.cpu.ebx & 0xFFFF, pointer_of(0));
    r = run(own_king_in_check, at_root(position_from_fen(
                                   "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w")));
    EXPECT_EQ(r.cpu.zf, 1u);
}

// All pieces of the side to move that is_square_attacked reports for an
// empty target, in the order of the calls.
struct found {
    uint16_t square;
    uint8_t cl;
    bool contact;
};

TEST_F(AttackTests, MovesOntoAnEmptySquareInScanOrder) {
    int doubles = 0, seconds = 0;
    for (const position& p : random_positions(22, 60)) {
        set_up(p);
        std::vector<uint16_t> order = scan_order(p.board.white_to_move);
        for (int t = 0; t < 64; ++t) {
            if (!p.board.empty(t))
                continue;
            std::vector<found> expected;
            for (uint16_t x : order) {
                int s = square_of(x);
                if (x && reaches_empty(p.board, s, t)) {
                    bool dbl = is_pawn(p.board.code[s]) && std::abs(t - s) == 16;
                    bool contact = !same_line(s, t) || std::max(std::abs(rank_of(t) - rank_of(s)),
                                                                std::abs(file_of(t) - file_of(s))) == 1;
                    expected.push_back({x, uint8_t(dbl ? 0x41 : 0), contact});
                }
            }
            routine_call in = at_root(p);
            in.edi = pointer_of(t);
            in.ecx |= 0x77;
            routine_result r = run(is_square_attacked, in);
            for (size_t i = 0; i <= expected.size(); ++i) {
                EXPECT_EQ(r.cpu.ebp & 0xFFFF, 0u);
                EXPECT_EQ(r.cpu.edi & 0xFFFF, pointer_of(t));
                if (i == expected.size()) {
                    ASSERT_EQ(r.cpu.cf, 1u) << "T " << t << ": an extra piece";
                    EXPECT_EQ(r.cpu.zf, 1u);
                    // BX at the king slot of the side.
                    EXPECT_EQ(r.cpu.ebx & 0x1E, 0u);
                    break;
                }
                ASSERT_EQ(r.cpu.cf, 0u) << "T " << t << ": piece " << i << " missing";
                EXPECT_EQ(r.cpu.esi & 0xFFFF, expected[i].square) << "T " << t;
                EXPECT_EQ(uint8_t(r.cpu.ecx), expected[i].cl) << "T " << t;
                EXPECT_EQ(r.cpu.zf == 0, expected[i].contact) << "T " << t;
                EXPECT_EQ(ds16(uint16_t(piece_slot_squares + (r.cpu.ebx & 0xFFFF))), expected[i].square);
                doubles += expected[i].cl == 0x41;
                seconds += i > 0;
                in = at_root(p);
                in.edi = pointer_of(t);
                in.ebx = r.cpu.ebx;
                in.ecx = r.cpu.ecx;
                r = run(is_square_attacked_next, in);
            }
        }
    }
    EXPECT_GT(doubles, 50);
    EXPECT_GT(seconds, 200);
}

TEST_F(AttackTests, DoubleStepOntoTheSquareHandsOutItsFlagsAndOnlyItsOwn) {
    // e2-e4 and a knight on g3 reaching e4 too: the pawn comes first (its
    // slot is scanned first), the knight then gets CL = 0.
    position p = position_from_fen("4k3/8/8/8/8/6N1/4P3/4K3 w");
    set_up(p);
    routine_call in = at_root(p);
    in.edi = pointer_of(28);  // e4
    routine_result r = run(is_square_attacked, in);
    ASSERT_EQ(r.cpu.cf, 0u);
    EXPECT_EQ(r.cpu.esi & 0xFFFF, pointer_of(12));
    EXPECT_EQ(uint8_t(r.cpu.ecx), 0x41);
    EXPECT_EQ(r.cpu.zf, 1u);
    in.ebx = r.cpu.ebx;
    in.ecx = r.cpu.ecx;
    r = run(is_square_attacked_next, in);
    ASSERT_EQ(r.cpu.cf, 0u);
    EXPECT_EQ(r.cpu.esi & 0xFFFF, pointer_of(22));
    EXPECT_EQ(uint8_t(r.cpu.ecx), 0);
    EXPECT_EQ(r.cpu.zf, 0u);
    EXPECT_EQ(r.cpu.sf, 1u);
    in.ebx = r.cpu.ebx;
    r = run(is_square_attacked_next, in);
    EXPECT_EQ(r.cpu.cf, 1u);
    // A rook two squares below the target is a line move, not a double step.
    p = position_from_fen("4k3/8/8/8/8/8/4R3/K7 w");
    set_up(p);
    in = at_root(p);
    in.edi = pointer_of(28);
    r = run(is_square_attacked, in);
    ASSERT_EQ(r.cpu.cf, 0u);
    EXPECT_EQ(uint8_t(r.cpu.ecx), 0);
    // With the square passed occupied the pawn does not reach it.
    p = position_from_fen("4k3/8/8/8/8/4n3/4P3/4K3 w");
    set_up(p);
    in = at_root(p);
    in.edi = pointer_of(28);
    r = run(is_square_attacked, in);
    EXPECT_EQ(r.cpu.cf, 1u);
}

TEST_F(AttackTests, CapturesOnAPieceInScanOrderWithTheKingLast) {
    int kings = 0, extensions = 0;
    std::mt19937 rng(5);
    for (const position& p : random_positions(23, 150)) {
        set_up(p);
        std::vector<uint16_t> order = scan_order(p.board.white_to_move);
        for (int t = 0; t < 64; ++t) {
            if (!p.board.enemy(t) || kind_of(p.board.code[t]) == king)
                continue;
            std::vector<found> expected;
            for (uint16_t x : order) {
                int s = square_of(x);
                if (x && attacks(p.board, s, t)) {
                    bool contact = std::max(std::abs(rank_of(t) - rank_of(s)),
                                            std::abs(file_of(t) - file_of(s))) == 1 ||
                                   !same_line(s, t);
                    expected.push_back({x, p.board.code[t], contact});
                }
            }
            // The last move captured a piece of some class; the flag follows
            // the class of the piece now on T when an attacker is found.
            static const uint8_t captured_codes[] = {0, 0x12, 0x16, 0x18, 0x1A, 0x1C, 0x22, 0x28, 0x2C};
            uint8_t last = captured_codes[rng() % 9];
            ds8(ply_ecx_record) = last;
            static const uint8_t by_kind[8] = {1, 1, 1, 3, 3, 5, 9, 15};
            bool same_class = last && by_kind[kind_of(last)] == by_kind[kind_of(p.board.code[t])];
            for (uint16_t entry : {test_square_attackers, test_square_attackers_plain}) {
                routine_call in = at_root(p);
                in.edi = pointer_of(t);
                in.ecx |= 0x04000000u;
                routine_result r = run(entry, in);
                for (size_t i = 0; i <= expected.size(); ++i) {
                    EXPECT_EQ(r.cpu.ebp & 0xFFFF, 0u);
                    EXPECT_EQ(uint8_t(r.cpu.ecx), p.board.code[t]);
                    if (i == expected.size()) {
                        ASSERT_EQ(r.cpu.cf, 1u) << "T " << t;
                        EXPECT_EQ(r.cpu.zf, 1u);
                        EXPECT_FALSE(r.cpu.ecx & 0x04000000u);
                        break;
                    }
                    ASSERT_EQ(r.cpu.cf, 0u) << "T " << t << " attacker " << i;
                    EXPECT_EQ(r.cpu.esi & 0xFFFF, expected[i].square);
                    EXPECT_EQ(r.cpu.zf == 0, expected[i].contact);
                    if (expected[i].contact) {
                        EXPECT_EQ(r.cpu.sf, 1u);
                    }
                    if (entry == test_square_attackers) {
                        EXPECT_EQ((r.cpu.ecx & 0x04000000u) != 0, same_class);
                        extensions += same_class;
                    } else {
                        EXPECT_TRUE(r.cpu.ecx & 0x04000000u);  // kept as it came
                    }
                    kings += kind_of(ds8(expected[i].square)) == king;
                    routine_call next = at_root(p);
                    next.edi = pointer_of(t);
                    next.ebx = r.cpu.ebx;
                    next.ecx = r.cpu.ecx;
                    r = run(test_square_attackers_next, next);
                }
            }
        }
    }
    EXPECT_GT(kings, 20);
    EXPECT_GT(extensions, 20);
}

TEST_F(AttackTests, MoveExposesKingAfterEachMoveOfPositionsNotInCheck) {
    int exposed = 0, safe = 0;
    for (const position& p : random_positions(24, 200)) {
        if (p.ply.in_check)
            continue;
        for (const move3& m : pseudo_legal_moves(p)) {
            set_up(p);
            play_on_engine(pointer_of(m.from), pointer_of(m.to), m.cl);
            routine_call in = at_root(p);
            in.esi = pointer_of(m.from);
            in.edi = pointer_of(m.to);
            in.ecx |= m.cl;
            routine_result r = run(move_exposes_king, in);
            position q = after_move(p, m.from, m.to, m.cl);
            bool illegal = attacked_by(q.board, q.board.king_of(p.board.white_to_move),
                                       !p.board.white_to_move);
            bool jg = r.cpu.zf == 0 && r.cpu.sf == r.cpu.of;
            ASSERT_EQ(jg, illegal) << m.from << "-" << m.to << " cl " << int(m.cl);
            (illegal ? exposed : safe)++;
            EXPECT_EQ(r.cpu.esi & 0xFFFF, pointer_of(m.from));
            EXPECT_EQ(r.cpu.edi & 0xFFFF, pointer_of(m.to));
            EXPECT_EQ(r.cpu.ebp & 0xFFFF, 0u);
        }
    }
    EXPECT_GT(exposed, 150);
    EXPECT_GT(safe, 3000);
}

TEST_F(AttackTests, EnPassantThatOpensADiagonalOrARankToTheOwnKingIsExposed) {
    struct {
        const char* fen;
        int passed, from;
        bool exposed;
    } cases[] = {
        // White Kb3, Pe5; Black Pd5 just from d7, Bf7: exd6 opens f7-b3.
        {"8/5b2/8/3pP3/8/1K6/8/7k w", 43, 36, true},
        // The same without the bishop: safe.
        {"8/8/8/3pP3/8/1K6/8/7k w", 43, 36, false},
        // A rook on the rank behind both pawns.
        {"8/8/8/K2pP2r/8/8/8/7k w", 43, 36, true},
        // Black's capture, the diagonal through the white pawn taken.
        {"7K/8/8/8/3pP3/8/1b4k1/8 b", 20, 27, false},
        {"B6K/8/8/8/3pP3/8/6k1/8 b", 20, 27, true},
    };
    for (const auto& c : cases) {
        position p = position_from_fen(c.fen, c.passed);
        set_up(p);
        play_on_engine(pointer_of(c.from), pointer_of(c.passed), 0x40);
        routine_call in = at_root(p);
        in.esi = pointer_of(c.from);
        in.edi = pointer_of(c.passed);
        in.ecx |= 0x40;
        routine_result r = run(move_exposes_king, in);
        bool jg = r.cpu.zf == 0 && r.cpu.sf == r.cpu.of;
        EXPECT_EQ(jg, c.exposed) << c.fen;
    }
}

TEST_F(AttackTests, MoveExposesKingWalksTheLineThroughTheSquareLeft) {
    struct {
        const char* fen;
        int from, to;
        bool exposed, sf;
    } cases[] = {
        // A pinned knight leaves the file: exposed.
        {"4r2k/8/8/8/8/8/4N3/4K3 w", 12, 29, true, false},
        // A rook moving along the pin line stops the walk on itself.
        {"4r2k/8/8/8/8/8/4R3/4K3 w", 12, 28, false, false},
        // Nothing beyond the square left: the walk ends on the border.
        {"7k/8/8/8/8/8/4N3/4K3 w", 12, 29, false, true},
        // The square left is off every line with the king.
        {"4r2k/8/8/8/8/5N2/8/4K3 w", 21, 38, false, false},
        // An enemy knight beyond: no line attack.
        {"4n2k/8/8/8/8/8/4R3/4K3 w", 12, 11, false, false},
    };
    for (const auto& c : cases) {
        position p = position_from_fen(c.fen);
        set_up(p);
        play_on_engine(pointer_of(c.from), pointer_of(c.to), 0);
        routine_call in = at_root(p);
        in.esi = pointer_of(c.from);
        in.edi = pointer_of(c.to);
        routine_result r = run(move_exposes_king, in);
        bool jg = r.cpu.zf == 0 && r.cpu.sf == r.cpu.of;
        EXPECT_EQ(jg, c.exposed) << c.fen;
        if (c.sf) {
            EXPECT_EQ(r.cpu.sf, 1u) << c.fen;
        }
    }
}

}  // namespace
}  // namespace movegen_test
