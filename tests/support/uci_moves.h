// UCI move texts on the front end's rules board.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/rules.h"

inline std::string move_text(packed_move m) {
    char t[move_text_capacity];
    format_uci_move(m, t);
    return t;
}

// The legal move of b with this text; from = 255 when there is none.
inline packed_move legal_move(const rules_board& b, const std::string& text) {
    packed_move legal[rules_legal_capacity];
    int n = rules_generate_legal(b, legal);
    for (int i = 0; i < n; ++i)
        if (move_text(legal[i]) == text)
            return legal[i];
    return {255, 255, 0};
}

// The board after the moves, each of them legal, from b.
inline rules_board after_moves(const std::vector<std::string>& texts,
                               rules_board b = rules_start_board()) {
    for (const std::string& t : texts) {
        packed_move m = legal_move(b, t);
        EXPECT_NE(m.from, 255) << "not legal: " << t;
        if (m.from == 255)
            break;
        rules_apply_move(b, m);
    }
    return b;
}
