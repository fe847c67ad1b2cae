// Command FFh up to its first interrupt, where this host's call fails, and
// beyond it with the test answering the DOS and BIOS interrupts.
#include <string>

#include "tests/engine/command/command_fixture.h"

namespace {

using namespace cmdtest;
using namespace layout;

class Initialize : public Engine {
protected:
    // Stopped at an INT: the site, or -1 when the command has returned.
    int stopped_at() {
        if (std::string(engine_error).find("(etat 2, CD ") == std::string::npos)
            return -2;
        return cpu.ip;
    }
    // Starts FFh; the IP of the first interrupt.
    int start() {
        int r = command(0xFF);
        return r < 0 ? stopped_at() : -1;
    }
    // Answers the interrupt the engine stopped at and runs on: the IP of
    // the next interrupt, or -1 when the command returned.
    int answer(uint16_t ax, uint16_t bx, bool carry) {
        cpu.eax = (cpu.eax & 0xFFFF0000u) | ax;
        cpu.ebx = (cpu.ebx & 0xFFFF0000u) | bx;
        cpu.eflags = carry ? (cpu.eflags | 1u) : (cpu.eflags & ~1u);
        cpu.ip = uint16_t(cpu.ip + 2);
        engine_error[0] = '\0';
        return run_engine_until(sentinel_cs, sentinel_ip) < 0 ? stopped_at() : -1;
    }
    uint16_t ah() const { return uint16_t((cpu.eax >> 8) & 0xFF); }
    uint16_t bx() const { return uint16_t(cpu.ebx); }
};

TEST_F(Initialize, UnderThisHostTheFirstInterruptEndsTheCall) {
    set_ds_byte(option_flags, 0x01);
    set_ds_byte(search_setting, 3);
    put_ds16(engine_stop_bits, 0x8181);
    set_ds_byte(book_at_new_game, 1);
    set_ds_byte(data_0068, 9);
    put_ds16(score_bias, 77);
    for (uint16_t a = board_export_pointers; a < board_export_pointers + 16; a += 2)
        put_ds16(a, 0);
    put_ds32(second_report_pointer, 0);
    put_ds32(mailbox_pv_pointer, 0);
    // The image's table from an earlier FFh: its block is freed first.
    ASSERT_NE(ds16(hash_first_segment), 0);
    EXPECT_EQ(command(0xFF), -1);
    EXPECT_EQ(std::string(engine_error), "le moteur sort en 578D:CC89 (etat 2, CD 21 00)");
    cmdtest::expect_initialised_mailbox();
    // The new game was set up (book off).
    EXPECT_EQ(ds8(side_to_move_byte), 0xA0);
    EXPECT_EQ(ds8(castling_rights), 0x3C);
    EXPECT_EQ(ds16(square_pointer(4)), 0x1E);
    EXPECT_EQ(cpu.es, ds16(hash_first_segment));
    EXPECT_EQ(ah(), 0x49);

    // Without an earlier block or an extended-memory cap: DOS at once.
    load_engine();
    put_ds16(hash_first_segment, 0);
    put_ds16(hash_segment_count, 0);
    EXPECT_EQ(command(0xFF), -1);
    EXPECT_EQ(std::string(engine_error), "le moteur sort en 578D:CCF7 (etat 2, CD 21 00)");
    // With a cap, the processor test and the BIOS.
    load_engine();
    put_ds16(hash_first_segment, 0);
    put_ds16(hash_segment_count, 0x80);
    EXPECT_EQ(command(0xFF), -1);
    EXPECT_EQ(std::string(engine_error), "le moteur sort en 578D:CCB9 (etat 2, CD 15 00)");
    EXPECT_EQ(ah(), 0x88);
}

TEST_F(Initialize, ConventionalMemoryInWholeParts) {
    struct {
        uint16_t largest, request, parts;
    } cases[] = {{0x5000, 0x2000, 2}, {0x3000, 0x1000, 1}, {0x3800, 0x1000, 1}, {0x3801, 0x1000, 1},
                 {0xA000, 0x7000, 7}, {0x1001, 0x1000, 1}};
    for (auto c : cases) {
        load_engine();
        ASSERT_EQ(start(), 0xCC89);
        ASSERT_EQ(answer(0, 0, false), 0xCCF7);  // the block freed; no cap left
        EXPECT_EQ(ah(), 0x48);
        EXPECT_EQ(bx(), 0xFFFF);
        ASSERT_EQ(answer(0x0008, c.largest, true), 0xCD21) << std::hex << c.largest;
        EXPECT_EQ(ah(), 0x48);
        EXPECT_EQ(bx(), c.request) << std::hex << c.largest;
        EXPECT_EQ(ds16(hash_segment_count), c.parts);
        EXPECT_EQ(ds16(data_00FE), c.parts);
        EXPECT_EQ(answer(0x2000, 0, false), -1) << engine_error;
        EXPECT_EQ(ds8(mailbox_argument_result), 0);
        EXPECT_EQ(ds16(hash_first_segment), 0x2000);
        EXPECT_EQ(ds16(hash_linear_base), 0);
        EXPECT_EQ(ds16(hash_segment_table), 0x2000);
        EXPECT_EQ(cpu.ss, host_ss);
        EXPECT_EQ(uint16_t(cpu.esp), host_sp);
        EXPECT_EQ(ds16(command_table), 0xCC17);
    }
}

TEST_F(Initialize, TooLittleMemoryDisablesEveryCommand) {
    for (int refused = 0; refused < 2; ++refused) {
        load_engine();
        ASSERT_EQ(start(), 0xCC89);
        ASSERT_EQ(answer(0, 0, false), 0xCCF7);
        if (refused) {
            ASSERT_EQ(answer(0x0008, 0x4000, true), 0xCD21);
            EXPECT_EQ(answer(0x0008, 0x0100, true), -1);
        } else {
            EXPECT_EQ(answer(0x0008, 0x1000, true), -1);
        }
        EXPECT_EQ(ds8(mailbox_argument_result), 0xFF);
        for (int i = 0; i < command_table_words; ++i)
            EXPECT_EQ(ds16(uint16_t(command_table + 2 * i)), 0xCD3E) << i;
        for (uint8_t code : {0x06, 0xFF, 0x15}) {
            EXPECT_EQ(command(code), -1);
            EXPECT_EQ(std::string(engine_error).substr(0, 36), "le moteur sort en 578D:CD3E (etat 3,");
        }
    }
}

TEST_F(Initialize, ExtendedMemoryPagesUpToTheCap) {
    struct {
        uint16_t cap, kilobytes, pages;
    } cases[] = {{0x80, 4096, 63}, {0x10, 4096, 0x10}, {0x200, 0xFFFF, 0x100}, {0x80, 128, 1}};
    for (auto c : cases) {
        load_engine();
        put_ds16(hash_first_segment, 0);
        put_ds16(hash_segment_count, c.cap);
        ASSERT_EQ(start(), 0xCCB9);
        EXPECT_EQ(answer(c.kilobytes, 0, false), -1) << engine_error;
        EXPECT_EQ(ds8(mailbox_argument_result), 0);
        EXPECT_EQ(ds16(hash_segment_count), c.pages) << c.kilobytes;
        EXPECT_EQ(ds16(data_00FE), c.pages);
        EXPECT_EQ(ds32(hash_linear_base), 0x110000u);
        EXPECT_EQ(ds8(engine_mode_flags) & 0x80, 0x80);
    }
    // Too little extended memory for two pages: the conventional path.
    for (uint16_t kilobytes : {0, 63, 64, 127}) {
        load_engine();
        put_ds16(hash_first_segment, 0);
        put_ds16(hash_segment_count, 0x80);
        ASSERT_EQ(start(), 0xCCB9);
        EXPECT_EQ(answer(kilobytes, 0, false), 0xCCF7) << kilobytes;
        EXPECT_EQ(ds8(engine_mode_flags) & 0x80, 0);
    }
}

}  // namespace
