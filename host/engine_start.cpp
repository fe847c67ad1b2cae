#include "host/engine_start.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/block_table.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "services/services.h"

int engine_ready = 0;
int position_loaded = 0;

static constexpr size_t image_path_capacity = 1300;  // at most 1299 characters

static bool read_exact(FILE* f, void* buf, size_t n) { return std::fread(buf, 1, n, f) == n; }

// Returns false with engine_error set when the image cannot be loaded.
static bool load_image(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::snprintf(engine_error, sizeof engine_error, "image introuvable : %s", path);
        return false;
    }
    alloc_engine_memory();
    char magic[8];
    uint8_t regs[32];
    uint8_t segs[12];
    if (!read_exact(f, magic, 8) || std::memcmp(magic, engine_image_magic, 8) != 0 ||
        !read_exact(f, regs, 32) || !read_exact(f, segs, 12)) {
        std::fclose(f);
        std::snprintf(engine_error, sizeof engine_error, "image illisible");
        return false;
    }
    std::fseek(f, -long(engine_image_size), SEEK_END);
    if (!read_exact(f, engine_memory, engine_image_size)) {
        std::fclose(f);
        std::snprintf(engine_error, sizeof engine_error, "image tronquee");
        return false;
    }
    std::fclose(f);
    uint16_t esp_low = load16(regs + 16);  // ESP is the fifth register word
    entry_ss = load16(segs + 4);           // SS is the third segment word
    entry_sp = uint16_t(esp_low - 0x200);
    entry_ds = 0x3F95;
    return true;
}

void engine_start() {
    char path[image_path_capacity];
    const char* env = std::getenv("DOVEK3_IMAGE");
    if (env)
        std::snprintf(path, sizeof path, "%s", env);
    else
        std::snprintf(path, sizeof path, "%s/dovek3.img", exe_dir);
    engine_ready = 0;
    position_loaded = 0;
    if (!load_image(path)) {
        send_line("info string %s", engine_error);
        return;
    }
    set_video_callback(video_window_stub);
    build_block_table();
    tick_base_count = load32(engine_memory + bios_tick_address);
    tick_base_time = monotonic_seconds();
    verif_mode = std::getenv("DOVEK3_VERIF") != nullptr;
    // The clock reads the time of day, as a BIOS clock would: otherwise
    // every game started afresh would make the same book choices. The
    // verification mode keeps the image's value.
    if (!verif_mode) {
        tick_base_count += local_midnight_ticks();
        store32(engine_memory + bios_tick_address, tick_base_count);
    }
    try {
        engine_ds()[host_engine_mode_flags] |= 0x01;
        engine_command(0x06, 0);
        engine_command(0x07, 0);
        log_line("moteur pret (%s)", "25/11/2026");
        engine_ready = 1;
    } catch (const engine_failure&) {
        send_line("info string le moteur s'est arrete au demarrage : %s", engine_error);
    }
}
