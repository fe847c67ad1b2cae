// Perft. Level A: the legal move list at every node of a rules-module tree
// (the engine set up through the command layer at each node) is the rules
// module's list. Level B: the in-engine perft through the generators,
// make_move and unmake_move in both legality modes, with the invariant
// hook after every make and unmake, against known counts or the rules
// module's own perft.
#include <cstring>

#include "tests/engine/moves/make_model.h"

namespace {

using namespace moves_test;
using namespace movegen_model;

#if defined(__SANITIZE_ADDRESS__)
// Checks the engine against the rules module in two ways. PerftLevelA walks a tree with the rules
// module and sets the engine up afresh at each node, so it tests move lists without relying on
// make and unmake. PerftLevelB lets the engine walk the tree itself, while invariant_hook
// recomputes the incremental state from the board after each make and compares snapshots after
// each unmake. The hook reaches the running test through the global hooks pointer and records its
// first failure, which engine_perft reports once the run is over. Sanitizer builds use smaller
// depths.
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// Needs a depth of at least 1. The last ply is counted from the length of the move list without
// making the moves, so a mate or stalemate adds 0.
uint64_t rules_perft(const rules_board& b, int depth) {
    packed_move moves[rules_legal_capacity];
    int n = rules_generate_legal(b, moves);
    if (depth == 1)
        return uint64_t(n);
    uint64_t total = 0;
    for (int i = 0; i < n; ++i) {
        rules_board c = b;
        rules_apply_move(c, moves[i]);
        total += rules_perft(c, depth - 1);
    }
    return total;
}

// ---- level A ----------------------------------------------------------------------

class PerftLevelA : public MovesTest {
protected:
    int nodes = 0;
    // Covers plies 0 to depth - 1, comparing one list at each node. Children need no undo in the
    // engine, because the next call sets up its whole position again.
    void walk(const rules_board& b, int depth) {
        set_up(b);
        prepare_ply0(0x8000);
        routine_result r = call_routine_capped(legal_list_after_preparation, ply0_call(), 20);
        ASSERT_EQ(r.outcome, 0) << r.error;
        std::vector<uint32_t> got;
        // root_move_count is in bytes, two for each move, so the same offset i serves the move
        // words and the attributes.
        for (uint16_t i = 0; i < ds16(root_move_count); i += 2) {
            uint16_t w = ds16(uint16_t(root_move_words + i));
            uint8_t flags = ds8(uint16_t(root_move_attributes + i));
            static const uint8_t pieces[4] = {queen, rook, bishop, knight};
            // Bit 6 of the flags becomes index bit 1 and bit 0 stays index bit 0: 0x80 is a queen,
            // 0x81 a rook, 0xC0 a bishop and 0xC1 a knight. Without 0x80 the two bits mean
            // something else and the promotion must be 0.
            uint8_t promotion = (flags & 0x80) ? pieces[((flags >> 5) & 2) | (flags & 1)] : 0;
            got.push_back(packed_move{uint8_t(w & 0x3F), uint8_t(w >> 8), promotion}.value());
        }
        std::sort(got.begin(), got.end());
        ++nodes;
        ASSERT_EQ(got, rules_legal_values(b));
        if (depth == 1)
            return;
        packed_move moves[rules_legal_capacity];
        int n = rules_generate_legal(b, moves);
        // A fatal assertion leaves just the call it is in, so the loop has to look for failures
        // itself to stop the rest of the tree.
        for (int i = 0; i < n && !HasFailure(); ++i) {
            rules_board c = b;
            rules_apply_move(c, moves[i]);
            walk(c, depth - 1);
        }
    }
};

TEST_F(PerftLevelA, TheListAtEveryNodeIsTheRulesList) {
    struct tree {
        const char* fen;
        int depth;
    };
    const tree trees[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3},
    };
    for (const tree& t : trees) {
        SCOPED_TRACE(t.fen);
        walk(parse_fen(t.fen), sanitized ? t.depth - 1 : t.depth);
        if (HasFailure())
            return;
    }
    // Every node of the trees: 9323 + 2088 + 3018 + 271 (683 a ply less).
    EXPECT_EQ(nodes, sanitized ? 683 : 14700);
}

// ---- level B: the invariant hook --------------------------------------------------

// What unmake_move restores, read without allocation.
struct snapshot {
    // Raw bytes from board_squares on; code() reads piece words out of this copy.
    uint8_t board[0x240];
    uint8_t slots[0x40];
    uint8_t masks[file_masks_end - pawn_file_masks];
    uint16_t map[64];
    uint32_t kings;

    void read() {
        const uint8_t* ds = engine_ds();
        std::memcpy(board, ds + board_squares, sizeof board);
        std::memcpy(slots, ds + 0x0340, sizeof slots);
        std::memcpy(masks, ds + pawn_file_masks, sizeof masks);
        for (int s = 0; s < 64; ++s) {
            uint16_t p = pointer_of(s);
            // Entries of empty squares are stored as 0, so whatever is left in the map there
            // cannot make two equal positions differ.
            map[s] = occupied(p) ? load16(ds + p + 0x200) : 0;
        }
        kings = load32(ds + king_squares);
    }
    bool same(const snapshot& o) const {
        return !std::memcmp(board, o.board, sizeof board) &&
               !std::memcmp(slots, o.slots, sizeof slots) &&
               !std::memcmp(masks, o.masks, sizeof masks) && !std::memcmp(map, o.map, sizeof map) &&
               kings == o.kings;
    }
    // Takes the same square pointer as the live board, hence the offset 0x100. A word that is zero
    // or has its top bit set holds no piece and gives 0; otherwise the low byte is the code.
    uint8_t code(uint16_t p) const {
        uint16_t w = uint16_t(board[p - 0x100] | board[p - 0xFF] << 8);
        return (w && !(w & 0x8000)) ? uint8_t(w) : 0;
    }
};

struct hook_state {
    // Entry ply holds the position that unmakes at that ply must restore. A sibling's make
    // overwrites entry ply + 1, which is no longer needed by then.
    snapshot node[66];  // the position of each ply
    uint64_t makes = 0, unmakes = 0, checks = 0;
    std::string failure;
};
hook_state* hooks = nullptr;

void fail(const char* what, uint16_t bp) {
    // Keeps the first failure alone, as a broken position tends to bring a flood of later ones,
    // and formats it with the registers of that moment.
    if (hooks->failure.empty()) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s at ply %d: SI %04X DI %04X CL %02X", what, bp / 4,
                      live_state.esi & 0xFFFF, live_state.edi & 0xFFFF, live_state.ecx & 0xFF);
        hooks->failure = buf;
    }
}

// After every make_move: the child's key, signature, routine and score, the
// file masks and the check result against the board; the child's position
// kept for its unmakes. After every unmake_move: the node's position back.
void invariant_hook(int kind) {
    const uint16_t bp = uint16_t(live_state.ebp);
    // BP grows by 4 a ply and still points at the parent here, both after a make and after an
    // unmake. With BP = 8 the node is ply 2 and the child's fields are at BP + 4.
    const int ply = bp / 4;
    if (kind == after_unmake) {
        ++hooks->unmakes;
        snapshot now;
        now.read();
        if (!now.same(hooks->node[ply]))
            fail("position not restored", bp);
        return;
    }
    ++hooks->makes;
    const uint8_t ch = uint8_t(live_state.ecx >> 8);
    const uint8_t cl = uint8_t(live_state.ecx);
    const uint16_t si = uint16_t(live_state.esi), di = uint16_t(live_state.edi);
    // Key, signature and masks are rebuilt from the whole board, so an error in the engine's
    // step-by-step updates cannot carry over into the expected values.
    uint32_t key = 0;
    uint16_t signature = 0;
    uint8_t masks[file_masks_end - pawn_file_masks] = {};
    for (int s = 0; s < 64; ++s) {
        uint16_t p = pointer_of(s);
        if (!occupied(p))
            continue;
        uint8_t c = code_at(p);
        key ^= ds32(uint16_t(ds16(uint16_t(piece_key_base + c)) + p));
        // The table values are subtracted modulo 65536; the cast keeps the wrap to 16 bits.
        signature = uint16_t(signature - ds16(uint16_t(material_signature_table + c)));
        int16_t base = int16_t(ds16(uint16_t(pawn_mask_base + c)));
        // A base of zero or below marks a code without file masks. For the others the file picks
        // the byte and the rank the bit: a pawn on e4 (28) sets bit 3, 0x08, in byte 4 of its
        // group.
        if (base > 0)
            masks[base + s % 8 - pawn_file_masks] |= uint8_t(1 << (s / 8));
    }
    if (ds32(uint16_t(position_key + bp + 4)) != key)
        fail("child key", bp);
    if (ds16(uint16_t(ply_material_signature + bp + 4)) != signature)
        fail("child signature", bp);
    if (ds16(uint16_t(ply_eval_routine + bp + 4)) != routine_of(signature))
        fail("child routine", bp);
    if (std::memcmp(masks, engine_ds() + pawn_file_masks, sizeof masks))
        fail("file masks", bp);
    const snapshot& node = hooks->node[ply];
    if (model_handlers_in_use()) {
        // The score model needs the board on both sides of the move. The move is already made, so
        // the earlier board comes from the parent's snapshot and the later one from live memory.
        uint16_t score = model_child_score(
            ds16(uint16_t(ply_score_base + bp)), [&](uint16_t p) { return node.code(p); },
            [&](uint16_t p) { return occupied(p) ? code_at(p) : uint8_t(0); }, si, di, cl,
            ds16(uint16_t(ply_last_move_squares + 2 + bp)));
        if (ds16(uint16_t(ply_score_base + bp + 4)) != score)
            fail("child score", bp);
    }
    uint16_t found[16];
    int n = checkers_of(ch, found, 16);
    const uint16_t dx = uint16_t(live_state.edx);
    // The zero flag and DH must both agree with the number of checkers found on the board. DL is
    // compared just when there is a check: the low byte of the checker's pointer for one, 0xFF for
    // more.
    if ((live_state.zf == 0) != (n > 0) || ((dx >> 8) != 0) != (n > 0))
        fail("check result", bp);
    else if (n == 1 && uint8_t(dx) != uint8_t(found[0]))
        fail("checker square", bp);
    else if (n > 1 && uint8_t(dx) != 0xFF)
        fail("double check", bp);
    hooks->checks += n > 0;
    snapshot& child = hooks->node[ply + 1];
    child.read();
    // The snapshot is compared at the next ply, where the two halves of the king dword have
    // changed places, so they are exchanged in advance: 0x01040174 is kept as 0x01740104.
    child.kings = child.kings >> 16 | child.kings << 16;
}

struct perft_case {
    const char* name;
    const char* fen;
    int depth;
    // If given, it needs an entry for each depth up to the case's depth, since depth d is looked
    // up at index d - 1.
    std::vector<uint64_t> counts;  // depth 1, 2, ...; empty: the rules module's perft
};

const perft_case perft_cases[] = {
    // Published counts where the tree holds no promotion.
    {"Start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5,
     {20, 400, 8902, 197281, 4865609}},
    {"Kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3,
     {48, 2039, 97862}},
    {"RookEnding", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5,
     {14, 191, 2812, 43238, 674624}},
    // The rules module's perft with the four promotions: promotions and
    // capture-promotions below the root, checks, en passant pins, the fault
    // fixtures, castling, a root with more than 128 moves.
    {"KiwipeteDepth4", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, {}},
    {"Promotions", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, {}},
    {"PromotionsBlack", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 3, {}},
    {"DiscoveredPromotion", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, {}},
    {"CapturePromotions", "1n2k1r1/P6P/8/8/8/8/p6p/1N2K1R1 w - - 0 1", 4, {}},
    {"SingleCheck", "4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1", 4, {}},
    {"DoubleCheck", "4k3/8/5n2/8/1b6/8/8/R3K2R w KQ - 0 1", 4, {}},
    {"EnPassantRankChecker", "8/8/8/R2Pp2k/8/8/8/4K3 w - e6 0 1", 4, {}},
    {"EnPassantDiagonalPin", "8/5b2/8/3pP3/8/1K6/8/7k w - d6 0 1", 4, {}},
    {"EnPassantRankPin", "8/8/8/KPp4r/8/8/8/7k w - c6 0 1", 4, {}},
    {"Castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 3, {}},
    {"MoreThan128Moves", "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1", 2, {}},
};

// Lets GoogleTest print a case by its name instead of dumping the struct.
void PrintTo(const perft_case& c, std::ostream* os) { *os << c.name; }

class PerftLevelB : public MovesTest,
                    public ::testing::WithParamInterface<std::tuple<perft_case, uint8_t>> {
protected:
    hook_state state;
    void SetUp() override {
        MovesTest::SetUp();
        // GoogleTest makes a new fixture object for each test, so the pointer has to be set again
        // and the counters start from zero.
        hooks = &state;
    }
    uint64_t engine_perft(const rules_board& b, int depth, uint8_t mode) {
        set_up(b);
        prepare_ply0(0x8000);
        // The root has no make before it that would fill its entry, so it is read here, after the
        // preparation and before the first move.
        state.node[0].read();
        state.failure.clear();
        set_ds_byte(ply_depth, uint8_t(depth));
        set_ds_byte(perft_mode, mode);
        set_ds_dword(perft_leaves, 0);
        // Installed just around the call, so that the hook runs with node[0] filled.
        perft_hook = invariant_hook;
        routine_result r = call_routine_capped(perft_root, ply0_call(), 1 << 30);
        perft_hook = nullptr;
        EXPECT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(state.failure, "");
        // Both checks show that the recursion came back to ply 0 with its makes and unmakes
        // balanced.
        EXPECT_EQ(ds16(ply_pointer), 0);
        EXPECT_EQ(uint16_t(r.cpu.ebp), 0);
        return ds32(perft_leaves);
    }
};

// Both legality modes must reach the same totals. In sanitizer builds the depth is capped at 3, so
// a case of depth 5 runs to 3 and one of depth 2 is unchanged.
TEST_P(PerftLevelB, LeavesWithTheInvariantsChecked) {
    const auto& [c, mode] = GetParam();
    rules_board b = parse_fen(c.fen);
    // Under the sanitizers the deepest level is left out.
    int depth = sanitized ? std::min(c.depth, 3) : c.depth;
    if (c.counts.empty()) {
        EXPECT_EQ(engine_perft(b, depth, mode), rules_perft(b, depth));
    } else {
        // Going up from depth 1 makes the shallowest wrong depth the one reported, which is the
        // easiest to trace.
        for (int d = 1; d <= depth && !HasFailure(); ++d)
            EXPECT_EQ(engine_perft(b, d, mode), c.counts[d - 1]) << "depth " << d;
    }
    // The counters add up over the depths run above, as engine_perft clears the failure text but
    // not the counts. The second check guards against a hook that was not called at all.
    EXPECT_EQ(state.makes, state.unmakes);
    EXPECT_GT(state.makes, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Perft, PerftLevelB,
    ::testing::Combine(::testing::ValuesIn(perft_cases),
                       ::testing::Values(mode_own_king, mode_exposes)),
    [](const ::testing::TestParamInfo<std::tuple<perft_case, uint8_t>>& info) {
        // GoogleTest needs unique names of letters, digits and underscores, so the mode is
        // appended to the case name, as in Kiwipete_OwnKingInCheck.
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == mode_own_king ? "_OwnKingInCheck" : "_MoveExposesKing");
    });

}  // namespace
