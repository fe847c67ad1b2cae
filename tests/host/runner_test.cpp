// The block contract, run on the toy blocks through the runner and the
// routine harness.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <string>

#include "host/runner.h"
#include "tests/host/host_fixture.h"

namespace {

class Runner : public ::testing::Test {
protected:
    void SetUp() override { load_toy_fixture(); }
};

// Sets up the processor state by hand for tests that call run_blocks directly. It leaves
// budget_left alone, so each of those tests must set the budget itself before the run.
void point_at(uint16_t ip) {
    cpu.cs = engine_segment;
    cpu.ip = ip;
    cpu.ss = cpu.ds = cpu.es = engine_segment;
    cpu.esp = 0x4000;
    cpu.eflags = 0x0202;
}

// A budget already below zero must end the slice before the first block is entered, which is why
// IP and EAX stay as they were.
TEST_F(Runner, ARunWithTheBudgetSpentCallsNoBlock) {
    point_at(0x1000);
    cpu.eax = 0x1111;
    cpu.budget_left = -1;
    EXPECT_EQ(run_blocks(&cpu), status_slice_end);
    EXPECT_EQ(cpu.ip, 0x1000);
    EXPECT_EQ(cpu.eax, 0x1111u);
}

TEST_F(Runner, RegistersNoBlockWroteKeepTheirValues) {
    routine_call in;
    in.ebx = 0x10000002, in.ecx = 0x33333333, in.edx = 0x44444444, in.ebp = 0x55555555;
    in.esi = 0x66666666, in.edi = 0x77777777, in.eax = 0xFFFF0000;
    routine_result r = call_routine(0x1000, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(r.cpu.eax, 0xFFFF0007u);  // AX = 5 + BX; high half kept
    EXPECT_EQ(r.cpu.ecx, 0x33333333u);
    EXPECT_EQ(r.cpu.edx, 0x44444444u);
    EXPECT_EQ(r.cpu.ebx, 0x10000002u);
    EXPECT_EQ(r.cpu.ebp, 0x55555555u);
    EXPECT_EQ(r.cpu.esi, 0x66666666u);
    EXPECT_EQ(r.cpu.edi, 0x77777777u);
    // The routine starts with SP at 4034h, where the harness keeps the return word; the final RET
    // pops it and leaves 4036h. The same check in other tests shows a balanced stack.
    EXPECT_EQ(uint16_t(r.cpu.esp), 0x4036);
    EXPECT_EQ(r.instructions, 3u);
}

// The budgets 3 and 1 run out inside the loop of block 1200, so the run has to resume in the
// callee and still return to 1105. Results must not depend on where the slices end.
TEST_F(Runner, ASliceEndingInsideACalleeResumesThere) {
    for (int64_t budget : {100000, 3, 1}) {
        routine_call in;
        in.slice_budget = budget;
        routine_result r = call_routine(0x1100, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(r.cpu.ebx & 0xFFFF, 10u) << budget;
        EXPECT_EQ(r.cpu.edx & 0xFFFF, 1u) << budget;
        // CALL and MOV make 2, ten passes of INC and LOOP make 20, and RET, INC, RET make 3: 25 in
        // total.
        EXPECT_EQ(r.instructions, 25u) << budget;
        EXPECT_EQ(uint16_t(r.cpu.esp), 0x4036);
        if (budget == 100000)
            EXPECT_EQ(r.slices, 0);
        else
            EXPECT_GT(r.slices, 2);
    }
}

// Entering at the loop head rather than at 2000 shows that the head checks the budget before its
// body: BX stays 7, so the INC did not run.
TEST_F(Runner, ALoopHeadEnteredWithBudgetZeroStopsAtTheHead) {
    point_at(0x2003);
    cpu.ebx = 7;
    cpu.budget_left = 0;
    EXPECT_EQ(run_blocks(&cpu), status_slice_end);
    EXPECT_EQ(cpu.ip, 0x2003);
    EXPECT_EQ(cpu.ebx, 7u);
}

// Block 1300 saves SP = 4034h. The two calls push 1306h at 4032h and 1405h at 4030h. Block 1500
// then sets SP to 4034h - 2 = 4032h, so its RET pops 1306h and control goes back to 1300 past the
// frame of 1400.
TEST_F(Runner, UnwindingToAnOuterCallerSkipsTheInnerFrame) {
    routine_result r = call_routine(0x1300);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(r.cpu.eax & 0xFFFF, 0x7777u);
    EXPECT_NE(r.cpu.edx & 0xFFFF, 0x0BADu);  // 1400's code after its call never ran
    EXPECT_EQ(uint16_t(r.cpu.esp), 0x4036);
}

TEST_F(Runner, AFarCallToATrapReturnsNoBlockThroughEveryFrame) {
    struct {
        uint16_t outer, inner, trap_ip, cx;
    } traps[] = {{0x1650, 0x1600, 0x84A9, 0x1234}, {0x16A0, 0x1680, 0x84B4, 0x5678}};
    for (auto t : traps) {
        point_at(t.outer);
        cpu.budget_left = 100;
        EXPECT_EQ(run_blocks(&cpu), status_no_block);
        EXPECT_EQ(cpu.cs, 0x32A4);
        EXPECT_EQ(cpu.ip, t.trap_ip);
        EXPECT_EQ(cpu.no_block, 1);
        uint16_t sp = uint16_t(cpu.esp);
        // The near call pushes one word and the far call two, six bytes in all, so SP goes from
        // 4000h to 3FFAh.
        EXPECT_EQ(sp, 0x4000 - 6);
        EXPECT_EQ(ds_word(sp), t.inner + 4);      // return IP of the far call
        EXPECT_EQ(ds_word(sp + 2), 0x578D);       // CS
        EXPECT_EQ(ds_word(sp + 4), t.outer + 3);  // the near call's return address

        routine_result r = call_routine(t.outer);  // the host serves the trap
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(r.cpu.ecx & 0xFFFF, t.cx);
        EXPECT_EQ(uint16_t(r.cpu.esp), 0x4036);
    }
}

TEST_F(Runner, KeyCheckIsServedOnlyForAH11) {
    routine_call in;
    in.ebx = 0x11;
    routine_result r = call_routine(0x1700, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(r.cpu.ecx & 0xFF, 1u);  // ZF = 1: no key
    EXPECT_EQ(r.instructions, 3u);    // MOV, SETE, RET: the INT counts nothing
    // The key check takes its answer from stop_flag, which is global and therefore goes back to 0
    // below.
    stop_flag = 1;
    r = call_routine(0x1700, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(r.cpu.ecx & 0xFF, 0u);  // ZF = 0: a key is waiting
    stop_flag = 0;
    uint64_t stops = cpu.interrupt_stops;
    // Any other AH is not served: the call fails at the INT itself, 1702h, and the message quotes
    // the bytes found there. The stop is also counted in interrupt_stops.
    in.ebx = 0x10;
    r = call_routine(0x1700, in);
    EXPECT_EQ(r.outcome, -1);
    EXPECT_EQ(r.error, "le moteur sort en 578D:1702 (etat 2, CD 16 90)");
    EXPECT_EQ(cpu.interrupt_stops, stops + 1);
}

TEST_F(Runner, ABadSelectorChangesNothing) {
    uint32_t v;
    // The upper half of the looked-up value indexes the handler table. Block 1100 has two entries,
    // so selector 2 is the first one past the end.
    ASSERT_TRUE(block_lookup(0x578D1100u, &v));
    live_state.ss_ds = segment_guard_word;
    live_state.eax = 0xABCD;
    int64_t budget = cpu.budget_left = 50;
    uint64_t count = cpu.instruction_count;
    EXPECT_EQ(block_table.handlers[v >> 16](&cpu, 2), status_bad_entry);
    EXPECT_EQ(block_table.handlers[v >> 16](&cpu, 99), status_bad_entry);
    EXPECT_EQ(cpu.budget_left, budget);
    EXPECT_EQ(cpu.instruction_count, count);
    EXPECT_EQ(live_state.eax, 0xABCDu);
}

// Thread entry. The result goes through the pointer because the caller's variable outlives the
// thread, which is joined before the result is read.
void* run_transfer_loop(void* out) {
    routine_call in;  // CX = 0: 65535 passes through both blocks
    *static_cast<routine_result*>(out) = call_routine(0x1800, in);
    return nullptr;
}

TEST_F(Runner, TransfersBetweenBlocksDoNotGrowTheNativeStack) {
    routine_result r;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The loop makes about 131000 transfers. Even 8 bytes of native stack kept for each would need
    // about 1 MB, so 256 KB is enough only if a transfer leaves nothing behind.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, run_transfer_loop, &r), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(r.cpu.ebx & 0xFFFF, 65535u);
    // Block 1800 runs 65536 times with two instructions, the last time falling through to RET,
    // which adds the 1. Block 1900 runs 65535 times with two.
    EXPECT_EQ(r.instructions, 65536u * 2 + 65535u * 2 + 1);
    EXPECT_GE(r.slices, 2);  // about 262000 checkpoints at 100000 a slice
}

// The CALL pushes 2103h, the address of the data. Block 2200 reads the word there through CS and
// adds 2 to the return address on the stack, so its RET goes to 2105h.
TEST_F(Runner, ACalleeThatReadsInlineBytesReturnsBehindThem) {
    routine_result r = call_routine(0x2100);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(r.cpu.ecx & 0xFFFF, 0x1234u);
    EXPECT_EQ(uint16_t(r.cpu.esp), 0x4036);
}

// In the first case DS is already wrong when block 1000 is entered, so the stop is at 1000h. In
// the second the callee changes DS, and the stop is at the return point 2503h.
TEST_F(Runner, GuardsStopWrongSegments) {
    routine_result r = call_routine(0x2300);
    EXPECT_EQ(r.outcome, -1);
    EXPECT_EQ(r.error.substr(0, 36), "le moteur sort en 578D:1000 (etat 8,");
    r = call_routine(0x2500);  // the dynamic callee returned with DS changed
    EXPECT_EQ(r.outcome, -1);
    EXPECT_EQ(r.error.substr(0, 36), "le moteur sort en 578D:2503 (etat 8,");
}

TEST_F(Runner, PushfAndPopfKeepTheSystemBitsAndDropPfAndAf) {
    struct {
        // Of FFFFh, bits 2, 3, 4, 5 and 15 are dropped, which gives 7FC3h. Bit 1 reads as 1 even
        // when 0000h was popped.
        uint16_t popped, pushed;
    } cases[] = {{0x7000, 0x7002}, {0xFFFF, 0x7FC3}, {0x0000, 0x0002}};
    for (auto c : cases) {
        routine_call in;
        in.ebx = c.popped;
        routine_result r = call_routine(0x2700, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(r.cpu.eax & 0x200, 0u);  // pushed after CLI
        EXPECT_EQ(r.cpu.edx & 0xFFFF, c.pushed) << std::hex << c.popped;
    }
}

// A doubleword at 110FFEh would reach 111001h, past the end of engine memory. EBX and the count
// must reflect just the instruction that completed.
TEST_F(Runner, AThirtyTwoBitAddressBeyondMemoryFailsTheCall) {
    routine_result r = call_routine(0x2800);
    EXPECT_EQ(r.outcome, -1);
    EXPECT_EQ(r.error.substr(0, 37), "le moteur sort en 578D:2806 (etat 10,");
    EXPECT_EQ(r.instructions, 1u);  // the MOV before it, not the faulting one
    EXPECT_EQ(r.cpu.ebx, 0x110FFEu);
}

TEST_F(Runner, RepeatedStringInstructionsCountEachRepetition) {
    routine_call in;
    in.eax = 0xABCD, in.ecx = 5, in.edi = 0x400;
    routine_result r = call_routine(0x2900, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    // Five stores and the RET. With CX = 0 further down, the repeated instruction adds nothing and
    // only the RET counts.
    EXPECT_EQ(r.instructions, 6u);
    EXPECT_EQ(r.cpu.edi, 0x40Au);
    EXPECT_EQ(r.cpu.ecx, 0u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ds_word(uint16_t(0x400 + 2 * i)), 0xABCD);
    EXPECT_EQ(ds_word(0x40A), 0);
    in.ecx = 0;
    EXPECT_EQ(call_routine(0x2900, in).instructions, 1u);

    std::memcpy(engine_ds() + 0x500, "abcX", 4);
    std::memcpy(engine_ds() + 0x600, "abcY", 4);
    in.ecx = 10, in.esi = 0x500, in.edi = 0x600;
    r = call_routine(0x2950, in);
    // Three bytes match and the fourth differs, so four repetitions run: CX goes from 10 to 6, SI
    // to 504h, and the RET makes the count 5.
    EXPECT_EQ(r.instructions, 5u);
    EXPECT_EQ(r.cpu.ecx, 6u);
    EXPECT_EQ(r.cpu.esi, 0x504u);
    EXPECT_EQ(r.cpu.zf, 0u);
}

TEST_F(Runner, ThePlyAdvanceCountsANode) {
    uint64_t before = node_count;
    routine_result r = call_routine(0x2A00);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(node_count, before + 1);
    EXPECT_EQ(r.cpu.ebp, 4u);
}

TEST_F(Runner, IndirectJumpsBehaveAlikeInBothForms) {
    // 2B00 jumps with the tail-call form, 2B80 through the runner; 2BC0 and
    // 2BE0 call them and add 1 after the return.
    struct {
        uint16_t jumper, caller;
    } forms[] = {{0x2B00, 0x2BC0}, {0x2B80, 0x2BE0}};
    for (auto f : forms) {
        routine_call in;
        in.ebx = f.jumper + 9u;
        EXPECT_EQ(call_routine(f.jumper, in).cpu.eax & 0xFFFF, 2u);  // a label of the block
        in.ebx = 0x1000;
        routine_result r = call_routine(f.jumper, in);  // another block
        // BX still holds the jump target when block 1000 adds it: 5 + 1000h = 1005h.
        EXPECT_EQ(r.cpu.eax & 0xFFFF, 0x1005u);
        EXPECT_EQ(r.instructions, 4u);
        r = call_routine(f.caller, in);
        EXPECT_EQ(r.cpu.eax & 0xFFFF, 0x1006u);
        // The caller adds CALL, INC and RET to the four instructions of the jump and block 1000.
        EXPECT_EQ(r.instructions, 7u);
        EXPECT_EQ(uint16_t(r.cpu.esp), 0x4036);
        in.ebx = 0x0999;
        r = call_routine(f.caller, in);
        EXPECT_EQ(r.error.substr(0, 36), "le moteur sort en 578D:0999 (etat 3,");
    }
}

TEST_F(Runner, IndirectCalls) {
    routine_call in;
    routine_result r;

    in.ebx = 1;
    r = call_routine(0x2C00, in);  // CALL [0300h] -> block 1000
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(r.cpu.eax & 0xFFFF, 7u);
    // The memory word now names an address without a block, so the run stops with IP at the target
    // and no_block set.
    set_ds_word(0x0300, 0x0300);
    r = call_routine(0x2C00, in);
    EXPECT_EQ(r.outcome, -1);
    EXPECT_EQ(r.cpu.no_block, 1);
    EXPECT_EQ(r.cpu.ip, 0x0300);
}

TEST_F(Runner, UntranslatedTargetsStopTheCallThere) {
    routine_result r = call_routine(0x2E00);
    EXPECT_EQ(r.error, "le moteur sort en 578D:7777 (etat 3, 00 00 00)");
    r = call_routine(0x2E10);
    EXPECT_EQ(r.error, "le moteur sort en 578D:7788 (etat 3, 00 00 00)");
}

TEST_F(Runner, ASingleStepBlockRunsOnIntoTheNextBlock) {
    routine_result r = call_routine(0x2D00);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(r.cpu.eax & 0xFFFF, 6u);
    // The MOV of 2D00 and the three instructions of block 1000; falling into the next block counts
    // nothing. AX is 5 + 1.
    EXPECT_EQ(r.instructions, 4u);
}

TEST_F(Runner, AamSplitsAlAndSetsZfAndSfFromTheRemainder) {
    struct {
        // With base 16, 75h splits into 07h and 05h. 70h leaves remainder 0, so ZF is set although
        // AH is 7, and the old AH of FFh is overwritten. A remainder below 16 cannot set SF.
        uint32_t eax, result, zf;
    } cases[] = {{0x12340075, 0x12340705, 0}, {0x0000FF70, 0x00000700, 1}, {0x0000003F, 0x0000030F, 0}};
    for (auto c : cases) {
        routine_call in;
        in.eax = c.eax;
        in.eflags = 0x0203;  // CF set before
        routine_result r = call_routine(0x2F00, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(r.cpu.eax, c.result);
        EXPECT_EQ(r.cpu.zf, c.zf);
        EXPECT_EQ(r.cpu.sf, 0u);
        EXPECT_EQ(r.cpu.cf, 0u);
        EXPECT_EQ(r.instructions, 2u);
    }
}

TEST_F(Runner, CallsCompileAndReturnWithTheLayoutNamesInScope) {
    routine_call in;
    in.ebx = 3;
    routine_result r = call_routine(0x3000, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    // Block 1000 returns 5 + 3 in AX, which the caller stores in the mailbox word at 0080h.
    EXPECT_EQ(ds_word(0x0080), 8u);
    EXPECT_EQ(r.instructions, 6u);
}

}  // namespace
