/*
 * Exercises the engine memory accessors around the video window, A0000h to AFFFFh. Bytes outside
 * the window live in engine_memory, while the mem_read and mem_write calls hand bytes inside it
 * one at a time to the installed callback. The fixture gives memory a pattern that differs from
 * the callback's answers, so both the value read and the log show where each byte came from. The
 * log is one global vector, so a test clears it before an access whose window bytes it counts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/memory.h"

namespace {

struct window_access {
    int is_write;
    uint32_t offset;
    int value;
};
std::vector<window_access> window_log;

// Offset FFFFh answers AFh, while the memory pattern at AFFFFh is FFh, so a read that bypassed the
// window would show.
int recording_callback(int is_write, uint32_t offset, int size, int value) {
    EXPECT_EQ(size, 1);
    window_log.push_back({is_write, offset, value});
    return is_write ? 0 : int(0xA0 + (offset & 0x0F));
}

class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        alloc_engine_memory();
        set_video_callback(recording_callback);
        window_log.clear();
        // Runs after the allocation, since it writes through engine_memory. It covers the window
        // and 16 bytes on either side.
        for (uint32_t a = 0x9FFF0; a < 0xB0010; ++a)
            engine_memory[a] = uint8_t(a);
    }
    // The callback is global, so the stub goes back in for whatever runs next.
    void TearDown() override { set_video_callback(video_window_stub); }
};

TEST_F(MemoryTest, ReadsAtTheWindowEdges) {
    struct case_t {
        uint32_t address;
        int size;
        uint32_t expected;
        size_t window_bytes;
    } cases[] = {
        {0x9FFFF, 2, 0xA0FF, 1},      // low byte memory, high byte window offset 0
        {0x9FFFE, 2, 0xFFFE, 0},      // fast path
        {0x9FFFE, 4, 0xA1A0FFFE, 2},  // two bytes each side
        {0xAFFFE, 4, 0x0100AFAE, 2},  // window FFFEh, FFFFh, then B0000h, B0001h
        {0xAFFFF, 1, 0xAF, 1},
        {0xB0000, 1, 0x00, 0},
        {0xB0000, 2, 0x0100, 0},
        {0x9FFFC, 4, 0xFFFEFDFC, 0},
    };
    for (const auto& c : cases) {
        window_log.clear();
        uint32_t v = c.size == 1   ? mem_read8(engine_memory, c.address)
                     : c.size == 2 ? mem_read16(engine_memory, c.address)
                                   : mem_read32(engine_memory, c.address);
        EXPECT_EQ(v, c.expected) << std::hex << c.address << " size " << c.size;
        EXPECT_EQ(window_log.size(), c.window_bytes) << std::hex << c.address;
    }
    window_log.clear();
    mem_read8(engine_memory, 0xAFFFF);
    ASSERT_EQ(window_log.size(), 1u);
    EXPECT_EQ(window_log[0].offset, 0xFFFFu);
}

TEST_F(MemoryTest, WritesSplitAroundTheWindow) {
    // Little-endian order puts 11h and 22h in the last two memory bytes and 33h and 44h at window
    // offsets 0 and 1.
    mem_write32(engine_memory, 0x9FFFE, 0x44332211);
    EXPECT_EQ(engine_memory[0x9FFFE], 0x11);
    EXPECT_EQ(engine_memory[0x9FFFF], 0x22);
    ASSERT_EQ(window_log.size(), 2u);
    EXPECT_EQ(window_log[0].offset, 0u);
    EXPECT_EQ(window_log[0].value, 0x33);
    EXPECT_EQ(window_log[1].offset, 1u);
    EXPECT_EQ(window_log[1].value, 0x44);
    EXPECT_EQ(engine_memory[0xA0000], uint8_t(0xA0000));  // window memory untouched

    window_log.clear();
    mem_write16(engine_memory, 0xAFFFF, 0xBBAA);
    ASSERT_EQ(window_log.size(), 1u);
    EXPECT_EQ(window_log[0].offset, 0xFFFFu);
    EXPECT_EQ(engine_memory[0xB0000], 0xBB);
}

TEST_F(MemoryTest, StubReadsZeroAndDropsWrites) {
    set_video_callback(video_window_stub);
    // The low byte FFh comes from memory at 9FFFFh; the stub supplies 00h for the high byte.
    EXPECT_EQ(mem_read16(engine_memory, 0x9FFFF), 0x00FFu);
    mem_write32(engine_memory, 0x9FFFE, 0x44332211);
    EXPECT_EQ(engine_memory[0xA0000], uint8_t(0xA0000));
    EXPECT_EQ(engine_memory[0x9FFFF], 0x22);
}

TEST_F(MemoryTest, PlainStoresSkipTheWindowAndAllocationIsKept) {
    mem_store16_plain(engine_memory, 0xA0000, 0x1234);
    EXPECT_EQ(engine_memory[0xA0000], 0x34);
    EXPECT_TRUE(window_log.empty());
    uint8_t* before = engine_memory;
    // A mark that a second allocation would lose if it cleared or replaced the memory.
    engine_memory[0x110FFF] = 0x5A;
    alloc_engine_memory();
    EXPECT_EQ(engine_memory, before);
    EXPECT_EQ(engine_memory[0x110FFF], 0x5A);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(engine_memory) % 4096, 0u);
}

}  // namespace
