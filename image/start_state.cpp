// The state that the initialisation and a new game leave: the new-game
// board with its piece lists, order lists and counters, the start-position
// snapshot, the start key and the game counters. The engine's own set-up
// is replayed here step by step (the initialisation sets up a new game,
// and the host's first new game sets it up once more), so that every byte
// is what the engine itself would leave.
#include <string>

#include "image/image.h"

using namespace layout;

namespace {

// Works directly on the image: w and b read back what earlier steps wrote, so the calls depend on
// their order. clear_board must come first, since it sets ch, and the piece lists, king squares
// and snapshot all read ch.
struct setup_model {
    engine_image& img;
    // Bit 20h set means White moves, although White's own piece codes carry 10h and Black's 20h.
    uint8_t ch = 0;  // colour register

    uint16_t w(uint16_t o) const { return img.read_word(o); }
    uint8_t b(uint16_t o) { return img.ds()[o]; }

    // Fills the whole area with border words, then cuts the 64 squares out of it. A square lies at
    // board_a1 + 20h * rank + 2 * file, so e4 is 200h + 60h + 8 = 268h.
    void clear_board() {
        for (uint16_t i = 0; i < clear_board_words; ++i)
            img.word(uint16_t(board_squares + 2 * i), off_board_word);
        for (int r = 0; r < 8; ++r)
            for (int f = 0; f < 8; ++f) {
                uint16_t p = uint16_t(board_a1 + 0x20 * r + 2 * f);
                img.word(p, 0);
                img.word(uint16_t(p + square_slot_map), 0);
            }
        for (uint16_t o = 0; o < 0x40; o += 2)
            img.word(o, 0);
        ch = white_to_move;
        img.byte(side_to_move_byte, ch);
        img.word(ply_pointer, 0);
    }

    void setup_initial_position() {
        clear_board();
        for (int i = 0; i < 3; ++i)
            img.word(uint16_t(start_last_move + 2 * i), 0);
        // Only low bytes are written. The high bytes stay 0 from clear_board, which
        // compute_hash_key needs because it uses the whole word as an index.
        for (int f = 0; f < 8; ++f) {
            uint8_t code = b(uint16_t(initial_back_rank + f));
            img.byte(uint16_t(board_a1 + 2 * f), code);
            img.byte(uint16_t(board_a1 + 0x20 + 2 * f), 0x10);
            // The XOR with 30h swaps the colour bits and keeps the piece type: rook 1Ah becomes
            // 2Ah.
            img.byte(uint16_t(board_a1 + 0xE0 + 2 * f), uint8_t(code ^ 0x30));
            img.byte(uint16_t(board_a1 + 0xC0 + 2 * f), 0x20);
        }
        img.byte(option_flags, uint8_t(b(option_flags) | b(book_at_new_game)));
        init_position_state();
    }

    void init_position_state() {
        img.word(ply_ecx_record, 0);
        img.word(ply_last_move_squares, board_a1);
        img.word(ply_last_move_squares + 2, board_a1);
        // The rights must be computed before the snapshot, which stores them.
        compute_castling_rights();
        save_position_snapshot();
        // The snapshot has already run position_state_tail once, copying the previous game_keys
        // into position_key. The second run, after this store, brings the two into agreement.
        img.dword(game_keys, compute_hash_key());
        position_state_tail();
    }

    void position_state_tail() {
        img.dword(position_key, img.read_dword(game_keys));
        // The double word also clears last_irreversible_ply, the word after game_ply.
        img.dword(game_ply, 0);
        // The lists come first: load_king_squares reads the first slot of each colour, and
        // reorder_piece_lists reads the counts.
        build_piece_lists();
        load_king_squares();
        reorder_piece_lists();
    }

    // Packs the 64 squares into bytes, a1 to h8 rank by rank, followed by the side and the rights:
    // 66 bytes in all.
    void save_position_snapshot() {
        uint16_t di = position_snapshot;
        for (int r = 0; r < 8; ++r)
            for (int f = 0; f < 8; ++f)
                img.byte(di++, b(uint16_t(board_a1 + 0x20 * r + 2 * f)));
        img.byte(snapshot_side, ch);
        img.byte(snapshot_castling, b(castling_rights));
        // snapshot_tail
        img.byte(side_to_move_byte, ch);
        img.byte(ply_ecx_record, b(start_last_move + 4));
        // Replaces the a1 pair that init_position_state stored. In a new game start_last_move is
        // zero, so both words end as 0.
        img.word(ply_last_move_squares, w(start_last_move));
        img.word(ply_last_move_squares + 2, w(start_last_move + 2));
        position_state_tail();
    }

    void compute_castling_rights() {
        uint8_t rights = all_castling_rights;
        // Each mask clears the bits tied to one home square. A missing king takes both rights of
        // its colour: D7h is F7h & DFh, and EBh is FBh & EFh.
        if (b(0x200) != 0x1A) rights &= 0xF7;
        if (b(0x20E) != 0x1A) rights &= 0xDF;
        if (b(0x208) != 0x1E) rights &= 0xD7;
        if (b(0x2E0) != 0x2A) rights &= 0xFB;
        if (b(0x2EE) != 0x2A) rights &= 0xEF;
        if (b(0x2E8) != 0x2E) rights &= 0xEB;
        img.byte(castling_rights, rights);
    }

    // The walk of compute_hash_key: h8 down to a1, border halves skipped.
    uint32_t compute_hash_key() {
        uint32_t key = 0;
        // Masking with FFEEh clears bit 4, which jumps over the border half: after a8 at 2E0h,
        // 2DEh becomes 2CEh, which is h7. After a1 the result is 1EEh, below board_a1, and the
        // loop ends.
        for (uint16_t si = board_h8; si >= board_a1; si = uint16_t((si - 2) & 0xFFEE)) {
            uint16_t word = w(si);
            if (word == 0 || (word & 0x8000))
                continue;
            // The word at piece_key_base + code gives the base of that piece's keys, and the
            // square pointer indexes from there. Only piece placement enters the key, not side or
            // castling rights.
            key ^= img.read_dword(uint16_t(w(uint16_t(piece_key_base + word)) + si));
        }
        return key;
    }

    void build_piece_lists() {
        for (uint16_t s = 0x20; s < 0x60; s += 2)
            img.word(uint16_t(piece_slot_squares + s), 0);
        uint16_t white_end = collect(0x20, white_first_slot, piece_counts);
        uint16_t black_end = collect(0x30, black_first_slot, piece_counts + 2);
        // Plies 59 down to -1: even plies get the list end of the side to
        // move, odd plies the other side's.
        uint16_t own = (ch & 0x20) ? white_end : black_end;
        uint16_t other = (ch & 0x20) ? black_end : white_end;
        // Entries are 4 bytes apart, with ply -1 at offset 0 and ply 0 at offset 4. With White to
        // move, ply 0 gets white_end and ply 1 black_end.
        for (int ply = -1; ply <= 59; ++ply)
            img.word(uint16_t(ply_list_ends + 4 * (ply + 1)), (ply & 1) ? other : own);
    }

    // Walks the codes downwards, for White 1Eh, 1Ch and so on to 10h, so the king takes the first
    // slot, as load_king_squares expects. Pieces with the same code follow in ascending square
    // order. Returns the slot after the last one used.
    uint16_t collect(uint8_t code_above_king, uint16_t slot, uint16_t count_word) {
        uint16_t count = 0;
        uint8_t code = code_above_king;
        do {
            code = uint8_t(code - 2);
            // The scan also crosses the border halves, so the low byte of a border word must not
            // equal a piece code.
            for (uint16_t si = board_a1; si <= board_h8; si += 2)
                if (b(si) == code) {
                    img.word(uint16_t(piece_slot_squares + slot), si);
                    img.word(uint16_t(si + square_slot_map), slot);
                    // Counts in steps of two, as the slots are word offsets: 16 pieces give 20h,
                    // which sort_piece_list takes as its length in bytes.
                    count += 2;
                    slot += 2;
                }
        } while (code & 0x0E);
        img.word(count_word, count);
        return slot;
    }

    void load_king_squares() {
        uint16_t white = w(piece_slot_squares + white_first_slot);
        uint16_t black = w(piece_slot_squares + black_first_slot);
        bool white_moves = ch & 0x20;
        img.word(king_squares, white_moves ? white : black);
        img.word(king_squares + 2, white_moves ? black : white);
    }

    void reorder_piece_lists() {
        // The order restarts as the identity on each call. Within one set-up the second call finds
        // counters already ascending, and halving keeps them so; nothing is exchanged and the
        // identity order remains.
        for (uint16_t s = 0x20; s < 0x60; s += 2)
            img.word(uint16_t(piece_order_lists + s), s);
        sort_piece_list(white_first_slot, w(piece_counts));
        sort_piece_list(black_first_slot, w(piece_counts + 2));
        // age_piece_counters
        for (uint16_t i = 0x20; i < 0x60; i += 2)
            img.word(uint16_t(piece_order_counters + i), uint16_t(w(uint16_t(piece_order_counters + i)) >> 1));
    }

    // Exchange sort by ascending counter, moving counters and order words
    // together; only a strictly greater counter moves.
    void sort_piece_list(uint16_t first, uint16_t twice_pieces) {
        // The signed int matters for short lists: no pieces gives -2 and one piece gives 0, and
        // both skip the loop. For 20h, the first pass compares pairs at offsets 0 to 1Ch.
        for (int last = int(twice_pieces) - 2; last > 0; last -= 2)
            for (int d = 0; d < last; d += 2) {
                uint16_t at = uint16_t(first + d);
                uint16_t c0 = w(uint16_t(piece_order_counters + at));
                uint16_t c1 = w(uint16_t(piece_order_counters + at + 2));
                if (c0 > c1) {
                    img.word(uint16_t(piece_order_counters + at), c1);
                    img.word(uint16_t(piece_order_counters + at + 2), c0);
                    uint16_t o0 = w(uint16_t(piece_order_lists + at));
                    img.word(uint16_t(piece_order_lists + at), w(uint16_t(piece_order_lists + at + 2)));
                    img.word(uint16_t(piece_order_lists + at + 2), o0);
                }
            }
    }
};

void claim_start_state(engine_image& img) {
    img.claim_ds(board_squares, 0x300, "engine board, piece lists, order lists and counters");
    // Claims only the 10h bytes of real squares in each rank; the border halves between them stay
    // unclaimed.
    for (int r = 0; r < 8; ++r)
        img.claim_ds(uint16_t(board_a1 + square_slot_map + 0x20 * r), 0x10, "square_slot_map");
    img.claim_ds(king_squares, 4, "king_squares");
    img.claim_ds(ply_pointer, 2, "ply_pointer");
    img.claim_ds(piece_counts, 4, "piece_counts");
    img.claim_ds(game_ply_mark, 6, "game_ply_mark, game_ply, last_irreversible_ply");
    img.claim_ds(start_last_move, 6, "start_last_move");
    img.claim_ds(ply_last_move_squares, 4, "ply_last_move_squares of ply 0");
    img.claim_ds(ply_ecx_record, 4, "ply_ecx_record of ply 0");
    // 61 words spaced 4 bytes apart: the last starts at offset 240, hence 2 + 4 * 60 bytes.
    img.claim_ds(ply_list_ends, 2 + 4 * 60, "list ends of plies -1 to 59");
    img.claim_ds(position_key, 4, "position_key of ply 0");
    img.claim_ds(position_snapshot, 66, "position_snapshot");
    img.claim_ds(game_keys, 4, "game_keys[0]");
    img.claim_ds(ply_score_base, 2, "ply_score_base of ply 0");
    img.claim_ds(ply_eval_routine, 4, "ply_eval_routine and ply_material_signature of ply 0");
}

// The material signature of the board: minus the sum of the codes' weights.
uint16_t board_signature(const engine_image& img) {
    // The sum wraps modulo 65536, and an empty board gives 0.
    uint16_t s = 0;
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            uint8_t code = img.ds()[board_a1 + 0x20 * r + 2 * f];
            if (code)
                s = uint16_t(s - img.read_word(uint16_t(material_signature_table + code)));
        }
    return s;
}

}  // namespace

// The back rank, piece keys, signature weights and routine table must already be in the image,
// because the replay reads them.
void build_start_state(engine_image& img) {
    claim_start_state(img);
    img.word(game_ply_mark, 0);
    setup_model m{img};
    m.setup_initial_position();  // the initialisation's new game
    // Not a plain repeat: each set-up runs the list tail twice, so the counters are halved again
    // from what the first one left.
    m.setup_initial_position();  // the host's new game

    require(img.ds()[snapshot_side] == white_to_move && img.ds()[snapshot_castling] == all_castling_rights,
            "start state: White to move with all castling rights");
    require(img.read_dword(game_keys) == img.read_dword(position_key) && img.read_dword(game_keys) != 0,
            "start state: the start key in game_keys[0] and position_key of ply 0");
    require(img.read_word(game_ply) == 0 && img.read_word(last_irreversible_ply) == 0,
            "start state: game ply 0");

    // Ply 0's evaluation fields as a preparation of the start position leaves
    // them, so that a game move sent before any preparation finds a routine.
    uint16_t signature = board_signature(img);
    img.word(ply_material_signature, signature);
    // Only the signature's low byte picks the routine: a signature of 1203h would read the word at
    // offset 6 of the table.
    img.word(ply_eval_routine, img.read_word(uint16_t(eval_routine_table + 2 * (signature & 0xFF))));
    img.word(ply_score_base, 0x8000);
}

// Recomputes both values from the image as it now stands, so a later change to the board, the
// weights or the routine table shows up as a mismatch.
void check_start_state(const engine_image& img) {
    uint16_t signature = board_signature(img);
    require(img.read_word(ply_material_signature) == signature,
            "start state: ply 0's signature is the start board's");
    require(img.read_word(ply_eval_routine) ==
                img.read_word(uint16_t(eval_routine_table + 2 * (signature & 0xFF))),
            "start state: ply 0's routine is the routine table's for its signature");
}
