// The instruction forms run through the block macros on the toy blocks of
// toy_forms.cpp; the repeated string forms against the processor running the
// tests, on the same bytes of engine memory.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/runner.h"
#include "tests/host/host_fixture.h"

namespace {

// Each test starts from freshly loaded toy memory, so the tables and strings that one test writes
// don't decide the result of the next.
class BlockForms : public ::testing::Test {
protected:
    void SetUp() override { load_toy_fixture(); }
};

TEST_F(BlockForms, LeaWrapsSixteenBitAddressesEvenIntoThirtyTwoBitRegisters) {
    routine_call in;
    // FFFFh + 2 wraps to 0001h. The full EAX is written, so the DEADh in its upper half must be
    // gone as well.
    in.eax = 0xDEADBEEF, in.ebx = 0xFFFF, in.esi = 2;
    routine_result r = call_routine(0x4000, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(r.cpu.eax, 0x0001u);           // LEA EAX,[BX+SI]
    EXPECT_EQ(r.cpu.edx, 0xFFFFu + 4 + 0x10);  // LEA EDX,[EBX+ESI*2+10h]
}

TEST_F(BlockForms, ImulWithAHexImmediateMultipliesByItsSignedValue) {
    routine_call in;
    in.ebx = 3;
    in.eflags = 0x0A03;  // CF and OF set before
    routine_result r = call_routine(0x4010, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    // The product -48 fits in a signed word, so CF and OF are cleared. Read as 65520, the
    // immediate would give 196560, which doesn't fit and would leave both flags set.
    EXPECT_EQ(r.cpu.eax & 0xFFFF, 0xFFD0u);  // 3 x -16
    EXPECT_EQ(r.cpu.cf, 0u);
    EXPECT_EQ(r.cpu.of, 0u);
}

int window_reads = 0;
// Runs once for each byte, so a word read adds 2 to the counter. Writes are not counted.
int counting_window(int is_write, uint32_t, int, int) {
    if (!is_write)
        ++window_reads;
    return 0x01;
}

TEST_F(BlockForms, BitWritesReadVideoMemoryOnce) {
    set_video_callback(counting_window);
    routine_call in;
    // ES:DI is linear address A0010h, inside the video window.
    in.es = 0xA000, in.edi = 0x10;
    routine_result r = call_routine(0x4020, in);
    // The stub goes back before the ASSERT, which could leave the test early and keep the counting
    // callback installed.
    set_video_callback(video_window_stub);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(window_reads, 4);  // two words of two bytes, one read each
    EXPECT_EQ(r.cpu.cf, 1u);     // bit 0 of the byte read (01h)
}

TEST_F(BlockForms, ACallReturningIntoAnotherBlockGoesOnThere) {
    // A budget of 1 makes slices end around the call, so the return into the other block must also
    // work when the run is resumed.
    for (int64_t budget : {100000, 1}) {
        routine_call in;
        in.ecx = 2;
        in.slice_budget = budget;
        routine_result r = call_routine(0x4100, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(r.cpu.eax & 0xFFFF, 0x18u);  // 1 << 3, then + 10h behind the return
        // MOV and CALL, three passes of SHL, DEC and JNS, the callee's RET, then ADD and RET at
        // 4108h.
        EXPECT_EQ(r.instructions, 2u + 9u + 1u + 2u);
        EXPECT_EQ(uint16_t(r.cpu.esp), 0x4036);
    }
}

TEST_F(BlockForms, TheLoopFamilyOnEcx) {
    routine_call in;
    in.ecx = 0x10002;
    routine_result r = call_routine(0x4200, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(r.cpu.ebx, 0x10002u);  // LOOP on CX would have run twice
    EXPECT_EQ(r.cpu.ecx, 0u);
    // Each pass counts INC and LOOPD; the 1 is the RET.
    EXPECT_EQ(r.instructions, 2u * 0x10002u + 1);

    // The literal is split because a hex escape takes in every hex digit that follows, and a, b
    // and c are hex digits. The scan starts at 0501h, skipping the zero byte, and finds X at 0504h
    // after four passes.
    std::memcpy(engine_ds() + 0x0500, "\x00" "abcXdefX", 9);
    in = {};
    in.eax = 'X', in.esi = 0x0500, in.ecx = 0x10000;  // LOOPNE on CX would stop at once
    r = call_routine(0x4220, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(r.cpu.esi, 0x0504u);
    EXPECT_EQ(r.cpu.ecx, 0xFFFCu);
    // Three equal bytes, then one that differs at 0504h: again four passes, this time with the
    // loop that goes on while equal.
    std::memcpy(engine_ds() + 0x0500, "\x00" "XXXa", 5);
    in.ecx = 0x10000;
    r = call_routine(0x4240, in);
    EXPECT_EQ(r.cpu.esi, 0x0504u);
    EXPECT_EQ(r.cpu.ecx, 0xFFFCu);
}

// ---- repeated compares and scans against the processor ---------------------------

enum class source { ds, es, fs, gs, ss, cs };

// One row ties a toy block to the processor instruction it must match. The ip, size and src values
// have to agree with the block of that name, since the test lays out memory from them.
struct string_case {
    const char* name;
    uint16_t ip;
    int size;         // bytes per element
    bool scan;        // SCAS: AL/AX/EAX against ES:DI
    bool while_equal;  // REPE (else REPNE)
    source src;
    // The processor's own instruction on flat pointers.
    std::function<void(uint64_t& rsi, uint64_t& rdi, uint64_t& rcx, uint64_t rax, uint64_t& fl)> hw;
};

// Builds a lambda that runs the instruction on real pointers. The flags are fetched inside the
// same asm statement, because the compiler may place flag-changing code between two statements.
#define HW_STRING(insn)                                                                        \
    [](uint64_t& rsi, uint64_t& rdi, uint64_t& rcx, uint64_t rax, uint64_t& fl) {              \
        asm volatile(insn "\n\tpushfq\n\tpop %[fl]"                                            \
                     : "+S"(rsi), "+D"(rdi), "+c"(rcx), [fl] "=r"(fl)                          \
                     : "a"(rax)                                                                \
                     : "cc", "memory");                                                        \
    }
// The downward variant. The flags are read before CLD, and CLD is needed because the calling
// convention expects the direction flag clear when compiled code resumes.
#define HW_STRING_DOWN(insn)                                                                   \
    [](uint64_t& rsi, uint64_t& rdi, uint64_t& rcx, uint64_t rax, uint64_t& fl) {              \
        asm volatile("std\n\t" insn "\n\tpushfq\n\tpop %[fl]\n\tcld"                           \
                     : "+S"(rsi), "+D"(rdi), "+c"(rcx), [fl] "=r"(fl)                          \
                     : "a"(rax)                                                                \
                     : "cc", "memory");                                                        \
    }

// The rows are written once and expanded twice, with the upward and the downward macro. In the
// assembler's AT&T syntax the suffix l means four bytes, so cmpsl corresponds to CMPSD.
#define STRING_CASES(HW)                                                                        \
    {"REPNE_CMPSW", 0x4300, 2, false, false, source::ds, HW("repne cmpsw")},                  \
    {"REPE_CMPSD", 0x4302, 4, false, true, source::ds, HW("repe cmpsl")},                      \
    {"REPE_CMPSB_ES", 0x4304, 1, false, true, source::es, HW("repe cmpsb")},                   \
    {"REPNE_SCASD", 0x4306, 4, true, false, source::ds, HW("repne scasl")},                    \
    {"REPE_SCASW", 0x4308, 2, true, true, source::ds, HW("repe scasw")},                       \
    {"REPNE_CMPSB_FS", 0x430A, 1, false, false, source::fs, HW("repne cmpsb")},                \
    {"REPE_CMPSW_GS", 0x430C, 2, false, true, source::gs, HW("repe cmpsw")},                   \
    {"REPNE_CMPSD_SS", 0x430E, 4, false, false, source::ss, HW("repne cmpsl")},                \
    {"REPE_CMPSB_CS", 0x4310, 1, false, true, source::cs, HW("repe cmpsb")},                   \
    {"REPNE_SCASB", 0x4312, 1, true, false, source::ds, HW("repne scasb")}

TEST_F(BlockForms, RepeatedComparesAndScansMatchTheProcessor) {
    const string_case up[] = {STRING_CASES(HW_STRING)};
    const string_case down[] = {STRING_CASES(HW_STRING_DOWN)};
    constexpr uint16_t es_segment = 0x6000, fs_segment = 0x7000, gs_segment = 0x3000;
    for (bool df : {false, true}) {
        for (const string_case& c : df ? down : up) {
            // The counts and stops are crossed so that both ways of ending occur: count 7 with
            // stop 5 ends on the sixth element, while count 7 with stop 13 runs out first. Count 0
            // compares nothing.
            for (uint32_t count : {0u, 1u, 7u, 20u, 40u}) {
                for (int stop : {0, 5, 13, 30}) {
                    // Source and destination of 64 elements; element `at` is the
                    // one where the repetition ends (the stop-th element visited).
                    uint16_t source_segment = c.src == source::es   ? es_segment
                                              : c.src == source::fs ? fs_segment
                                              : c.src == source::gs ? gs_segment
                                                                    : engine_segment;
                    // 64 elements leave room for the largest count, 40, in either direction. At
                    // four bytes each they take 100h bytes, so the areas at 1000h and 2000h stay
                    // apart even when both lie in ES.
                    const int elements = 0x40, n = c.size;
                    uint8_t* src = engine_memory + linear(source_segment, 0x1000);
                    uint8_t* dst = engine_memory + linear(es_segment, 0x2000);
                    // Downward runs start at element 63, so stop 5 lands on element 58.
                    const int at = df ? elements - 1 - stop : stop;
                    // Cut to the element width: 78h, 5678h or 12345678h. Four bytes are handled
                    // apart because shifting a 32-bit value by 32 is undefined.
                    uint32_t ax = 0x12345678u & (n == 4 ? 0xFFFFFFFFu : (1u << 8 * n) - 1);
                    const uint32_t other = ~ax;
                    for (int i = 0; i < elements * n; ++i) {
                        src[i] = uint8_t(i * 7 + 3);
                        // A run that repeats while equal starts from identical areas. The others
                        // start from complemented bytes, so no element matches by accident.
                        dst[i] = c.while_equal ? src[i] : uint8_t(~src[i]);
                    }
                    if (c.scan) {
                        // For REPE the elements equal AX except the one at the stop; for REPNE
                        // only the one at the stop does. The complement differs from AX in each
                        // byte.
                        for (int i = 0; i < elements; ++i)
                            std::memcpy(dst + i * n, c.while_equal == (i != at) ? &ax : &other,
                                        size_t(n));
                    } else if (c.while_equal) {
                        // A compare that looked only at the low byte of a word or doubleword would
                        // miss this difference.
                        dst[at * n + n - 1] ^= 0x80;  // differs in the top byte
                    } else {
                        std::memcpy(dst + at * n, src + at * n, size_t(n));
                    }
                    // Downward runs begin at the last element's lowest byte; for words that is 63
                    // * 2 = 7Eh above the start of the area.
                    const uint16_t si = uint16_t(0x1000 + (df ? (elements - 1) * n : 0));
                    const uint16_t di = uint16_t(0x2000 + (df ? (elements - 1) * n : 0));

                    uint64_t rsi = uint64_t(uintptr_t(engine_memory + linear(source_segment, si)));
                    uint64_t rdi = uint64_t(uintptr_t(engine_memory + linear(es_segment, di)));
                    uint64_t rcx = count, fl = 0;
                    // The starting pointers are kept so that distances moved can be compared, as
                    // host pointers and 16-bit offsets have no common base.
                    const uint64_t rsi0 = rsi, rdi0 = rdi;
                    c.hw(rsi, rdi, rcx, 0x5A5A5A5A00000000ull | ax, fl);

                    routine_call in;
                    // The marks in the upper halves must survive, since these forms count in CX
                    // and move SI and DI alone. A form that used all of ECX would repeat far too
                    // often.
                    in.ecx = 0xABCD0000u | count;
                    in.esi = 0x55550000u | si;
                    in.edi = 0x66660000u | di;
                    in.eax = ax;
                    in.es = es_segment;
                    in.fs = fs_segment;
                    in.gs = gs_segment;
                    in.eflags = 0x0202 | (df ? 0x400 : 0) | 0x8C1;  // CF ZF SF OF set before
                    routine_result r = call_routine(c.ip, in);
                    std::string where = std::string(c.name) + (df ? " down" : " up") +
                                        " count=" + std::to_string(count) +
                                        " stop=" + std::to_string(stop);
                    ASSERT_EQ(r.outcome, 0) << r.error << where;
                    EXPECT_EQ(r.cpu.ecx, 0xABCD0000u | uint32_t(rcx)) << where;
                    // Distances are taken modulo 64 KB, so a downward move compares correctly as a
                    // negative step.
                    EXPECT_EQ(uint16_t(r.cpu.esi - si), uint16_t(rsi - rsi0)) << where;
                    EXPECT_EQ(uint16_t(r.cpu.edi - di), uint16_t(rdi - rdi0)) << where;
                    EXPECT_EQ(r.cpu.esi >> 16, 0x5555u) << where;
                    // The repetitions the processor actually used, plus the RET.
                    EXPECT_EQ(r.instructions, count - rcx + 1) << where;
                    // Puts the separately kept flags at their EFLAGS positions, 0, 6, 7 and 11, so
                    // that the mask 8C1h selects the same four from the processor's value.
                    uint32_t flags = r.cpu.cf | r.cpu.zf << 6 | r.cpu.sf << 7 | r.cpu.of << 11;
                    if (count == 0)
                        EXPECT_EQ(flags, 0x8C1u) << where;  // nothing compared, nothing changed
                    else
                        EXPECT_EQ(flags, fl & 0x8C1u) << where;
                }
            }
        }
    }
}

TEST_F(BlockForms, SingleStringFormsAndSourceOverrides) {
    // Each segment gets its own high digit at offset 0100h, so a loaded value shows which segment
    // it came from: E for ES, F for FS, C for GS, D for DS.
    for (int i = 0; i < 8; ++i) {
        engine_memory[linear(0x6000, 0x0100) + i] = uint8_t(0xE0 + i);  // ES:0100
        engine_memory[linear(0x7000, 0x0100) + i] = uint8_t(0xF0 + i);  // FS:0100
        engine_memory[linear(0x3000, 0x0100) + i] = uint8_t(0xC0 + i);  // GS:0100
        engine_ds()[0x0100 + i] = uint8_t(0xD0 + i);                   // DS:0100
    }
    routine_call in;
    in.es = 0x6000, in.fs = 0x7000, in.gs = 0x3000;
    in.esi = 0x0100, in.edi = 0x0200, in.eax = 0x11223344;

    routine_result r = call_routine(0x4324, in);  // LODSB_ES
    // Only AL is replaced; the word load below replaces AX and the doubleword load all of EAX.
    EXPECT_EQ(r.cpu.eax, 0x112233E0u);
    EXPECT_EQ(r.cpu.esi, 0x0101u);
    r = call_routine(0x4326, in);  // LODSW_ES
    EXPECT_EQ(r.cpu.eax, 0x1122E1E0u);
    EXPECT_EQ(r.cpu.esi, 0x0102u);
    r = call_routine(0x4328, in);  // LODSD_FS
    EXPECT_EQ(r.cpu.eax, 0xF3F2F1F0u);
    EXPECT_EQ(r.cpu.esi, 0x0104u);
    in.eflags = 0x0602;  // DF = 1
    r = call_routine(0x432A, in);  // MOVSW_ES: ES:SI to ES:DI, downwards
    // The direction affects just the step after the move: the word at 0100h is copied whole, then
    // SI and DI drop by 2.
    EXPECT_EQ(load16(engine_memory + linear(0x6000, 0x0200)), 0xE1E0u);
    EXPECT_EQ(r.cpu.esi, 0x00FEu);
    EXPECT_EQ(r.cpu.edi, 0x01FEu);
    in.eflags = 0x0202;

    in.ecx = 2;
    r = call_routine(0x432C, in);  // REP_MOVSD: DS:SI to ES:DI
    // The second doubleword moved, from DS:0104h. Checking it shows that both registers advanced
    // by four.
    EXPECT_EQ(load32(engine_memory + linear(0x6000, 0x0204)), 0xD7D6D5D4u);
    EXPECT_EQ(r.cpu.ecx, 0u);
    EXPECT_EQ(r.instructions, 3u);
    in.ecx = 3;
    r = call_routine(0x432E, in);  // REP_MOVSB_GS
    // Three bytes are moved, so the fourth is masked off; it still belongs to the move before.
    EXPECT_EQ(load32(engine_memory + linear(0x6000, 0x0200)) & 0xFFFFFF, 0xC2C1C0u);
    r = call_routine(0x4330, in);  // REP_LODSW: the last word stays in AX
    // The third word loaded, from DS:0104h. The upper half of EAX stays, and SI ends at 0100h + 3
    // * 2.
    EXPECT_EQ(r.cpu.eax, 0x1122D5D4u);
    EXPECT_EQ(r.cpu.esi, 0x0106u);

    in.ecx = 0;
    // Equal to the doubleword at ES:0100h, so the scan must set ZF. ECX = 0 has no effect on the
    // forms without a repeat prefix.
    in.eax = 0xE3E2E1E0;
    in.edi = 0x0100;
    r = call_routine(0x4322, in);  // SCASD
    EXPECT_EQ(r.cpu.zf, 1u);
    EXPECT_EQ(r.cpu.edi, 0x0104u);
    r = call_routine(0x4320, in);  // CMPSD: D3D2D1D0 - E3E2E1E0 borrows
    EXPECT_EQ(r.cpu.zf, 0u);
    EXPECT_EQ(r.cpu.cf, 1u);
    EXPECT_EQ(r.instructions, 2u);
    // Compares D1D0h with E1E0h, which borrows like the doubleword case. Reading the source
    // through ES would compare the word with itself and leave CF clear.
    r = call_routine(0x4332, in);  // CMPSW_SS: SS:SI is the engine segment
    EXPECT_EQ(r.cpu.cf, 1u);
    EXPECT_EQ(r.cpu.esi, 0x0102u);
}

TEST_F(BlockForms, FlagWordsAndFarPointers) {
    routine_call in;
    in.ebx = 0xFFFFFFFF;
    routine_result r = call_routine(0x4400, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(r.cpu.edx, 0x00007FC3u);  // upper half 0, PF and AF not taken
    EXPECT_EQ(r.cpu.ecx & 0xFFFF, 0x4034u);  // four bytes pushed and popped twice
    EXPECT_EQ((r.cpu.eax >> 8) & 0xFF, 0xC3u);  // LAHF: SF ZF - - - - 1 CF
    // PUSHD, POPFD, PUSHFD, POPD, MOV, LAHF and RET.
    EXPECT_EQ(r.instructions, 7u);

    // Two far pointers, each stored as offset and then segment: 2345:1234 at 0210h and 4567:3456
    // at 0214h.
    put_ds16(0x0210, 0x1234);
    put_ds16(0x0212, 0x2345);
    put_ds16(0x0214, 0x3456);
    put_ds16(0x0216, 0x4567);
    r = call_routine(0x4500, in);  // LSS
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(r.cpu.ecx & 0xFFFF, 0x1234u);
    EXPECT_EQ(r.cpu.eax & 0xFFFF, 0x2345u);
    // The block switched SS and put it back; CX and AX hold what LSS loaded.
    EXPECT_EQ(r.cpu.ss, engine_segment);
    r = call_routine(0x4520, in);  // LFS, LGS
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(r.cpu.esi & 0xFFFF, 0x1234u);
    EXPECT_EQ(r.cpu.eax & 0xFFFF, 0x2345u);
    EXPECT_EQ(r.cpu.edi & 0xFFFF, 0x3456u);
    EXPECT_EQ(r.cpu.edx & 0xFFFF, 0x4567u);
    EXPECT_EQ(r.cpu.fs, 0x2345);
    EXPECT_EQ(r.cpu.gs, 0x4567);

    // Two different tables at the same offset, so the result names the segment: index FFh gives
    // A5h through DS and 5Ah through ES.
    for (int i = 0; i < 0x100; ++i) {
        engine_ds()[0x0700 + i] = uint8_t(i ^ 0x5A);
        engine_memory[linear(0x6000, 0x0700) + i] = uint8_t(i ^ 0xA5);
    }
    in = {};
    // The 1 above BX must not enter the address, which is formed from 16 bits.
    in.ebx = 0x00010700;  // BX = 0700h
    in.eax = 0x123456FF;
    in.es = 0x6000;
    r = call_routine(0x4600, in);  // XLAT: DS:[BX + AL]
    EXPECT_EQ(r.cpu.eax, 0x12345600u | (0xFF ^ 0x5A));
    r = call_routine(0x4602, in);  // XLAT_ES
    EXPECT_EQ(r.cpu.eax, 0x12345600u | (0xFF ^ 0xA5));
    r = call_routine(0x4604, in);  // XLAT_CS: CS is the engine segment
    EXPECT_EQ(r.cpu.eax, 0x12345600u | (0xFF ^ 0x5A));
}

TEST_F(BlockForms, ThirtyTwoBitAddressFormsForEverySegment) {
    put_ds32(0x0120, 0xCAFEBABE);
    put_ds16(0x0124, 0xBEEF);
    engine_memory[0x0F0123] = 0x77;
    routine_call in;
    in.ebx = 0x0120;
    in.esi = 0x0F0123;  // FS = 0: a linear address
    routine_result r = call_routine(0x4700, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(r.cpu.eax, 0xCAFEBABEu);
    EXPECT_EQ(r.cpu.edx & 0xFFFF, 0xBEEFu);
    // CL is 77h, read through FS. CH is BEh, the low byte of CAFEBABEh, read through CS at 0120h.
    EXPECT_EQ(r.cpu.ecx & 0xFFFF, 0xBE77u);

    // Beyond the memory: the call stops at the faulting instruction with the
    // count, the registers and the flags of the instructions before it.
    r = call_routine(0x4720, in);
    EXPECT_EQ(r.outcome, -1);
    EXPECT_EQ(r.error.substr(0, 37), "le moteur sort en 578D:4727 (etat 10,");
    // MOV and STC completed. EAX still holds the address and CF is still set, so the failed load
    // changed neither.
    EXPECT_EQ(r.instructions, 2u);
    EXPECT_EQ(r.cpu.eax, 0x110FFEu);
    EXPECT_EQ(r.cpu.cf, 1u);
}

TEST_F(BlockForms, BitStringsScansAndDoubleShiftsThroughTheMacros) {
    for (int i = 0; i < 16; ++i)
        engine_ds()[0x1F34 + i] = 0;
    engine_memory[linear(0x6000, 0x1F34 + 2)] = 0x04;
    routine_call in;
    in.ebx = 0x1000;
    // The offset is 37 = 2 * 16 + 5, which selects the word 4 bytes up and its bit 5, value 20h.
    in.eax = 0x0025;      // bit 5 of the word at DS:1F34h + 4
    // A negative offset rounds down: -31 = -1 * 32 + 1, so the doubleword below the base is used,
    // with bit 1.
    in.edx = 0xFFFFFFE1;  // -31: bit 1 of the doubleword at DS:1F34h - 4
    in.es = 0x6000;
    routine_result r = call_routine(0x4800, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(engine_ds()[0x1F34 + 4], 0x20);
    EXPECT_EQ(engine_ds()[0x1F34 - 4], 0x02);
    EXPECT_EQ(r.cpu.ecx & 0xFFFF, 0x0000u);  // both bits were clear
    EXPECT_EQ(r.cpu.cf, 0u);                 // bit 5 of ES:1F38h (04h has bit 2)

    in = {};
    in.ebx = 0x0120;
    in.esi = 0x12345678, in.edi = 0x9ABCDEF0, in.ecx = 8;
    r = call_routine(0x4900, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    // 0120h has bits 5 and 8 set, so the scan from below finds 5 and the scan from above finds 8.
    EXPECT_EQ(r.cpu.eax & 0xFFFF, 5u);
    EXPECT_EQ(r.cpu.edx & 0xFFFF, 8u);
    // ESI shifts left by 4 and takes in 9h, the top digit of EDI. EDI then shifts right by 8 and
    // takes in 89h, the low byte of the new ESI.
    EXPECT_EQ(r.cpu.esi, 0x23456789u);
    EXPECT_EQ(r.cpu.edi, 0x899ABCDEu);
}

// REP MOVS, STOS and LODS on overlapping, wrapping and video-window ranges,
// upwards and downwards, against the processor on a copy of the same bytes
// (the window ranges against the bytes the callback saw).
struct move_case {
    // The op and size fields choose the processor instruction in hw_repeat. They must describe the
    // block at ip, and es_source tells the test which segment to use.
    const char* name;
    uint16_t ip;
    int size;
    char op;  // 'm' MOVS, 's' STOS, 'l' LODS
    bool es_source;
};

// Runs the processor's own repeated instruction and updates pointers, count and accumulator
// through the references, so the caller can compare the final registers too. The direction flag is
// clear again on return.
void hw_repeat(char op, int size, bool down, uint8_t*& rsi, uint8_t*& rdi, uint64_t& rcx,
               uint64_t& rax) {
#define HW_REP(insn)                                                                          \
    do {                                                                                      \
        if (down)                                                                             \
            asm volatile("std\n\trep " insn "\n\tcld"                                          \
                         : "+S"(rsi), "+D"(rdi), "+c"(rcx), "+a"(rax)::"memory", "cc");         \
        else                                                                                  \
            asm volatile("rep " insn : "+S"(rsi), "+D"(rdi), "+c"(rcx), "+a"(rax)::"memory", "cc"); \
    } while (0)
    // Sizes are at most 4, so eight steps between operation letters keep each pair distinct. The
    // default takes the remaining pair, the doubleword load.
    switch (op * 8 + size) {
    case 'm' * 8 + 1: HW_REP("movsb"); break;
    case 'm' * 8 + 2: HW_REP("movsw"); break;
    case 'm' * 8 + 4: HW_REP("movsl"); break;
    case 's' * 8 + 1: HW_REP("stosb"); break;
    case 's' * 8 + 2: HW_REP("stosw"); break;
    case 's' * 8 + 4: HW_REP("stosl"); break;
    case 'l' * 8 + 1: HW_REP("lodsb"); break;
    case 'l' * 8 + 2: HW_REP("lodsw"); break;
    default: HW_REP("lodsl"); break;
    }
#undef HW_REP
}

TEST_F(BlockForms, RepeatedMovesStoresAndLoadsMatchTheProcessor) {
    const move_case cases[] = {
        {"REP_MOVSB", 0x4A00, 1, 'm', false}, {"REP_MOVSW", 0x4A02, 2, 'm', false},
        {"REP_MOVSD", 0x4A04, 4, 'm', false}, {"REP_STOSB", 0x4A06, 1, 's', false},
        {"REP_STOSW", 0x4A08, 2, 's', false}, {"REP_STOSD", 0x4A0A, 4, 's', false},
        {"REP_LODSB", 0x4A0C, 1, 'l', false}, {"REP_LODSD", 0x4A0E, 4, 'l', false},
        {"REP_MOVSW_ES", 0x4A10, 2, 'm', true}};
    constexpr uint16_t es_segment = 0x6000;
    // SI and DI of the cases, in one 64 KB segment: apart, overlapping both
    // ways (also by less than an element) and the same.
    const struct {
        // The close pairs expose a block move done in the wrong order: upwards by bytes from 1000h
        // to 1001h, the first byte must spread over the whole destination, which a move that
        // preserves overlaps would not do.
        uint16_t si, di;
    } places[] = {{0x1000, 0x3000}, {0x1000, 0x1001}, {0x1001, 0x1000}, {0x1000, 0x1003},
                  {0x1006, 0x1000}, {0x2000, 0x2000}};
    std::vector<uint8_t> flat(0x10000 + 16);
    for (bool df : {false, true})
        for (const move_case& c : cases)
            for (auto at : places)
                for (uint32_t count : {0u, 1u, 3u, 17u, 100u}) {
                    // Both operands in the ES segment (DS = ES for the plain forms).
                    const uint16_t segment = c.es_source ? es_segment : engine_segment;
                    uint8_t* mem = engine_memory + linear(segment, 0);
                    // Refilled for each case, because the previous one changed it and the
                    // comparison below covers the whole segment.
                    for (int i = 0; i < 0x10000; ++i)
                        mem[i] = uint8_t(i * 13 + 5);
                    // The copy is taken before either side runs, so both start from the same
                    // bytes.
                    std::memcpy(flat.data(), mem, 0x10000);
                    uint8_t *rsi = flat.data() + at.si, *rdi = flat.data() + at.di;
                    // The low half equals the EAX given to the block, and for stores it is the
                    // value written. Loads replace part of it, which the final EAX comparison
                    // checks.
                    uint64_t rcx = count, rax = 0x1122334455667788ull;
                    hw_repeat(c.op, c.size, df, rsi, rdi, rcx, rax);

                    routine_call in;
                    in.ecx = 0x77770000u | count;
                    in.esi = at.si, in.edi = at.di, in.eax = 0x55667788u;
                    in.es = segment;
                    in.eflags = df ? 0x0602 : 0x0202;
                    routine_result r = call_routine(c.ip, in);
                    std::string where = std::string(c.name) + (df ? " down" : " up") + " si=" +
                                        std::to_string(at.si) + " di=" + std::to_string(at.di) +
                                        " count=" + std::to_string(count);
                    ASSERT_EQ(r.outcome, 0) << r.error << where;
                    // The harness's own stack word lies in the engine segment.
                    std::memcpy(flat.data() + 0x4034, mem + 0x4034, 2);
                    // Comparing all 64 KB also catches a write outside the destination.
                    EXPECT_EQ(std::memcmp(mem, flat.data(), 0x10000), 0) << where;
                    EXPECT_EQ(r.cpu.ecx, 0x77770000u | uint32_t(rcx)) << where;
                    EXPECT_EQ(r.cpu.esi & 0xFFFF, uint32_t(rsi - flat.data()) & 0xFFFF) << where;
                    EXPECT_EQ(r.cpu.edi & 0xFFFF, uint32_t(rdi - flat.data()) & 0xFFFF) << where;
                    EXPECT_EQ(r.cpu.eax, uint32_t(rax)) << where;
                    // Each repetition counts as one instruction, and the RET adds one, even for
                    // count 0.
                    EXPECT_EQ(r.instructions, count + 1) << where;
                }
}

std::vector<std::pair<uint32_t, int>> window_writes;
// Reads answer with the low byte of the offset, so a loaded value shows which window byte it came
// from. Only writes are logged.
int recording_window(int is_write, uint32_t offset, int, int value) {
    if (is_write)
        window_writes.push_back({offset, value});
    return int(offset & 0xFF);
}

TEST_F(BlockForms, RepeatedFormsWrapAtSixtyFourKilobytesAndReachTheVideoWindow) {
    // DI wraps from FFFEh to 0000h.
    routine_call in;
    // Three words go to FFFCh, FFFEh and 0000h. DI ends at 0002h without a carry into the upper
    // half of EDI.
    in.ecx = 3, in.edi = 0xFFFC, in.eax = 0xBEEF;
    routine_result r = call_routine(0x4A08, in);  // REP_STOSW
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(ds_word(0xFFFC), 0xBEEF);
    EXPECT_EQ(ds_word(0xFFFE), 0xBEEF);
    EXPECT_EQ(ds_word(0x0000), 0xBEEF);
    EXPECT_EQ(r.cpu.edi, 0x0002u);

    // A move into the window goes byte by byte to the callback; a load from
    // it takes the callback's bytes.
    set_video_callback(recording_window);
    window_writes.clear();
    std::memcpy(engine_ds() + 0x0500, "\x01\x02\x03\x04", 4);
    in = {};
    in.ecx = 2, in.esi = 0x0500, in.edi = 0xFFEE, in.es = 0x9001;  // ES:FFEEh = 9FFFEh..A0001h
    // The first word lands in the last two bytes below the window and the second at window offsets
    // 0 and 1, so a single repeated move has to use both paths.
    r = call_routine(0x4A02, in);  // REP_MOVSW
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(engine_memory[0x9FFFE], 0x01);
    EXPECT_EQ(engine_memory[0x9FFFF], 0x02);
    // Each byte of the second word arrives separately, low byte first.
    ASSERT_EQ(window_writes.size(), 2u);
    EXPECT_EQ(window_writes[0], std::make_pair(0u, 0x03));
    EXPECT_EQ(window_writes[1], std::make_pair(1u, 0x04));
    in = {};
    // Loads from window offsets 10h, 11h and 12h; the last one stays in AL, and SI stops one past
    // it.
    in.ecx = 3, in.esi = 0x0010, in.es = 0xA000;
    r = call_routine(0x4A12, in);  // REP_LODSB_ES
    set_video_callback(video_window_stub);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(r.cpu.eax & 0xFF, 0x12u);  // the callback's byte at window offset 12h
    EXPECT_EQ(r.cpu.esi, 0x0013u);
    EXPECT_EQ(r.instructions, 4u);
}

TEST_F(BlockForms, IndirectJumpsInABlockOfManyEntriesInBothForms) {
    for (uint16_t base : {0x4B00, 0x4C00}) {  // the tail-call form, the plain form
        std::string form = base == 0x4B00 ? "tail" : "plain";
        for (uint16_t k = 0; k < 8; ++k) {
            routine_call in;
            // The eight targets lie four bytes apart from base + 8 to base + 24h, and the target
            // at position k loads k + 1 into AX.
            in.ecx = 1, in.ebx = uint16_t(base + 8 + 4 * k);
            routine_result r = call_routine(base, in);
            ASSERT_EQ(r.outcome, 0) << r.error << form;
            EXPECT_EQ(r.cpu.eax & 0xFFFF, k + 1u) << form;
            // TEST, JE, DEC, the jump, MOV and RET.
            EXPECT_EQ(r.instructions, 6u) << form;
        }
        // To the main entry: each jump charges its checkpoint, so a small
        // budget ends slices on the way and the outcome stays the same.
        for (int64_t budget : {100000, 2}) {
            routine_call in;
            in.ecx = 5, in.ebx = base, in.slice_budget = budget;
            routine_result r = call_routine(base, in);
            ASSERT_EQ(r.outcome, 0) << r.error << form;
            // Five passes of TEST, JE, DEC and the jump bring CX to zero; the sixth runs TEST, JE
            // and RET.
            EXPECT_EQ(r.instructions, 5u * 4 + 3) << form;
            EXPECT_EQ(r.cpu.ecx & 0xFFFF, 0u) << form;
            if (budget == 2) {
                EXPECT_GE(r.slices, 2) << form;
            }
        }
        // A loop head reached by the jump charges its checkpoint too.
        cpu.cs = cpu.ss = cpu.ds = cpu.es = engine_segment;
        cpu.esp = 0x4000, cpu.eflags = 0x0202;
        cpu.ecx = 1, cpu.ebx = uint16_t(base + 0x14), cpu.ip = base;
        // One unit gets the run past the main entry but not past the loop head at base + 14h, so
        // the slice ends there with IP on the head.
        cpu.budget_left = 1;
        EXPECT_EQ(run_blocks(&cpu), status_slice_end) << form;
        EXPECT_EQ(cpu.ip, base + 0x14) << form;
        // Into another block, and to an address without a block.
        routine_call in;
        in.ecx = 1, in.ebx = 0x1000;
        routine_result r = call_routine(base, in);
        ASSERT_EQ(r.outcome, 0) << r.error << form;
        // Block 1000 adds BX, which still holds the jump target 1000h, to 5.
        EXPECT_EQ(r.cpu.eax & 0xFFFF, 5u + 0x1000) << form;
        // No block starts at 0999h, so the call fails there, in the same way for both jump forms.
        in.ebx = 0x0999;
        r = call_routine(base, in);
        EXPECT_EQ(r.error.substr(0, 36), "le moteur sort en 578D:0999 (etat 3,") << form;
    }
}

}  // namespace
