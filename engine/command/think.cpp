// The commands that think: the book first, otherwise the search (think),
// then for the playing commands the move player and the clock.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// book_probe_entry: the book's probe, whose return goes to our caller.
BLOCK(D13C)
    MOV(CH, B(side_to_move_byte));
    AT(D140) XOR(BP, BP);
    AT(D142) JMP_OUT(C567);  // book_probe
END_BLOCK

// search_threat: the opponent's best move if the side to move passed.
BLOCK(D145, D14E, D151, D153, D159, D16C, D16F, D180, D187)
    MOV(CH, B(side_to_move_byte));
    AT(D149) XOR(BP, BP);
    AT(D14B) CALL(9490, D14E);  // build_legal_move_list
    CALL(8C9C, D151);           // own_king_in_check
    JE(D159);
LABEL(D153)
    XOR(AX, AX);  // in check: no search
    AT(D155) MOV(CL, 0);
    AT(D157) STC();
    AT(D158) RET();
LABEL(D159)
    PUSH(W(ply_ecx_record));
    AT(D15D) MOV(W(ply_ecx_record), 0);
    AT(D163) MOV(CH, B(side_to_move_byte));
    AT(D167) XOR(BP, BP);
    AT(D169) CALL(7DB0, D16C);  // flip_side_to_move
    CALL(D2AD, D16F);           // start_clock
    MOV(W(excluded_root_count), 0);
    AT(D175) MOV(AL, B(search_setting));
    AT(D178) MOV(B(depth_limit), AL);
    AT(D17B) MOV(AL, 0);
    AT(D17D) CALL(9D0B, D180);  // think
    MOV(CH, B(side_to_move_byte));
    AT(D184) CALL(7DB0, D187);  // flip_side_to_move
    POP(W(ply_ecx_record));
    AT(D18B) RET();
END_BLOCK

// analyse_position: no book, no clock start, one ply less.
BLOCK(D18C, D1A5)
    MOV(CH, B(side_to_move_byte));
    AT(D190) MOV(AL, B(search_setting));
    AT(D193) DEC(AL);
    AT(D195) MOV(B(depth_limit), AL);
    AT(D198) MOV(W(excluded_root_count), 0);
    AT(D19E) MOV(AL, 0);
    AT(D1A0) XOR(BP, BP);
    AT(D1A2) CALL(9D0B, D1A5);  // think
    RET();
END_BLOCK

// play_engine_move: CF = 0 when a move was played; CF = 1 also when the
// excluded moves left the search no move.
BLOCK(D1A6, D1A9, D1AC, D1AE, D1B1, D1BC, D1BE, D1C0, D1C6, D1DC, D1E1, D1E3, D1E6, D1E8, D1ED,
      D1EF, D1F4, D1F6, D1F7, D1FB, D1FC, D1FD, D200, D202, D205, D208, D209, D20A)
    CALL(D2AD, D1A9);  // start_clock
    CALL(D13C, D1AC);  // book_probe_entry
    JB(D1C0);
LABEL(D1AE)
    CALL(C85C, D1B1);  // book_pick_move
    MOV(CL, 0);
    AT(D1B3) MOV(CH, B(side_to_move_byte));
    AT(D1B7) XOR(BP, BP);
    AT(D1B9) CALL(AA33, D1BC);  // play_game_move
    JB(D20A);
LABEL(D1BE)
    JMP(D202);
LABEL(D1C0)
    MOV(W(excluded_root_count), 0);
LOOP_HEAD(D1C6)
    MOV(CH, B(side_to_move_byte));
    AT(D1CA) AND(B(engine_mode_flags), 0xEF);
    AT(D1CF) MOV(AL, B(search_setting));
    AT(D1D2) MOV(B(depth_limit), AL);
    AT(D1D5) MOV(AL, 0);
    AT(D1D7) XOR(BP, BP);
    AT(D1D9) CALL(9D0B, D1DC);  // think
    // No move left (every one excluded): nothing to play.
    CMP(W(root_move_count), 0);
    JE(D20A);
    TEST(B(engine_mode_flags), 0x10);
LABEL(D1E1)
    JE(D1E8);
LABEL(D1E3)
    CALL(D35D, D1E6);  // exclude_root_move
    JMP(D1C6);
LABEL(D1E8)
    CMP(W(excluded_root_count), 0);
LABEL(D1ED)
    JNE(D1FD);
LABEL(D1EF)
    TEST(B(option_flags), 0x20);
LABEL(D1F4)
    JE(D1FD);
LABEL(D1F6)
    PUSH(AX);
LABEL(D1F7)
    PUSH(CX);
    AT(D1F8) CALL(7A64, D1FB);  // update_position_memory
    POP(CX);
LABEL(D1FC)
    POP(AX);
LABEL(D1FD)
    CALL(AA33, D200);  // play_game_move
    JB(D20A);
LABEL(D202)
    CALL(AA8A, D205);  // set_game_ply_mark
    CALL(D309, D208);  // charge_time
    CLC();
LABEL(D209)
    RET();
LABEL(D20A)
    STC();
    AT(D20B) RET();
END_BLOCK

// play_engine_move_cancellable: AL = 0 played, 1 still cancelled, 2 book
// move available, 3 refused.
BLOCK(D20C, D20F, D211, D214, D21A, D22F, D234, D23B, D23F, D246, D24B, D24D, D250, D252, D255,
      D258, D25C)
    CALL(D13C, D20F);  // book_probe_entry
    JB(D21A);
LABEL(D211)
    CALL(C85C, D214);  // book_pick_move
    MOV(CL, 0);
    AT(D216) MOV(AL, 2);
    AT(D218) CLC();
    AT(D219) RET();
LABEL(D21A)
    MOV(W(excluded_root_count), 0);
    AT(D220) MOV(CH, B(side_to_move_byte));
    AT(D224) MOV(AL, B(search_setting));
    AT(D227) MOV(B(depth_limit), AL);
    AT(D22A) XOR(BP, BP);
    AT(D22C) CALL(D2AD, D22F);  // start_clock
    MOV(AL, 2);
    AT(D231) CALL(9D0B, D234);  // think
    TEST(B(engine_stop_bits), 0x02);
    AT(D239) JE(D23F);
LABEL(D23B)
    MOV(AL, 1);
    AT(D23D) CLC();
    AT(D23E) RET();
LABEL(D23F)
    TEST(B(option_flags), 0x20);
    AT(D244) JE(D24D);
LABEL(D246)
    PUSH(AX);
    AT(D247) PUSH(CX);
    AT(D248) CALL(7A64, D24B);  // update_position_memory
    POP(CX);
    AT(D24C) POP(AX);
LABEL(D24D)
    CALL(AA33, D250);  // play_game_move
    JB(D25C);
LABEL(D252)
    CALL(AA8A, D255);  // set_game_ply_mark
    CALL(D309, D258);  // charge_time
    MOV(AL, 0);
    AT(D25A) CLC();
    AT(D25B) RET();
LABEL(D25C)
    MOV(AL, 3);
    AT(D25E) RET();
END_BLOCK

// suggest_move: CF = 0 with AX, CL the move (not played).
BLOCK(D25F, D262, D264, D267, D26B, D26E, D284, D28C, D28E)
    CALL(D13C, D262);  // book_probe_entry
    JB(D26B);
LABEL(D264)
    CALL(C85C, D267);  // book_pick_move
    MOV(CL, 0);
    AT(D269) CLC();
    AT(D26A) RET();
LABEL(D26B)
    CALL(D2AD, D26E);  // start_clock
    MOV(B(depth_limit), 2);
    AT(D273) MOV(CH, B(side_to_move_byte));
    AT(D277) MOV(W(excluded_root_count), 0);
    AT(D27D) MOV(AL, 1);
    AT(D27F) XOR(BP, BP);
    AT(D281) CALL(9D0B, D284);  // think
    MOV(BX, W(root_move_count));
    AT(D288) OR(BX, BX);
    AT(D28A) JE(D28E);
LABEL(D28C)
    CLC();
    AT(D28D) RET();
LABEL(D28E)
    STC();
    AT(D28F) RET();
END_BLOCK
