// The front end's pure parts: command words, options, the stored position,
// the go budget, the FEN reading and check, score texts, the engine move
// codes, the long-game set-up and the memory fingerprint.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/engine_start.h"
#include "host/memory.h"
#include "tests/frontend/uci_process.h"
#include "uci/commands.h"
#include "uci/go.h"
#include "uci/search_info.h"
#include "services/services.h"
#include "uci/sync.h"
#include "uci/words.h"

namespace {

// A line split into words the way the command loop does it.
struct words_of {
    // The words are pointers into text's own buffer, so the object must stay in place while they
    // are read; a copy would still point at the first one's buffer. The pushed '\0' ends the last
    // word inside the string.
    explicit words_of(const std::string& line) : text(line) {
        text.push_back('\0');
        count = split_words(text.data(), words, command_word_capacity, &dropped);
    }
    std::string text;
    char* words[command_word_capacity];
    int count = 0;
    bool dropped = false;
};

// A run of separators counts as one, and separators at either end give no empty word, so the first
// line has exactly four words.
TEST(UciWords, SeparatorsAndLimit) {
    words_of w(" \tgo\vponder\f wtime\r1000  ");
    ASSERT_EQ(w.count, 4);
    EXPECT_STREQ(w.words[0], "go");
    EXPECT_STREQ(w.words[1], "ponder");
    EXPECT_STREQ(w.words[3], "1000");
    EXPECT_FALSE(w.dropped);
    // 3 + 1400 = 1403 words, which must stay above command_word_capacity for this half to test
    // anything.
    std::string many = "position startpos moves";
    for (int i = 0; i < 1400; ++i)
        many += " e2e4";
    words_of m(many);
    EXPECT_EQ(m.count, command_word_capacity);
    EXPECT_TRUE(m.dropped);
}

// Name words are joined again with a space (Own Book), value words without one (/a b/c becomes
// /ab/c). A missing name or value gives an empty string, and the word after setoption is not
// checked: with xyz there, Ponder is still read.
TEST(UciSetoption, NameAndValue) {
    struct option_case {
        const char* line;
        const char* name;
        const char* value;
    };
    const option_case cases[] = {
        {"setoption name Hardware value pentium-90", "Hardware", "pentium-90"},
        {"setoption name Own Book value true", "Own Book", "true"},
        {"setoption name SyzygyPath value /a b/c", "SyzygyPath", "/ab/c"},
        {"setoption name OwnBook", "OwnBook", ""},
        {"setoption value x", "", "x"},
        {"setoption xyz Ponder value false", "Ponder", "false"},
    };
    for (const option_case& c : cases) {
        words_of w(c.line);
        char name[option_text_size], value[option_text_size];
        parse_setoption(w.words, w.count, name, value);
        EXPECT_STREQ(name, c.name) << c.line;
        EXPECT_STREQ(value, c.value) << c.line;
    }
    // Each word gives at most 100 characters, the text at most 199.
    std::string line = "setoption name N value " + std::string(150, 'a') + " " +
                       std::string(150, 'b');
    words_of w(line);
    char name[option_text_size], value[option_text_size];
    parse_setoption(w.words, w.count, name, value);
    EXPECT_EQ(std::string(value), std::string(100, 'a') + std::string(99, 'b'));
}

// The rows run in order on the same globals, so a row that changes nothing shows what earlier rows
// left: Pentium-900 still shows the 3 set by PENTIUM-90, and Own Book, which is not the option
// OwnBook, still shows the 0 set by yes.
TEST(UciSetoption, OptionsTakeEffect) {
    struct option_effect {
        const char* line;
        int hardware, book;
    };
    const option_effect cases[] = {
        {"setoption name hardware value PENTIUM-90", 3, 1},
        {"setoption name Hardware value Pentium-900", 3, 1},
        {"setoption name OwnBook value TRUE", 3, 1},
        {"setoption name OwnBook value yes", 3, 0},
        {"setoption name Own Book value true", 3, 0},
        {"setoption name OWNBOOK value", 3, 0},
        {"setoption name Hardware value full-speed", 0, 0},
    };
    hardware_index = 0;
    own_book = 1;
    for (const option_effect& c : cases) {
        position_loaded = 1;
        words_of w(c.line);
        handle_setoption(w.words, w.count);
        EXPECT_EQ(hardware_index, c.hardware) << c.line;
        EXPECT_EQ(own_book, c.book) << c.line;
        // Setting OwnBook marks the stored position as not loaded even when the value stays the
        // same, as in the TRUE row. strstr is case-sensitive, hence the two spellings.
        bool names_book = std::strstr(c.line, "name OwnBook") || std::strstr(c.line, "OWNBOOK");
        EXPECT_EQ(position_loaded, names_book ? 0 : 1) << c.line;
    }
    own_book = 1;
}

TEST(UciPosition, Storage) {
    struct position_case {
        const char* line;
        int is_fen;
        std::vector<std::string> moves;
        int fields;
    };
    // The start position written as a FEN is stored as no FEN, though its six fields are counted;
    // with e3 as en passant square it stays one. Fields after the sixth are dropped, and the word
    // moves ends them. A move is cut to five characters.
    const position_case cases[] = {
        {"position startpos moves e2e4 e7e5", 0, {"e2e4", "e7e5"}, -1},
        {"position", 0, {}, -1},
        {"position whatever moves e2e4", 0, {"e2e4"}, -1},
        {"position startpos moves e7e8qx", 0, {"e7e8q"}, -1},
        {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, {}, 6},
        {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3 0 1", 1, {}, 6},
        {"position fen 8/8/8/8/8/8/8/K6k w - - 0 1 x y moves a1a2", 1, {"a1a2"}, 6},
        {"position fen", 1, {}, 0},
        {"position fen moves e2e4", 1, {"e2e4"}, 0},
        // After a FEN game, the start position again.
        {"position startpos", 0, {}, -1},
    };
    for (const position_case& c : cases) {
        words_of w(c.line);
        handle_position(w.words, w.count, w.dropped);
        EXPECT_EQ(pos_is_fen, c.is_fen) << c.line;
        ASSERT_EQ(position_move_count, int(c.moves.size())) << c.line;
        for (size_t i = 0; i < c.moves.size(); ++i)
            EXPECT_EQ(position_moves[i], c.moves[i]) << c.line;
        if (c.fields >= 0) {
            EXPECT_EQ(fen_field_count, c.fields) << c.line;
        }
        EXPECT_FALSE(position_too_long) << c.line;
    }
    // The moves are stored without a look at the board: by the third one, g1 has no knight left to
    // move.
    std::string line = "position startpos moves";
    for (int i = 0; i < 1200; ++i)
        line += i % 2 ? " g8f6" : " g1f3";
    words_of w(line);
    handle_position(w.words, w.count, w.dropped);
    EXPECT_EQ(position_move_count, position_move_capacity);
    EXPECT_TRUE(position_too_long);
    words_of again("position startpos moves e2e4");
    handle_position(again.words, again.count, again.dropped);
    EXPECT_FALSE(position_too_long);
}

// A go line's budget and node limit for the given side to move.
go_limits limits_of(const std::string& args, bool white = true) {
    words_of w(args);
    return compute_go_limits(w.words, w.count, white);
}

// Budgets are in seconds. A clock gives time / movestogo (30 if absent) plus part of the
// increment, at most 0.4 of the time, less 0.05 and not below 0.05: 60 s with 1 s increment gives
// 2 + 0.8 - 0.05 = 2.75, and 1 s for one move gives min(1, 0.4) - 0.05 = 0.35. movetime also loses
// 0.05, but its floor is 0.02. With nothing usable the budget is 5.
TEST(UciGoLimits, BudgetTable) {
    struct budget_case {
        const char* args;
        bool white;
        double budget;
        uint64_t nodes;
    };
    // A clock time with a stray letter or an overflow is ignored, while nodes takes the leading
    // digits of 5000x. Of two equal keywords the last counts. After the unknown x, movetime 200
    // gives no budget, so 5 remains.
    const budget_case cases[] = {
        {"", true, 5, 0},
        {"infinite", true, 86400, 0},
        {"depth", true, 5, 0},
        {"movetime 30", true, 0.02, 0},
        {"movetime 1000", true, 0.95, 0},
        {"movetime 1500", true, 1.45, 0},
        {"wtime 60000 winc 1000", true, 2.75, 0},
        {"wtime 1000 movestogo 1", true, 0.35, 0},
        {"wtime 60000 winc 1000", false, 5, 0},
        {"btime 3000 wtime 60000", false, 0.05, 0},  // max(min(0.1, 1.2) - 0.05, 0.05)
        {"infinite wtime 60000", true, 86400, 0},
        {"wtime 60000 infinite", true, 86400, 0},
        {"wtime 6e4 winc 1000", true, 5, 0},
        {"wtime 99999999999999999999 winc 1000", true, 5, 0},
        {"wtime 4294967296000 movestogo 1", true, 4294967296.0 * 0.4 - 0.05, 0},
        {"movetime -5 wtime 10000", true, 10.0 / 30 - 0.05, 0},
        {"nodes 5000", true, 5, 5000},
        {"nodes 5000x", true, 5, 5000},
        {"nodes -5", true, 5, 0},
        {"nodes 99999999999999999999", true, 5, 0},
        {"movetime 100 nodes 20 nodes 30", true, 0.05, 30},
        {"x nodes 7 movetime 200", true, 5, 7},  // "nodes" looked for at every position
        {"movetime 200 movetime 400", true, 0.35, 0},
    };
    for (const budget_case& c : cases) {
        go_limits l = limits_of(c.args, c.white);
        EXPECT_NEAR(l.budget, c.budget, 1e-9) << c.args;
        EXPECT_EQ(l.node_limit, c.nodes) << c.args;
    }
}

rules_board board_of_fen(const std::string& fen, bool* readable) {
    words_of w(fen);
    rules_board b{};
    *readable = read_fen_board(w.words, w.count, &b);
    return b;
}

// Squares count from a1 = 0 along the ranks, so e3 is 2 * 8 + 4 = 20; -1 means no en passant
// square, and side 1 is white. KQkq is 15, and a white king off e1 costs white both its bits,
// leaving 12. The en passant square is kept in the first row although no black pawn could take
// there.
TEST(UciFen, ReadingAndCuts) {
    struct fen_case {
        const char* fen;
        bool readable;
        int castling, ep, side;
    };
    const fen_case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", true, 15, 20, 0},
        {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq -", true, 12, -1, 1},  // white king on f1
        {"4k3/8/8/8/8/8/8/4K3 w - e6", true, 0, -1, 1},         // no black pawn on e5
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", true, 0, 43, 1},
        {"4k3/8/8/3pP3/8/8/8/4K3 b - d6", true, 0, -1, 0},      // wrong side for d6
        {"4k3/8/8/8/8/8/8/4K3", true, 0, -1, 1},
        {"4k3/8/8/8/8/8/8/4K3 x Kq zz", true, 0, -1, 1},
        {"8/8/8/8/8/8/8/4K3 w - -", false, 0, -1, 1},           // no black king
        {"4k3/8/8/8/8/8/8/4X3 w - -", false, 0, -1, 1},
        {"4k3/8/8/8/8/8/8/4K3K w - -", false, 0, -1, 1},        // past the h-file
        {"4k3/8/8/8/8/8/8/8/K7 w - -", false, 0, -1, 1},        // below rank 1
        {"4k3/8/8/8/8/8/8/0K6 w - -", false, 0, -1, 1},
    };
    for (const fen_case& c : cases) {
        bool readable = false;
        rules_board b = board_of_fen(c.fen, &readable);
        EXPECT_EQ(readable, c.readable) << c.fen;
        // The last three numbers of an unreadable row are fillers and are not compared.
        if (!readable)
            continue;
        EXPECT_EQ(b.castling, c.castling) << c.fen;
        EXPECT_EQ(b.ep_square, c.ep) << c.fen;
        EXPECT_EQ(b.side, c.side) << c.fen;
    }
    words_of none("");
    rules_board b{};
    EXPECT_FALSE(read_fen_board(none.words, 0, &b));
}

// Reading accepts all these boards, so a refusal comes from the second check. Being in check is
// allowed for the side to move, but not for the other side, whose king could be taken at once.
TEST(UciFen, PlausibilityCheck) {
    struct check_case {
        const char* fen;
        bool refused;
    };
    const check_case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", false},
        {"4k2P/8/8/8/8/8/8/4K3 w - -", true},                    // pawn on h8
        {"4k3/8/8/8/8/8/8/p3K3 w - -", true},                    // pawn on a1
        {"4k3/8/8/8/8/8/8/2K1K3 w - -", true},                   // two kings
        {"4k3/pppppppp/p7/8/8/8/8/4K3 w - -", true},             // nine pawns
        {"4k3/8/8/8/8/8/NNNNNNNN/NNNNKNNN w - -", false},        // 16 pieces with the king
        {"4k3/8/8/8/8/N7/NNNNNNNN/NNNNKNNN w - -", true},        // 17
        {"4k3/8/8/8/8/8/8/4K2r w - -", false},                   // the side to move in check
        {"4k3/8/8/8/8/8/8/4R1K1 w - -", true},                   // the other side in check
    };
    for (const check_case& c : cases) {
        bool readable = false;
        rules_board b = board_of_fen(c.fen, &readable);
        ASSERT_TRUE(readable) << c.fen;
        EXPECT_EQ(fen_position_refused(b), c.refused) << c.fen;
    }
}

// Scores are 256ths of a pawn, cut toward zero: -300 * 100 / 256 = -117.2 gives -117. Beyond 32000
// in size they become mates, about four points to a move (160 at 32001, 135 at 32100), and the
// count stops at 1. -32768 has no positive counterpart in 16 bits, so its size needs a wider type.
TEST(UciScore, Texts) {
    struct score_case {
        int score;
        const char* text;
    };
    const score_case cases[] = {
        {256, "cp 100"},     {-300, "cp -117"},    {1, "cp 0"},         {0, "cp 0"},
        {128, "cp 50"},      {32000, "cp 12500"},  {32001, "mate 160"}, {-32100, "mate -135"},
        {32639, "mate 1"},   {32643, "mate 1"},    {-32768, "mate -1"}, {-32000, "cp -12500"},
    };
    for (const score_case& c : cases) {
        char text[score_text_size];
        format_score_text(int16_t(c.score), text);
        EXPECT_STREQ(text, c.text) << c.score;
    }
}

// A promotion from the engine carries bit 80h on top of the code sent to it: a knight goes out as
// 41h and comes back as C1h, and 41h coming back is no promotion. Going out, a queen and no
// promotion are both 00h.
TEST(UciEngineMoves, PromotionCodes) {
    EXPECT_EQ(promotion_to_engine(0), 0x00);
    EXPECT_EQ(promotion_to_engine(knight), 0x41);
    EXPECT_EQ(promotion_to_engine(bishop), 0x40);
    EXPECT_EQ(promotion_to_engine(rook), 0x01);
    EXPECT_EQ(promotion_to_engine(queen), 0x00);
    EXPECT_EQ(promotion_from_engine(0x80), queen);
    EXPECT_EQ(promotion_from_engine(0x81), rook);
    EXPECT_EQ(promotion_from_engine(0xC0), bishop);
    EXPECT_EQ(promotion_from_engine(0xC1), knight);
    EXPECT_EQ(promotion_from_engine(0x41), 0);
    EXPECT_EQ(promotion_from_engine(0x2A), 0);
}

// A game of knight moves out and back after e2e4, with d2d3 as white's
// move at ply pawn_ply (0 = none).
std::vector<packed_move> knight_game(int plies, int pawn_ply) {
    // The board is played along so that each side can see whether its knight is at home or out.
    // White moves at even plies, so pawn_ply has to be even.
    rules_board b = rules_start_board();
    std::vector<packed_move> moves;
    for (int ply = 0; ply < plies; ++ply) {
        packed_move m;
        if (ply == 0)
            m = {12, 28, 0};
        else if (ply == pawn_ply)
            m = {11, 19, 0};
        else if (b.side)
            m = b.squares[6] == knight ? packed_move{6, 21, 0} : packed_move{21, 6, 0};
        else
            m = b.squares[62] == -knight ? packed_move{62, 45, 0} : packed_move{45, 62, 0};
        moves.push_back(m);
        rules_apply_move(b, m);
    }
    return moves;
}

// At 399 plies the offset is 0 and the whole game is kept; from 400 on, only the last
// engine_replay_tail plies follow the set-up.
TEST(UciLongGame, SetUpOffset) {
    rules_board start = rules_start_board();
    std::vector<packed_move> moves = knight_game(421, 0);
    EXPECT_EQ(choose_setup_offset(start, moves.data(), 399), 0);
    EXPECT_EQ(choose_setup_offset(start, moves.data(), 400), 400 - engine_replay_tail);
    EXPECT_EQ(choose_setup_offset(start, moves.data(), 421), 421 - engine_replay_tail);
    // A pawn move within the last hundred plies: everything after it is kept.
    std::vector<packed_move> with_pawn = knight_game(421, 380);
    // The pawn moves at index 380, so the set-up ends just after it, at 381, and 40 plies remain.
    EXPECT_EQ(choose_setup_offset(start, with_pawn.data(), 421), 381);
}

// The range runs from 500h to 9FFFFh, both ends included. Its outer neighbours are set as well, so
// that a range one byte too wide would show.
TEST(UciFingerprint, KnownValue) {
    alloc_engine_memory();
    std::memset(engine_memory, 0, engine_memory_size);
    engine_memory[0x4FF] = 0x55;   // below the range
    engine_memory[0xA0000] = 0x66;  // above it
    engine_memory[0x500] = 0x12;
    engine_memory[0x9FFFF] = 0x34;
    engine_memory[0x12345] = 0xAB;
    EXPECT_EQ(memory_fingerprint(), 0x522696114c52cd24ull);
}

TEST(UciOutput, LongLinesAreCut) {
    temp_dir dir;
    std::string saved_log = log_path;
    std::snprintf(log_path, log_path_capacity, "%s", dir.file("log.txt").c_str());
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    // Flushed before the switch so that text already buffered goes to the real output, and again
    // before switching back so that the sent line lands in the pipe.
    std::fflush(stdout);
    int saved = dup(1);
    dup2(pipe_fds[1], 1);
    send_line("%s", std::string(3000, 'x').c_str());
    std::fflush(stdout);
    // Restoring descriptor 1 and closing pipe_fds[1] removes both write ends; with one left open,
    // the read loop would wait for ever instead of getting 0.
    dup2(saved, 1);
    close(saved);
    close(pipe_fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(pipe_fds[0]);
    std::snprintf(log_path, log_path_capacity, "%s", saved_log.c_str());
    // The newline is added after the cut to 2047 characters, and the log's prefix comes on top of
    // them.
    EXPECT_EQ(out, std::string(2047, 'x') + "\n");
    std::vector<std::string> logged = log_texts(dir.file("log.txt"));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "> " + std::string(2047, 'x'));
}

TEST(UciOutput, LogLinesOfTwoThreadsNeverMix) {
    temp_dir dir;
    std::string saved_log = log_path;
    std::snprintf(log_path, log_path_capacity, "%s", dir.file("log.txt").c_str());
    const std::string a(5000, 'a'), b(5000, 'b');
    auto writer = [](const std::string* text) {
        for (int i = 0; i < 300; ++i)
            log_line("%s", text->c_str());
    };
    // Both threads use a, b and the shared log_path, so they are joined before the path is put
    // back.
    std::thread first(writer, &a), second(writer, &b);
    first.join();
    second.join();
    std::snprintf(log_path, log_path_capacity, "%s", saved_log.c_str());
    std::vector<std::string> lines = log_texts(dir.file("log.txt"));
    ASSERT_EQ(lines.size(), 600u);
    for (const std::string& l : lines)
        ASSERT_TRUE(l == a || l == b) << l.substr(0, 80);
}

}  // namespace
