// Attack tests: a piece of the side to move that can move onto or capture
// on a square, whether a square or the own king is attacked, and whether a
// move just made leaves the own king attacked. Each scan walks a piece
// list; BP = 54F4h - T makes [BP + X] the vector entry of X - T and
// [BP + X - 400h] its unit step.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// is_square_attacked: the side to move's list from its end, without the king.
BLOCK(84FC)
    MOV(BX, W_SS(BP + ply_list_positions + 2));
    MOV(CL, 0);
    AT(8502) MOV(BP, attack_vector_table);
    SUB(BP, DI);
    JMP_OUT(850E);
END_BLOCK

// is_square_attacked_next: goes on below the slot BX. A pawn's double step
// onto T hands out CL = 41h, every other move CL = 0.
BLOCK(8509, 850E, 8536, 8540, 8551, 855C)
    MOV(BP, attack_vector_table);
    SUB(BP, DI);
LOOP_HEAD(850E)
    SUB(BL, 2);
    TEST(BL, 0x1E);
    JZ(855C);
    AT(8516) MOV(SI, W(BX + piece_slot_squares));
    MOV(AX, W_SS(BP + SI));
    OR(AX, AX);
    JZ(850E);
    AT(8520) MOV(SI, W(SI));
    TEST(AX, W(SI + attacker_mask_table));
    JZ(850E);
    AT(8528) OR(AH, AH);
    JS(8551);
    AT(852C) MOV(CL, 0);
    TEST(AH, B(SI + attacker_mask_table + 1));
    JZ(8536);
    AT(8534) MOV(CL, 0x41);
LABEL(8536)
    MOV(SI, W(BX + piece_slot_squares));
    MOV(AX, W_SS(BP + SI - 0x400));
    MOV(SI, DI);
LOOP_HEAD(8540)
    ADD(SI, AX);
    CMP(B(SI), BH);
    JZ(8540);
    AT(8546) CMP(SI, W(BX + piece_slot_squares));
    JNZ(850E);
    AT(854C) MOV(BP, W(ply_pointer));
    RET();
LABEL(8551)
    MOV(SI, W(BX + piece_slot_squares));
    MOV(CL, 0);
    MOV(BP, W(ply_pointer));
    RET();
LABEL(855C)
    STC();
    MOV(BP, W(ply_pointer));
    RET();
END_BLOCK

// test_square_attackers: CL = the code on DI; the extension flag (ECX bit
// 26) when the last move captured a piece of that value class.
BLOCK(8564, 8585)
    BTR(ECX, 26);
    MOV(SI, W_SS(BP + ply_ecx_record));
    AND(SI, 0x3E);
    MOV(BX, W(DI));
    MOV(CL, BL);
    JZ(8585);
    AT(8576) MOV(AL, B(BX + piece_value_class));
    CMP(AL, B(SI + piece_value_class));
    JNZ(8585);
    AT(8580) BTS(ECX, 26);
LABEL(8585)
    MOV(BX, W_SS(BP + ply_list_positions + 2));
    MOV(BP, attack_vector_table);
    SUB(BP, DI);
    JMP_OUT(85A7);
END_BLOCK

// test_square_attackers_plain.
BLOCK(8590)
    MOV(CL, B(DI));
    MOV(BX, W_SS(BP + ply_list_positions + 2));
    MOV(BP, attack_vector_table);
    SUB(BP, DI);
    JMP_OUT(85A7);
END_BLOCK

// test_square_attackers_next: goes on below the slot BX, down to the king.
BLOCK(859D, 85A2, 85A7, 85CA, 85D6, 85DB)
    MOV(BP, attack_vector_table);
    SUB(BP, DI);
LOOP_HEAD(85A2)
    TEST(BL, 0x1E);
    JZ(85DB);
LABEL(85A7)
    SUB(BL, 2);
    MOV(SI, W(BX + piece_slot_squares));
    MOV(AX, W_SS(BP + SI));
    OR(AX, AX);
    JZ(85A2);
    AT(85B4) MOV(SI, W(SI));
    TEST(AX, W(SI + attack_mask_table));
    JZ(85A2);
    AT(85BC) MOV(SI, W(BX + piece_slot_squares));
    OR(AX, AX);
    JS(85D6);
    AT(85C4) MOV(AX, W_SS(BP + SI - 0x400));
    MOV(SI, DI);
LOOP_HEAD(85CA)
    ADD(SI, AX);
    CMP(B(SI), BH);
    JZ(85CA);
    AT(85D0) CMP(SI, W(BX + piece_slot_squares));
    JNZ(85A2);
LABEL(85D6)
    MOV(BP, W(ply_pointer));
    RET();
LABEL(85DB)
    BTR(ECX, 26);
    MOV(BP, W(ply_pointer));
    STC();
    RET();
END_BLOCK

// move_exposes_king: a king move, or an en passant capture (whose lifted
// pawn can open a diagonal), gets the full test; any other move only looks
// along the line from the king through the square left.
BLOCK(8C64, 8C7F, 8C9A)
    MOV(BX, W(king_squares));
    CMP(DI, BX);
    JZ_OUT(8CA0);
    AT(8C6C) CMP(CL, 0x40);
    JZ_OUT(8CA0);
    AT(8C71) SUB(BX, SI);
    MOV(DX, W(BX + step_vector_table));
    OR(DX, DX);
    JZ(8C9A);
    AT(8C7B) MOV(BX, W(king_squares));
LOOP_HEAD(8C7F)
    SUB(BX, DX);
    CMP(B(BX), 0);
    JZ(8C7F);
    AT(8C86) TEST(B(BX), CH);
    JLE(8C9A);
    AT(8C8A) MOV(BX, W(BX));
    MOV(DX, W(BX + line_mask_table));
    MOV(BX, W(king_squares));
    SUB(BX, SI);
    TEST(DX, W(BX + attack_vector_table));
LABEL(8C9A)
    RET();
END_BLOCK

// own_king_in_check.
BLOCK(8C9C)
    MOV(BX, W(king_squares));
    FALL_INTO(8CA0);
END_BLOCK

// square_attacked_by_opponent: the other side's list from its end down to
// its king. Attacked: ZF = 0 (SP is far above every BP).
BLOCK(8CA0, 8CAB, 8CCD, 8CD9, 8CE6)
    PUSH(SI);
    PUSH(DI);
    MOV(SI, W_SS(BP + ply_list_ends));
    MOV(BP, attack_vector_table);
    SUB(BP, BX);
LOOP_HEAD(8CAB)
    SUB(SI, 2);
    MOV(DI, W(SI + piece_slot_squares));
    MOV(DX, W_SS(BP + DI));
    OR(DX, DX);
    JZ(8CD9);
    AT(8CB8) MOV(BX, W(DI));
    TEST(DX, W(BX + attack_mask_table));
    JZ(8CD9);
    AT(8CC0) OR(DX, DX);
    JS(8CE6);
    AT(8CC4) MOV(DX, W_SS(BP + DI - 0x400));
    MOV(DI, attack_vector_table);
    SUB(DI, BP);
LOOP_HEAD(8CCD)
    ADD(DI, DX);
    CMP(B(DI), BH);
    JZ(8CCD);
    AT(8CD3) CMP(DI, W(SI + piece_slot_squares));
    JZ(8CE6);
LABEL(8CD9)
    TEST(SI, 0x1E);
    JNZ(8CAB);
    AT(8CDF) POP(DI);
    POP(SI);
    MOV(BP, W(ply_pointer));
    RET();
LABEL(8CE6)
    POP(DI);
    POP(SI);
    MOV(BP, W(ply_pointer));
    CMP(SP, BP);
    RET();
END_BLOCK
