// Loading the image: every failure text, the header words that count, and a
// start on the built image with and without blocks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "host/engine_start.h"
#include "tests/host/host_fixture.h"

namespace {

std::string temp_path(const std::string& name) {
    return std::string(::testing::TempDir()) + "dovek3_" + name;
}

// Writes magic, registers (ESP as given), segments (SS as given), then body.
std::string write_image(const std::string& name, size_t body, uint32_t esp = 0x0800,
                        uint16_t ss = 0x0800, size_t header = 52) {
    // The header is 8 bytes of magic, eight 32-bit registers from offset 8 and six 16-bit segments
    // from 40, so memory starts at 52. ESP is the fifth register, at 8 + 16 = 24, and SS the third
    // segment, at 44, both low byte first.
    std::vector<uint8_t> bytes(header + body, 0);
    const char magic[] = "QRV8IMG3";
    for (size_t i = 0; i < 8 && i < bytes.size(); ++i)
        bytes[i] = uint8_t(magic[i]);
    // A shorter header has no room for the registers and segments, so they are left out.
    if (header >= 52) {
        for (int i = 0; i < 4; ++i)
            bytes[8 + 16 + i] = uint8_t(esp >> (8 * i));
        bytes[40 + 4] = uint8_t(ss);
        bytes[40 + 5] = uint8_t(ss >> 8);
    }
    std::string path = temp_path(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char*>(bytes.data()), bytes.size());
    return path;
}

std::string start_with(const std::string& path) {
    // The variable is set for this one start and removed again, so a later test does not load this
    // image by chance. An empty path still counts as set.
    setenv("DOVEK3_IMAGE", path.c_str(), 1);
    ::testing::internal::CaptureStdout();
    engine_start();
    std::string out = ::testing::internal::GetCapturedStdout();
    unsetenv("DOVEK3_IMAGE");
    return out;
}

class EngineStart : public ::testing::Test {
protected:
    void SetUp() override {
        log_path[0] = '\0';
        // engine_start runs on the set selected beforehand, so a test may replace it before
        // starting.
        set_block_set(&toy_blocks);
    }
};

TEST_F(EngineStart, EachLoadingFailureHasItsText) {
    struct case_t {
        std::string path, line;
    } cases[] = {
        {temp_path("missing.img"), "info string image introuvable : " + temp_path("missing.img")},
        {"", "info string image introuvable : "},
        {write_image("forty.img", 0, 0x800, 0x800, 40), "info string image illisible"},
        {write_image("short.img", 0x1000), "info string image tronquee"},
    };
    for (const auto& c : cases) {
        // Set before each start so that the 0 expected below shows the failed start clearing it.
        position_loaded = 1;
        EXPECT_EQ(start_with(c.path), c.line + "\n") << c.path;
        EXPECT_EQ(engine_ready, 0);
        EXPECT_EQ(position_loaded, 0);
    }
    std::string bad_magic = write_image("magic.img", 0x110000);
    {
        // Opening for both reading and writing keeps the contents, so only the first magic byte
        // changes; the length is right, which leaves the magic as the one cause of failure.
        std::fstream f(bad_magic, std::ios::in | std::ios::out | std::ios::binary);
        f.put('X');
    }
    EXPECT_EQ(start_with(bad_magic), "info string image illisible\n");
}

TEST_F(EngineStart, ImagesOfFullAndOverlappingLengthLoad) {
    // 52 + 110000h bytes, and 110000h bytes whose header is its memory's start.
    for (size_t header : {size_t(52), size_t(0)}) {
        std::string path = write_image("full.img", 0x110000 - (header ? 0 : 52), 0x0100, 0x0800);
        // With header 0, write_image leaves out ESP and SS, so the file is written again in full.
        // The fields keep their offsets 24 and 44, but the first 52 bytes now count as memory too,
        // and the total is exactly 110000h.
        if (header == 0) {
            std::vector<uint8_t> bytes(0x110000, 0);
            std::memcpy(bytes.data(), "QRV8IMG3", 8);
            bytes[24] = 0x00, bytes[25] = 0x01;  // ESP = 0100h
            bytes[44] = 0x00, bytes[45] = 0x08;  // SS = 0800h
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<char*>(bytes.data()), bytes.size());
        }
        EXPECT_EQ(start_with(path), "") << header;
        EXPECT_EQ(engine_ready, 1);  // the toy entry answers 06 and 07
        EXPECT_EQ(entry_ss, 0x0800);
        EXPECT_EQ(entry_sp, 0xFF00);  // 0100h - 200h wraps
        EXPECT_EQ(entry_ds, 0x3F95);
        EXPECT_EQ(ds_byte(0x9D) & 1, 1);
    }
}

TEST_F(EngineStart, WithoutBlocksTheStartCommandsFail) {
    // Static, so that the set stays valid after this test while it is still selected.
    static const block_set empty{};
    set_block_set(&empty);
    EXPECT_EQ(start_with(DOVEK3_BUILT_IMAGE),
              "info string le moteur s'est arrete au demarrage : le moteur sort en "
              "578D:C8F0 (etat 3, 00 00 00)\n");
    EXPECT_EQ(engine_ready, 0);
}

// Outside verification mode the BIOS clock starts at the image's value plus
// the ticks since local midnight, so that two starts read different ticks;
// in verification mode it keeps the image's value.
TEST_F(EngineStart, TheClockStartsAtTheTimeOfDay) {
    std::string path = write_image("clock.img", 0x110000);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(52 + 0x46C);
        const char image_ticks[4] = {char(0xE8), 0x03, 0, 0};  // 1000
        f.write(image_ticks, 4);
    }
    // Whole seconds only, so the result is never above the exact tick count of that moment. Read
    // before the start, it gives the lower bound; the 40 ticks allowed above it are about two
    // seconds.
    auto ticks_of_day = [] {
        time_t now = time(nullptr);
        tm local;
        localtime_r(&now, &local);
        return uint32_t((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 18.2065);
    };
    unsetenv("DOVEK3_VERIF");
    uint32_t day = ticks_of_day();
    start_with(path);
    uint32_t first = load32(engine_memory + 0x46C);
    EXPECT_EQ(first, tick_base_count);
    EXPECT_GE(first, 1000 + day);
    EXPECT_LE(first, 1000 + day + 40);
    // A quarter of a second is about 4.5 ticks, of which 3 are demanded. A clock counted in whole
    // seconds would often give the same value twice.
    usleep(250000);
    start_with(path);
    uint32_t second = load32(engine_memory + 0x46C);
    if (second > first) {  // not across midnight
        EXPECT_GE(second - first, 3u);
    } else {
        EXPECT_NE(second, first);
    }
    setenv("DOVEK3_VERIF", "1", 1);
    start_with(path);
    EXPECT_EQ(load32(engine_memory + 0x46C), 1000u);
    EXPECT_EQ(tick_base_count, 1000u);
    unsetenv("DOVEK3_VERIF");
}

TEST_F(EngineStart, VerificationModeComesFromTheEnvironment) {
    std::string path = write_image("verif.img", 0x110000);
    // An empty value is enough: the variable's presence decides, not its text.
    setenv("DOVEK3_VERIF", "", 1);
    start_with(path);
    EXPECT_TRUE(verif_mode);
    unsetenv("DOVEK3_VERIF");
    start_with(path);
    EXPECT_FALSE(verif_mode);
}

}  // namespace
