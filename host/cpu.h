// The emulated 386 processor: the context record that lives across engine
// calls, the working copy that blocks use while they run, and block results.
#pragma once

#include <cstdint>

enum block_status : uint32_t {
    status_continue = 0,     // go on at CS:IP (also what a translated RET gives)
    status_slice_end = 1,    // budget spent at a checkpoint; IP = where to resume
    status_interrupt = 2,    // software interrupt; IP = the INT instruction
    status_no_block = 3,     // no block known for CS:IP
    status_guard = 8,        // SS or DS not the engine segment in a guarded block
    status_bad_entry = 9,    // entry selector the block does not have
    status_bad_address = 10, // a 32-bit address form left the engine memory
    // Internal: a block asks its native caller to continue in another block
    // (the tail call of a direct transfer). Never leaves a call site.
    status_transfer = 0x40,
};

struct cpu_context {
    uint32_t eax, ecx, edx, ebx, esp, ebp, esi, edi;
    uint16_t es, cs, ss, ds, fs, gs, ip;
    uint16_t no_block;  // set by dispatch_indirect on a miss; diagnostic only
    uint32_t eflags;
    int64_t budget_left;         // checkpoints left in this slice
    uint64_t interrupt_stops;    // stops at software interrupts; never reset
    uint64_t instruction_count;  // engine instructions since start; never reset
    uint32_t cf, pf, af, zf, sf, of, df;
    uint32_t system_flags;  // EFLAGS AND 7300h
};

// While blocks run, the registers and the four flags that blocks compute,
// and the rest of the live state around them. Each word has a slot of its
// own: the compiler then never merges two of them into one wider load, which
// the processor could not serve from the two narrower stores that wrote them.
struct live_registers {
    alignas(8) uint32_t eax;
    alignas(8) uint32_t ecx;
    alignas(8) uint32_t edx;
    alignas(8) uint32_t ebx;
    alignas(8) uint32_t esp;
    alignas(8) uint32_t ebp;
    alignas(8) uint32_t esi;
    alignas(8) uint32_t edi;
    // The flags as bytes (0 or 1): the processor sets and tests them so.
    alignas(8) uint8_t cf;
    alignas(8) uint8_t zf;
    alignas(8) uint8_t sf;
    alignas(8) uint8_t of;

    // A copy from and to live_state's own; nothing for live_state itself,
    // which is what blocks work on.
    void load();
    void store() const;
};

// SS and DS sit side by side so that one comparison with segment_guard_word
// tests both.
struct live_state_t : live_registers {
    alignas(8) uint16_t es;
    alignas(8) uint16_t fs;
    alignas(8) uint16_t gs;
    alignas(8) uint32_t ss_ds;  // SS in the low half, DS in the high half
    alignas(8) uint32_t pf;
    alignas(8) uint32_t af;
    alignas(8) uint32_t df;
    alignas(8) uint32_t system_flags;
};

inline constexpr uint32_t segment_guard_word = 0x578D578Du;
inline constexpr uint32_t system_flags_mask = 0x7300u;
inline constexpr uint32_t interrupt_flag = 0x200u;

extern cpu_context cpu;
extern live_state_t live_state;

inline void live_registers::load() {
    if (this != &live_state)
        *this = static_cast<const live_registers&>(live_state);
}
inline void live_registers::store() const {
    if (this != &live_state)
        static_cast<live_registers&>(live_state) = *this;
}

// Searched nodes, raised by the node search's ply advance; owned by the
// front end, which clears and reads it.
extern uint64_t node_count;

struct unpacked_flags {
    uint32_t cf, pf, af, zf, sf, of, df, system_flags;
};

inline constexpr uint32_t pack_flags(uint32_t system, uint32_t cf, uint32_t pf, uint32_t af,
                                     uint32_t zf, uint32_t sf, uint32_t of, uint32_t df) {
    return system | cf | (pf << 2) | (af << 4) | (zf << 6) | (sf << 7) | (df << 10) |
           (of << 11) | 2u;
}

inline constexpr unpacked_flags unpack_flags(uint32_t eflags) {
    return {eflags & 1u,         (eflags >> 2) & 1u,  (eflags >> 4) & 1u,
            (eflags >> 6) & 1u,  (eflags >> 7) & 1u,  (eflags >> 11) & 1u,
            (eflags >> 10) & 1u, eflags & system_flags_mask};
}
