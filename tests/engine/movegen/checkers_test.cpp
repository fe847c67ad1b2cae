// find_checkers through the routine harness: the check information of the
// side to move against a scan of the board, double checks included, with
// the piece lists rebuilt and SI and DI kept.
#include "tests/engine/movegen/movegen_fixture.h"

namespace movegen_test {
namespace {

using namespace layout;

using Checkers = Movegen;

// The word find_checkers stores: 0; one checker's square low byte with 80h
// (contact) or its line byte; FFh with the first checker's byte in the
// opposing scan order (from the list end down).
uint16_t expected_check_info(const position& p) {
    const board64& b = p.board;
    int k = b.king_of(b.white_to_move);
    bool white = !b.white_to_move;
    uint16_t first = white ? white_first_slot : black_first_slot;
    uint16_t end = uint16_t(first + ds16(uint16_t(piece_counts + (white ? 0 : 2))));
    int count = 0;
    uint16_t word = 0;
    for (uint16_t slot = uint16_t(end - 2); slot > first; slot = uint16_t(slot - 2)) {
        uint16_t x = ds16(uint16_t(piece_slot_squares + slot));
        int s = square_of(x);
        if (!attacks(b, s, k))
            continue;
        if (++count == 1) {
            uint16_t v = ds16(uint16_t(attack_vector_table + x - pointer_of(k)));
            uint8_t high = (v & vector_contact) ? 0x80 : uint8_t(v);
            word = uint16_t(high << 8 | uint8_t(x));
        } else {
            return uint16_t((word & 0xFF00) | 0xFF);
        }
    }
    return word;
}

TEST_F(Checkers, CheckInformationOfRandomPositionsAndFixtures) {
    std::vector<position> positions = random_positions(51, 150, 60);
    for (const char* fen : {
             "4k3/8/8/8/8/5n2/4r3/4K3 w",   // rook e2 (contact) and knight f3
             "4r1k1/8/8/8/1b6/8/8/4K3 w",   // rook e8 and bishop b4, both lines
             "3qk3/8/8/8/8/8/8/3K4 w",      // queen d8 down the file
             "4k3/8/8/8/8/8/3p4/4K3 w",     // pawn d2
             "4k3/8/8/8/8/3n4/8/4K3 w",     // knight d3
             "4k3/8/8/8/8/8/8/R3K2r w",     // rook h1 through f1 and g1
             "4k3/8/8/8/8/8/8/r2NK3 w",     // rook a1 behind a knight: none
             "8/8/8/8/8/2k5/8/K1R5 b",      // rook c1 checks Black
         })
        positions.push_back(position_from_fen(fen));
    int checks = 0, doubles = 0;
    for (const position& p : positions) {
        set_up(p);
        // Spoil the lists: find_checkers builds them again.
        put_ds16(uint16_t(piece_slot_squares + 0x22), 0x02EE);
        routine_call in = at_root(p);
        in.esi = 0x1111;
        in.edi = 0x2222;
        put_ds16(ply_check_info, 0xABCD);
        routine_result r = run(find_checkers, in);
        uint16_t e = expected_check_info(p);
        uint16_t got = ds16(ply_check_info);
        EXPECT_EQ(got, e) << std::hex << got << " " << e;
        EXPECT_EQ(r.cpu.eax & 0xFFFF, got);
        EXPECT_EQ(r.cpu.esi & 0xFFFF, 0x1111u);
        EXPECT_EQ(r.cpu.edi & 0xFFFF, 0x2222u);
        EXPECT_EQ(r.cpu.ebp & 0xFFFF, 0u);
        EXPECT_EQ(ds8(ply_check_info + 1) != 0, p.ply.in_check);
        checks += e != 0;
        doubles += (e & 0xFF) == 0xFF;
    }
    EXPECT_GT(checks, 10);
    EXPECT_GE(doubles, 2);
}

TEST_F(Checkers, LineCheckByteLeadsFromTheKingToTheChecker) {
    position p = position_from_fen("4k3/8/8/8/8/8/8/R3K2r w");
    set_up(p);
    run(find_checkers, at_root(p));
    uint16_t info = ds16(ply_check_info);
    ASSERT_EQ(info & 0xFF, pointer_of(7) & 0xFF);
    uint8_t dh = uint8_t(info >> 8);
    ASSERT_EQ(dh & 0x30, 0);  // a line check can be blocked
    int step = int16_t(ds16(uint16_t(table_4F9C + 2 * dh)));
    EXPECT_EQ(step, 2);
    // A contact check: 80h, never blockable by the walk.
    p = position_from_fen("4k3/8/8/8/8/8/3p4/4K3 w");
    set_up(p);
    run(find_checkers, at_root(p));
    EXPECT_EQ(ds16(ply_check_info), 0x8000 | (pointer_of(11) & 0xFF));
}

}  // namespace
}  // namespace movegen_test
