// What the initialisation leaves for the hash and game memory: the square
// key tables as init_hash_keys fills them, the key base of every piece
// code, the transposition table in conventional memory with its part list
// and 16-bit access vectors, and a detached, empty position memory.
#include <set>
#include <string>

#include "image/image.h"

using namespace layout;

namespace {

// One step of the engine's 16-bit shift register: rotate left through a
// carry holding bit 15 XOR (value AND mask not 0).
uint16_t random_step(uint16_t v, uint16_t mask) {
    uint16_t feedback = uint16_t((v >> 15) ^ ((v & mask) != 0 ? 1 : 0));
    return uint16_t(v << 1 | feedback);
}

void build_square_keys(engine_image& img) {
    img.claim_ds(square_key_tables, square_key_tables_end - square_key_tables, "square_key_tables");
    uint16_t cx = key_seed_a, dx = key_seed_b, si = key_seed_c;
    for (uint16_t di = square_key_tables; di < square_key_tables_end; di += 2) {
        cx = random_step(cx, key_feedback_mask);
        dx = random_step(random_step(dx, key_feedback_mask), key_feedback_mask);
        si = random_step(random_step(random_step(si, key_feedback_mask), key_feedback_mask),
                         key_feedback_mask);
        img.word(di, uint16_t(si ^ cx ^ dx));
    }
}

void build_piece_key_base(engine_image& img) {
    // Codes 10h-1Eh and 20h-2Eh; the words below 58E0h belong to another table.
    img.claim_ds(piece_key_base + 0x10, 0x20, "piece_key_base");
    std::set<uint16_t> bases;
    for (int code = 0x10; code <= 0x2E; code += 2) {
        uint16_t base = key_base_of(uint8_t(code));
        img.word(uint16_t(piece_key_base + code), base);
        bases.insert(base);
    }
    // One key array per colour and kind; every square's doubleword lies
    // inside the tables, and no two arrays overlap.
    require(bases.size() == 12, "piece_key_base: twelve key arrays");
    uint16_t previous_end = square_key_tables;
    for (uint16_t base : bases) {
        uint16_t first = uint16_t(base + board_a1), end = uint16_t(base + board_h8 + 4);
        require(first >= previous_end && end <= square_key_tables_end,
                "piece_key_base: key arrays overlap or leave square_key_tables");
        previous_end = end;
    }
}

void build_transposition_table(engine_image& img) {
    // Four 64 KB parts from B0000h: above the video window, below the area
    // left for the opening book (F0000h-10FFFFh).
    const uint16_t first_segment = 0xB000;
    const uint16_t parts = 4;
    require(parts >= 1 && parts <= 256, "transposition table: 1 to 256 parts");
    const uint32_t engine_linear = uint32_t(engine_segment) * 16;
    for (uint16_t i = 0; i < parts; ++i) {
        uint32_t start = uint32_t(first_segment + 0x1000u * i) * 16, end = start + 0x10000;
        require(end <= 0x110000, "transposition table: a part beyond the memory");
        require(end <= engine_linear || start >= engine_linear + 0x10000,
                "transposition table: a part overlaps the engine segment");
        require(end <= 0xA0000 || start >= 0xB0000,
                "transposition table: a part overlaps the video window");
        require(start >= 0x500, "transposition table: a part in the vectors or BIOS data");
        img.claim(start, end, "transposition table part " + std::to_string(i));
    }
    img.claim_ds(hash_linear_base, 6, "transposition table configuration");
    img.claim_ds(data_00FE, 2, "data_00FE");
    img.word(hash_linear_base, 0);
    img.word(hash_first_segment, first_segment);
    img.word(hash_segment_count, parts);
    img.word(data_00FE, parts);

    img.claim_ds(hash_segment_table, 0x200, "hash_segment_table");
    for (int i = 0; i < 256; ++i)
        img.word(uint16_t(hash_segment_table + 2 * i), uint16_t(first_segment + 0x1000 * (i % parts)));

    img.claim_ds(hash_access_vectors, 18, "hash_access_vectors");
    for (int i = 0; i < 9; ++i)
        img.word(uint16_t(hash_access_vectors + 2 * i), hash_vectors_16bit[i]);
}

void build_position_memory(engine_image& img) {
    img.claim_ds(position_memory_segment, 6, "position memory");
    img.word(position_memory_segment, 0);
    img.word(position_memory_limit, 0);
    img.word(position_memory_fill, position_memory_empty_fill);
}

// The game record (zero: entries beyond game_ply are never read) and the
// depth of ply 0, the threshold of the first search's history walk: with
// 80h, the lowest draft, that walk would claim no entry.
void build_game_record(engine_image& img) {
    static_assert(recorded_moves + 4 * (game_record_plies + 1) == game_keys,
                  "recorded_moves ends where game_keys begins");
    static_assert(game_keys + 4 * (game_record_plies + 1) == hash_segment_table,
                  "game_keys ends where hash_segment_table begins");
    img.claim_ds(recorded_moves, 4 * (game_record_plies + 1), "recorded_moves");
    img.claim_ds(game_keys + 4, 4 * game_record_plies, "game_keys[1..400]");
    img.claim_ds(ply_depth, 1, "ply_depth of ply 0");
    img.byte(ply_depth, 0);
}

}  // namespace

void build_hash_state(engine_image& img) {
    build_square_keys(img);
    build_piece_key_base(img);
    build_transposition_table(img);
    build_position_memory(img);
    build_game_record(img);
}

// What the game memory reads of other parts' tables: square numbers of
// the record and the mailbox, the mover's mailbox code in the record and
// the export that the repetition test compares (the castling masks the
// record takes are checked with the search's).
void check_game_memory(const engine_image& img) {
    const uint8_t* ds = img.ds();
    bool seen[64] = {};
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            uint8_t n = ds[square_number_table + board_a1 + 0x20 * r + 2 * f];
            require(n == 8 * r + f && !seen[n], "square_number_table: square64 of each square");
            seen[n] = true;
        }
    // Pieces that differ export differently (the pawn stages of a colour
    // alike), none as an empty square.
    for (int a = 0x10; a <= 0x2E; a += 2)
        for (int b = 0x10; b <= 0x2E; b += 2) {
            auto piece = [](int code) { return (code & 0x0E) < 6 ? (code & 0x30) : code; };
            uint8_t ea = ds[export_code_table + a / 2], eb = ds[export_code_table + b / 2];
            require(ea != 0, "export_code_table: a piece exports as empty");
            require((ea == eb) == (piece(a) == piece(b)),
                    "export_code_table: two pieces export alike");
        }
    require(img.read_word(hash_access_vectors + 2) == hash_probe_es &&
                img.read_word(hash_access_vectors + 8) == hash_store_bound_es &&
                img.read_word(hash_access_vectors + 0x0A) == hash_store_flag_node_es &&
                img.read_word(hash_access_vectors + 0x0E) == hash_set_draft_es,
            "hash_access_vectors: the 16-bit set the game memory calls through");
}
