/*
 * Provides the engine's memory array and the slow path for accesses that may touch the video
 * window, splitting them into bytes and sending each to the array or the callback.
 */
#include "host/memory.h"


alignas(4096) uint8_t engine_memory_block[engine_memory_size];
uint8_t* engine_memory = nullptr;
video_callback_fn video_callback = nullptr;

// The array is zero from the start of the process and never released.
void alloc_engine_memory() {
    if (!engine_memory)
        engine_memory = engine_memory_block;
}

void set_video_callback(video_callback_fn fn) { video_callback = fn; }

int video_window_stub(int, uint32_t, int, int) { return 0; }

// Addresses below the window wrap to huge unsigned values, so one comparison covers both ends.
static bool in_window(uint32_t a) { return a - video_window_start < video_window_size; }

static int window_read(uint32_t a) {
    return video_callback ? video_callback(0, a - video_window_start, 1, 0) : 0;
}

uint32_t mem_read_window(const uint8_t* base, uint32_t address, int size) {
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) {
        uint32_t a = address + uint32_t(i);
        // Decided per byte: a 2-byte read at 9FFFFh takes its low byte from the array and its high
        // byte from window offset 0.
        uint32_t b = in_window(a) ? uint32_t(window_read(a)) : base[a];
        v |= (b & 0xFF) << (8 * i);
    }
    return v;
}

void mem_write_window(uint8_t* base, uint32_t address, int size, uint32_t value) {
    for (int i = 0; i < size; ++i) {
        uint32_t a = address + uint32_t(i);
        uint8_t b = uint8_t(value >> (8 * i));
        if (in_window(a)) {
            if (video_callback)
                video_callback(1, a - video_window_start, 1, b);
        } else {
            base[a] = b;
        }
    }
}
