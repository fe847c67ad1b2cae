// The image generator's book options: the shipped lines by default, a
// user's PGN or line file, no book, and the errors that stop it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "image/book/book_compiler.h"
#include "tests/support/read_file.h"

namespace {

// Drives the built image generator as a child process and checks the book inside the image it
// writes. imagegen runs the command and returns its exit status and messages; book_of then reads
// the book words back from the file, and the tests compare them with what book::compile returns in
// this process for the same input. The process id in the temporary names keeps test processes
// running side by side from overwriting one another's images.
std::string temp(const std::string& name) {
    return std::string(::testing::TempDir()) + "dovek3_book_" + std::to_string(getpid()) + "_" +
           name;
}

// Runs the generator with args; its exit status, its messages in *out.
int imagegen(const std::string& args, std::string* out) {
    // The shell splits args, so callers put paths in single quotes themselves; 2>&1 brings error
    // messages into the same pipe as normal output.
    std::string command = std::string("'") + DOVEK3_BUILT_IMAGEGEN + "' " + args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    out->clear();
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out->append(buf, n);
    // pclose returns a wait status, not an exit code; a generator ended by a signal gives -1,
    // which matches none of the expected codes 0, 1 and 2.
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The book of an image file: book_length words from F0000h.
std::vector<uint16_t> book_of(const std::string& image) {
    std::string bytes = read_file(image);
    std::vector<uint16_t> words;
    if (bytes.size() < 0x110000)
        return words;
    // Memory is the last 110000h bytes of the file, so whatever comes before it is skipped. Even a
    // length of FFFFh stays inside: the last byte read is 10FFFDh.
    const unsigned char* memory =
        reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size() - 0x110000;
    const unsigned char* ds = memory + 0x578D0;
    uint16_t length = uint16_t(ds[0xF4] | ds[0xF5] << 8);
    // The word at F2h is the book's segment: F000h times 16 is the F0000h the loop reads from.
    EXPECT_EQ(ds[0xF2] | ds[0xF3] << 8, 0xF000);
    for (uint16_t i = 0; i < length; ++i)
        words.push_back(uint16_t(memory[0xF0000 + 2 * i] | memory[0xF0001 + 2 * i] << 8));
    return words;
}

TEST(Imagegen, TheShippedLinesGiveTheBuildsImage) {
    std::string out, path = temp("default.img");
    ASSERT_EQ(imagegen("'" + path + "'", &out), 0) << out;
    EXPECT_EQ(read_file(path), read_file(DOVEK3_BUILT_IMAGE));
    EXPECT_NE(out.find("book: opening_lines.txt: "), std::string::npos) << out;
    book::result r = book::compile(book::shipped_lines, book::shipped_lines_name, {});
    EXPECT_EQ(book_of(path), r.words);
    std::remove(path.c_str());
}

TEST(Imagegen, AUsersPgnBook) {
    std::string pgn = std::string(DOVEK3_SOURCE_DIR) + "/tests/book/user_games.pgn";
    std::string out, path = temp("user.img");
    ASSERT_EQ(imagegen("--book '" + pgn + "' --plies 16 '" + path + "'", &out), 0) << out;
    EXPECT_NE(out.find("3 games read, 0 skipped"), std::string::npos) << out;
    book::options o;
    // The command line names no format, so the generator has to recognise PGN itself; here it is
    // set by hand, with the same ply limit.
    o.format = book::input_format::pgn;
    o.plies = 16;
    book::result r = book::compile(read_file(pgn), pgn, o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(book_of(path), r.words);
    // --min-games 2 keeps what two games play: 1.d4 Nf6 2.c4 e6.
    ASSERT_EQ(imagegen("--book '" + pgn + "' --min-games 2 '" + path + "'", &out), 0) << out;
    EXPECT_EQ(book_of(path).size(), 4u);
    std::remove(path.c_str());
}

TEST(Imagegen, NoBookAndTheErrors) {
    std::string out, path = temp("none.img");
    ASSERT_EQ(imagegen("--no-book '" + path + "'", &out), 0) << out;
    EXPECT_TRUE(book_of(path).empty());

    std::string bad = temp("bad.txt");
    // The first line is valid, so the 2 in the message shows that lines count from 1.
    std::ofstream(bad) << "e2e4 e7e5\ne2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5c6 d7x6\n";
    EXPECT_EQ(imagegen("--book '" + bad + "' '" + path + "'", &out), 1);
    EXPECT_NE(out.find(bad + ":2: d7x6: malformed move"), std::string::npos) << out;
    // d7c5 is well formed, but a pawn on d7 can reach d6, d5 or a capture on c6 here, not c5.
    std::ofstream(bad) << "e2e4 e7e5\ne2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5c6 d7c5\n";
    EXPECT_EQ(imagegen("--book '" + bad + "' '" + path + "'", &out), 1);
    EXPECT_NE(out.find(bad + ":2: d7c5: illegal move"), std::string::npos) << out;
    EXPECT_EQ(imagegen("--book '" + temp("missing.pgn") + "' '" + path + "'", &out), 1);
    EXPECT_NE(out.find("cannot read"), std::string::npos) << out;
    for (const char* usage : {"--plies 61", "--plies 0", "--min-games x", "--no-book --book x",
                              "--book", ""}) {
        // Command line errors exit with 2, input errors above with 1. A bare --book takes the
        // image path as its value and leaves no output path.
        EXPECT_EQ(imagegen(std::string(usage) + (usage[0] ? " '" : "'") + path + "'", &out),
                  usage[0] ? 2 : 0)
            << usage;
    }
    std::remove(bad.c_str());
    std::remove(path.c_str());
}

}  // namespace
