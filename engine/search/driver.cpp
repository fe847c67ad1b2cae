// The search driver: think, called by the commands that search.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// think: the search driver. The root record, the table with the game's
// positions and the position memory, the root list without the excluded
// moves; then one iteration per depth until the depth limit, a single
// move, a mate score, the time threshold or a stop ends the deepening.
BLOCK(9D0B, 9D11, 9D42, 9D45, 9D48, 9D50, 9D53, 9D56)
    MOV(B(engine_stop_bits), AL);
    AT(9D0E) CALL(7F45, 9D11);  // reset_piece_order
    MOV(B(ply_ecx_record + 3), 0x80);
    AT(9D16) MOV(B(ply_ecx_record + 1), CH);
    AT(9D1A) MOV(ECX, D(ply_ecx_record));
    AT(9D1F) MOV(W(memory_best_score), 0x8000);
    AT(9D25) MOV(B(memory_best_depth), 1);
    AT(9D2A) MOV(W(ply_field_19AC), no_move_square);
    AT(9D30) MOV(W(ply_field_19AC + 2), no_move_square);
    AT(9D36) XOR(AX, AX);
    AT(9D38) MOV(W(ply_bounds), AX);
    AT(9D3B) MOV(W(ply_bounds + 4), AX);
    AT(9D3E) CALL_IND(W(hash_access_vectors), 9D42);  // clear the table
    CALL(AFE3, 9D45);  // enter_game_history_in_hash
    CALL(7BA1, 9D48);  // scan_position_memory
    MOV(B(ply_depth), 1);
    AT(9D4D) CALL(9490, 9D50);  // build_legal_move_list
    CALL(D375, 9D53);  // remove_excluded_root_moves
    CALL(7ED4, 9D56);  // sort_root_moves
    MOV(AX, W(score_bias));
    AT(9D59) ADD(W(ply_score_base), AX);
    AT(9D5D) CMP(W(root_move_count), 0);
    AT(9D62) JE_OUT(9DDA);
    AT(9D64) CALL_OUT(7C8D, 9D67);  // fetch_memory_move
END_BLOCK

// The iteration: scores and the squares of the plies' moves cleared, the
// new depth reported, one pass of the root search, the list sorted.
BLOCK(9D67, 9D6A, 9D77, 9D91, 9D94, 9D97, 9D9A, 9DA7, 9DDA)
    MOV(BX, root_move_capacity - 2);
LOOP_HEAD(9D6A)
    MOV(W(BX + root_move_scores), 0);
    AT(9D70) DEC(BX);
    AT(9D71) DEC(BX);
    AT(9D72) JNS(9D6A);
    AT(9D74) MOV(BX, 4 * 63);
LOOP_HEAD(9D77)
    MOV(W(BX + ply_last_move_squares + 4), 0);
    AT(9D7D) SUB(BX, 4);
    AT(9D80) JNS(9D77);
    AT(9D82) MOV(AL, B(ply_depth));
    AT(9D85) DEC(AL);
    AT(9D87) ADD(AL, AL);
    AT(9D89) MOV(AH, 0);
    AT(9D8B) MOV(W(mailbox_seldepth), AX);
    AT(9D8E) CALL(CFCF, 9D91);  // report_depth
    CALL(9E11, 9D94);  // search_root
    CALL(7ED4, 9D97);  // sort_root_moves
    CALL(7F52, 9D9A);  // reorder_piece_lists
    TEST(B(engine_stop_bits), stop_requested);
    AT(9D9F) JNE(9DDA);
    AT(9DA1) MOV(BX, 0x0C);
    AT(9DA4) CALL(D323, 9DA7);  // check_time_threshold
    JB(9DDA);
    AT(9DA9) CMP(W(root_move_count), 2);
    AT(9DAE) JBE(9DDA);
    AT(9DB0) MOV(AL, B(depth_limit));
    AT(9DB3) CMP(AL, B(ply_depth));
    AT(9DB7) JBE(9DDA);
    AT(9DB9) INC(B(ply_depth));
    // A score within 200h of either end: a mate for one side.
    AT(9DBD) MOV(AX, W(ply_bounds + 4));
    AT(9DC0) CMP(AH, mate_score_low >> 8);
    AT(9DC3) JB(9DDA);
    AT(9DC5) CMP(AH, mate_score_high >> 8);
    AT(9DC8) JAE(9DDA);
    // The window: alpha 50h below the score, beta 50h above.
    AT(9DCA) SUB(AX, aspiration_margin);
    AT(9DCD) MOV(W(ply_bounds + 4), AX);
    AT(9DD0) ADD(AX, 2 * aspiration_margin);
    AT(9DD3) NEG(AX);
    AT(9DD5) MOV(W(ply_bounds), AX);
    AT(9DD8) JMP(9D67);
// The move found: entry 0 of the sorted list.
LABEL(9DDA)
    XOR(BX, BX);
    AT(9DDC) MOV(AX, W(BX + root_move_words));
    AT(9DE0) MOV(CL, B(BX + root_move_attributes));
    AT(9DE4) CLC();
    AT(9DE5) RET();
END_BLOCK
