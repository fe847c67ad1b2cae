// The move sources of every node kind in isolation: their order, the moves
// each step skips as already searched, the filters, and the extension flag
// each move is made with.
#include "tests/engine/search/stubs/search_script.h"

namespace search_test {
namespace {

struct made {
    uint16_t si, di;
    bool extend;
    bool operator==(const made&) const = default;
};

std::vector<made> made_at(uint16_t bp) {
    std::vector<made> v;
    for (const event& e : events(search_stub::make_move))
        if (e.bp == bp)
            v.push_back({e.si, e.di, (e.ecx >> flag_extend & 1) != 0});
    return v;
}

std::string text(const std::vector<made>& v) {
    std::string s;
    char buf[32];
    for (const made& m : v) {
        std::snprintf(buf, sizeof buf, "%03X-%03X%s ", m.si, m.di, m.extend ? "+" : "");
        s += buf;
    }
    return s;
}

made at(const move& m, bool extend = false) { return {m.si, m.di, extend}; }

void set_pair(uint16_t field, const move& m) {
    put_ds16(field, m.si);
    put_ds16(uint16_t(field + 2), m.di);
}

// A node at bp with its parent's move into it (to-square `last`) and a high
// alpha, so that every child is a leaf that only updates the best value.
void node_frame(uint16_t bp, uint16_t last, int depth, uint8_t last_flags = 0) {
    put_ds16(ply_pointer, bp);
    put_ds16(uint16_t(ply_last_move_squares + bp), sq(0, 6));
    put_ds16(uint16_t(ply_last_move_squares + bp + 2), last);
    put_ds32(uint16_t(ply_ecx_record + bp), 0x003C9000u | last_flags);
    put_ds16(uint16_t(ply_field_16A6 + bp), 0xFFFF);
    ds8(uint16_t(ply_depth + bp)) = uint8_t(depth);
    put_ds16(uint16_t(ply_bounds + bp + 4), 0xFFF0);
}

const uint16_t T = sq(4, 4);  // the last move's target, e5
const move H{sq(3, 2), T};    // the hash move, a recapture
const move R1{sq(5, 2), T}, R2{sq(2, 3), T};
const move K{sq(6, 0), sq(5, 2)};  // the killer
const move G{sq(3, 1), sq(3, 3)};  // the grandparent's best move
const move C1{sq(2, 3), sq(1, 5), 0x26}, C2{sq(7, 1), sq(7, 6), 0x2A};
const move Q1{sq(0, 1), sq(0, 2)}, Q2{sq(7, 0), sq(7, 2)};

TEST_F(SearchStubTest, FullNodeSearchesEverySourceOnceInOrder) {
    const uint16_t bp = 8;
    node_frame(bp, T, 1);
    ds8(null_move_reduction) = 0;
    script.probes[bp] = {true, 0, 0x8000, H.si, H.di, 0};
    for (const move& m : {H, K, G})
        script.valid[k(bp, m.si, m.di)] = m.cl;
    script.attackers[{bp, T}] = {{R1.si, true}, {H.si}, {R2.si}};
    set_pair(uint16_t(ply_field_19AC + bp), K);
    set_pair(uint16_t(ply_field_17AC + bp - 8), G);
    script.generated[{search_stub::generate_captures, bp}] = {
        H, C1, K, C2, move{sq(6, 3), T, 0x12}, G};
    script.generated[{search_stub::generate_quiet_moves, bp}] = {Q1, K, G, H, Q2};
    routine_call in;
    in.ebp = bp;
    in.ecx = 0x003C9000u;
    routine_result r = call_routine(0xA3A9, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    // the recaptures keep the flag that the scan set; it is clear after them
    std::vector<made> want = {at(H),  at(R1, true), at(R2, true), at(K), at(G),
                              at(C1), at(C2),       at(Q1),       at(Q2)};
    EXPECT_EQ(made_at(bp), want) << text(made_at(bp)) << "\n" << log_text();
    EXPECT_EQ(events(search_stub::unmake_move).size(), want.size() + 1);
}

TEST_F(SearchStubTest, FullNodeSkipsARecapturingKillerAndMovesEqualToTheRememberedOnes) {
    const uint16_t bp = 8;
    node_frame(bp, T, 1);
    ds8(null_move_reduction) = 0;
    const move killer_recapture{sq(6, 2), T, 0x12};
    set_pair(uint16_t(ply_field_19AC + bp), killer_recapture);
    set_pair(uint16_t(ply_field_17AC + bp - 8), K);  // the grandparent's move, refused
    script.valid[k(bp, killer_recapture.si, killer_recapture.di)] = 0x12;
    script.generated[{search_stub::generate_captures, bp}] = {killer_recapture};
    script.generated[{search_stub::generate_quiet_moves, bp}] = {K, Q1};
    routine_call in;
    in.ebp = bp;
    in.ecx = 0x003C9000u;
    routine_result r = call_routine(0xA3A9, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    // the hash move of a miss (200h, 200h) is refused too; a quiet move equal
    // to the grandparent's is skipped though that step did not search it
    EXPECT_EQ(made_at(bp), std::vector<made>{at(Q1)}) << log_text();
}

TEST_F(SearchStubTest, TacticalNodeTriesOnlyRemembersRecapturesChecksAndEnPassant) {
    const uint16_t bp = 8;
    node_frame(bp, T, 1, double_step_flags);
    script.probes[bp] = {true, 0, 0x8000, H.si, H.di, 0};
    for (const move& m : {H, K, G})
        script.valid[k(bp, m.si, m.di)] = m.cl;
    script.attackers[{bp, T}] = {{H.si}, {R1.si}};
    set_pair(uint16_t(ply_field_19AC + bp), K);
    set_pair(uint16_t(ply_field_17AC + bp - 8), G);
    const move X1{sq(5, 0), sq(1, 4)}, X2{sq(0, 3), sq(0, 7), 0x2E};
    script.generated[{search_stub::generate_checks, bp}] = {H, X1, K, move{sq(6, 6), T}, G, X2};
    const move E1{sq(3, 4), sq(4, 5), 0x40}, E2{sq(5, 4), sq(4, 5), 0x40}, E3{sq(6, 4), sq(4, 5)};
    script.generated[{search_stub::generate_en_passant, bp}] = {E1, E2, E3};
    const uint16_t base = uint16_t(check_vector_table - ds16(king_squares + 2));
    std::vector<uint16_t> resume_bp;
    std::vector<uint8_t> resume_dh;
    script.observe = [&](hook_kind kind, const blk::block_regs& regs) {
        if (kind == search_stub::resume_checks) {
            resume_bp.push_back(uint16_t(regs.ebp));
            resume_dh.push_back(uint8_t(regs.edx >> 8));
        }
    };
    routine_call in;
    in.ebp = bp;
    in.ecx = 0x003C9000u;
    in.eax = 0x8800 + frontier_margin;
    routine_result r = call_routine(0xA510, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    std::vector<made> want = {at(H), at(R1), at(K), at(G), at(X1), at(X2), at(E1), at(E2)};
    EXPECT_EQ(made_at(bp), want) << text(made_at(bp)) << "\n" << log_text();
    // the generator is resumed on its own base with the DH it handed out
    EXPECT_EQ(resume_bp, std::vector<uint16_t>(6, base));
    EXPECT_EQ(resume_dh, std::vector<uint8_t>(6, script.checks_dh));
    // the node stands on its static value, above its leaves
    EXPECT_EQ(events(search_stub::check_input).size(), 0u);
    EXPECT_EQ(uint16_t(r.cpu.eax), 0x7800);
}

TEST_F(SearchStubTest, QuiescenceANodeEndsItsRecapturesAtTheFirstLosingOne) {
    const uint16_t parent = 8, bp = 12;
    node_frame(parent, sq(4, 1), 0);
    put_ds16(uint16_t(ply_bounds + parent), 0xFFF0);  // the child's alpha
    ds8(uint16_t(ply_depth + parent)) = 0;
    const move A1{sq(5, 5), T}, A2{sq(3, 5), T}, A3{sq(2, 6), T};
    script.attackers[{bp, T}] = {{A1.si, true}, {A2.si}, {A3.si}};
    script.losing[k(bp, A2.si, A2.di)] = true;
    set_pair(uint16_t(ply_field_19AC + bp), K);
    script.valid[k(bp, K.si, K.di)] = 0;
    script.generated[{search_stub::generate_captures, bp}] = {move{A3.si, T, 0x14}, C1, K, C2};
    script.losing[k(bp, C1.si, C1.di)] = true;
    routine_call in;
    in.ebp = parent;
    in.esi = sq(4, 6);
    in.edi = T;
    in.eax = 0x8200;  // eval_result of the move into the child
    in.ecx = 0x043CA000u;
    routine_result r = call_routine(0x9FB6, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    // the plain scan leaves the flag alone; the child's ECX has it clear
    std::vector<made> want = {at(A1), at(K), at(C2)};
    EXPECT_EQ(made_at(bp), want) << text(made_at(bp)) << "\n" << log_text();
    EXPECT_FALSE(called(search_stub::probe, bp));
    EXPECT_FALSE(called(search_stub::validate_move, bp));
    EXPECT_TRUE(called(search_stub::validate_move_ep, bp));
    EXPECT_EQ(ds16(uint16_t(ply_hash_segment + bp)), 0);
    EXPECT_EQ(int8_t(ds8(uint16_t(ply_depth + bp))), -1);
}

TEST_F(SearchStubTest, QuiescenceBNodeFiltersByCheckAndExchangeAndSkipsLosingRecaptures) {
    const uint16_t parent = 8, bp = 12;
    node_frame(parent, sq(4, 1), 1);
    put_ds16(uint16_t(ply_bounds + parent), 0xFFF0);
    ds8(uint16_t(ply_depth + parent + 4)) = 0;
    const move HQ{sq(1, 1), sq(1, 3)};  // a quiet hash move that gives check
    script.probes[bp] = {true, 0, 0x8000, HQ.si, HQ.di, 0};
    script.valid[k(bp, HQ.si, HQ.di)] = 0;
    script.valid_zf[k(bp, HQ.si, HQ.di)] = true;
    script.predicted[k(bp, HQ.si, HQ.di)] = true;
    const move A1{sq(5, 5), T}, A2{sq(3, 5), T}, A3{sq(2, 6), T};
    script.attackers[{bp, T}] = {{A1.si}, {A2.si}, {A3.si}};
    script.losing[k(bp, A2.si, A2.di)] = true;
    // a quiet killer that gives no check is not searched; the grandparent's
    // capture is
    set_pair(uint16_t(ply_field_19AC + bp), K);
    script.valid[k(bp, K.si, K.di)] = 0;
    script.valid_zf[k(bp, K.si, K.di)] = true;
    set_pair(uint16_t(ply_field_17AC + bp - 8), C1);
    script.valid[k(bp, C1.si, C1.di)] = C1.cl;
    const move X1{sq(5, 0), sq(1, 4)}, X2{sq(0, 3), sq(0, 7), 0x2E}, X3{sq(7, 3), sq(7, 7)};
    script.generated[{search_stub::generate_checks, bp}] = {HQ, X1, K, C1, move{A3.si, T}, X2, X3};
    script.losing[k(bp, X2.si, X2.di)] = true;
    routine_call in;
    in.ebp = parent;
    in.esi = sq(4, 6);
    in.edi = T;
    in.eax = 0x7800;
    in.ecx = 0x003CA000u;
    routine_result r = call_routine(0xA1E6, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    std::vector<made> want = {at(HQ), at(A1), at(A3), at(C1), at(X1), at(X3)};
    EXPECT_EQ(made_at(bp), want) << text(made_at(bp)) << "\n" << log_text();
    EXPECT_EQ(ds16(uint16_t(ply_field_16A6 + bp + 4)), 0x8800);  // the static value
}

TEST_F(SearchStubTest, InCheckNodeSearchesEvasionsOnly) {
    // black king e8 checked by a rook on e4; the checking move was a double
    // step only in the en passant row
    const uint16_t parent = 8, bp = 12, king = sq(4, 7), checker = sq(4, 3);
    struct row {
        const char* what;
        move hash;
        bool hash_searched, hash_extended;
        uint16_t dx;
        uint8_t last_flags;
        std::vector<made> rest;
    };
    const move B1{sq(1, 4), sq(4, 6)}, B2{sq(0, 5), sq(4, 5)}, B3{sq(7, 2), sq(4, 5)};
    const move A1{sq(2, 1), checker}, A2{sq(7, 3), checker};
    const move KS1{king, sq(3, 7)}, KS2{king, sq(5, 6)}, KS3{king, sq(5, 7)};
    const move E1{sq(3, 3), sq(4, 2), 0x40}, E2{sq(5, 3), sq(4, 2), 0x40};
    const std::vector<made> evasions = {at(A1),       at(B1, true),  at(B2, true), at(B3, true),
                                        at(KS1, true), at(KS2, true), at(KS3, true)};
    // in a double check the king may take a checker: no single checker to skip
    const std::vector<made> king_only = {at(move{king, checker}, true), at(KS1, true),
                                         at(KS2, true), at(KS3, true)};
    const uint16_t line = 0x0700 | (checker & 0xFF);
    const row rows[] = {
        {"a king move as the hash move", KS1, true, true, line, 0, evasions},
        {"the hash move takes the checker", A2, true, false, line, 0, evasions},
        {"the hash move blocks", B3, true, true, line, 0, evasions},
        {"the hash move off the line", move{sq(1, 1), sq(2, 2)}, false, false, line, 0, evasions},
        {"a contact check cannot be blocked", B3, false, false, 0x1700 | (checker & 0xFF), 0,
         {at(A1), at(KS1, true), at(KS2, true), at(KS3, true)}},
        {"a double check: only king steps", B3, false, false, 0x07FF, 0, king_only},
        {"a double check, king move first", KS1, true, true, 0x07FF, 0, king_only},
        {"the checker just made a double step", move{sq(1, 1), sq(2, 2)}, false, false, line,
         double_step_flags,
         {at(A1), at(B1, true), at(B2, true), at(B3, true), at(KS1, true), at(KS2, true),
          at(KS3, true), at(E1, true), at(E2, true)}},
    };
    for (const row& t : rows) {
        SetUp();
        SCOPED_TRACE(t.what);
        node_frame(parent, sq(4, 1), 0);
        put_ds16(uint16_t(ply_bounds + parent), 0xFFF0);
        put_ds16(king_squares, sq(4, 0));
        put_ds16(king_squares + 2, king);
        put_ds16(checker, 0x1A);  // the rook that checks
        put_ds16(uint16_t(ply_check_info + parent + 4), t.dx);
        script.probes[bp] = {true, 0, 0x8000, t.hash.si, t.hash.di, 0};
        script.valid[k(bp, t.hash.si, t.hash.di)] = 0;
        script.attackers[{bp, checker}] = {{A1.si}};
        if (t.hash.si == A2.si && t.hash.di == A2.di)
            script.attackers[{bp, checker}].push_back({A2.si});
        script.blockers[{bp, sq(4, 6)}] = {B1};
        script.blockers[{bp, sq(4, 5)}] = {B2, B3};
        script.generated[{search_stub::generate_king_steps, bp}] = {move{king, checker}, KS1, KS2,
                                                                     KS3};
        script.generated[{search_stub::generate_en_passant, bp}] = {E1, E2, move{sq(6, 3), sq(7, 2)}};
        std::vector<uint8_t> colour;
        script.observe = [&](hook_kind kind, const blk::block_regs& regs) {
            if (kind == search_stub::resume_king_steps)
                colour.push_back(uint8_t(regs.ecx >> 8));
        };
        routine_call in;
        in.ebp = parent;
        in.esi = sq(4, 1);
        in.edi = checker;
        in.ecx = 0x003CA000u | t.last_flags;
        routine_result r = call_routine(0xA62C, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        std::vector<made> want;
        if (t.hash_searched)
            want.push_back(at(t.hash, t.hash_extended));
        for (const made& m : t.rest)
            if (!(t.hash_searched && m.si == t.hash.si && m.di == t.hash.di))
                want.push_back(m);
        EXPECT_EQ(made_at(bp), want) << text(made_at(bp)) << "\n" << log_text();
        // the generator works with the other colour between its moves
        EXPECT_EQ(colour, std::vector<uint8_t>(4, 0xA0));
        // no evasion found: mated at ply 3
        if (want.empty())
            EXPECT_EQ(uint16_t(r.cpu.eax), 0x10000 - 0x18);
    }
}

}  // namespace
}  // namespace search_test
