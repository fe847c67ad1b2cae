// Node end and back-up in isolation: the killer, the store, the value the
// parent receives, best move, alpha, the move-order credit, the cutoff, the
// principal variation and the knight re-search of a queen promotion.
#include "tests/engine/search/stubs/search_script.h"

namespace search_test {
namespace {

// Frames are four bytes per ply, so BP 8 is ply 2 and BP 12 ply 3. The tests build a parent frame
// by hand, then enter either at A064h, the end of the child node, or at A093h, the back-up with
// the child's value in AX. They read the outcome from the parent's frame, the registers and the
// logged stub calls. Words are compared unsigned with 8000h as even, and a value changes side by
// negation.
constexpr uint16_t parent = 8, child = 12;
const uint16_t from = sq(3, 3), to = sq(4, 4), slot = 0x26;

// The parent at ply 2 with its move into the child, and a grandparent that
// takes nothing (best value FFFFh, as the root keeps it).
void parent_frame(uint8_t flags, uint16_t best, uint16_t alpha, uint16_t beta_word) {
    put_ds16(ply_pointer, child);
    put_ds16(uint16_t(ply_last_move_squares + parent + 4), from);
    // The squares of the move into a ply lie at its parent's BP + 4 and + 6, which is the child's
    // BP and BP + 2.
    put_ds16(uint16_t(ply_last_move_squares + parent + 6), to);
    put_ds32(uint16_t(ply_ecx_record + parent + 4), 0x003CA000u | flags);
    put_ds16(uint16_t(ply_field_16A6 + parent + 4), best);
    put_ds16(uint16_t(ply_bounds + parent + 4), alpha);
    // Alpha of a node lies at its BP + 4, so the word at BP is the grandparent's alpha. Negated it
    // serves as the parent's beta: 7DF8h means a beta of 8208h, and 0 means no upper bound.
    put_ds16(uint16_t(ply_bounds + parent), beta_word);
    // Order counters belong to a piece's slot, not to a square, so the from square has to be
    // mapped before a credit can be found.
    put_ds16(uint16_t(square_slot_map + from), slot);
    put_ds16(uint16_t(ply_field_17AC + parent), 0x0111);
    put_ds16(uint16_t(ply_field_17AC + parent + 2), 0x0222);
    put_ds16(uint16_t(ply_field_16A6 + 4 + 4), 0xFFFF);
    // The move into the parent itself, needed when a cutoff ends the parent and takes back one
    // more ply.
    put_ds16(uint16_t(ply_last_move_squares + 4 + 4), sq(0, 1));
    put_ds16(uint16_t(ply_last_move_squares + 4 + 6), sq(0, 3));
}

routine_call node_regs(uint16_t bp, uint32_t flags, uint16_t ax = 0) {
    routine_call in;
    in.ebp = bp;
    // The second byte differs from the A0h in the parent's record because the side to move
    // alternates from ply to ply.
    in.ecx = 0x003C9000u | flags;
    in.eax = ax;
    return in;
}

// Three thresholds are tried in turn: best value, alpha, beta. The first two need a strictly
// greater value, while beta cuts on equality too. A child value of 7F00h becomes 8100h, which
// beats a best of 8000h but not an alpha of 8100h; 7E00h becomes 8200h and passes both, then cuts
// if the beta word is 7E00h.
TEST_F(SearchStubTest, BackUpTakesOnlyStrictlyBetterValuesAndCutsFromBeta) {
    struct row {
        const char* what;
        uint16_t v;  // the child's value: the parent gets its negation
        uint16_t best, alpha, beta_word;
        bool new_best, new_alpha, cutoff;
    };
    const row rows[] = {
        {"equal to the best", 0x8000, 0x8000, 0x8100, 0, false, false, false},
        {"above the best, below alpha", 0x7FF0, 0x8000, 0x8100, 0, true, false, false},
        {"above the best, equal to alpha", 0x7F00, 0x8000, 0x8100, 0, true, false, false},
        {"above alpha, no upper bound", 0x7E00, 0x8000, 0x8100, 0, true, true, false},
        {"above alpha, below beta", 0x7E00, 0x8000, 0x8100, 0x7DF8, true, true, false},
        {"above alpha, equal to beta", 0x7E00, 0x8000, 0x8100, 0x7E00, true, true, true},
        {"above alpha, above beta", 0x7E00, 0x8000, 0x8100, 0x7F00, true, true, true},
        {"no move found: 0 is even", 0x0000, 0x7000, 0x7FF8, 0, true, true, false},
        {"a lower bound that equals beta", 0x0008, 0x7000, 0x7FF8, 0x0008, true, true, true},
    };
    for (const row& t : rows) {
        SetUp();
        SCOPED_TRACE(t.what);
        parent_frame(0, t.best, t.alpha, t.beta_word);
        routine_result r = run_from(0xA093, node_regs(child, 0, t.v));
        ASSERT_EQ(r.outcome, 0) << r.error;
        // Plain negation would leave 0 as 0, the lowest unsigned word, so a child with nothing
        // found is turned into the even value 8000h instead.
        const uint16_t u = t.v == 0 ? 0x8000 : uint16_t(-t.v);
        EXPECT_EQ(ds16(uint16_t(ply_field_16A6 + parent + 4)), t.new_best ? u : t.best);
        EXPECT_EQ(ds16(uint16_t(ply_field_17AC + parent)), t.new_best ? from : 0x0111);
        EXPECT_EQ(ds16(uint16_t(ply_bounds + parent + 4)), t.new_alpha ? u : t.alpha);
        // The credit follows alpha, not the best value: a move that only improves the best value
        // earns nothing.
        EXPECT_EQ(ds16(uint16_t(piece_order_counters + slot)), t.new_alpha ? 1 : 0);
        // the cutoff takes the move back itself and ends the parent, whose
        // node end makes its move the killer and returns to the grandparent
        std::vector<event> unmakes = events(search_stub::unmake_move);
        ASSERT_FALSE(unmakes.empty());
        if (t.cutoff) {
            ASSERT_EQ(unmakes.size(), 2u) << log_text();
            EXPECT_EQ(unmakes[0].bp, parent);
            EXPECT_EQ(unmakes[1].bp, 4);
            EXPECT_EQ(ds16(uint16_t(ply_field_19AC + parent)), from);
            EXPECT_EQ(ds16(uint16_t(ply_field_19AC + parent + 2)), to);
            // A cutoff records no principal variation, although it did raise alpha.
            EXPECT_TRUE(events(search_stub::pv_update).empty());
            // the grandparent received the parent's value
            EXPECT_EQ(uint16_t(r.cpu.eax), uint16_t(-u));
        } else {
            ASSERT_EQ(unmakes.size(), 1u) << log_text();
            EXPECT_EQ(unmakes[0].bp, parent);
            // Raising alpha sets both flags in the parent's ECX. Its later node end relies on the
            // second one to decide about the killer.
            EXPECT_EQ(uint32_t(r.cpu.ecx) >> 24 & 0x0F,
                      t.new_alpha ? (1u << (flag_exact - 24) | 1u << (flag_beat_alpha - 24)) : 0u);
            EXPECT_EQ(events(search_stub::pv_update).size(), t.new_alpha ? 1u : 0u);
            EXPECT_EQ(ds16(ply_pointer), parent);
        }
    }
}

// A credit needs a quiet move by a side that is not in check. The low byte of the recorded ECX
// tells: 00h, 01h and 41h earn it, while the capture and promotion codes do not.
TEST_F(SearchStubTest, MoveOrderCreditGoesToQuietMovesOfNodesNotInCheck) {
    struct row {
        const char* what;
        uint8_t flags, in_check;
        uint16_t counter, want;
        bool aged;
    };
    const row rows[] = {
        {"quiet move", 0x00, 0, 5, 6, false},
        {"double step", 0x41, 0, 5, 6, false},
        {"castling", 0x01, 0, 5, 6, false},
        {"capture of a knight", 0x16, 0, 5, 5, false},
        {"capture of a black pawn", 0x20, 0, 5, 5, false},
        {"promotion", 0x80, 0, 5, 5, false},
        {"the parent in check", 0x00, 0x35, 5, 5, false},
        {"the counter wraps: all are halved", 0x00, 0, 0xFFFF, 0, true},
    };
    for (const row& t : rows) {
        SetUp();
        SCOPED_TRACE(t.what);
        // The child's 7000h comes back as 9000h, above the alpha of 7800h and with no upper bound,
        // so every row raises alpha and only the credit can differ.
        parent_frame(t.flags, 0x7000, 0x7800, 0);
        // The high byte of the parent's check word; non-zero means that the parent is in check.
        ds8(uint16_t(ply_check_info + parent + 1)) = t.in_check;
        put_ds16(uint16_t(piece_order_counters + slot), t.counter);
        // A second counter shows that ageing reaches all pieces: 10h becomes 8 when the tested
        // counter wraps from FFFFh to 0.
        put_ds16(piece_order_counters + 0x40, 0x0010);  // another piece's counter
        routine_result r = run_from(0xA093, node_regs(child, 0, 0x7000));
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(ds16(uint16_t(piece_order_counters + slot)), t.want);
        EXPECT_EQ(events(search_stub::age_piece_counters).size(), t.aged ? 1u : 0u);
        EXPECT_EQ(ds16(piece_order_counters + 0x40), t.aged ? 0x0008 : 0x0010);
        // Refusing the credit must not stop alpha from rising.
        EXPECT_EQ(ds16(uint16_t(ply_bounds + parent + 4)), 0x9000);
    }
}

TEST_F(SearchStubTest, PrincipalVariationIsRecordedForParentsBelowPlyTen) {
    // The limit is BP 28h, which is ply 10: 24h (ply 9) is still recorded, 28h and 2Ch are not.
    for (uint16_t bp : {4, 8, 0x24, 0x28, 0x2C}) {
        SetUp();
        SCOPED_TRACE(bp);
        put_ds16(ply_pointer, uint16_t(bp + 4));
        put_ds16(uint16_t(ply_last_move_squares + bp + 4), from);
        put_ds16(uint16_t(ply_last_move_squares + bp + 6), to);
        put_ds32(uint16_t(ply_ecx_record + bp + 4), 0x003CA000u);
        put_ds16(uint16_t(ply_field_16A6 + bp + 4), 0x7000);
        put_ds16(uint16_t(ply_bounds + bp + 4), 0x7800);
        // A marker that has to survive where no variation is recorded.
        put_ds16(uint16_t(ply_current_move + bp), 0xFFFF);
        routine_result r = run_from(0xA093, node_regs(uint16_t(bp + 4), 0, 0x7000));
        ASSERT_EQ(r.outcome, 0) << r.error;
        std::vector<event> pv = events(search_stub::pv_update);
        if (bp < 0x28) {
            ASSERT_EQ(pv.size(), 1u);
            EXPECT_EQ(pv[0].ax, bp / 4);
            // The move is packed into one word, the to square in the high byte and the from square
            // in the low byte.
            EXPECT_EQ(ds16(uint16_t(ply_current_move + bp)), uint16_t(to << 8 | (from & 0xFF)));
        } else {
            EXPECT_TRUE(pv.empty());
            EXPECT_EQ(ds16(uint16_t(ply_current_move + bp)), 0xFFFF);
        }
    }
}

// A queen does not attack squares a knight's step away, so on such a square a knight would give
// check where the queen does not along that step. Only queen promotions qualify; the other
// promotion codes and plain moves are taken back once and left.
TEST_F(SearchStubTest, QueenPromotionsAKnightsStepFromTheKingAreSearchedAgainAsKnights) {
    const uint16_t king = sq(4, 7);  // the other king, e8
    struct row {
        const char* what;
        uint16_t to;
        uint8_t flags;  // as the record holds them after the promotion entry
        uint16_t bp;
        bool again;
        bool raises = false;  // the queen promotion raises alpha
    };
    const row rows[] = {
        {"queen on d6, a knight's step from e8", sq(3, 5), 0x80, 8, true},
        {"queen on f6", sq(5, 5), 0x80, 8, true},
        {"queen on c7", sq(2, 6), 0x80, 8, true},
        {"queen on d7 beside the king", sq(3, 6), 0x80, 8, false},
        {"rook promotion on d6", sq(3, 5), 0x81, 8, false},
        {"bishop promotion on d6", sq(3, 5), 0xC0, 8, false},
        {"knight promotion on d6", sq(3, 5), 0xC1, 8, false},
        {"a plain move to d6", sq(3, 5), 0x00, 8, false},
        {"queen on d6 at ply 10: no record, still searched again", sq(3, 5), 0x80, 0x28, true},
        {"raising alpha at ply 2: the ply-2 case goes on to the re-search", sq(3, 5), 0x80, 8,
         true, true},
        {"raising alpha at ply 3: the update case takes the move back", sq(3, 5), 0x80, 12, false,
         true},
    };
    for (const row& t : rows) {
        SetUp();
        SCOPED_TRACE(t.what);
        put_ds16(king_squares, king);  // the child's view: the retreat exchanges them
        put_ds16(king_squares + 2, sq(4, 0));
        const uint16_t bp = t.bp;
        put_ds16(ply_pointer, uint16_t(bp + 4));
        put_ds16(uint16_t(ply_last_move_squares + bp + 4), from);
        put_ds16(uint16_t(ply_last_move_squares + bp + 6), t.to);
        put_ds32(uint16_t(ply_ecx_record + bp + 4), 0x003CA000u | t.flags);
        put_ds16(uint16_t(ply_field_16A6 + bp + 4), 0x7000);
        // The queen's value comes back as 8800h. That beats the best value of 7000h in every row,
        // but alpha only where it is set to 7800h.
        put_ds16(uint16_t(ply_bounds + bp + 4), t.raises ? 0x7800 : 0x9000);
        ds8(uint16_t(ply_depth + bp)) = 0;                // the re-search is a leaf
        // The same key serves queen and knight, as it holds only BP and squares. The value 7000h
        // stays below alpha whether that is 9000h or has risen to 8800h, so the knight move enters
        // no child.
        script.made[k(bp, from, t.to)] = {0x7000, 0};
        routine_result r = run_from(0xA093, node_regs(uint16_t(bp + 4), 0, 0x7800));
        ASSERT_EQ(r.outcome, 0) << r.error;
        std::vector<event> made = events(search_stub::make_move);
        if (t.again) {
            ASSERT_EQ(made.size(), 1u) << log_text();
            // Setting bits 41h turns the queen's 80h into C1h, the code of a knight promotion.
            EXPECT_EQ(uint8_t(made[0].ecx), uint8_t(t.flags | 0x41));
            EXPECT_EQ(made[0].si, from);
            EXPECT_EQ(made[0].di, t.to);
            // One take-back for the queen promotion and one for the knight's.
            EXPECT_EQ(events(search_stub::unmake_move).size(), 2u);
        } else {
            EXPECT_TRUE(made.empty());
            EXPECT_EQ(events(search_stub::unmake_move).size(), 1u);
        }
    }
}

// Killer and store depend on separate conditions. The killer needs a move that beat alpha and does
// not land on the square the opponent just moved to; the store needs a non-zero hash segment and
// happens even when nothing was found.
TEST_F(SearchStubTest, NodeEndMakesTheKillerAndStoresOnlyWithASlot) {
    struct row {
        const char* what;
        bool beat_alpha, recapture;
        uint16_t segment, best;
        bool killer;
    };
    const row rows[] = {
        {"a move beat alpha", true, false, 0, 0x7010, true},
        {"no move beat alpha", false, false, 0, 0x7010, false},
        {"the best move recaptures", true, true, 0, 0x7010, false},
        {"stored, kind bits cleared again", true, false, 0x9000, 0x7010, true},
        {"stored with nothing found", false, false, 0x9000, 0x0000, false},
    };
    const uint16_t best_from = sq(1, 2), best_to = sq(2, 4);
    for (const row& t : rows) {
        SetUp();
        SCOPED_TRACE(t.what);
        // With FFFFh as best value and alpha no word can be greater, so the back-up that follows
        // node end changes nothing in the parent.
        parent_frame(0, 0xFFFF, 0xFFFF, 0);  // the parent takes nothing
        put_ds16(uint16_t(ply_field_17AC + child), best_from);
        put_ds16(uint16_t(ply_field_17AC + child + 2), best_to);
        // Replaces the to square set by parent_frame, since child + 2 and parent + 6 are the same
        // word. Equal to the best move's target, it makes that move a recapture.
        put_ds16(uint16_t(ply_last_move_squares + child + 2), t.recapture ? best_to : to);
        put_ds16(uint16_t(ply_field_19AC + child), 0x0333);
        put_ds16(uint16_t(ply_field_19AC + child + 2), 0x0444);
        put_ds16(uint16_t(ply_field_16A6 + child + 4), t.best);
        put_ds16(uint16_t(ply_hash_segment + child), t.segment);
        // The exact flag is set in every row, so a missing killer can only come from the other
        // flag or from the recapture.
        uint32_t flags = (t.beat_alpha ? 1u << flag_beat_alpha : 0u) | 1u << flag_exact;
        routine_result r = run_from(0xA064, node_regs(child, flags));
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(ds16(uint16_t(ply_field_19AC + child)), t.killer ? best_from : 0x0333);
        EXPECT_EQ(ds16(uint16_t(ply_field_19AC + child + 2)), t.killer ? best_to : 0x0444);
        std::vector<event> stores = events(search_stub::store_result);
        ASSERT_EQ(stores.size(), t.segment ? 1u : 0u);
        if (t.segment) {
            // The store gets the value from the child's own side, before it is negated for the
            // parent: 7010h is stored, 8FF0h is handed up.
            EXPECT_EQ(stores[0].ax, t.best);
            EXPECT_EQ(stores[0].bx, t.segment);
            EXPECT_EQ(stores[0].si, best_from);
            EXPECT_EQ(stores[0].di, best_to);
            EXPECT_EQ(stores[0].ecx >> 24 & 0x0F, flags >> 24);
        }
        EXPECT_EQ(uint16_t(r.cpu.eax), t.best == 0 ? 0x8000 : uint16_t(-t.best));
    }
}

}  // namespace
}  // namespace search_test
