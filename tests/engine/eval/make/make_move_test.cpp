// make_move with the evaluation handlers, on the product's handler tables
// (the routine table points at a model routine that stores the score as it
// stands): for every legal move of a table of positions, the child's score
// base and key equal the handler models applied in make_move's order to
// the board and masks as they stand at each call, and unmake_move restores
// the position; tours of knights and kings back to the root give back ply
// 0's base, key and signature.
#include <cstring>
#include <map>
#include <random>

#include "rules/rules.h"
#include "tests/engine/eval/handler_run.h"
#include "tests/support/movegen_models.h"
#include "tests/support/position_setup.h"

extern const block_set movegen_test_blocks;

namespace handler_test {
namespace {

using namespace layout;

// make_move's handler calls on the live memory, each model taken in the
// state the call sees; the memory is left as it was.
struct simulated {
    uint16_t score;
    uint32_t key;
    uint8_t cl;  // as the put leaves it
};

struct memory_state {
    std::vector<uint8_t> bytes;
    static memory_state save() {
        memory_state s;
        s.bytes.assign(engine_memory + segment_base, engine_memory + segment_base + 0x10000);
        return s;
    }
    void restore() const { std::memcpy(engine_memory + segment_base, bytes.data(), bytes.size()); }
};

void apply(const model_result& m) {
    for (auto [o, v] : m.writes)
        ds8(o) = v;
}

uint8_t promoted_code(bool white, uint8_t cl) {
    uint8_t kind = (cl & 0x40) ? ((cl & 1) ? 3 : 4) : ((cl & 1) ? 5 : 6);
    return uint8_t((white ? 0x10 : 0x20) + 2 * kind);
}

simulated simulate_make(uint16_t si, uint16_t di, uint8_t cl, uint8_t ch, uint16_t bp, uint32_t ecx) {
    memory_state saved = memory_state::save();
    uint16_t a = ds16(uint16_t(ply_score_base + bp));
    uint32_t key = ds32(uint16_t(position_key + bp));
    uint8_t code = ds8(si);
    put_ds16(si, 0);
    call_state st;
    st.cl = cl, st.ch = ch, st.bp = bp;
    // The piece leaving its square, with SI and DI exchanged.
    st.si = di;
    model_result m = model_of(code, si, false, st, ecx);
    apply(m);
    a = uint16_t(a + m.term);
    key ^= m.key;
    a = uint16_t(-a - 0x10);
    // Arriving: the promotion entry for the promoting stage.
    st.si = si;
    bool white = code < 0x20;
    uint16_t put_word = ds16(uint16_t(put_dispatch + m.bx));
    if (put_word == put_piece_white || put_word == put_piece_black) {
        cl |= 0x80;
        st.cl = cl;
        uint8_t piece = promoted_code(white, cl);
        switch (kind_of(piece)) {
        case queen_kind: m = model_queen(white, di, true); break;
        case rook_kind: m = model_rook(white, true, di); break;
        case bishop_kind: m = model_bishop(white, di); break;
        default: m = model_knight(white, di); break;
        }
    } else {
        m = model_of(uint8_t(m.bx), di, true, st, ecx);
    }
    apply(m);
    a = uint16_t(a + m.term);
    key ^= m.key;
    put_ds16(di, m.bx);
    if (cl & 0x3E) {
        // A king's capture word is its colour's knight entry.
        uint8_t captured = uint8_t(cl & 0x3E);
        m = kind_of(captured) == king_kind ? model_knight(captured < 0x20, di)
                                           : model_of(captured, di, false, st, ecx);
        a = uint16_t(a + m.term);
        key ^= m.key;
    } else if (cl == 0x40) {
        uint16_t ep = ds16(uint16_t(ply_last_move_squares + 2 + bp));
        uint8_t pawn = ds8(ep);
        put_ds16(ep, 0);
        m = model_of(pawn, ep, false, st, ecx);
        a = uint16_t(a + m.term);
        key ^= m.key;
    } else if (cl == 0x01) {
        uint16_t from = di > si ? uint16_t(di + 2) : uint16_t(di - 4);
        uint16_t to = di > si ? uint16_t(from - 4) : uint16_t(from + 6);
        uint8_t rook = ds8(from);
        st.si = from;
        a = uint16_t(-a);
        m = model_of(rook, from, false, st, ecx);
        apply(m);
        a = uint16_t(a + m.term);
        key ^= m.key;
        a = uint16_t(-a);
        put_ds16(from, 0);
        m = model_of(rook, to, true, st, ecx);
        a = uint16_t(a + m.term + 0x18);
        key ^= m.key;
    }
    saved.restore();
    return {a, key, cl};
}

// The built image on the test block set, with the routine table at the
// model routine.
void load_with_model_routine() {
    set_block_set(&movegen_test_blocks);
    ASSERT_TRUE(harness_load_built_image());
    reset_host_settings(true);
    for (int n = 0; n < 256; ++n)
        put_ds16(uint16_t(eval_routine_table + 2 * n), movegen_model::model_eval_plain);
}

// The position set up as the front end does it, its legal moves listed
// (the preparation runs first); the castling byte the king handlers read at
// BP + 129Ah holds the side's rights.
void set_up_and_list(const rules_board& b) {
    ASSERT_TRUE(position_setup::set_up_position(b)) << engine_error;
    uint8_t rights = ds8(castling_rights);
    for (uint16_t bp : {0x0000, 0x0800, 0x0810})
        ds8(uint16_t(bp + 0x129A)) = rights;
    routine_call in;
    in.ecx = uint32_t(ds8(side_to_move_byte)) << 8;
    routine_result r = call_routine(build_legal_move_list, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
}

struct root_move {
    uint16_t si, di;
    uint8_t cl;
};

std::vector<root_move> root_moves() {
    std::vector<root_move> out;
    for (uint16_t i = 0; i < ds16(root_move_count); i += 2) {
        uint16_t w = ds16(uint16_t(root_move_words + i));
        out.push_back({position_setup::pointer_of(w & 0x3F), position_setup::pointer_of((w >> 8) & 0x3F),
                       uint8_t(ds16(uint16_t(root_move_attributes + i)))});
    }
    return out;
}

routine_call ply_call(uint16_t bp, uint16_t si, uint16_t di, uint8_t cl, std::mt19937& rng) {
    routine_call in;
    in.ecx = uint32_t(ds8(side_to_move_byte)) << 8 | uint32_t(ds8(uint16_t(castling_rights + bp))) << 16 | cl;
    in.ebp = bp;
    in.esi = si, in.edi = di;
    in.eax = rng(), in.ebx = rng() & 0xFFFF0000u, in.edx = rng();
    return in;
}

// Board, slots and map, file masks and king squares: what unmake_move restores.
std::vector<uint8_t> position_bytes() {
    std::vector<uint8_t> v;
    for (auto [from, to] : {std::pair<uint16_t, uint16_t>{0x0100, 0x0380}, {0x0F14, 0x0F18}, {0x0F33, 0x0F5A}})
        for (uint16_t o = from; o < to; ++o)
            v.push_back(ds8(o));
    return v;
}

TEST(MakeMoveWithHandlers, ChildScoreAndKeyFollowTheHandlersInTheirOrder) {
    load_with_model_routine();
    std::mt19937 rng(71);
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "rnbqkbnr/pppp1ppp/8/8/3PpP2/8/PPP1P1PP/RNBQKBNR b KQkq f3 0 3",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "2r3k1/1p3ppp/p1P5/8/1P6/P4P2/5P1P/2R3K1 w - - 0 1",
        "2r3k1/1p3ppp/p1P5/8/1P6/P4P2/5P1P/2R3K1 b - - 0 1",
        "1r5k/P1P5/8/8/8/8/1p2p3/R3K2R w KQ - 0 1",
        "1r5k/P1P5/8/8/8/8/1p2p3/R3K2R b KQ - 0 1",
    };
    int made = 0, promotions = 0, captures = 0, castlings = 0, en_passants = 0;
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        rules_board b = position_setup::parse_fen(fen);
        set_up_and_list(b);
        if (::testing::Test::HasFatalFailure())
            return;
        packed_move legal[rules_legal_capacity];
        EXPECT_EQ(int(ds16(root_move_count)) / 2, rules_generate_legal(b, legal));
        const uint8_t ch = ds8(side_to_move_byte);
        for (const root_move& m : root_moves()) {
            // Promotions also as the host sends them, without bit 7.
            std::vector<uint8_t> flags = {m.cl};
            if (m.cl & 0x80)
                flags.push_back(uint8_t(m.cl & 0x7F));
            for (uint8_t cl : flags) {
                SCOPED_TRACE(testing::Message() << std::hex << m.si << "-" << m.di << " CL " << int(cl));
                const std::vector<uint8_t> before = position_bytes();
                routine_call in = ply_call(0, m.si, m.di, cl, rng);
                simulated want = simulate_make(m.si, m.di, cl, ch, 0, in.ecx);
                ASSERT_EQ(position_bytes(), before);
                for (int again = 0; again < 2; ++again) {
                    routine_result r = call_routine(make_move, in);
                    ASSERT_EQ(r.outcome, 0) << r.error;
                    EXPECT_EQ(ds16(uint16_t(ply_score_base + 4)), want.score);
                    EXPECT_EQ(ds32(uint16_t(position_key + 4)), want.key);
                    EXPECT_EQ(ds16(eval_result), want.score);
                    EXPECT_EQ(uint8_t(r.cpu.ecx), want.cl);
                    routine_call un = in;
                    un.ecx = r.cpu.ecx;
                    routine_result u = call_routine(unmake_move, un);
                    ASSERT_EQ(u.outcome, 0) << u.error;
                    ASSERT_EQ(position_bytes(), before) << "unmake_move";
                }
                ++made;
                promotions += (want.cl & 0x80) != 0;
                captures += (cl & 0x3E) != 0;
                castlings += cl == 0x01;
                en_passants += cl == 0x40;
            }
        }
    }
    EXPECT_GE(made, 300);
    EXPECT_GE(promotions, 30);
    EXPECT_GE(captures, 35);
    EXPECT_GE(castlings, 6);
    EXPECT_GE(en_passants, 4);
}

// Tours of knights, queens and kings without castling rights: no term met
// on the way depends on what the tour changed, so back at the root the
// base, key and signature are ply 0's again.
TEST(MakeMoveWithHandlers, ToursBackToTheRootRestoreBaseKeyAndSignature) {
    load_with_model_routine();
    std::mt19937 rng(73);
    struct tour {
        const char* fen;
        std::vector<std::pair<const char*, const char*>> moves;
    } tours[] = {
        {"rn2k1nr/pppq1ppp/8/8/8/8/PPPQ1PPP/RN2K1NR w - - 0 1",
         {{"g1", "f3"}, {"g8", "f6"}, {"f3", "g1"}, {"f6", "g8"}}},
        {"rn2k1nr/pppq1ppp/8/8/8/8/PPPQ1PPP/RN2K1NR w - - 0 1",
         {{"b1", "c3"}, {"d7", "d5"}, {"e1", "e2"}, {"b8", "a6"}, {"c3", "b1"}, {"d5", "d7"}, {"e2", "e1"},
          {"a6", "b8"}}},
        {"4k3/8/3n4/8/8/3N4/8/4K3 b - - 0 1", {{"e8", "d7"}, {"d3", "e5"}, {"d7", "e8"}, {"e5", "d3"}}},
    };
    for (const tour& t : tours) {
        SCOPED_TRACE(t.fen);
        rules_board b = position_setup::parse_fen(t.fen);
        set_up_and_list(b);
        if (::testing::Test::HasFatalFailure())
            return;
        const uint16_t base = ds16(ply_score_base);
        const uint32_t key = ds32(position_key), pair = ds32(ply_eval_routine);
        uint16_t bp = 0;
        for (auto [from, to] : t.moves) {
            uint16_t si = ptr(from[1] - '1', from[0] - 'a'), di = ptr(to[1] - '1', to[0] - 'a');
            ds8(uint16_t(bp + 0x129A)) = 0;
            routine_call in = ply_call(bp, si, di, 0, rng);
            in.ecx &= 0xFF00FFFFu;
            ASSERT_EQ(ds16(ply_pointer), bp);
            routine_result r = call_routine(make_move, in);
            ASSERT_EQ(r.outcome, 0) << r.error;
            // The next ply: the side and the king squares switched.
            bp = uint16_t(bp + 4);
            put_ds16(ply_pointer, bp);
            ds8(side_to_move_byte) ^= 0x30;
            uint16_t k = ds16(king_squares);
            put_ds16(king_squares, ds16(uint16_t(king_squares + 2)));
            put_ds16(uint16_t(king_squares + 2), k);
        }
        EXPECT_EQ(ds16(uint16_t(ply_score_base + bp)), base);
        EXPECT_EQ(ds32(uint16_t(position_key + bp)), key);
        EXPECT_EQ(ds32(uint16_t(ply_eval_routine + bp)), pair);
    }
}


// The position with colours exchanged and the board mirrored.
rules_board flipped_board(const rules_board& b) {
    rules_board f = b;
    for (int s = 0; s < 64; ++s)
        f.squares[s] = int8_t(-b.squares[(7 - s / 8) * 8 + s % 8]);
    f.side = 1 - b.side;
    f.castling = (b.castling & 3) << 2 | (b.castling & 12) >> 2;
    f.ep_square = b.ep_square < 0 ? -1 : (7 - b.ep_square / 8) * 8 + b.ep_square % 8;
    return f;
}

// Colour flip: the same position with colours exchanged gives the same
// ply-0 base and the same score after every root move. Kings stay off the
// king side and rooks off half-open and marked files, where the black
// routines and the tables are not mirror images of the white ones.
TEST(MakeMoveWithHandlers, ColourFlippedPositionsScoreAlike) {
    load_with_model_routine();
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "8/3k4/2p1p3/8/3P4/2K5/8/8 w - - 0 1",
        "4k3/pp4pp/8/3p4/3P4/8/PP4PP/4K3 b - - 0 1",
        "r3k3/1p3p2/p7/8/8/P7/1P3P2/R3K3 w Qq - 0 1",
        "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
    };
    for (const char* fen : fens)
        for (uint8_t stale : {0x00, 0x3C}) {
            SCOPED_TRACE(testing::Message() << fen << " castling byte " << std::hex << int(stale));
            std::map<uint32_t, uint16_t> scores[2];
            uint16_t bases[2];
            rules_board boards[2] = {position_setup::parse_fen(fen), flipped_board(position_setup::parse_fen(fen))};
            for (int k = 0; k < 2; ++k) {
                ASSERT_TRUE(position_setup::set_up_position(boards[k])) << engine_error;
                for (uint16_t at : {0x129A, 0x1A9A, 0x1AAA})
                    ds8(at) = stale;
                routine_call in;
                in.ecx = uint32_t(ds8(side_to_move_byte)) << 8;
                routine_result r = call_routine(build_legal_move_list, in);
                ASSERT_EQ(r.outcome, 0) << r.error;
                bases[k] = ds16(ply_score_base);
                for (uint16_t i = 0; i < ds16(root_move_count); i += 2) {
                    uint16_t w = ds16(uint16_t(root_move_words + i));
                    uint8_t cl = uint8_t(ds16(uint16_t(root_move_attributes + i)));
                    int from = w & 0x3F, to = (w >> 8) & 0x3F;
                    if (k == 1)
                        from = (7 - from / 8) * 8 + from % 8, to = (7 - to / 8) * 8 + to % 8;
                    scores[k][uint32_t(from | to << 8 | (cl & 0xC1) << 16)] = ds16(uint16_t(root_move_scores + i));
                }
            }
            EXPECT_EQ(bases[0], bases[1]);
            EXPECT_EQ(scores[0].size(), scores[1].size());
            for (auto [move, score] : scores[0]) {
                auto other = scores[1].find(move);
                ASSERT_NE(other, scores[1].end()) << std::hex << move;
                EXPECT_EQ(score, other->second) << std::hex << "move " << move;
            }
        }
}

}  // namespace
}  // namespace handler_test
