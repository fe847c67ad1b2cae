// The routine harness: loads an image (or a fixture memory) and near-calls an
// engine routine at 578D:IP, running slice after slice until it returns to a
// return address that has no block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/cpu.h"

// Loads an image file as the engine start does (memory, block table, video
// stub) without sending any command. Returns false when it cannot be read.
bool harness_load_image(const std::string& path);
// The built image of this tree.
bool harness_load_built_image();
// Replaces the first 110000h bytes of engine memory and builds the table.
void harness_load_memory(const std::vector<uint8_t>& memory);

inline constexpr uint16_t harness_return_ip = 0x0010;  // never a key

// The host's settings as an engine start leaves them outside a search:
// slices of 100000, empty callback slots, no stop, the host stack 0800:0600
// and DS 3F95h; the clock frozen when asked.
void reset_host_settings(bool frozen_clock);

struct routine_call {
    uint32_t eax = 0, ecx = 0, edx = 0, ebx = 0, ebp = 0, esi = 0, edi = 0;
    uint16_t sp = 0x4036;  // the engine stack as a command handler has it
    uint16_t es = 0x578D, ds = 0x578D, ss = 0x578D, fs = 0, gs = 0;
    uint32_t eflags = 0x0202;
    int64_t slice_budget = 100000;
};

struct routine_result {
    int outcome = 0;  // 0 returned to the harness; -1 failed (engine_error)
    cpu_context cpu{};
    uint64_t instructions = 0;  // engine instructions of this call
    int slices = 0;             // slice ends on the way
    std::string error;
};

routine_result call_routine(uint16_t ip, const routine_call& in = {});

// call_routine's entry alone: the registers of in, the harness return
// address pushed, IP = ip; the caller runs it.
void start_routine(uint16_t ip, const routine_call& in);

// Starts ip as call_routine does and stops at every checkpoint until IP is
// one of targets (its index), or -1 once the routine has returned or
// stopped; cpu holds the registers there.
int step_routine_until(uint16_t ip, const routine_call& in, const std::vector<uint16_t>& targets);

// Views of the engine segment.
uint8_t& ds8(uint16_t offset);
uint16_t ds16(uint16_t offset);
uint32_t ds32(uint16_t offset);
void put_ds16(uint16_t offset, uint16_t value);
void put_ds32(uint16_t offset, uint32_t value);
