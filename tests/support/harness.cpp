/*
 * Runs single engine routines on a loaded memory by near-calling them with a chosen register set.
 * Memory and block table have to be loaded first; start_routine then fills the global cpu and
 * pushes a return address, and either call_routine runs to that address or step_routine_until
 * stops checkpoint by checkpoint. Both leave their final registers in the same cpu, so only one
 * call can be in progress at a time.
 */
#include "tests/support/harness.h"

#include <cstring>

#include "host/block_table.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "host/runner.h"

bool harness_load_image(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    alloc_engine_memory();
    // The image is the last engine_image_size bytes of the file, so whatever precedes them is
    // skipped.
    std::fseek(f, -long(engine_image_size), SEEK_END);
    bool ok = std::fread(engine_memory, 1, engine_image_size, f) == engine_image_size;
    std::fclose(f);
    set_video_callback(video_window_stub);
    build_block_table();
    return ok;
}

bool harness_load_built_image() { return harness_load_image(DOVEK3_BUILT_IMAGE); }

void harness_load_memory(const std::vector<uint8_t>& memory) {
    alloc_engine_memory();
    std::memset(engine_memory, 0, engine_image_size);
    // A shorter fixture leaves the rest of the image zero from the memset; a longer one is cut.
    std::memcpy(engine_memory, memory.data(), std::min<size_t>(memory.size(), engine_image_size));
    set_video_callback(video_window_stub);
    build_block_table();
}

void reset_host_settings(bool frozen_clock) {
    slice_budget = 100000;
    slice_callback = nullptr;
    report_callback = nullptr;
    stop_flag = 0;
    verif_mode = frozen_clock;
    entry_ss = 0x0800;
    entry_sp = 0x0600;
    entry_ds = 0x3F95;
}

void start_routine(uint16_t ip, const routine_call& in) {
    cpu.eax = in.eax, cpu.ecx = in.ecx, cpu.edx = in.edx, cpu.ebx = in.ebx;
    cpu.ebp = in.ebp, cpu.esi = in.esi, cpu.edi = in.edi;
    cpu.esp = in.sp;
    cpu.es = in.es, cpu.ds = in.ds, cpu.ss = in.ss, cpu.fs = in.fs, cpu.gs = in.gs;
    cpu.cs = engine_segment;
    cpu.eflags = in.eflags;
    // The push needs SS and ESP as set above; with the default SP of 4036h the routine is entered
    // at SP = 4034h.
    engine_push_word(harness_return_ip);
    cpu.ip = ip;
}

int step_routine_until(uint16_t ip, const routine_call& in, const std::vector<uint16_t>& targets) {
    start_routine(ip, in);
    for (int i = 0; i < 100000; ++i) {
        // No checkpoint to spend: the run stops at the next one, unless it
        // is the one it resumes at, which then is spent.
        uint16_t from = cpu.ip;
        cpu.budget_left = 0;
        block_status s = run_blocks(&cpu);
        if (s == status_slice_end && cpu.ip == from) {
            cpu.budget_left = 1;
            s = run_blocks(&cpu);
        }
        // Targets are tested before the status, so one reached by the very run that ends the
        // routine still counts.
        if (cpu.cs == engine_segment)
            for (size_t k = 0; k < targets.size(); ++k)
                if (cpu.ip == targets[k])
                    return int(k);
        if (s != status_slice_end)
            break;
    }
    return -1;
}

routine_result call_routine(uint16_t ip, const routine_call& in) {
    start_routine(ip, in);
    uint64_t before = cpu.instruction_count;
    int64_t saved_budget = slice_budget;
    slice_budget = in.slice_budget;
    // Static because the captureless lambda below can't capture a local; each call resets it. A
    // callback already installed is kept, and slices then stays 0.
    static int slices;
    slices = 0;
    slice_callback_fn saved_callback = slice_callback;
    if (!slice_callback)
        slice_callback = [] { ++slices; };
    routine_result r;
    r.outcome = run_engine_until(engine_segment, harness_return_ip);
    slice_callback = saved_callback;
    slice_budget = saved_budget;
    r.cpu = cpu;
    r.instructions = cpu.instruction_count - before;
    r.slices = slices;
    if (r.outcome < 0)
        r.error = engine_error;
    return r;
}

uint8_t& ds8(uint16_t offset) { return engine_ds()[offset]; }
uint16_t ds16(uint16_t offset) { return ds_word(offset); }
uint32_t ds32(uint16_t offset) { return ds_dword(offset); }
void put_ds16(uint16_t offset, uint16_t value) { set_ds_word(offset, value); }
void put_ds32(uint16_t offset, uint32_t value) { set_ds_dword(offset, value); }
