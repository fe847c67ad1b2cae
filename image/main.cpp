// Writes the engine image: "QRV8IMG3", eight register words, six segment
// words, then the 110000h bytes of memory.
//
//   dovek3_imagegen OUTPUT_PATH

#include <cstdio>

#include "image/image.h"

static void put32(FILE* f, uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
}
static void put16(FILE* f, uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_PATH\n", argv[0]);
        return 2;
    }
    engine_image img;
    build_host_interface(img);
    build_command_layer(img);
    build_board_tables(img);
    build_movegen_tables(img);
    build_hash_state(img);
    build_eval_tables(img);
    build_start_state(img);

    // The final pass, once every part has written.
    check_command_layer(img);
    check_hash_state(img);
    check_game_memory(img);
    check_movegen_tables(img);
    check_eval_tables(img);
    check_start_state(img);

    FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::fwrite("QRV8IMG3", 1, 8, f);
    // EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI
    for (int i = 0; i < 8; ++i)
        put32(f, i == 4 ? img.stack_pointer : 0);
    // ES, CS, SS, DS, FS, GS
    const uint16_t segs[6] = {layout::engine_segment, layout::engine_segment, img.stack_segment,
                              layout::engine_segment, 0, 0};
    for (uint16_t s : segs)
        put16(f, s);
    std::fwrite(img.memory.data(), 1, img.memory.size(), f);
    bool ok = std::fclose(f) == 0;
    return ok ? 0 : 1;
}
