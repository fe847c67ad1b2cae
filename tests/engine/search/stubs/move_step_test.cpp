// The move step in isolation: every entry, child depth, extension flag,
// check, value against alpha and the best value, and legality, against a
// model of where the move goes and what the step writes.
#include "tests/engine/search/stubs/search_script.h"

namespace search_test {
namespace {

// Drives one move out of a node at ply 2 through the move step, once per combination of entry,
// depth, extension, check, value, best value and legality. model() predicts the destination from
// those inputs alone, where_it_went() reads the real one back from the stub calls logged at the
// child's BP, and the test compares both along with the words left in the ply frames. The loop
// calls SetUp() itself before each case, because googletest runs it only once per test.
enum class go { takeback, leaf, child, quiescence_a, quiescence_b, in_check };

struct step_case {
    uint16_t entry;
    int depth;
    bool extend, check, legal;
    uint16_t value, best;
};

// The -100 lies outside the depths a case can store (-2 to 2), so it cannot be mistaken for a real
// one.
struct step_result {
    go where;
    int child_depth;  // -100 when untouched
    bool check_info_written;
};

// Where a move goes from an entry, as the move step is specified.
step_result model(const step_case& c, uint16_t alpha) {
    // The extension gives back the ply the move costs: depth 2 leads to a child depth of 1, or 2
    // when extended.
    const int cd = c.depth - 1 + c.extend;
    // Check is decided before entry, depth and alpha, so even a checking move worth less than
    // alpha is entered. An illegal one has written its check word already but no depth.
    if (c.check)
        return {c.legal ? go::in_check : go::takeback, c.legal ? cd : -100, true};
    bool to_a = false, stored = true;
    if (c.entry == 0x9F0C) {
        if (cd > 0)
            return {c.legal ? go::child : go::takeback, cd, true};
        // From this entry child depth 0 means quiescence B and anything below means A: depth 1
        // unextended gives 0 and B, depth 0 unextended gives -1 and A.
        to_a = cd < 0;
    } else if (c.entry == 0x9F38 || (c.entry == 0x9F98 && c.extend)) {
        int d = c.entry == 0x9F38 ? cd : c.depth;
        if (d > 0)
            return {c.legal ? go::child : go::takeback, d, true};
        // Here the check word is written only once the value has passed alpha, so a leaf leaves
        // the old word in place.
        if (c.entry == 0x9F98)
            return {c.value > alpha ? (c.legal ? go::quiescence_b : go::takeback) : go::leaf, d,
                    c.value > alpha};
        to_a = false;
    } else {
        // 9F80h, and 9F98h without the extension, head for quiescence A whatever the depth. They
        // store no depth before the alpha test, so a leaf or an illegal move leaves that byte
        // untouched.
        to_a = true;
        stored = false;
    }
    int written = stored ? cd : -100;
    // Equality with alpha already makes a leaf, and this comes before the legality test: an
    // illegal move with a low value still counts as a leaf.
    if (c.value <= alpha)
        return {go::leaf, written, false};
    if (!c.legal)
        return {go::takeback, written, true};
    // Entering quiescence A stores the depth again, without the extension. For 9F0Ch at depth -1
    // with the extension, an illegal move leaves -1 while a legal one ends with -2.
    if (to_a)
        return {go::quiescence_a, c.depth - 1, true};
    return {go::quiescence_b, written, true};
}

// Each kind of node is recognised by a routine it calls at the child's BP. The first match wins,
// so the order of the tests matters if a node calls more than one of them.
go where_it_went(uint16_t child) {
    if (called(search_stub::generate_king_steps, child))
        return go::in_check;
    if (called(search_stub::test_square_attackers_plain, child))
        return go::quiescence_a;
    if (called(search_stub::generate_quiet_moves, child))
        return go::child;
    if (called(search_stub::generate_checks, child))
        return go::quiescence_b;
    // No events at the child means it was never entered, which covers leaves as well as illegal
    // moves. Events without a known mark give -1, which equals no prediction and so fails the
    // case.
    return events_at(child).empty() ? go::takeback : go(-1);
}

TEST_F(SearchStubTest, MoveStepEntriesSendEachMoveWhereItsDepthCheckAndValueSay) {
    const uint16_t bp = 8, child = 12, alpha = 0x8000;
    const uint16_t si = sq(4, 1), di = sq(4, 3);
    int cases = 0;
    for (uint16_t entry : {0x9F0C, 0x9F38, 0x9F80, 0x9F98})
        for (int depth = -1; depth <= 2; ++depth)
            for (bool extend : {false, true})
                for (bool check : {false, true})
                    for (uint16_t value : {0x7FF0, 0x8000, 0x8010})
                        for (uint16_t best : {uint16_t(value - 8), value, uint16_t(value + 8)})
                            for (bool legal : {false, true}) {
                                step_case c{entry, depth, extend, check, legal, value, best};
                                SetUp();
                                put_ds16(ply_pointer, bp);
                                ds8(uint16_t(ply_depth + bp)) = uint8_t(depth);
                                // Marker values: 66h and 9999h are never written by a case, so
                                // finding them afterwards proves that the step left the field
                                // alone.
                                ds8(uint16_t(ply_depth + bp + 4)) = 0x66;
                                put_ds16(uint16_t(ply_check_info + bp + 4), 0x9999);
                                put_ds16(uint16_t(ply_bounds + bp + 4), alpha);
                                put_ds16(uint16_t(ply_field_16A6 + bp + 4), best);
                                put_ds16(uint16_t(ply_field_17AC + bp), 0x0111);
                                put_ds16(uint16_t(ply_field_17AC + bp + 2), 0x0222);
                                // A non-zero high byte in DX reports check; 0037h fills only the
                                // low byte and must not count as one.
                                const uint16_t dx = check ? 0x0577 : 0x0037;
                                script.made[k(bp, si, di)] = {value, dx};
                                if (!legal)
                                    script.illegal[k(bp, si, di)] = true;
                                routine_call in;
                                in.esi = si, in.edi = di, in.ebp = bp;
                                in.ecx = 0x003CA000u | (extend ? 1u << flag_extend : 0u);
                                const uint64_t nodes = node_count;
                                routine_result r = call_routine(entry, in);
                                ASSERT_EQ(r.outcome, 0) << r.error;
                                step_result want = model(c, alpha);
                                SCOPED_TRACE(testing::Message()
                                             << std::hex << "entry " << entry << " depth "
                                             << depth << " ext " << extend << " check " << check
                                             << " value " << value << " best " << best
                                             << " legal " << legal);
                                go went = where_it_went(child);
                                // A leaf leaves no trace at the child, so from outside it looks
                                // like a move taken back. The legality call checked next tells the
                                // two apart.
                                if (want.where == go::leaf)
                                    EXPECT_EQ(went, go::takeback);
                                else
                                    EXPECT_EQ(went, want.where);
                                EXPECT_EQ(called(search_stub::move_exposes_king, bp),
                                          want.where != go::leaf);
                                // one node for every child entered
                                EXPECT_EQ(node_count - nodes,
                                          want.where == go::leaf || want.where == go::takeback ? 0u
                                                                                               : 1u);
                                EXPECT_EQ(int8_t(ds8(uint16_t(ply_depth + bp + 4))),
                                          want.child_depth == -100 ? 0x66 : want.child_depth);
                                EXPECT_EQ(ds16(uint16_t(ply_check_info + bp + 4)),
                                          want.check_info_written ? dx : 0x9999);
                                // the value the parent keeps: a leaf's, or the child's back-up
                                uint16_t back = best;
                                // A leaf and both quiescence nodes give back the made value. A
                                // full child with nothing found gives the even 8000h, and an
                                // in-check child without replies gives a mate value that shrinks
                                // with distance: 10000h - 2 * 12 = FFE8h.
                                if (want.where == go::leaf)
                                    back = value;
                                else if (want.where == go::quiescence_a ||
                                         want.where == go::quiescence_b)
                                    back = value;
                                else if (want.where == go::child)
                                    back = 0x8000;
                                else if (want.where == go::in_check)
                                    back = uint16_t(0x10000 - 2 * child);
                                // Only a strictly greater value replaces best value and move. With
                                // value and best both 8010h, a quiescence child changes nothing.
                                bool raised = back > best && want.where != go::takeback;
                                EXPECT_EQ(ds16(uint16_t(ply_field_16A6 + bp + 4)),
                                          raised ? back : best);
                                EXPECT_EQ(ds16(uint16_t(ply_field_17AC + bp)), raised ? si : 0x111);
                                EXPECT_EQ(ds16(uint16_t(ply_field_17AC + bp + 2)),
                                          raised ? di : 0x222);
                                // the move is always taken back and the registers restored
                                ASSERT_FALSE(events(search_stub::unmake_move).empty());
                                EXPECT_EQ(events(search_stub::unmake_move).back().bp, bp);
                                EXPECT_EQ(uint16_t(r.cpu.ebp), bp);
                                EXPECT_EQ(uint16_t(r.cpu.esi), si);
                                EXPECT_EQ(uint16_t(r.cpu.edi), di);
                                EXPECT_EQ(ds16(ply_pointer), bp);
                                // Stops at the first failing combination, so that one event log is
                                // printed instead of up to 1152.
                                if (HasFailure()) {
                                    ADD_FAILURE() << log_text();
                                    return;
                                }
                                ++cases;
                            }
    // Guards against a loop that silently skips combinations; the product is 1152.
    EXPECT_EQ(cases, 4 * 4 * 2 * 2 * 3 * 3 * 2);
}

}  // namespace
}  // namespace search_test
