/*
 * Turns the active set's entry list into the open-addressing hash table that block_lookup probes,
 * and separately checks a set against its declarations. set_block_set only stores the pointer, so
 * build_block_table must run afterwards before lookups see the new set. Insertion here and
 * block_lookup share block_hash and the same wrapping linear probe, so the two must change
 * together.
 */
#include "host/block_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const block_set* active_block_set = nullptr;
block_table_t block_table;

void set_block_set(const block_set* set) { active_block_set = set; }

// Returns a power of two, so size - 1 can serve as the probe mask. At least four slots per entry
// guarantees empty slots, which is what ends an unsuccessful probe. For example, 5 entries need 20
// slots and get 32; 0 entries get 2.
static size_t table_size_for(size_t entries) {
    size_t n = 2;
    while (n < 4 * entries)
        n *= 2;
    return n;
}

void build_block_table() {
    const block_set* set = active_block_set;
    size_t entries = set ? set->entry_count : 0;
    size_t n = table_size_for(entries);
    // The size starts at 0 and n is at least 2, so the first build always allocates. A later build
    // of equal size reuses the arrays and must clear them, or old keys would survive.
    if (n != block_table.size) {
        std::free(block_table.stored_keys);
        std::free(block_table.values);
        block_table.stored_keys = static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t)));
        block_table.values = static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t)));
        if (!block_table.stored_keys || !block_table.values) {
            std::fputs("dovek3: cannot allocate the block table\n", stderr);
            std::exit(1);
        }
        block_table.size = n;
    } else {
        std::memset(block_table.stored_keys, 0, n * sizeof(uint32_t));
        std::memset(block_table.values, 0, n * sizeof(uint32_t));
    }
    block_table.mask = uint32_t(n - 1);
    // A new generation makes every filled jump_site miss, since its cached function may belong to
    // the previous set.
    block_table.generation += 1;
    // Null is harmless without a set: the table is then empty, so no lookup yields an index into
    // it.
    block_table.handlers = set ? set->handlers : nullptr;
    for (size_t i = 0; i < entries; ++i) {
        uint32_t key = set->keys[i];
        uint32_t h = block_hash(key, block_table.mask);
        bool duplicate = false;
        while (block_table.stored_keys[h] != 0) {
            if (block_table.stored_keys[h] == key + 1) {
                duplicate = true;
                break;
            }
            h = (h + 1) & block_table.mask;
        }
        if (duplicate)
            continue;
        block_table.stored_keys[h] = key + 1;
        block_table.values[h] = set->values[i];
    }
}

static std::string hex_key(uint32_t key) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X:%04X", key >> 16, key & 0xFFFF);
    return buf;
}

std::vector<std::string> validate_block_set(const block_set& set) {
    std::vector<std::string> problems;
    for (size_t i = 1; i < set.entry_count; ++i) {
        if (set.keys[i] == set.keys[i - 1])
            problems.push_back("key " + hex_key(set.keys[i]) + " claimed twice");
        else if (set.keys[i] < set.keys[i - 1])
            problems.push_back("entries not sorted at " + hex_key(set.keys[i]));
    }
    for (size_t h = 1; h < set.handler_count; ++h)
        if (set.decls[h].main_entry <= set.decls[h - 1].main_entry)
            problems.push_back("handlers not in ascending order at " +
                               hex_key(0x578D0000u | set.decls[h].main_entry));
    // Every declared entry must map to its block and selector.
    size_t expected_entries = 0;
    for (size_t h = 0; h < set.handler_count; ++h) {
        const block_decl& d = set.decls[h];
        expected_entries += 1 + d.label_count;
        if (d.kind == block_kind_single_step && d.label_count != 0)
            problems.push_back("single-step block " + hex_key(0x578D0000u | d.main_entry) +
                               " has labels");
        for (uint16_t k = 0; k < d.label_count; ++k) {
            if (d.labels[k] == d.main_entry)
                problems.push_back("label " + hex_key(0x578D0000u | d.labels[k]) +
                                   " repeats its main entry");
            if (k > 0 && d.labels[k] <= d.labels[k - 1])
                problems.push_back("label " + hex_key(0x578D0000u | d.labels[k]) +
                                   " out of order");
        }
        for (uint16_t k = 0; k <= d.label_count; ++k) {
            uint32_t key = 0x578D0000u | (k == 0 ? d.main_entry : d.labels[k - 1]);
            // Selector 0 is the main entry and k is label k - 1, so the second label of handler 3
            // wants 0x00030002.
            uint32_t want = uint32_t(h) << 16 | k;
            bool found = false;
            const uint32_t* end = set.keys + set.entry_count;
            // The search relies on sorted keys. Walking all equal keys keeps a key claimed twice
            // from also being reported as missing.
            for (const uint32_t* p = std::lower_bound(set.keys, end, key); p < end && *p == key; ++p)
                if (set.values[p - set.keys] == want)
                    found = true;
            if (!found)
                problems.push_back("entry " + hex_key(key) + " missing for its block");
        }
    }
    // The loop above only goes from declarations to entries; the count exposes surplus entries
    // that no declaration accounts for.
    if (expected_entries != set.entry_count)
        problems.push_back("entry count differs from the declarations");
    for (uint32_t key : {0xF000FFF0u, 0x32A484A9u, 0x32A484B4u})
        for (size_t i = 0; i < set.entry_count; ++i)
            if (set.keys[i] == key)
                problems.push_back("host address " + hex_key(key) + " has a block");
    return problems;
}
