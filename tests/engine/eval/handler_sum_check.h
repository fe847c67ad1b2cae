// The score base of ply 0 with whatever take-away handlers the image names:
// each piece's handler called on its own, in the state the root sum gives
// it (the tables built, the pawn-pair tables and piece values not yet
// added, the file masks complete but for the piece itself, BP 800h or 810h,
// AX 0, CL 30h), its term halved and added to its material word.
#pragma once

#include "tests/engine/eval/eval_fixture.h"

namespace eval_test {

// Runs prepare_eval_tables on the set-up position and the independent sum;
// expects the two bases equal, the masks those of the board and the king
// squares the side to move's first.
inline void check_score_base_with_handlers(uint8_t ch, const char* what) {
    SCOPED_TRACE(what);
    uint16_t white_king = ds16(piece_slot_squares + white_first_slot);
    uint16_t black_king = ds16(piece_slot_squares + black_first_slot);
    ds8(0x1A9A) = 0x00;  // the castling byte the king handlers read at BP + 129Ah
    ds8(0x1AAA) = 0x3C;
    routine_call in;
    in.ecx = uint32_t(ch) << 8;
    routine_result r = call_routine(prepare_eval_tables, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    uint16_t base = ds16(ply_score_base);
    uint16_t kings[2] = {ds16(king_squares), ds16(king_squares + 2)};
    std::vector<uint8_t> masks(engine_ds() + 0x0F33, engine_ds() + 0x0F5A);
    bool kbn = ds16(ply_material_signature) == kbn_white_signature ||
               ds16(ply_material_signature) == kbn_black_signature;

    // The state of the sum: pair tables empty, masks of the board.
    for (uint16_t o = pair_table_towards_a + 0x200; o < piece_square_scores_end; o += 2)
        put_ds16(o, 0);
    ASSERT_EQ(call_routine(rebuild_file_masks, {}).outcome, 0);
    EXPECT_EQ(masks, std::vector<uint8_t>(engine_ds() + 0x0F33, engine_ds() + 0x0F5A));
    uint16_t si = 0x8000;
    for (int pass = 0; pass < 2; ++pass) {
        uint8_t colour_ch = uint8_t(pass == 0 ? ch ^ 0x30 : ch);
        for (uint16_t p = 0x200; p <= 0x2EE; p += 2) {
            uint16_t w = ds16(p);
            if (w == 0 || (w & 0x8000) || !(w & colour_ch))
                continue;
            si = uint16_t(si + ds16(uint16_t(piece_material_values + w)));
            routine_call h;
            h.eax = 0, h.ebx = w, h.edi = p, h.esi = si, h.ebp = kbn ? 0x810 : 0x800;
            h.ecx = uint32_t(colour_ch) << 8 | 0x30;
            routine_result t = call_routine(ds16(uint16_t(take_away_dispatch + w)), h);
            ASSERT_EQ(t.outcome, 0) << t.error;
            EXPECT_EQ(t.cpu.ebx & 0xFFFF, w) << "handler of " << std::hex << w;
            EXPECT_EQ(t.cpu.edi & 0xFFFF, p);
            EXPECT_EQ(t.cpu.esi & 0xFFFF, si);
            si = uint16_t(si + uint16_t(int16_t(uint16_t(t.cpu.eax)) >> 1));
            uint16_t mask_base = ds16(uint16_t(pawn_mask_base + w));
            if (int16_t(mask_base) > 0)
                ds8(uint16_t(mask_base + ds16(uint16_t(square_file_table + p)))) ^=
                    ds8(uint16_t(square_rank_bit + p));
        }
        if (pass == 0)
            si = uint16_t(-si);
    }
    EXPECT_EQ(base, uint16_t(si & 0xFFF8));
    bool white_to_move = ch & 0x20;
    EXPECT_EQ(kings[0], white_to_move ? white_king : black_king);
    EXPECT_EQ(kings[1], white_to_move ? black_king : white_king);
}

inline const char* const handler_sum_positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b",
    "r4rk1/pp3ppp/2n5/3p4/8/2N5/PPP2PPP/2KR3R w",
    "2kr3r/pbpn1ppp/1p6/8/3P4/5N2/PP3PPP/R4RK1 b",
    "8/1p3k2/8/P7/5p2/2P5/4K3/8 b",
    "r3k2r/pp1p1pp1/2p4p/8/3P4/P1R5/1PP2PPP/3RK3 w",
    "8/8/8/4k3/8/8/8/4KBN1 w",
    "4kb2/6n1/8/8/8/8/8/4K3 b",
};

}  // namespace eval_test
