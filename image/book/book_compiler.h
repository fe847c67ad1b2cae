// The project's book compiler: opening lines (the line format, or games in
// PGN) replayed with the rules module, merged into positions keyed by board,
// side to move and castling rights (a position and its colour mirror being
// one), and written as the engine's book words in the probe's preorder.
// Every book it writes is checked against the probe model.
//
// Line format: one line per text line, UCI moves from the start position
// separated by blanks, each optionally followed by ":A" (attribute 0-3,
// default 0); "#" starts a comment; blank lines are ignored.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/layout.h"

namespace book {

enum class input_format { lines, pgn };

inline constexpr int max_plies = 60;
inline constexpr int default_line_plies = 60;
inline constexpr int default_pgn_plies = 20;
inline constexpr int max_moves_per_position = layout::root_move_capacity / 2;
inline constexpr size_t max_book_words = layout::book_max_words;

struct options {
    input_format format = input_format::lines;
    int plies = 0;      // 0: the format's default
    int min_games = 1;  // PGN: keep a move only when this many games play it there
    bool self_check = true;
    int max_moves = max_moves_per_position;  // the engine's list bound (lower in tests)
};

struct report {
    input_format format = input_format::lines;
    int lines_read = 0;        // line format: lines holding moves
    int games_read = 0;        // PGN: games read, skipped ones included
    int games_skipped = 0;     // PGN: games with a SetUp or FEN tag
    int cut_plies = 0;         // lines ended after --plies plies
    int cut_rook_capture = 0;  // lines ended after capturing a rook that could still castle
    int ended_illegal = 0, ended_ambiguous = 0, ended_unreadable = 0;  // PGN
    int ended_promotion = 0, ended_en_passant = 0;                     // PGN
    int dropped_beyond_limit = 0;  // PGN: moves beyond 128 in a position
    int dropped_min_games = 0;     // PGN: moves played by fewer than --min-games games
    int positions = 0;             // positions with moves
    size_t words = 0;
    int longest_list = 0;
    int deepest_nesting = 0;
    std::vector<std::string> warnings;  // one per cut, with its place
};

struct result {
    bool ok = false;
    std::string error;  // "FILE:LINE: TOKEN: reason", or the size or self-check failure
    std::vector<uint16_t> words;
    report rep;
};

// Compiles text read from file_name (used in messages).
result compile(const std::string& text, const std::string& file_name, const options& opt);
// The report's lines on f.
void print_report(FILE* f, const std::string& file_name, const report& rep);

// The project's own opening lines, built into the generator.
extern const char* const shipped_lines;
extern const char* const shipped_lines_name;

}  // namespace book
