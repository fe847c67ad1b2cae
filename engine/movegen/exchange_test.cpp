// The capture exchange test: with the mover lifted off SI, the opposing
// attackers and the own defenders of DI are counted and the first of each
// (the cheapest, by slot order) compared with the captured and the moving
// piece. CF = 1: the move is judged to lose material.
//
// Working registers: DH the captured class v, DL the mover's class m, AH
// the first attacker's class a, AL the first defender's class d (80h while
// none), CL attackers minus defenders, BX the slot, SI the square walked.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// A line attacker counts when every piece between it and DI keeps the line
// open: the one next to DI by its check mask byte, each further one by its
// line mask byte (batteries and x-rays through the lifted mover).
BLOCK(8FF4, 900C, 9016, 902F, 9061, 9078, 9086, 9094, 909C, 909E, 90B2, 90C8, 90FA, 9111, 911F,
      912D, 9135, 9137, 9150, 9161, 9166)
    MOV(BX, CX);
    AND(BX, 0x00BE);
    JZ(900C);
    AT(8FFC) MOV(DH, B(BX + piece_value_class));
    MOV(BL, B(SI));
    MOV(DL, B(BX + piece_value_class));
    CMP(DH, DL);
    JB(9016);
    AT(900A) RET();
LABEL(900C)
    MOV(DH, BH);
    MOV(BL, B(SI));
    MOV(DL, B(BX + piece_value_class));
LABEL(9016)
    PUSH(CX);
    PUSH(DX);
    PUSH(W(SI));
    PUSH(SI);
    PUSH(DI);
    MOV(B(SI), 0);
    MOV(BX, W_SS(BP + ply_list_ends));
    MOV(CL, 0);
    MOV(BP, attack_vector_table);
    SUB(BP, DI);
    MOV(AX, 0x8080);
    // The opposing side's slots, down to its king.
LOOP_HEAD(902F)
    SUB(BL, 2);
    MOV(SI, W(BX + piece_slot_squares));
    MOV(DX, W_SS(BP + SI));
    OR(DX, DX);
    JZ(909E);
    AT(903C) MOV(SI, W(SI));
    TEST(DX, W(SI + attack_mask_table));
    JZ(909E);
    AT(9044) OR(DX, DX);
    JS(9094);
    AT(9048) MOV(SI, W(BX + piece_slot_squares));
    MOV(DX, W_SS(BP + SI - 0x400));
    MOV(SI, DI);
    ADD(SI, DX);
    CMP(B(SI), 0);
    JZ(9061);
    AT(9059) JMP(9078);
LOOP_HEAD(9061)
    ADD(SI, DX);
    CMP(B(SI), 0);
    JZ(9061);
    AT(9068) CMP(SI, W(BX + piece_slot_squares));
    JNZ(9086);
    AT(906E) MOV(SI, W(SI));
    JMP(9094);
LABEL(9078)
    PUSH(BX);
    MOV(CH, B_SS(BP + SI));
    MOV(BX, W(SI));
    TEST(CH, B(BX + check_mask_table));
    POP(BX);
    JZ(909E);
    AT(9084) JMP(9061);
LABEL(9086)
    PUSH(BX);
    MOV(CH, B_SS(BP + SI));
    MOV(BX, W(SI));
    TEST(CH, B(BX + line_mask_table));
    POP(BX);
    JNZ(9061);
    AT(9092) JMP(909E);
LABEL(9094)
    OR(AH, AH);
    JNS(909C);
    AT(9098) MOV(AH, B(SI + piece_value_class));
LABEL(909C)
    DEC(CL);
LABEL(909E)
    TEST(BL, 0x1E);
    JNZ(902F);
    AT(90A3) OR(AH, AH);
    JNS(90B2);
    AT(90A7) POP(DI);
    POP(SI);
    POP(W(SI));
    POP(DX);
    POP(CX);
    MOV(BP, W(ply_pointer));
    RET();
LABEL(90B2)
    MOV(BX, W(ply_pointer));
    MOV(BX, W(BX + ply_list_positions + 2));
    // The own side's slots, down to its king.
LOOP_HEAD(90C8)
    SUB(BL, 2);
    MOV(SI, W(BX + piece_slot_squares));
    MOV(DX, W_SS(BP + SI));
    OR(DX, DX);
    JZ(9137);
    AT(90D5) MOV(SI, W(SI));
    TEST(DX, W(SI + attack_mask_table));
    JZ(9137);
    AT(90DD) OR(DX, DX);
    JS(912D);
    AT(90E1) MOV(SI, W(BX + piece_slot_squares));
    MOV(DX, W_SS(BP + SI - 0x400));
    MOV(SI, DI);
    ADD(SI, DX);
    CMP(B(SI), 0);
    JZ(90FA);
    AT(90F2) JMP(9111);
LOOP_HEAD(90FA)
    ADD(SI, DX);
    CMP(B(SI), 0);
    JZ(90FA);
    AT(9101) CMP(SI, W(BX + piece_slot_squares));
    JNZ(911F);
    AT(9107) MOV(SI, W(SI));
    JMP(912D);
LABEL(9111)
    PUSH(BX);
    MOV(CH, B_SS(BP + SI));
    MOV(BX, W(SI));
    TEST(CH, B(BX + check_mask_table));
    POP(BX);
    JZ(9137);
    AT(911D) JMP(90FA);
LABEL(911F)
    PUSH(BX);
    MOV(CH, B_SS(BP + SI));
    MOV(BX, W(SI));
    TEST(CH, B(BX + line_mask_table));
    POP(BX);
    JNZ(90FA);
    AT(912B) JMP(9137);
LABEL(912D)
    OR(AL, AL);
    JNS(9135);
    AT(9131) MOV(AL, B(SI + piece_value_class));
LABEL(9135)
    INC(CL);
LABEL(9137)
    TEST(BL, 0x1E);
    JNZ(90C8);
    // The balance: as many defenders as attackers is safe; otherwise the
    // classes decide.
    AT(913C) POP(DI);
    POP(SI);
    POP(W(SI));
    POP(DX);
    OR(CL, CL);
    MOV(BP, W(ply_pointer));
    POP(CX);
    JS(9150);
    AT(914F) RET();
LABEL(9150)
    SUB(AL, AH);
    JC(9161);
    AT(9154) CMP(DH, DL);
    RET();
LABEL(9161)
    ADD(AL, DL);
    JNC(9166);
    AT(9163) CMP(DH, AL);
    RET();
LABEL(9166)
    RET();
END_BLOCK
