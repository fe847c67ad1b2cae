// Shared helpers of the move tests: the built image on the test block set
// (the engine's blocks with the model handlers and the perft), positions
// set up through the command layer as the front end does it, and small
// independent models of the engine's board codes and move orders.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/layout.h"
#include "host/block_table.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "rules/rules.h"
#include "tests/support/generator_driver.h"
#include "tests/support/harness.h"
#include "tests/support/movegen_models.h"

extern const block_set movegen_test_blocks;

namespace moves_test {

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
    size_t i = 0;
    int rank = 7, file = 0;
    for (; i < fen.size() && fen[i] != ' '; ++i) {
        char c = fen[i];
        if (c == '/') {
            --rank, file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else {
            static const std::string kinds = "pnbrqk";
            int kind = int(kinds.find(char(std::tolower(c)))) + 1;
            b.squares[8 * rank + file++] = int8_t(std::isupper(c) ? kind : -kind);
        }
    }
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

// The generators' section tables and castling bytes, for an image that does
// not carry them yet (their generator part has not landed in this tree).
inline void fill_missing_generator_tables() {
    if (ds16(uint16_t(capture_dispatch_table + 0x10)) != 0)
        return;
    static const uint16_t capture_sections[16] = {0x7FE9, 0x7FE9, 0x7FFC, 0x8054, 0x80C4, 0x8113,
                                                  0x8162, 0x8245, 0x8014, 0x8014, 0x8027, 0x8054,
                                                  0x80C4, 0x8113, 0x8162, 0x8245};
    static const uint16_t quiet_sections[16] = {0x82C1, 0x82DF, 0x831F, 0x833F, 0x83A7, 0x83D8,
                                                0x83A7, 0x8427, 0x82ED, 0x830B, 0x831F, 0x833F,
                                                0x83A7, 0x83D8, 0x83A7, 0x8427};
    for (int i = 0; i < 16; ++i) {
        uint16_t code = uint16_t(i < 8 ? 0x10 + 2 * i : 0x20 + 2 * (i - 8));
        set_ds_word(uint16_t(capture_dispatch_table + code), capture_sections[i]);
        set_ds_word(uint16_t(quiet_dispatch_table + code), quiet_sections[i]);
    }
    set_ds_byte(uint16_t(square_flag_table + 1 + pointer_of(4)), 0x20);
    set_ds_byte(uint16_t(square_flag_table + 1 + pointer_of(60)), 0x10);
}

// The image on the test block set, with the host as an engine start leaves
// it and the model handlers in the dispatch tables.
inline void load_engine() {
    set_block_set(&movegen_test_blocks);
    ASSERT_TRUE(harness_load_built_image());
    fill_missing_generator_tables();
    reset_host_settings(true);
    set_ds_byte(engine_mode_flags, uint8_t(ds_byte(engine_mode_flags) | 1));
    movegen_model::install_model_handlers();
}

// The position through commands 0Ch, 00h and 01h, as the front end sets a
// FEN up; then BP = 0 and ply 0 as a search starts it.
inline void set_up(const rules_board& b) {
    ASSERT_EQ(command(0x0C, 0), 0) << engine_error;
    ASSERT_EQ(command(0x00), 0) << engine_error;
    write_mailbox(b);
    ASSERT_EQ(command(0x01), 0) << engine_error;
}

// Registers for a routine of the current node at ply 0.
inline routine_call ply0_call() {
    routine_call in;
    in.ecx = uint32_t(ds8(side_to_move_byte)) << 8 | uint32_t(ds8(castling_rights)) << 16;
    in.ebp = 0;
    return in;
}

class MovesTest : public ::testing::Test {
protected:
    void SetUp() override { load_engine(); }
    void TearDown() override {
        slice_callback = nullptr;
        movegen_model::perft_hook = nullptr;
    }
};

// A move as square64 numbers and move flags.
struct plain_move {
    int from, to;
    uint8_t flags;
    bool operator==(const plain_move&) const = default;
};

inline std::string text_of(const plain_move& m) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%c%d%c%d/%02X", 'a' + m.from % 8, m.from / 8 + 1,
                  'a' + m.to % 8, m.to / 8 + 1, m.flags);
    return buf;
}
inline std::string text_of(const std::vector<plain_move>& v) {
    std::string s;
    for (const plain_move& m : v)
        s += text_of(m) + " ";
    return s;
}

inline std::vector<plain_move> plain_moves(const generator_run& run) {
    std::vector<plain_move> v;
    for (const yielded_move& m : run.moves)
        v.push_back({square_of(m.si), square_of(m.di), m.cl});
    return v;
}

}  // namespace moves_test
