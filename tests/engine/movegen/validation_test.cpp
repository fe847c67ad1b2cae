// Move validation through the routine harness: validate_move and
// validate_move_ep for every pair of squares of random legal positions and
// of castling positions, against the pseudo-legal moves of the position.
#include "tests/engine/movegen/movegen_fixture.h"

namespace movegen_test {
namespace {

using namespace layout;

using Validation = Movegen;

// validate_move_ep accepts captures, a pawn's step and en passant only.
verdict ep_variant(const board64& b, const ply_state& ply, int from, int to) {
    verdict v = pseudo_legal(b, ply, from, to);
    if (!v.ok || b.enemy(to) || v.cl == 0x40)
        return v;
    bool step = is_pawn(b.code[from]) && v.cl == 0;
    return step ? v : refused;
}

bool contact(int from, int to) {
    return !same_line(from, to) ||
           std::max(std::abs(rank_of(to) - rank_of(from)), std::abs(file_of(to) - file_of(from))) == 1;
}

std::vector<position> validation_positions() {
    std::vector<position> out = random_positions(41, 40);
    // Castling with its conditions: rights, squares between, a rook of
    // either colour in the corner, check, the squares passed attacked.
    const struct {
        const char* fen;
        uint8_t rights;
    } castles[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w", 0x3C},
        {"r3k2r/8/8/8/8/8/8/R3K2R b", 0x3C},
        {"r3k2r/8/8/8/8/8/8/R3K2R w", 0x08},  // a1 only
        {"r3k2r/8/8/8/8/8/8/R3K2R w", 0x14},
        {"r3k2r/8/8/8/8/8/8/R3K2R b", 0x28},
        {"r3k2r/8/8/8/8/8/8/RN2K1NR w", 0x3C},
        {"r3k2r/8/8/8/8/8/8/r3K2r w", 0x3C},  // enemy rooks in the corners
        {"r3k2r/8/8/8/8/8/5q2/R3K2R w", 0x3C},  // in check
        {"r3k2r/8/8/8/8/8/3n4/R3K2R w", 0x3C},  // f1 attacked
        {"r3k2r/8/8/8/8/2b5/8/R3K2R w", 0x3C},  // in check
        {"r3k2r/6B1/8/8/8/8/8/R3K2R b", 0x3C},  // f8 attacked
        {"r3k2r/8/8/8/8/8/8/R3K2R w", 0x20},
        {"r3k2r/8/8/8/8/8/6n1/R3K2R w", 0x3C},  // in check from g2
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", 0x3C},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w", 0x3C},
    };
    for (const auto& c : castles)
        out.push_back(position_from_fen(c.fen, -1, c.rights));
    // En passant, as the pawn that just stepped twice left it.
    out.push_back(position_from_fen("4k3/8/8/3pP3/8/8/8/4K3 w", 43));
    out.push_back(position_from_fen("4k3/8/8/8/3pP3/8/8/4K3 b", 20));
    out.push_back(position_from_fen("4k3/8/8/1pPp4/8/8/8/4K3 w", 41));
    out.push_back(position_from_fen("4k3/8/8/8/2PpP3/8/8/4K3 b", 18));
    return out;
}

TEST_F(Validation, EveryPairAgainstThePseudoLegalMoves) {
    int accepted = 0, castles = 0, passes = 0, doubles = 0, ep_accepted = 0;
    for (const position& p : validation_positions()) {
        set_up(p);
        for (int from = 0; from < 64; ++from)
            for (int to = 0; to < 64; ++to) {
                routine_call in = at_root(p);
                in.esi = pointer_of(from);
                in.edi = pointer_of(to);
                in.ecx |= 0x5A;
                routine_result r = run(validate_move, in);
                verdict e = pseudo_legal(p.board, p.ply, from, to);
                ASSERT_EQ(r.cpu.cf == 0, e.ok) << from << "-" << to;
                EXPECT_EQ(r.cpu.esi & 0xFFFF, pointer_of(from));
                EXPECT_EQ(r.cpu.edi & 0xFFFF, pointer_of(to));
                EXPECT_EQ(r.cpu.ebp & 0xFFFF, 0u);
                if (e.ok) {
                    ++accepted;
                    castles += e.cl == 1;
                    passes += e.cl == 0x40;
                    doubles += e.cl == 0x41;
                    EXPECT_EQ(uint8_t(r.cpu.ecx), e.cl) << from << "-" << to;
                    // ZF = 0 for a capture and for the step of a pawn on its
                    // seventh rank, ZF = 1 otherwise.
                    bool seventh = is_pawn(p.board.code[from]) && (p.board.code[from] & 4) && e.cl == 0;
                    bool capture = p.board.enemy(to);
                    EXPECT_EQ(r.cpu.zf == 0, capture || seventh) << from << "-" << to;
                }
                EXPECT_EQ(uint8_t(r.cpu.ecx >> 8), colour_register(p.board.white_to_move));

                in.ecx = uint32_t(colour_register(p.board.white_to_move)) << 8 | 0x5A;
                r = run(validate_move_ep, in);
                verdict f = ep_variant(p.board, p.ply, from, to);
                ASSERT_EQ(r.cpu.cf == 0, f.ok) << "ep " << from << "-" << to;
                if (f.ok) {
                    ++ep_accepted;
                    EXPECT_EQ(uint8_t(r.cpu.ecx), f.cl);
                    // ZF = 0 for a contact capture and a pawn step.
                    bool nz = (p.board.enemy(to) && contact(from, to)) || (!p.board.enemy(to) && f.cl == 0);
                    EXPECT_EQ(r.cpu.zf == 0, nz) << "ep " << from << "-" << to;
                }
                EXPECT_EQ(r.cpu.esi & 0xFFFF, pointer_of(from));
                EXPECT_EQ(r.cpu.edi & 0xFFFF, pointer_of(to));
            }
    }
    EXPECT_GT(accepted, 1000);
    EXPECT_GT(castles, 8);
    EXPECT_GT(passes, 3);
    EXPECT_GT(doubles, 50);
    EXPECT_GT(ep_accepted, 250);
}

TEST_F(Validation, EnPassantOnlyRightAfterTheDoubleStep) {
    position p = position_from_fen("4k3/8/8/3pP3/8/8/8/4K3 w", 43);
    set_up(p);
    routine_call in = at_root(p);
    in.esi = pointer_of(36);
    in.edi = pointer_of(43);
    routine_result r = run(validate_move, in);
    ASSERT_EQ(r.cpu.cf, 0u);
    EXPECT_EQ(uint8_t(r.cpu.ecx), 0x40);
    EXPECT_EQ(r.cpu.zf, 1u);
    // One ply later (the last move was no double step), or after a single
    // step to d5: refused.
    ds8(ply_ecx_record) = 0;
    r = run(validate_move, in);
    EXPECT_EQ(r.cpu.cf, 1u);
    ds8(ply_ecx_record) = 0x41;
    put_ds16(ply_last_move_squares, pointer_of(43));
    put_ds16(ply_last_move_squares + 2, pointer_of(35));
    r = run(validate_move, in);
    EXPECT_EQ(r.cpu.cf, 1u);
}

}  // namespace
}  // namespace movegen_test
