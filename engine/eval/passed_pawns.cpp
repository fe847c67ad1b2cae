// Passed-pawn scans over the pawn file masks, files from h down to a, one
// examined pawn per file, and the king-proximity drivers of the endgame
// king table.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// routine_9B96: the next own (white-mask) passed pawn on a file below SI.
// Found: ZF = 1, SF = 0, SI its file, DI = BX its square. None: SF = 1,
// SI = FFFFh.
BLOCK(9B96)
    DEC(SI);
    JS(9BC1);
    AT(9B99) XOR(BX, BX);
    OR(BL, B(SI + white_pawn_masks));
    JE(9B96);
    AT(9BA1) MOV(BL, B(BX + pawn_mask_by_file));  // the most advanced pawn's row
    MOV(BH, 2);
    ADD(BX, SI);
    ADD(BX, SI);
    MOV(DI, BX);
    AT(9BAD) MOV(AL, B(SI + black_pawn_masks + 1));
    OR(AL, B(SI + black_pawn_masks - 1));
    SHR(AL, 1);  // the neighbours' ranks, one rank back
    OR(AL, B(SI + black_pawn_masks));
    AT(9BBB) AND(AL, B(DI + pawn_file_patterns_white));
    JNE(9B96);
LABEL(9BC1)
    RET();
END_BLOCK

// routine_9BC2: the same for an opponent (black-mask) passed pawn.
BLOCK(9BC2)
    DEC(SI);
    JS(9BED);
    AT(9BC5) XOR(BX, BX);
    OR(BL, B(SI + black_pawn_masks));
    JE(9BC2);
    AT(9BCD) MOV(BL, B(BX + pawn_mask_by_file + 1));
    MOV(BH, 2);
    ADD(BX, SI);
    ADD(BX, SI);
    MOV(DI, BX);
    AT(9BD9) MOV(AL, B(SI + white_pawn_masks + 1));
    OR(AL, B(SI + white_pawn_masks - 1));
    SHL(AL, 1);
    OR(AL, B(SI + white_pawn_masks));
    AT(9BE7) AND(AL, B(DI + pawn_file_patterns_black));
    JNE(9BC2);
LABEL(9BED)
    RET();
END_BLOCK

// routine_9CB0: list 5C16h around every own passed pawn into the king table.
BLOCK(9CB0, 9CBA, 9CBD, 9CC6)
    MOV(DI, W(piece_slot_squares + white_first_slot));
    AT(9CB4) MOV(BP, king_table);
    MOV(SI, 8);
LOOP_HEAD(9CBA)
    CALL(9B96, 9CBD);
    JS(9CC9);
    AT(9CBF) MOV(BX, passed_pawn_king_pattern);
    PUSH(SI);
    CALL(9B8F, 9CC6);  // add_pattern_bonus
    POP(SI);
    JMP(9CBA);
LABEL(9CC9)
    RET();
END_BLOCK

// routine_9CCA: list 5C30h around every opponent passed pawn.
BLOCK(9CCA, 9CD4, 9CD7, 9CE0)
    MOV(DI, W(piece_slot_squares + white_first_slot));
    AT(9CCE) MOV(BP, king_table);
    MOV(SI, 8);
LOOP_HEAD(9CD4)
    CALL(9BC2, 9CD7);
    JS(9CE3);
    AT(9CD9) MOV(BX, enemy_passed_pawn_king_pattern);
    PUSH(SI);
    CALL(9B8F, 9CE0);
    POP(SI);
    JMP(9CD4);
LABEL(9CE3)
    RET();
END_BLOCK
