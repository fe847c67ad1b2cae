// The plain evaluation routine and the corrections for material that
// cannot win without pawns: each reads the pawn count byte of the new
// position's signature (white pawns in the low nibble, black pawns in the
// high one) and keeps the incremental score, calls the position even, or
// moves the score towards the other side by a correction counted from
// white's side.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

namespace {
constexpr uint16_t new_signature = ply_material_signature + 4;  // [BP+1DC2h]
constexpr uint16_t new_pawn_counts = new_signature + 1;         // [BP+1DC3h]
}  // namespace

// routine_C34F: white's minor material. No pawns: even; a white pawn: the
// score as it is; black pawns only: 560 units towards black.
BLOCK(C34F)
    MOV(BX, W_SS(BP + new_signature));
    CMP(BH, 0);
    JE_OUT(C385);
    AT(C358) TEST(BH, 0x0F);
    JNE_OUT(8D08);
    AT(C35F) MOV(DX, 0xFDD0);
    JMP_OUT(8CFD);
END_BLOCK

// routine_C365: without a white pawn 1440 units towards black.
BLOCK(C365)
    TEST(B_SS(BP + new_pawn_counts), 0x0F);
    JNE_OUT(8D08);
    AT(C36E) MOV(DX, 0xFA60);
    JMP_OUT(8CFD);
END_BLOCK

// routine_C375: without a black pawn 1440 units towards white.
BLOCK(C375)
    CMP(B_SS(BP + new_pawn_counts), 0x0F);
    JA_OUT(8D08);
    AT(C37E) MOV(DX, 0x05A0);
    JMP_OUT(8CFD);
END_BLOCK

// The even exit of routine_C34F and routine_C38B.
BLOCK(C385)
    MOV(AX, 0x8000);
    JMP_OUT(8D08);
END_BLOCK

// routine_C38B: black's minor material, the colour twin of routine_C34F.
BLOCK(C38B)
    MOV(BX, W_SS(BP + new_signature));
    CMP(BH, 0);
    JE_OUT(C385);
    AT(C394) CMP(BH, 0x0F);
    JA_OUT(8D08);
    AT(C39B) MOV(DX, 0x0230);
    JMP_OUT(8CFD);
END_BLOCK

// routine_C3A1: the plain routine, the incremental score as it stands.
BLOCK(C3A1)
    JMP_OUT(8D08);
END_BLOCK
