/*
 * Compares the engine's exported board with the front end's and turns the engine's reported line
 * into move text, only reading the engine's memory. The line is replayed on a local board, so a
 * reported pair is accepted only when the rules code generates it as a legal move there. The text
 * stays terminated at whichever exit is taken, so a line that breaks off still leaves its good
 * beginning.
 */
#include "rules/engine_view.h"

#include <cstring>

#include "engine/layout.h"
#include "host/memory.h"

namespace {

// The front end's piece kind for the low four bits of an engine piece code.
constexpr int8_t engine_kind_by_code[16] = {1, 0, 2, 0, 3, 0, 4, 0, 4, 0, 5, 0, 6, 0, 6, 0};

// Code 0 needs its own test because entry 0 of the table is a pawn. 0x2A takes entry 10, a 5, and
// bit 0x20 makes it -5, a black queen.
int expected_square(uint8_t code) {
    if (code == 0 || (code & 0x0F) == 0x0F)
        return 0;
    int kind = engine_kind_by_code[code & 0x0F];
    return (code & 0x20) ? -kind : kind;
}

// report_square 2 * (10 * rank + file) + 50 as two characters.
void decode_report_square(uint8_t x, char* out) {
    // 78 gives 39 - 25 = 14, so file 4 and rank 1: e2. A byte off the board gives characters that
    // match no legal move.
    int q = x / 2 - 25;
    out[0] = char('a' + q % 10);
    out[1] = char('1' + q / 10);
}

}  // namespace

int engine_board_matches(const rules_board& board) {
    for (int sq = 0; sq < 64; ++sq)
        if (board.squares[sq] != expected_square(ds_byte(uint16_t(layout::mailbox_board + sq))))
            return 0;
    return 1;
}

void build_pv_text(const rules_board& from, char* pv_text) {
    pv_text[0] = '\0';
    rules_board work = from;
    uint32_t line = linear(ds_word(uint16_t(layout::mailbox_pv_pointer + 2)),
                           ds_word(layout::mailbox_pv_pointer));
    size_t length = 0;
    for (int k = 0; k < pv_max_pairs; ++k) {
        uint32_t at = line + 2u * uint32_t(k);
        if (at + 1 >= engine_memory_size)
            return;
        uint8_t a = engine_memory[at], b = engine_memory[at + 1];
        if (a == 0 && b == 0)
            return;
        char wanted[4];
        decode_report_square(a, wanted);
        decode_report_square(b, wanted + 2);
        packed_move legal[rules_legal_capacity];
        int n = rules_generate_legal(work, legal);
        const packed_move* found = nullptr;
        for (int i = 0; i < n; ++i) {
            char text[move_text_capacity];
            format_uci_move(legal[i], text);
            // The pair carries no promotion piece, so a7a8 is read as a7a8q.
            if (std::memcmp(text, wanted, 4) == 0 &&
                (legal[i].promotion == 0 || legal[i].promotion == queen)) {
                found = &legal[i];
                break;
            }
        }
        if (!found)
            return;
        char text[move_text_capacity];
        format_uci_move(*found, text);
        size_t add = std::strlen(text) + (length ? 1 : 0);
        if (length + add >= pv_text_capacity)
            return;
        if (length)
            pv_text[length++] = ' ';
        std::memcpy(pv_text + length, text, std::strlen(text) + 1);
        length += std::strlen(text);
        rules_apply_move(work, *found);
        if (length >= pv_text_stop_length)
            return;
    }
}
