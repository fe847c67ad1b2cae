// The engine image under construction: the 110000h bytes of memory, the
// header's stack words, and the regions claimed so far (claims may not
// overlap unless they say they share).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/layout.h"

struct engine_image {
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x110000, 0);
    uint16_t stack_segment = 0;
    uint32_t stack_pointer = 0;  // ESP word of the header

    struct region {
        uint32_t start, end;  // linear, end exclusive
        std::string name;
    };
    std::vector<region> regions;

    // Claims linear [start, end) for one use; fails on overlap with a claim.
    void claim(uint32_t start, uint32_t end, const std::string& name);
    void claim_ds(uint16_t offset, uint32_t size, const std::string& name) {
        claim(0x578D0u + offset, 0x578D0u + offset + size, name);
    }

    uint8_t* ds() { return memory.data() + 0x578D0; }
    const uint8_t* ds() const { return memory.data() + 0x578D0; }
    void byte(uint16_t offset, uint8_t v) { ds()[offset] = v; }
    void word(uint16_t offset, uint16_t v);
    void dword(uint16_t offset, uint32_t v);
    void far_pointer(uint16_t offset, uint16_t segment, uint16_t target) {
        word(offset, target);
        word(uint16_t(offset + 2), segment);
    }
    uint16_t read_word(uint16_t offset) const;
    uint32_t read_dword(uint16_t offset) const;
};

// Stops the generator with a message when a rule of the image does not hold.
void require(bool condition, const std::string& what);

// The parts of the image: one build_<part> per part of the engine, called
// from main. A part writes and claims its own tables and asserts the rules
// that read only what it writes itself.
void build_host_interface(engine_image& img);  // host_interface.cpp
void build_command_layer(engine_image& img);   // command_layer.cpp
void build_board_tables(engine_image& img);    // board_tables.cpp
// The move generation's tables, the check generator's and the tables it
// shares with the evaluation (after the board tables).
void build_movegen_tables(engine_image& img);  // movegen_tables.cpp
void build_hash_state(engine_image& img);      // hash_state.cpp
// The evaluation's tables, pattern lists, weights and settings.
void build_eval_tables(engine_image& img);     // eval_tables.cpp
// The state a successful initialisation and a new game leave (start
// position snapshot, its key, game counters); needs the tables above.
void build_start_state(engine_image& img);     // start_state.cpp
// What the search reads before it writes it (run last).
void build_search_state(engine_image& img);    // search_state.cpp
// King and pawn versus king: attack_row_index and attack_bit_table.
void build_kpk_tables(engine_image& img);      // kpk_tables.cpp
// The opening book: its tables (after build_board_tables, whose back rank
// it reads) and the compiled book words at F000:0000 (book_length 0 with
// no book).
void build_book(engine_image& img, const std::vector<uint16_t>& words);  // book.cpp
// The evaluation handlers' pawn terms and support masks.
void build_eval_handler_tables(engine_image& img);  // eval_handler_tables.cpp

// The final pass: every cross-table rule (an assert that reads what another
// part writes) lives in a check_<part>, which main calls after every part
// has written, so that the order of the parts never matters for the rules.
void check_command_layer(const engine_image& img);  // command_layer.cpp
void check_game_memory(const engine_image& img);    // hash_state.cpp
void check_movegen_tables(const engine_image& img);  // movegen_tables.cpp
void check_eval_tables(const engine_image& img);    // eval_tables.cpp
void check_search_state(const engine_image& img);   // search_state.cpp
void check_start_state(const engine_image& img);    // start_state.cpp
void check_kpk_tables(const engine_image& img);     // kpk_tables.cpp
// The book's rules that read other parts: back rank, book codes against
// export_code_table, castling masks against castling_mask_table.
void check_book(const engine_image& img);           // book.cpp
void check_eval_handler_tables(const engine_image& img);  // eval_handler_tables.cpp
