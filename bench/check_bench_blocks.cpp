// The caller of the check generator benchmark: AX complete runs of
// generate_checks at ply 0, each move kept and the generator resumed as the
// frontier node does it (BP reloaded, AX and DH in the frame, BX from the
// moved piece's slot, BP the check_vector_table base of the other king).
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

BLOCK(E600, E601, E604, E606, E627, E629, E631)
    PUSH(AX);  // runs to go
LOOP_HEAD(E601)
    CALL(86B8, E604);  // generate_checks
    JB(E629);
LOOP_HEAD(E606)
    MOV(BP, W(ply_pointer));
    MOV(W_SS(BP + ply_generator_resume), AX);
    MOV(B_SS(BP + ply_field_139E + 4), DH);
    MOV(BX, W(SI + square_slot_map));
    MOV(AX, W_SS(BP + ply_generator_resume));
    MOV(DH, B_SS(BP + ply_field_139E + 4));
    MOV(BP, check_vector_table);
    SUB(BP, W(king_squares + 2));
    CALL_IND(AX, E627);
    JNB(E606);
LABEL(E629)
    POP(AX);
    DEC(AX);
    JZ(E631);
    AT(E62D) PUSH(AX);
    JMP(E601);
LABEL(E631)
    RET();
END_BLOCK
