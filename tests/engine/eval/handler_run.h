// Running one handler entry for a piece on a square, with the state its
// callers give it, and checking it against the model.
#pragma once

#include <random>

#include "engine/layout.h"
#include "tests/engine/eval/handler_model.h"

namespace handler_test {

enum piece_kind { pawn_kind = 0, knight_kind = 3, bishop_kind = 4, rook_kind = 5, queen_kind = 6, king_kind = 7 };

inline int kind_of(uint8_t code) { return (code & 0x0E) >> 1 <= 2 ? pawn_kind : (code & 0x0E) >> 1; }

// The entry of a code's handler: put (arriving) or take-away (leaving or
// captured).
inline uint16_t entry_of(uint8_t code, bool put) {
    using namespace layout;
    bool white = code < 0x20;
    switch (kind_of(code)) {
    case pawn_kind:
        return white ? (put ? put_pawn_white : remove_pawn_white) : (put ? put_pawn_black : remove_pawn_black);
    case knight_kind: return white ? put_knight_white : put_knight_black;
    case bishop_kind: return white ? put_bishop_white : put_bishop_black;
    case rook_kind:
        return white ? (put ? put_rook_white : remove_rook_white) : (put ? put_rook_black : remove_rook_black);
    case queen_kind: return white ? put_queen_white : put_queen_black;
    default: return white ? put_king_white : put_king_black;
    }
}

// The registers of one call: random where the handler must keep them.
struct call_state {
    uint8_t cl = 0, ch = 0xA0;
    uint16_t si = 0x0208, bp = 0;
    uint32_t ecx_high = 0;  // bits 16-31 of ECX
};

inline routine_call handler_registers(std::mt19937& rng, uint8_t code, uint16_t square, const call_state& c) {
    routine_call in;
    in.eax = rng();
    in.edx = rng();
    in.ebx = (rng() & 0xFFFF0000u) | code;
    in.edi = (rng() & 0xFFFF0000u) | square;
    in.esi = (rng() & 0xFFFF0000u) | c.si;
    in.ebp = (rng() & 0xFFFF0000u) | c.bp;
    in.ecx = c.ecx_high << 16 | uint32_t(c.ch) << 8 | c.cl;
    return in;
}

// Puts the masks into the state the entry expects: a pawn or rook being
// put is not in its file mask yet, one being taken away is.
inline void prepare_masks(uint8_t code, uint16_t square, bool put) {
    int kind = kind_of(code);
    if (kind != pawn_kind && kind != rook_kind)
        return;
    bool white = code < 0x20;
    uint16_t at = uint16_t((kind == pawn_kind ? (white ? 0x0F34 : 0x0F3E) : (white ? 0x0F48 : 0x0F51)) +
                           file_of(square));
    uint8_t bit = uint8_t(1 << rank_of(square));
    ds8(at) = put ? uint8_t(ds8(at) & ~bit) : uint8_t(ds8(at) | bit);
}

inline model_result model_of(uint8_t code, uint16_t square, bool put, const call_state& c, uint32_t ecx) {
    bool white = code < 0x20;
    switch (kind_of(code)) {
    case pawn_kind: return model_pawn(white, put, square, c.cl, c.ch);
    case knight_kind: return model_knight(white, square);
    case bishop_kind: return model_bishop(white, square);
    case rook_kind: return model_rook(white, put, square);
    case queen_kind: return model_queen(white, square);
    default: return model_king(white, square, c.si, c.cl, c.bp, ecx);
    }
}

inline expectation expectation_of(const model_result& m) {
    expectation e;
    e.term = m.t();
    e.key = m.key;
    e.bx = m.bx;
    e.writes = m.writes;
    return e;
}

// One call of the entry against the model; returns the call.
inline handler_call check_entry(std::mt19937& rng, uint8_t code, uint16_t square, bool put,
                                const call_state& c) {
    prepare_masks(code, square, put);
    routine_call in = handler_registers(rng, code, square, c);
    model_result m = model_of(code, square, put, c, in.ecx);
    handler_call h = run_handler(entry_of(code, put), in);
    check_protocol(h, expectation_of(m));
    return h;
}

}  // namespace handler_test
