// The transposition table above 1 MB: the 386 routine set of the access
// vector. GS = 0 (loaded by the clear only) and every entry is GS:EBX with
// a 32-bit linear address: page P in the high word, the entry offset in
// BX. Only BX advances between the slots of a key, so a probe never leaves
// its page. All table accesses use the bound-checked 32-bit forms.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// hash_set_draft_gs.
BLOCK(AD07)
    MOV(B_GS32(EBX), CL);
    AT(AD0B) RET();
END_BLOCK

// hash_store_flag_node_gs.
BLOCK(ACF9)
    MOV(B_GS32(EBX), CL);
    // Drops the two-byte return address unread, so the code jumped to finds the stack as it was
    // before that call.
    AT(ACFD) ADD(SP, 2);
    AT(AD00) JMP_OUT(A093);
END_BLOCK

// hash_clear_gs: hash_segment_count x 8192 entries from hash_linear_base.
BLOCK(ADF4, AE10, AE23)
    MOVZX(EDX, W(hash_segment_count));
    AT(ADFA) XOR(EAX, EAX);
    // GS must be loaded before the zero-count exit below, so that even an empty table leaves it
    // set.
    AT(ADFD) MOV(GS, AX);
    AT(ADFF) MOV(EDI, D(hash_linear_base));
    // As a signed draft 80h is -128, so the probe ranks an empty slot below every other draft.
    AT(AE04) MOV(EBX, draft_empty);
    AT(AE0A) SHL(EDX, 13);
    AT(AE0E) JE(AE23);
LOOP_HEAD(AE10)
    MOV(D_GS32(EDI), EBX);
    AT(AE15) MOV(D_GS32(EDI + 4), EAX);
    AT(AE1B) ADD(EDI, 8);
    AT(AE1F) DEC(EDX);
    AT(AE21) JNE(AE10);
LABEL(AE23)
    RET();
END_BLOCK

// hash_probe_gs: the probe of the 16-bit twin on GS:EBX.
BLOCK(AE2C, AE67, AE7F, AE8C, AE9D, AEAA, AEBB, AEC8, AEDD, AEEF, AF15, AF33, AF3D)
    MOV(EDX, D_SS(BP + position_key));
    AT(AE31) MOV(EBX, EDX);
    AT(AE34) SHR(EBX, 23);
    // Clears key bit 23, leaving twice the top key byte as a word index: key 81A34567h gives 103h,
    // then 102h.
    AT(AE38) AND(BL, 0xFE);
    AT(AE3B) MOV(BX, W(BX + hash_segment_table));
    AT(AE3F) SHL(EBX, 16);  // the page in the high word
    AT(AE43) MOV(BX, DX);
    // The shift loses key bits 13-15: 4567h becomes offset 2B38h. The check byte keeps bits 9-15,
    // so a match still covers the whole key.
    AT(AE45) SHL(BX, 3);
    AT(AE48) MOV(AH, DH);
    AT(AE4A) SHR(EDX, 16);
    AT(AE4E) AND(AH, 0xFE);
    AT(AE51) CMP(CH, white_to_move);
    // Black (90h) compares below A0h and sets the carry, so DH 45h gives 45h for Black and 44h for
    // White.
    AT(AE54) ADC(AH, 0);
    AT(AE57) CMP(DX, W_GS32(EBX + entry_key_high));
    AT(AE5C) JNE(AE67);
    AT(AE5E) CMP(AH, B_GS32(EBX + entry_check_byte));
    AT(AE63) JE(AEEF);
LABEL(AE67)
    MOV(AL, B_GS32(EBX));
    AT(AE6B) MOV(EDI, EBX);
    // An 8-bit add drops its carry, so offset F538h goes on to 0538h in the same page.
    AT(AE6E) ADD(BH, hash_slot_step >> 8);
    AT(AE71) CMP(DX, W_GS32(EBX + entry_key_high));
    AT(AE76) JNE(AE7F);
    AT(AE78) CMP(AH, B_GS32(EBX + entry_check_byte));
    AT(AE7D) JE(AEEF);
LABEL(AE7F)
    CMP(AL, B_GS32(EBX));
    AT(AE83) JLE(AE8C);
    AT(AE85) MOV(AL, B_GS32(EBX));
    AT(AE89) MOV(EDI, EBX);
LABEL(AE8C)
    ADD(BH, hash_slot_step >> 8);
    AT(AE8F) CMP(DX, W_GS32(EBX + entry_key_high));
    AT(AE94) JNE(AE9D);
    AT(AE96) CMP(AH, B_GS32(EBX + entry_check_byte));
    AT(AE9B) JE(AEEF);
LABEL(AE9D)
    CMP(AL, B_GS32(EBX));
    AT(AEA1) JLE(AEAA);
    AT(AEA3) MOV(AL, B_GS32(EBX));
    AT(AEA7) MOV(EDI, EBX);
LABEL(AEAA)
    ADD(BH, hash_slot_step >> 8);
    AT(AEAD) CMP(DX, W_GS32(EBX + entry_key_high));
    AT(AEB2) JNE(AEBB);
    AT(AEB4) CMP(AH, B_GS32(EBX + entry_check_byte));
    AT(AEB9) JE(AEEF);
LABEL(AEBB)
    CMP(AL, B_GS32(EBX));
    AT(AEBF) JLE(AEC8);
    AT(AEC1) MOV(AL, B_GS32(EBX));
    AT(AEC5) MOV(EDI, EBX);
LABEL(AEC8)
    MOV(EBX, EDI);
    AT(AECB) MOV(SI, board_a1);
    AT(AECE) MOV(DI, SI);
    // An open slot's 7Fh is the highest signed byte, so this test can never let an open entry be
    // claimed.
    AT(AED0) CMP(AL, B_SS(BP + ply_depth));
    AT(AED4) JL(AEDD);
    AT(AED6) AND(W_SS(BP + ply_hash_segment), 0);
    AT(AEDB) STC();
    AT(AEDC) RET();
LABEL(AEDD)
    MOV(AL, draft_open);
    AT(AEDF) MOV(W_GS32(EBX), AX);
    AT(AEE3) MOV(W_GS32(EBX + entry_key_high), DX);
    // One doubleword write fills both the offset word and ply_hash_segment, which holds the page
    // here.
    AT(AEE8) MOV(D_SS(BP + ply_hash_slot), EBX);
    AT(AEED) STC();
    AT(AEEE) RET();
LABEL(AEEF)
    MOV(CL, draft_open);
    // Opening the entry marks it as in progress; until a draft is written back, another probe of
    // it reports a repetition.
    AT(AEF1) XCHG(CL, B_GS32(EBX));
    AT(AEF5) CMP(CL, draft_open);
    AT(AEF8) JE(AF15);
    AT(AEFA) MOV(D_SS(BP + ply_hash_slot), EBX);
    AT(AEFF) MOV(AX, W_GS32(EBX + entry_move_word));
    // The move word holds only low pointer bytes: 6828h unpacks to SI 0228h and DI 0268h.
    AT(AF04) MOV(DL, AH);
    AT(AF06) MOV(AH, board_a1 >> 8);
    AT(AF08) MOV(SI, AX);
    AT(AF0A) MOV(DH, board_a1 >> 8);
    AT(AF0C) MOV(DI, DX);
    AT(AF0E) MOV(AX, W_GS32(EBX + entry_score_word));
    AT(AF13) CLC();
    AT(AF14) RET();
LABEL(AF15)
    AND(W_SS(BP + ply_hash_segment), 0);
    AT(AF1A) MOV(AX, repetition_even);
    AT(AF1D) CMP(BP, repetition_root_plies);
    AT(AF20) JBE(AF3D);
    AT(AF22) OR(ECX, ECX);
    AT(AF25) JS(AF3D);
    AT(AF27) CMP(B_SS(BP + ply_check_info + 1), 0);
    AT(AF2C) JE(AF33);
    AT(AF2E) MOV(AX, repetition_in_check);
    AT(AF31) JMP(AF3D);
LABEL(AF33)
    CMP(B_SS(BP + ply_check_info - 4 + 1), 0);
    AT(AF38) JE(AF3D);
    AT(AF3A) MOV(AX, repetition_gave_check);
LABEL(AF3D)
    CLC();
    // The comparison of BP can leave the carry set, which would read as a miss.
    AT(AF3E) RET();
END_BLOCK

// hash_store_result_gs: the whole doubleword ply_hash_slot; BX ignored.
BLOCK(AF40, AF5F)
    MOV(EBX, D_SS(BP + ply_hash_slot));
    AT(AF45) MOV(DL, B_SS(BP + ply_depth));
    AT(AF49) MOV(B_GS32(EBX), DL);
    AT(AF4D) BT(ECX, 27);
    AT(AF52) JAE(AF5F);
    // Packing the move overwrites only CX; the kind bits in the upper half of ECX survive for the
    // rotation below.
    AT(AF54) MOV(CX, SI);
    AT(AF56) MOV(DX, DI);
    AT(AF58) MOV(CH, DL);
    AT(AF5A) MOV(W_GS32(EBX + entry_move_word), CX);
LABEL(AF5F)
    ROL(ECX, 8);
    AT(AF63) AND(CL, 3);
    AT(AF66) OR(AL, CL);
    AT(AF68) MOV(W_GS32(EBX + entry_score_word), AX);
    AT(AF6D) RET();
END_BLOCK

// hash_store_bound_gs.
BLOCK(AF6E)
    OR(AL, 1);
    // Bit 0 moves to bit 2 as the reference mark, and bits 14-15 become the kind: 8010h is stored
    // as 0046h. AX must arrive even, or the mark would hide an address bit.
    AT(AF70) ROL(AX, 2);
    AT(AF73) MOV(B_GS32(EBX), CL);
    AT(AF77) MOV(W_GS32(EBX + entry_score_word), AX);
    AT(AF7C) RET();
END_BLOCK

// hash_count_used_gs: the entries whose draft is not 80h.
BLOCK(AF84, AF96, AF9F)
    MOVZX(ECX, W(hash_segment_count));
    AT(AF8A) SHL(ECX, 13);
    AT(AF8E) MOV(ESI, D(hash_linear_base));
    AT(AF93) XOR(EBX, EBX);
LOOP_HEAD(AF96)
    CMP(B_GS32(ESI), draft_empty);
    AT(AF9B) JE(AF9F);
    AT(AF9D) INC(EBX);
LABEL(AF9F)
    ADD(ESI, 8);
    AT(AFA3) LOOPD(AF96);
    AT(AFA6) MOV(D(hash_used_count), EBX);
    AT(AFAB) RET();
END_BLOCK

// hash_store_flag_gs.
BLOCK(B4AE)
    MOV(B_GS32(EBX), CL);
    // No return address is dropped on this route, unlike in hash_store_flag_node_gs.
    AT(B4B2) JMP_OUT(B3FE);
END_BLOCK

// hash_store_entry_gs.
BLOCK(B4D1)
    MOV(EBX, D_SS(BP + ply_hash_slot));
    AT(B4D6) MOV(DL, B_SS(BP + ply_depth));
    AT(B4DA) MOV(B_GS32(EBX), DL);
    AT(B4DE) MOV(CX, SI);
    AT(B4E0) MOV(DX, DI);
    AT(B4E2) MOV(CH, DL);
    AT(B4E4) MOV(W_GS32(EBX + entry_move_word), CX);
    // AX must already carry its kind bits, since ECX is not consulted here.
    AT(B4E9) MOV(W_GS32(EBX + entry_score_word), AX);
    AT(B4EE) RET();
END_BLOCK
