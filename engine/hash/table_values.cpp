// Applying a table hit to the node: the kind bits of the score word, and
// the position-memory references that the scan entered before the search.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// probe_position_memory: a table hit applied to the node's window by the
// kind bits of its score word: exact, or a bound that decides, ends the
// node through 0F2Ah (on at the node exit with AX); a bound that does not
// decide narrows the window; a memory reference is followed at 7BFE.
BLOCK(A7C8, A7E8, A7E9, A805, A810, A813, A815)
    TEST(AL, 4);
    AT(A7CA) JNE(A810);
    AT(A7CC) TEST(AL, 2);
    AT(A7CE) JE(A7E9);
    // lower bound: decides at or above the upper bound, else raises alpha
    AT(A7D0) AND(AL, 0xF8);
    AT(A7D2) MOV(DX, AX);
    AT(A7D4) ADD(DX, W_SS(BP + ply_bounds));
    AT(A7D8) JB(A815);
    AT(A7DA) CMP(AX, W_SS(BP + ply_bounds + 4));
    AT(A7DE) JBE(A7E8);
    AT(A7E0) MOV(W_SS(BP + ply_bounds + 4), AX);
    AT(A7E4) MOV(W_SS(BP + ply_field_16A6 + 4), AX);
LABEL(A7E8)
    RET();
LABEL(A7E9)
    TEST(AL, 1);
    AT(A7EB) JNE(A813);
    // upper bound: decides at or below alpha, else lowers the upper bound
    AT(A7ED) CMP(AX, W_SS(BP + ply_bounds + 4));
    AT(A7F1) JBE(A815);
    AT(A7F3) MOV(DX, AX);
    AT(A7F5) ADD(DX, W_SS(BP + ply_bounds));
    AT(A7F9) JB(A805);
    AT(A7FB) MOV(DX, AX);
    AT(A7FD) XOR(DX, 0xFFF8);
    AT(A801) MOV(W_SS(BP + ply_bounds), DX);
LABEL(A805)
    RET();
LABEL(A810)
    JMP_OUT(7BFE);
LABEL(A813)
    AND(AL, 0xF8);
LABEL(A815)
    JMP_IND(W(hash_access_vectors + 0x0A));
END_BLOCK

// The reference part of probe_position_memory: the record a reference
// names, valid when its board key is this board's; its move becomes the
// node's table move and its value decides or narrows the window.
BLOCK(7BFE, 7C09, 7C18, 7C27, 7C34, 7C3F, 7C5A, 7C7C, 7C89)
    AND(AL, 0xFB);
    AT(7C00) ROR(AX, 2);
    AT(7C03) MOV(DI, AX);
    AT(7C05) PUSH(BX);
    AT(7C06) CALL(7B7E, 7C09);
    POP(BX);
    AT(7C0A) PUSH(ES);
    AT(7C0B) MOV(ES, W(position_memory_segment));
    AT(7C0F) CMP(EAX, D_ES(DI + record_board_key));
    AT(7C14) JE(7C18);
    AT(7C16) POP(ES);
    AT(7C17) RET();
LABEL(7C18)
    INC(W(memory_probe_count));
    AT(7C1C) MOV(AX, W_ES(DI + record_move));
    AT(7C20) PUSH(W_ES(DI + record_value));
    AT(7C24) CALL(9DEE, 7C27);
    POP(AX);
    AT(7C28) POP(ES);
    // mate scores: corrected by the distance of this node from the root
    AT(7C29) CMP(AX, mate_score_high);
    AT(7C2C) JBE(7C34);
    AT(7C2E) SUB(AX, BP);
    AT(7C30) SUB(AX, BP);
    AT(7C32) JMP(7C89);
LABEL(7C34)
    CMP(AX, mate_score_low);
    AT(7C37) JA(7C3F);
    AT(7C39) ADD(AX, BP);
    AT(7C3B) ADD(AX, BP);
    AT(7C3D) JMP(7C89);
LABEL(7C3F)
    // other scores: v - 30h as a lower bound, v + 30h as an upper bound
    MOV(DX, AX);
    AT(7C41) SUB(AX, memory_margin);
    AT(7C44) PUSH(AX);
    AT(7C45) ADD(AX, W_SS(BP + ply_bounds));
    AT(7C49) POP(AX);
    AT(7C4A) JB(7C89);
    AT(7C4C) CMP(AX, W_SS(BP + ply_bounds + 4));
    AT(7C50) JBE(7C5A);
    AT(7C52) MOV(W_SS(BP + ply_bounds + 4), AX);
    AT(7C56) MOV(W_SS(BP + ply_field_16A6 + 4), AX);
LABEL(7C5A)
    MOV(AX, DX);
    AT(7C5C) ADD(AX, memory_margin);
    AT(7C5F) CMP(AX, W_SS(BP + ply_bounds + 4));
    AT(7C63) JBE(7C89);
    AT(7C65) MOV(DX, AX);
    AT(7C67) ADD(DX, W_SS(BP + ply_bounds));
    AT(7C6B) JB(7C7C);
    AT(7C6D) NEG(AX);
    AT(7C6F) MOV(W_SS(BP + ply_bounds), AX);
    AT(7C73) CMP(BP, 4);
    AT(7C76) JBE(7C7C);
    AT(7C78) MOV(W_SS(BP + ply_field_16A6), AX);
LABEL(7C7C)
    // the entry stays as the probe left it: no store at the node end
    MOV(D_SS(BP + ply_hash_segment), 0);
    AT(7C85) JMP_IND(W(hash_access_vectors + 0x0E));
LABEL(7C89)
    JMP_OUT(A813);
END_BLOCK
