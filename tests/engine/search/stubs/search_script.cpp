/*
 * Stands in for the routines the search calls: each hook call is logged with its registers and
 * answered from the global script, so a test decides which moves exist, which are legal and what
 * the table returns. Control enters at call_hook, which answers simple queries itself and passes
 * list-like ones to generator or scan. Those two keep a cursor per source and ply in
 * script.position, which lets nested nodes walk their own lists independently. SetUp must run
 * before each scenario, since it restores the engine's data segment and empties the script.
 */
#include "tests/engine/search/stubs/search_script.h"

#include <cstdio>
#include <cstring>

#include "host/engine_call.h"
#include "host/memory.h"

namespace search_test {

script_t script;

namespace {

// Read from memory and not from BP, because a resumed checks generator is entered with BP holding
// its own base instead of the ply.
uint16_t ply_now() { return ds16(ply_pointer); }

// Stores the registers as they are at the call, so it has to run before a hook changes them. ECX
// is kept whole because flags live in its upper half.
void record(hook_kind kind, const blk::block_regs& r) {
    script.log.push_back({kind, uint16_t(r.ebp), uint16_t(r.esi), uint16_t(r.edi),
                          uint16_t(r.eax), uint16_t(r.ebx), r.ecx, uint16_t(r.edx)});
}

// These setters leave the other bits of the register alone, as a 16-bit or 8-bit write does:
// putting 26h into the low byte of 003C9000h gives 003C9026h.
void set16(uint32_t& reg, uint16_t v) { reg = (reg & 0xFFFF0000u) | v; }
void set8l(uint32_t& reg, uint8_t v) { reg = (reg & ~0xFFu) | v; }
void set8h(uint32_t& reg, uint8_t v) { reg = (reg & ~0xFF00u) | uint32_t(v) << 8; }
// Flags as after a signed compare: "greater" needs ZF = 0 and SF = OF, so ZF = 1 is enough to make
// that test fail.
void not_greater(blk::block_regs& r) { r.zf = 1, r.sf = 0, r.of = 0; }
void greater(blk::block_regs& r) { r.zf = 0, r.sf = 0, r.of = 0; }

// Presence alone counts: an entry set to false in losing or predicted still answers yes, whereas
// valid_zf is read for its value.
template <class M, class K>
bool has(const M& m, const K& key) {
    return m.find(key) != m.end();
}

// A yield of a scripted generator, or its end (CF = 1, BP = ply_pointer).
void generator(int gen, bool first, uint16_t resume_ip, blk::block_regs& r) {
    uint16_t bp = ply_now();
    auto pk = std::make_pair(gen, bp);
    if (first)
        script.position[pk] = 0;
    else if (gen == search_stub::generate_king_steps)
        r.ecx ^= 0x3000;  // back to the caller's colour
    // A reference into the map, so the increment below is what the next resume sees. Indexing an
    // unscripted list creates an empty one, and such a generator ends on its first call.
    size_t& i = script.position[pk];
    const std::vector<move>& list = script.generated[pk];
    if (i >= list.size()) {
        r.cf = 1;
        set16(r.ebp, bp);
        return;
    }
    const move& m = list[i++];
    set16(r.esi, m.si);
    set16(r.edi, m.di);
    set8l(r.ecx, m.cl);
    set16(r.eax, resume_ip);
    set16(r.ebx, 0x7777);
    r.cf = 0;
    if (gen == search_stub::generate_checks) {
        set8h(r.edx, script.checks_dh);
        set16(r.ebp, 0x1234);  // the caller reloads BP itself
    }
}

// One step of an attacker or blocker scan. The target square is taken from DI on the first call
// only and remembered, so continuations may arrive with any DI. An entry's extend mark has an
// effect only if it is the first of a scan that touches the flag; later steps leave the flag as it
// is until the list ends.
void scan(int kind, bool first, bool attack_scan, bool touches_flag, blk::block_regs& r) {
    uint16_t bp = ply_now();
    auto pk = std::make_pair(kind, bp);
    if (first) {
        script.position[pk] = 0;
        script.scan_target[pk] = uint16_t(r.edi);
        if (touches_flag)
            r.ecx &= ~(1u << flag_extend);
    }
    size_t& i = script.position[pk];
    uint16_t target = script.scan_target[pk];
    set16(r.ebp, bp);
    if (attack_scan) {
        const auto& list = script.attackers[{bp, target}];
        if (i >= list.size()) {
            r.cf = 1, r.zf = 1;
            // The end of an attacker list clears the flag even for the plain scan, which otherwise
            // leaves it alone.
            r.ecx &= ~(1u << flag_extend);
            return;
        }
        const attacker& a = list[i++];
        set16(r.esi, a.si);
        // The capture's CL is the low byte of whatever stands on the target, so the test has to
        // place that piece in memory.
        set8l(r.ecx, uint8_t(ds16(target)));
        if (first && touches_flag && a.extend)
            r.ecx |= 1u << flag_extend;
    } else {
        const auto& list = script.blockers[{bp, target}];
        if (i >= list.size()) {
            r.cf = 1, r.zf = 1;
            return;
        }
        const move& m = list[i++];
        set16(r.esi, m.si);
        set8l(r.ecx, m.cl);
    }
    r.cf = 0;
}

}  // namespace

}  // namespace search_test

namespace search_stub {

using namespace search_test;

void call_hook(hook_kind kind, blk::block_regs& r) {
    // The observer runs before the log entry and the answer, so it sees memory and registers
    // exactly as the caller left them.
    if (script.observe)
        script.observe(kind, r);
    if (kind != pv_update)
        record(kind, r);
    // Copied at entry so that the lookups below use the caller's move even after a case has
    // rewritten the registers.
    const uint16_t bp = uint16_t(r.ebp), si = uint16_t(r.esi), di = uint16_t(r.edi);
    switch (kind) {
    // No piece moves on the board; only the scripted value, flags and check word come back. ZF
    // reflects the high byte of DX alone: 0700h gives ZF = 0, 00FFh gives ZF = 1. AX and BX are
    // overwritten, so a caller can't carry values across the call in them.
    case make_move: {
        made_move m;
        auto it = script.made.find(k(bp, si, di));
        if (it != script.made.end())
            m = it->second;
        put_ds16(eval_result, m.value);
        if (m.promotion)
            r.ecx |= 0x80;
        set16(r.edx, m.dx);
        r.zf = (m.dx >> 8) == 0;
        set16(r.eax, 0xA5A5);
        set16(r.ebx, 0x5A5A);
        break;
    }
    case move_exposes_king:
        if (has(script.illegal, k(bp, si, di)))
            greater(r);
        else
            not_greater(r);
        set16(r.edx, 0xD0D0);
        set16(r.ebx, 0xB0B0);
        break;
    case validate_move:
    case validate_move_ep: {
        auto it = script.valid.find(k(bp, si, di));
        // A move that was not scripted is refused, with CL, DX and ZF untouched.
        if (it == script.valid.end()) {
            r.cf = 1;
            break;
        }
        r.cf = 0;
        set8l(r.ecx, it->second);
        auto z = script.valid_zf.find(k(bp, si, di));
        r.zf = z != script.valid_zf.end() && z->second;
        set16(r.edx, 0xDDDD);
        break;
    }
    case predict_gives_check:
        r.zf = !has(script.predicted, k(bp, si, di));
        break;
    case capture_exchange_test:
        r.cf = has(script.losing, k(bp, si, di));
        break;
    case test_square_attackers:
        scan(kind, true, true, true, r);
        break;
    case test_square_attackers_plain:
        // Uses the same list and cursor as the flagged scan, because one continuation hook serves
        // both.
        scan(test_square_attackers, true, true, false, r);
        break;
    case test_square_attackers_next:
        scan(test_square_attackers, false, true, true, r);
        break;
    case is_square_attacked:
        scan(kind, true, false, false, r);
        break;
    case is_square_attacked_next:
        scan(is_square_attacked, false, false, false, r);
        break;
    case generate_captures:
        generator(generate_captures, true, resume_captures_ip, r);
        break;
    case resume_captures:
        generator(generate_captures, false, resume_captures_ip, r);
        break;
    case generate_quiet_moves:
        generator(generate_quiet_moves, true, resume_quiet_ip, r);
        break;
    case resume_quiet_moves:
        generator(generate_quiet_moves, false, resume_quiet_ip, r);
        break;
    case generate_checks:
        generator(generate_checks, true, resume_checks_ip, r);
        break;
    case resume_checks:
        generator(generate_checks, false, resume_checks_ip, r);
        break;
    case generate_king_steps:
        generator(generate_king_steps, true, resume_king_steps_ip, r);
        break;
    case resume_king_steps:
        generator(generate_king_steps, false, resume_king_steps_ip, r);
        break;
    case generate_en_passant:
        generator(generate_en_passant, true, resume_en_passant_ip, r);
        break;
    case resume_en_passant:
        generator(generate_en_passant, false, resume_en_passant_ip, r);
        break;
    case probe: {
        probe_answer p;
        auto it = script.probes.find(bp);
        if (it != script.probes.end())
            p = it->second;
        // Written on a miss too, as are SI and DI; only CL and AX depend on a hit.
        put_ds16(uint16_t(ply_hash_segment + bp), p.segment);
        set16(r.esi, p.si);
        set16(r.edi, p.di);
        r.cf = !p.hit;
        if (p.hit) {
            set8l(r.ecx, p.cl);
            set16(r.eax, p.ax);
        }
        break;
    }
    case store_result:
        // AL gets the kind bits, ECX is rotated: the callers reload both
        r.eax |= (r.ecx >> 24) & 3;
        // Worked through: 833C9026h puts 3 into AL's low bits and rotates to 3C902683h, and the
        // mask then cuts CL to 03h.
        r.ecx = r.ecx << 8 | r.ecx >> 24;
        set8l(r.ecx, uint8_t(r.ecx & 3));
        break;
    case probe_position_memory: {
        ppm_answer p;
        auto it = script.ppm.find(bp);
        if (it != script.ppm.end())
            p = it->second;
        // Ending the node and supplying a move are independent: AX changes only with the first, SI
        // and DI only with the second.
        r.cf = p.end_node;
        if (p.end_node)
            set16(r.eax, p.ax);
        if (p.move) {
            set16(r.esi, p.si);
            set16(r.edi, p.di);
        }
        break;
    }
    case check_input:
        set16(r.eax, 0x1111);
        set16(r.ebx, 0x2222);
        if (script.on_check_input)
            script.on_check_input();
        break;
    case check_time_threshold:
        r.cf = script.time_up && script.time_up(uint16_t(r.ebx));
        break;
    case age_piece_counters:
        // Halves the 32 words from 3C0h to 3FEh with an unsigned shift, so 7 becomes 3.
        for (uint16_t a = 0x3C0; a < 0x400; a += 2)
            put_ds16(a, uint16_t(ds16(a) >> 1));
        set16(r.ebx, 0xFFFE);
        break;
    case pv_update:
        script.log.push_back({kind, bp, si, di, uint16_t(r.eax), uint16_t(r.ebx), r.ecx,
                              uint16_t(r.edx)});
        break;
    case unmake_move:
    default:
        break;
    }
}

}  // namespace search_stub

namespace search_test {

void load_fixture_memory() {
    static std::vector<uint8_t> segment;
    // The memory is built once and later restored from a copy of the 64 KB data segment. The copy
    // is used only while this block set is active and its table is filled; otherwise everything is
    // loaded again.
    if (!segment.empty() && active_block_set == &search_stub_blocks && block_table.size) {
        std::memcpy(engine_ds(), segment.data(), segment.size());
        return;
    }
    harness_load_memory(std::vector<uint8_t>(0x110000, 0));
    for (uint16_t p = 0x100; p < 0x340; p += 2) {
        // Squares are two bytes apart and ranks 20h apart, so bit 4 marks the gap beside the
        // board: 20Eh is a square, 210h is not.
        bool on_board = p >= 0x200 && p < 0x2F0 && (p & 0x110) == 0;
        put_ds16(p, on_board ? 0 : 0x8080);
        if (on_board)
            put_ds16(uint16_t(castling_mask_table + p), 0x80FF);
    }
    const uint8_t classes[8] = {1, 1, 1, 3, 3, 5, 9, 0x0F};
    // Each colour has a row of 16 bytes with the kinds at even offsets: colour 1, kind 3 lands at
    // 26h and gets class 3.
    for (int colour = 0; colour < 2; ++colour)
        for (int kind = 0; kind < 8; ++kind)
            ds8(uint16_t(piece_value_class + 0x10 * (colour + 1) + 2 * kind)) = classes[kind];
    const int16_t steps[8] = {2, -2, 0x20, -0x20, 0x22, -0x22, 0x1E, -0x1E};
    for (int c = 0; c < 8; ++c)
        put_ds16(uint16_t(table_4F9C + 2 * (c + 4)), uint16_t(steps[c]));
    // Knight steps as address differences, such as 20h - 4 = 1Ch and 40h + 2 = 42h. Negative ones
    // reach below the table's base through 16-bit wraparound.
    for (int d : {0x1C, 0x24, 0x3E, 0x42, -0x1C, -0x24, -0x3E, -0x42})
        ds8(uint16_t(attack_vector_table + d)) |= vector_knight;
    put_ds16(king_squares, sq(4, 0));
    put_ds16(king_squares + 2, sq(4, 7));
    // Calls made through these vectors in memory arrive at the stubs' addresses.
    put_ds16(hash_access_vectors + 2, search_stub::probe_ip);
    put_ds16(hash_access_vectors + 4, search_stub::store_result_ip);
    for (int p = 0; p < 10; ++p)
        put_ds16(uint16_t(pv_update_targets + 4 * p), uint16_t(search_stub::pv_case_ip + 0x10 * p));
    // Must follow every write above, or later restores would lack it.
    segment.assign(engine_ds(), engine_ds() + 0x10000);
}

std::vector<event> events(hook_kind kind) {
    std::vector<event> v;
    for (const event& e : script.log)
        if (e.kind == kind)
            v.push_back(e);
    return v;
}
// Matches BP as logged at entry, so a resumed checks generator is listed under its own base, not
// under the node's ply.
std::vector<event> events_at(uint16_t bp) {
    std::vector<event> v;
    for (const event& e : script.log)
        if (e.bp == bp)
            v.push_back(e);
    return v;
}
bool called(hook_kind kind, uint16_t bp) {
    for (const event& e : script.log)
        if (e.kind == kind && e.bp == bp)
            return true;
    return false;
}

std::string log_text() {
    // Indexed by hook_kind, so the names must keep the order of its enumerators.
    static const char* names[] = {
        "make", "unmake", "exposes", "validate", "validate_ep", "predict", "exchange",
        "attackers", "attackers_plain", "attackers_next", "blockers", "blockers_next",
        "captures", "quiet", "checks", "king_steps", "en_passant", "captures+", "quiet+",
        "checks+", "king_steps+", "en_passant+", "probe", "store", "ppm", "input", "time",
        "age", "pv"};
    std::string s;
    char buf[96];
    for (const event& e : script.log) {
        std::snprintf(buf, sizeof buf, "%s@%X(%03X-%03X)%s", names[e.kind], e.bp, e.si, e.di,
                      e.kind == search_stub::pv_update ? "" : " ");
        s += buf;
        if (e.kind == search_stub::pv_update) {
            std::snprintf(buf, sizeof buf, "#%u ", e.ax);
            s += buf;
        }
    }
    return s;
}

void SearchStubTest::SetUp() {
    // Comes first because load_fixture_memory checks which block set is active.
    set_block_set(&search_stub_blocks);
    load_fixture_memory();
    reset_host_settings(true);
    script = script_t{};
}

// Drops the callbacks too, which may hold references to locals of the finished test.
void SearchStubTest::TearDown() { script = script_t{}; }

}  // namespace search_test
