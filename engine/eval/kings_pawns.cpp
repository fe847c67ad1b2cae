// The evaluation routine of material with nothing but kings and pawns: bare
// kings are even, a single pawn goes to the king and pawn versus king
// table, and every other pawn ending keeps the incremental score with a race
// term for the best passed pawn of each side that the other king can no
// longer catch.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

namespace {
constexpr uint16_t new_signature = ply_material_signature + 4;  // [BP+1DC2h]
constexpr uint16_t white_king_square = piece_slot_squares + white_first_slot;
constexpr uint16_t black_king_square = piece_slot_squares + black_first_slot;
}  // namespace

// routine_C274. The race walks the files h to a, the white pawn of a file
// before the black one. A pawn counts when no opposing pawn stands in its
// stop mask (own file, and the neighbour files shifted by one rank) and the
// defending king, not ahead of it or outside its square, cannot catch it;
// DL and DH keep the best rank value of each side (one rank more when the
// pawn's side is to move).
BLOCK(C274, C293)
    MOV(BX, W_SS(BP + new_signature));
    OR(BH, BH);
    JE_OUT(C385);
    AT(C27E) CMP(BH, 0x10);
    JA(C28A);
    AT(C283) JE_OUT(C225);
    AT(C285) CMP(BH, 0x01);
    JE_OUT(C238);
LABEL(C28A)
    PUSH(SI);
    PUSH(AX);
    XOR(DX, DX);
    MOV(BH, 0);
    MOV(SI, 7);
LOOP_HEAD(C293)
    // White pawn of file SI.
    MOV(BL, B(SI + white_pawn_masks));
    OR(BL, BL);
    JE(C2E3);
    AT(C29B) MOV(AL, B(BX + pawn_mask_by_file));
    MOV(AH, B(SI + black_pawn_masks - 1));
    OR(AH, B(SI + black_pawn_masks + 1));
    SHR(AH, 1);
    OR(AH, B(SI + black_pawn_masks));
    MOV(BL, AL);
    TEST(AH, B(BX + pawn_stop_masks + 1));
    JNE(C2E3);
    AT(C2B5) MOV(BL, B(black_king_square));
    MOV(AH, BL);
    AND(AH, 0xE0);
    AND(BL, 0x0E);
    TEST(CH, 0x20);
    JE(C2C8);
    AT(C2C6) SUB(AL, 0x20);
LABEL(C2C8)
    CMP(AH, AL);
    JB(C2DB);
    AT(C2CC) SHR(BL, 1);
    SUB(BX, SI);
    JNS(C2D4);
    AT(C2D2) NEG(BX);
LABEL(C2D4)
    SHL(BX, 5);
    ADD(BL, AL);
    JAE(C2E3);
LABEL(C2DB)
    ADD(AL, 0x20);
    CMP(AL, DL);
    JBE(C2E3);
    AT(C2E1) MOV(DL, AL);
LABEL(C2E3)
    // Black pawn of file SI: ranks seen from black's side.
    MOV(BL, B(SI + black_pawn_masks));
    OR(BL, BL);
    JE(C338);
    AT(C2EB) MOV(AL, B(BX + pawn_mask_by_file + 1));
    MOV(AH, B(SI + white_pawn_masks - 1));
    OR(AH, B(SI + white_pawn_masks + 1));
    SHL(AH, 1);
    OR(AH, B(SI + white_pawn_masks));
    MOV(BL, AL);
    TEST(AH, B(BX + pawn_stop_masks));
    JNE(C338);
    AT(C305) MOV(BL, B(white_king_square));
    MOV(AH, BL);
    AND(AH, 0xE0);
    AND(BL, 0x0E);
    XOR(AL, 0xE0);
    XOR(AH, 0xE0);
    TEST(CH, 0x20);
    JNE(C31D);
    AT(C31B) SUB(AL, 0x20);
LABEL(C31D)
    CMP(AH, AL);
    JB(C330);
    AT(C321) SHR(BL, 1);
    SUB(BX, SI);
    JNS(C329);
    AT(C327) NEG(BX);
LABEL(C329)
    SHL(BX, 5);
    ADD(BL, AL);
    JAE(C338);
LABEL(C330)
    ADD(AL, 0x20);
    CMP(AL, DH);
    JBE(C338);
    AT(C336) MOV(DH, AL);
LABEL(C338)
    DEC(SI);
    JNS(C293);
    // DX = 8 x (DL - DH), counted from white's side.
    AT(C33D) MOV(BL, DH);
    MOV(DH, 0);
    SUB(DX, BX);
    SHL(DX, 3);
    POP(AX);
    POP(SI);
    JMP_OUT(8CFD);
END_BLOCK
