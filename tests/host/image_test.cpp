// The built engine image: header, the fields the host relies on, and a
// generator that writes the same bytes every time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/layout.h"

namespace {

// Reads the generated image as raw bytes and checks words at fixed addresses in its memory part.
// The lookup helpers count back from the end of the file, so the size has to be asserted before
// they are used. An unreadable file comes back as an empty vector and fails that check. The last
// test runs the generator twice and compares both outputs with the built image.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The memory part is the last 0x110000 bytes, so the header length need not be known. A shorter
// image would make base wrap around.
uint16_t word_at(const std::vector<uint8_t>& img, uint32_t linear) {
    size_t base = img.size() - 0x110000;
    return uint16_t(img[base + linear] | img[base + linear + 1] << 8);
}
uint16_t ds_word_at(const std::vector<uint8_t>& img, uint16_t offset) {
    return word_at(img, 0x578D0u + offset);
}

TEST(EngineImage, HeaderAndHostFields) {
    std::vector<uint8_t> img = read_file(DOVEK3_BUILT_IMAGE);
    ASSERT_EQ(img.size(), 52u + 0x110000u);
    EXPECT_EQ(std::string(img.begin(), img.begin() + 8), "QRV8IMG3");
    uint16_t esp = uint16_t(img[24] | img[25] << 8);
    uint16_t ss = uint16_t(img[44] | img[45] << 8);
    // The subtraction wraps at 16 bits, as a stack offset does, before the segment is added.
    uint32_t stack = ss * 16u + uint16_t(esp - 0x200);
    EXPECT_GE(stack, 0x500u + 0x40);  // room below, away from the BIOS area
    EXPECT_LT(stack, 0x578D0u);       // conventional memory below the engine

    using namespace layout;
    EXPECT_EQ(ds_word_at(img, poll_far_pointer), 0x84B4);
    EXPECT_EQ(ds_word_at(img, poll_far_pointer + 2), 0x32A4);
    EXPECT_EQ(ds_word_at(img, report_far_pointer), 0x84A9);
    EXPECT_EQ(ds_word_at(img, report_far_pointer + 2), 0x32A4);
    EXPECT_EQ(ds_word_at(img, mailbox_pv_pointer), 0xCDFA);
    EXPECT_EQ(ds_word_at(img, mailbox_pv_pointer + 2), 0x578D);
    const uint16_t handlers[23] = {0xCC17, 0xC94A, 0xC953, 0xC9BF, 0xC9DC, 0xC9EF,
                                   0xCA02, 0xCA21, 0xCA27, 0xCA2D, 0xCA42, 0xCA4E,
                                   0xCA54, 0xCAEF, 0xCB10, 0xCB54, 0xCB80, 0xCB91,
                                   0xCBAA, 0xCBC1, 0xCBCC, 0xCBE6, 0xCBFF};
    // The table holds 23 words, from 0xC91C to 0xC948.
    for (int i = 0; i < 23; ++i)
        EXPECT_EQ(ds_word_at(img, uint16_t(0xC91C + 2 * i)), handlers[i]) << i;
    EXPECT_EQ(ds_word_at(img, 0xD134), 0x16CD);  // CD 16
}

TEST(EngineImage, TheGeneratorIsDeterministic) {
    std::string a = std::string(::testing::TempDir()) + "dovek3_a.img";
    std::string b = std::string(::testing::TempDir()) + "dovek3_b.img";
    // A failed run stops the test before missing files are compared.
    ASSERT_EQ(std::system((std::string(DOVEK3_BUILT_IMAGEGEN) + " " + a).c_str()), 0);
    ASSERT_EQ(std::system((std::string(DOVEK3_BUILT_IMAGEGEN) + " " + b).c_str()), 0);
    std::vector<uint8_t> first = read_file(a), second = read_file(b);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, read_file(DOVEK3_BUILT_IMAGE));
}

}  // namespace
