// The placement field of a FEN, square by square.
#pragma once

#include <cstddef>
#include <string>

// Calls piece(square64, letter) for every piece of the placement field at
// the start of fen (a1 = 0, h8 = 63); returns the index just past the field.
template <class F>
size_t for_each_fen_piece(const std::string& fen, F piece) {
    int rank = 7, file = 0;
    size_t i = 0;
    for (; i < fen.size() && fen[i] != ' '; ++i) {
        char c = fen[i];
        if (c == '/') {
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else {
            piece(8 * rank + file++, c);
        }
    }
    return i;
}

// The placement field of 64 squares (a1 = 0): '.' for an empty square,
// else the piece's letter.
inline std::string fen_placement_of(const char* squares) {
    std::string out;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            char c = squares[8 * rank + file];
            if (c == '.') {
                ++empty;
                continue;
            }
            if (empty)
                out += char('0' + empty), empty = 0;
            out += c;
        }
        if (empty)
            out += char('0' + empty);
        if (rank)
            out += '/';
    }
    return out;
}
