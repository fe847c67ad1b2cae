// Games for the game-memory tests: positions set up through command 01 as
// the front end sends them, moves given as UCI text and played on the
// front end's rules board, and a model of the engine's record of them.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "rules/engine_view.h"
#include "rules/rules.h"
#include "tests/engine/command/command_fixture.h"
#include "tests/engine/hash/hash_fixture.h"
#include "tests/support/uci_moves.h"

namespace hash_test {

// Command 01 with the board, side and en passant pawn in the mailbox.
inline int set_position(const rules_board& b) {
    position_setup::write_mailbox(b);
    return cmdtest::command(0x01);
}

// Splits "e2e4 e7e5 ..." into words.
inline std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ')
            ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ')
            ++j;
        if (j > i)
            out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// The engine's own rule for an irreversible ply: a pawn moved, or the move
// carries flags (a capture, en passant, a double step, castling).
inline bool irreversible(const rules_board& b, packed_move m) {
    int piece = std::abs(b.squares[m.from]);
    bool castles = piece == king && std::abs(m.from - m.to) == 2;
    return piece == pawn || b.squares[m.to] != 0 || castles;
}

// A game on the rules board: every position and move, and the model's
// last irreversible ply.
struct game_line {
    std::vector<rules_board> boards;  // boards[n] after n plies
    std::vector<packed_move> moves;   // moves[n - 1] leads to boards[n]
    std::vector<int> last_irreversible;

    game_line(const rules_board& start, const std::string& moves_text) {
        boards.push_back(start);
        last_irreversible.push_back(0);
        for (const std::string& w : words(moves_text)) {
            rules_board b = boards.back();
            packed_move m = legal_move(b, w);
            if (m.from == 255) {
                ADD_FAILURE() << "not legal: " << w;
                return;
            }
            bool irr = irreversible(b, m);
            rules_apply_move(b, m);
            moves.push_back(m);
            boards.push_back(b);
            last_irreversible.push_back(irr ? int(moves.size()) : last_irreversible.back());
        }
    }
    int plies() const { return int(moves.size()); }
};

inline bool same_placement(const rules_board& a, const rules_board& b) {
    for (int s = 0; s < 64; ++s)
        if (a.squares[s] != b.squares[s])
            return false;
    return a.side == b.side;
}

// Occurrences of the position after ply n (same placement and side) at
// plies from the last irreversible one up to n.
inline int occurrences(const game_line& g, int n) {
    int count = 0;
    for (int p = g.last_irreversible[n]; p <= n; ++p)
        count += same_placement(g.boards[p], g.boards[n]);
    return count;
}

}  // namespace hash_test
