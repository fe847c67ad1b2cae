// The evaluation state a search starts from: the table area and settings
// rebuilt from the board, the score base of ply 0, the piece values by
// material balance and the optional external table.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// prepare_eval_tables: settings cleared, table area cleared, material
// counted, low material and null-move settings, signature and routine of
// ply 0; the tables of the king, bishop and knight ending or of both sides;
// the score base of ply 0 and the king squares; the pawn-pair tables with
// their wing bonuses.
BLOCK(9655, 9658, 966A, 9682, 9717, 971A, 9731, 973C, 9744, 974C, 9754, 975C, 975F, 976C,
      9771, 9774, 9777, 977A, 9783, 978B, 9795, 979E, 97A7, 97AD, 97BF, 97C5, 97CE, 97D9,
      97DF, 97E4, 97F6, 97FC, 9805, 980B, 9816, 981C, 9822, 9827, 9839, 983F, 9848, 9853,
      9859, 985E, 9870, 9876, 987F, 9885, 9890, 9896, 989C, 98A1)
    MOV(BX, 0x000E);
LOOP_HEAD(9658)
    MOV(B(BX + king_shelter_masks - 1), BH);  // 0F69h down to 0F5Ch
    DEC(BX);
    JNE(9658);
    AT(965F) MOV(B(null_move_reduction), 3);
    AT(9664) XOR(EAX, EAX);
    MOV(BX, piece_square_scores_end - piece_square_scores - 4);  // 500h words as doublewords
LOOP_HEAD(966A)
    MOV(D(BX + piece_square_scores), EAX);
    SUB(BX, 4);
    JNS(966A);
    AT(9674) XOR(CL, CL);
    BTR(ECX, 31);
    AT(967B) XOR(DX, DX);
    XOR(DI, DI);
    MOV(SI, board_a1);
    // Material: every piece on the board, border words and empty squares
    // passed over.
LOOP_HEAD(9682)
    MOV(BX, W(SI));
    TEST(BX, BX);
    JLE(96A3);
    AT(9688) ADD(AL, B(BX + piece_material_bytes));
    AT(968C) OR(CL, B(BX + piece_eval_flags));
    AT(9690) SUB(DI, W(BX + material_signature_table));
    AT(9694) ADD(DX, W(BX + piece_eval_counters));
    AT(9698) AND(BL, 0x0F);
    CMP(BL, 0x0A);  // a rook of either colour
    JNE(96A3);
    AT(96A0) ADD(AH, 8);
LABEL(96A3)
    ADD(SI, 2);
    CMP(SI, board_h8);
    JBE(9682);
    AT(96AC) MOV(B(rook_count_weight), AH);
    AT(96B0) MOV(W(ply_material_signature), DI);
    AT(96B4) MOV(BX, DI);
    XOR(BH, BH);
    SHL(BX, 1);
    MOV(BX, W(BX + eval_routine_table));
    AT(96BE) MOV(W(ply_eval_routine), BX);
    AT(96C2) MOV(W(material_balance_counts), DX);
    AT(96C6) CMP(AL, 0x38);
    JAE(96D4);
    AT(96CA) BTS(ECX, 31);
    AT(96CF) MOV(B(null_move_reduction), 2);
LABEL(96D4)
    MOV(B(data_0F10), CL);
    AT(96D8) SUB(AL, 0x38);  // below 38h or B8h and above: sign set
    JNS(96F4);
    AT(96DC) MOV(AL, CL);
    AND(AL, 0x0F);
    CMP(AL, 0x0F);  // a minor and a major piece on each side
    MOV(AX, 0xFFD0);
    JE(96EF);
    AT(96E7) MOV(AX, 0xF000);
    AT(96EA) MOV(B(null_move_reduction), 0xF6);
LABEL(96EF)
    MOV(W(null_move_score_term), AX);
    AT(96F2) JMP(96FA);
LABEL(96F4)
    MOV(W(data_0F66), 0xFFE8);
LABEL(96FA)
    MOV(AX, W(ply_material_signature));
    AT(96FD) MOV(BP, king_table + black_table);
    MOV(SI, piece_slot_squares + white_first_slot + 2);
    CMP(AX, kbn_white_signature);
    JE(9713);
    AT(9708) MOV(BP, king_table);
    MOV(SI, piece_slot_squares + black_first_slot + 2);
    CMP(AX, kbn_black_signature);
    JNE(976E);
    // King, bishop and knight against the bare king: BP is the bare king's
    // table, SI the slot of the strong side's bishop. The lists are rebuilt
    // first (a capture since the last rebuild leaves its slot 0), the file
    // masks cleared and rebuilt from a board without pawns and rooks.
LABEL(9713)
    PUSH(SI);
    CALL(7DD4, 9717);  // build_piece_lists
    CALL(9A90, 971A);  // rebuild_file_masks
    POP(SI);
    MOV(AX, W(SI));
    AT(971D) MOV(AH, AL);
    SHR(AH, 4);
    XOR(AL, AH);  // bit 1: file + rank odd
    MOV(BX, lone_king_source);
    TEST(AL, 0x02);
    JE(972E);
    AT(972B) MOV(BX, lone_king_source_other);
LABEL(972E)
    CALL(9AD5, 9731);
    XOR(BP, black_table);  // the strong king's table
    MOV(SI, kbn_source);
    MOV(BX, SI);
    CALL(9AD5, 973C);
    MOV(BP, knight_table);
    MOV(BX, SI);
    CALL(9AD5, 9744);
    MOV(BP, bishop_table);
    MOV(BX, SI);
    CALL(9AD5, 974C);
    MOV(BP, knight_table + black_table);
    MOV(BX, SI);
    CALL(9AD5, 9754);
    MOV(BP, bishop_table + black_table);
    MOV(BX, SI);
    CALL(9AD5, 975C);
    CALL(9C46, 975F);  // add_king_zone_to_king_table
    MOV(DI, W(piece_slot_squares + white_first_slot));
    AT(9763) MOV(BP, king_table + black_table);
    MOV(BX, king_king_pattern);
    CALL(9B8F, 976C);
    JMP(977A);
    // Both sides' tables: Black's built on the mirrored board into the
    // left halves, exchanged into the right halves, then White's.
LABEL(976E)
    CALL(9A15, 9771);  // flip_position
    CALL(98D9, 9774);  // build_side_tables
    CALL(99DA, 9777);  // flip_position_and_tables
    CALL(98D9, 977A);
    // Score base of ply 0: the side to move's pieces, negated, then the
    // other side's; a multiple of 8.
    MOV(SI, 0x8000);
    XOR(CH, 0x30);
    CALL(99A5, 9783);  // sum_side_pieces
    NEG(SI);
    XOR(CH, 0x30);
    CALL(99A5, 978B);
    AND(SI, 0xFFF8);
    AT(978E) MOV(W(ply_score_base), SI);
    // The kings' handlers of the sum leave the last king summed in
    // king_squares: the side to move's king first again.
    AT(9792) CALL(7DC2, 9795);  // load_king_squares
    MOV(BP, pair_table_blocked);
    MOV(BX, pair_source_blocked);
    CALL(9AD5, 979E);
    MOV(BP, pair_table_towards_h);
    MOV(BX, pair_source_towards_h);
    CALL(9AD5, 97A7);  // BX runs on to the next source
    MOV(BP, pair_table_towards_a);
    CALL(9AD5, 97AD);
    // Wing bonuses of the kings: black king on g or h.
    TEST(B(data_0F5A), 0x04);
    JE(97E4);
    AT(97B4) MOV(AL, 5);
    MOV(BP, pair_table_towards_h);
    MOV(SI, 0x020A);  // f1
    CALL(9B1B, 97BF);  // add_file_bonus
    MOV(SI, 0x020C);  // g1
    CALL(9B1B, 97C5);
    MOV(BP, pair_table_towards_a);
    MOV(SI, 0x020E);  // h1
    CALL(9B1B, 97CE);
    MOV(AL, 0xFB);
    MOV(BP, pair_table_blocked);
    MOV(SI, 0x020C);
    CALL(9B1B, 97D9);
    MOV(SI, 0x020E);
    CALL(9B1B, 97DF);
    CALL_DATA(9AF8, 97E2, 97E4);  // add_square_bonus_inline
    // Black king on a, b or c.
    TEST(B(data_0F5A), 0x08);
    JE(9827);
    AT(97EB) MOV(AL, 5);
    MOV(BP, pair_table_towards_h);
    MOV(SI, 0x0200);  // a1
    CALL(9B1B, 97F6);
    MOV(SI, 0x0202);  // b1
    CALL(9B1B, 97FC);
    MOV(BP, pair_table_towards_a);
    MOV(SI, 0x0202);
    CALL(9B1B, 9805);
    MOV(SI, 0x0204);  // c1
    CALL(9B1B, 980B);
    MOV(AL, 0xFB);
    MOV(BP, pair_table_blocked);
    MOV(SI, 0x0200);
    CALL(9B1B, 9816);
    MOV(SI, 0x0202);
    CALL(9B1B, 981C);
    MOV(SI, 0x0204);
    CALL(9B1B, 9822);
    CALL_DATA(9AF8, 9825, 9827);
    // White king on g or h.
    TEST(B(data_0F5A), 0x01);
    JE(985E);
    AT(982E) MOV(AL, 0xFB);
    MOV(BP, pair_table_towards_h);
    MOV(SI, 0x020A);
    CALL(9B1B, 9839);
    MOV(SI, 0x020C);
    CALL(9B1B, 983F);
    MOV(BP, pair_table_towards_a);
    MOV(SI, 0x020E);
    CALL(9B1B, 9848);
    MOV(AL, 5);
    MOV(BP, pair_table_blocked);
    MOV(SI, 0x020C);
    CALL(9B1B, 9853);
    MOV(SI, 0x020E);
    CALL(9B1B, 9859);
    CALL_DATA(9AF8, 985C, 985E);
    // White king on a, b or c.
    TEST(B(data_0F5A), 0x02);
    JE(98A1);
    AT(9865) MOV(AL, 0xFB);
    MOV(BP, pair_table_towards_h);
    MOV(SI, 0x0200);
    CALL(9B1B, 9870);
    MOV(SI, 0x0202);
    CALL(9B1B, 9876);
    MOV(BP, pair_table_towards_a);
    MOV(SI, 0x0202);
    CALL(9B1B, 987F);
    MOV(SI, 0x0204);
    CALL(9B1B, 9885);
    MOV(AL, 5);
    MOV(BP, pair_table_blocked);
    MOV(SI, 0x0200);
    CALL(9B1B, 9890);
    MOV(SI, 0x0202);
    CALL(9B1B, 9896);
    MOV(SI, 0x0204);
    CALL(9B1B, 989C);
    CALL_DATA(9AF8, 989F, 98A1);
    XOR(BP, BP);
    RET();
END_BLOCK

// add_piece_values_to_tables: the row of piece values that the material
// balance picks, added to all 64 squares of each piece's table.
BLOCK(98A4, 98B8, 98C3)
    MOV(AX, W(material_balance_counts));
    AT(98A7) XOR(SI, SI);
    CMP(AL, AH);
    JE(98B5);
    AT(98AD) MOV(SI, value_row_white_ahead);
    JA(98B5);
    AT(98B2) MOV(SI, value_row_black_ahead);
LABEL(98B5)
    MOV(BX, 0x0016);
LOOP_HEAD(98B8)
    MOV(BP, W(BX + piece_table_bases));
    AT(98BC) MOV(AX, W(BX + SI + piece_value_rows));
    AT(98C0) MOV(DI, board_h8);
LOOP_HEAD(98C3)
    ADD(W_SS(BP + DI), AX);
    SUB(DI, 2);
    AND(DI, 0xFEEE);  // from file a to file h of the row below
    CMP(DI, board_a1);
    JAE(98C3);
    AT(98D2) DEC(BX);
    DEC(BX);
    JNS(98B8);
    AT(98D6) XOR(BP, BP);
    RET();
END_BLOCK

// sum_side_pieces: for each piece of the colour in CH, its material word
// and half its take-away handler's term; the handler's file-mask bit is
// put back.
BLOCK(99A5, 99A8, 99BB)
    MOV(DI, board_a1);
LOOP_HEAD(99A8)
    TEST(B(DI), CH);  // empty, the other colour or a border word: passed over
    JLE(99D1);
    AT(99AC) MOV(BX, W(DI));
    ADD(SI, W(BX + piece_material_values));
    AT(99B2) MOV(CL, 0x30);
    MOV(AX, 0);
    CALL_IND(W(BX + take_away_dispatch), 99BB);
    SAR(AX, 1);
    ADD(SI, AX);
    MOV(BX, W(BX + pawn_mask_base));
    AT(99C3) TEST(BX, BX);
    JLE(99D1);
    AT(99C7) ADD(BX, W(DI + square_file_table));
    AT(99CB) MOV(AL, B(DI + square_rank_bit));
    AT(99CF) XOR(B(BX), AL);
LABEL(99D1)
    INC(DI);
    INC(DI);
    CMP(DI, board_h8);
    JBE(99A8);
    AT(99D9) RET();
END_BLOCK

// apply_external_eval_table: twelve 64-byte blocks from the far pointer
// into the tables of the list at 5E18h when a segment is set; then the
// null-move reduction with search_parameter.
BLOCK(9BEE, 9BFD, 9C04, 9C11)
    MOV(AX, W(external_table_pointer + 2));
    OR(AX, AX);
    JE(9C23);
    AT(9BF5) MOV(ES, AX);
    MOV(DI, W(external_table_pointer));
    AT(9BFB) XOR(BX, BX);
LOOP_HEAD(9BFD)
    MOV(BP, W(BX + external_table_bases));
    AT(9C01) MOV(SI, board_a1);
LOOP_HEAD(9C04)
    TEST(SI, 0x0010);
    JNE(9C11);
    AT(9C0A) MOV(AL, B_ES(DI));
    INC(DI);
    CALL(9B0F, 9C11);  // add_square_bonus
    ADD(SI, 2);
    CMP(SI, board_h8);
    JBE(9C04);
    AT(9C1A) INC(BX);
    INC(BX);
    CMP(BL, 0x18);
    JB(9BFD);
    AT(9C21) XOR(BP, BP);
LABEL(9C23)
    MOV(AL, B(search_parameter));
    OR(AL, AL);
    JE(9C34);
    AT(9C2A) SUB(AL, 2);
    ADD(AL, B(null_move_reduction));
    AT(9C30) JNS(9C34);
    XOR(AL, AL);
LABEL(9C34)
    MOV(B(null_move_reduction), AL);
    AT(9C37) RET();
END_BLOCK
