// The engine's real-mode memory: one flat array for the whole 1 MB + 64 KB
// address space, with the video window routed to a callback.
#pragma once

#include <cstdint>
#include <cstring>

inline constexpr uint32_t engine_memory_size = 0x111000;  // 1 MB + 64 KB + 4 KB
inline constexpr uint32_t engine_image_size = 0x110000;   // the part an image fills
inline constexpr uint16_t engine_segment = 0x578D;
inline constexpr uint32_t engine_base = 0x578D0;  // linear address of 578D:0000
inline constexpr uint32_t video_window_start = 0xA0000;
inline constexpr uint32_t video_window_size = 0x10000;
inline constexpr uint32_t bios_tick_address = 0x46C;  // 0040:006C

// Linear address of segment:offset (no masking: up to 10FFEFh).
inline constexpr uint32_t linear(uint16_t segment, uint16_t offset) {
    return uint32_t(segment) * 16 + offset;
}

// is_write 1 for a write, offset 0..FFFFh inside the window, size always 1;
// a read returns the byte read.
using video_callback_fn = int (*)(int is_write, uint32_t offset, int size, int value);

// The storage of the engine memory: one static, zeroed, page-aligned array,
// so that the compiler knows that engine memory accesses never touch the
// host's own variables (the blocks address it by this name).
extern uint8_t engine_memory_block[engine_memory_size];
extern uint8_t* engine_memory;            // null until alloc_engine_memory
extern video_callback_fn video_callback;  // the process-wide slot

void alloc_engine_memory();
void set_video_callback(video_callback_fn fn);
int video_window_stub(int is_write, uint32_t offset, int size, int value);

// Plain little-endian access, no window test (host reads, plain stores).
inline uint16_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store16(uint8_t* p, uint32_t v) {
    uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Byte-wise path for accesses that touch the window.
uint32_t mem_read_window(const uint8_t* base, uint32_t address, int size);
void mem_write_window(uint8_t* base, uint32_t address, int size, uint32_t value);

// The window tests: one subtraction and one comparison each.
inline bool touches_window8(uint32_t a) { return a - 0xA0000u <= 0xFFFFu; }
inline bool touches_window16(uint32_t a) { return a - 0x9FFFFu <= 0x10000u; }
inline bool touches_window32(uint32_t a) { return a - 0x9FFFDu <= 0x10002u; }

inline uint32_t mem_read8(const uint8_t* base, uint32_t a) {
    if (touches_window8(a)) [[unlikely]]
        return mem_read_window(base, a, 1);
    return base[a];
}
inline uint32_t mem_read16(const uint8_t* base, uint32_t a) {
    if (touches_window16(a)) [[unlikely]]
        return mem_read_window(base, a, 2);
    return load16(base + a);
}
inline uint32_t mem_read32(const uint8_t* base, uint32_t a) {
    if (touches_window32(a)) [[unlikely]]
        return mem_read_window(base, a, 4);
    return load32(base + a);
}
inline void mem_write8(uint8_t* base, uint32_t a, uint32_t v) {
    if (touches_window8(a)) [[unlikely]]
        return mem_write_window(base, a, 1, v);
    base[a] = uint8_t(v);
}
inline void mem_write16(uint8_t* base, uint32_t a, uint32_t v) {
    if (touches_window16(a)) [[unlikely]]
        return mem_write_window(base, a, 2, v);
    store16(base + a, v);
}
inline void mem_write32(uint8_t* base, uint32_t a, uint32_t v) {
    if (touches_window32(a)) [[unlikely]]
        return mem_write_window(base, a, 4, v);
    store32(base + a, v);
}
inline void mem_store16_plain(uint8_t* base, uint32_t a, uint32_t v) { store16(base + a, v); }
inline void mem_store32_plain(uint8_t* base, uint32_t a, uint32_t v) { store32(base + a, v); }

// Host-side views of the engine segment (DS = 578Dh).
inline uint8_t* engine_ds() { return engine_memory + engine_base; }
inline uint8_t ds_byte(uint16_t offset) { return engine_ds()[offset]; }
inline uint16_t ds_word(uint16_t offset) { return load16(engine_ds() + offset); }
inline uint32_t ds_dword(uint16_t offset) { return load32(engine_ds() + offset); }
inline void set_ds_byte(uint16_t offset, uint8_t v) { engine_ds()[offset] = v; }
inline void set_ds_word(uint16_t offset, uint16_t v) { store16(engine_ds() + offset, v); }
inline void set_ds_dword(uint16_t offset, uint32_t v) { store32(engine_ds() + offset, v); }
