// King and pawn versus king. The pawn's file is found, the position is
// brought into the table's frame (the pawn moving up on files a-d), and the
// win table is probed once when the pawn's side is to move, or for every
// king step of the lone king when that side is to move.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

namespace {
constexpr uint16_t white_king_square = piece_slot_squares + white_first_slot;
constexpr uint16_t black_king_square = piece_slot_squares + black_first_slot;
}  // namespace

// routine_C1EE: a black pawn (file mask DH, file SI, the caller's SI on the
// stack). DL becomes the pawn's rank bit mirrored, both kings' ranks are
// mirrored; then the probe (black to move) or the escape test (white to
// move). C209h, the legality tail, turns a won probe after an illegal last
// move into an even score.
BLOCK(C1EE, C1F0, C206, C209, C20C, C217)
    MOV(DL, 1);
LOOP_HEAD(C1F0)
    ADD(DX, DX);
    JNS(C1F0);
    AT(C1F4) MOV(AL, B(black_king_square));
    MOV(AH, B(white_king_square));
    XOR(AX, 0xE0E0);
    TEST(CH, 0x10);
    JNE(C214);
    AT(C203) CALL(C42D, C206);
    POP(SI);
    JAE(C211);
LABEL(C209)
    CALL(8C9C, C20C);
    JLE(C211);
    AT(C20E) MOV(AX, 0x8000);
LABEL(C211)
    JMP_OUT(8D08);
LABEL(C214)
    CALL(C3A4, C217);
    POP(SI);
    JMP_OUT(8D08);
END_BLOCK

// scan_black_pawn_files: the highest file with a black pawn, into
// routine_C1EE with SI still pushed.
BLOCK(C225, C229)
    PUSH(SI);
    MOV(SI, 7);
LOOP_HEAD(C229)
    MOV(DH, B(SI + black_pawn_masks));
    OR(DH, DH);
    JNE_OUT(C1EE);
    AT(C231) DEC(SI);
    JNS(C229);
    AT(C234) POP(SI);
    JMP_OUT(8D08);
END_BLOCK

// scan_white_pawn_files: the highest file with a white pawn; the probe
// (white to move, through the legality tail when won) or the escape test.
BLOCK(C238, C23C, C25A, C261)
    PUSH(SI);
    MOV(SI, 7);
LOOP_HEAD(C23C)
    MOV(DL, B(SI + white_pawn_masks));
    OR(DL, DL);
    JNE(C24B);
    AT(C244) DEC(SI);
    JNS(C23C);
    AT(C247) POP(SI);
    JMP_OUT(8D08);
LABEL(C24B)
    MOV(AL, B(white_king_square));
    MOV(AH, B(black_king_square));
    TEST(CH, 0x20);
    JE(C25E);
    AT(C257) CALL(C3A4, C25A);
    POP(SI);
    JMP_OUT(8D08);
LABEL(C25E)
    CALL(C42D, C261);
    POP(SI);
    JAE_OUT(8D08);
    AT(C266) JMP_OUT(C209);
END_BLOCK

// king_escape_test: the lone king to move (AH its square, AL the other
// king's, SI the pawn's file, DL its rank bit in the frame). Any king step
// that the table does not mark lost, or one of the stalemate patterns,
// gives an even score; otherwise the pawn's side wins.
BLOCK(C3A4, C3B4, C3C9)
    TEST(SI, 4);
    JE(C3B0);
    AT(C3AA) XOR(AX, 0x0E0E);
    XOR(SI, 7);
LABEL(C3B0)
    PUSH(DI);
    MOV(DI, 0x0E);
LOOP_HEAD(C3B4)
    MOVZX(BX, AH);
    ADD(BX, W(DI + king_steps));
    TEST(BX, 0x110);
    JNE(C3CE);
    AT(C3C1) PUSH(AX);
    PUSH(DX);
    PUSH(SI);
    MOV(AH, BL);
    CALL(C439, C3C9);
    POP(SI);
    POP(DX);
    POP(AX);
    JAE(C428);
LABEL(C3CE)
    DEC(DI);
    DEC(DI);
    JNS(C3B4);
    // Stalemate patterns: pawn on the seventh rank, the list of each file
    // running on into the lists of the files after it.
    AT(C3D2) CMP(DL, 0x40);
    JNE(C405);
    AT(C3D7) DEC(SI);
    JNS(C3E4);
    AT(C3DA) CMP(AX, 0xE0A0);
    JE(C428);
    AT(C3DF) CMP(AX, 0xE0A2);
    JE(C428);
LABEL(C3E4)
    DEC(SI);
    JNS(C3EC);
    AT(C3E7) CMP(AX, 0xE2A2);
    JE(C428);
LABEL(C3EC)
    DEC(SI);
    JNS(C3FE);
    AT(C3EF) CMP(AX, 0xE0A0);
    JE(C428);
    AT(C3F4) CMP(AX, 0xE0A2);
    JE(C428);
    AT(C3F9) CMP(AX, 0xE4A4);
    JE(C428);
LABEL(C3FE)
    CMP(AX, 0xE6A6);
    JE(C428);
    AT(C403) JMP(C419);
LABEL(C405)
    // Pawn on the sixth rank of the b-file.
    CMP(DL, 0x20);
    JNE(C419);
    AT(C40A) CMP(SI, 1);
    JNE(C419);
    AT(C40F) CMP(AX, 0xE0E4);
    JE(C428);
    AT(C414) CMP(AX, 0xE0C4);
    JE(C428);
LABEL(C419)
    MOVZX(BX, DL);
    MOVZX(AX, B(BX + pawn_mask_by_file));
    ADD(AX, AX);
    ADD(AX, 0x84C0);
    POP(DI);
    RET();
LABEL(C428)
    MOV(AX, 0x8000);
    POP(DI);
    RET();
END_BLOCK

// pseudo_attack_test: files e-h mirrored onto d-a, then the probe.
BLOCK(C42D)
    TEST(SI, 4);
    JE_OUT(C439);
    AT(C433) XOR(AX, 0x0E0E);
    XOR(SI, 7);
    FALL_INTO(C439);
END_BLOCK

// pseudo_attack_test_unmirrored: AL the pawn side's king, AH the lone
// king, SI the frame file, DL the pawn's rank bit. Both squares become
// square indexes at once; the row of (rank, file, lone king) is read through
// its index word and the bit of the pawn side's king tested: set (CF = 1)
// gives the won score 8000h - (500h + 40h x j), clear (CF = 0) 8000h.
BLOCK(C439)
    MOVZX(BX, DL);
    MOV(BL, B(BX + pawn_mask_by_file));
    MOV(DX, AX);
    AND(DX, 0x0F0F);
    ADD(AX, DX);
    SHR(AX, 2);
    SHL(SI, 7);
    MOV(DL, AH);
    MOV(DH, 0);
    ADD(SI, DX);
    ADD(SI, DX);
    MOV(DX, BX);
    SHL(DX, 4);
    ADD(SI, DX);
    MOV(SI, W(SI + attack_row_index - 0x200));
    MOVZX(DX, AL);
    BT_MEM(W, SI + attack_bit_table, DX);
    JB(C46F);
    AT(C46B) MOV(AX, 0x8000);
    RET();
LABEL(C46F)
    ADD(BX, BX);
    MOV(AX, 0x7B40);
    SUB(AX, BX);
    STC();
    RET();
END_BLOCK
