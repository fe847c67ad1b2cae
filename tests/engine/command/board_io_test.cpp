// Board export and import between the engine board and 64-byte boards, and
// the square conversion, on hand-made boards.
#include <vector>

#include "rules/engine_view.h"
#include "tests/engine/command/command_fixture.h"

namespace {

using namespace cmdtest;

// The engine board with its border and nothing on it.
void empty_board() {
    for (uint16_t a = 0x100; a < 0x340; a += 2)
        put_ds16(a, 0x8080);
    for (int sq = 0; sq < 64; ++sq)
        put_ds16(square_pointer(sq), 0);
}

// What the host must read for a board code: the mailbox code of the piece
// (the engine board has no castling rights: plain rook and king).
uint8_t expected_mailbox(uint8_t board_code) {
    if (board_code == 0)
        return 0;
    static const uint8_t by_kind[8] = {0x10, 0x10, 0x10, 0x12, 0x14, 0x18, 0x1A, 0x1E};
    return uint8_t(by_kind[(board_code & 0x0E) / 2] + (board_code & 0x20 ? 0x10 : 0));
}

// The pawn code for a pawn on a square: kind 0 on its start rank, 2 on the
// rank before promotion, 1 between.
uint8_t pawn_code(bool white, int square64) {
    int rank = square64 / 8;
    int advance = white ? rank : 7 - rank;
    int kind = advance == 1 ? 0 : advance == 6 ? 2 : 1;
    return uint8_t((white ? 0x10 : 0x20) + 2 * kind);
}

TEST(SquarePointer, EverySquareAndItsFlags) {
    load_engine();
    for (int sq = 0; sq < 64; ++sq) {
        routine_call in;
        in.eax = 0xFF00u | uint32_t(sq);  // AH is ignored
        routine_result r = call_routine(0xCDD6, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(r.cpu.eax & 0xFFFF, square_pointer(sq)) << sq;
        EXPECT_EQ(r.cpu.cf, 0u);
        EXPECT_EQ(r.cpu.zf, sq == 0 ? 1u : 0u) << sq;
        EXPECT_EQ(r.cpu.sf, sq >= 32 ? 1u : 0u) << sq;
        EXPECT_EQ(r.cpu.of, sq >= 32 ? 1u : 0u) << sq;
        EXPECT_EQ(r.instructions, 6u);
    }
    for (auto [sq, ptr] : std::vector<std::pair<int, int>>{{0, 0x200}, {7, 0x20E}, {8, 0x220},
                                                            {36, 0x288}, {63, 0x2EE}})
        EXPECT_EQ(square_pointer(sq), ptr);
}

class BoardIo : public Engine {};

TEST_F(BoardIo, ExportGivesTheHostCodeOfEveryBoardCode) {
    empty_board();
    // Every board code once, on squares spread over the board; a high byte
    // that the export must not read on one of them.
    std::vector<uint8_t> want(64, 0);
    int sq = 3;
    for (uint8_t code = 0x10; code <= 0x2E; code += 2, sq += 3) {
        put_ds16(square_pointer(sq), code);
        want[sq] = expected_mailbox(code);
    }
    put_ds16(square_pointer(3), 0x7700 | 0x10);
    routine_call in;
    in.edi = 0x0FD2;
    routine_result r = call_routine(0xCD57, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    for (int s = 0; s < 64; ++s)
        EXPECT_EQ(ds8(uint16_t(0x0FD2 + s)), want[s]) << "square " << s;
    EXPECT_EQ(r.cpu.edi & 0xFFFF, 0x0FD2u + 0x40);
    EXPECT_EQ(r.cpu.esi & 0xFFFF, 0x2F0u);
    EXPECT_EQ(r.cpu.edx & 0xFFFF, 0u);
    EXPECT_EQ((r.cpu.ebx >> 8) & 0xFF, 0u);
    EXPECT_EQ(r.cpu.zf, 1u);
    EXPECT_EQ(r.cpu.sf, 0u);
    EXPECT_EQ(r.cpu.of, 0u);
    EXPECT_EQ(r.cpu.cf, 0u);
    // 3 + 8 x 4 + 64 x 9 + one per piece + RET.
    EXPECT_EQ(r.instructions, 3u + 32 + 576 + 16 + 1);

    r = call_routine(0xCD54);  // the mailbox
    ASSERT_EQ(r.outcome, 0) << r.error;
    for (int s = 0; s < 64; ++s)
        EXPECT_EQ(ds8(uint16_t(layout::mailbox_board + s)), want[s]) << "square " << s;
}

TEST_F(BoardIo, ExportOfTheNewGamePosition) {
    empty_board();
    const uint8_t back[8] = {0x1A, 0x16, 0x18, 0x1C, 0x1E, 0x18, 0x16, 0x1A};
    for (int f = 0; f < 8; ++f) {
        put_ds16(square_pointer(f), back[f]);
        put_ds16(square_pointer(8 + f), 0x10);
        put_ds16(square_pointer(48 + f), 0x20);
        put_ds16(square_pointer(56 + f), uint8_t(back[f] ^ 0x30));
    }
    ASSERT_EQ(call_routine(0xCD54).outcome, 0);
    const uint8_t white_back[8] = {0x18, 0x12, 0x14, 0x1A, 0x1E, 0x14, 0x12, 0x18};
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(ds8(uint16_t(layout::mailbox_board + f)), white_back[f]);
        EXPECT_EQ(ds8(uint16_t(layout::mailbox_board + 8 + f)), 0x10);
        EXPECT_EQ(ds8(uint16_t(layout::mailbox_board + 48 + f)), 0x20);
        EXPECT_EQ(ds8(uint16_t(layout::mailbox_board + 56 + f)), white_back[f] + 0x10);
    }
    for (int s = 16; s < 48; ++s)
        EXPECT_EQ(ds8(uint16_t(layout::mailbox_board + s)), 0);
    rules_board start = rules_start_board();
    EXPECT_EQ(engine_board_matches(start), 1);
}

// The board code the engine must hold for a mailbox code on a square.
uint8_t expected_board(uint8_t m, int square64) {
    if (m == 0)
        return 0;
    bool white = m < 0x20;
    static const uint8_t by_code[8] = {0, 0x16, 0x18, 0x1A, 0x1A, 0x1C, 0x1E, 0x1E};
    int index = (m & 0x0F) / 2;
    if (index == 0)
        return pawn_code(white, square64);
    return uint8_t(by_code[index] + (white ? 0 : 0x10));
}

TEST_F(BoardIo, ImportOfEveryCodeAndEachPawnKind) {
    // Every piece code on the back ranks, empty squares, and pawns of both
    // colours on ranks 2 to 7.
    std::vector<uint8_t> mailbox(64, 0);
    for (int i = 0; i < 7; ++i) {
        mailbox[i] = uint8_t(0x12 + 2 * i);
        mailbox[56 + i] = uint8_t(0x22 + 2 * i);
    }
    for (int rank = 1; rank <= 6; ++rank) {
        mailbox[8 * rank + 2] = 0x10;
        mailbox[8 * rank + 5] = 0x20;
    }
    empty_board();
    for (int s = 0; s < 64; ++s) {
        ds8(uint16_t(layout::mailbox_board + s)) = mailbox[s];
        put_ds16(square_pointer(s), 0x5500);  // the high bytes are not written
    }
    routine_result r = call_routine(0xCD9B);
    ASSERT_EQ(r.outcome, 0) << r.error;
    for (int s = 0; s < 64; ++s) {
        EXPECT_EQ(ds16(square_pointer(s)), 0x5500 | expected_board(mailbox[s], s))
            << "square " << s << " mailbox code " << int(mailbox[s]);
    }
    EXPECT_EQ(r.cpu.edi & 0xFFFF, 0x2F0u);
    EXPECT_EQ(r.cpu.esi & 0xFFFF, 0x00E0u);
    EXPECT_EQ(r.cpu.edx & 0xFFFF, 0u);
    EXPECT_EQ((r.cpu.ebx >> 8) & 0xFF, 0u);
    EXPECT_EQ(ds16(0x100), 0x8080);  // border untouched
}

TEST_F(BoardIo, ImportThenExportGivesTheMailboxBackWithoutCastlingCodes) {
    const char* fens[] = {"r3k2r/pppq1ppp/2n1bn2/3pp3/1b1PP3/2NBBN2/PPPQ1PPP/R3K2R w KQkq - 0 1",
                          "4k3/1P6/8/3pP3/8/8/6p1/4K3 w - d6 0 1"};
    for (const char* fen : fens) {
        rules_board b = parse_fen(fen);
        empty_board();
        std::vector<uint8_t> sent(64, 0);
        for (int s = 0; s < 64; ++s) {
            static const uint8_t code[7] = {0, 0x10, 0x12, 0x14, 0x16, 0x1A, 0x1C};
            int k = b.squares[s] < 0 ? -b.squares[s] : b.squares[s];
            if (k)
                sent[s] = uint8_t(code[k] + (b.squares[s] < 0 ? 0x10 : 0));
            ds8(uint16_t(layout::mailbox_board + s)) = sent[s];
        }
        ASSERT_EQ(call_routine(0xCD9B).outcome, 0);
        for (int s = 0; s < 64; ++s)
            ds8(uint16_t(layout::mailbox_board + s)) = 0xEE;
        ASSERT_EQ(call_routine(0xCD54).outcome, 0);
        for (int s = 0; s < 64; ++s) {
            uint8_t back = sent[s];
            if ((back & 0x0F) == 0x06 || (back & 0x0F) == 0x0C)  // 16h/1Ch: no right kept
                back = uint8_t(back + 2);
            EXPECT_EQ(ds8(uint16_t(layout::mailbox_board + s)), back) << fen << " square " << s;
        }
        EXPECT_EQ(engine_board_matches(b), 1) << fen;
    }
}

}  // namespace
