// The walk and the pick through the routine harness, with the probe model
// as the oracle: mini-books and hand-made word arrays for the edge cases, a
// book past the first 32 KB, and every position of the shipped book.
#include <map>
#include <random>
#include <set>

#include "tests/engine/book/book_fixture.h"

namespace {

using namespace booktest;
using namespace layout;

class BookWalk : public Engine {};

constexpr uint16_t last = 0x0040, leaf = 0x0080;

struct engine_pick_result {
    uint16_t move;
    uint8_t cl;
    bool zf;
    uint16_t es;
    uint8_t allowed;
};

engine_pick_result pick(uint8_t mode_flags, uint32_t tick, uint16_t es = 0x578D) {
    set_ds_byte(engine_mode_flags, uint8_t((ds8(engine_mode_flags) & 0x9F) | mode_flags));
    set_tick(tick);
    routine_call in;
    in.es = es;
    in.ecx = 0xA0FF;
    routine_result r = call_routine(book_pick_move, in);
    EXPECT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(r.cpu.ecx >> 8, 0xA0u);  // CH kept
    return {uint16_t(r.cpu.eax), uint8_t(r.cpu.ecx), (r.cpu.eflags & 0x40) != 0, r.cpu.es,
            ds8(root_move_index)};
}

book_model::probe_result model_of(const std::vector<uint16_t>& words, const rules_board& b) {
    return book_model::probe({words.data(), words.size()}, book_model::from_rules(b));
}

// Probes position b on a book in the engine and in the model, and checks
// that both collect the same.
book_model::probe_result probe_both(const std::vector<uint16_t>& words, const rules_board& b,
                                    const std::string& where = "") {
    place(b);
    engine_probe e = probe();
    book_model::probe_result m = model_of(words, b);
    expect_same(e, m, where);
    return m;
}

TEST_F(BookWalk, FirstLevelWithMainAndOtherMoves) {
    std::vector<uint16_t> words =
        compile_lines("e2e4 e7e5 g1f3\nd2d4 d7d5\nc2c4:1 e7e5\ng1f3:1 d7d5\n");
    load_book(words);
    set_ds_byte(option_flags, 0x1F);
    book_model::probe_result m = probe_both(words, rules_start_board());
    ASSERT_EQ(m.moves.size(), 4u);
    EXPECT_EQ(m.moves[0], move_word("e2e4"));
    EXPECT_EQ(m.moves[1], move_word("d2d4"));
    EXPECT_EQ(m.scores, (std::vector<uint16_t>{0, 0, 1, 1}));
    EXPECT_FALSE(m.cf);
    // Bits 5 and 6 clear: only the main moves, weights 8 and 6.
    for (uint32_t tick = 0; tick < 40; ++tick) {
        engine_pick_result p = pick(0, tick);
        EXPECT_EQ(p.move, (tick % 14) < 8 ? move_word("e2e4") : move_word("d2d4")) << tick;
        EXPECT_EQ(p.allowed, 1);
        EXPECT_EQ(p.cl, 0);
        EXPECT_FALSE(p.zf);
        EXPECT_EQ(p.es, 0);
    }
}

TEST_F(BookWalk, APositionStoredTwiceWeighsTwice) {
    // 1.Nf3 Nf6 2.c4 and 1.c4 Nf6 2.Nf3, each with 2...e6 behind it.
    const std::vector<uint16_t> words = {
        move_word("g1f3"), uint16_t(move_word("g8f6") | last), uint16_t(move_word("c2c4") | last),
        uint16_t(move_word("e7e6") | last | leaf),
        uint16_t(move_word("c2c4") | last), uint16_t(move_word("g8f6") | last),
        uint16_t(move_word("g1f3") | last), uint16_t(move_word("e7e6") | last | leaf),
    };
    load_book(words);
    set_ds_byte(option_flags, 0x1F);
    book_model::probe_result m = probe_both(words, after_moves({"g1f3", "g8f6", "c2c4"}));
    EXPECT_EQ(m.moves, (std::vector<uint16_t>{move_word("e7e6"), move_word("e7e6")}));
    // Weights 4 and 2: ticks 0-3 the first, 4-5 the second.
    for (uint32_t tick = 0; tick < 6; ++tick)
        EXPECT_EQ(pick(0, tick).move, move_word("e7e6"));
}

TEST_F(BookWalk, AMirroredBlackPositionGetsTheMovesMirrored) {
    std::vector<uint16_t> words = compile_lines("e2e4 e7e5 g1f3 b8c6\n");
    load_book(words);
    set_ds_byte(option_flags, 0x1F);
    // 1.e3 e5 2.e4: Black to move in the colour mirror of 1.e4 e5.
    book_model::probe_result m = probe_both(words, after_moves({"e2e3", "e7e5", "e3e4"}));
    EXPECT_EQ(m.moves, (std::vector<uint16_t>{move_word("g8f6")}));
    EXPECT_EQ(ds16(book_move_mask), 0x3838);
}

TEST_F(BookWalk, WeightsSixFourTwoAgainstTheTick) {
    std::vector<uint16_t> words = compile_lines("e2e4\nd2d4\nc2c4\n");
    load_book(words);
    set_ds_byte(option_flags, 0x1F);
    probe_both(words, rules_start_board());
    const char* want[13] = {"e2e4", "e2e4", "e2e4", "e2e4", "e2e4", "e2e4", "d2d4",
                            "d2d4", "d2d4", "d2d4", "c2c4", "c2c4", "e2e4"};
    for (uint32_t tick = 0; tick <= 12; ++tick)
        EXPECT_EQ(pick(0, tick).move, move_word(want[tick])) << tick;
    // Only the low word of the tick counts.
    EXPECT_EQ(pick(0, 0x0001000Au).move, move_word("c2c4"));
}

TEST_F(BookWalk, OnlyNeverPlayedMovesGiveNoBookMove) {
    std::vector<uint16_t> words = compile_lines("e2e4:2 e7e5\nd2d4:2\n");
    load_book(words);
    set_ds_byte(option_flags, 0x1F);
    book_model::probe_result m = probe_both(words, rules_start_board());
    EXPECT_TRUE(m.cf);
    EXPECT_EQ(m.moves.size(), 2u);
    // Called anyway: the first move, the tick unread, ES untouched.
    engine_pick_result p = pick(0, 3, 0x1234);
    EXPECT_EQ(p.move, move_word("e2e4"));
    EXPECT_EQ(p.es, 0x1234);
    EXPECT_EQ(p.allowed, 0x04);
    EXPECT_EQ(p.cl, 0);
}

TEST_F(BookWalk, NoBookAndBookOff) {
    place(rules_start_board());
    for (int c = 0; c < 2; ++c) {
        if (c == 0) {
            set_ds_byte(option_flags, 0x1F);
            put_ds16(book_length, 0);
        } else {
            set_ds_byte(option_flags, 0x1E);
            put_ds16(book_length, 100);
        }
        put_ds16(root_move_count, 0x1234);
        routine_call in;
        in.ecx = 0x5A5A1234;
        engine_probe e = probe(in);
        EXPECT_TRUE(e.cf) << c;
        EXPECT_TRUE(e.moves.empty()) << c;
        EXPECT_EQ(e.r.cpu.ecx & 0xFFFF00FF, 0x5A5A0034u) << c;  // CH from the side byte
        EXPECT_EQ(e.r.cpu.ebx & 0xFFFF, 0u);
        EXPECT_EQ(e.r.cpu.ebp & 0xFFFF, 0u);
    }
}

TEST_F(BookWalk, TooDeepASkippedLineAbandonsWithTheCandidatesSoFar) {
    // The start position: 1.e4 (a leaf), then 1.Nf3 with a chain of 101
    // knight moves behind it, then a last 1.d4 the walk never reaches.
    std::vector<uint16_t> words = {uint16_t(move_word("e2e4") | leaf), move_word("g1f3")};
    const char* cycle[4] = {"g8f6", "f3g1", "f6g8", "g1f3"};
    for (int i = 0; i < 101; ++i)
        words.push_back(uint16_t(move_word(cycle[i % 4]) | last));
    words.push_back(uint16_t(move_word("b8c6") | last | leaf));
    words.push_back(uint16_t(move_word("d2d4") | last | leaf));
    load_book(words);
    set_ds_byte(option_flags, 0x1F);
    place(rules_start_board());
    routine_call in;
    in.ecx = 0x77771234;
    engine_probe e = probe(in);
    book_model::probe_result m = model_of(words, rules_start_board());
    EXPECT_TRUE(m.abandoned);
    expect_same(e, m);
    EXPECT_EQ(e.moves, (std::vector<uint16_t>{move_word("e2e4"), move_word("g1f3")}));
    EXPECT_FALSE(e.cf);
    // A sound stack: back at the caller with its SP, CX kept.
    EXPECT_EQ(e.r.cpu.esp & 0xFFFF, 0x4036u);
    EXPECT_EQ(e.r.cpu.ecx & 0xFFFF00FF, 0x77770034u);
    EXPECT_EQ(ds16(book_saved_sp), 0x4032);
}

// Every combination of attributes among the candidates, every setting of
// bits 5 and 6, ticks across the weights: the engine's choice is the model's.
TEST_F(BookWalk, ChoicePolicyOfTheModeBits) {
    const char* moves[8] = {"e2e4", "d2d4", "c2c4", "g1f3", "g2g3", "b2b3", "f2f4", "b1c3"};
    set_ds_byte(option_flags, 0x1F);
    for (int set = 1; set < 16; ++set) {
        std::string lines;
        int n = 0;
        for (int a = 0; a < 4; ++a)
            if (set >> a & 1)
                for (int k = 0; k < 2; ++k)
                    lines += std::string(moves[n++]) + ":" + std::to_string(a) + "\n";
        std::vector<uint16_t> words = compile_lines(lines);
        load_book(words);
        book_model::probe_result m = probe_both(words, rules_start_board());
        for (uint8_t flags : {0x00, 0x20, 0x40, 0x60})
            for (uint32_t tick : {0u, 1u, 5u, 9u, 13u, 17u, 29u, 51u, 0xFFFFu}) {
                // Each pick reads the list the probe left.
                book_model::pick_result want = book_model::pick(m, flags, uint16_t(tick));
                engine_pick_result got = pick(flags, tick, 0x4321);
                SCOPED_TRACE("set " + std::to_string(set) + " flags " + std::to_string(flags) +
                             " tick " + std::to_string(tick));
                EXPECT_EQ(got.move, want.move);
                EXPECT_EQ(got.allowed, want.allowed);
                EXPECT_EQ(got.es, want.read_tick ? 0 : 0x4321);
                // The list of the next pick is the probe's again.
                put_ds16(root_move_index, m.attribute_set);
            }
    }
}

// Random legal lines from a fixed seed, enough for more than 32 KB: the
// reads go on past SI = 8000h with ES moved on, and positions found there
// are the model's.
TEST_F(BookWalk, ABookPastTheFirstThirtyTwoKilobytes) {
    std::mt19937 rng(20261125);
    std::string text;
    int lines = 0;
    while (lines < 1100) {
        rules_board b = rules_start_board();
        std::string line;
        for (int ply = 0; ply < 24; ++ply) {
            packed_move legal[rules_legal_capacity];
            int n = rules_generate_legal(b, legal);
            std::vector<packed_move> ok;
            for (int i = 0; i < n; ++i) {
                bool ep = std::abs(b.squares[legal[i].from]) == pawn && legal[i].to == b.ep_square;
                int victim = std::abs(b.squares[legal[i].to]);
                bool corner = victim == rook && (legal[i].to % 8 == 0 || legal[i].to % 8 == 7) &&
                              (legal[i].to < 8 || legal[i].to >= 56);
                if (!legal[i].promotion && !ep && !corner)
                    ok.push_back(legal[i]);
            }
            if (ok.empty())
                break;
            packed_move m = ok[rng() % ok.size()];
            char t[8];
            format_uci_move(m, t);
            line += std::string(line.empty() ? "" : " ") + t;
            rules_apply_move(b, m);
        }
        text += line + "\n";
        ++lines;
    }
    std::vector<uint16_t> words = compile_lines(text, false);
    ASSERT_GT(words.size(), 16384u);
    ASSERT_LE(words.size(), 32768u);
    load_book(words);
    set_ds_byte(option_flags, 0x1F);
    // Positions the walk makes behind the 16384th word.
    std::vector<rules_board> late;
    book_model::position nowhere{};
    book_model::probe({words.data(), words.size()}, nowhere, true,
                      [&](const book_model::make_event& ev) {
                          if (ev.word_index < 16384 || late.size() >= 12 || rng() % 64)
                              return;
                          rules_board b{};
                          for (int s = 0; s < 64; ++s) {
                              int c = ev.board[s];
                              b.squares[s] = int8_t(c == 0 ? 0 : (c & 8) ? -(c & 7) : (c & 7));
                          }
                          b.side = (ev.level + 1) % 2 == 0 ? 1 : 0;
                          b.castling = (ev.rights & 0x20 ? castle_white_short : 0) |
                                       (ev.rights & 0x08 ? castle_white_long : 0) |
                                       (ev.rights & 0x10 ? castle_black_short : 0) |
                                       (ev.rights & 0x04 ? castle_black_long : 0);
                          b.ep_square = -1;
                          late.push_back(b);
                      });
    ASSERT_GE(late.size(), 4u);
    for (size_t i = 0; i < late.size(); ++i) {
        book_model::probe_result m = probe_both(words, late[i], "late position " + std::to_string(i));
        EXPECT_FALSE(m.moves.empty());
        EXPECT_EQ(m.words_read, words.size());
    }
}

// Every position of the shipped lines, its colour mirror and some positions
// outside the book: the engine collects what the model collects.
TEST_F(BookWalk, EveryShippedPositionAsTheModelHasIt) {
    std::vector<uint16_t> words = image_book();
    ASSERT_FALSE(words.empty());
    set_ds_byte(option_flags, 0x1F);
    std::string text = read_file(std::string(DOVEK3_SOURCE_DIR) + "/image/opening_lines.txt");
    std::vector<rules_board> positions;
    std::set<std::string> seen;
    auto add = [&](const rules_board& b) {
        rules_board k = b;
        k.ep_square = -1;
        std::string key(reinterpret_cast<const char*>(&k), sizeof k);
        if (seen.insert(key).second)
            positions.push_back(k);
    };
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream tokens(line);
        std::string t;
        rules_board b = rules_start_board();
        add(b);
        while (tokens >> t) {
            b = after_moves({t.substr(0, t.find(':'))}, b);
            add(b);
        }
    }
    ASSERT_GT(positions.size(), 1000u);
    size_t n = positions.size();
    for (size_t i = 0; i < n; ++i) {
        rules_board m{};
        for (int s = 0; s < 64; ++s)
            m.squares[s ^ 56] = int8_t(-positions[i].squares[s]);
        m.side = 1 - positions[i].side;
        int32_t c = positions[i].castling;
        m.castling = (c & 1 ? 4 : 0) | (c & 2 ? 8 : 0) | (c & 4 ? 1 : 0) | (c & 8 ? 2 : 0);
        m.ep_square = -1;
        positions.push_back(m);
    }
    positions.push_back(parse_fen("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 1"));
    positions.push_back(parse_fen("4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
    positions.push_back(after_moves({"a2a3", "a7a6"}));
#if defined(__SANITIZE_ADDRESS__)
    const size_t step = 16;  // the sanitizer build checks a sample
#else
    const size_t step = 1;
#endif
    size_t with_moves = 0;
    for (size_t i = 0; i < positions.size(); i += (i + 3 >= positions.size() ? 1 : step)) {
        book_model::probe_result m = probe_both(words, positions[i], "position " + std::to_string(i));
        with_moves += !m.moves.empty();
        if (HasFailure())
            break;
    }
    EXPECT_GT(with_moves, 100u);
}

}  // namespace
