#include "tests/support/generator_driver.h"

#include <cstring>

#include "host/engine_call.h"
#include "host/memory.h"

namespace {

constexpr uint16_t stack_low = 0x3E3C, stack_high = 0x403C;  // the engine stack
constexpr uint16_t quiet_position_field = 0x15A4;
constexpr uint16_t cap_stop_ip = 0x0012;  // never a key

int slices_used = 0;
int slices_allowed = 0;
bool cap_hit = false;

void capped_slice() {
    if (++slices_used > slices_allowed) {
        cap_hit = true;
        cpu.cs = engine_segment;
        cpu.ip = cap_stop_ip;
    }
}

uint64_t next_random(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A 32-bit register whose low word is the kept value; its upper half is
// noise, or what the register already holds when nothing is clobbered.
uint32_t keep_low16(uint32_t current, uint32_t value) {
    return (current & 0xFFFF0000u) | (value & 0xFFFFu);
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

}  // namespace

routine_result call_routine_capped(uint16_t ip, const routine_call& in, int slice_cap) {
    slice_callback_fn saved = slice_callback;
    slices_used = 0;
    slices_allowed = slice_cap;
    cap_hit = false;
    slice_callback = capped_slice;
    routine_result r = call_routine(ip, in);
    slice_callback = saved;
    r.slices = slices_used;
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
        if (options.check_writes) {
            const uint8_t* now = engine_ds();
            for (uint32_t off = 0; off < 0x10000; ++off) {
                if (before[off] == now[off] || (off >= stack_low && off < stack_high))
                    continue;
                if (protocol == resume_protocol::quiet &&
                    (off == uint16_t(bp + quiet_position_field) ||
                     off == uint16_t(bp + quiet_position_field + 1)))
                    continue;
                run.writes.push_back(uint16_t(off));
            }
        }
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
        if (options.between)
            options.between(m);

        // The resume call: what the protocol keeps, noise everywhere else.
        routine_call next = start;
        if (clobber) {
            next.eax = uint32_t(next_random(rng));
            next.ebx = uint32_t(next_random(rng));
            next.ecx = uint32_t(next_random(rng));
            next.edx = uint32_t(next_random(rng));
            next.ebp = uint32_t(next_random(rng));
            next.esi = uint32_t(next_random(rng));
            next.edi = uint32_t(next_random(rng));
            next.es = uint16_t(next_random(rng));
            next.fs = uint16_t(next_random(rng));
            next.gs = uint16_t(next_random(rng));
            next.eflags = 0x0202 | uint32_t(next_random(rng) & 0x08C1);  // CF ZF SF OF
        } else {
            next.eax = m.cpu.eax, next.ebx = m.cpu.ebx, next.ecx = m.cpu.ecx;
            next.edx = m.cpu.edx, next.ebp = m.cpu.ebp;
            next.esi = m.cpu.esi, next.edi = m.cpu.edi;
        }
        auto set_ch = [&](uint8_t v) { next.ecx = (next.ecx & 0xFFFF00FFu) | uint32_t(v) << 8; };
        next.esi = keep_low16(next.esi, m.si);
        switch (protocol) {
        case resume_protocol::captures:
        case resume_protocol::quiet:
            next.edi = keep_low16(next.edi, m.di);
            next.ebp = keep_low16(next.ebp, bp);
            set_ch(ch);
            next.ebx = keep_low16(next.ebx, protocol == resume_protocol::captures
                                                ? ds16(uint16_t(m.si + 0x200))
                                                : ds16(uint16_t(bp + quiet_position_field)));
            break;
        case resume_protocol::king_steps:
            set_ch(uint8_t(ch ^ 0x30));
            break;
        case resume_protocol::en_passant:
            set_ch(ch);
            break;
        case resume_protocol::checks:
            next.edi = keep_low16(next.edi, m.di);
            set_ch(ch);
            next.edx = (next.edx & 0xFFFF00FFu) | uint32_t(m.dh) << 8;
            next.ebx = keep_low16(next.ebx, ds16(uint16_t(m.si + 0x200)));
            next.ebp = keep_low16(next.ebp, uint16_t(0x5736 - ds16(0x0F16)));
            break;
        }
        in = next;
        ip = m.resume;
    }
}
