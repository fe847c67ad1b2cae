// The command layer's part of the image: the code tables of the board
// import and export and of the game status, the mailbox values that command
// FFh would set, the report pointers and buffers, and the code bytes of
// FFh's interrupts (shown in failure texts).
#include "image/image.h"

using namespace layout;

namespace {

// Piece kinds 0-7 of the engine board: three pawn stages, knight, bishop,
// rook, queen, king; board code = colour bit + 2 x kind.
enum kind { pawn0, pawn1, pawn2, knight, bishop, rook, queen, king };
constexpr uint8_t white = 0x10, black = 0x20;

uint8_t board_code(uint8_t colour, int k) { return uint8_t(colour + 2 * k); }

// The mailbox code the host reads for a board piece. The engine board holds
// no castling rights, so rook and king export without them.
uint8_t mailbox_code_of(int k) {
    switch (k) {
    case pawn0:
    case pawn1:
    case pawn2: return mailbox_pawn;
    case knight: return mailbox_knight;
    case bishop: return mailbox_bishop;
    case rook: return mailbox_rook;
    case queen: return mailbox_queen;
    default: return mailbox_king;
    }
}

// The board kind of a mailbox piece (white codes); a pawn imports as kind 0,
// which import_board64 replaces by the pawn code of its square.
int kind_of_mailbox(uint8_t code) {
    switch (code) {
    case mailbox_pawn: return pawn0;
    case mailbox_knight: return knight;
    case mailbox_bishop: return bishop;
    case mailbox_castling_rook:
    case mailbox_rook: return rook;
    case mailbox_queen: return queen;
    default: return king;
    }
}

void build_code_tables(engine_image& img) {
    // Entries 08h-17h of each table: board or mailbox codes 10h-2Eh.
    img.claim_ds(export_code_table + 8, 16, "export_code_table");
    img.claim_ds(import_code_table + 8, 16, "import_code_table");
    for (uint8_t colour : {white, black}) {
        const uint8_t shift = colour - white;
        for (int k = pawn0; k <= king; ++k)
            img.byte(uint16_t(export_code_table + board_code(colour, k) / 2),
                     uint8_t(mailbox_code_of(k) + shift));
        for (uint8_t code = mailbox_pawn; code <= mailbox_king; code += 2)
            img.byte(uint16_t(import_code_table + (code + shift) / 2),
                     board_code(colour, kind_of_mailbox(code)));
    }
    // Every piece comes back as itself through export and import, pawns as
    // the pawn placeholder of their colour.
    for (int i = 8; i < 0x18; ++i) {
        uint8_t b = uint8_t(2 * i);
        uint8_t m = img.ds()[export_code_table + i];
        uint8_t back = img.ds()[import_code_table + m / 2];
        bool is_pawn = (b & 0x0E) < 6;
        require((m & 0x30) == (b & 0x30) && (m & 1) == 0, "export_code_table: colour of code");
        require(is_pawn ? back == (b & 0x30) : back == b, "export and import tables disagree");
    }
    // The host's placeholders for pawns.
    require(img.ds()[import_code_table + mailbox_pawn / 2] == white &&
                img.ds()[import_code_table + (mailbox_pawn + 0x10) / 2] == black,
            "import_code_table: pawns import as the placeholders 10h and 20h");
}

// cmd_game_status's material handlers by piece kind: pawns, rooks and
// queens are mating material, a knight a minor piece, a bishop one whose
// square colour counts, the king nothing.
void build_status_jump_table(engine_image& img) {
    static const uint16_t handler[8] = {
        status_enough_material, status_enough_material, status_enough_material,
        status_minor_piece,     status_bishop,          status_enough_material,
        status_enough_material, status_next_square};
    img.claim_ds(status_jump_table, 16, "status_jump_table");
    for (int k = 0; k < 8; ++k)
        img.word(uint16_t(status_jump_table + 2 * k), handler[k]);
    require(handler[king] == status_next_square && handler[knight] == status_minor_piece &&
                handler[bishop] == status_bishop,
            "status_jump_table: king skipped, knight and bishop minor pieces");
}

// What command FFh leaves in the mailbox, the report buffers.
void build_mailbox_values(engine_image& img) {
    img.byte(data_0068, 0);
    img.word(engine_stop_bits, 0);  // and engine_mode_flags: no clock mode
    img.byte(option_flags, 0x1E);   // book off, position memory detached
    img.byte(book_at_new_game, 0);
    img.byte(search_setting, 0x2F);
    img.word(score_bias, 0);
    img.far_pointer(second_report_pointer, engine_segment, pv_flag_report_buffer);
    const uint16_t boards[4] = {display_boards, display_boards + 0x40, display_boards + 0x80,
                                display_boards + 0x40};
    for (int i = 0; i < 4; ++i)
        img.far_pointer(uint16_t(board_export_pointers + 4 * i), engine_segment, boards[i]);
    // Ten seconds a move (clock units are two ticks): the host keeps the
    // time itself, so this only keeps the engine's clocks plausible.
    img.dword(mailbox_time_allowance, 91);

    img.claim_ds(pv_report_buffer, 2 * (report_pv_moves + 1), "pv_report_buffer");
    img.claim_ds(pv_flag_report_buffer, 2 * (report_pv_moves + 1), "pv_flag_report_buffer");
    require(pv_flag_report_buffer == pv_report_buffer + 0x20,
            "report_pv writes the flag words 20h behind the squares");
    img.claim_ds(host_report_save, 22, "host_report_save");
    img.claim_ds(engine_stack_bottom, engine_stack_top - engine_stack_bottom, "engine_stack");
}

// FFh's DOS and BIOS interrupts: the failure text shows these bytes.
void build_interrupt_sites(engine_image& img) {
    const struct {
        uint16_t site;
        uint8_t number;
    } sites[] = {{dos_free_site, 0x21},
                 {bios_extended_site, 0x15},
                 {dos_largest_site, 0x21},
                 {dos_allocate_site, 0x21}};
    for (auto s : sites) {
        img.byte(s.site, 0xCD);
        img.byte(uint16_t(s.site + 1), s.number);
    }
}

}  // namespace

void build_command_layer(engine_image& img) {
    build_code_tables(img);
    build_status_jump_table(img);
    build_mailbox_values(img);
    build_interrupt_sites(img);
}

// The mode bytes as the whole image leaves them, the host's PV pointer and
// key-check bytes that the report and poll routines rely on.
void check_command_layer(const engine_image& img) {
    const uint8_t* ds = img.ds();
    require((ds[option_flags] & 0x21) == 0, "option_flags: book off, memory detached");
    require((ds[engine_mode_flags] & 0x92) == 0,
            "engine_mode_flags: no clock mode, 16-bit table, no request");
    require(img.read_word(mailbox_pv_pointer) == pv_report_buffer &&
                img.read_word(mailbox_pv_pointer + 2) == engine_segment,
            "mailbox_pv_pointer: the engine's line buffer");
    require(ds[key_check_site] == 0xCD && ds[key_check_site + 1] == 0x16,
            "check_input's INT 16h bytes");
}
