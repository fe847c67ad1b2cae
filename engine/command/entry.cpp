// The engine's only way in and out: the command entry switches to the
// engine's own stack and data segment and dispatches through command_table;
// every handler leaves through the common exit, which stores the result,
// exports the board and far-returns on the caller's stack.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// engine_command_entry: saves the caller's SP, SS and DS on the engine
// stack (SP = 4036h afterwards) and jumps to the handler of the code.
DYNAMIC_BLOCK(C8F0, C8F9, C8FC, C8FD, C8FF, C901, C911, C916, C918)
    CLI();
    MOV(AX, CS);
    MOV(CX, SS);
    MOV(SS, AX);
    MOV(BX, SP);
LABEL(C8F9)
    MOV(SP, engine_stack_top);
LABEL(C8FC)
    STI();
LABEL(C8FD)
    MOV(DX, DS);
LABEL(C8FF)
    MOV(DS, AX);
LABEL(C901)
    PUSH(BX);
    PUSH(CX);
    PUSH(DX);
    AT(C904) MOV(BL, B(mailbox_command));
    AT(C908) INC(BL);  // FFh becomes index 0
    AT(C90A) MOV(BH, 0);
    AT(C90C) CMP(BX, 0x16);
    AT(C90F) JBE(C916);
LABEL(C911)
    MOV(AL, 0xFF);
    AT(C913) JMP_OUT(CD44);
LABEL(C916)
    ADD(BX, BX);
LABEL(C918)
    JMP_IND(W(BX + command_table));
END_BLOCK

// command_exit (result 0) and command_exit_with_result (result AL).
DYNAMIC_BLOCK(CD42, CD44, CD47, CD4A, CD4B, CD50, CD52, CD53)
    MOV(AL, 0);
LABEL(CD44)
    MOV(B(mailbox_argument_result), AL);
LABEL(CD47)
    CALL(CD54, CD4A);
    POP(DS);
LABEL(CD4B)
    POP(CX);
    AT(CD4C) POP(BX);
    AT(CD4D) CLI();
    AT(CD4E) MOV(SS, CX);
LABEL(CD50)
    MOV(SP, BX);
LABEL(CD52)
    STI();
LABEL(CD53)
    RETF();
END_BLOCK
