// Reports, polls and the key check through the host's traps, and the
// processor test.
#include <string>
#include <vector>

#include "rules/engine_view.h"
#include "tests/engine/command/command_fixture.h"

namespace {

using namespace cmdtest;
using namespace layout;

// What the host saw at each trap.
struct trap_view {
    // 0 when the engine reports, 1 when it polls.
    int at_poll;
    // The stack at the moment of the trap, which shows whether the engine had switched back to the
    // host's.
    uint16_t ss, sp;
    uint8_t kind, stop_bits, poll_reply;
    std::string pv;
};
// Filled by record_trap and emptied by SetUp; tests that loop over cases clear it themselves when
// they count the traps of each case.
std::vector<trap_view> traps;
void (*at_trap)() = nullptr;  // a host that answers in the mailbox

// Takes its copy before at_trap runs, so a trap_view shows the mailbox as the engine left it,
// without the host's answer. The line is turned into text from the start position, which is why
// the lines in these tests begin there.
void record_trap(int at_poll) {
    char pv[pv_text_capacity];
    build_pv_text(rules_start_board(), pv);
    traps.push_back({at_poll, cpu.ss, uint16_t(cpu.esp), ds8(mailbox_report_kind),
                     ds8(engine_stop_bits), ds8(poll_reply), pv});
    if (at_trap)
        at_trap();
}

class Reports : public Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        traps.clear();
        at_trap = nullptr;
        report_callback = record_trap;
        // Stop bits decide whether a report or poll reaches the host at all, so each test starts
        // with none set.
        set_ds_byte(engine_stop_bits, 0);
    }
};

// Each register gets its own pattern in both halves, so a lost upper half or a swapped pair shows.
// Some values are also input: SI and DI point at the from and to squares, and CL, 41h, comes back
// in mailbox_move_flags.
routine_call registers() {
    routine_call in;
    in.eax = 0x1111AAAA, in.ebx = 0x2222BBBB, in.ecx = 0x3333CC41, in.edx = 0x4444DDDD;
    in.ebp = 0x0000000C;
    in.esi = square_pointer(12), in.edi = square_pointer(28);  // e2, e4
    in.es = 0x1234;
    return in;
}

// eax_high is false for the line report, which reads the clock and loses the upper half of EAX;
// then only AX is compared. The segment registers must be back on the engine's own segment after
// the excursion to the host's stack.
void expect_registers_kept(const routine_result& r, const routine_call& in, bool eax_high) {
    EXPECT_EQ(r.cpu.eax & (eax_high ? 0xFFFFFFFFu : 0xFFFFu), in.eax & (eax_high ? 0xFFFFFFFFu : 0xFFFFu));
    EXPECT_EQ(r.cpu.ebx, in.ebx);
    EXPECT_EQ(r.cpu.ecx, in.ecx);
    EXPECT_EQ(r.cpu.edx, in.edx);
    EXPECT_EQ(r.cpu.esi, in.esi);
    EXPECT_EQ(r.cpu.edi, in.edi);
    EXPECT_EQ(r.cpu.ebp, in.ebp);
    EXPECT_EQ(r.cpu.es, in.es);
    EXPECT_EQ(r.cpu.ds, engine_segment);
    EXPECT_EQ(r.cpu.ss, engine_segment);
    EXPECT_EQ(uint16_t(r.cpu.esp), 0x4036);
}

TEST_F(Reports, CurrentMove) {
    put_ds16(root_move_index, 6);
    put_ds16(root_move_count, 40);
    set_ds_byte(mailbox_report_kind, 0);
    routine_call in = registers();
    routine_result r = call_with_host_stack(0xCE3A, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    expect_registers_kept(r, in, true);
    // The index is passed on as it stands, but the count is halved: 40 becomes 20.
    EXPECT_EQ(ds16(mailbox_root_index), 6);
    EXPECT_EQ(ds16(mailbox_root_count), 20);
    // The two square pointers arrive in the mailbox as plain square numbers, from in the low byte
    // and to in the high byte.
    EXPECT_EQ(ds8(mailbox_move), 12);
    EXPECT_EQ(ds8(mailbox_move + 1), 28);
    EXPECT_EQ(ds8(mailbox_move_flags), 0x41);
    ASSERT_EQ(traps.size(), 1u);
    EXPECT_EQ(traps[0].at_poll, 0);
    EXPECT_EQ(traps[0].kind, 1);
    // The far call ran on the host's stack, below its far return address.
    EXPECT_EQ(traps[0].ss, host_ss);
    // The caller's far return address takes 4 bytes and the far call to the host pushes another 4.
    EXPECT_EQ(traps[0].sp, host_sp - 8);

    // Bit 02h: the mailbox is written, the host not called.
    set_ds_byte(engine_stop_bits, 0x02);
    // 9 is a marker: the report kind is written only when the host is going to be called.
    set_ds_byte(mailbox_report_kind, 9);
    put_ds16(root_move_index, 8);
    in.esi = square_pointer(6), in.edi = square_pointer(21);
    r = call_with_host_stack(0xCE3A, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(traps.size(), 1u);
    EXPECT_EQ(ds16(mailbox_root_index), 8);
    EXPECT_EQ(ds8(mailbox_move), 6);
    EXPECT_EQ(ds8(mailbox_move + 1), 21);
    EXPECT_EQ(ds8(mailbox_report_kind), 9);

    // Bit 01h: nothing at all.
    set_ds_byte(engine_stop_bits, 0x01);
    put_ds16(root_move_index, 10);
    r = call_with_host_stack(0xCE3A, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_EQ(traps.size(), 1u);
    // The index is still 8 from the call before, not the 10 just set.
    EXPECT_EQ(ds16(mailbox_root_index), 8);
}

TEST_F(Reports, ReportSquares) {
    for (int sq = 0; sq < 64; ++sq) {
        routine_call in;
        // AH holds ABh and the low byte has extra bits set; neither may reach the result.
        in.eax = 0xAB00u | (square_pointer(sq) & 0xFF) | 0x11;  // bits 0 and 4 carry flags
        in.edx = 0x12345678;
        routine_result r = call_routine(0xCDE2, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        // The host's number for a square is twice (10 * rank + file), plus 50: e2 is 2 * (10 + 4)
        // + 50 = 78. DL is left with the file, the rest of EDX is untouched.
        EXPECT_EQ(r.cpu.eax & 0xFFFF, uint32_t(2 * (10 * (sq / 8) + sq % 8) + 50)) << sq;
        EXPECT_EQ(r.cpu.edx, 0x12345600u | uint32_t(sq % 8));
        EXPECT_EQ(r.cpu.cf, 0u);
        EXPECT_EQ(r.cpu.zf, 0u);
        EXPECT_EQ(r.instructions, 11u);
    }
}

// A line of from/to pointer pairs into prev_pv_moves, ended by FFFFh.
void put_line(const std::vector<std::pair<int, int>>& moves, bool end = true) {
    // Each move takes four bytes: a word with the from pointer's low byte below the to pointer's,
    // then a flag word. The flag word is 0100h plus the from square, 010Ch for e2e4, so that a
    // test can recognise it in the flag buffer.
    uint16_t at = prev_pv_moves;
    for (auto [from, to] : moves) {
        put_ds16(at, uint16_t((square_pointer(from) & 0xFF) | (square_pointer(to) & 0xFF) << 8));
        put_ds16(uint16_t(at + 2), uint16_t(0x0100 + from));
        at = uint16_t(at + 4);
    }
    // Without the end word, only the report's own limit stops the line.
    if (end)
        put_ds16(at, 0xFFFF);
}

TEST_F(Reports, ScoreConversion) {
    // From 1000h to EFFFh the score is the internal value minus 8000h. Beyond that both ends are
    // squeezed to quarter steps: FFF8h gives 31620 + 0FF8h / 4 = 32642, and 0FFFh gives -32640 +
    // 0FFFh / 4 = -31617, the fraction dropped.
    struct {
        uint16_t internal;
        int16_t score;
    } cases[] = {{0x8000, 0},      {0x8100, 256},    {0x7F00, -256},  {0xFFFF, 32643},
                 {0x0000, -32640}, {0xF000, 31620},  {0x0FFF, -31617}, {0x1000, 0x1000 - 0x8000},
                 {0xEFFF, 0x6FFF}, {0xFFF8, 32642}};
    // The report also walks the line, so it needs at least the end word.
    put_line({});
    for (auto c : cases) {
        routine_call in = registers();
        in.eax = c.internal;
        routine_result r = call_with_host_stack(0xCED6, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(int16_t(ds16(mailbox_score)), c.score) << std::hex << c.internal;
        EXPECT_EQ(r.cpu.eax & 0xFFFF, c.internal);
    }
}

TEST_F(Reports, LineBufferAndSelectiveDepth) {
    // e2e4 e7e5 g1f3, then the end word.
    put_line({{12, 28}, {52, 36}, {6, 21}});
    for (int i = 0; i < 60; ++i)
        put_ds16(uint16_t(ply_last_move_squares + 4 + 4 * i), i < 3 ? 0x0228 : 0);
    // The selective depth is the larger of this depth and the number of plies with a move
    // recorded. Three plies against 5 leave it at 5; further down, seven raise it to 7 and sixty
    // are capped at 50.
    put_ds16(mailbox_depth, 5);
    put_ds32(search_start_time, 100);
    // The clock is half the tick count: 260 / 2 = 130, less the start time 100, gives the 30
    // expected in mailbox_time_used.
    store32(engine_memory + bios_tick_address, 2 * 130);
    routine_call in = registers();
    in.eax = 0x8123;
    routine_result r = call_with_host_stack(0xCED6, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    expect_registers_kept(r, in, false);
    EXPECT_EQ(r.cpu.eax >> 16, 0u);  // the clock's upper half
    EXPECT_EQ(ds32(mailbox_time_used), 30u);
    EXPECT_EQ(ds16(mailbox_seldepth), 5);
    const uint8_t squares[] = {78, 118, 178, 138, 62, 100};  // e2 e4 e7 e5 g1 f3
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ds8(uint16_t(pv_report_buffer + i)), squares[i]) << i;
    // A zero word ends the line here, unlike the FFFFh in prev_pv_moves.
    EXPECT_EQ(ds16(uint16_t(pv_report_buffer + 6)), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(ds16(uint16_t(pv_flag_report_buffer + 2 * k)), uint16_t(0x0100 + (k == 0 ? 12 : k == 1 ? 52 : 6)));
    EXPECT_EQ(ds16(uint16_t(pv_flag_report_buffer + 6)), 0);
    ASSERT_EQ(traps.size(), 1u);
    EXPECT_EQ(traps[0].kind, 2);
    EXPECT_EQ(traps[0].pv, "e2e4 e7e5 g1f3");
    EXPECT_EQ(int16_t(ds16(mailbox_score)), 0x123);

    // Seven plies deep beyond an iteration of 5; at most 50.
    for (int i = 0; i < 60; ++i)
        put_ds16(uint16_t(ply_last_move_squares + 4 + 4 * i), i < 7 ? 0x0228 : 0);
    ASSERT_EQ(call_with_host_stack(0xCED6, registers()).outcome, 0);
    EXPECT_EQ(ds16(mailbox_seldepth), 7);
    for (int i = 0; i < 60; ++i)
        put_ds16(uint16_t(ply_last_move_squares + 4 + 4 * i), 0x0228);
    ASSERT_EQ(call_with_host_stack(0xCED6, registers()).outcome, 0);
    EXPECT_EQ(ds16(mailbox_seldepth), 50);
}

TEST_F(Reports, ALineOfTwelveMovesSendsTen) {
    std::vector<std::pair<int, int>> moves;
    // Four moves bring the knights home, so the sequence can be repeated as a playable line. The
    // loop makes 24 moves, cut to 12 below.
    for (int i = 0; i < 6; ++i) {  // knights to and fro
        moves.push_back({6, 21});
        moves.push_back({62, 45});
        moves.push_back({21, 6});
        moves.push_back({45, 62});
    }
    moves.resize(12);
    // No end word is written, so the stop after ten moves must come from the report itself.
    put_line(moves, false);
    ASSERT_EQ(call_with_host_stack(0xCED6, registers()).outcome, 0);
    for (int k = 0; k < 10; ++k) {
        EXPECT_NE(ds16(uint16_t(pv_report_buffer + 2 * k)), 0) << k;
        EXPECT_NE(ds16(uint16_t(pv_flag_report_buffer + 2 * k)), 0) << k;
    }
    EXPECT_EQ(ds16(0xCE0E), 0);
    EXPECT_EQ(ds16(0xCE2E), 0);
    ASSERT_EQ(traps.size(), 1u);
    EXPECT_EQ(traps[0].pv, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 g1f3 g8f6");
}

TEST_F(Reports, StopBitsSilenceTheLineReport) {
    put_line({{12, 28}});
    for (uint8_t bits : {0x01, 0x80, 0x81}) {
        // 4444h marks the score as untouched: with 01h or 80h set the report leaves before it
        // writes the mailbox.
        put_ds16(mailbox_score, 0x4444);
        set_ds_byte(engine_stop_bits, bits);
        routine_call in = registers();
        routine_result r = call_with_host_stack(0xCED6, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(ds16(mailbox_score), 0x4444);
        EXPECT_TRUE(traps.empty());
    }
    // Bit 02h only holds back the call to the host; the score is still written.
    set_ds_byte(engine_stop_bits, 0x02);
    set_ds_byte(mailbox_report_kind, 7);
    ASSERT_EQ(call_with_host_stack(0xCED6, registers()).outcome, 0);
    EXPECT_NE(ds16(mailbox_score), 0x4444);
    EXPECT_EQ(ds8(mailbox_report_kind), 7);
    EXPECT_TRUE(traps.empty());
}

TEST_F(Reports, Depth) {
    for (int i = 0; i < 120; ++i)
        put_ds16(uint16_t(ply_last_move_squares + 4 + 2 * i), 0x7777);
    set_ds_byte(ply_depth, 9);
    routine_call in = registers();
    routine_result r = call_with_host_stack(0xCFCF, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    expect_registers_kept(r, in, true);
    EXPECT_EQ(ds16(mailbox_depth), 9);
    EXPECT_EQ(ds16(mailbox_seldepth), 9);
    for (int i = 0; i < 120; ++i) {
        uint16_t at = uint16_t(ply_last_move_squares + 4 + 2 * i);
        // Only the first word of each four-byte ply entry is zeroed, and only below 1158h. These
        // are the words the line report counts for the selective depth, so each new depth starts
        // that count afresh.
        bool cleared = i % 2 == 0 && at < 0x1158;
        EXPECT_EQ(ds16(at), cleared ? 0 : 0x7777) << std::hex << at;
    }
    ASSERT_EQ(traps.size(), 1u);
    EXPECT_EQ(traps[0].kind, 4);
}

TEST_F(Reports, TheStopBitsTheHostSetsAtReportsAndPolls) {
    stop_flag = 1;
    put_line({});
    ASSERT_EQ(call_with_host_stack(0xCED6, registers()).outcome, 0);
    EXPECT_EQ(ds8(engine_stop_bits), 0x08);  // a report asks for the key check
    // Cleared so that the poll's bit shows alone.
    set_ds_byte(engine_stop_bits, 0);
    ASSERT_EQ(call_with_host_stack(0xD066, registers()).outcome, 0);
    EXPECT_EQ(ds8(engine_stop_bits), 0x80);  // a poll stops
    ASSERT_EQ(traps.size(), 2u);
    EXPECT_EQ(traps[1].at_poll, 1);
}

TEST_F(Reports, PollCopiesTheStopBitsAndActsOnTheReply) {
    routine_call in = registers();
    // 77h shows whether the poll wrote the reply byte; with stop bit 01h it must not.
    set_ds_byte(poll_reply, 0x77);
    set_ds_byte(engine_stop_bits, 0x01);
    routine_result r = call_with_host_stack(0xD066, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    EXPECT_TRUE(traps.empty());
    EXPECT_EQ(ds8(poll_reply), 0x77);

    set_ds_byte(engine_stop_bits, 0x40);
    r = call_with_host_stack(0xD066, in);
    ASSERT_EQ(r.outcome, 0) << r.error;
    expect_registers_kept(r, in, true);
    ASSERT_EQ(traps.size(), 1u);
    // The stop bits are copied into the reply before the host is called, so the host can read them
    // and add its answer to the same byte.
    EXPECT_EQ(traps[0].poll_reply, 0x40);
    EXPECT_EQ(traps[0].ss, host_ss);
    EXPECT_EQ(ds8(engine_stop_bits), 0x40);  // this host's reply asks nothing

    // A host that answers "restart the move clock" in the reply.
    at_trap = [] { set_ds_byte(poll_reply, uint8_t(ds8(poll_reply) | 0x02)); };
    // A restart sets move_start_time to the current clock less search_start_time: 120 / 2 - 10 =
    // 50, while 3 means it was left alone. With 40h set the restart also raises 80h, giving C0h.
    // With 80h or 02h already set nothing is restarted.
    struct {
        uint8_t bits, after;
        bool restarted;
    } cases[] = {{0x00, 0x00, true}, {0x40, 0xC0, true}, {0x80, 0x80, false}, {0x42, 0x42, false}};
    for (auto c : cases) {
        put_ds32(search_start_time, 10);
        store32(engine_memory + bios_tick_address, 2 * 60);
        put_ds32(move_start_time, 3);
        set_ds_byte(engine_stop_bits, c.bits);
        r = call_with_host_stack(0xD066, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(ds8(engine_stop_bits), c.after) << int(c.bits);
        EXPECT_EQ(ds32(move_start_time), c.restarted ? 50u : 3u) << int(c.bits);
        EXPECT_EQ(r.cpu.ebx, in.ebx);
        // Only AX is compared here, whereas the poll without a restart above keeps the whole of
        // EAX.
        EXPECT_EQ(r.cpu.eax & 0xFFFF, in.eax & 0xFFFF);
    }
}

TEST_F(Reports, KeyCheckAndPoll) {
    // With 08h set the key check comes first: the bit is dropped, and the poll follows only if a
    // key is waiting. Without it the poll is made at once. In the last case the key is seen, but
    // 01h still keeps the poll from the host, so 01h is all that remains.
    struct {
        uint8_t bits;
        int stop;
        size_t polls;
        uint8_t after;
    } cases[] = {{0x08, 0, 0, 0x00}, {0x08, 1, 1, 0x80}, {0x00, 0, 1, 0x00}, {0x00, 1, 1, 0x80},
                 {0x09, 1, 0, 0x01}};
    for (auto c : cases) {
        traps.clear();
        stop_flag = c.stop;
        set_ds_byte(engine_stop_bits, c.bits);
        routine_call in = registers();
        routine_result r = call_with_host_stack(0xD126, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(traps.size(), c.polls) << int(c.bits) << " " << c.stop;
        EXPECT_EQ(ds8(engine_stop_bits), c.after) << int(c.bits) << " " << c.stop;
        if (c.bits & 0x08) {
            // AH shows that the key check was made, even when no poll followed.
            EXPECT_EQ((r.cpu.eax >> 8) & 0xFF, 0x11u);
        }
    }
}

TEST_F(Reports, ProcessorTestSeesA386AndKeepsTheFlags) {
    for (uint32_t flags : {0x0202u, 0x0AC3u, 0x0602u}) {
        routine_call in;
        in.eflags = flags;
        routine_result r = call_routine(0xD103, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_EQ(r.cpu.eax & 0xFF, 2u);
        // The mask covers the carry, zero, sign, trap, interrupt, direction and overflow flags;
        // parity and auxiliary carry are not compared.
        EXPECT_EQ(r.cpu.eflags & 0x0FC1u, flags & 0x0FC1u) << std::hex << flags;
    }
}

TEST_F(Reports, SlicesEndingInsideAReportResumeThere) {
    put_line({{12, 28}, {52, 36}});
    // Budgets this small make slices end inside the routine; r.slices confirms that they did.
    for (int64_t budget : {1, 2, 3}) {
        traps.clear();
        routine_call in = registers();
        in.slice_budget = budget;
        routine_result r = call_with_host_stack(0xCED6, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        EXPECT_GT(r.slices, 0);
        expect_registers_kept(r, in, false);
        // Resuming must not call the host a second time for the same report.
        ASSERT_EQ(traps.size(), 1u);
        EXPECT_EQ(traps[0].pv, "e2e4 e7e5");
        in.slice_budget = budget;
        r = call_with_host_stack(0xD066, in);
        ASSERT_EQ(r.outcome, 0) << r.error;
        expect_registers_kept(r, in, true);
    }
}

}  // namespace
