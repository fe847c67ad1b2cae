// The opening book: the walk over the whole book with the book board
// (book_probe, book_skip_subtree), the weighted random choice among the
// collected moves (book_pick_move), and the book board itself (set-up,
// make, unmake and the plain and colour-mirrored position match).
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// book_probe: CH = colour register, BP = 0. Walks every line of the book on
// the book board and collects the moves of each place where the current
// position stands, plainly or colour-mirrored, into root_move_list. CF = 0
// when a candidate of attribute 0, 1 or 3 exists; BP = 0, BX = count, CX kept.
BLOCK(C567, C584, C586, C58D, C591, C5B2, C5B7, C5B9, C5E9, C5F0)
    PUSH(CX);
    AT(C568) XOR(AX, AX);
    AT(C56A) MOV(W(book_saved_sp), SP);
    AT(C56E) MOV(W(root_move_count), AX);
    AT(C571) MOV(W(root_move_index), AX);  // the attribute set
    AT(C574) TEST(B(option_flags), 0x01);
    AT(C579) JE(C5F0);  // book off
    AT(C57B) MOV(CX, W(book_length));
    AT(C57F) JCXZ(C5F0);  // no book
    AT(C581) CALL(C63E, C584);  // book_init_boards: CL = 3Ch, ES:SI = book
    JMP(C5B4);                  // the start position is compared first
LOOP_HEAD(C586)  // climb: take back the move of the level below
    DEC(BP);
    AT(C587) DEC(BP);
    AT(C588) JS(C5F0);
    AT(C58A) CALL(C74C, C58D);  // book_unmake_move: AX = that level's word
    TEST(AL, book_last_sibling);
    AT(C58F) JNE(C586);
LOOP_HEAD(C591)  // the next word at this level
    MOV(AX, W_ES(SI));
    AT(C594) MOV(W_SS(BP + book_line_words), AX);
    AT(C598) INC(SI);
    AT(C599) INC(SI);
    AT(C59A) JNS(C5A5);
    AT(C59C) MOV(DX, ES);  // SI reached 8000h: on into the next 32 KB
    AT(C59E) ADD(DH, 0x08);
    AT(C5A1) MOV(ES, DX);
    AT(C5A3) XOR(SI, SI);  // SI is 8000h here
LABEL(C5A5)
    TEST(AL, book_leaf);
    AT(C5A7) JE(C5AF);
    AT(C5A9) TEST(AL, book_last_sibling);  // a leaf is never played
    AT(C5AB) JE(C591);
    AT(C5AD) JMP(C586);
LABEL(C5AF)
    CALL(C6C7, C5B2);  // book_make_move
    INC(BP);
    AT(C5B3) INC(BP);
LABEL(C5B4)
    CALL(C7DE, C5B7);  // book_match_position
    JB(C591);
LOOP_HEAD(C5B9)  // a match: the moves of this position follow at ES:SI
    MOV(AX, W_ES(SI));
    AT(C5BC) MOV(BX, W(root_move_count));
    AT(C5C0) AND(AX, book_square_pair);
    AT(C5C3) XOR(AX, W(book_move_mask));
    AT(C5C7) MOV(W(BX + root_move_words), AX);
    AT(C5CB) MOV(AX, W_ES(SI));
    AT(C5CE) ROL(AX, 2);
    AT(C5D1) AND(AX, 3);  // the attribute
    AT(C5D4) BTS_MEM(W, root_move_index, AX);
    AT(C5D9) MOV(W(BX + root_move_scores), AX);
    AT(C5DD) MOV(B(BX + root_move_attributes), AH);  // AH is 0
    AT(C5E1) ADD(W(root_move_count), 2);
    AT(C5E6) CALL(C605, C5E9);  // book_skip_subtree: AX = the word again
    TEST(AL, book_last_sibling);
    AT(C5EB) JE(C5B9);
    AT(C5ED) JMP(C586);
LABEL(C5F0)  // exit, also where the skip's abandon comes
    POP(CX);
    AT(C5F1) MOV(BX, W(root_move_count));
    AT(C5F5) XOR(BP, BP);
    AT(C5F7) TEST(BX, BX);
    AT(C5F9) JE(C602);
    AT(C5FB) TEST(B(root_move_index), 0x0B);  // attribute 2 only: no book move
    AT(C600) JNE(C603);
LABEL(C602)
    STC();
LABEL(C603)
    RET();
END_BLOCK

// book_skip_subtree: ES:SI at a word of level BP; ES:SI behind its whole
// continuation tree, AX = that word, BP as on entry. A line nested past 100
// levels abandons the probe with the candidates collected so far.
BLOCK(C605, C607, C62D)
    MOV(BX, BP);
LOOP_HEAD(C607)
    MOV(AX, W_ES(SI));
    AT(C60A) INC(SI);
    AT(C60B) INC(SI);
    AT(C60C) JNS(C617);
    AT(C60E) MOV(DX, ES);
    AT(C610) ADD(DH, 0x08);
    AT(C613) MOV(ES, DX);
    AT(C615) XOR(SI, SI);  // SI is 8000h here
LABEL(C617)
    TEST(AL, book_leaf);
    AT(C619) JNE(C62D);
    AT(C61B) MOV(W_SS(BP + book_line_words), AX);
    AT(C61F) INC(BP);
    AT(C620) INC(BP);
    AT(C621) CMP(BP, book_skip_limit);
    AT(C625) JB(C607);
    AT(C627) MOV(SP, W(book_saved_sp));
    AT(C62B) JMP_OUT(C5F0);
LOOP_HEAD(C62D)  // climb back to the starting level
    CMP(BP, BX);
    AT(C62F) JBE(C63D);
    AT(C631) TEST(AL, book_last_sibling);
    AT(C633) JE(C607);
    AT(C635) DEC(BP);
    AT(C636) DEC(BP);
    AT(C637) MOV(AX, W_SS(BP + book_line_words));
    AT(C63B) JMP(C62D);
LABEL(C63D)
    RET();
END_BLOCK

// book_init_boards: the start position on the book board, the current
// position and its colour mirror, the mirrored castling byte, the match
// state; CL = 3Ch, ES:SI = the book.
BLOCK(C63E, C641, C691, C694)
    MOV(BX, 7);
LOOP_HEAD(C641)  // file by file, h to a
    MOV(AL, B(BX + book_back_rank));
    AT(C645) MOV(B(BX + book_board), AL);
    AT(C649) MOV(B(BX + book_board + 8), book_pawn);
    AT(C64E) MOV(B(BX + book_board + 16), 0);
    AT(C653) MOV(B(BX + book_board + 24), 0);
    AT(C658) MOV(B(BX + book_board + 32), 0);
    AT(C65D) MOV(B(BX + book_board + 40), 0);
    AT(C662) MOV(B(BX + book_board + 48), book_pawn | book_black);
    AT(C667) OR(AL, book_black);
    AT(C669) MOV(B(BX + book_board + 56), AL);
    AT(C66D) DEC(BX);
    AT(C66E) JNS(C641);
    AT(C670) MOV(CL, all_castling_rights);
    AT(C672) MOV(W(book_start_rights), all_castling_rights);
    // The rights of the colour mirror: a1 (bit 3) with a8 (bit 2), h1 (bit
    // 5) with h8 (bit 4).
    AT(C678) MOV(AL, B(castling_rights));
    AT(C67B) MOV(AH, AL);
    AT(C67D) AND(AL, 0x28);
    AT(C67F) AND(AH, 0x14);
    AT(C682) SHR(AL, 1);
    AT(C684) SHL(AH, 1);
    AT(C686) OR(AL, AH);
    AT(C688) MOV(B(book_mirror_castling), AL);
    AT(C68B) MOV(DI, current_board64);
    AT(C68E) CALL(C8BA, C691);  // board_to_book_board
    MOV(BX, 0x3F);
LOOP_HEAD(C694)  // colours exchanged, ranks mirrored
    MOV(AL, B(BX + current_board64));
    AT(C698) OR(AL, AL);
    AT(C69A) JE(C69E);
    AT(C69C) XOR(AL, book_black);
LABEL(C69E)
    MOV(DI, BX);
    AT(C6A0) XOR(DI, 0x38);
    AT(C6A3) MOV(B(DI + flipped_board64), AL);
    AT(C6A7) DEC(BX);
    AT(C6A8) JNS(C694);
    AT(C6AA) MOV(ES, W(book_segment));
    AT(C6AE) XOR(SI, SI);
    AT(C6B0) MOV(W(book_plain_resume), SI);
    AT(C6B4) MOV(W(book_mirror_resume), SI);
    AT(C6B8) MOV(W(book_line_before), SI);
    AT(C6BC) MOV(B(memory_best_depth), 0);
    AT(C6C1) RET();
END_BLOCK

// book_make_move: AX = book word, BP = level, CL = book rights. Plays the
// move on book_board; CL = the rights after it, kept with the move class
// and the captured code for the unmake. AX kept.
BLOCK(C6C7)
    MOV(DI, AX);
    AT(C6C9) AND(DI, 0x3F);  // from
    AT(C6CC) MOVZX(BX, B(DI + book_board));
    AT(C6D1) MOV(B(DI + book_board), BH);  // the piece taken up
    AT(C6D5) MOV(DH, B(DI + book_from_classes));
    AT(C6D9) AND(DH, B(BX + book_piece_classes));
    AT(C6DD) AND(CL, B(DI + book_castling_masks));
    AT(C6E1) MOV(B_SS(BP + book_level_rights), CL);
    AT(C6E5) MOVZX(DI, AH);
    AT(C6E8) AND(DI, 0x3F);  // to field
    AT(C6EB) AND(DH, B(DI + book_to_classes));  // the move class
    AT(C6EF) TEST(DH, book_class_white_promotion | book_class_black_promotion);
    AT(C6F2) JE(C707);
    AT(C6F4) MOV(BL, DH);  // promotion: the new piece, on the file's last rank
    AT(C6F6) MOV(BL, B(BX + book_promotion_pieces));
    AT(C6FA) CMP(DI, 0x20);
    AT(C6FD) JB(C704);
    AT(C6FF) OR(DI, 0x38);
    AT(C702) JMP(C707);
LABEL(C704)
    AND(DI, 0x07);
LABEL(C707)
    MOV(DL, B(DI + book_board));
    AT(C70B) MOV(B(DI + book_board), BL);
    AT(C70F) CMP(DH, 0x0F);
    AT(C712) JBE(C745);
    AT(C714) TEST(DH, book_class_castling);
    AT(C717) JE(C732);
    // Castling: the rook passes through DL, which the empty king square
    // left at 0.
    AT(C719) TEST(AH, 0x04);
    AT(C71C) JE(C728);
    AT(C71E) XCHG(DL, B(DI + book_board + 1));  // king to the g-file
    AT(C722) XCHG(DL, B(DI + book_board - 1));
    AT(C726) JMP(C745);
LABEL(C728)
    XCHG(DL, B(DI + book_board - 2));  // king to the c-file
    AT(C72C) XCHG(DL, B(DI + book_board + 1));
    AT(C730) JMP(C745);
LABEL(C732)  // a pawn's diagonal step
    OR(DL, DL);
    AT(C734) JNE(C743);
    AT(C736) MOV(BL, B_SS(BP + book_line_before + 1));  // en passant
    AT(C73A) AND(BX, 0x3F);
    AT(C73D) MOV(B(BX + book_board), BH);
    AT(C741) JMP(C745);
LABEL(C743)
    XOR(DH, DH);  // an ordinary capture
LABEL(C745)
    MOV(W_SS(BP + book_saved_dx), DX);
    AT(C749) RET();
END_BLOCK

// book_unmake_move: BP = level. AX = its word; book_board and CL as before.
BLOCK(C74C)
    MOV(AX, W_SS(BP + book_line_words));
    AT(C750) MOVZX(DI, AH);
    AT(C753) AND(DI, 0x3F);
    AT(C756) MOV(BL, B(DI + book_board));
    AT(C75A) MOV(CL, B_SS(BP + book_start_rights));  // the level below's rights
    AT(C75E) MOV(DX, W_SS(BP + book_saved_dx));
    AT(C762) TEST(DH, book_class_white_promotion | book_class_black_promotion);
    AT(C765) JE(C77D);
    AT(C767) CMP(DI, 0x20);
    AT(C76A) JB(C771);
    AT(C76C) OR(DI, 0x38);
    AT(C76F) JMP(C774);
LABEL(C771)
    AND(DI, 0x07);
LABEL(C774)
    MOV(BL, B(DI + book_board));  // a pawn of the promoted piece's colour
    AT(C778) AND(BL, book_black);
    AT(C77B) INC(BL);
LABEL(C77D)
    MOV(B(DI + book_board), DL);
    AT(C781) MOV(DI, AX);
    AT(C783) AND(DI, 0x3F);
    AT(C786) MOV(B(DI + book_board), BL);
    AT(C78A) CMP(DH, 0x0F);
    AT(C78D) JBE(C7BA);
    AT(C78F) TEST(DH, book_class_castling);
    AT(C792) JE(C7AB);
    AT(C794) TEST(AH, 0x04);
    AT(C797) JE(C7A2);
    AT(C799) XCHG(DL, B(DI + book_board + 1));  // the rook back to h
    AT(C79D) XCHG(DL, B(DI + book_board + 3));
    AT(C7A1) RET();
LABEL(C7A2)
    XCHG(DL, B(DI + book_board - 1));  // the rook back to a
    AT(C7A6) XCHG(DL, B(DI + book_board - 4));
    AT(C7AA) RET();
LABEL(C7AB)  // en passant: the pawn beside comes back
    XOR(BL, book_black);
    AT(C7AE) MOVZX(DI, B_SS(BP + book_line_before + 1));
    AT(C7B3) AND(DI, 0x3F);
    AT(C7B6) MOV(B(DI + book_board), BL);
LABEL(C7BA)
    RET();
END_BLOCK

// book_match_position: BP = 2 x moves played, CL = book rights. CF = 0 and
// the move mask set when book_board is the current position, plainly or as
// its colour mirror. Each comparison starts at the word that differed last.
BLOCK(C7DE, C7EF, C82D)
    MOV(BX, W(book_plain_resume));
    AT(C7E2) MOV(DX, W(BX + book_board));
    AT(C7E6) CMP(DX, W(BX + current_board64));
    AT(C7EA) JNE(C81C);
    AT(C7EC) MOV(BX, 0x3E);
LOOP_HEAD(C7EF)
    MOV(DX, W(BX + book_board));
    AT(C7F3) CMP(DX, W(BX + current_board64));
    AT(C7F7) JNE(C818);
    AT(C7F9) DEC(BX);
    AT(C7FA) DEC(BX);
    AT(C7FB) JNS(C7EF);
    AT(C7FD) CMP(CL, B(castling_rights));
    AT(C801) JNE(C81C);
    AT(C803) MOV(DL, B(side_to_move_byte));  // Black to move after an odd count
    AT(C807) SHR(DL, 3);
    AT(C80A) XOR(DX, BP);
    AT(C80C) TEST(DL, 0x02);
    AT(C80F) JNE(C81C);
    AT(C811) MOV(W(book_move_mask), 0);
    AT(C817) RET();
LABEL(C818)
    MOV(W(book_plain_resume), BX);
LABEL(C81C)  // the colour mirror, with the other side to move
    MOV(BX, W(book_mirror_resume));
    AT(C820) MOV(DX, W(BX + book_board));
    AT(C824) CMP(DX, W(BX + flipped_board64));
    AT(C828) JNE(C85A);
    AT(C82A) MOV(BX, 0x3E);
LOOP_HEAD(C82D)
    MOV(DX, W(BX + book_board));
    AT(C831) CMP(DX, W(BX + flipped_board64));
    AT(C835) JNE(C856);
    AT(C837) DEC(BX);
    AT(C838) DEC(BX);
    AT(C839) JNS(C82D);
    AT(C83B) CMP(CL, B(book_mirror_castling));
    AT(C83F) JNE(C85A);
    AT(C841) MOV(DL, B(side_to_move_byte));
    AT(C845) SHR(DL, 3);
    AT(C848) XOR(DX, BP);
    AT(C84A) TEST(DL, 0x02);
    AT(C84D) JE(C85A);
    AT(C84F) MOV(W(book_move_mask), book_mirror_mask);
    AT(C855) RET();
LABEL(C856)
    MOV(B(book_mirror_resume), BL);
LABEL(C85A)
    STC();
    AT(C85B) RET();
END_BLOCK

// book_pick_move: one of the last probe's candidates, at random by the low
// word of the BIOS tick count, weighted 2(n - i) towards the first. AX =
// the move, CL = 0, ZF = 1 when AX is 0.
BLOCK(C85C, C890, C893)
    MOV(AX, W(engine_stop_bits));  // AH = engine_mode_flags
    AT(C85F) MOV(AL, B(root_move_index));
    AT(C862) MOV(DI, 2);
    AT(C865) AND(AL, 0x0B);  // attribute 2 is never chosen
    AT(C867) JE(C8B0);
    AT(C869) SHL(AH, 2);  // bit 6 into the carry, bit 5 into the sign
    AT(C86C) JAE(C874);
    AT(C86E) TEST(AL, 0x08);
    AT(C870) JE(C874);
    AT(C872) MOV(AL, 0x08);  // only attribute 3
LABEL(C874)
    OR(AH, AH);
    AT(C876) JS(C87E);
    AT(C878) TEST(AL, 0x01);
    AT(C87A) JE(C87E);
    AT(C87C) MOV(AL, 0x01);  // only attribute 0
LABEL(C87E)
    MOV(B(root_move_index), AL);  // the allowed set
    AT(C881) MOV(CL, AL);
    AT(C883) PUSH(0);
    AT(C885) POP(ES);
    AT(C886) MOV(AX, W_ES(bios_tick_count));
    AT(C88A) MOV(SI, W(root_move_count));
    AT(C88E) INC(SI);
    AT(C88F) INC(SI);
LOOP_HEAD(C890)  // round the list again from the first candidate
    MOV(DI, 2);
LOOP_HEAD(C893)
    MOV(DX, SI);
    AT(C895) SUB(DX, DI);  // the weight 2(n - i)
    AT(C897) MOV(BX, W(DI + root_move_scores - 2));
    AT(C89B) AND(BX, 3);
    AT(C89E) BT(CX, BX);
    AT(C8A1) JAE(C8A7);
    AT(C8A3) SUB(AX, DX);
    AT(C8A5) JB(C8B0);
LABEL(C8A7)
    ADD(DI, 2);
    AT(C8AA) CMP(DI, SI);
    AT(C8AC) JAE(C890);
    AT(C8AE) JMP(C893);
LABEL(C8B0)
    MOV(AX, W(DI + root_move_words - 2));
    AT(C8B4) AND(AX, book_square_pair);
    AT(C8B7) MOV(CL, 0);
    AT(C8B9) RET();
END_BLOCK

// board_to_book_board: DI = destination; the 64 squares in book codes, the
// border words skipped. DI advanced by 64, SI = 2F0h.
BLOCK(C8BA, C8BD)
    MOV(SI, board_a1);
LOOP_HEAD(C8BD)
    MOV(BX, W(SI));
    AT(C8BF) TEST(BX, BX);
    AT(C8C1) JS(C8CE);  // border word
    AT(C8C3) JE(C8CB);  // empty: 0
    AT(C8C5) SHR(BX, 1);
    AT(C8C7) MOV(BL, B(BX + book_code_table));
LABEL(C8CB)
    MOV(B(DI), BL);
    AT(C8CD) INC(DI);
LABEL(C8CE)
    INC(SI);
    AT(C8CF) INC(SI);
    AT(C8D0) CMP(SI, board_h8 + 2);
    AT(C8D4) JB(C8BD);
    AT(C8D6) RET();
END_BLOCK
