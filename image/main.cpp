// Writes the engine image: "QRV8IMG3", eight register words, six segment
// words, then the 110000h bytes of memory.
//
//   dovek3_imagegen [--book FILE | --no-book] [--plies N] [--min-games K] OUTPUT_PATH
//
// The book comes from the project's own opening lines unless FILE names
// other lines (a FILE ending in ".pgn" is read as PGN); --no-book writes an
// image without a book.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "image/book/book_compiler.h"
#include "image/image.h"

// Turns the command line into one image file. Options are parsed first, then the book is compiled
// to 16-bit words, so a bad argument or an unreadable book ends the run before an image is built.
// All parts then write into one shared engine_image, the checks read it back, and only after that
// is the output opened. Exit status is 2 for bad usage and 1 for a book or output failure.
static void put32(FILE* f, uint32_t v) {
    // Low byte first whatever the host's byte order: 12345678h is written as 78 56 34 12.
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
}
static void put16(FILE* f, uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

// Accepts decimal text within low..high, both included; *value is written only on success, so a
// rejected argument leaves the default in place.
static bool number_argument(const char* text, int low, int high, int* value) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // An empty string fails on *text and trailing characters on *end, so "12x" is rejected. strtol
    // clamps on overflow, and the clamped value lies outside the ranges main passes.
    if (!*text || *end || v < low || v > high)
        return false;
    *value = int(v);
    return true;
}

static bool ends_with_pgn(const std::string& path) {
    // Without this test size() - 4 would wrap around for a short path and substr would throw.
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    // Case is ignored, so "GAMES.PGN" counts too; the cast matters because tolower is undefined
    // for negative char values.
    for (char& c : tail)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".pgn";
}

// The book's words from the options; false after a message.
static bool compile_book(const char* file, bool no_book, const book::options& opt,
                         std::vector<uint16_t>* words) {
    // *words stays untouched, so main hands build_book an empty vector.
    if (no_book)
        return true;
    std::string text, name;
    // A copy, because the format is chosen here from the source and the caller's options are
    // const.
    book::options o = opt;
    if (file) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "imagegen: cannot read %s\n", file);
            return false;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        text = ss.str();
        name = file;
        o.format = ends_with_pgn(name) ? book::input_format::pgn : book::input_format::lines;
    } else {
        text = book::shipped_lines;
        name = book::shipped_lines_name;
        o.format = book::input_format::lines;
    }
    book::result r = book::compile(text, name, o);
    // Printed before the result is tested, so a failed compilation shows its report as well.
    book::print_report(stderr, name, r.rep);
    if (!r.ok) {
        std::fprintf(stderr, "imagegen: %s\n", r.error.c_str());
        return false;
    }
    *words = std::move(r.words);
    return true;
}

int main(int argc, char** argv) {
    const char* book_file = nullptr;
    const char* output = nullptr;
    bool no_book = false;
    book::options book_options;
    bool usage = false;
    for (int i = 1; i < argc && !usage; ++i) {
        const char* a = argv[i];
        // --book and --no-book exclude each other in either order: the second one matches no
        // branch and ends in usage, as does an option lacking its value.
        if (std::strcmp(a, "--book") == 0 && i + 1 < argc && !no_book)
            book_file = argv[++i];
        else if (std::strcmp(a, "--no-book") == 0 && !book_file)
            no_book = true;
        else if (std::strcmp(a, "--plies") == 0 && i + 1 < argc)
            usage = !number_argument(argv[++i], 1, book::max_plies, &book_options.plies);
        else if (std::strcmp(a, "--min-games") == 0 && i + 1 < argc)
            usage = !number_argument(argv[++i], 1, 1 << 30, &book_options.min_games);
        else if (a[0] != '-' && !output)
            output = a;
        else
            usage = true;
    }
    if (usage || !output) {
        std::fprintf(stderr,
                     "usage: %s [--book FILE | --no-book] [--plies N] [--min-games K] "
                     "OUTPUT_PATH\n  --plies N: 1 to %d\n",
                     argv[0], book::max_plies);
        return 2;
    }
    std::vector<uint16_t> book_words;
    if (!compile_book(book_file, no_book, book_options, &book_words))
        return 1;

    engine_image img;
    build_host_interface(img);
    build_command_layer(img);
    build_board_tables(img);
    build_movegen_tables(img);
    build_hash_state(img);
    build_eval_tables(img);
    build_start_state(img);
    build_kpk_tables(img);
    build_book(img, book_words);
    build_eval_handler_tables(img);
    build_search_state(img);

    // The final pass, once every part has written.
    check_command_layer(img);
    check_game_memory(img);
    // Compares the pawn_code_by_square entries, which build_movegen_tables does not write itself,
    // so it cannot simply follow that builder.
    check_movegen_tables(img);
    check_eval_tables(img);
    check_search_state(img);
    check_start_state(img);
    check_kpk_tables(img);
    check_book(img);
    check_eval_handler_tables(img);

    // Binary mode keeps 0Ah bytes from being expanded on Windows.
    FILE* f = std::fopen(output, "wb");
    if (!f) {
        std::perror(output);
        return 1;
    }
    std::fwrite("QRV8IMG3", 1, 8, f);
    // EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI
    for (int i = 0; i < 8; ++i)
        put32(f, i == 4 ? img.stack_pointer : 0);
    // ES, CS, SS, DS, FS, GS
    const uint16_t segs[6] = {layout::engine_segment, layout::engine_segment, img.stack_segment,
                              layout::engine_segment, 0, 0};
    for (uint16_t s : segs)
        put16(f, s);
    // Memory starts at file offset 52: 8 signature bytes, 32 of registers and 12 of segments.
    std::fwrite(img.memory.data(), 1, img.memory.size(), f);
    // fclose flushes what stdio still buffers, so an error at that point also reaches the exit
    // status.
    bool ok = std::fclose(f) == 0;
    return ok ? 0 : 1;
}
