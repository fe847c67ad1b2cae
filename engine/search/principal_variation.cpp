// The principal variation: the packed move, the line table's update
// cases, the saved line of a new best root move with its replay, the empty
// saved line of the mate search.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// The update cases of the line table, one per ply from 9 down to 2: the
// row of ply p becomes the move recorded at ply p followed by the row of
// ply p + 1. record_pv_move jumps to them through pv_update_targets; the
// cases of plies 1 and 3 to 9 end in unmake_move, that of ply 2 goes on
// with the promotion test at A127.
BLOCK(A820, A826, A829, A838, A84D, A868, A889, A8B0, A8DD)
    // ply 9
    MOV(AX, W(ply_current_move + 4 * 9));
    AT(A823) MOV(W(pv_row(7)), AX);
LABEL(A826)
    JMP_OUT(9390);  // unmake_move
LABEL(A829)
    // ply 8
    MOV(AX, W(ply_current_move + 4 * 8));
    AT(A82C) MOV(W(pv_row(6)), AX);
    AT(A82F) MOV(AX, W(pv_row(7)));
    AT(A832) MOV(W(pv_row(6) + 2), AX);
    AT(A835) JMP_OUT(9390);  // unmake_move
LABEL(A838)
    // ply 7
    MOV(AX, W(ply_current_move + 4 * 7));
    AT(A83B) MOV(W(pv_row(5)), AX);
    AT(A83E) MOV(AX, W(pv_row(6)));
    AT(A841) MOV(W(pv_row(5) + 2), AX);
    AT(A844) MOV(AX, W(pv_row(6) + 2));
    AT(A847) MOV(W(pv_row(5) + 4), AX);
    AT(A84A) JMP_OUT(9390);  // unmake_move
LABEL(A84D)
    // ply 6
    MOV(AX, W(ply_current_move + 4 * 6));
    AT(A850) MOV(W(pv_row(4)), AX);
    AT(A853) MOV(AX, W(pv_row(5)));
    AT(A856) MOV(W(pv_row(4) + 2), AX);
    AT(A859) MOV(AX, W(pv_row(5) + 2));
    AT(A85C) MOV(W(pv_row(4) + 4), AX);
    AT(A85F) MOV(AX, W(pv_row(5) + 4));
    AT(A862) MOV(W(pv_row(4) + 6), AX);
    AT(A865) JMP_OUT(9390);  // unmake_move
LABEL(A868)
    // ply 5
    MOV(AX, W(ply_current_move + 4 * 5));
    AT(A86B) MOV(W(pv_row(3)), AX);
    AT(A86E) MOV(AX, W(pv_row(4)));
    AT(A871) MOV(W(pv_row(3) + 2), AX);
    AT(A874) MOV(AX, W(pv_row(4) + 2));
    AT(A877) MOV(W(pv_row(3) + 4), AX);
    AT(A87A) MOV(AX, W(pv_row(4) + 4));
    AT(A87D) MOV(W(pv_row(3) + 6), AX);
    AT(A880) MOV(AX, W(pv_row(4) + 6));
    AT(A883) MOV(W(pv_row(3) + 8), AX);
    AT(A886) JMP_OUT(9390);  // unmake_move
LABEL(A889)
    // ply 4
    MOV(AX, W(ply_current_move + 4 * 4));
    AT(A88C) MOV(W(pv_row(2)), AX);
    AT(A88F) MOV(AX, W(pv_row(3)));
    AT(A892) MOV(W(pv_row(2) + 2), AX);
    AT(A895) MOV(AX, W(pv_row(3) + 2));
    AT(A898) MOV(W(pv_row(2) + 4), AX);
    AT(A89B) MOV(AX, W(pv_row(3) + 4));
    AT(A89E) MOV(W(pv_row(2) + 6), AX);
    AT(A8A1) MOV(AX, W(pv_row(3) + 6));
    AT(A8A4) MOV(W(pv_row(2) + 8), AX);
    AT(A8A7) MOV(AX, W(pv_row(3) + 8));
    AT(A8AA) MOV(W(pv_row(2) + 10), AX);
    AT(A8AD) JMP_OUT(9390);  // unmake_move
LABEL(A8B0)
    // ply 3
    MOV(AX, W(ply_current_move + 4 * 3));
    AT(A8B3) MOV(W(pv_row(1)), AX);
    AT(A8B6) MOV(AX, W(pv_row(2)));
    AT(A8B9) MOV(W(pv_row(1) + 2), AX);
    AT(A8BC) MOV(AX, W(pv_row(2) + 2));
    AT(A8BF) MOV(W(pv_row(1) + 4), AX);
    AT(A8C2) MOV(AX, W(pv_row(2) + 4));
    AT(A8C5) MOV(W(pv_row(1) + 6), AX);
    AT(A8C8) MOV(AX, W(pv_row(2) + 6));
    AT(A8CB) MOV(W(pv_row(1) + 8), AX);
    AT(A8CE) MOV(AX, W(pv_row(2) + 8));
    AT(A8D1) MOV(W(pv_row(1) + 10), AX);
    AT(A8D4) MOV(AX, W(pv_row(2) + 10));
    AT(A8D7) MOV(W(pv_row(1) + 12), AX);
    AT(A8DA) JMP_OUT(9390);  // unmake_move
LABEL(A8DD)
    // ply 2
    MOV(AX, W(ply_current_move + 4 * 2));
    AT(A8E0) MOV(W(pv_row(0)), AX);
    AT(A8E3) MOV(AX, W(pv_row(1)));
    AT(A8E6) MOV(W(pv_row(0) + 2), AX);
    AT(A8E9) MOV(AX, W(pv_row(1) + 2));
    AT(A8EC) MOV(W(pv_row(0) + 4), AX);
    AT(A8EF) MOV(AX, W(pv_row(1) + 4));
    AT(A8F2) MOV(W(pv_row(0) + 6), AX);
    AT(A8F5) MOV(AX, W(pv_row(1) + 6));
    AT(A8F8) MOV(W(pv_row(0) + 8), AX);
    AT(A8FB) MOV(AX, W(pv_row(1) + 8));
    AT(A8FE) MOV(W(pv_row(0) + 10), AX);
    AT(A901) MOV(AX, W(pv_row(1) + 10));
    AT(A904) MOV(W(pv_row(0) + 12), AX);
    AT(A907) MOV(AX, W(pv_row(1) + 12));
    AT(A90A) MOV(W(pv_row(0) + 14), AX);
    AT(A90D) JMP_OUT(A127);  // the promotion test of the back-up
END_BLOCK

// save_iteration_pv: the root move, the move recorded at ply 1 and row 0
// become the saved line; the line is replayed on the board as far as
// validate_move allows (each ply advance counts a node), its squares,
// records and moved pieces kept in the frame, the board after its first
// move and after its end exported, and taken back. SI and DI come back
// exchanged.
BLOCK(A910, A94C, A94F, A953, A95B, A97E, A993)
    MOV(W(prev_pv_moves), AX);
    AT(A913) MOV(AX, W(ply_current_move + 4));
    AT(A916) MOV(W(prev_pv_moves + 4), AX);
    AT(A919) MOV(AX, W(pv_row(0)));
    AT(A91C) MOV(W(prev_pv_moves + 8), AX);
    AT(A91F) MOV(AX, W(pv_row(0) + 2));
    AT(A922) MOV(W(prev_pv_moves + 12), AX);
    AT(A925) MOV(AX, W(pv_row(0) + 4));
    AT(A928) MOV(W(prev_pv_moves + 16), AX);
    AT(A92B) MOV(AX, W(pv_row(0) + 6));
    AT(A92E) MOV(W(prev_pv_moves + 20), AX);
    AT(A931) MOV(AX, W(pv_row(0) + 8));
    AT(A934) MOV(W(prev_pv_moves + 24), AX);
    AT(A937) MOV(AX, W(pv_row(0) + 10));
    AT(A93A) MOV(W(prev_pv_moves + 28), AX);
    AT(A93D) MOV(AX, W(pv_row(0) + 12));
    AT(A940) MOV(W(prev_pv_moves + 32), AX);
    AT(A943) MOV(AX, W(pv_row(0) + 14));
    AT(A946) MOV(W(prev_pv_moves + 36), AX);
    AT(A949) PUSH(CX);
    AT(A94A) PUSH(SI);
    AT(A94B) PUSH(DI);
LOOP_HEAD(A94C)
    CALL(AA07, A94F);  // unpack_pv_move
    PUSH(DX);
    AT(A950) CALL(8E90, A953);  // validate_move
    POP(DX);
    AT(A954) JB(A993);
    AT(A956) OR(CL, DL);
    AT(A958) CALL(91D8, A95B);  // make_move
    MOV(W_SS(BP + ply_last_move_squares + 4), SI);
    AT(A95F) MOV(W_SS(BP + ply_last_move_squares + 6), DI);
    AT(A963) MOV(D_SS(BP + ply_ecx_record + 4), ECX);
    AT(A968) MOV(AH, B_SS(BP + ply_moved_piece));
    AT(A96C) MOV(AL, B_SS(BP + ply_ecx_record + 4));
    AT(A970) MOV(W_SS(BP + prev_pv_moves + 2), AX);
    AT(A974) OR(BP, BP);
    AT(A976) JNE(A97E);
    AT(A978) MOV(DI, display_board_first);
    AT(A97B) CALL(CD57, A97E);  // export_board64
    ADD(BP, 4);
    NODE_COUNT();
    AT(A981) MOV(W(ply_pointer), BP);
    AT(A985) XOR(CH, 0x30);
    AT(A988) ROL(D(king_squares), 16);
    AT(A98E) CMP(BP, 4 * saved_line_moves);
    AT(A991) JB(A94C);
LABEL(A993)
    MOV(W_SS(BP + prev_pv_moves), pv_line_end);
    AT(A999) MOV(DI, display_board_last);
    AT(A99C) CALL_OUT(CD57, A99F);  // export_board64
END_BLOCK

// The replayed line taken back, then SI, DI and CX popped (SI and DI
// exchanged).
BLOCK(A99F, A9C0, A9C2)
    OR(BP, BP);
    AT(A9A1) JE(A9C2);
    AT(A9A3) SUB(BP, 4);
    AT(A9A6) ROL(D(king_squares), 16);
    AT(A9AC) MOV(W(ply_pointer), BP);
    AT(A9B0) MOV(SI, W_SS(BP + ply_last_move_squares + 4));
    AT(A9B4) MOV(DI, W_SS(BP + ply_last_move_squares + 6));
    AT(A9B8) MOV(ECX, D_SS(BP + ply_ecx_record + 4));
    AT(A9BD) CALL(9390, A9C0);  // unmake_move
    JMP(A99F);
LABEL(A9C2)
    POP(SI);
    AT(A9C3) POP(DI);
    AT(A9C4) POP(CX);
    AT(A9C5) RET();
END_BLOCK

// clear_pv_memory_head: the saved line emptied.
BLOCK(A9ED)
    MOV(AX, pv_line_end);
    AT(A9F0) MOV(W(prev_pv_moves), AX);
    AT(A9F3) MOV(W(prev_pv_moves + 4), AX);
    AT(A9F6) RET();
END_BLOCK

// pack_move: AL from byte, AH to byte; the promotion choice of CL (bits 0
// and 6) folded into bits 0 and 4 of the to byte.
BLOCK(A9F7)
    MOV(DL, CL);
    AT(A9F9) MOV(DH, CL);
    AT(A9FB) AND(DX, 0x4001);
    AT(A9FF) SHR(DH, 2);
    AT(AA02) OR(AH, DL);
    AT(AA04) OR(AH, DH);
    AT(AA06) RET();
END_BLOCK

// unpack_pv_move: the saved move of ply BP/4 as square pointers SI, DI,
// its promotion choice in DL (bits 0 and 6).
BLOCK(AA07)
    MOV(AH, 0x02);
    AT(AA09) MOV(DX, W_SS(BP + prev_pv_moves));
    AT(AA0D) MOV(AL, DL);
    AT(AA0F) MOV(SI, AX);
    AT(AA11) MOV(AL, DH);
    AT(AA13) AND(AL, 0xEE);
    AT(AA15) MOV(DI, AX);
    AT(AA17) MOV(DL, DH);
    AT(AA19) SHL(DH, 2);
    AT(AA1C) AND(DX, 0x4001);
    AT(AA20) OR(DL, DH);
    AT(AA22) RET();
END_BLOCK
