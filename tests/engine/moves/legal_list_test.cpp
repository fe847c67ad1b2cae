// The legal move list from 9499h (behind the evaluation preparation): its
// entries against the rules module's legal moves and the generation order,
// the attributes, the scores, the 128-entry bound, and the decoding of
// stored moves.
#include <random>

#include "tests/engine/moves/make_model.h"

namespace {

using namespace moves_test;

struct root_entry {
    packed_move move;
    uint16_t score;
    uint16_t attributes;
};

// The promotion piece of an attribute low byte.
uint8_t promotion_of(uint8_t flags) {
    if (!(flags & 0x80))
        return 0;
    switch (flags & 0x41) {
    case 0x00: return queen;
    case 0x01: return rook;
    case 0x40: return bishop;
    default: return knight;
    }
}

class LegalList : public MovesTest {
protected:
    // The list of the position set up, with equal order counters.
    std::vector<root_entry> build(const rules_board& b, uint16_t score_base = 0x8000) {
        set_up(b);
        prepare_ply0(score_base);
        for (int i = 0x20; i < 0x60; i += 2)
            set_ds_word(uint16_t(piece_order_counters + i), 0);
        routine_result r = call_routine_capped(legal_list_after_preparation, ply0_call(), 20);
        EXPECT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(r.cpu.cf, 1u);
        EXPECT_EQ(uint16_t(r.cpu.ebp), 0);
        return entries();
    }
    // eval_result of the entry's move made again (and taken back).
    static uint16_t eval_of_entry(size_t i) {
        routine_call in = ply0_call();
        routine_call d = in;
        d.ebx = uint32_t(2 * i);
        routine_result r = call_routine(decode_root_move, d);
        in.esi = r.cpu.esi, in.edi = r.cpu.edi;
        in.ecx = (in.ecx & 0xFFFFFF00u) | (r.cpu.ecx & 0xFF);
        routine_result m = call_routine(make_move, in);
        EXPECT_EQ(m.outcome, 0) << m.error;
        uint16_t score = ds16(eval_result);
        in.ecx = m.cpu.ecx;
        EXPECT_EQ(call_routine(unmake_move, in).outcome, 0);
        return score;
    }
    static std::vector<root_entry> entries() {
        std::vector<root_entry> v;
        for (uint16_t i = 0; i < ds16(root_move_count); i += 2) {
            uint16_t w = ds16(uint16_t(root_move_words + i));
            uint16_t a = ds16(uint16_t(root_move_attributes + i));
            v.push_back({{uint8_t(w & 0x3F), uint8_t((w >> 8) & 0x3F), promotion_of(uint8_t(a))},
                         ds16(uint16_t(root_move_scores + i)), a});
        }
        return v;
    }
    // The moves the generators yield, in order, as the list must hold them.
    static std::vector<packed_move> expected_order(const rules_board& b) {
        model_position p = model_of(b);
        std::vector<plain_move> yields = model_captures(p);
        std::vector<plain_move> quiet = model_quiet(p);
        yields.insert(yields.end(), quiet.begin(), quiet.end());
        std::vector<packed_move> out;
        bool check = in_check(b);
        for (const plain_move& m : yields) {
            if (m.flags == 0x01 && check)
                continue;
            for (packed_move pm : rules_moves_of(b, m))
                if (leaves_king_safe(b, pm))
                    out.push_back(pm);
        }
        return out;
    }
};

bool gives_check(const rules_board& b, packed_move m) {
    rules_board c = b;
    rules_apply_move(c, m);
    return in_check(c);
}

TEST_F(LegalList, EntriesAreTheLegalMovesInGenerationOrder) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "4k3/8/8/R2Pp2k/8/8/8/4K3 w - e6 0 1",
        "8/8/8/8/1k3p1R/8/4P3/4K3 w - - 0 1",
    };
    std::mt19937 rng(3);
    for (const char* fen : fens) {
        rules_board b = parse_fen(fen);
        std::vector<root_entry> got = build(b, uint16_t(rng()));
        std::vector<packed_move> want = expected_order(b);
        ASSERT_EQ(got.size(), want.size()) << fen;
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(std::string(fen) + " entry " + std::to_string(i));
            EXPECT_EQ(got[i].move.value(), want[i].value());
            uint8_t flags = uint8_t(got[i].attributes);
            uint8_t piece = uint8_t(got[i].attributes >> 8);
            EXPECT_EQ(piece & 0x3F, board_code(b.squares[want[i].from], want[i].from));
            EXPECT_EQ((piece & 0x80) != 0, gives_check(b, want[i]));
            int target = b.squares[want[i].to];
            if (target)
                EXPECT_EQ(flags & 0x3E, board_code(target, want[i].to));
        }
        // The entries' set is the rules module's legal moves.
        std::vector<uint32_t> values;
        for (const root_entry& e : got)
            values.push_back(e.move.value());
        std::sort(values.begin(), values.end());
        EXPECT_EQ(values, rules_legal_values(b)) << fen;
    }
}

TEST_F(LegalList, StartPositionAndScores) {
    std::vector<root_entry> got = build(rules_start_board(), 0x8123);
    EXPECT_EQ(ds16(root_move_count), 40);
    ASSERT_EQ(got.size(), 20u);
    // Each score is eval_result right after make_move of the move.
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(eval_of_entry(i), got[i].score) << i;
}

TEST_F(LegalList, CastlingNeverOutOfCheckAndTheAttributeBits) {
    // In check by the knight: the castlings are generated, never listed.
    std::vector<root_entry> got = build(parse_fen("r3k2r/8/8/8/8/3n4/8/R3K2R w KQkq - 0 1"));
    for (const root_entry& e : got)
        EXPECT_FALSE(e.move.from == 4 && (e.move.to == 6 || e.move.to == 2));
    EXPECT_EQ(got.size(), rules_legal_values(parse_fen("r3k2r/8/8/8/8/3n4/8/R3K2R w KQkq - 0 1")).size());
    // Out of check both castlings are there.
    got = build(parse_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
    int castlings = 0;
    for (const root_entry& e : got)
        castlings += e.move.from == 4 && uint8_t(e.attributes) == 0x01;
    EXPECT_EQ(castlings, 2);
    // A queen onto a square a pawn guards loses it (40h); a check has 80h.
    got = build(parse_fen("4k3/8/2p5/8/8/8/8/3QK3 w - - 0 1"));
    bool lost = false, check = false;
    for (const root_entry& e : got) {
        if (e.move.from == 3 && e.move.to == 8 * 4 + 3)  // Qd1-d5, the pawn on c6 takes it
            lost = (e.attributes & 0x4000) != 0;
        if (e.move.from == 3 && e.move.to == 8 * 7 + 3)  // Qd1-d8+
            check = (e.attributes & 0x8000) != 0;
    }
    EXPECT_TRUE(lost);
    EXPECT_TRUE(check);
}

TEST_F(LegalList, PromotionsGiveFourEntries) {
    // Push and capture onto the last rank: four entries each, queen first.
    std::vector<root_entry> got = build(parse_fen("1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1"));
    std::vector<uint8_t> flags;
    for (const root_entry& e : got)
        if (e.move.from == 48)
            flags.push_back(uint8_t(e.attributes));
    EXPECT_EQ(flags, (std::vector<uint8_t>{0xAA, 0xAB, 0xEA, 0xEB, 0x80, 0x81, 0xC0, 0xC1}));
    // try_root_move hands back CL 00h after a push and the victim's code
    // after a capture.
    for (auto [to, cl, after] : {std::tuple{56 + 1, uint8_t(0x2A), uint8_t(0x2A)},
                                 {56, uint8_t(0x80), uint8_t(0x00)}}) {
        set_ds_word(root_move_count, 0);
        routine_call in = ply0_call();
        in.esi = pointer_of(48), in.edi = pointer_of(to);
        in.ecx = (in.ecx & 0xFFFFFF00u) | cl;
        in.eax = 0x1234;
        routine_result r = call_routine_capped(try_root_move, in, 4);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(uint8_t(r.cpu.ecx), after);
        EXPECT_EQ(ds16(root_move_count), 8);
        EXPECT_EQ(ds16(ply_generator_resume), 0x1234);
    }
}

TEST_F(LegalList, AFullListKeepsTheFirst128Entries) {
    rules_board b = parse_fen("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1");
    ASSERT_GT(rules_legal_values(b).size(), 128u);
    set_up(b);
    prepare_ply0(0x8000);
    for (int i = 0x20; i < 0x60; i += 2)
        set_ds_word(uint16_t(piece_order_counters + i), 0);
    set_ds_word(prev_pv_moves, 0x3C3C);  // behind the attribute array
    routine_result r = call_routine_capped(legal_list_after_preparation, ply0_call(), 20);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(ds16(root_move_count), root_move_capacity);
    EXPECT_EQ(ds16(prev_pv_moves), 0x3C3C);
    // The first 128 legal moves in generation order. Nothing went to index
    // 128, which is entry 0's score and attributes: they are entry 0's own.
    std::vector<packed_move> order = expected_order(b);
    std::vector<root_entry> got = entries();
    ASSERT_EQ(got.size(), 128u);
    for (size_t i = 0; i < 128; ++i)
        EXPECT_EQ(got[i].move.value(), order[i].value()) << i;
    EXPECT_EQ(got[0].attributes & 0x3F00, board_code(b.squares[order[0].from], order[0].from) << 8);
    EXPECT_EQ(got[0].score, eval_of_entry(0));
}

TEST_F(LegalList, FromTheMainEntryWithTheEvaluationPreparation) {
    // The whole routine: the preparation sets ply 0's score base, routine
    // and signature, then the same list in the same order.
    for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                            "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                            "1n2k1r1/P6P/8/8/8/8/p6p/1N2K1R1 b - - 0 1"}) {
        rules_board b = parse_fen(fen);
        set_up(b);
        for (int i = 0x20; i < 0x60; i += 2)
            set_ds_word(uint16_t(piece_order_counters + i), 0);
        routine_result r = call_routine_capped(build_legal_move_list, ply0_call(), 20);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(r.cpu.cf, 1u);
        EXPECT_EQ(ds16(ply_material_signature), signature_of_board()) << fen;
        std::vector<root_entry> got = entries();
        std::vector<packed_move> want = expected_order(b);
        ASSERT_EQ(got.size(), want.size()) << fen;
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(got[i].move.value(), want[i].value()) << fen << " entry " << i;
    }
}

TEST_F(LegalList, DecodeMoveGivesTheSquarePointers) {
    for (uint16_t word : {uint16_t(0x0C04), uint16_t(0xCCC4), uint16_t(0x4C44)}) {
        routine_call in;
        in.eax = word;
        in.ecx = 0x1234;
        routine_result r = call_routine(decode_move, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(uint16_t(r.cpu.esi), 0x208);
        EXPECT_EQ(uint16_t(r.cpu.edi), 0x228);
        EXPECT_EQ(uint16_t(r.cpu.eax), 0x208);
        EXPECT_EQ(uint16_t(r.cpu.edx), 0x228);
        EXPECT_EQ(uint16_t(r.cpu.ecx), 0x1234);
    }
    for (int s = 0; s < 64; ++s) {
        set_ds_word(uint16_t(root_move_words + 6), uint16_t(s | (63 - s) << 8));
        set_ds_word(uint16_t(root_move_attributes + 6), 0x1E41);
        routine_call in;
        in.ebx = 6;
        routine_result r = call_routine(decode_root_move, in);
        EXPECT_EQ(uint16_t(r.cpu.esi), pointer_of(s));
        EXPECT_EQ(uint16_t(r.cpu.edi), pointer_of(63 - s));
        EXPECT_EQ(uint8_t(r.cpu.ecx), 0x41);
    }
}

}  // namespace
