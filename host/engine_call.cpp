/*
 * Carries one engine command through to its result byte. The command goes into the mailbox, the
 * registers and stack are set as if a sentinel address had far-called the entry, and blocks run in
 * slices until CS:IP is back at that sentinel. Slice ends and the two trap addresses give the host
 * its turn to refresh the BIOS ticks and run the callbacks. Everything works on the global cpu and
 * engine_memory, so the memory and the entry registers must be set up first.
 */
#include "host/engine_call.h"

#include <cstdio>
#include <ctime>

#include "host/memory.h"
#include "host/runner.h"
#include "services/services.h"

int64_t slice_budget = 100000;
slice_callback_fn slice_callback = nullptr;
report_callback_fn report_callback = nullptr;
int32_t stop_flag = 0;
char engine_error[engine_error_capacity] = "";
bool verif_mode = false;
uint32_t tick_base_count = 0;
double tick_base_time = 0;
uint16_t entry_ss = 0, entry_sp = 0, entry_ds = 0x3F95;

static constexpr double ticks_per_second = 18.2065;

uint32_t local_midnight_ticks() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    localtime_r(&now.tv_sec, &local);
    // At 01:00:00 exactly, 3600 s times 18.2065 is 65543.4, so the result is 65543.
    double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec * 1e-9;
    return uint32_t(seconds * ticks_per_second);
}

void update_bios_ticks() {
    double elapsed = monotonic_seconds() - tick_base_time;
    int64_t ticks = int64_t(elapsed * ticks_per_second);  // truncated toward zero
    // Recomputed from the start time on each call rather than accumulated, so the truncation never
    // adds up to drift.
    store32(engine_memory + bios_tick_address, tick_base_count + uint32_t(ticks));
}

void engine_push_word(uint16_t word) {
    // SP wraps within 16 bits: from 0000 the word goes to SS:FFFE, and the high half of ESP is
    // kept.
    uint16_t sp = uint16_t(cpu.esp - 2);
    cpu.esp = (cpu.esp & 0xFFFF0000u) | sp;
    store16(engine_memory + linear(cpu.ss, sp), word);
}

static uint16_t pop_word() {
    uint16_t sp = uint16_t(cpu.esp);
    uint16_t w = load16(engine_memory + linear(cpu.ss, sp));
    cpu.esp = (cpu.esp & 0xFFFF0000u) | uint16_t(sp + 2);
    return w;
}

static void serve_host_call(bool at_poll) {
    if (!verif_mode)
        update_bios_ticks();
    if (slice_callback)
        slice_callback();
    if (report_callback)
        report_callback(at_poll ? 1 : 0);
    // Tested after the callbacks, so a stop raised by one of them reaches the engine at this same
    // trap.
    if (stop_flag)
        engine_ds()[host_engine_stop_bits] |= at_poll ? 0x80 : 0x08;
    cpu.ip = pop_word();  // the far return of the engine's far call
    cpu.cs = pop_word();
}

int run_engine_until(uint16_t stop_cs, uint16_t stop_ip) {
    for (;;) {
        cpu.budget_left = slice_budget;
        block_status s = run_blocks(&cpu);
        if (s == status_slice_end) {
            if (!verif_mode)
                update_bios_ticks();
            if (slice_callback)
                slice_callback();
            continue;
        }
        if (cpu.cs == stop_cs && cpu.ip == stop_ip)
            return 0;
        if (cpu.cs == trap_cs && (cpu.ip == report_trap_ip || cpu.ip == poll_trap_ip)) {
            serve_host_call(cpu.ip == poll_trap_ip);
            continue;
        }
        const uint8_t* code = engine_memory + linear(cpu.cs, cpu.ip);
        // INT 16h with AH = 11h, the BIOS keyboard check, is answered here: a pending stop looks
        // like a waiting key. IP still points at the two-byte INT, hence the step of 2.
        if (cpu.cs == engine_segment && code[0] == 0xCD && code[1] == 0x16 &&
            ((cpu.eax >> 8) & 0xFF) == 0x11) {
            if (stop_flag)
                cpu.eflags &= ~0x40u;  // ZF = 0: a key is waiting
            else
                cpu.eflags |= 0x40u;
            cpu.ip = uint16_t(cpu.ip + 2);
            continue;
        }
        std::snprintf(engine_error, sizeof engine_error,
                      "le moteur sort en %04X:%04X (etat %d, %02X %02X %02X)", cpu.cs, cpu.ip,
                      int(s), code[0], code[1], code[2]);
        return -1;
    }
}

void enter_command_entry(uint8_t command) {
    engine_ds()[host_mailbox_command] = command;
    cpu.ip = command_entry_ip;
    cpu.esp = entry_sp;
    cpu.es = cpu.cs = engine_segment;
    cpu.ss = entry_ss;
    cpu.ds = entry_ds;
    cpu.eflags = 0x0202;
    // CS before IP, as a far call pushes them; the engine's far return then lands on the sentinel.
    engine_push_word(sentinel_cs);
    engine_push_word(sentinel_ip);
}

int engine_call(uint8_t command) {
    enter_command_entry(command);
    if (run_engine_until(sentinel_cs, sentinel_ip) < 0)
        return -1;
    return engine_ds()[host_mailbox_argument_result];
}

int engine_command(uint8_t command, uint8_t argument) {
    // The result comes back in this same byte, so the argument must be stored anew before each
    // call.
    engine_ds()[host_mailbox_argument_result] = argument;
    int r = engine_call(command);
    if (r < 0)
        throw engine_failure{};
    return r;
}
