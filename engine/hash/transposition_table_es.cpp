// The transposition table in conventional memory: 64 KB parts addressed
// through ES, the routine set of the 16-bit access vector (clear, probe,
// stores, draft write-backs). Every entry is ES:BX; the four slots of a
// key lie 1000h apart within one part.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// hash_clear_es: the parts of the first hash_segment_count words of the
// part list, last to first, every entry to draft 80h and zeros.
BLOCK(AB90, ABA3, ABA7, ABB9)
    MOV(SI, W(hash_segment_count));
    AT(AB94) SHL(SI, 1);
    AT(AB96) JE(ABB9);
    AT(AB98) XOR(EAX, EAX);
    AT(AB9B) MOV(EBX, draft_empty);
    AT(ABA1) XOR(DI, DI);
LOOP_HEAD(ABA3)
    MOV(ES, W(SI + hash_segment_table - 2));
LOOP_HEAD(ABA7)
    MOV(D_ES(DI), EBX);
    AT(ABAB) MOV(D_ES(DI + 4), EAX);
    AT(ABB0) ADD(DI, 8);
    AT(ABB3) JAE(ABA7);  // until DI wraps
    AT(ABB5) DEC(SI);
    AT(ABB6) DEC(SI);
    AT(ABB7) JNE(ABA3);
LABEL(ABB9)
    RET();
END_BLOCK

// hash_probe_es: hit (CF 0, CL = the old draft, the entry opened), an open
// entry met again (CF 0, CL 7Fh, the repetition word), or a miss (CF 1)
// that claims the shallowest slot when its draft is below ply_depth.
BLOCK(ABBC, ABEF, AC03, AC0D, AC1C, AC26, AC35, AC3F, AC53, AC66, AC8C, ACAA, ACB4)
    MOV(EDX, D_SS(BP + position_key));
    AT(ABC1) MOV(EBX, EDX);
    AT(ABC4) SHR(EBX, 23);
    AT(ABC8) AND(BL, 0xFE);  // 2 x key bits 24-31
    AT(ABCB) MOV(ES, W(BX + hash_segment_table));
    AT(ABCF) MOV(BX, DX);
    AT(ABD1) SHL(BX, 3);  // key bits 0-12 x 8
    AT(ABD4) MOV(AH, DH);
    AT(ABD6) SHR(EDX, 16);  // DX = key_high
    AT(ABDA) AND(AH, 0xFE);
    AT(ABDD) CMP(CH, white_to_move);
    AT(ABE0) ADC(AH, 0);  // bit 0: black to move
    AT(ABE3) CMP(DX, W_ES(BX + entry_key_high));
    AT(ABE7) JNE(ABEF);
    AT(ABE9) CMP(AH, B_ES(BX + entry_check_byte));
    AT(ABED) JE(AC66);
LABEL(ABEF)
    MOV(AL, B_ES(BX));  // slot 1 is the first candidate
    AT(ABF2) MOV(DI, BX);
    AT(ABF4) ADD(BH, hash_slot_step >> 8);
    AT(ABF7) CMP(DX, W_ES(BX + entry_key_high));
    AT(ABFB) JNE(AC03);
    AT(ABFD) CMP(AH, B_ES(BX + entry_check_byte));
    AT(AC01) JE(AC66);
LABEL(AC03)
    CMP(AL, B_ES(BX));
    AT(AC06) JLE(AC0D);
    AT(AC08) MOV(AL, B_ES(BX));
    AT(AC0B) MOV(DI, BX);
LABEL(AC0D)
    ADD(BH, hash_slot_step >> 8);
    AT(AC10) CMP(DX, W_ES(BX + entry_key_high));
    AT(AC14) JNE(AC1C);
    AT(AC16) CMP(AH, B_ES(BX + entry_check_byte));
    AT(AC1A) JE(AC66);
LABEL(AC1C)
    CMP(AL, B_ES(BX));
    AT(AC1F) JLE(AC26);
    AT(AC21) MOV(AL, B_ES(BX));
    AT(AC24) MOV(DI, BX);
LABEL(AC26)
    ADD(BH, hash_slot_step >> 8);
    AT(AC29) CMP(DX, W_ES(BX + entry_key_high));
    AT(AC2D) JNE(AC35);
    AT(AC2F) CMP(AH, B_ES(BX + entry_check_byte));
    AT(AC33) JE(AC66);
LABEL(AC35)
    CMP(AL, B_ES(BX));
    AT(AC38) JLE(AC3F);
    AT(AC3A) MOV(AL, B_ES(BX));
    AT(AC3D) MOV(DI, BX);
LABEL(AC3F)  // miss: the candidate is the shallowest slot, the first of equals
    MOV(BX, DI);
    AT(AC41) MOV(SI, board_a1);
    AT(AC44) MOV(DI, SI);
    AT(AC46) CMP(AL, B_SS(BP + ply_depth));
    AT(AC4A) JL(AC53);
    AT(AC4C) AND(W_SS(BP + ply_hash_segment), 0);
    AT(AC51) STC();
    AT(AC52) RET();
LABEL(AC53)  // claim: draft 7Fh, check byte and key_high
    MOV(AL, draft_open);
    AT(AC55) MOV(W_ES(BX), AX);
    AT(AC58) MOV(W_ES(BX + entry_key_high), DX);
    AT(AC5C) MOV(W_SS(BP + ply_hash_slot), BX);
    AT(AC60) MOV(W_SS(BP + ply_hash_segment), ES);
    AT(AC64) STC();
    AT(AC65) RET();
LABEL(AC66)  // hit
    MOV(CL, draft_open);
    AT(AC68) XCHG(CL, B_ES(BX));
    AT(AC6B) CMP(CL, draft_open);
    AT(AC6E) JE(AC8C);
    AT(AC70) MOV(W_SS(BP + ply_hash_slot), BX);
    AT(AC74) MOV(W_SS(BP + ply_hash_segment), ES);
    AT(AC78) MOV(AX, W_ES(BX + entry_move_word));
    AT(AC7C) MOV(DL, AH);
    AT(AC7E) MOV(AH, board_a1 >> 8);
    AT(AC80) MOV(SI, AX);
    AT(AC82) MOV(DH, board_a1 >> 8);
    AT(AC84) MOV(DI, DX);
    AT(AC86) MOV(AX, W_ES(BX + entry_score_word));
    AT(AC8A) CLC();
    AT(AC8B) RET();
LABEL(AC8C)  // the entry was open already: a repetition
    AND(W_SS(BP + ply_hash_segment), 0);
    AT(AC91) MOV(AX, repetition_even);
    AT(AC94) CMP(BP, repetition_root_plies);
    AT(AC97) JBE(ACB4);
    AT(AC99) OR(ECX, ECX);
    AT(AC9C) JS(ACB4);  // low material
    AT(AC9E) CMP(B_SS(BP + ply_check_info + 1), 0);
    AT(ACA3) JE(ACAA);
    AT(ACA5) MOV(AX, repetition_in_check);
    AT(ACA8) JMP(ACB4);
LABEL(ACAA)
    CMP(B_SS(BP + ply_check_info - 4 + 1), 0);
    AT(ACAF) JE(ACB4);
    AT(ACB1) MOV(AX, repetition_gave_check);
LABEL(ACB4)
    CLC();
    AT(ACB5) RET();
END_BLOCK

// hash_store_result_es: ES from the caller's BX, the draft, the move when
// ECX bit 27 says a move beat alpha, and AX with the kind bits (ECX bits
// 24-25, left in CL after the rotation).
BLOCK(ACC4, ACE2)
    MOV(ES, BX);
    AT(ACC6) MOV(BX, W_SS(BP + ply_hash_slot));
    AT(ACCA) MOV(DL, B_SS(BP + ply_depth));
    AT(ACCE) MOV(B_ES(BX), DL);
    AT(ACD1) BT(ECX, 27);
    AT(ACD6) JAE(ACE2);
    AT(ACD8) MOV(CX, SI);
    AT(ACDA) MOV(DX, DI);
    AT(ACDC) MOV(CH, DL);
    AT(ACDE) MOV(W_ES(BX + entry_move_word), CX);
LABEL(ACE2)
    ROL(ECX, 8);
    AT(ACE6) AND(CL, 3);
    AT(ACE9) OR(AL, CL);
    AT(ACEB) MOV(W_ES(BX + entry_score_word), AX);
    AT(ACEF) RET();
END_BLOCK

// hash_store_flag_node_es: the draft back, the call of
// probe_position_memory dropped, on at the node exit.
BLOCK(ACF0)
    MOV(B_ES(BX), CL);
    AT(ACF3) ADD(SP, 2);
    AT(ACF6) JMP_OUT(A093);
END_BLOCK

// hash_set_draft_es.
BLOCK(AD03)
    MOV(B_ES(BX), CL);
    AT(AD06) RET();
END_BLOCK

// hash_store_bound_es: a reference to a position-memory record at AX.
BLOCK(ADC3)
    OR(AL, 1);
    AT(ADC5) ROL(AX, 2);
    AT(ADC8) MOV(B_ES(BX), CL);
    AT(ADCB) MOV(W_ES(BX + entry_score_word), AX);
    AT(ADCF) RET();
END_BLOCK

// hash_store_flag_es: the draft back, on in the mate search node.
BLOCK(B4A8)
    MOV(B_ES(BX), CL);
    AT(B4AB) JMP_OUT(B3FE);
END_BLOCK

// hash_store_entry_es: draft, move and AX as given.
BLOCK(B4B5)
    MOV(ES, BX);
    AT(B4B7) MOV(BX, W_SS(BP + ply_hash_slot));
    AT(B4BB) MOV(DL, B_SS(BP + ply_depth));
    AT(B4BF) MOV(B_ES(BX), DL);
    AT(B4C2) MOV(CX, SI);
    AT(B4C4) MOV(DX, DI);
    AT(B4C6) MOV(CH, DL);
    AT(B4C8) MOV(W_ES(BX + entry_move_word), CX);
    AT(B4CC) MOV(W_ES(BX + entry_score_word), AX);
    AT(B4D0) RET();
END_BLOCK
