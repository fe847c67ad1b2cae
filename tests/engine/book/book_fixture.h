// The book's tests: the built image with the engine's blocks, positions put
// on the engine board or set up through the commands, books written at
// F000:0000, and the probe's results read back beside the probe model's.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/book/book_compiler.h"
#include "image/book/book_model.h"
#include "tests/engine/command/command_fixture.h"
#include "tests/support/read_file.h"
#include "tests/support/uci_moves.h"

namespace booktest {

using namespace cmdtest;

inline constexpr uint32_t book_linear = 0xF0000;

// The front end's set-up of a position (0C 0, 00, 06, 0C 0, the mailbox,
// 01), then the book switched on with 0C 1 unless asked otherwise.
inline void set_up(const rules_board& b, bool book_on = true) {
    ASSERT_TRUE(position_setup::front_end_set_up(b)) << engine_error;
    if (book_on) {
        ASSERT_EQ(command(0x0C, 1), 0) << engine_error;
    }
}

// What the book reads of a position, put straight on the engine: the
// square words, the side byte and the castling rights of ply 0.
inline void place(const rules_board& b) {
    for (int sq = 0; sq < 64; ++sq) {
        int v = b.squares[sq];
        put_ds16(square_pointer(sq), v ? position_setup::board_code(v, sq) : 0);
    }
    set_ds_byte(layout::side_to_move_byte, b.side ? layout::white_to_move : layout::black_to_move);
    set_ds_byte(layout::castling_rights, book_model::engine_rights(b.castling));
}

// A book at F000:0000 in place of the image's.
inline void load_book(const std::vector<uint16_t>& words) {
    for (uint32_t a = book_linear; a < book_linear + 0x10000; ++a)
        engine_memory[a] = 0;
    for (size_t i = 0; i < words.size(); ++i)
        store16(engine_memory + book_linear + 2 * i, words[i]);
    put_ds16(layout::book_segment, layout::book_segment_value);
    put_ds16(layout::book_length, uint16_t(words.size()));
}

inline void set_tick(uint32_t tick) { store32(engine_memory + layout::bios_tick_count, tick); }

inline std::vector<uint16_t> image_book() {
    std::vector<uint16_t> w(ds16(layout::book_length));
    for (size_t i = 0; i < w.size(); ++i)
        w[i] = load16(engine_memory + book_linear + 2 * i);
    return w;
}

// The probe's candidates as root_move_list holds them.
struct engine_probe {
    std::vector<uint16_t> moves, scores;
    std::vector<uint8_t> flags;
    uint16_t attribute_set = 0;
    bool cf = false;
    routine_result r;
};

inline engine_probe probe(routine_call in = {}) {
    engine_probe p;
    p.r = call_routine(layout::book_probe_entry, in);
    EXPECT_EQ(p.r.outcome, 0) << p.r.error;
    uint16_t count = ds16(layout::root_move_count);
    for (uint16_t i = 0; i < count; i += 2) {
        p.moves.push_back(ds16(uint16_t(layout::root_move_words + i)));
        p.scores.push_back(ds16(uint16_t(layout::root_move_scores + i)));
        p.flags.push_back(ds8(uint16_t(layout::root_move_attributes + i)));
    }
    p.attribute_set = ds16(layout::root_move_index);
    p.cf = p.r.cpu.eflags & 1;
    return p;
}

inline void expect_same(const engine_probe& e, const book_model::probe_result& m,
                        const std::string& where = "") {
    SCOPED_TRACE(where);
    EXPECT_EQ(e.moves, m.moves);
    EXPECT_EQ(e.scores, m.scores);
    for (uint8_t f : e.flags)
        EXPECT_EQ(f, 0);
    EXPECT_EQ(e.attribute_set, m.attribute_set);
    EXPECT_EQ(e.cf, m.cf);
    EXPECT_EQ(e.r.cpu.ebx & 0xFFFF, 2 * m.moves.size());
    EXPECT_EQ(e.r.cpu.ebp & 0xFFFF, 0u);
}

// The model's probe of the position on the engine, with the engine's book.
inline book_model::probe_result model_probe(const rules_board& b) {
    std::vector<uint16_t> words = image_book();
    bool on = ds8(layout::option_flags) & 1;
    return book_model::probe({words.data(), words.size()}, book_model::from_rules(b), on);
}

inline std::vector<uint16_t> compile_lines(const std::string& text, bool self_check = true) {
    book::options o;
    o.self_check = self_check;
    book::result r = book::compile(text, "test.txt", o);
    EXPECT_TRUE(r.ok) << r.error;
    return r.words;
}

inline uint16_t move_word(const std::string& uci) {
    return uint16_t((uci[0] - 'a') + 8 * (uci[1] - '1') + 256 * ((uci[2] - 'a') + 8 * (uci[3] - '1')));
}

}  // namespace booktest
