// The null move in isolation: when a full node passes, the child it builds,
// the reduced depth, the null window's cutoff and what a failed pass
// restores.
#include "tests/engine/search/stubs/search_script.h"

namespace search_test {
namespace {

constexpr uint16_t node = 8, child = 12;
const uint16_t last_to = sq(4, 4), hash_from = sq(6, 0), hash_to = sq(5, 2);

struct node_setup {
    uint16_t bp = node;
    int depth = 3;
    uint16_t eval = 0x8100, term = 0x0100;  // eval - term = 8000h
    uint16_t beta_word = 0x8000;             // B; the node passes when eval - term <= B
    uint16_t alpha = 0x7F00;
    uint16_t last = last_to;
    uint8_t signature = 0x21;
    uint8_t reduction = 2;
};

// A full node at n.bp entered at A3A9, its parent's move distinct squares,
// the parent taking nothing.
routine_call full_node(const node_setup& n) {
    const uint16_t bp = n.bp, up = uint16_t(bp - 4);
    put_ds16(ply_pointer, bp);
    put_ds16(uint16_t(ply_last_move_squares + bp), sq(4, 6));
    put_ds16(uint16_t(ply_last_move_squares + bp + 2), n.last);
    put_ds32(uint16_t(ply_ecx_record + bp), 0x003C9000u);
    put_ds16(uint16_t(ply_field_16A6 + up + 4), 0xFFFF);
    ds8(uint16_t(ply_depth + bp)) = uint8_t(n.depth);
    put_ds16(eval_result, n.eval);
    put_ds16(null_move_score_term, n.term);
    ds8(null_move_reduction) = n.reduction;
    put_ds16(uint16_t(ply_bounds + bp), n.beta_word);
    put_ds16(uint16_t(ply_bounds + bp + 4), n.alpha);
    put_ds16(uint16_t(ply_score_base + bp), 0x0234);
    put_ds32(uint16_t(position_key + bp), 0x12345678);
    put_ds16(uint16_t(ply_eval_routine + bp), 0xC3A1);
    put_ds16(uint16_t(ply_material_signature + bp), n.signature);
    put_ds16(uint16_t(ply_check_info + bp + 4), 0x5A5A);  // what an earlier child left
    routine_call in;
    in.ebp = bp;
    in.ecx = 0x803C9000u;
    return in;
}

// Whether a child with the null move's squares was entered at bp.
bool passed_at(uint16_t bp) {
    for (const event& e : script.log)
        if (e.kind == search_stub::probe && e.bp == bp)
            return true;
    return false;
}

TEST_F(SearchStubTest, NullMoveNeedsDepthAStaticValueAtMostBetaMaterialAReductionAndRoom) {
    struct row {
        const char* what;
        node_setup n;
        bool passes;
    };
    node_setup base;
    auto with = [&](auto change) {
        node_setup n = base;
        change(n);
        return n;
    };
    const row rows[] = {
        {"all conditions hold", base, true},
        {"depth 1", with([](node_setup& n) { n.depth = 1; }), true},
        {"depth 0", with([](node_setup& n) { n.depth = 0; }), false},
        {"depth -1", with([](node_setup& n) { n.depth = -1; }), false},
        {"static value above B", with([](node_setup& n) { n.eval = 0x8108; }), false},
        {"static value equal to B", with([](node_setup& n) { n.eval = 0x8100; }), true},
        {"the term wraps below 0", with([](node_setup& n) { n.eval = 0x0080, n.term = 0x0100; }),
         false},
        {"no upper bound: only 0 passes",
         with([](node_setup& n) { n.beta_word = 0, n.eval = 0x0100; }), true},
        {"no upper bound, static value 8", with([](node_setup& n) { n.beta_word = 0, n.eval = 0x0108; }),
         false},
        {"just after a null move", with([](node_setup& n) { n.last = null_move_square; }), false},
        {"no material byte", with([](node_setup& n) { n.signature = 0; }), false},
        {"no reduction", with([](node_setup& n) { n.reduction = 0; }), false},
        {"at the ply guard", with([](node_setup& n) { n.bp = ply_guard; }), false},
        {"just below the ply guard", with([](node_setup& n) { n.bp = ply_guard - 4; }), true},
    };
    for (const row& t : rows) {
        SetUp();
        SCOPED_TRACE(t.what);
        routine_result r = call_routine(0xA3A9, full_node(t.n));
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(passed_at(uint16_t(t.n.bp + 4)), t.passes) << log_text();
        EXPECT_EQ(ds16(null_move_score_term), t.n.term);
    }
}

TEST_F(SearchStubTest, NullChildIsThePositionWithTheOtherSideToMoveInANullWindow) {
    for (bool quiescence : {false, true}) {
        SetUp();
        SCOPED_TRACE(quiescence ? "depth 2: a quiescence-B child" : "depth 4: a full child");
        node_setup n;
        n.depth = quiescence ? 2 : 4;
        n.beta_word = 0x8040;
        routine_call in = full_node(n);
        bool seen = false;
        script.observe = [&](hook_kind kind, const blk::block_regs& regs) {
            if (kind != search_stub::probe || regs.ebp != child)
                return;
            seen = true;
            EXPECT_EQ(ds16(uint16_t(ply_last_move_squares + child)), null_move_square);
            EXPECT_EQ(ds16(uint16_t(ply_last_move_squares + child + 2)), null_move_square);
            EXPECT_EQ(int8_t(ds8(uint16_t(ply_depth + child))), quiescence ? 0 : 2);
            EXPECT_EQ(ds16(uint16_t(ply_bounds + child)), 0x8040 ^ null_window);
            EXPECT_EQ(ds16(uint16_t(ply_bounds + node + 6)), n.alpha);
            // the child's alpha: the node's B, or for quiescence the larger of
            // it and the static value of the side now to move
            EXPECT_EQ(ds16(uint16_t(ply_bounds + child + 4)), quiescence ? 0x8040 : 0x8040);
            EXPECT_EQ(ds16(uint16_t(ply_score_base + child)), uint16_t(n.term - 0x0234));
            EXPECT_EQ(ds32(uint16_t(position_key + child)), 0x12345678u);
            EXPECT_EQ(ds32(uint16_t(ply_eval_routine + child)), uint32_t(n.signature) << 16 | 0xC3A1);
            EXPECT_EQ(ds16(uint16_t(ply_check_info + child)), 0);
            EXPECT_EQ(ds16(null_move_score_term), uint16_t(n.term + null_move_term_step));
            EXPECT_EQ(ds32(uint16_t(ply_ecx_record + child)), 0x803C9000u);
            EXPECT_EQ(regs.ecx, quiescence ? 0x8000A000u : 0x803CA000u);
            if (quiescence)
                EXPECT_EQ(ds16(uint16_t(ply_field_16A6 + child + 4)), uint16_t(n.eval - n.term));
        };
        routine_result r = call_routine(0xA3A9, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_TRUE(seen) << log_text();
        EXPECT_EQ(called(search_stub::generate_checks, child), quiescence);
        EXPECT_EQ(called(search_stub::generate_quiet_moves, child), !quiescence);
    }
}

TEST_F(SearchStubTest, NullChildDepthIsTheReducedDepthOrAQuiescenceNode) {
    for (uint8_t reduction : {2, 3})
        for (int depth : {2, 3, 4}) {
            SetUp();
            SCOPED_TRACE(testing::Message() << "R " << int(reduction) << " depth " << depth);
            node_setup n;
            n.depth = depth;
            n.reduction = reduction;
            int got = -100;
            script.observe = [&](hook_kind kind, const blk::block_regs& regs) {
                if (kind == search_stub::probe && regs.ebp == child)
                    got = int8_t(ds8(uint16_t(ply_depth + child)));
            };
            routine_result r = call_routine(0xA3A9, full_node(n));
            ASSERT_EQ(r.outcome, 0) << r.error;
            const int want = std::max(depth - reduction, 0);
            EXPECT_EQ(got, want);
            // depth 0 is a quiescence-B child; 1 a frontier node, here a
            // tactical one (the passing side's static value + 80h is below
            // B); more a full node
            EXPECT_EQ(called(search_stub::generate_quiet_moves, child), want > 1);
            EXPECT_EQ(called(search_stub::check_input, child), false);
            EXPECT_EQ(called(search_stub::generate_checks, child), want <= 1);
        }
}

TEST_F(SearchStubTest, NullValueAtBetaCutsAndAFailedPassRestoresTheNode) {
    for (bool at_beta : {true, false}) {
        SetUp();
        SCOPED_TRACE(at_beta ? "value equal to beta" : "value 8 below beta");
        node_setup n;
        n.depth = 4;
        n.beta_word = 0x7000;
        n.eval = uint16_t(n.term + 0x7000);
        routine_call in = full_node(n);
        // the node's own probe hits with a shallow draft: its move is the hash move
        script.probes[node] = {true, 1, 0x8000, hash_from, hash_to, 0x9000};
        script.valid[k(node, hash_from, hash_to)] = 0;
        // the null child ends at once with a table value the node sees as u
        const uint16_t u = at_beta ? 0x9000 : 0x8FF8;
        script.probes[child] = {true, 10, 0, 0x200, 0x200, 0};
        script.ppm[child] = {true, uint16_t(-u)};
        uint16_t alpha_then = 0, term_then = 0;
        script.observe = [&](hook_kind kind, const blk::block_regs& regs) {
            if (kind == search_stub::validate_move && regs.ebp == node && !alpha_then) {
                alpha_then = ds16(uint16_t(ply_bounds + node + 4));
                term_then = ds16(null_move_score_term);
            }
        };
        routine_result r = call_routine(0xA3A9, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        std::vector<event> v = events(search_stub::validate_move);
        std::vector<event> stores = events(search_stub::store_result);
        ASSERT_EQ(stores.size(), 1u) << log_text();
        SCOPED_TRACE(log_text());
        EXPECT_EQ(stores[0].bp, node);
        EXPECT_EQ(ds16(null_move_score_term), n.term);
        if (at_beta) {
            // stored as a lower bound with the hash move; no move searched
            EXPECT_EQ(stores[0].ax, u);
            EXPECT_EQ(stores[0].si, hash_from);
            EXPECT_EQ(stores[0].di, hash_to);
            EXPECT_NE(stores[0].ecx & 1u << flag_lower_bound, 0u);
            EXPECT_TRUE(v.empty());
            EXPECT_EQ(ds16(uint16_t(ply_field_16A6 + node + 4)), u);
            EXPECT_EQ(ds16(uint16_t(ply_field_19AC + node)), 0);  // the killer untouched
        } else {
            // alpha and the term back, the hash move searched next
            ASSERT_FALSE(v.empty());
            EXPECT_EQ(v[0].si, hash_from);
            EXPECT_EQ(v[0].di, hash_to);
            EXPECT_EQ(alpha_then, n.alpha);
            EXPECT_EQ(term_then, n.term);
            EXPECT_EQ(stores[0].ecx & 1u << flag_lower_bound, 0u);
        }
    }
}

TEST_F(SearchStubTest, NestedPassesRaiseTheTermBySixtyAndHundredNinetyTwo) {
    node_setup n;
    n.depth = 6;
    routine_call in = full_node(n);
    // the null child's one move leads to a full node that passes again
    const uint16_t m_from = sq(1, 7), m_to = sq(2, 5);
    script.generated[{search_stub::generate_quiet_moves, child}] = {{m_from, m_to, 0}};
    script.made[k(child, m_from, m_to)] = {uint16_t(n.term + null_move_term_step), 0};
    ds8(uint16_t(ply_material_signature + child + 4)) = 0x21;
    std::map<uint16_t, uint16_t> term_at;
    script.observe = [&](hook_kind kind, const blk::block_regs& regs) {
        if (kind == search_stub::probe)
            term_at[uint16_t(regs.ebp)] = ds16(null_move_score_term);
    };
    const uint64_t nodes = node_count;
    routine_result r = call_routine(0xA3A9, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    // the two passes and the move between them are three nodes
    EXPECT_EQ(node_count - nodes, 3u);
    EXPECT_EQ(term_at[node], n.term);
    EXPECT_EQ(term_at[child], n.term + 0x60);
    EXPECT_EQ(term_at[child + 4], n.term + 0x60);
    EXPECT_EQ(term_at[child + 8], n.term + 0xC0) << log_text();
    EXPECT_EQ(ds16(null_move_score_term), n.term);
}

}  // namespace
}  // namespace search_test
