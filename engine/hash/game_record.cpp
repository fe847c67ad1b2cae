// The game record: every move of the game is validated, made at ply 0 and
// recorded (squares, flags, the mover's mailbox code, the key reached);
// a take-back replays the record from the start position.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// play_game_move: AX = from64/to64, CL = the caller's flag byte (the
// promotion choice), CH = the side to move, BP = 0. CF = 1: refused, with
// position and record unchanged; the record holds 400 plies.
BLOCK(AA33, AA40, AA44, AA47, AA4B, AA51, AA54, AA59, AA5B, AA5E)
    CMP(W(game_ply), game_record_plies);
    AT(AA39) JAE(AA59);
    AT(AA3B) PUSH(CX);
    AT(AA3C) PUSH(AX);
    AT(AA3D) CALL(9173, AA40);  // find_checkers
    POP(AX);
    AT(AA41) CALL(9DEE, AA44);  // decode_move
    CALL(8E90, AA47);           // validate_move
    JAE(AA4B);
    AT(AA49) POP(CX);
    AT(AA4A) RET();
LABEL(AA4B)
    POP(AX);
    AT(AA4C) OR(CL, AL);
    AT(AA4E) CALL(91D8, AA51);  // make_move
    CALL(8C9C, AA54);           // own_king_in_check
    JE(AA5B);
    AT(AA56) CALL(9390, AA59);  // unmake_move
    STC();
    AT(AA5A) RET();
LABEL(AA5B)
    CALL(AAA7, AA5E);  // record_game_move
    // Entry game_ply: the squares, CL as make_move left it, the mover's
    // code before the move; the same move to the mailbox; the new key.
    MOV(BX, W(game_ply));
    SHL(BX, 2);
    MOV(AL, B(SI + square_number_table));
    MOV(AH, B(DI + square_number_table));
    MOV(W(BX + recorded_moves), AX);
    MOV(W(mailbox_move), AX);
    MOV(SI, W(ply_moved_piece));
    SHR(SI, 1);
    MOV(AH, B(SI + export_code_table));
    MOV(AL, CL);
    MOV(W(BX + recorded_moves + 2), AX);
    MOV(B(mailbox_move_flags), AL);
    MOV(EAX, D(position_key + 4));
    MOV(D(BX + game_keys), EAX);
    CLC();
    RET();
END_BLOCK

// set_game_ply_mark.
BLOCK(AA8A)
    MOV(AX, W(game_ply));
    AT(AA8D) MOV(W(game_ply_mark), AX);
    AT(AA90) RET();
END_BLOCK

// fetch_next_game_move: entry game_ply + 1 made again, with its recorded
// flags and without validation.
BLOCK(AA91, AAA3, AAA6)
    MOV(BX, W(game_ply));
    AT(AA95) SHL(BX, 2);
    AT(AA98) MOV(AX, W(BX + recorded_moves + 4));
    AT(AA9C) MOV(CL, B(BX + recorded_move_flags + 4));
    AT(AAA0) CALL(9DEE, AAA3);  // decode_move
    CALL(91D8, AAA6);           // make_move
    RET();
END_BLOCK

// record_game_move: the ply just made at ply 0 becomes the position of
// ply 0. A piece leaving or reaching a king's or rook's home square takes
// the rights of that square (a rook captured at home loses its right).
BLOCK(AAA7, AAD5, AADB)
    INC(W(game_ply));
    AT(AAAB) MOV(W(ply_last_move_squares), SI);
    AT(AAAF) MOV(W(ply_last_move_squares + 2), DI);
    AT(AAB3) MOV(W(ply_ecx_record), CX);
    AT(AAB7) MOV(AL, B(SI + castling_mask_table));
    AND(AL, B(DI + castling_mask_table));
    AND(B(castling_rights), AL);
    MOV(EAX, D(position_key + 4));
    MOV(D(position_key), EAX);
    // Irreversible: a pawn moved, or any flags (capture, en passant,
    // double step, castling, promotion).
    MOV(AL, B(ply_moved_piece));
    AND(AL, 0x0E);
    CMP(AL, 6);
    JB(AAD5);
    OR(CL, CL);
    JE(AADB);
LABEL(AAD5)
    MOV(AX, W(game_ply));
    MOV(W(last_irreversible_ply), AX);
LABEL(AADB)
    JMP_OUT(7DB0);  // flip_side_to_move
END_BLOCK

// replay_game_moves: take back the last ply by replaying all the others
// from the start position. CF = 1 when there is none.
BLOCK(AADE, AAEC, AAEE, AAF1, AAF4, AB00, AB01)
    MOV(AX, W(game_ply));
    AT(AAE1) SUB(AX, 1);
    AT(AAE4) JB(AB01);
    AT(AAE6) MOV(W(root_move_index), AX);  // the target
    AT(AAE9) CALL(7E58, AAEC);             // restore_position_snapshot
    JMP(AAF4);
LOOP_HEAD(AAEE)
    CALL(AA91, AAF1);  // fetch_next_game_move
    CALL(AAA7, AAF4);  // record_game_move
    MOV(AX, W(game_ply));
    AT(AAF7) CMP(AX, W(root_move_index));
    AT(AAFB) JB(AAEE);
    AT(AAFD) CALL(AA8A, AB00);  // set_game_ply_mark
    CLC();
LABEL(AB01)
    RET();
END_BLOCK
