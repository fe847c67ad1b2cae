/*
 * Drives resumable move generators: call, take the move from the registers, rebuild the registers
 * the protocol promises, and call again at the IP returned in AX. Every call goes through a
 * wrapper that counts slices in file-level state and stops a runaway routine. Seeded noise fills
 * the registers a protocol leaves free, so a routine that relies on one of them can be exposed,
 * and a run can be repeated from its seed.
 */
#include "tests/support/generator_driver.h"

#include "engine/layout.h"
#include "host/engine_call.h"

namespace {

constexpr uint16_t cap_stop_ip = 0x0012;  // never a key

// The callback takes no arguments, so the count, the limit and the result pass through these
// variables; one capped call must end before another starts.
int slices_used = 0;
int slices_allowed = 0;
bool cap_hit = false;

void capped_slice() {
    // Counts before comparing: with a cap of 20, the 21st callback redirects CS:IP and the
    // reported slice count is 21.
    if (++slices_used > slices_allowed) {
        cap_hit = true;
        cpu.cs = engine_segment;
        cpu.ip = cap_stop_ip;
    }
}

}  // namespace

// The splitmix64 step: the state advances by a fixed odd constant and a mixed copy is returned, so
// a zero state works as well.
uint64_t driver_random(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Must run before the caller sets its required registers, since it overwrites them. Noise wins
// over previous; with neither, the call keeps what it had.
void fill_free_registers(routine_call& in, const cpu_context* previous, bool clobber,
                         uint64_t& rng) {
    if (clobber) {
        // The comma operator fixes the order of the draws; reordering them changes the noise a
        // given seed produces.
        in.eax = uint32_t(driver_random(rng)), in.ebx = uint32_t(driver_random(rng));
        in.ecx = uint32_t(driver_random(rng)), in.edx = uint32_t(driver_random(rng));
        in.ebp = uint32_t(driver_random(rng)), in.esi = uint32_t(driver_random(rng));
        in.edi = uint32_t(driver_random(rng));
        in.fs = uint16_t(driver_random(rng)), in.gs = uint16_t(driver_random(rng));
        in.es = uint16_t(driver_random(rng));
        // Bit 1, which always reads as one on x86, and IF stay set while only the four status
        // flags vary: all four on gives 0x0AC3.
        in.eflags = 0x0202 | uint32_t(driver_random(rng) & 0x08C1);  // CF ZF SF OF
    } else if (previous) {
        in.eax = previous->eax, in.ebx = previous->ebx, in.ecx = previous->ecx;
        in.edx = previous->edx, in.ebp = previous->ebp, in.esi = previous->esi;
        in.edi = previous->edi;
    }
}

yielded_move move_of(const routine_result& r) {
    yielded_move m;
    m.cpu = r.cpu;
    m.si = uint16_t(r.cpu.esi);
    m.di = uint16_t(r.cpu.edi);
    m.resume = uint16_t(r.cpu.eax);
    m.bx = uint16_t(r.cpu.ebx);
    m.cl = uint8_t(r.cpu.ecx);
    m.ch = uint8_t(r.cpu.ecx >> 8);
    m.dh = uint8_t(r.cpu.edx >> 8);
    m.bp = uint16_t(r.cpu.ebp);
    m.zf = r.cpu.zf != 0;
    m.sf = r.cpu.sf != 0;
    return m;
}

routine_result call_routine_capped(uint16_t ip, const routine_call& in, int slice_cap) {
    slice_callback_fn saved = slice_callback;
    slices_used = 0;
    slices_allowed = slice_cap;
    cap_hit = false;
    slice_callback = capped_slice;
    routine_result r = call_routine(ip, in);
    slice_callback = saved;
    r.slices = slices_used;
    // The cap overrides whatever outcome the stopped call reported, so callers need to test only
    // outcome.
    if (cap_hit) {
        r.outcome = -1;
        r.error = "slice cap";
    }
    return r;
}

generator_run drive_generator(resume_protocol protocol, uint16_t entry, const routine_call& start,
                              const drive_options& options) {
    generator_run run;
    uint64_t rng = options.clobber_seed;
    const bool clobber = options.clobber_seed != 0;
    const uint8_t ch = uint8_t(start.ecx >> 8);
    const uint16_t bp = uint16_t(start.ebp);
    std::vector<uint8_t> before;

    routine_call in = start;
    uint16_t ip = entry;
    for (;;) {
        if (options.check_writes)
            before.assign(engine_ds(), engine_ds() + 0x10000);
        routine_result r = call_routine_capped(ip, in, options.slice_cap);
        run.instructions += r.instructions;
        if (r.outcome != 0) {
            run.error = r.error;
            return run;
        }
        if (options.check_writes)
            record_writes(before, [&](uint32_t off) {
                // Stack writes are expected. The quiet protocol also owns the two-byte list
                // position in the ply frame, from which BX is reloaded on resume.
                return (off >= layout::engine_stack_bottom && off < layout::engine_stack_top) ||
                       (protocol == resume_protocol::quiet &&
                        (off == uint16_t(bp + layout::ply_list_positions) ||
                         off == uint16_t(bp + layout::ply_list_positions + 1)));
            }, run.writes);
        if (r.cpu.cf) {
            run.exhausted = true;
            run.last = r.cpu;
            return run;
        }
        yielded_move m = move_of(r);
        run.moves.push_back(m);
        if (int(run.moves.size()) > options.max_moves) {
            run.error = "too many moves";
            return run;
        }
        // Runs before the resume registers are built, so the slot and list words read below
        // include its changes, and before the next snapshot, so its writes are not recorded.
        if (options.between)
            options.between(m);

        // The resume call: what the protocol keeps, noise everywhere else.
        routine_call next = start;
        fill_free_registers(next, &m.cpu, clobber, rng);
        auto set_ch = [&](uint8_t v) { next.ecx = keep_byte1(next.ecx, v); };
        next.esi = keep_low16(next.esi, m.si);
        switch (protocol) {
        case resume_protocol::captures:
        case resume_protocol::quiet:
            next.edi = keep_low16(next.edi, m.di);
            next.ebp = keep_low16(next.ebp, bp);
            set_ch(ch);
            next.ebx = keep_low16(next.ebx, protocol == resume_protocol::captures
                                                ? ds16(uint16_t(m.si + layout::square_slot_map))
                                                : ds16(uint16_t(bp + layout::ply_list_positions)));
            break;
        case resume_protocol::king_steps:
            // Flips bits 4 and 5 of the starting CH, so 0x10 becomes 0x20. BX, BP and DI are not
            // restored for this protocol.
            set_ch(uint8_t(ch ^ 0x30));
            break;
        case resume_protocol::en_passant:
            set_ch(ch);
            break;
        }
        in = next;
        ip = m.resume;
    }
}
