// The position memory: a buffer the caller lends (records of 14 bytes from
// offset 10h of its segment) that remembers searched root positions with
// their score, depth, game move number and chosen move across games.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// update_position_memory: the root position and the move about to be
// played (AX, CL bits 6 and 0) into the attached memory: the record of the
// same keys and side rewritten unless stored deeper, else appended, else
// the record of the smallest replacement value below the new one replaced.
// CF = 1 when nothing was written; AX, CX and BP kept.
BLOCK(7A64, 7A72, 7A7C, 7A82, 7A99, 7AA3, 7AC1, 7AE6, 7AFC, 7B01, 7B0E, 7B15, 7B30, 7B38, 7B48, 7B59, 7B61, 7B67)
    MOV(BL, B(memory_best_depth));
    AT(7A68) CMP(W(memory_best_score), memory_losing_mate);
    AT(7A6E) JB(7A72);
    AT(7A70) MOV(BL, memory_normal_depth);
LABEL(7A72)
    MOV(B(data_0F87), BL);
    AT(7A76) CMP(BL, memory_min_depth);
    AT(7A79) JAE(7A7C);
    AT(7A7B) RET();
LABEL(7A7C)
    PUSH(AX);
    AT(7A7D) PUSH(CX);
    AT(7A7E) PUSH(BP);
    AT(7A7F) CALL(7B7E, 7A82);
    MOV(EDX, D(position_key));
    AT(7A87) MOV(ES, W(position_memory_segment));
    // game_move_number into BL, kept on the stack
    AT(7A8B) MOV(BX, W(game_ply));
    AT(7A8F) CMP(B(snapshot_castling), all_castling_rights);
    AT(7A94) JE(7A99);
    AT(7A96) ADD(BX, game_number_offset);
LABEL(7A99)
    SHR(BX, 1);
    AT(7A9B) CMP(BX, 0xFF);
    AT(7A9F) JBE(7AA3);
    AT(7AA1) MOV(BL, 0xFF);
LABEL(7AA3)
    PUSH(BX);
    // BP = P = 256 + memory_best_depth - game_move_number
    AT(7AA4) MOV(BH, BL);
    AT(7AA6) MOV(BL, B(memory_best_depth));
    AT(7AAA) SUB(BL, BH);
    AT(7AAC) MOV(BH, 1);
    AT(7AAE) SBB(BH, 0);
    AT(7AB1) MOV(BP, BX);
    // CL = the side bit of a record of this position
    AT(7AB3) MOV(CL, CH);
    AT(7AB5) AND(CL, 0x20);
    AT(7AB8) SHL(CL, 2);
    AT(7ABB) MOV(SI, 0xFFFF);
    AT(7ABE) MOV(DI, position_memory_empty_fill);
LOOP_HEAD(7AC1)
    CMP(DI, W(position_memory_fill));
    AT(7AC5) JAE(7B01);
    AT(7AC7) CMP(EDX, D_ES(DI + record_key));
    AT(7ACB) JNE(7AE6);
    AT(7ACD) CMP(EAX, D_ES(DI + record_board_key));
    AT(7AD2) JNE(7AE6);
    AT(7AD4) MOV(BL, B_ES(DI + record_side_depth));
    AT(7AD8) XOR(BL, CL);
    AT(7ADA) JS(7AE6);
    // the same position: kept when it was stored deeper
    AT(7ADC) CMP(BL, B(data_0F87));
    AT(7AE0) JA(7B67);
    AT(7AE4) JMP(7B15);
LABEL(7AE6)
    // R = 256 + depth - move number; the smallest below the bound
    MOV(BX, W_ES(DI + record_side_depth));
    AT(7AEA) AND(BL, 0x7F);
    AT(7AED) SUB(BL, BH);
    AT(7AEF) MOV(BH, 1);
    AT(7AF1) SBB(BH, 0);
    AT(7AF4) CMP(BX, BP);
    AT(7AF6) JAE(7AFC);
    AT(7AF8) MOV(BP, BX);
    AT(7AFA) MOV(SI, DI);
LABEL(7AFC)
    ADD(DI, memory_record_size);
    AT(7AFF) JMP(7AC1);
LABEL(7B01)
    CMP(DI, W(position_memory_limit));
    AT(7B05) JAE(7B0E);
    AT(7B07) ADD(W(position_memory_fill), memory_record_size);
    AT(7B0C) JMP(7B15);
LABEL(7B0E)
    CMP(SI, 0xFFFF);
    AT(7B11) JE(7B67);
    AT(7B13) MOV(DI, SI);
LABEL(7B15)
    MOV(D_ES(DI + record_board_key), EAX);
    AT(7B1A) MOV(D_ES(DI + record_key), EDX);
    AT(7B1E) POP(BX);
    AT(7B1F) MOV(B_ES(DI + record_move_number), BL);
    AT(7B23) POP(BP);
    AT(7B24) POP(CX);
    AT(7B25) POP(AX);
    AT(7B26) MOV(BX, AX);
    AT(7B28) TEST(CL, 0x40);
    AT(7B2B) JE(7B30);
    AT(7B2D) OR(BH, 0x80);
LABEL(7B30)
    TEST(CL, 0x01);
    AT(7B33) JE(7B38);
    AT(7B35) OR(BH, 0x40);
LABEL(7B38)
    MOV(W_ES(DI + record_move), BX);
    AT(7B3C) MOV(BL, B(memory_best_depth));
    AT(7B40) TEST(CH, 0x20);
    AT(7B43) JE(7B48);
    AT(7B45) OR(BL, 0x80);
LABEL(7B48)
    MOV(B_ES(DI + record_side_depth), BL);
    AT(7B4C) MOV(BX, W(memory_best_score));
    AT(7B50) CMP(BX, memory_value_high);
    AT(7B54) JB(7B59);
    AT(7B56) MOV(BX, memory_value_high);
LABEL(7B59)
    CMP(BX, memory_value_floor);
    AT(7B5C) JA(7B61);
    AT(7B5E) MOV(BX, memory_value_low);
LABEL(7B61)
    MOV(W_ES(DI + record_value), BX);
    AT(7B65) CLC();
    AT(7B66) RET();
LABEL(7B67)
    POP(BX);
    AT(7B68) POP(BP);
    AT(7B69) POP(CX);
    AT(7B6A) POP(AX);
    AT(7B6B) STC();
    AT(7B6C) RET();
END_BLOCK

// compute_position_key: the walk of compute_hash_key reading each square
// key one byte further, a second key of the board. Only BX and SI change.
BLOCK(7B7E, 7B84, 7B92)
    XOR(EAX, EAX);
    AT(7B81) MOV(SI, board_h8);
LOOP_HEAD(7B84)
    MOV(BX, W(SI));
    AT(7B86) OR(BX, BX);
    AT(7B88) JLE(7B92);
    AT(7B8A) MOV(BX, W(BX + piece_key_base));
    AT(7B8E) XOR(EAX, D(BX + SI + 1));
LABEL(7B92)
    DEC(SI);
    AT(7B93) DEC(SI);
    AT(7B94) AND(SI, 0xFFEE);
    AT(7B97) CMP(SI, board_a1);
    AT(7B9B) JAE(7B84);
    AT(7B9D) RET();
END_BLOCK

// scan_position_memory: every record of the attached memory entered into
// the cleared table as a reference (draft = depth / 2, the record's offset
// in the score word). ES is loaded again for each record: the 16-bit probe
// and store leave it on the table part.
BLOCK(7BA1, 7BB1, 7BD2, 7BE0, 7BF2, 7BF7, 7BFD)
    TEST(B(option_flags), 0x20);
    AT(7BA6) JE(7BFD);
    AT(7BA8) PUSH(CX);
    AT(7BA9) PUSHD(D(position_key));
    AT(7BAE) MOV(SI, position_memory_empty_fill);
LOOP_HEAD(7BB1)
    CMP(SI, W(position_memory_fill));
    AT(7BB5) JAE(7BF7);
    AT(7BB7) MOV(ES, W(position_memory_segment));
    AT(7BBB) MOV(AL, B_ES(SI + record_side_depth));
    AT(7BBF) MOV(CL, AL);
    AT(7BC1) AND(CL, 0x7F);
    AT(7BC4) SHR(CL, 1);
    AT(7BC6) MOV(B(ply_depth), CL);
    AT(7BCA) MOV(CH, white_to_move);
    AT(7BCC) TEST(AL, 0x80);
    AT(7BCE) JNE(7BD2);
    AT(7BD0) MOV(CH, black_to_move);
LABEL(7BD2)
    MOV(EAX, D_ES(SI + record_key));
    AT(7BD6) MOV(D_SS(BP + position_key), EAX);
    AT(7BDB) PUSH(SI);
    AT(7BDC) CALL_IND(W(hash_access_vectors + 2), 7BE0);
    POP(SI);
    AT(7BE1) CMP(W(ply_hash_segment), 0);
    AT(7BE6) JE(7BF2);
    AT(7BE8) MOV(AX, SI);
    AT(7BEA) MOV(CL, B(ply_depth));
    AT(7BEE) CALL_IND(W(hash_access_vectors + 8), 7BF2);
    ADD(SI, memory_record_size);
    AT(7BF5) JMP(7BB1);
LABEL(7BF7)
    POPD(D(position_key));
    AT(7BFC) POP(CX);
LABEL(7BFD)
    RET();
END_BLOCK

// fetch_memory_move: the record of the current position, if any, into
// fetched_memory_move (depth, promotion choice, value, square64 move); the
// move word stays 0 without one. Walks the memory even when detached.
BLOCK(7C8D, 7C95, 7CA9, 7CC4, 7CC9, 7CF2)
    XOR(AX, AX);
    AT(7C8F) MOV(W(fetched_memory_move + 4), AX);
    AT(7C92) CALL(7B7E, 7C95);
    MOV(EDX, D(position_key));
    AT(7C9A) MOV(ES, W(position_memory_segment));
    AT(7C9E) MOV(CL, CH);
    AT(7CA0) AND(CL, 0x20);
    AT(7CA3) SHL(CL, 2);
    AT(7CA6) MOV(SI, position_memory_empty_fill);
LOOP_HEAD(7CA9)
    CMP(SI, W(position_memory_fill));
    AT(7CAD) JAE(7CF2);
    AT(7CAF) CMP(EDX, D_ES(SI + record_key));
    AT(7CB3) JNE(7CC4);
    AT(7CB5) CMP(EAX, D_ES(SI + record_board_key));
    AT(7CBA) JNE(7CC4);
    AT(7CBC) MOV(BL, B_ES(SI + record_side_depth));
    AT(7CC0) XOR(BL, CL);
    AT(7CC2) JNS(7CC9);
LABEL(7CC4)
    ADD(SI, memory_record_size);
    AT(7CC7) JMP(7CA9);
LABEL(7CC9)
    MOV(BX, W_ES(SI + record_move));
    AT(7CCD) MOV(AX, BX);
    AT(7CCF) AND(AX, 0x3F3F);
    AT(7CD2) MOV(W(fetched_memory_move + 4), AX);
    // bit 15 gives 40h, bit 14 gives 01h
    AT(7CD5) SHL(BX, 1);
    AT(7CD7) SBB(AL, AL);
    AT(7CD9) AND(AL, 0x40);
    AT(7CDB) SHL(BX, 1);
    AT(7CDD) ADC(AL, 0);
    AT(7CDF) MOV(B(fetched_memory_move + 1), AL);
    AT(7CE2) MOV(AX, W_ES(SI + record_value));
    AT(7CE6) MOV(W(fetched_memory_move + 2), AX);
    AT(7CE9) MOV(AL, B_ES(SI + record_side_depth));
    AT(7CED) AND(AL, 0x7F);
    AT(7CEF) MOV(B(fetched_memory_move), AL);
LABEL(7CF2)
    RET();
END_BLOCK
