// The front end's own model of the game: a small board, the square-attack
// test, move application and the legal moves in a fixed generation order.
#pragma once

#include <cstdint>

// squares: 8 * rank + file (a1 = 0, h8 = 63); 0 empty, 1 pawn .. 6 king,
// positive for white, negated for black.
struct rules_board {
    int8_t squares[64];
    int32_t side;       // 1 white to move, 0 black to move
    int32_t castling;   // 1 K, 2 Q, 4 k, 8 q
    int32_t ep_square;  // the square passed over by a double step just made, or -1

    bool operator==(const rules_board&) const = default;
};

enum rules_piece : int8_t { pawn = 1, knight = 2, bishop = 3, rook = 4, queen = 5, king = 6 };

inline constexpr int32_t castle_white_short = 1, castle_white_long = 2;
inline constexpr int32_t castle_black_short = 4, castle_black_long = 8;

// from, to (0..63) and promotion (0 none, 2 knight, 3 bishop, 4 rook, 5 queen).
struct packed_move {
    uint8_t from, to, promotion;

    bool operator==(const packed_move&) const = default;
    uint32_t value() const { return from + 256u * to + 65536u * promotion; }
};

inline constexpr int rules_candidate_capacity = 258;
inline constexpr int rules_legal_capacity = 256;
// Returned by rules_generate_legal for a position whose moves do not fit
// the lists.
inline constexpr int rules_list_overflow = -1;
inline constexpr int move_text_capacity = 6;

// 1 when a piece of the attacking colour (non-zero: white) attacks square.
int rules_square_attacked(const rules_board& board, int square, int attacker_white);
// Plays move on board with no legality check.
void rules_apply_move(rules_board& board, packed_move move);
// The legal moves of the side to move in generation order into out (room
// for rules_legal_capacity); their number, or rules_list_overflow.
int rules_generate_legal(const rules_board& board, packed_move* out);
// "e2e4", "e7e8q": up to 5 characters and the terminating zero.
void format_uci_move(packed_move move, char* text);

// The standard start position.
rules_board rules_start_board();
