// Piece lists and move-order lists: the slots of each side's pieces, the
// square-to-slot map, the list ends of every ply, and the order lists
// sorted by the move-order counters.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// build_piece_lists: White from slot 20h, Black from 40h; then the list
// ends of plies 59 down to -1, alternating between the sides.
BLOCK(7DD4, 7DD9, 7DE9, 7DF6, 7E03)
    XOR(AX, AX);
    MOV(BX, 0x003E);
LOOP_HEAD(7DD9)
    MOV(W(BX + piece_slot_squares + white_first_slot), AX);
    DEC(BX);
    DEC(BX);
    JNS(7DD9);
    AT(7DE1) MOV(AL, 0x20);
    MOV(BX, white_first_slot);
    CALL(7E0E, 7DE9);
    MOV(W(piece_counts), DX);
    PUSH(BX);
    AT(7DEE) MOV(AL, 0x30);
    MOV(BX, black_first_slot);
    CALL(7E0E, 7DF6);
    MOV(W(piece_counts + 2), DX);
    POP(AX);
    MOV(DI, 0x00F0);
    AT(7DFE) TEST(CH, 0x20);
    JE(7E04);
LOOP_HEAD(7E03)
    XCHG(AX, BX);
LABEL(7E04)
    MOV(W(DI + ply_list_ends), AX);
    SUB(DI, 4);
    JNS(7E03);
    RET();
END_BLOCK

// collect_pieces_of_code: every code of one side from its king down to
// pawn kind 0, each in ascending square order.
BLOCK(7E0E, 7E10, 7E15)
    XOR(DX, DX);
LOOP_HEAD(7E10)
    SUB(AL, 2);
    MOV(SI, board_a1);
LOOP_HEAD(7E15)
    CMP(B(SI), AL);
    JNE(7E25);
    AT(7E19) MOV(W(BX + piece_slot_squares), SI);
    MOV(W(SI + square_slot_map), BX);
    INC(DX);
    INC(DX);
    INC(BX);
    INC(BX);
LABEL(7E25)
    INC(SI);
    INC(SI);
    CMP(SI, board_h8);
    JBE(7E15);
    AT(7E2D) TEST(AL, 0x0E);
    JNE(7E10);
    RET();
END_BLOCK

// reset_piece_order: all counters 0, then on into reorder_piece_lists.
BLOCK(7F45, 7F48)
    MOV(BX, 0x003E);
LOOP_HEAD(7F48)
    MOV(W(BX + piece_order_counters + white_first_slot), 0);
    DEC(BX);
    DEC(BX);
    JNS(7F48);
    FALL_INTO(7F52);
END_BLOCK

// reorder_piece_lists: order lists back to slot order, each side sorted by
// its counters, then on into age_piece_counters.
BLOCK(7F52, 7F55, 7F6B, 7F75)
    MOV(BX, 0x005E);
LOOP_HEAD(7F55)
    MOV(W(BX + piece_order_lists), BX);
    DEC(BX);
    DEC(BX);
    CMP(BX, white_first_slot);
    JAE(7F55);
    AT(7F60) PUSH(BP);
    MOV(SI, W(piece_counts));
    MOV(BP, white_first_slot);
    CALL(7F82, 7F6B);
    MOV(BP, black_first_slot);
    MOV(SI, W(piece_counts + 2));
    CALL(7F82, 7F75);
    POP(BP);
    FALL_INTO(7F76);
END_BLOCK

// age_piece_counters: every counter halved.
BLOCK(7F76, 7F79)
    MOV(BX, 0x003E);
LOOP_HEAD(7F79)
    SHR(W(BX + piece_order_counters + white_first_slot), 1);
    DEC(BX);
    DEC(BX);
    JNS(7F79);
    RET();
END_BLOCK

// sort_piece_list: exchange sort of one side's order list by ascending
// counter; only a strictly greater counter moves, so equal ones keep order.
BLOCK(7F82, 7F87, 7F89)
    SUB(SI, 2);
    JLE(7FB2);
LOOP_HEAD(7F87)
    XOR(DI, DI);
LOOP_HEAD(7F89)
    MOV(AX, W_SS(BP + DI + piece_order_counters));
    CMP(AX, W_SS(BP + DI + piece_order_counters + 2));
    JBE(7FA7);
    AT(7F93) XCHG(AX, W_SS(BP + DI + piece_order_counters + 2));
    MOV(W_SS(BP + DI + piece_order_counters), AX);
    MOV(AX, W_SS(BP + DI + piece_order_lists));
    XCHG(AX, W_SS(BP + DI + piece_order_lists + 2));
    MOV(W_SS(BP + DI + piece_order_lists), AX);
LABEL(7FA7)
    INC(DI);
    INC(DI);
    CMP(DI, SI);
    JB(7F89);
    AT(7FAD) SUB(SI, 2);
    JG(7F87);
LABEL(7FB2)
    RET();
END_BLOCK
