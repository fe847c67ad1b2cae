// The king handlers: one entry per colour for the take-away and the put.
// The square goes to king_squares; the castling term data_0F66 is added
// once, three times while the side may still castle, and on a castling move
// the put credits the wing the king goes to (its own pawns in front, enemy
// pawns and rooks on its files) and the take-away the other wing.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// put_king_white; the castling terms run back into the common tail C030.
BLOCK(C014, C030, C048, C04B, C04D, C053, C065, C06F, C087, C09B, C0A5, C0AF, C0B9, C0D2, C0E4,
      C0F6)
    MOV(W(king_squares), DI);
    ADD(AX, W(data_0F66));
    // the castling byte of the next ply, as the last child set-up left it
    TEST(B_SS(BP + ply_ecx_record + 6), 0x28);
    JE(C030);
    AT(C023) CMP(CL, 0x01);
    JE(C053);
    AT(C028) ADD(AX, W(data_0F66));
    ADD(AX, W(data_0F66));
LOOP_HEAD(C030)
    ADD(AX, W(DI + king_table));
    BT(ECX, 23);
    JAE(C04D);
    // an enemy pawn right in front of the king
    AT(C03B) MOV(BL, B(DI + 0x20));
    CMP(BL, 0x22);
    JE(C048);
    AT(C043) CMP(BL, 0x24);
    JNE(C04B);
LABEL(C048)
    ADD(AX, 64);
LABEL(C04B)
    MOV(BL, 0x1E);
LABEL(C04D)
    XOR(EDX, D(DI + key_base_of(0x1E)));
    RET();
LABEL(C053)
    // castling: the wing the king goes to (SI above DI: the queen side)
    SUB(AX, W(data_0F66));
    CMP(SI, DI);
    JA(C09B);
    AT(C05B) TEST(B(white_pawn_masks + 7), 0x06);
    JNE(C065);
    AT(C062) SUB(AX, 48);
LABEL(C065)
    TEST(B(white_pawn_masks + 6), 0x06);
    JNE(C06F);
    AT(C06C) SUB(AX, 48);
LABEL(C06F)
    CMP(BH, B(king_shelter_masks + 5));
    JS(C030);
    AT(C075) CMP(B(black_pawn_masks + 7), BH);
    JNE(C087);
    AT(C07B) SUB(AX, 64);
    CMP(B(black_rook_masks + 7), BH);
    JE(C087);
    AT(C084) SUB(AX, 64);
LABEL(C087)
    CMP(B(black_pawn_masks + 6), BH);
    JNE(C030);
    AT(C08D) SUB(AX, 64);
    CMP(B(black_rook_masks + 6), BH);
    JE(C030);
    AT(C096) SUB(AX, 64);
    JMP(C030);
LABEL(C09B)
    TEST(B(white_pawn_masks), 0x06);
    JNE(C0A5);
    AT(C0A2) SUB(AX, 48);
LABEL(C0A5)
    TEST(B(white_pawn_masks + 1), 0x06);
    JNE(C0AF);
    AT(C0AC) SUB(AX, 48);
LABEL(C0AF)
    TEST(B(white_pawn_masks + 2), 0x06);
    JNE(C0B9);
    AT(C0B6) SUB(AX, 48);
LABEL(C0B9)
    TEST(B(king_shelter_masks + 5), 0x03);
    JNE(C0F6);
    AT(C0C0) CMP(B(black_pawn_masks), BH);
    JNE(C0D2);
    AT(C0C6) SUB(AX, 64);
    CMP(B(black_rook_masks), BH);
    JE(C0D2);
    AT(C0CF) SUB(AX, 64);
LABEL(C0D2)
    CMP(B(black_pawn_masks + 1), BH);
    JNE(C0E4);
    AT(C0D8) SUB(AX, 64);
    CMP(B(black_rook_masks + 1), BH);
    JE(C0E4);
    AT(C0E1) SUB(AX, 64);
LABEL(C0E4)
    CMP(B(black_pawn_masks + 2), BH);
    JNE(C0F6);
    AT(C0EA) SUB(AX, 64);
    CMP(B(black_rook_masks + 2), BH);
    JE(C0F6);
    AT(C0F3) SUB(AX, 64);
LABEL(C0F6)
    JMP(C030);
END_BLOCK

// put_king_black; common tail C120.
BLOCK(C104, C120, C138, C13B, C13D, C143, C155, C15F, C177, C18B, C195, C19F, C1A9, C1C2, C1D4,
      C1E6)
    MOV(W(king_squares), DI);
    ADD(AX, W(data_0F66));
    // the castling byte of the next ply, as the last child set-up left it
    TEST(B_SS(BP + ply_ecx_record + 6), 0x14);
    JE(C120);
    AT(C113) CMP(CL, 0x01);
    JE(C143);
    AT(C118) ADD(AX, W(data_0F66));
    ADD(AX, W(data_0F66));
LOOP_HEAD(C120)
    ADD(AX, W(DI + king_table + black_table));
    BT(ECX, 23);
    JAE(C13D);
    // an enemy pawn right in front of the king
    AT(C12B) MOV(BL, B(DI - 0x20));
    CMP(BL, 0x12);
    JE(C138);
    AT(C133) CMP(BL, 0x14);
    JNE(C13B);
LABEL(C138)
    ADD(AX, 64);
LABEL(C13B)
    MOV(BL, 0x2E);
LABEL(C13D)
    XOR(EDX, D(DI + key_base_of(0x2E)));
    RET();
LABEL(C143)
    // castling: the wing the king goes to (SI above DI: the queen side)
    SUB(AX, W(data_0F66));
    CMP(SI, DI);
    JA(C18B);
    AT(C14B) TEST(B(black_pawn_masks + 7), 0x60);
    JNE(C155);
    AT(C152) SUB(AX, 48);
LABEL(C155)
    TEST(B(black_pawn_masks + 6), 0x60);
    JNE(C15F);
    AT(C15C) SUB(AX, 48);
LABEL(C15F)
    CMP(BH, B(king_shelter_masks + 4));
    JS(C120);
    AT(C165) CMP(B(white_pawn_masks + 7), BH);
    JNE(C177);
    AT(C16B) SUB(AX, 64);
    CMP(B(white_rook_masks + 7), BH);
    JE(C177);
    AT(C174) SUB(AX, 64);
LABEL(C177)
    CMP(B(white_pawn_masks + 6), BH);
    JNE(C120);
    AT(C17D) SUB(AX, 64);
    CMP(B(white_rook_masks + 6), BH);
    JE(C120);
    AT(C186) SUB(AX, 64);
    JMP(C120);
LABEL(C18B)
    TEST(B(black_pawn_masks), 0x60);
    JNE(C195);
    AT(C192) SUB(AX, 48);
LABEL(C195)
    TEST(B(black_pawn_masks + 1), 0x60);
    JNE(C19F);
    AT(C19C) SUB(AX, 48);
LABEL(C19F)
    TEST(B(black_pawn_masks + 2), 0x60);
    JNE(C1A9);
    AT(C1A6) SUB(AX, 48);
LABEL(C1A9)
    TEST(B(king_shelter_masks + 4), 0x03);
    JNE(C1E6);
    AT(C1B0) CMP(B(white_pawn_masks), BH);
    JNE(C1C2);
    AT(C1B6) SUB(AX, 64);
    CMP(B(white_rook_masks), BH);
    JE(C1C2);
    AT(C1BF) SUB(AX, 64);
LABEL(C1C2)
    CMP(B(white_pawn_masks + 1), BH);
    JNE(C1D4);
    AT(C1C8) SUB(AX, 64);
    CMP(B(white_rook_masks + 1), BH);
    JE(C1D4);
    AT(C1D1) SUB(AX, 64);
LABEL(C1D4)
    CMP(B(white_pawn_masks + 2), BH);
    JNE(C1E6);
    AT(C1DA) SUB(AX, 64);
    CMP(B(white_rook_masks + 2), BH);
    JE(C1E6);
    AT(C1E3) SUB(AX, 64);
LABEL(C1E6)
    JMP(C120);
END_BLOCK
