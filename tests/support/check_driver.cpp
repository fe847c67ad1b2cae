#include "tests/support/check_driver.h"

#include "engine/layout.h"
#include "host/memory.h"
#include "tests/support/generator_driver.h"

using namespace layout;

namespace {

uint64_t next_random(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The low word (or byte) that the protocol keeps, noise above it.
uint32_t with_low16(uint32_t noise, uint16_t v) { return (noise & 0xFFFF0000u) | v; }
uint32_t with_byte1(uint32_t noise, uint8_t v) { return (noise & 0xFFFF00FFu) | uint32_t(v) << 8; }

check_yield yield_of(const routine_result& r) {
    check_yield y;
    y.cpu = r.cpu;
    y.si = uint16_t(r.cpu.esi);
    y.di = uint16_t(r.cpu.edi);
    y.resume = uint16_t(r.cpu.eax);
    y.bx = uint16_t(r.cpu.ebx);
    y.bp = uint16_t(r.cpu.ebp);
    y.cl = uint8_t(r.cpu.ecx);
    y.ch = uint8_t(r.cpu.ecx >> 8);
    y.dh = uint8_t(r.cpu.edx >> 8);
    return y;
}

}  // namespace

check_run drive_checks(uint8_t ch, uint16_t bp, const check_drive_options& options) {
    check_run run;
    uint64_t rng = options.clobber_seed ? options.clobber_seed : 1;
    const bool clobber = options.clobber_seed != 0;
    std::vector<uint8_t> before;

    // Noise in every register, then what the call needs.
    auto fresh_call = [&](const cpu_context* previous) {
        routine_call in;
        in.slice_budget = options.slice_budget;
        if (clobber) {
            in.eax = uint32_t(next_random(rng)), in.ebx = uint32_t(next_random(rng));
            in.ecx = uint32_t(next_random(rng)), in.edx = uint32_t(next_random(rng));
            in.ebp = uint32_t(next_random(rng)), in.esi = uint32_t(next_random(rng));
            in.edi = uint32_t(next_random(rng));
            in.fs = uint16_t(next_random(rng)), in.gs = uint16_t(next_random(rng));
            in.es = uint16_t(next_random(rng));
            in.eflags = 0x0202 | uint32_t(next_random(rng) & 0x08C1);  // CF ZF SF OF
        } else if (previous) {
            in.eax = previous->eax, in.ebx = previous->ebx, in.ecx = previous->ecx;
            in.edx = previous->edx, in.ebp = previous->ebp, in.esi = previous->esi;
            in.edi = previous->edi;
        }
        return in;
    };

    routine_call in = fresh_call(nullptr);
    in.ecx = with_byte1(in.ecx, ch);
    in.ebp = with_low16(in.ebp, bp);
    uint16_t ip = generate_checks;
    for (;;) {
        if (options.check_writes)
            before.assign(engine_ds(), engine_ds() + 0x10000);
        routine_result r = call_routine_capped(ip, in, options.slice_cap);
        run.instructions += r.instructions;
        run.slices += r.slices;
        if (r.outcome != 0) {
            run.error = r.error;
            return run;
        }
        if (options.check_writes) {
            const uint8_t* now = engine_ds();
            for (uint32_t off = 0; off < 0x10000; ++off)
                if (before[off] != now[off] && !(off >= engine_stack_bottom && off < in.sp))
                    run.writes.push_back(uint16_t(off));
        }
        if (r.cpu.cf) {
            run.exhausted = true;
            run.last = r.cpu;
            return run;
        }
        check_yield y = yield_of(r);
        run.moves.push_back(y);
        if (int(run.moves.size()) > options.max_moves) {
            run.error = "too many moves";
            return run;
        }

        // The node: a searched move's resume IP and DH kept in its frame
        // while the move is made, searched and taken back.
        const uint16_t node = ds16(ply_pointer);
        bool skipped = options.resume == check_resume::skipped ||
                       (options.resume == check_resume::alternate && (next_random(rng) & 1));
        if (!skipped) {
            put_ds16(uint16_t(node + ply_generator_resume), y.resume);
            ds8(uint16_t(node + ply_field_139E + 4)) = y.dh;
            if (options.scribble_stack)
                for (uint16_t off = engine_stack_bottom; off < in.sp; ++off)
                    ds8(off) = uint8_t(next_random(rng));
        }
        routine_call next = fresh_call(&r.cpu);
        next.esi = with_low16(next.esi, y.si);
        next.edi = with_low16(next.edi, y.di);
        next.ecx = with_byte1(next.ecx, ch);
        uint16_t bx = skipped ? y.bx : ds16(uint16_t(y.si + square_slot_map));
        uint16_t ax = skipped ? y.resume : ds16(uint16_t(node + ply_generator_resume));
        uint8_t dh = skipped ? y.dh : ds8(uint16_t(node + ply_field_139E + 4));
        next.ebx = with_low16(next.ebx, bx);
        next.eax = with_low16(next.eax, ax);
        next.edx = with_byte1(next.edx, dh);
        next.ebp = with_low16(next.ebp, uint16_t(check_vector_table - ds16(king_squares + 2)));
        in = next;
        ip = ax;
    }
}
