// make_move and unmake_move. make_move plays the move with the piece
// handlers of make_dispatch_tables carrying the score in AX and the key in
// EDX, writes the child's fields and jumps into the evaluation routine,
// whose tail returns to make_move's caller with the check result. CL may
// gain bit 7 there: the promotion put entries mark a promotion with it.
// unmake_move takes the move back on the board, the piece lists and the
// file masks.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// make_move: the mover leaves SI (SI and DI exchanged for its handler) and
// arrives on DI with the score in the child's sign; then the capture path
// or the quiet path. A capture that promotes (CL bit 7 set by the put)
// takes the promoted piece and the pawn out of the signature at 946C, as
// the promotion path does.
BLOCK(91D8, 91EF, 91FA, 9207, 921A, 9244)
    MOV(AX, W_SS(BP + ply_score_base));
    MOV(EDX, D_SS(BP + position_key));
    AT(91E1) XOR(BX, BX);
    XCHG(BX, W(SI));
    MOV(W_SS(BP + ply_moved_piece), BX);
    XCHG(SI, DI);
    CALL_IND(W(BX + take_away_dispatch), 91EF);
    XCHG(SI, DI);
    NEG(AX);
    SUB(AX, 0x10);
    CALL_IND(W(BX + put_dispatch), 91FA);
    MOV(W(DI), BX);
    MOV(BL, CL);
    AND(BL, 0x3E);
    JE(9244);
    // Capture path.
    AT(9203) CALL_IND(W(BX + capture_handler_dispatch), 9207);
    MOV(D_SS(BP + position_key + 4), EDX);
    MOV(BX, W(BX + material_signature_table));
    ADD(BX, W_SS(BP + ply_material_signature));
    OR(CL, CL);
    JS(946C);
LOOP_HEAD(921A)
    MOV(W_SS(BP + ply_material_signature + 4), BX);
    XOR(BH, BH);
    ADD(BX, BX);
    MOV(DX, W(BX + eval_routine_table));
    MOV(W_SS(BP + ply_eval_routine + 4), DX);
    AT(922A) MOV(BX, W(SI + square_slot_map));  // the mover's slot to DI
    MOV(W(BX + piece_slot_squares), DI);
    XCHG(BX, W(DI + square_slot_map));  // the captured piece's slot
    MOV(W_SS(BP + ply_captured_slot), BX);
    SUB(W(BX + piece_slot_squares), DI);  // its square word, DI, becomes 0
    MOV(W_SS(BP + ply_score_base + 4), AX);
    JMP_IND(DX);
// Quiet path; the moves with a special flag go on at 926A.
LABEL(9244)
    MOV(BX, W(SI + square_slot_map));
    MOV(W(DI + square_slot_map), BX);
    MOV(W(BX + piece_slot_squares), DI);
    TEST(CL, 0xC1);
    JNE_OUT(926A);
    FALL_INTO(9255);
// A capture that promotes: minus the promoted piece's word and the pawn.
LABEL(946C)
    PUSH(SI);
    MOV(SI, W(DI));
    SUB(BX, W(SI + material_signature_table));
    POP(SI);
    DEC(BH);
    TEST(CH, 0x20);
    JNE(947E);
    SUB(BH, 0x0F);
LABEL(947E)
    JMP(921A);
END_BLOCK

// make_move_finish: key and score base of the child, the parent's routine
// and signature copied as one doubleword, and the jump into that routine.
BLOCK(9255)
    MOV(D_SS(BP + position_key + 4), EDX);
    MOV(W_SS(BP + ply_score_base + 4), AX);
    MOV(EBX, D_SS(BP + ply_eval_routine));
    MOV(D_SS(BP + ply_eval_routine + 4), EBX);
    JMP_IND(BX);
END_BLOCK

// The special moves: promotion (CL bit 7, from the TEST at 9250), castling
// (01h), the double step (41h, a quiet move) and en passant (40h).
BLOCK(926A, 9273, 928E, 9293, 92BB, 92BD, 92EE, 9301, 930C, 9320, 9330, 933B, 934F)
    JS(92BD);
    CMP(CL, 0x40);
    JB(92EE);
    JA_OUT(9255);
// En passant: the pawn on the last move's square is taken off first; the
// move is evaluated with the parent's routine, then the child gets the
// reduced signature and its routine, and the line from the other king
// through the emptied square is tested.
LABEL(9273)
    PUSH(DI);
    MOV(DI, W_SS(BP + ply_last_move_squares + 2));
    MOV(BX, W(DI + square_slot_map));
    MOV(W(BX + piece_slot_squares), 0);
    MOV(W_SS(BP + ply_captured_slot), BX);
    XOR(BX, BX);
    XCHG(BX, W(DI));
    CALL_IND(W(BX + capture_handler_dispatch), 928E);
    POP(DI);
    PUSH(BX);
    CALL(9255, 9293);  // make_move_finish
    POP(BX);
    MOV(BX, W(BX + material_signature_table));
    ADD(BX, W_SS(BP + ply_material_signature));
    MOV(W_SS(BP + ply_material_signature + 4), BX);
    XOR(BH, BH);
    ADD(BX, BX);
    MOV(BX, W(BX + eval_routine_table));
    MOV(W_SS(BP + ply_eval_routine + 4), BX);
    PUSH(SI);
    MOV(SI, W_SS(BP + ply_last_move_squares + 2));
    MOV(BP, attack_vector_table);
    SUB(BP, W(king_squares + 2));
    CALL(8D43, 92BB);  // test_discovered_check
    POP(SI);
    RET();
// Promotion: the promoted piece placed by the put comes out of the
// signature, and the pawn: 0100h for White, 1000h for Black.
LABEL(92BD)
    MOV(D_SS(BP + position_key + 4), EDX);
    MOV(BX, W(DI));
    MOV(BX, W(BX + material_signature_table));
    NEG(BX);
    ADD(BX, W_SS(BP + ply_material_signature));
    DEC(BH);
    TEST(CH, 0x20);
    JNE(92D8);
    SUB(BH, 0x0F);
LABEL(92D8)
    MOV(W_SS(BP + ply_material_signature + 4), BX);
    XOR(BH, BH);
    ADD(BX, BX);
    MOV(DX, W(BX + eval_routine_table));
    MOV(W_SS(BP + ply_eval_routine + 4), DX);
    MOV(W_SS(BP + ply_score_base + 4), AX);
    JMP_IND(DX);
// Castling: the rook's take-away in the parent's sign (AX negated around
// it), its put in the child's, then 18h. The evaluation runs with SI and DI
// on the rook's squares, so its check test sees the rook.
LABEL(92EE)
    PUSH(SI);
    PUSH(DI);
    CMP(DI, SI);
    JB(9323);
    ADD(DI, 2);  // the h-side: rook from h to f
    MOV(SI, DI);
    MOV(BX, W(DI));
    NEG(AX);
    CALL_IND(W(BX + take_away_dispatch), 9301);
    NEG(AX);
    MOV(B(DI), BH);
    SUB(DI, 4);
    CALL_IND(W(BX + put_dispatch), 930C);
    MOV(W(DI), BX);
    MOV(BX, W(DI + square_slot_map + 4));
    MOV(W(DI + square_slot_map), BX);
    MOV(W(BX + piece_slot_squares), DI);
    ADD(AX, 0x18);
    CALL(9255, 9320);  // make_move_finish
    POP(DI);
    POP(SI);
    RET();
LABEL(9323)
    SUB(DI, 4);  // the a-side: rook from a to d
    MOV(SI, DI);
    MOV(BX, W(DI));
    NEG(AX);
    CALL_IND(W(BX + take_away_dispatch), 9330);
    NEG(AX);
    MOV(B(DI), BH);
    ADD(DI, 6);
    CALL_IND(W(BX + put_dispatch), 933B);
    MOV(W(DI), BX);
    MOV(BX, W(DI + square_slot_map - 6));
    MOV(W(DI + square_slot_map), BX);
    MOV(W(BX + piece_slot_squares), DI);
    ADD(AX, 0x18);
    CALL(9255, 934F);  // make_move_finish
    POP(DI);
    POP(SI);
    RET();
END_BLOCK

// restore_en_passant_pawn: the pawn taken en passant back on the last
// move's square with its slot and file-mask bit; 9384 is the non-capture
// tail of unmake_move.
BLOCK(9352, 9384, 9389)
    PUSH(DI);
    MOV(DI, W_SS(BP + ply_last_move_squares + 2));
    MOV(BX, W_SS(BP + ply_captured_slot));
    MOV(W(DI + square_slot_map), BX);
    MOV(W(BX + piece_slot_squares), DI);
    MOV(BL, CH);
    AND(BL, 0x30);
    OR(BL, 0x02);
    MOV(B(DI), BL);
    MOV(BX, W(BX + pawn_mask_base));
    ADD(BX, W(DI + square_file_table));
    MOV(DL, B(DI + square_rank_bit));
    XOR(B(BX), DL);
    POP(DI);
    RET();
LABEL(9384)
    CMP(CL, 0x40);
    JE(9352);
LABEL(9389)
    RET();
END_BLOCK

// unmake_move: the mover back on SI with its slot, the file-mask bits of
// the mover (on SI) and of the piece on DI (which a promotion changed),
// then the captured piece, the king square or the castled rook. CL may
// carry the promotion bit or not.
BLOCK(9390, 93D3, 93FB)
    MOV(BX, W(DI + square_slot_map));
    MOV(W(SI + square_slot_map), BX);
    MOV(W(BX + piece_slot_squares), SI);
    MOV(BX, W_SS(BP + ply_moved_piece));
    MOV(W(SI), BX);
    MOV(BX, W(BX + pawn_mask_base));
    OR(BX, BX);
    JE(93F2);
    JS(93FC);
    AT(93AC) ADD(BX, W(SI + square_file_table));
    MOV(DL, B(SI + square_rank_bit));
    XOR(B(BX), DL);
    AT(93B6) MOV(BX, W(DI));
    MOV(BX, W(BX + pawn_mask_base));
    OR(BX, BX);
    JLE(93F2);
    AT(93C0) ADD(BX, W(DI + square_file_table));
    MOV(DL, B(DI + square_rank_bit));
    XOR(B(BX), DL);
    AT(93CA) MOV(BL, CL);
    AND(BX, 0x3E);
    MOV(W(DI), BX);
    JE_OUT(9384);
// The captured piece back on DI.
LOOP_HEAD(93D3)
    MOV(BX, W(BX + pawn_mask_base));
    OR(BX, BX);
    JLE(93E5);
    AT(93DB) ADD(BX, W(DI + square_file_table));
    MOV(DL, B(DI + square_rank_bit));
    XOR(B(BX), DL);
LABEL(93E5)
    MOV(BX, W_SS(BP + ply_captured_slot));
    MOV(W(DI + square_slot_map), BX);
    MOV(W(BX + piece_slot_squares), DI);
    RET();
// A mover without a file mask, or a promoted piece on DI.
LABEL(93F2)
    MOV(BL, CL);
    AND(BX, 0x3E);
    MOV(W(DI), BX);
    JNE(93D3);
LOOP_HEAD(93FB)
    RET();
// The king: its square back; after castling the rook back on its corner.
LABEL(93FC)
    MOV(W(king_squares), SI);
    MOV(BL, CL);
    AND(BX, 0x3E);
    MOV(W(DI), BX);
    JNE(93D3);
    AT(9409) CMP(CL, 0x01);
    JNE(93FB);
    AT(940E) CMP(SI, DI);
    JA(943F);
    AT(9412) SUB(DI, 2);  // the h-side: rook from f back to h
    MOV(BX, W(DI));
    MOV(B(DI), BH);
    ADD(DI, 4);
    MOV(W(DI), BX);
    MOV(BX, W(BX + pawn_mask_base));
    ADD(BX, W(DI + square_file_table));
    MOV(DL, B(DI + square_rank_bit));
    XOR(B(BX), DL);
    XOR(B(BX - 2), DL);
    MOV(BX, W(DI + square_slot_map - 4));
    MOV(W(DI + square_slot_map), BX);
    MOV(W(BX + piece_slot_squares), DI);
    SUB(DI, 2);
    RET();
LABEL(943F)
    ADD(DI, 2);  // the a-side: rook from d back to a
    MOV(BX, W(DI));
    MOV(B(DI), BH);
    SUB(DI, 6);
    MOV(W(DI), BX);
    MOV(BX, W(BX + pawn_mask_base));
    ADD(BX, W(DI + square_file_table));
    MOV(DL, B(DI + square_rank_bit));
    XOR(B(BX), DL);
    XOR(B(BX + 3), DL);
    MOV(BX, W(DI + square_slot_map + 6));
    MOV(W(DI + square_slot_map), BX);
    MOV(W(BX + piece_slot_squares), DI);
    ADD(DI, 4);
    RET();
END_BLOCK
