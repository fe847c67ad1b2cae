// The position flip: the board and the piece lists mirrored rank for rank
// with the colours exchanged, the king wings and the file masks recomputed;
// before it, the exchange of every table pair and of the shelter bytes.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// flip_position_and_tables: each pair T, T + 10h (300h to A10h) exchanged
// rank-mirrored, the two bytes of each shelter word exchanged; runs on
// into flip_position.
BLOCK(99DA, 99E0, 99E2, 99E4)
    MOV(SI, pawn_table + board_a1);
    MOV(DI, pawn_table + black_table + board_a1 + 0xE0);
LOOP_HEAD(99E0)
    MOV(DH, 8);
LOOP_HEAD(99E2)
    MOV(DL, 8);
LOOP_HEAD(99E4)
    MOV(AX, W(SI));
    XCHG(AX, W(DI));
    MOV(W(SI), AX);
    INC(SI);
    INC(SI);
    INC(DI);
    INC(DI);
    DEC(DL);
    JNE(99E4);
    AT(99F2) ADD(SI, 0x10);
    SUB(DI, 0x30);
    DEC(DH);
    JNE(99E2);
    AT(99FC) ADD(DI, 0x0200);
    CMP(SI, pair_table_towards_a + board_a1);  // past the last pair, A00h/A10h
    JB(99E0);
    AT(9A06) ROL(W(king_shelter_masks), 8);
    AT(9A0B) ROL(W(king_shelter_masks + 2), 8);
    AT(9A10) ROL(W(king_shelter_masks + 4), 8);
    FALL_INTO(9A15);
END_BLOCK

// flip_position: ranks 1-4 exchanged with ranks 8-5, every piece changing
// colour; white and black slots exchanged, both mirrored; the king wings
// in data_0F5A (0 with CL bit 7 set); runs on into rebuild_file_masks.
BLOCK(9A15, 9A1B, 9A44, 9A4B, 9A52)
    MOV(SI, board_a1);
    MOV(DI, 0x02E0);  // a8
LOOP_HEAD(9A1B)
    MOV(AX, W(SI));
    TEST(AX, AX);
    JS(9A35);
    AT(9A21) JE(9A25);
    AT(9A23) XOR(AL, 0x30);
LABEL(9A25)
    XCHG(AX, W(DI));
    TEST(AX, AX);
    JE(9A2D);
    AT(9A2B) XOR(AL, 0x30);
LABEL(9A2D)
    MOV(W(SI), AX);
    INC(SI);
    INC(SI);
    INC(DI);
    INC(DI);
    JMP(9A1B);
LABEL(9A35)
    ADD(SI, 0x10);  // the border word ends the row
    SUB(DI, 0x30);
    CMP(SI, 0x026E);
    JB(9A1B);
    AT(9A41) MOV(BX, 0x001E);
LOOP_HEAD(9A44)
    MOV(AX, W(BX + piece_slot_squares + white_first_slot));
    CALL(9ABE, 9A4B);  // mirror_square
    XCHG(AX, W(BX + piece_slot_squares + black_first_slot));
    CALL(9ABE, 9A52);
    MOV(W(BX + piece_slot_squares + white_first_slot), AX);
    DEC(BX);
    DEC(BX);
    JNS(9A44);
    AT(9A5A) XOR(AL, AL);
    TEST(CL, 0x80);
    JNE(9A8D);
    AT(9A61) MOV(BX, W(piece_slot_squares + white_first_slot));
    AT(9A65) MOV(BX, W(BX + square_file_table));
    AT(9A69) CMP(BL, 6);
    JB(9A70);
    AT(9A6E) OR(AL, 0x01);
LABEL(9A70)
    CMP(BL, 2);
    JA(9A77);
    AT(9A75) OR(AL, 0x02);
LABEL(9A77)
    MOV(BX, W(piece_slot_squares + black_first_slot));
    AT(9A7B) MOV(BX, W(BX + square_file_table));
    AT(9A7F) CMP(BL, 6);
    JB(9A86);
    AT(9A84) OR(AL, 0x04);
LABEL(9A86)
    CMP(BL, 2);
    JA(9A8D);
    AT(9A8B) OR(AL, 0x08);
LABEL(9A8D)
    MOV(B(data_0F5A), AL);
    FALL_INTO(9A90);
END_BLOCK

// rebuild_file_masks (flip_position from its step 4 on): the pawn and rook
// file masks with their guards 0F3Ch, 0F3Dh and 0F46h cleared, then every
// pawn's and rook's rank bit set from the board.
BLOCK(9A90, 9A93, 9A9D)
    MOV(BX, file_masks_cleared_count - 1);
LOOP_HEAD(9A93)
    MOV(B(BX + file_masks_cleared), BH);
    DEC(BX);
    JNS(9A93);
    AT(9A9A) MOV(SI, board_a1);
LOOP_HEAD(9A9D)
    MOV(BX, W(SI));
    TEST(BX, BX);
    JLE(9AB5);
    AT(9AA3) MOV(BX, W(BX + pawn_mask_base));
    TEST(BX, BX);  // 0: no mask; bit 15: a king
    JLE(9AB5);
    AT(9AAB) ADD(BX, W(SI + square_file_table));
    AT(9AAF) MOV(AL, B(SI + square_rank_bit));
    AT(9AB3) XOR(B(BX), AL);
LABEL(9AB5)
    INC(SI);
    INC(SI);
    CMP(SI, board_h8);
    JBE(9A9D);
    AT(9ABD) RET();
END_BLOCK

// mirror_square: AL XOR E0h (rank r to 7 - r) unless AX is 0 or a border.
BLOCK(9ABE)
    TEST(AX, AX);
    JLE(9AC4);
    AT(9AC2) XOR(AL, 0xE0);
LABEL(9AC4)
    RET();
END_BLOCK
