// The built image with the engine's blocks, positions set up through the
// engine's own set-up routines, random legal positions from the rules
// module, and a move played on the engine board as make_move leaves it
// (without the evaluation's handlers).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/engine_blocks.h"
#include "engine/layout.h"
#include "host/block_table.h"
#include "rules/rules.h"
#include "tests/engine/movegen/movegen_oracle.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/harness.h"

namespace movegen_test {

struct position {
    board64 board;
    ply_state ply;
};

// Engine castling bits: 20h h1, 08h a1, 10h h8, 04h a8.
inline uint8_t engine_rights(int32_t rules_castling) {
    return uint8_t((rules_castling & castle_white_short ? 0x20 : 0) |
                   (rules_castling & castle_white_long ? 0x08 : 0) |
                   (rules_castling & castle_black_short ? 0x10 : 0) |
                   (rules_castling & castle_black_long ? 0x04 : 0));
}

inline position from_rules(const rules_board& rb) {
    static const int kinds[7] = {0, pawn0, knight, bishop, rook, queen, king};  // by rules piece
    position p;
    for (int s = 0; s < 64; ++s)
        if (rb.squares[s])
            p.board.code[s] = piece_code(rb.squares[s] > 0, kinds[std::abs(rb.squares[s])], rank_of(s));
    p.board.white_to_move = rb.side == 1;
    p.ply.rights = engine_rights(rb.castling);
    p.ply.passed = rb.ep_square;
    int k = p.board.king_of(p.board.white_to_move);
    p.ply.in_check = rules_square_attacked(rb, k, !p.board.white_to_move) != 0;
    return p;
}

inline rules_board to_rules(const position& p) {
    // The rules module's pieces: 1 pawn, 2 knight .. 6 king.
    static const int8_t pieces[8] = {1, 1, 1, 2, 3, 4, 5, 6};
    rules_board rb{};
    for (int s = 0; s < 64; ++s) {
        uint8_t c = p.board.code[s];
        rb.squares[s] = c ? int8_t(white_piece(c) ? pieces[kind_of(c)] : -pieces[kind_of(c)]) : 0;
    }
    rb.side = p.board.white_to_move ? 1 : 0;
    uint8_t r = p.ply.rights;
    rb.castling = (r & 0x20 ? castle_white_short : 0) | (r & 0x08 ? castle_white_long : 0) |
                  (r & 0x10 ? castle_black_short : 0) | (r & 0x04 ? castle_black_long : 0);
    rb.ep_square = p.ply.passed;
    return rb;
}

// Random legal positions: random playouts from the start, one position
// taken at a random ply of each.
inline std::vector<position> random_positions(uint32_t seed, int count, int max_plies = 80) {
    std::mt19937 rng(seed);
    std::vector<position> out;
    while (int(out.size()) < count) {
        rules_board b = rules_start_board();
        int plies = std::uniform_int_distribution<int>(0, max_plies)(rng);
        packed_move moves[rules_legal_capacity];
        bool ended = false;
        for (int i = 0; i < plies; ++i) {
            int n = rules_generate_legal(b, moves);
            if (n <= 0) {
                ended = true;
                break;
            }
            rules_apply_move(b, moves[rng() % n]);
        }
        if (ended || rules_generate_legal(b, moves) <= 0)
            continue;
        out.push_back(from_rules(b));
    }
    return out;
}

inline position position_from_fen(const std::string& fen, int passed = -1, uint8_t rights = 0) {
    position p;
    p.board = board_from_fen(fen);
    p.ply.passed = passed;
    p.ply.rights = rights;
    int k = p.board.king_of(p.board.white_to_move);
    p.ply.in_check = attacked_by(p.board, k, !p.board.white_to_move);
    return p;
}

class Movegen : public BuiltEngineTest {
public:
    static uint8_t colour_register(bool white_to_move) {
        return white_to_move ? layout::white_to_move : layout::black_to_move;
    }

    // The position as command 01h sets it up: the board placed, the state
    // derived with White to move, then flipped for Black; then the ply-0
    // castling rights, the double step just played and the check byte.
    static void set_up(const position& p) {
        run(layout::clear_board);
        for (int s = 0; s < 64; ++s)
            ds8(pointer_of(s)) = p.board.code[s];
        routine_call in;
        in.ecx = uint32_t(layout::white_to_move) << 8;
        routine_result r = run(layout::init_position_state, in);
        if (!p.board.white_to_move) {
            in.ecx = r.cpu.ecx;
            r = run(layout::flip_side_to_move, in);
            in.ecx = r.cpu.ecx;
            run(layout::init_position_state, in);
        }
        ds8(layout::castling_rights) = p.ply.rights;
        if (p.ply.passed >= 0) {
            int up = p.board.white_to_move ? -8 : 8;  // the opponent's direction
            ds8(layout::ply_ecx_record) = 0x41;
            put_ds16(layout::ply_last_move_squares, pointer_of(p.ply.passed - up));
            put_ds16(layout::ply_last_move_squares + 2, pointer_of(p.ply.passed + up));
        }
        ds8(layout::ply_check_info + 1) = p.ply.in_check ? 1 : 0;
    }

    // Registers for a routine of the side to move at ply 0.
    static routine_call at_root(const position& p) {
        routine_call in;
        in.ecx = uint32_t(colour_register(p.board.white_to_move)) << 8;
        return in;
    }

    // Plays a move on the engine's board, square words, slots and king
    // square as make_move leaves them (a promotion to a queen); the side is
    // not switched. CL as the generators hand it out.
    static void play_on_engine(uint16_t si, uint16_t di, uint8_t cl) {
        uint8_t code = ds8(si);
        uint16_t slot = ds16(uint16_t(si + layout::square_slot_map));
        if (ds8(di)) {
            uint16_t captured = ds16(uint16_t(di + layout::square_slot_map));
            put_ds16(uint16_t(layout::piece_slot_squares + captured), 0);
        }
        if (cl == 0x40) {
            uint16_t taken = ds16(layout::ply_last_move_squares + 2);
            uint16_t captured = ds16(uint16_t(taken + layout::square_slot_map));
            put_ds16(uint16_t(layout::piece_slot_squares + captured), 0);
            put_ds16(taken, 0);
        }
        uint8_t placed = code;
        if (is_pawn(code)) {
            bool white = white_piece(code);
            int rank = square_of(di) / 8;
            placed = rank == (white ? 7 : 0) ? uint8_t(white ? 0x1C : 0x2C) : pawn_code(white, rank);
        }
        put_ds16(si, 0);
        put_ds16(di, placed);
        put_ds16(uint16_t(di + layout::square_slot_map), slot);
        put_ds16(uint16_t(layout::piece_slot_squares + slot), di);
        if (kind_of(code) == king)
            put_ds16(layout::king_squares, di);
        if (cl == 0x01) {
            uint16_t from = di > si ? uint16_t(di + 2) : uint16_t(di - 4);
            uint16_t to = di > si ? uint16_t(di - 2) : uint16_t(di + 2);
            uint16_t rook_slot = ds16(uint16_t(from + layout::square_slot_map));
            put_ds16(to, ds16(from));
            put_ds16(from, 0);
            put_ds16(uint16_t(to + layout::square_slot_map), rook_slot);
            put_ds16(uint16_t(layout::piece_slot_squares + rook_slot), to);
        }
    }
};

// The board after a move, for the rules module's own check of it.
inline position after_move(const position& p, int from, int to, uint8_t cl) {
    position q = p;
    board64& b = q.board;
    uint8_t code = b.code[from];
    if (cl == 0x40)
        b.code[to + (b.white_to_move ? -8 : 8)] = 0;
    if (cl == 0x01) {
        int rook_from = to > from ? to + 1 : to - 2, rook_to = to > from ? to - 1 : to + 1;
        b.code[rook_to] = b.code[rook_from];
        b.code[rook_from] = 0;
    }
    b.code[from] = 0;
    if (is_pawn(code) && (rank_of(to) == 0 || rank_of(to) == 7))
        code = white_piece(code) ? 0x1C : 0x2C;
    else if (is_pawn(code))
        code = pawn_code(white_piece(code), rank_of(to));
    b.code[to] = code;
    return q;
}

// The pseudo-legal moves of the side to move: (from, to, move flags).
struct move3 {
    int from, to;
    uint8_t cl;
};
inline std::vector<move3> pseudo_legal_moves(const position& p) {
    std::vector<move3> out;
    for (int f = 0; f < 64; ++f)
        if (p.board.own(f))
            for (int t = 0; t < 64; ++t) {
                verdict v = pseudo_legal(p.board, p.ply, f, t);
                if (v.ok)
                    out.push_back({f, t, v.cl});
            }
    return out;
}

}  // namespace movegen_test
