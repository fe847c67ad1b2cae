// The entry points of the translated blocks and their hash table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/cpu.h"

using block_fn = block_status (*)(cpu_context*, uint32_t entry_selector);

enum block_kind : uint8_t {
    block_kind_region = 0,
    block_kind_single_step = 1,
    block_kind_dynamic = 2,
};

// One block as its source declares it: main entry, then its labels in the
// order declared (selector k is the k-th label).
struct block_decl {
    uint16_t main_entry;
    uint8_t kind;
    uint16_t label_count;
    const uint16_t* labels;
};

// A complete set of blocks: the derived entry list (sorted by key) and the
// handlers in ascending main-entry order. Generated from the declarations.
struct block_set {
    const uint32_t* keys;    // CS << 16 | IP
    const uint32_t* values;  // handler index << 16 | entry selector
    size_t entry_count;
    const block_fn* handlers;
    const block_decl* decls;  // parallel to handlers
    size_t handler_count;
};

// The set the host runs; the engine program installs the engine's own.
extern const block_set* active_block_set;
void set_block_set(const block_set* set);

struct block_table_t {
    uint32_t* stored_keys = nullptr;  // key + 1, 0 = empty slot
    uint32_t* values = nullptr;
    uint32_t mask = 0;
    size_t size = 0;
    const block_fn* handlers = nullptr;
    uint32_t generation = 0;  // raised by every build (0: never built)
};
extern block_table_t block_table;

inline uint32_t block_hash(uint32_t key, uint32_t mask) { return (key * 0x9E3779B1u) & mask; }

// Builds block_table from the active set's entries; the first entry of a key wins.
void build_block_table();

inline bool block_lookup(uint32_t key, uint32_t* value) {
    const block_table_t& t = block_table;
    if (!t.stored_keys)
        return false;
    uint32_t h = block_hash(key, t.mask);
    for (;;) {
        uint32_t k = t.stored_keys[h];
        if (k == key + 1) {
            *value = t.values[h];
            return true;
        }
        if (k == 0)
            return false;
        h = (h + 1) & t.mask;
    }
}

// The last target of one indirect jump site, valid while the table is the
// one it was found in: a jump that goes where it went before skips the hash.
struct jump_site {
    uint32_t key = 0;
    uint32_t generation = 0;
    block_fn fn = nullptr;
    uint32_t selector = 0;
};
inline bool site_lookup(jump_site& site, uint32_t key, block_fn* fn, uint32_t* selector) {
    if (site.key == key && site.generation == block_table.generation) [[likely]] {
        *fn = site.fn;
        *selector = site.selector;
        return true;
    }
    uint32_t value;
    if (!block_lookup(key, &value))
        return false;
    site = {key, block_table.generation, block_table.handlers[value >> 16], value & 0xFFFFu};
    *fn = site.fn;
    *selector = site.selector;
    return true;
}

// Consistency of a set: sorted unique keys, ascending labels, selectors and
// handler indexes as the declarations give them, no block at the host's
// sentinel and trap addresses. Returns the problems found (empty when sound).
std::vector<std::string> validate_block_set(const block_set& set);
