// Position keys: the key of the board, the table of random words, and the
// transposition table's part list and 386 vector set.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// compute_hash_key: XOR of the square keys of every piece, h8 down to a1,
// the border half of each rank skipped.
BLOCK(AD35, AD3B)
    XOR(EAX, EAX);
    MOV(SI, board_h8);
LOOP_HEAD(AD3B)
    MOV(BX, W(SI));
    OR(BX, BX);
    JLE(AD48);  // empty or border
    AT(AD41) MOV(BX, W(BX + piece_key_base));
    XOR(EAX, D(BX + SI));
LABEL(AD48)
    DEC(SI);
    DEC(SI);
    AND(SI, 0xFFEE);
    CMP(SI, board_a1);
    JAE(AD3B);
    RET();
END_BLOCK

// init_hash_keys: three shift registers stepped once, twice and three
// times per word; each word is their XOR.
BLOCK(AD54, AD64, AD69, AD70, AD73, AD7A, AD7D, AD80)
    PUSH(CX);
    MOV(CX, key_seed_a);
    MOV(DX, key_seed_b);
    MOV(SI, key_seed_c);
    MOV(BX, key_feedback_mask);
    MOV(DI, square_key_tables);
LOOP_HEAD(AD64)
    MOV(AX, CX);
    CALL(AD92, AD69);
    MOV(CX, AX);
    MOV(AX, DX);
    CALL(AD92, AD70);
    CALL(AD92, AD73);
    MOV(DX, AX);
    MOV(AX, SI);
    CALL(AD92, AD7A);
    CALL(AD92, AD7D);
    CALL(AD92, AD80);
    MOV(SI, AX);
    XOR(AX, CX);
    XOR(AX, DX);
    MOV(W(DI), AX);
    INC(DI);
    INC(DI);
    CMP(DI, square_key_tables_end);
    JB(AD64);
    AT(AD90) POP(CX);
    RET();
END_BLOCK

// random_step: AX rotated left through a carry that holds the feedback,
// bit 15 XOR (AX AND BX not 0); CF = the old bit 15.
BLOCK(AD92)
    TEST(AX, BX);
    JNE(AD9C);
    AT(AD96) CMP(AX, 0x8000);
    CMC();
    JMP(AD9F);
LABEL(AD9C)
    CMP(AX, 0x8000);
LABEL(AD9F)
    RCL(AX, 1);
    RET();
END_BLOCK

// build_hash_segment_table: the parts (segments 64 KB apart) listed
// cyclically over the 256 words.
BLOCK(ADA4, ADA6, ADAD)
    XOR(DI, DI);
LOOP_HEAD(ADA6)
    MOV(AX, W(hash_first_segment));
    MOV(DX, W(hash_segment_count));
LOOP_HEAD(ADAD)
    MOV(W(DI + hash_segment_table), AX);
    INC(DI);
    INC(DI);
    CMP(DI, 0x0200);
    JE(ADC1);
    AT(ADB9) ADD(AX, 0x1000);
    DEC(DX);
    JNE(ADAD);
    AT(ADBF) JMP(ADA6);
LABEL(ADC1)
    RET();
END_BLOCK

// build_hash_page_table_gs: the same list of consecutive 64 KB pages.
BLOCK(ADD0, ADD2, ADD9)
    XOR(DI, DI);
LOOP_HEAD(ADD2)
    MOV(AX, W(hash_first_segment));
    MOV(DX, W(hash_segment_count));
LOOP_HEAD(ADD9)
    MOV(W(DI + hash_segment_table), AX);
    INC(DI);
    INC(DI);
    CMP(DI, 0x0200);
    JE(ADEB);
    AT(ADE5) INC(AX);
    DEC(DX);
    JNE(ADD9);
    AT(ADE9) JMP(ADD2);
LABEL(ADEB)
    RET();
END_BLOCK

// install_hash_vectors_gs: the 386 routine set into the access vectors.
BLOCK(AFAC)
    MOV(W(hash_access_vectors + 0x00), 0xADF4);
    MOV(W(hash_access_vectors + 0x02), 0xAE2C);
    MOV(W(hash_access_vectors + 0x04), 0xAF40);
    MOV(W(hash_access_vectors + 0x06), 0xB4D1);
    MOV(W(hash_access_vectors + 0x08), 0xAF6E);
    MOV(W(hash_access_vectors + 0x0A), 0xACF9);
    MOV(W(hash_access_vectors + 0x0C), 0xB4AE);
    MOV(W(hash_access_vectors + 0x0E), 0xAD07);
    MOV(W(hash_access_vectors + 0x10), 0xAF84);
    RET();
END_BLOCK
