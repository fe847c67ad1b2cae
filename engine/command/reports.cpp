// Reports to the host during a search: the root move being searched (kind
// 1), a new best line (kind 2) and a new depth (kind 4). Each writes the
// mailbox and then far-calls the host on the stack the host gave the
// command entry (the host-call frame), saving its registers in
// host_report_save; the host returns behind the far call.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// The host-call frame, before the far call: registers saved, the host's
// stack as the command entry found it.
#define HOST_CALL_SAVE()                               \
    PUSH(BX);                                          \
    MOV(BX, host_report_save);                         \
    MOV(W(BX), AX);                                    \
    POP(AX);                                           \
    MOV(W(BX + 0x02), AX);                             \
    MOV(W(BX + 0x04), CX);                             \
    MOV(W(BX + 0x06), DX);                             \
    MOV(W(BX + 0x08), DI);                             \
    MOV(W(BX + 0x0A), SI);                             \
    MOV(W(BX + 0x0C), ES);                             \
    MOV(W(BX + 0x0E), DS);                             \
    MOV(W(BX + 0x10), SS);                             \
    MOV(W(BX + 0x12), SP);                             \
    MOV(W(BX + 0x14), BP);                             \
    MOV(BX, engine_stack_top);                         \
    MOV(AX, W(BX - 2)); /* the caller's SP */          \
    MOV(BX, W(BX - 4)); /* the caller's SS */          \
    CLI();                                             \
    MOV(SS, BX);                                       \
    MOV(SP, AX);                                       \
    STI()

// Behind the far call: DS from CS, everything else from the save area.
#define HOST_CALL_RESTORE()        \
    MOV(BX, host_report_save);     \
    MOV(CX, W(BX + 0x04));         \
    MOV(DX, W(BX + 0x06));         \
    MOV(DI, W(BX + 0x08));         \
    MOV(SI, W(BX + 0x0A));         \
    MOV(ES, W(BX + 0x0C));         \
    MOV(AX, W(BX + 0x10));         \
    MOV(BP, W(BX + 0x12));         \
    CLI();                         \
    MOV(SS, AX);                   \
    MOV(SP, BP);                   \
    STI();                         \
    MOV(BP, W(BX + 0x14));         \
    MOV(AX, W(BX));                \
    MOV(BX, W(BX + 0x02));         \
    RET()

// report_current_move: SI, DI the root move's squares, CL its flags.
DYNAMIC_BLOCK(CE3A, CE41, CE42, CE6D, CE6E, CE73, CEAB)
    TEST(B(engine_stop_bits), 0x01);
    AT(CE3F) JE(CE42);
LABEL(CE41)
    RET();
LABEL(CE42)
    PUSH(BX);
    MOV(BX, W(root_move_index));
    MOV(W(mailbox_root_index), BX);
    MOV(BX, W(root_move_count));
    SHR(BX, 1);
    MOV(W(mailbox_root_count), BX);
    MOV(BL, B(SI + square_number_table));
    MOV(BH, B(DI + square_number_table));
    MOV(W(mailbox_move), BX);
    MOV(B(mailbox_move_flags), CL);
    POP(BX);
    TEST(B(engine_stop_bits), 0x03);
    AT(CE6B) JE(CE6E);
LABEL(CE6D)
    RET();
LABEL(CE6E)
    MOV(B(mailbox_report_kind), 1);
LABEL(CE73)
    HOST_CALL_SAVE();
    AT(CEA7) CALLF_IND(D(report_far_pointer), CEAB);
    MOV(AX, CS);
    MOV(DS, AX);
    HOST_CALL_RESTORE();
END_BLOCK

// report_pv: AX the new best line's score (8000h level); the line from
// prev_pv_moves, at most 10 moves, as report_square pairs.
DYNAMIC_BLOCK(CED6, CEDD, CEDE, CEF0, CEF6, CEFF, CF08, CF16, CF1F, CF2D, CF36, CF3E, CF51, CF66,
              CF67, CF6C, CFA4)
    TEST(B(engine_stop_bits), 0x81);
    AT(CEDB) JE(CEDE);
LABEL(CEDD)
    RET();
LABEL(CEDE)
    PUSH(AX);
    PUSH(BX);
    MOV(BX, 0x0080);  // losing mates: compressed next to -32640
    CMP(AX, 0x1000);
    JB(CEF0);
    MOV(BX, 0xFF84);  // winning mates: next to +32640
    CMP(AX, 0xF000);
    JB(CEF6);
LABEL(CEF0)
    SAR(AX, 1);
    SAR(AX, 1);
    ADD(AX, BX);
LABEL(CEF6)
    ADD(AX, 0x8000);
    MOV(W(mailbox_score), AX);
    AT(CEFC) CALL(D291, CEFF);  // read_clock
    MOV(D(mailbox_time_used), EAX);
    // Selective depth: the plies whose last-move word is set, at most 50.
    MOV(BX, ply_last_move_squares + 4);
    XOR(AX, AX);
LOOP_HEAD(CF08)
    CMP(W(BX), 0);
    JE(CF16);
    INC(AX);
    ADD(BX, 4);
    CMP(AX, 50);
    JB(CF08);
LABEL(CF16)
    CMP(AX, W(mailbox_depth));
    JGE(CF1F);
    MOV(AX, W(mailbox_depth));
LABEL(CF1F)
    MOV(W(mailbox_seldepth), AX);
    PUSH(SI);
    PUSH(DI);
    PUSH(DX);
    MOV(SI, prev_pv_moves);
    MOV(DI, pv_report_buffer);
    MOV(BL, report_pv_moves);
LOOP_HEAD(CF2D)
    MOV(AX, W(SI));
    CMP(AH, AL);  // FFFFh ends the line
    JE(CF51);
    CALL(CDE2, CF36);  // sq88x2_to_report_square
    MOV(B(DI), AL);
    MOV(AL, B(SI + 1));
    CALL(CDE2, CF3E);
    MOV(B(DI + 1), AL);
    MOV(AX, W(SI + 2));
    MOV(W(DI + 0x20), AX);  // pv_flag_report_buffer
    ADD(SI, 4);
    ADD(DI, 2);
    DEC(BL);
    JNE(CF2D);
LABEL(CF51)
    MOV(W(DI), 0);
    MOV(W(DI + 0x20), 0);
    POP(DX);
    POP(DI);
    POP(SI);
    POP(BX);
    POP(AX);
    TEST(B(engine_stop_bits), 0x03);
    AT(CF64) JE(CF67);
LABEL(CF66)
    RET();
LABEL(CF67)
    MOV(B(mailbox_report_kind), 2);
LABEL(CF6C)
    HOST_CALL_SAVE();
    AT(CFA0) CALLF_IND(D(report_far_pointer), CFA4);
    MOV(AX, CS);
    MOV(DS, AX);
    HOST_CALL_RESTORE();
END_BLOCK

// report_depth: the new iteration depth; clears the 50 words the
// selective depth counts.
DYNAMIC_BLOCK(CFCF, CFD6, CFD7, CFE9, CFFD, CFFE, D003, D03B)
    TEST(B(engine_stop_bits), 0x01);
    AT(CFD4) JE(CFD7);
LABEL(CFD6)
    RET();
LABEL(CFD7)
    PUSH(AX);
    PUSH(BX);
    MOV(AL, B(ply_depth));
    MOV(AH, 0);
    MOV(W(mailbox_depth), AX);
    MOV(W(mailbox_seldepth), AX);
    XOR(AX, AX);
    MOV(BX, ply_last_move_squares + 4);
LOOP_HEAD(CFE9)
    MOV(W(BX), AX);
    ADD(BX, 4);
    CMP(BX, ply_last_move_squares + 4 + 4 * 50);
    JB(CFE9);
    POP(BX);
    POP(AX);
    TEST(B(engine_stop_bits), 0x03);
    AT(CFFB) JE(CFFE);
LABEL(CFFD)
    RET();
LABEL(CFFE)
    MOV(B(mailbox_report_kind), 4);
LABEL(D003)
    HOST_CALL_SAVE();
    AT(D037) CALLF_IND(D(report_far_pointer), D03B);
    MOV(AX, CS);
    MOV(DS, AX);
    HOST_CALL_RESTORE();
END_BLOCK

// sq88x2_to_report_square: AL = low byte of a square pointer ->
// AL = 2 x (10 x rank + file) + 50, AH = 0, DL = the file.
BLOCK(CDE2)
    MOV(AH, AL);
    AT(CDE4) SHR(AX, 1);
    AT(CDE6) AND(AX, 0x7007);
    AT(CDE9) SHR(AH, 4);
    AT(CDEC) MOV(DL, AL);
    AT(CDEE) MOV(AL, 10);
    AT(CDF0) MUL(AH);
    AT(CDF2) ADD(AL, DL);
    AT(CDF4) ADD(AL, AL);
    AT(CDF6) ADD(AL, 0x32);
    AT(CDF8) RET();
END_BLOCK
