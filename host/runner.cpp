/*
 * Runs code blocks found by CS:IP until one of them stops the run, and returns the reason. During
 * a run the registers and flags live in the global live_state: enter_live_state fills it from the
 * context and leave_live_state writes it back, so the two calls must bracket every run. CS and IP
 * stay in the context throughout.
 */
#include "host/runner.h"

cpu_context cpu;
live_state_t live_state;
uint64_t node_count = 0;

block_fn transfer_fn = nullptr;
uint32_t transfer_selector = 0;

static void enter_live_state(cpu_context* ctx) {
    unpacked_flags f = unpack_flags(ctx->eflags);
    ctx->cf = live_state.cf = f.cf;
    ctx->pf = live_state.pf = f.pf;
    ctx->af = live_state.af = f.af;
    ctx->zf = live_state.zf = f.zf;
    ctx->sf = live_state.sf = f.sf;
    ctx->of = live_state.of = f.of;
    ctx->df = live_state.df = f.df;
    ctx->system_flags = live_state.system_flags = f.system_flags;
    live_state.eax = ctx->eax;
    live_state.ecx = ctx->ecx;
    live_state.edx = ctx->edx;
    live_state.ebx = ctx->ebx;
    live_state.esp = ctx->esp;
    live_state.ebp = ctx->ebp;
    live_state.esi = ctx->esi;
    live_state.edi = ctx->edi;
    live_state.es = ctx->es;
    live_state.fs = ctx->fs;
    live_state.gs = ctx->gs;
    // Two selectors share one word, SS in the low half: SS 1234h and DS 5678h give 56781234h.
    live_state.ss_ds = uint32_t(ctx->ss) | uint32_t(ctx->ds) << 16;
}

static void leave_live_state(cpu_context* ctx) {
    ctx->eax = live_state.eax;
    ctx->ecx = live_state.ecx;
    ctx->edx = live_state.edx;
    ctx->ebx = live_state.ebx;
    ctx->esp = live_state.esp;
    ctx->ebp = live_state.ebp;
    ctx->esi = live_state.esi;
    ctx->edi = live_state.edi;
    ctx->es = live_state.es;
    ctx->fs = live_state.fs;
    ctx->gs = live_state.gs;
    ctx->ss = uint16_t(live_state.ss_ds);
    ctx->ds = uint16_t(live_state.ss_ds >> 16);
    ctx->cf = live_state.cf;
    ctx->pf = live_state.pf;
    ctx->af = live_state.af;
    ctx->zf = live_state.zf;
    ctx->sf = live_state.sf;
    ctx->of = live_state.of;
    ctx->df = live_state.df;
    ctx->system_flags = live_state.system_flags;
    ctx->eflags = pack_flags(ctx->system_flags, ctx->cf, ctx->pf, ctx->af, ctx->zf, ctx->sf,
                             ctx->of, ctx->df);
}

block_status run_blocks(cpu_context* ctx) {
    enter_live_state(ctx);
    // dispatch_indirect sets this on a miss inside a chain; a miss in the loop below leaves it
    // alone.
    ctx->no_block = 0;
    block_status st;
    try {
        for (;;) {
            // This loop looks at the budget only between chains, and a budget of exactly 0 still
            // runs one more.
            if (ctx->budget_left < 0) {
                st = status_slice_end;
                break;
            }
            uint32_t value;
            if (!block_lookup(uint32_t(ctx->cs) << 16 | ctx->ip, &value)) {
                st = status_no_block;
                break;
            }
            // The upper half of value picks the handler, the lower half is its selector: 00030010h
            // calls handlers[3] with 10h.
            st = run_chain(ctx, block_table.handlers[value >> 16], value & 0xFFFF);
            if (st != status_continue)
                break;
        }
    } catch (const address_fault& fault) {
        ctx->ip = fault.ip;
        st = status_bad_address;
    }
    leave_live_state(ctx);
    return st;
}

namespace blk {
block_status missing_block(cpu_context*, uint32_t) { return status_no_block; }

[[noreturn]] void throw_address_fault(uint16_t ip, uint64_t address) {
    // An address past 32 bits is reported as FFFFFFFFh; plain truncation would turn 100000004h
    // into 4.
    throw address_fault{ip, uint32_t(address > 0xFFFFFFFFu ? 0xFFFFFFFFu : address)};
}
}  // namespace blk
