// The block runner and the indirect-transfer dispatcher.
#pragma once

#include "host/block_table.h"
#include "host/cpu.h"

// Target of the pending direct transfer (status_transfer).
extern block_fn transfer_fn;
extern uint32_t transfer_selector;

// Thrown by the checked 32-bit address forms; run_blocks turns it into
// status_bad_address with IP at the instruction.
struct address_fault {
    uint16_t ip;
    uint32_t address;
};

// Calls a block and carries out the direct transfers it hands back, so that
// a chain of transfers never grows the native stack.
inline block_status run_chain(cpu_context* ctx, block_fn fn, uint32_t selector) {
    block_status st = fn(ctx, selector);
    if (st != status_continue) [[unlikely]]
        while (st == status_transfer)
            st = transfer_fn(ctx, transfer_selector);
    return st;
}

block_status run_blocks(cpu_context* ctx);

// Continues at CS:IP through the block table (indirect near CALLs and far
// CALLs); a miss sets no_block and gives status_no_block.
inline block_status dispatch_indirect(cpu_context* ctx) {
    uint32_t value;
    if (!block_lookup(uint32_t(ctx->cs) << 16 | ctx->ip, &value)) [[unlikely]] {
        ctx->no_block = 1;
        return status_no_block;
    }
    return run_chain(ctx, block_table.handlers[value >> 16], value & 0xFFFF);
}
