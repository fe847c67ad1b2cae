/*
 * Runs generate_checks as a resumable routine: each call either hands out one move in registers or
 * ends the run with CF set. Between calls the loop plays the caller's part, parking the resume IP
 * and DH in the current ply's frame, reading them back and rebuilding the registers. An error
 * returns the same check_run, with the moves gathered so far.
 */
#include "tests/support/check_driver.h"

#include "engine/layout.h"
#include "host/memory.h"
#include "tests/support/generator_driver.h"

using namespace layout;

check_run drive_checks(uint8_t ch, uint16_t bp, const check_drive_options& options) {
    check_run run;
    // The generator state is needed even with clobbering off, because the alternate mode and the
    // stack noise draw from it too.
    uint64_t rng = options.clobber_seed ? options.clobber_seed : 1;
    const bool clobber = options.clobber_seed != 0;
    std::vector<uint8_t> before;

    // Noise in every register, then what the call needs.
    auto fresh_call = [&](const cpu_context* previous) {
        routine_call in;
        in.slice_budget = options.slice_budget;
        fill_free_registers(in, previous, clobber, rng);
        return in;
    };

    routine_call in = fresh_call(nullptr);
    in.ecx = keep_byte1(in.ecx, ch);
    in.ebp = keep_low16(in.ebp, bp);
    uint16_t ip = generate_checks;
    for (;;) {
        // Taken afresh before each call, so the driver's own frame stores and stack noise are not
        // reported as writes of the routine.
        if (options.check_writes)
            before.assign(engine_ds(), engine_ds() + 0x10000);
        routine_result r = call_routine_capped(ip, in, options.slice_cap);
        run.instructions += r.instructions;
        run.slices += r.slices;
        if (r.outcome != 0) {
            run.error = r.error;
            return run;
        }
        if (options.check_writes)
            record_writes(before, [&](uint32_t off) {
                return off >= engine_stack_bottom && off < in.sp;
            }, run.writes);
        if (r.cpu.cf) {
            run.exhausted = true;
            run.last = r.cpu;
            return run;
        }
        yielded_move y = move_of(r);
        run.moves.push_back(y);
        // The move is stored before the test, so a failed run holds max_moves + 1 moves.
        if (int(run.moves.size()) > options.max_moves) {
            run.error = "too many moves";
            return run;
        }

        // The node: a searched move's resume IP and DH kept in its frame
        // while the move is made, searched and taken back.
        const uint16_t node = ds16(ply_pointer);
        bool skipped = options.resume == check_resume::skipped ||
                       (options.resume == check_resume::alternate && (driver_random(rng) & 1));
        if (!skipped) {
            put_ds16(uint16_t(node + ply_generator_resume), y.resume);
            ds8(uint16_t(node + ply_field_139E + 4)) = y.dh;
            if (options.scribble_stack)
                for (uint16_t off = engine_stack_bottom; off < in.sp; ++off)
                    ds8(off) = uint8_t(driver_random(rng));
        }
        routine_call next = fresh_call(&r.cpu);
        next.esi = keep_low16(next.esi, y.si);
        next.edi = keep_low16(next.edi, y.di);
        next.ecx = keep_byte1(next.ecx, ch);
        uint16_t bx = skipped ? y.bx : ds16(uint16_t(y.si + square_slot_map));
        uint16_t ax = skipped ? y.resume : ds16(uint16_t(node + ply_generator_resume));
        uint8_t dh = skipped ? y.dh : ds8(uint16_t(node + ply_field_139E + 4));
        next.ebx = keep_low16(next.ebx, bx);
        next.eax = keep_low16(next.eax, ax);
        next.edx = keep_byte1(next.edx, dh);
        // The subtraction is cut to 16 bits, so a table offset below the king's square wraps
        // modulo 65536, as 16-bit addressing expects.
        next.ebp = keep_low16(next.ebp, uint16_t(check_vector_table - ds16(king_squares + 2)));
        in = next;
        ip = ax;
    }
}
