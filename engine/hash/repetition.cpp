// The repetition test of the game status command: the current placement
// against the placements two, four, ... plies back, rebuilt on book_board
// by moving each recorded mover back, never past the last irreversible ply.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// test_repetition: CF = 1 when the current position stood twice before
// with the same side to move; the second pass goes on from the first match.
BLOCK(AB07, AB0A, AB10)
    CALL(AB11, AB0A);  // prepare_repetition_boards
    JAE(AB10);
    AT(AB0C) PUSH(SI);
    AT(AB0D) PUSH(DI);
    AT(AB0E) JMP_OUT(AB26);  // repetition_scan returns to our caller
LABEL(AB10)
    RET();
END_BLOCK

// prepare_repetition_boards: the current board exported into both
// boards, BX = 4 x game_ply.
BLOCK(AB11, AB19, AB1F)
    PUSH(SI);
    AT(AB12) PUSH(DI);
    AT(AB13) MOV(DI, current_board64);
    AT(AB16) CALL(CD57, AB19);  // export_board64
    MOV(DI, book_board);
    AT(AB1C) CALL(CD57, AB1F);
    MOV(BX, W(game_ply));
    AT(AB23) SHL(BX, 2);
    FALL_INTO(AB26);
END_BLOCK

// repetition_scan: BX = 4 x the ply of the position on book_board; SI and
// DI of the caller on the stack.
BLOCK(AB26, AB2B, AB64, AB79)
    CMP(BX, 0x10);
    AT(AB29) JB(AB79);
LOOP_HEAD(AB2B)
    SUB(BX, 8);
    AT(AB2E) JS(AB79);
    AT(AB30) MOV(AX, W(last_irreversible_ply));
    AT(AB33) SHL(AX, 2);
    AT(AB36) CMP(BX, AX);
    AT(AB38) JB(AB79);
    // Undo the later ply, then the earlier one: only the mover goes back.
    AT(AB3A) MOVZX(SI, B(BX + recorded_moves + 8));
    AT(AB3F) MOVZX(DI, B(BX + recorded_moves + 9));
    AT(AB44) XOR(AL, AL);
    AT(AB46) XCHG(AL, B(DI + book_board));
    AT(AB4A) MOV(B(SI + book_board), AL);
    AT(AB4E) MOVZX(SI, B(BX + recorded_moves + 4));
    AT(AB53) MOVZX(DI, B(BX + recorded_moves + 5));
    AT(AB58) XOR(AL, AL);
    AT(AB5A) XCHG(AL, B(DI + book_board));
    AT(AB5E) MOV(B(SI + book_board), AL);
    AT(AB62) XOR(SI, SI);
LOOP_HEAD(AB64)
    MOV(AX, W(SI + current_board64));
    AT(AB68) CMP(AX, W(SI + book_board));
    AT(AB6C) JNE(AB2B);
    AT(AB6E) INC(SI);
    AT(AB6F) INC(SI);
    AT(AB70) CMP(SI, 0x40);
    AT(AB73) JB(AB64);
    AT(AB75) POP(DI);  // all 32 words equal
    AT(AB76) POP(SI);
    AT(AB77) STC();
    AT(AB78) RET();
LABEL(AB79)
    POP(DI);
    AT(AB7A) POP(SI);
    AT(AB7B) CLC();
    AT(AB7C) RET();
END_BLOCK
