// Root moves kept out of a search: the list the callers fill, and its
// removal from the fresh root list.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// exclude_root_move: AX, CL appended to excluded_root_moves (CF = 1); a
// full list of 32 moves stays as it is (CF = 0).
BLOCK(D35D, D374)
    MOV(BX, W(excluded_root_count));
    AT(D361) CMP(BX, 2 * excluded_root_capacity);
    AT(D364) JAE(D374);
    AT(D366) MOV(W(BX + excluded_root_moves), AX);
    AT(D36A) MOV(B(BX + excluded_root_flags), CL);
    AT(D36E) INC(BX);
    AT(D36F) INC(BX);
    AT(D370) MOV(W(excluded_root_count), BX);
    // Appended: the carry tells the caller.
    STC();
LABEL(D374)
    RET();
END_BLOCK

// remove_excluded_root_moves: each excluded move (same move word and move
// flags) taken out of the root list once, the last entry moved into its
// place. A list of one move is left alone.
BLOCK(D375, D388, D38A, D3A4, D3A9, D3D1, D3D4, D3E0)
    CMP(W(excluded_root_count), 0);
    AT(D37A) JE(D3E0);
    AT(D37C) CMP(W(root_move_count), 2);
    AT(D381) JBE(D3E0);
    AT(D383) PUSH(AX);
    AT(D384) PUSH(BX);
    AT(D385) PUSH(BP);
    AT(D386) XOR(BX, BX);
LOOP_HEAD(D388)
    XOR(BP, BP);
LOOP_HEAD(D38A)
    CMP(BP, W(root_move_count));
    AT(D38E) JAE(D3D4);
    AT(D390) MOV(AX, W_SS(BP + root_move_words));
    AT(D394) CMP(AX, W(BX + excluded_root_moves));
    AT(D398) JNE(D3A4);
    AT(D39A) MOV(AL, B_SS(BP + root_move_attributes));
    AT(D39E) CMP(AL, B(BX + excluded_root_flags));
    AT(D3A2) JE(D3A9);
LABEL(D3A4)
    ADD(BP, 2);
    AT(D3A7) JMP(D38A);
LABEL(D3A9)
    MOV(AX, W(root_move_count));
    AT(D3AC) SUB(AX, 2);
    AT(D3AF) CMP(BP, AX);
    AT(D3B1) JAE(D3D1);
    AT(D3B3) PUSH(BX);
    AT(D3B4) MOV(BX, AX);
    AT(D3B6) MOV(AX, W(BX + root_move_words));
    AT(D3BA) MOV(W_SS(BP + root_move_words), AX);
    AT(D3BE) MOV(AX, W(BX + root_move_attributes));
    AT(D3C2) MOV(W_SS(BP + root_move_attributes), AX);
    AT(D3C6) MOV(AX, W(BX + root_move_scores));
    AT(D3CA) MOV(W_SS(BP + root_move_scores), AX);
    AT(D3CE) MOV(AX, BX);
    AT(D3D0) POP(BX);
LABEL(D3D1)
    MOV(W(root_move_count), AX);
LABEL(D3D4)
    ADD(BX, 2);
    AT(D3D7) CMP(BX, W(excluded_root_count));
    AT(D3DB) JB(D388);
    AT(D3DD) POP(BP);
    AT(D3DE) POP(BX);
    AT(D3DF) POP(AX);
LABEL(D3E0)
    RET();
END_BLOCK
