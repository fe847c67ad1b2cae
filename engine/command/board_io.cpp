// Conversions between the engine board (0x88 words, board piece codes) and
// 64-byte boards in square64 order with the mailbox piece codes.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// export_mailbox_board: the engine board into mailbox_board.
BLOCK(CD54)
    MOV(DI, mailbox_board);
    FALL_INTO(CD57);
END_BLOCK

// export_board64: DI = destination; a1..h8, one mailbox code per square.
BLOCK(CD57, CD5E, CD61, CD63, CD65, CD69, CD6D, CD6F, CD76, CD78, CD7A)
    MOV(DH, 8);
    AT(CD59) MOV(SI, 0x1F0);
    AT(CD5C) MOV(BH, 0);
LOOP_HEAD(CD5E)
    ADD(SI, 0x10);
LABEL(CD61)
    MOV(DL, 8);
LOOP_HEAD(CD63)
    MOV(BL, B(SI));
LABEL(CD65)
    SHR(BL, 1);
    AT(CD67) JE(CD6D);  // empty square: 0
LABEL(CD69)
    MOV(BL, B(BX + export_code_table));
LABEL(CD6D)
    MOV(B(DI), BL);
LABEL(CD6F)
    INC(SI);
    AT(CD70) INC(SI);
    AT(CD71) INC(DI);
    AT(CD72) DEC(DL);
    AT(CD74) JNE(CD63);
LABEL(CD76)
    DEC(DH);
LABEL(CD78)
    JNE(CD5E);
LABEL(CD7A)
    RET();
END_BLOCK

// import_board64: mailbox_board into the low bytes of a cleared board; a
// pawn takes the code of its square.
BLOCK(CD9B, CDA5, CDAA, CDB2, CDBA, CDC0, CDC4, CDC8, CDD1, CDD5)
    MOV(DH, 8);
    AT(CD9D) MOV(DI, 0x1F0);
    AT(CDA0) MOV(SI, mailbox_board);
    AT(CDA3) MOV(BH, 0);
LOOP_HEAD(CDA5)
    MOV(DL, 8);
    AT(CDA7) ADD(DI, 0x10);
LOOP_HEAD(CDAA)
    MOV(BL, B(SI));
    AT(CDAC) MOV(AL, BL);
    AT(CDAE) SHR(BL, 1);
    AT(CDB0) JE(CDC8);
LABEL(CDB2)
    MOV(AL, B(BX + import_code_table));
    AT(CDB6) CMP(AL, 0x10);
    AT(CDB8) JNE(CDC0);
LABEL(CDBA)
    MOV(AL, B(DI + pawn_code_by_square_white));
    AT(CDBE) JMP(CDC8);
LABEL(CDC0)
    CMP(AL, 0x20);
    AT(CDC2) JNE(CDC8);
LABEL(CDC4)
    MOV(AL, B(DI + pawn_code_by_square_black));
LABEL(CDC8)
    MOV(B(DI), AL);
    AT(CDCA) INC(DI);
    AT(CDCB) INC(DI);
    AT(CDCC) INC(SI);
    AT(CDCD) DEC(DL);
    AT(CDCF) JNE(CDAA);
LABEL(CDD1)
    DEC(DH);
    AT(CDD3) JNE(CDA5);
LABEL(CDD5)
    RET();
END_BLOCK

// sq64_to_sq88x2: AL = square64 -> AX = square pointer.
BLOCK(CDD6)
    MOV(AH, AL);
    AT(CDD8) AND(AL, 0x38);
    AT(CDDA) ADD(AL, AH);
    AT(CDDC) ADD(AL, AL);
    AT(CDDE) MOV(AH, 2);
    AT(CDE0) RET();
END_BLOCK
