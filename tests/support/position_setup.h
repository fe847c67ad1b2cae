// Positions for the move generation tests and benchmarks: FEN text to the
// front end's board, the mailbox as the front end writes it, the set-up
// through the command layer, and ply 0's evaluation fields as the
// evaluation preparation would leave them (score base, the material
// signature and routine of the board, the file masks).
#pragma once

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/layout.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "rules/rules.h"
#include "tests/support/fen_placement.h"

namespace position_setup {

using namespace layout;

inline uint16_t pointer_of(int sq64) { return uint16_t(0x200 + 0x20 * (sq64 / 8) + 2 * (sq64 % 8)); }
inline int square_of(uint16_t pointer) {
    int low = pointer & 0xFF;
    return 8 * (low >> 5) + ((low & 0x1E) >> 1);
}
inline uint8_t colour_register(const rules_board& b) { return b.side ? 0xA0 : 0x90; }

// The board code of a rules piece on a square: colour 10h/20h plus twice
// the kind, a pawn's kind 0 on its start rank, 2 on the rank before
// promotion, 1 between.
inline uint8_t board_code(int piece, int sq64) {
    bool white = piece > 0;
    int k = white ? piece : -piece;
    int kind = 0;
    switch (k) {
    case pawn: {
        int from_own_side = white ? sq64 / 8 : 7 - sq64 / 8;
        kind = from_own_side <= 1 ? 0 : from_own_side >= 6 ? 2 : 1;
        break;
    }
    case knight: kind = 3; break;
    case bishop: kind = 4; break;
    case rook: kind = 5; break;
    case queen: kind = 6; break;
    case king: kind = 7; break;
    }
    return uint8_t((white ? 0x10 : 0x20) + 2 * kind);
}

// A board from the placement, side, castling and en passant fields of a FEN.
inline rules_board parse_fen(const std::string& fen) {
    rules_board b{};
    b.ep_square = -1;
    size_t i = for_each_fen_piece(fen, [&](int sq, char c) {
        static const std::string kinds = "pnbrqk";
        int kind = int(kinds.find(char(std::tolower(c)))) + 1;
        b.squares[sq] = int8_t(std::isupper(c) ? kind : -kind);
    });
    b.side = fen.at(++i) == 'w' ? 1 : 0;
    for (i += 2; i < fen.size() && fen[i] != ' '; ++i) {
        switch (fen[i]) {
        case 'K': b.castling |= castle_white_short; break;
        case 'Q': b.castling |= castle_white_long; break;
        case 'k': b.castling |= castle_black_short; break;
        case 'q': b.castling |= castle_black_long; break;
        }
    }
    if (++i < fen.size() && fen[i] != '-')
        b.ep_square = (fen[i] - 'a') + 8 * (fen[i + 1] - '1');
    return b;
}

// The FEN of a board (move counters 0 1).
inline std::string fen_of(const rules_board& b) {
    char squares[64];
    for (int sq = 0; sq < 64; ++sq) {
        int v = b.squares[sq];
        char p = ".PNBRQK"[v < 0 ? -v : v];
        squares[sq] = v < 0 ? char(p + 32) : p;
    }
    std::string f = fen_placement_of(squares);
    f += b.side ? " w " : " b ";
    std::string castling;
    if (b.castling & castle_white_short) castling += 'K';
    if (b.castling & castle_white_long) castling += 'Q';
    if (b.castling & castle_black_short) castling += 'k';
    if (b.castling & castle_black_long) castling += 'q';
    f += castling.empty() ? "-" : castling;
    if (b.ep_square >= 0)
        f += std::string(" ") + char('a' + b.ep_square % 8) + char('1' + b.ep_square / 8);
    else
        f += " -";
    return f + " 0 1";
}

// The engine's castling bits of a board: a right of the FEN that the king
// and rook on their home squares still allow.
inline uint8_t engine_castling(const rules_board& b) {
    uint8_t bits = 0;
    bool white_king = b.squares[4] == king, black_king = b.squares[60] == -king;
    if (white_king && b.squares[0] == rook && (b.castling & castle_white_long)) bits |= 0x08;
    if (white_king && b.squares[7] == rook && (b.castling & castle_white_short)) bits |= 0x20;
    if (black_king && b.squares[56] == -rook && (b.castling & castle_black_long)) bits |= 0x04;
    if (black_king && b.squares[63] == -rook && (b.castling & castle_black_short)) bits |= 0x10;
    return bits;
}

// The mailbox as the front end writes it: rooks on their corner with the
// matching right 16h, kings whose side holds a right 1Ch, the pawn that has
// just stepped twice.
inline void write_mailbox(const rules_board& b) {
    for (int sq = 0; sq < 64; ++sq) {
        int v = b.squares[sq];
        int k = v < 0 ? -v : v;
        bool white = v > 0;
        uint8_t code = 0;
        switch (k) {
        case pawn: code = mailbox_pawn; break;
        case knight: code = mailbox_knight; break;
        case bishop: code = mailbox_bishop; break;
        case queen: code = mailbox_queen; break;
        case rook: {
            int right = sq == 0 ? castle_white_long : sq == 7 ? castle_white_short
                      : sq == 56 ? castle_black_long : sq == 63 ? castle_black_short : 0;
            bool own_corner = white ? sq < 8 : sq >= 56;
            code = own_corner && (b.castling & right) ? mailbox_castling_rook : mailbox_rook;
            break;
        }
        case king: {
            int rights = white ? castle_white_short | castle_white_long
                               : castle_black_short | castle_black_long;
            code = (b.castling & rights) ? mailbox_castling_king : mailbox_king;
            break;
        }
        }
        if (code && !white)
            code = uint8_t(code + 0x10);
        set_ds_byte(uint16_t(mailbox_board + sq), code);
    }
    set_ds_byte(mailbox_side, b.side ? 0 : 1);
    set_ds_byte(mailbox_reserved_e1, 0);
    int pawn_square = b.ep_square < 0 ? 0 : b.side ? b.ep_square - 8 : b.ep_square + 8;
    set_ds_byte(mailbox_ep_square, uint8_t(pawn_square));
}

inline int command(uint8_t code, uint8_t argument = 0) {
    set_ds_byte(mailbox_argument_result, argument);
    return engine_call(code);
}

// The FEN set-up of the front end: 0Ch (book off), 00h, the mailbox, 01h.
// False when a command fails (engine_error says why).
inline bool set_up_position(const rules_board& b) {
    if (command(0x0C, 0) != 0 || command(0x00) != 0)
        return false;
    write_mailbox(b);
    return command(0x01) == 0;
}

// The front end's FEN set-up up to the position: 0Ch 0, 00h, 06h, 0Ch 0,
// the mailbox, 01h. False when a command fails (engine_error says why).
inline bool front_end_set_up(const rules_board& b) {
    if (command(0x0C, 0) != 0 || command(0x00) != 0 || command(0x06) != 0 || command(0x0C, 0) != 0)
        return false;
    write_mailbox(b);
    return command(0x01) == 0;
}

inline uint8_t code_at(uint16_t square) { return ds_byte(square); }
inline bool occupied(uint16_t p) {
    uint16_t w = ds_word(p);
    return w != 0 && !(w & 0x8000);
}

// The file masks a board gives: for every pawn and rook its rank bit in
// the byte of its file at the side's base.
inline std::vector<uint8_t> masks_of_board() {
    std::vector<uint8_t> m(file_masks_end - pawn_file_masks, 0);
    for (int s = 0; s < 64; ++s) {
        uint16_t p = pointer_of(s);
        if (!occupied(p))
            continue;
        int16_t base = int16_t(ds_word(uint16_t(pawn_mask_base + code_at(p))));
        if (base <= 0)
            continue;
        m[base + (s % 8) - pawn_file_masks] |= uint8_t(1 << (s / 8));
    }
    return m;
}

// Minus the sum of the signature words of every piece on the board.
inline uint16_t signature_of_board() {
    uint16_t sig = 0;
    for (int s = 0; s < 64; ++s) {
        uint16_t p = pointer_of(s);
        if (occupied(p))
            sig = uint16_t(sig - ds_word(uint16_t(material_signature_table + code_at(p))));
    }
    return sig;
}
inline uint16_t routine_of(uint16_t signature) {
    return ds_word(uint16_t(eval_routine_table + 2 * (signature & 0xFF)));
}

// Ply 0 as the evaluation preparation leaves it.
inline void prepare_ply0(uint16_t score_base) {
    set_ds_word(ply_score_base, score_base);
    uint16_t sig = signature_of_board();
    set_ds_word(ply_material_signature, sig);
    set_ds_word(ply_eval_routine, routine_of(sig));
    std::vector<uint8_t> m = masks_of_board();
    std::memcpy(engine_ds() + pawn_file_masks, m.data(), m.size());
}

}  // namespace position_setup
