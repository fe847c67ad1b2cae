// The handlers that need no other subsystem, and the parts of command 0Bh
// after the legal-move and repetition tests.
#include <vector>

#include "tests/engine/command/command_fixture.h"

namespace {

using namespace cmdtest;
using namespace layout;

class Handlers : public Engine {};

// Command 0Ch keeps its argument twice, in bit 01h of option_flags and in book_at_new_game. The
// start value 1Eh has that bit clear, so the other bits can be seen to stay.
TEST_F(Handlers, BookAndOptionBits) {
    set_ds_byte(option_flags, 0x1E);
    EXPECT_EQ(command(0x0C, 1), 0);
    EXPECT_EQ(ds8(option_flags), 0x1F);
    EXPECT_EQ(ds8(book_at_new_game), 1);
    EXPECT_EQ(command(0x0C, 0), 0);
    EXPECT_EQ(ds8(option_flags), 0x1E);
    EXPECT_EQ(ds8(book_at_new_game), 0);

    // Command 11h takes its argument as true or false: 7 sets only bit 40h (1Eh becomes 5Eh) and 0
    // clears it.
    EXPECT_EQ(command(0x11, 7), 0);
    EXPECT_EQ(ds8(option_flags), 0x5E);
    EXPECT_EQ(command(0x11, 0), 0);
    EXPECT_EQ(ds8(option_flags), 0x1E);
}

TEST_F(Handlers, TablePointerAndPositionMemoryWords) {
    put_ds32(table_pointer_argument, 0x578D1234);
    EXPECT_EQ(command(0x12), 0);
    EXPECT_EQ(ds32(external_table_pointer), 0x578D1234u);

    // Command 13h keeps the low word of each doubleword, FFFF0010h giving 0010h, and raises bit
    // 20h of option_flags.
    put_ds16(memory_attach_segment, 0x9000);
    put_ds32(memory_attach_fill, 0xFFFF0010);
    put_ds32(memory_attach_limit, 0xFFFFFFF2);
    EXPECT_EQ(command(0x13), 0);
    EXPECT_EQ(ds16(position_memory_segment), 0x9000);
    EXPECT_EQ(ds16(position_memory_fill), 0x0010);
    EXPECT_EQ(ds16(position_memory_limit), 0xFFF2);
    EXPECT_EQ(ds8(option_flags) & 0x20, 0x20);
    // Command 14h drops bit 20h and writes both words back with a zero upper half, replacing the
    // FFFFh put there above.
    EXPECT_EQ(command(0x14), 0);
    EXPECT_EQ(ds8(option_flags) & 0x20, 0);
    EXPECT_EQ(ds32(memory_attach_fill), 0x00000010u);
    EXPECT_EQ(ds32(memory_attach_limit), 0x0000FFF2u);
}

TEST_F(Handlers, SearchParameterIsOneByteUpToFive) {
    put_ds16(king_squares, 0xABCD);
    struct {
        uint8_t argument, result, stored;
    } cases[] = {{3, 3, 3}, {9, 5, 5}, {0x80, 5, 5}, {0, 0, 0}, {0xFF, 0, 0}, {5, 5, 5}};
    // The argument is capped at 5 as an unsigned byte, so 80h gives 5. FFh is the exception and
    // gives 0. The stored byte is also the answer.
    for (auto c : cases) {
        EXPECT_EQ(command(0x15, c.argument), c.result) << int(c.argument);
        EXPECT_EQ(ds8(search_parameter), c.stored) << int(c.argument);
        EXPECT_EQ(ds16(king_squares), 0xABCD) << "king_squares clobbered";
    }
}

TEST_F(Handlers, RootMoveOfAnIndex) {
    // The count is kept as a byte offset, two for each move, so 6 stands for three moves and the
    // command answers 3.
    put_ds16(root_move_count, 6);
    for (int i = 0; i < 3; ++i) {
        put_ds16(uint16_t(root_move_words + 2 * i), uint16_t(0x1C0C + i));
        put_ds16(uint16_t(root_move_scores + 2 * i), uint16_t(0x8100 + i));
        put_ds16(uint16_t(root_move_attributes + 2 * i), uint16_t(0x1000 + i));
    }
    EXPECT_EQ(command(0x0E, 1), 3);
    EXPECT_EQ(ds16(mailbox_move), 0x1C0D);
    EXPECT_EQ(ds16(mailbox_move_flags), 0x1001);
    EXPECT_EQ(ds16(mailbox_root_score), 0x8101);
    // 3 is the first index past the end; 80h and FFh would be negative if taken as signed. The
    // answer is still the count, but the mailbox words keep their markers.
    for (uint8_t beyond : {3, 0x80, 0xFF}) {
        put_ds16(mailbox_move, 0x5555);
        put_ds16(mailbox_move_flags, 0x6666);
        put_ds16(mailbox_root_score, 0x7777);
        EXPECT_EQ(command(0x0E, beyond), 3);
        EXPECT_EQ(ds16(mailbox_move), 0x5555);
        EXPECT_EQ(ds16(mailbox_move_flags), 0x6666);
        EXPECT_EQ(ds16(mailbox_root_score), 0x7777);
    }
}

TEST_F(Handlers, ClocksFromTheAllowanceAndSwapped) {
    // Outside clock mode both clocks get eight times the allowance, 30 giving 240, and the mailbox
    // keeps it.
    put_ds32(mailbox_time_allowance, 30);
    EXPECT_EQ(command(0x06), 0);
    EXPECT_EQ(ds32(time_left), 240u);
    EXPECT_EQ(ds32(time_left_other), 240u);
    EXPECT_EQ(ds32(mailbox_time_allowance), 30u);
    put_ds32(time_left_other, 77);
    EXPECT_EQ(command(0x0A), 0);
    EXPECT_EQ(ds32(time_left), 77u);
    EXPECT_EQ(ds32(time_left_other), 240u);

    set_ds_byte(engine_mode_flags, uint8_t(ds8(engine_mode_flags) | 0x02));  // clock mode
    // Now the allowance, still 30 from the first call, is taken unscaled and then zeroed in the
    // mailbox.
    EXPECT_EQ(command(0x06), 0);
    EXPECT_EQ(ds32(time_left), 30u);
    EXPECT_EQ(ds32(time_left_other), 30u);
    EXPECT_EQ(ds32(mailbox_time_allowance), 0u);
}

// ---- command 0Bh from its material test -----------------------------------------

struct piece {
    char kind;  // PNBRQK, lower case black
    int square;
};

// Replaces the whole board, so squares not listed end up empty. Black codes are the white ones
// plus 10h: 'k' becomes 1Eh + 10h = 2Eh. Each kind must be a letter in kinds, because its position
// there indexes code.
void place(const std::vector<piece>& pieces) {
    for (int sq = 0; sq < 64; ++sq)
        put_ds16(square_pointer(sq), 0);
    for (const piece& p : pieces) {
        static const std::string kinds = "PNBRQK";
        static const uint8_t code[6] = {0x12, 0x16, 0x18, 0x1A, 0x1C, 0x1E};
        bool white = std::isupper(p.kind);
        uint8_t c = code[kinds.find(char(std::toupper(p.kind)))];
        put_ds16(square_pointer(p.square), uint8_t(white ? c : c + 0x10));
    }
}

// 5 when neither side can mate: besides the kings at most one knight, or
// bishops all on squares of one colour.
int no_mating_material(const std::vector<piece>& pieces) {
    // bishop_colours collects one bit for each square colour, whoever owns the bishop: c1 (0+2)
    // and f8 (7+5) both set bit 0, f1 (0+5) sets bit 1. The value 3 means both colours.
    int knights = 0, bishop_colours = 0;
    for (const piece& p : pieces) {
        char k = char(std::toupper(p.kind));
        if (k == 'P' || k == 'R' || k == 'Q')
            return 0;
        if (k == 'N')
            ++knights;
        if (k == 'B')
            bishop_colours |= 1 << ((p.square / 8 + p.square % 8) & 1);
    }
    if (knights == 0)
        return bishop_colours == 3 ? 0 : 5;
    // Beside a single knight even one bishop counts as material, and so does a second knight.
    return knights == 1 && bishop_colours == 0 ? 5 : 0;
}

TEST_F(Handlers, GameStatusMaterial) {
    const int a1 = 0, b1 = 1, c1 = 2, f1 = 5, g1 = 6, e1 = 4, e8 = 60, c8 = 58, f8 = 61, e3 = 20,
              d4 = 27, a7 = 48, h2 = 15, b8 = 57;
    std::vector<std::vector<piece>> cases = {
        {{'K', e1}, {'k', e8}},
        {{'K', e1}, {'k', e8}, {'N', g1}},
        {{'K', e1}, {'k', e8}, {'n', b8}},
        {{'K', e1}, {'k', e8}, {'N', g1}, {'N', b1}},
        {{'K', e1}, {'k', e8}, {'N', g1}, {'n', b8}},
        {{'K', e1}, {'k', e8}, {'B', c1}, {'B', e3}},
        {{'K', e1}, {'k', e8}, {'B', c1}, {'B', f1}},
        {{'K', e1}, {'k', e8}, {'B', c1}, {'b', f8}},
        {{'K', e1}, {'k', e8}, {'B', f1}, {'b', c8}},
        {{'K', e1}, {'k', e8}, {'B', c1}, {'B', e3}, {'b', a7}},
        {{'K', e1}, {'k', e8}, {'B', c1}, {'N', b1}},
        {{'K', e1}, {'k', e8}, {'N', a1}, {'B', c8}},
        {{'K', e1}, {'k', e8}, {'B', c1}, {'B', e3}, {'N', g1}},
        {{'K', e1}, {'k', e8}, {'P', h2}},
        {{'K', e1}, {'k', e8}, {'p', d4}},
        {{'K', e1}, {'k', e8}, {'R', a1}},
        {{'K', e1}, {'k', e8}, {'q', d4}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        place(cases[i]);
        EXPECT_EQ(run_handler_from(0xCA8F), no_mating_material(cases[i])) << "case " << i;
        EXPECT_EQ(cpu.ss, host_ss);
        EXPECT_EQ(uint16_t(cpu.esp), host_sp);
    }
    // Every pawn stage is material.
    for (uint8_t pawn : {0x10, 0x12, 0x14, 0x20, 0x22, 0x24}) {
        place({{'K', e1}, {'k', e8}});
        put_ds16(square_pointer(d4), pawn);
        EXPECT_EQ(run_handler_from(0xCA8F), 0) << int(pawn);
    }
}

TEST_F(Handlers, GameStatusHundredPlies) {
    // The answer is 2 once game_ply minus last_irreversible_ply reaches 100: 130 - 30 does, 130 -
    // 31 = 99 does not. With bare kings the material test answers 5, so the last two cases show
    // the run going on to it.
    struct {
        uint16_t ply, irreversible;
        int result;
    } cases[] = {{100, 0, 2}, {130, 30, 2}, {250, 20, 2}, {99, 0, 5}, {130, 31, 5}};
    for (auto c : cases) {
        place({{'K', 4}, {'k', 60}});
        put_ds16(game_ply, c.ply);
        put_ds16(last_irreversible_ply, c.irreversible);
        EXPECT_EQ(run_handler_from(0xCA6E), c.result) << c.ply << " " << c.irreversible;
    }
}

}  // namespace
