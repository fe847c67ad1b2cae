// FFh cmd_initialize: keys, option bytes and far pointers, a new game, and
// the transposition table's memory from DOS or from extended memory; with
// too little memory every command is disabled. Under this host the first
// DOS or BIOS interrupt ends the call.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

BLOCK(CC17, CC1A, CC1F, CC3B, CC3E, CC85, CC8B, CC91, CC97, CCB0, CCB3, CCB7, CCBB, CCC2, CCC5,
      CCD0, CCD3, CCD8, CCDB, CCED, CCF0, CCF2, CCF5, CCF9, CCFB, CD00, CD03, CD05, CD08, CD0A,
      CD0D, CD0F, CD19, CD1C, CD23, CD25, CD28, CD2B, CD2D)
    CALL(AD54, CC1A);  // init_hash_keys
    MOV(B(data_0068), 0);
LABEL(CC1F)
    MOV(W(engine_stop_bits), 0);  // and engine_mode_flags
    MOV(B(option_flags), 0x1E);
    MOV(B(book_at_new_game), 0);
    MOV(B(search_setting), 0x2F);
    CALL(7D35, CC3B);  // setup_initial_position
    MOV(AX, pv_report_buffer);
LABEL(CC3E)
    MOV(W(mailbox_pv_pointer), AX);
    MOV(W(score_bias), 0);
    MOV(W(mailbox_pv_pointer + 2), DS);
    MOV(W(second_report_pointer + 2), DS);
    MOV(W(board_export_pointers + 2), DS);
    MOV(W(board_export_pointers + 6), DS);
    MOV(W(board_export_pointers + 10), DS);
    MOV(W(board_export_pointers + 14), DS);
    ADD(AX, 0x20);
    MOV(W(second_report_pointer), AX);  // pv_flag_report_buffer
    MOV(W(board_export_pointers + 0), 0x0F92);
    MOV(W(board_export_pointers + 4), 0x0FD2);
    MOV(W(board_export_pointers + 8), 0x1012);
    MOV(W(board_export_pointers + 12), 0x0FD2);
    // The block of an earlier FFh goes back to DOS first.
    MOV(AX, W(hash_first_segment));
    CMP(AX, 0);
    JE(CC97);
LABEL(CC85)
    MOV(ES, AX);
    AT(CC87) MOV(AH, 0x49);
    INT(21, CC89);
LABEL(CC8B)
    MOV(W(hash_segment_count), 0);
LABEL(CC91)
    MOV(W(hash_first_segment), 0);
LABEL(CC97)
    MOV(AX, W(hash_segment_count));
    AT(CC9A) MOV(W(hash_linear_base), 0);
    AT(CCA0) MOV(W(hash_first_segment), 0);
    AT(CCA6) MOV(W(data_00FE), 0);
    AT(CCAC) OR(AX, AX);
    AT(CCAE) JE(CCF2);
LABEL(CCB0)
    CALL(D103, CCB3);  // detect_cpu386
    CMP(AL, 2);
    AT(CCB5) JB(CCF2);
LABEL(CCB7)
    MOV(AH, 0x88);  // extended memory in KB
    INT(15, CCB9);
LABEL(CCBB)
    SHR(AX, 6);  // 64 KB pages
    AT(CCBE) JE(CCF2);
LABEL(CCC2)
    DEC(AX);
    AT(CCC3) JE(CCF2);
LABEL(CCC5)
    OR(B(engine_mode_flags), 0x80);
    AT(CCCA) CMP(AX, W(hash_segment_count));
    AT(CCCE) JBE(CCD3);
LABEL(CCD0)
    MOV(AX, W(hash_segment_count));
LABEL(CCD3)
    CMP(AX, 0x100);
    AT(CCD6) JBE(CCDB);
LABEL(CCD8)
    MOV(AX, 0x100);
LABEL(CCDB)
    MOV(W(hash_segment_count), AX);
    AT(CCDE) MOV(W(data_00FE), AX);
    AT(CCE1) MOV(D(hash_linear_base), 0x110000);
    AT(CCEA) CALL(ADD0, CCED);  // build_hash_page_table_gs
    CALL(AFAC, CCF0);           // install_hash_vectors_gs
    JMP_OUT(CD42);
LABEL(CCF2)
    MOV(BX, 0xFFFF);  // ask for everything: BX = the largest free block
LABEL(CCF5)
    MOV(AH, 0x48);
    INT(21, CCF7);
LABEL(CCF9)
    MOV(AX, BX);
LABEL(CCFB)
    CMP(AX, 0x1000);
    AT(CCFE) JBE(CD2D);
LABEL(CD00)
    CMP(AX, 0x3800);
LABEL(CD03)
    JBE(CD0A);
LABEL(CD05)
    SUB(AX, 0x2800);  // leave 160 KB to the host
LABEL(CD08)
    JMP(CD0D);
LABEL(CD0A)
    MOV(AX, 0x1000);
LABEL(CD0D)
    MOV(BX, AX);
LABEL(CD0F)
    MOV(CL, 12);
    AT(CD11) SHR(AX, CL);  // whole 64 KB parts
    AT(CD13) JE(CD2D);
    AT(CD15) AND(BX, 0xF000);
LABEL(CD19)
    MOV(W(hash_segment_count), AX);
LABEL(CD1C)
    MOV(W(data_00FE), AX);
    AT(CD1F) MOV(AH, 0x48);
    INT(21, CD21);
LABEL(CD23)
    JB(CD2D);
LABEL(CD25)
    MOV(W(hash_first_segment), AX);
LABEL(CD28)
    CALL(ADA4, CD2B);  // build_hash_segment_table
    JMP_OUT(CD42);
LABEL(CD2D)
    CLD();  // too little memory: every command goes to CD3E
    AT(CD2E) PUSH(CS);
    AT(CD2F) POP(ES);
    AT(CD30) MOV(DI, command_table);
    AT(CD33) MOV(AX, disabled_command_stub);
    AT(CD36) MOV(CX, command_table_words);
    AT(CD39) REP_STOSW();
    AT(CD3B) MOV(AL, 0xFF);
    AT(CD3D) JMP_OUT(CD44);
END_BLOCK
