// The engine board and the position set-up routines against independent
// models of the board codes, castling rights, piece lists and keys.
#include <cstring>

#include "tests/engine/board/board_fixture.h"

namespace board_test {
namespace {

using namespace layout;

// The order lists and counters after `reorders` runs of the reorder: each
// run puts the positions back in slot order, sorts them stably by counter
// and halves every counter.
void order_model(uint16_t counters[32], uint16_t order[32], int white_count, int black_count,
                 int reorders) {
    // Counters move with their entries but are paired with the slots afresh in the next run.
    // Counters 5, 3 for slots 20h, 22h become 3, 5 with order 22h, 20h, then halve to 1, 2; the
    // second run therefore gives order 20h, 22h.
    for (int n = 0; n < reorders; ++n) {
        for (int side = 0; side < 2; ++side) {
            int first = 16 * side, count = side ? black_count : white_count;
            std::vector<std::pair<uint16_t, uint16_t>> entries;
            // The entries are built from the slot numbers, never from the old order list, so
            // callers may pass order uninitialised.
            for (int i = 0; i < 16; ++i)
                entries.push_back({counters[first + i], uint16_t(0x20 + 2 * (first + i))});
            // Just the occupied slots are sorted; entries past count keep their place. Stability
            // matters because equal counters must stay in slot order.
            std::stable_sort(entries.begin(), entries.begin() + count,
                             [](auto a, auto b) { return a.first < b.first; });
            for (int i = 0; i < 16; ++i) {
                counters[first + i] = entries[i].first;
                order[first + i] = entries[i].second;
            }
        }
        // The halving also covers the counters of unused slots, which the sort left alone.
        for (int i = 0; i < 32; ++i)
            counters[i] >>= 1;
    }
}

// Take this copy before set_up runs, since the reorders in it sort and halve the counters in
// place.
void read_counters(uint16_t counters[32]) {
    for (int i = 0; i < 32; ++i)
        counters[i] = ds16(uint16_t(piece_order_counters + 0x20 + 2 * i));
}

// Every square, the kings, the castling rights, the snapshot, the keys,
// the game counters and the piece lists of a position set up on the board.
void expect_position_state(const position& p, uint8_t ch) {
    const uint8_t side = p.white_to_move ? white_to_move : black_to_move;
    // The side to move lives both in CH and in memory, and the routines must leave the two equal.
    EXPECT_EQ(ch, side);
    EXPECT_EQ(ds8(side_to_move_byte), side);
    for (int s = 0; s < 64; ++s) {
        // The board is compared as words, so the byte above each code must be 0; the snapshot
        // packs one byte per square, indexed 0 to 63.
        uint16_t want = p.squares[s] == '.' ? 0 : board_code(p.squares[s], s);
        EXPECT_EQ(ds16(pointer_of(s)), want) << "square " << s;
        EXPECT_EQ(ds8(uint16_t(position_snapshot + s)), uint8_t(want)) << "snapshot " << s;
    }
    EXPECT_EQ(ds8(castling_rights), castling_model(p));
    EXPECT_EQ(ds8(snapshot_side), side);
    EXPECT_EQ(ds8(snapshot_castling), castling_model(p));

    // key_model takes in pieces and squares alone, so the same placement must give the same key
    // whichever side is to move.
    uint32_t key = key_model(p);
    EXPECT_EQ(ds32(game_keys), key);
    EXPECT_EQ(ds32(position_key), key);
    EXPECT_EQ(ds16(game_ply), 0u);
    EXPECT_EQ(ds16(last_irreversible_ply), 0u);
    EXPECT_EQ(ds16(ply_pointer), 0u);

    // Each end is the slot just past a side's last piece: with 16 pieces each, 20h + 20h = 40h for
    // White and 40h + 20h = 60h for Black.
    uint16_t ends[2];
    for (int side_index = 0; side_index < 2; ++side_index) {
        bool white = side_index == 0;
        std::vector<uint16_t> order = slot_order_model(p, white);
        uint16_t first = white ? white_first_slot : black_first_slot;
        for (size_t i = 0; i < 16; ++i) {
            uint16_t slot = uint16_t(first + 2 * i);
            // Slots past the last piece must read 0, so that no piece of an earlier position
            // lingers in the list.
            uint16_t want = i < order.size() ? order[i] : 0;
            EXPECT_EQ(ds16(uint16_t(piece_slot_squares + slot)), want) << "slot " << std::hex << slot;
            if (i < order.size()) {
                EXPECT_EQ(ds16(uint16_t(order[i] + square_slot_map)), slot);
            }
        }
        // Counts are stored doubled, as byte lengths of the word lists: 16 pieces give 20h.
        EXPECT_EQ(ds16(uint16_t(piece_counts + 2 * side_index)), 2 * order.size());
        ends[side_index] = uint16_t(first + 2 * order.size());
    }
    uint16_t own = ends[p.white_to_move ? 0 : 1], other = ends[p.white_to_move ? 1 : 0];
    // Entries are 4 bytes apart and start at ply -1, which is why the index is ply + 1. Even plies
    // belong to the side to move in this position; -1 & 1 is 1, so the entry before the root holds
    // the opponent's end.
    for (int ply = -1; ply <= 59; ++ply)
        EXPECT_EQ(ds16(uint16_t(ply_list_ends + 4 * (ply + 1))), (ply & 1) ? other : own) << "ply " << ply;

    std::vector<uint16_t> white_order = slot_order_model(p, true), black_order = slot_order_model(p, false);
    // The king has the highest code and so comes first in its list. A position passed in here
    // needs both kings, or [0] would read another piece or an empty list. The squares are stored
    // with the side to move first, not White first.
    uint16_t own_king = (p.white_to_move ? white_order : black_order)[0];
    uint16_t other_king = (p.white_to_move ? black_order : white_order)[0];
    EXPECT_EQ(ds16(king_squares), own_king);
    EXPECT_EQ(ds16(king_squares + 2), other_king);
}

using BoardSetup = BoardTest;

TEST_F(BoardSetup, ClearBoardWritesBorderEmptySquaresAndWhiteToMove) {
    // A pattern that varies with the address makes both a missed write and a stray one visible.
    for (uint16_t o = 0; o < 0x500; ++o)
        ds8(o) = uint8_t(0x5A ^ o);
    put_ds16(0x03FC, 0x1234);
    put_ds16(0x03FE, 0x5678);
    routine_call in;
    in.ecx = 0x1234;
    routine_result r = run(clear_board, in);
    for (uint16_t o = board_squares; o < 0x03FC; o += 2) {
        // A row takes 20h bytes and its squares the first 10h, so bit 10h marks the border: 20Eh
        // is h1, 210h lies beside it.
        bool square = o >= board_a1 && o <= board_h8 && (o & 0x110) == 0;
        EXPECT_EQ(ds16(o), square ? 0u : 0x8080u) << std::hex << o;
        if (square) {
            EXPECT_EQ(ds16(uint16_t(o + square_slot_map)), 0u) << std::hex << o;
        }
    }
    // These two words directly after the border must keep their values; the counters of slots 5Ch
    // and 5Eh live there.
    EXPECT_EQ(ds16(0x03FC), 0x1234u);
    EXPECT_EQ(ds16(0x03FE), 0x5678u);
    EXPECT_EQ(ds16(0x0410), uint16_t((0x5A ^ 0x10) | (0x5A ^ 0x11) << 8));  // off-board slot word kept
    for (uint16_t o = 0; o < 0x40; ++o)
        EXPECT_EQ(ds8(o), 0) << o;
    EXPECT_EQ(ds8(0x0040), uint8_t(0x5A ^ 0x40));
    EXPECT_EQ(ds8(side_to_move_byte), white_to_move);
    EXPECT_EQ(ds16(ply_pointer), 0u);
    // CX went in as 1234h, so A000h shows that both halves are written: White in CH, zero in CL.
    EXPECT_EQ(r.cpu.ecx & 0xFFFF, 0xA000u);
    EXPECT_EQ(r.cpu.eax & 0xFFFF, 0u);
    EXPECT_EQ(r.cpu.ebp & 0xFFFF, 0u);
    EXPECT_EQ(r.cpu.zf, 1u);
    EXPECT_EQ(r.cpu.cf | r.cpu.sf | r.cpu.of, 0u);
}

// parse_fen uses the placement and the side to move and ignores the later fields, so the expected
// castling rights come from the pieces alone. Entries need both kings and at most 16 pieces a
// side, the number of slots.
const char* const set_up_positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1",
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 2",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "r3k3/8/8/8/8/8/8/4K2R w Kq - 0 1",            // partial rights: 34h less the h8 rook
    "r3k2r/8/8/8/8/8/8/R2K3R w kq - 0 1",          // white king off e1
    "4k3/8/8/8/8/8/8/r3K2R b K - 0 1",             // a black rook on a1 is no rook
    "8/P6k/8/8/8/8/p6K/8 w - - 0 1",               // pawns of kind 2
    "8/8/4k3/8/8/3K4/8/8 b - - 0 1",               // kings only
    "rnb1kbnr/pp1ppppp/8/q1p5/8/3P4/PPPKPPPP/RNBQ1BNR w kq - 2 3",
    "QQQQQQQQ/QQQQQQQ1/8/8/8/8/k7/7K b - - 0 1",    // sixteen pieces on one side
};

TEST_F(BoardSetup, SetUpPositionsGiveBoardKingsRightsListsAndKeys) {
    for (const char* fen : set_up_positions) {
        SCOPED_TRACE(fen);
        position p = parse_fen(fen);
        // set_up begins with clear_board, so one position does not carry its pieces over into the
        // next.
        routine_result r = set_up(p);
        expect_position_state(p, ch_of(r));
    }
}

TEST_F(BoardSetup, SetUpSortsTheOrderListsAsTheCountersStood) {
    // The order lists and counters of a set-up follow from the counters
    // that clear_board and earlier reorders left (counters of slots 5Ch
    // and 5Eh survive clear_board).
    for (const char* fen : set_up_positions) {
        SCOPED_TRACE(fen);
        position p = parse_fen(fen);
        // Apart from these two, the counters hold 8080h after clear_board. They belong to Black's
        // last two slots and are sorted when Black has that many pieces: compared unsigned, 3 goes
        // ahead of 8080h and 9001h goes behind it.
        put_ds16(0x03FC, 0x0003);
        put_ds16(0x03FE, 0x9001);
        // Clearing here lets the model start from the counters set_up will see; set_up clears
        // again, which leaves the same values.
        run(clear_board);
        uint16_t counters[32], order[32];
        read_counters(counters);
        set_up(p);
        int white = int(slot_order_model(p, true).size()), black = int(slot_order_model(p, false).size());
        // set_up runs init_position_state once for White and twice for Black, and the model counts
        // two reorders for each run.
        order_model(counters, order, white, black, p.white_to_move ? 2 : 4);
        for (int i = 0; i < 32; ++i) {
            EXPECT_EQ(ds16(uint16_t(piece_order_counters + 0x20 + 2 * i)), counters[i]) << i;
            EXPECT_EQ(ds16(uint16_t(piece_order_lists + 0x20 + 2 * i)), order[i]) << i;
        }
    }
}

TEST_F(BoardSetup, StartPositionSlotsFollowTheCodes) {
    routine_result r = run(setup_initial_position);
    // King, queen, rooks a h, bishops c f, knights b g, pawns a to h.
    const uint16_t white[16] = {0x208, 0x206, 0x200, 0x20E, 0x204, 0x20A, 0x202, 0x20C,
                                0x220, 0x222, 0x224, 0x226, 0x228, 0x22A, 0x22C, 0x22E};
    const uint16_t black[16] = {0x2E8, 0x2E6, 0x2E0, 0x2EE, 0x2E4, 0x2EA, 0x2E2, 0x2EC,
                                0x2C0, 0x2C2, 0x2C4, 0x2C6, 0x2C8, 0x2CA, 0x2CC, 0x2CE};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(ds16(uint16_t(piece_slot_squares + 0x20 + 2 * i)), white[i]) << i;
        EXPECT_EQ(ds16(uint16_t(piece_slot_squares + 0x40 + 2 * i)), black[i]) << i;
    }
    EXPECT_EQ(ds16(piece_counts), 0x20u);
    EXPECT_EQ(ds16(piece_counts + 2), 0x20u);
    // 40h and 60h are the ends of White's and Black's lists; after the flip and the second init
    // the two words trade places.
    EXPECT_EQ(ds16(0x15A6), 0x40u);
    EXPECT_EQ(ds16(0x15A2), 0x60u);
    routine_call in;
    // CH carries the side to move, so the CX one routine returns has to be handed to the next.
    in.ecx = r.cpu.ecx;
    r = run(flip_side_to_move, in);
    in.ecx = r.cpu.ecx;
    run(init_position_state, in);
    EXPECT_EQ(ds16(0x15A6), 0x60u);
    EXPECT_EQ(ds16(0x15A2), 0x40u);
    EXPECT_EQ(ds16(king_squares), 0x2E8u);
    EXPECT_EQ(ds8(snapshot_side), black_to_move);
}

TEST_F(BoardSetup, NewGameSetsTheBookOnNeverOffAndClearsTheStartMove) {
    struct {
        uint8_t book_at_new_game, option_flags, want;
    } cases[] = {{1, 0x1E, 0x1F}, {0, 0x1F, 0x1F}, {0, 0x1E, 0x1E}};
    // A nonzero book_at_new_game sets bit 0 of the flags, 1Eh to 1Fh; zero leaves that bit as it
    // was, so 1Fh stays 1Fh.
    for (auto c : cases) {
        ds8(book_at_new_game) = c.book_at_new_game;
        ds8(option_flags) = c.option_flags;
        // Nonzero values go in first, so the zeros expected below prove that the new game cleared
        // the record.
        put_ds16(start_last_move, 0x228);
        put_ds16(start_last_move + 2, 0x268);
        put_ds16(start_last_move + 4, 0x41);
        routine_result r = run(setup_initial_position);
        EXPECT_EQ(ds8(option_flags), c.want);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ds16(uint16_t(start_last_move + 2 * i)), 0u);
        EXPECT_EQ(ds16(ply_last_move_squares), 0u);
        EXPECT_EQ(ds16(ply_last_move_squares + 2), 0u);
        EXPECT_EQ(ds16(ply_ecx_record), 0u);
        expect_position_state(parse_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"),
                              ch_of(r));
    }
}

TEST_F(BoardSetup, RestoringTheSnapshotUndoesAnyChange) {
    position p = parse_fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1");
    set_up(p);
    put_ds16(start_last_move, 0x228);
    put_ds16(start_last_move + 2, 0x268);
    put_ds16(start_last_move + 4, 0x41);
    // Moves played and state changed since.
    put_ds16(0x208, 0);
    // The codes are built as in board_code: 1Eh is 10h + 2 * 7, the white king now on g1, and 2Ch
    // is 20h + 2 * 6, a black queen on d4.
    put_ds16(0x20C, 0x1E);
    put_ds16(0x2EE, 0);
    put_ds16(0x266, 0x2C);
    // expect_position_state wants both ply words back at 0, so a restore has to return to the
    // start of the game.
    put_ds16(game_ply, 7);
    put_ds16(last_irreversible_ply, 5);
    put_ds32(position_key, 0xDEADBEEF);
    put_ds16(king_squares, 0x20C);
    ds8(castling_rights) = 0;
    ds8(side_to_move_byte) = white_to_move;
    for (uint16_t o = 0; o < 0x40; ++o)
        ds8(o) = 0xEE;
    routine_call in;
    // CH enters as White although the snapshot has Black to move, so the side that comes back must
    // be the saved one.
    in.ecx = 0xA000;
    routine_result r = run(restore_position_snapshot, in);
    expect_position_state(p, ch_of(r));
    for (uint16_t o = 0; o < 0x40; ++o)
        EXPECT_EQ(ds8(o), 0) << o;
    // Ply 0 inherits the move that led to the start position.
    EXPECT_EQ(ds16(ply_last_move_squares), 0x228u);
    EXPECT_EQ(ds16(ply_last_move_squares + 2), 0x268u);
    // Here just the low byte of the third word is compared.
    EXPECT_EQ(ds8(ply_ecx_record), 0x41);
}

TEST_F(BoardSetup, FlipSideTwiceChangesNothing) {
    run(setup_initial_position);
    routine_call in;
    in.ecx = 0xA0FF;
    routine_result r = run(flip_side_to_move, in);
    // The flip turns A0h into 90h in CH and must keep CL, which is why CL enters as FFh.
    EXPECT_EQ(r.cpu.ecx & 0xFFFF, 0x90FFu);
    EXPECT_EQ(ds8(side_to_move_byte), black_to_move);
    // The king words swap as well, because the first belongs to the side to move: e8 (2E8h) now
    // precedes e1 (208h).
    EXPECT_EQ(ds16(king_squares), 0x2E8u);
    EXPECT_EQ(ds16(king_squares + 2), 0x208u);
    EXPECT_EQ(r.cpu.sf, 1u);
    EXPECT_EQ(r.cpu.cf | r.cpu.zf | r.cpu.of, 0u);
    in.ecx = r.cpu.ecx;
    r = run(flip_side_to_move, in);
    EXPECT_EQ(r.cpu.ecx & 0xFFFF, 0xA0FFu);
    EXPECT_EQ(ds8(side_to_move_byte), white_to_move);
    EXPECT_EQ(ds16(king_squares), 0x208u);
    EXPECT_EQ(ds16(king_squares + 2), 0x2E8u);
}

TEST_F(BoardSetup, CastlingRightsNeedKingAndRookAtHome) {
    // Full rights are 08h + 20h + 04h + 10h = 3Ch. Without a white rook on a1 they drop by 08h to
    // 34h; with the white king on f1 both white bits go, leaving 14h.
    struct {
        const char* fen;
        uint8_t rights;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", 0x3C},
        {"r3k2r/8/8/8/8/8/8/4K2R w - - 0 1", 0x34},
        {"r3k2r/8/8/8/8/8/8/R4K1R w - - 0 1", 0x14},
        {"r3k2r/8/8/8/8/8/8/r3K2R w - - 0 1", 0x34},
        {"R3k2R/8/8/8/8/8/8/R3K2R w - - 0 1", 0x28},
        {"r2k3r/8/8/8/8/8/8/R3K2R w - - 0 1", 0x28},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0x00},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.fen);
        position p = parse_fen(c.fen);
        // place_pieces stops short of init_position_state, so the routine under test is called
        // directly on the bare board.
        place_pieces(p);
        routine_call in;
        in.eax = 0x12345678;
        routine_result r = run(compute_castling_rights, in);
        EXPECT_EQ(ds8(castling_rights), c.rights);
        // Just AL may change: the upper 24 bits, 123456h, must come back as they went in.
        EXPECT_EQ(r.cpu.eax, 0x12345600u | c.rights);
        // Checking the model against the listed values as well backs up the other tests, which
        // rely on castling_model alone.
        EXPECT_EQ(c.rights, castling_model(p));
    }
}

}  // namespace
}  // namespace board_test
