// Stand-in take-away handlers for the tests of the score base: a term from
// the piece's code and square (3 x code - square, so odd and negative terms
// occur), the rank bit of a pawn or rook cleared from its file mask as the
// evaluation handlers clear it, and for kings the king square stored.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

BLOCK(7000)
    PUSH(DX);
    PUSH(BX);
    ADD(AX, BX);
    ADD(AX, BX);
    ADD(AX, BX);
    SUB(AX, DI);
    MOV(BX, W(BX + pawn_mask_base));
    TEST(BX, BX);
    JLE(7018);
    ADD(BX, W(DI + square_file_table));
    MOV(DL, B(DI + square_rank_bit));
    XOR(B(BX), DL);
LABEL(7018)
    POP(BX);
    POP(DX);
    RET();
END_BLOCK

BLOCK(7040, 7047)
    MOV(W(king_squares), DI);
    CALL(7000, 7047);
    RET();
END_BLOCK
