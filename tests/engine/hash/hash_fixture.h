// Shared helpers for the hash and game-memory tests: the built image with
// the engine's blocks, both table configurations on the same memory, an
// independent model of the transposition table, and a stepper that stops
// at the first transfer into the search's resumption points.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_blocks.h"
#include "engine/layout.h"
#include "host/block_table.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "host/runner.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/harness.h"

namespace hash_test {

using namespace layout;

// The search's resumption points that the flag stores continue at.
inline constexpr uint16_t node_exit = 0xA093, mate_node_resume = 0xB3FE;

inline constexpr uint32_t table_linear = 0xB0000, table_size = 0x40000;  // four 64 KB parts

// The 386 configuration on the image's table memory: pages Bh-Eh from
// linear B0000h, the part list of pages, the 386 routine set.
inline void configure_386() {
    put_ds32(hash_linear_base, 0x000B0000);
    put_ds16(hash_segment_count, 4);
    for (int i = 0; i < 256; ++i)
        put_ds16(uint16_t(hash_segment_table + 2 * i), uint16_t(0x000B + i % 4));
    for (int i = 0; i < 9; ++i)
        put_ds16(uint16_t(hash_access_vectors + 2 * i), hash_vectors_386[i]);
}

inline uint16_t vector(int slot) { return ds16(uint16_t(hash_access_vectors + 2 * slot)); }
enum vector_slot { v_clear, v_probe, v_store_result, v_store_entry, v_store_bound, v_flag_node,
                   v_flag_mate, v_set_draft, v_count };

// An independent model of the table: parts chosen by key bits 24-31 over
// the four parts, entry offset = key bits 0-12 x 8, four slots 1000h apart
// wrapping in the part, signed drafts.
struct table_model {
    std::vector<uint8_t> mem = std::vector<uint8_t>(table_size, 0);
    bool is386 = false;
    // ply_hash_slot words of plies 0-63 as the variant writes them.
    uint16_t slot_lo[64] = {}, slot_hi[64] = {};

    uint8_t* at(uint32_t linear) { return &mem[linear - table_linear]; }
    static uint32_t part_linear(uint32_t key) { return table_linear + 0x10000 * ((key >> 24) % 4); }

    void clear() {
        for (uint32_t o = 0; o < table_size; o += 8) {
            std::memset(&mem[o], 0, 8);
            mem[o] = 0x80;
        }
    }
    void load_from_engine() { std::memcpy(mem.data(), engine_memory + table_linear, table_size); }
    void load_slots_from_engine() {
        for (int p = 0; p < 64; ++p) {
            slot_lo[p] = ds16(uint16_t(ply_hash_slot + 4 * p));
            slot_hi[p] = ds16(uint16_t(ply_hash_slot + 4 * p + 2));
        }
    }
    // The linear address a ply's slot words name, 0 for none.
    uint32_t slot_linear(int ply) const {
        if (slot_hi[ply] == 0)
            return 0;
        return is386 ? uint32_t(slot_hi[ply]) << 16 | slot_lo[ply]
                     : uint32_t(slot_hi[ply]) * 16 + slot_lo[ply];
    }
    void set_slot(int ply, uint32_t linear) {
        if (is386) {
            slot_lo[ply] = uint16_t(linear);
            slot_hi[ply] = uint16_t(linear >> 16);
        } else {
            slot_lo[ply] = uint16_t(linear & 0xFFFF);
            slot_hi[ply] = uint16_t((linear & 0xF0000) >> 4);
        }
    }

    struct probe_out {
        bool cf;
        uint8_t cl;
        uint16_t ax, si, di, dx;
        bool di_defined;
        uint32_t entry;  // linear address of the entry concerned
        int kind;        // 0 hit, 1 repetition, 2 claim, 3 miss without claim
    };

    probe_out probe(uint32_t key, bool black, int8_t depth, int ply, bool low_material,
                    bool in_check, bool gave_check, uint8_t cl_in, uint16_t si_in) {
        uint32_t base = part_linear(key);
        uint16_t off = uint16_t(key << 3);
        uint8_t check = uint8_t(((key >> 8) & 0xFE) | (black ? 1 : 0));
        uint16_t high = uint16_t(key >> 16);
        probe_out r{};
        uint32_t cand = 0;
        int8_t cand_draft = 0;
        for (int k = 0; k < 4; ++k) {
            uint32_t e = base + uint16_t(off + 0x1000 * k);
            uint8_t* p = at(e);
            if (uint16_t(p[2] | p[3] << 8) == high && p[1] == check) {
                uint8_t old = p[0];
                p[0] = 0x7F;
                r.entry = e;
                r.cf = false;
                if (old == 0x7F) {
                    r.kind = 1;
                    r.cl = 0x7F;
                    slot_hi[ply] = 0;
                    r.ax = 0x8001;
                    if (4 * ply > 0x18 && !low_material) {
                        if (in_check)
                            r.ax = 0x7F71;
                        else if (gave_check)
                            r.ax = 0x8091;
                    }
                    r.si = si_in;
                    r.dx = high;
                    r.di_defined = false;
                } else {
                    r.kind = 0;
                    r.cl = old;
                    set_slot(ply, e);
                    r.si = uint16_t(0x200 | p[4]);
                    r.di = r.dx = uint16_t(0x200 | p[5]);
                    r.di_defined = true;
                    r.ax = uint16_t(p[6] | p[7] << 8);
                }
                return r;
            }
            int8_t d = int8_t(p[0]);
            if (k == 0 || d < cand_draft) {
                cand = e;
                cand_draft = d;
            }
        }
        r.cf = true;
        r.cl = cl_in;
        r.si = r.di = 0x200;
        r.di_defined = true;
        r.dx = high;
        r.entry = cand;
        if (cand_draft >= depth) {
            r.kind = 3;
            slot_hi[ply] = 0;
            r.ax = uint16_t(check << 8 | uint8_t(cand_draft));
        } else {
            r.kind = 2;
            uint8_t* p = at(cand);
            p[0] = 0x7F;
            p[1] = check;
            p[2] = uint8_t(high);
            p[3] = uint8_t(high >> 8);
            set_slot(ply, cand);
            r.ax = uint16_t(check << 8 | 0x7F);
        }
        return r;
    }

    // Store result: returns AX and ECX as the routine leaves them.
    void store_result(int ply, int8_t depth, uint32_t ecx, uint16_t si, uint16_t di, uint16_t ax,
                      uint16_t* ax_out, uint32_t* ecx_out) {
        uint8_t* p = at(slot_linear(ply));
        p[0] = uint8_t(depth);
        if (ecx & 0x08000000u) {
            p[4] = uint8_t(si);
            p[5] = uint8_t(di);
            ecx = (ecx & 0xFFFF0000u) | uint32_t(uint8_t(di)) << 8 | uint8_t(si);
        }
        ecx = ecx << 8 | ecx >> 24;
        ecx &= 0xFFFFFF03u;
        ax = uint16_t(ax | (ecx & 3));
        p[6] = uint8_t(ax);
        p[7] = uint8_t(ax >> 8);
        *ax_out = ax;
        *ecx_out = ecx;
    }
    void store_entry(int ply, int8_t depth, uint16_t si, uint16_t di, uint16_t ax) {
        uint8_t* p = at(slot_linear(ply));
        p[0] = uint8_t(depth);
        p[4] = uint8_t(si);
        p[5] = uint8_t(di);
        p[6] = uint8_t(ax);
        p[7] = uint8_t(ax >> 8);
    }
    uint16_t store_bound(uint32_t entry, uint8_t cl, uint16_t ax) {
        uint16_t v = uint16_t(ax | 1);
        v = uint16_t(v << 2 | v >> 14);
        uint8_t* p = at(entry);
        p[0] = cl;
        p[6] = uint8_t(v);
        p[7] = uint8_t(v >> 8);
        return v;
    }
    void set_draft(uint32_t entry, uint8_t cl) { at(entry)[0] = cl; }
};

// The linear address a routine left in ES:BX (16-bit) or GS:EBX (386).
inline uint32_t entry_of(const cpu_context& c, bool is386) {
    return is386 ? uint32_t(c.gs) * 16 + c.ebx : uint32_t(c.es) * 16 + uint16_t(c.ebx);
}

inline bool table_equals_model(const table_model& m) {
    return std::memcmp(engine_memory + table_linear, m.mem.data(), table_size) == 0;
}

// Runs from ip with slices of one checkpoint until IP reaches target (true)
// or the routine returns to the harness or stops otherwise (false).
inline bool step_until(uint16_t ip, const routine_call& in, uint16_t target, cpu_context* at) {
    bool reached = step_routine_until(ip, in, {target}) == 0;
    *at = cpu;
    return reached;
}

using HashTest = BuiltEngineTest;

}  // namespace hash_test
