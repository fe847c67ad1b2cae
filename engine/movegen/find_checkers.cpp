// find_checkers: rebuilds the piece lists and records in ply_check_info the
// opposing pieces that attack the king of the side to move: none (0), one
// (its square's low byte, and 80h for a contact check or the line's vector
// byte), or two (low byte FFh).
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

BLOCK(9173, 9178, 917E, 91A4, 91B2, 91BE, 91C8, 91CA)
    PUSH(SI);
    PUSH(DI);
    CALL(7DD4, 9178);
    MOV(BX, W_SS(BP + ply_list_ends));
    XOR(AX, AX);
LOOP_HEAD(917E)
    SUB(BL, 2);
    TEST(BL, 0x1E);
    JZ(91CA);
    AT(9186) MOV(SI, W(BX + piece_slot_squares));
    MOV(DI, W(SI));
    SUB(SI, W(king_squares));
    MOV(DX, W(SI + attack_vector_table));
    OR(DX, DX);
    JZ(917E);
    AT(9198) JS(91BE);
    AT(919A) TEST(DL, B(DI + line_mask_table));
    JZ(917E);
    AT(91A0) MOV(DI, W(king_squares));
LOOP_HEAD(91A4)
    ADD(DI, W(SI + step_vector_table));
    CMP(B(DI), BH);
    JZ(91A4);
    AT(91AC) CMP(DI, W(BX + piece_slot_squares));
    JNZ(917E);
LOOP_HEAD(91B2)
    OR(AH, AH);
    JNZ(91C8);
    AT(91B6) MOV(AL, B(BX + piece_slot_squares));
    MOV(AH, DL);
    JMP(917E);
LABEL(91BE)
    TEST(DL, B(DI + check_mask_table));
    JZ(917E);
    AT(91C4) MOV(DL, 0x80);
    JMP(91B2);
LABEL(91C8)
    MOV(AL, 0xFF);
LABEL(91CA)
    MOV(BP, W(ply_pointer));
    MOV(W_SS(BP + ply_check_info), AX);
    POP(DI);
    POP(SI);
    RET();
END_BLOCK
