// The engine board and the position set-up: empty board, new game, the
// state derived from a board, side flip, king squares, the start-position
// snapshot and the castling rights.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// clear_board: border words everywhere, empty squares with cleared slot
// words, low mailbox words cleared, White to move, ply 0.
BLOCK(7CF3, 7CFC, 7D08, 7D0B, 7D22)
    MOV(AX, off_board_word);
    MOV(DI, board_squares);
    MOV(CX, clear_board_words);
LOOP_HEAD(7CFC)
    MOV(W(DI), AX);
    ADD(DI, 2);
    LOOP(7CFC);
    AT(7D03) XOR(AX, AX);
    MOV(DI, board_a1);
LOOP_HEAD(7D08)
    MOV(BX, 8);
LOOP_HEAD(7D0B)
    MOV(W(DI), AX);
    MOV(W(DI + square_slot_map), AX);
    INC(DI);
    INC(DI);
    DEC(BX);
    JNE(7D0B);
    AT(7D16) ADD(DI, 0x10);
    CMP(DI, board_h8);
    JB(7D08);
    AT(7D1F) MOV(BX, 0x003E);
LOOP_HEAD(7D22)
    MOV(W(BX), AX);
    DEC(BX);
    DEC(BX);
    JNS(7D22);
    AT(7D28) MOV(CH, white_to_move);
    MOV(B(side_to_move_byte), CH);
    XOR(BP, BP);
    MOV(W(ply_pointer), BP);
    RET();
END_BLOCK

// setup_initial_position: the new-game board, then the derived state.
BLOCK(7D35, 7D38, 7D46)
    CALL(7CF3, 7D38);
    MOV(W(start_last_move), AX);
    MOV(W(start_last_move + 2), AX);
    MOV(W(start_last_move + 4), AX);
    AT(7D41) XOR(BX, BX);
    MOV(DI, board_a1);
LOOP_HEAD(7D46)
    MOV(AL, B(BX + initial_back_rank));
    MOV(B(DI), AL);
    MOV(B(DI + 0x20), 0x10);
    XOR(AL, 0x30);
    MOV(B(DI + 0xE0), AL);
    MOV(B(DI + 0xC0), 0x20);
    INC(DI);
    INC(DI);
    INC(BX);
    CMP(BX, 8);
    JB(7D46);
    AT(7D63) MOV(AL, B(book_at_new_game));
    OR(B(option_flags), AL);
    FALL_INTO(7D76);
END_BLOCK

// init_position_state: castling rights, snapshot (whose tails rebuild the
// lists), the key of the board as the game's start key, then the tail.
BLOCK(7D76, 7D89, 7D8C, 7D8F)
    MOV(W(ply_ecx_record), 0);
    AT(7D7C) MOV(AX, board_a1);
    MOV(W(ply_last_move_squares), AX);
    AT(7D82) MOV(W(ply_last_move_squares + 2), AX);
    AT(7D86) CALL(7E98, 7D89);
    CALL(7E32, 7D8C);
    CALL(AD35, 7D8F);
    MOV(D(game_keys), EAX);
    FALL_INTO(7D93);
END_BLOCK

// position_state_tail: key of ply 0 from the game's start key, game
// counters, piece lists, kings, then the order lists.
BLOCK(7D93, 7DA7, 7DAA)
    MOV(EAX, D(game_keys));
    MOV(D(position_key), EAX);
    AT(7D9B) MOV(D(game_ply), 0);
    AT(7DA4) CALL(7DD4, 7DA7);
    CALL(7DC2, 7DAA);
    JMP_OUT(7F52);
END_BLOCK

// flip_side_to_move; 7DB7 exchanges the two king squares.
BLOCK(7DB0, 7DB7)
    XOR(CH, 0x30);
    MOV(B(side_to_move_byte), CH);
LABEL(7DB7)
    MOV(AX, W(king_squares));
    XCHG(AX, W(king_squares + 2));
    MOV(W(king_squares), AX);
    RET();
END_BLOCK

// load_king_squares: the kings of slots 20h and 40h, side to move first.
BLOCK(7DC2)
    MOV(AX, W(piece_slot_squares + white_first_slot));
    MOV(W(king_squares), AX);
    MOV(AX, W(piece_slot_squares + black_first_slot));
    MOV(W(king_squares + 2), AX);
    AT(7DCE) TEST(CH, 0x20);
    JE_OUT(7DB7);
    RET();
END_BLOCK

// save_position_snapshot: the 64 square codes, CH and the castling rights.
BLOCK(7E32, 7E38)
    MOV(DI, position_snapshot);
    MOV(SI, board_a1);
LOOP_HEAD(7E38)
    MOV(AL, B(SI));
    MOV(B(DI), AL);
    INC(DI);
    INC(SI);
    INC(SI);
    MOV(AX, SI);
    TEST(AL, 0x0E);
    JNE(7E38);
    AT(7E45) ADD(SI, 0x10);
    CMP(AL, 0xF0);
    JNE(7E38);
    AT(7E4C) MOV(B(snapshot_side), CH);
    MOV(AL, B(castling_rights));
    MOV(B(snapshot_castling), AL);
    JMP_OUT(7E7F);
END_BLOCK

// restore_position_snapshot: the start position back on an empty board.
BLOCK(7E58, 7E5B, 7E61)
    CALL(7CF3, 7E5B);
    MOV(SI, position_snapshot);
    MOV(DI, board_a1);
LOOP_HEAD(7E61)
    MOV(AL, B(SI));
    MOV(B(DI), AL);
    INC(SI);
    INC(DI);
    INC(DI);
    MOV(AX, DI);
    TEST(AL, 0x0E);
    JNE(7E61);
    AT(7E6E) ADD(DI, 0x10);
    CMP(AL, 0xF0);
    JNE(7E61);
    AT(7E75) MOV(AL, B(snapshot_castling));
    MOV(B(castling_rights), AL);
    MOV(CH, B(snapshot_side));
    FALL_INTO(7E7F);
END_BLOCK

// snapshot_tail: side byte, and ply 0 inherits the move that led to the
// start position.
BLOCK(7E7F)
    MOV(B(side_to_move_byte), CH);
    MOV(AL, B(start_last_move + 4));
    MOV(B(ply_ecx_record), AL);
    MOV(AX, W(start_last_move));
    MOV(W(ply_last_move_squares), AX);
    MOV(AX, W(start_last_move + 2));
    MOV(W(ply_last_move_squares + 2), AX);
    AT(7E95) JMP_OUT(7D93);
END_BLOCK

// compute_castling_rights: a right survives while its king and rook stand
// at home.
BLOCK(7E98)
    MOV(AL, all_castling_rights);
    CMP(B(0x0200), 0x1A);  // a1 rook
    JE(7EA3);
    AND(AL, 0xF7);
LABEL(7EA3)
    CMP(B(0x020E), 0x1A);  // h1 rook
    JE(7EAC);
    AND(AL, 0xDF);
LABEL(7EAC)
    CMP(B(0x0208), 0x1E);  // e1 king
    JE(7EB5);
    AND(AL, 0xD7);
LABEL(7EB5)
    CMP(B(0x02E0), 0x2A);  // a8 rook
    JE(7EBE);
    AND(AL, 0xFB);
LABEL(7EBE)
    CMP(B(0x02EE), 0x2A);  // h8 rook
    JE(7EC7);
    AND(AL, 0xEF);
LABEL(7EC7)
    CMP(B(0x02E8), 0x2E);  // e8 king
    JE(7ED0);
    AND(AL, 0xEB);
LABEL(7ED0)
    MOV(B(castling_rights), AL);
    RET();
END_BLOCK
