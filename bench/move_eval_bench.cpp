// The evaluation of one move on the built image: the handler calls and the
// evaluation routine with its tail, for every legal move of a fixed set of
// positions. Through make_move and unmake_move once they and the handlers
// are translated; before that by calling the handler entries that exist and
// the routine in make_move's order, the board and masks put back after each
// move. Reports engine
// instructions per evaluated move (make_move with its handler calls, routine
// and tail; the take-back not counted) and engine instructions per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_blocks.h"
#include "engine/layout.h"
#include "host/block_table.h"
#include "host/engine_call.h"
#include "host/memory.h"
#include "host/runner.h"
#include "rules/rules.h"

namespace {

using namespace layout;

constexpr uint16_t return_ip = 0x0010;  // never a key
constexpr uint16_t first_pawn_handler = 0xB590;

bool load_built_image() {
    FILE* f = std::fopen(DOVEK3_BUILT_IMAGE, "rb");
    if (!f)
        return false;
    alloc_engine_memory();
    std::fseek(f, -long(engine_image_size), SEEK_END);
    bool ok = std::fread(engine_memory, 1, engine_image_size, f) == engine_image_size;
    std::fclose(f);
    set_video_callback(video_window_stub);
    set_block_set(&engine_blocks);
    build_block_table();
    return ok;
}

bool translated(uint16_t ip) {
    uint32_t v;
    return block_lookup(uint32_t(engine_segment) << 16 | ip, &v);
}

struct regs {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0, ebp = 0;
};

// Near-calls ip; runs until it returns, or until it stops at an address
// that is not translated yet. Adds the engine instructions to *count.
void near_call(uint16_t ip, regs& r, uint64_t* count) {
    cpu.eax = r.eax, cpu.ebx = r.ebx, cpu.ecx = r.ecx, cpu.edx = r.edx;
    cpu.esi = r.esi, cpu.edi = r.edi, cpu.ebp = r.ebp;
    cpu.cs = cpu.ss = cpu.ds = cpu.es = engine_segment;
    cpu.esp = 0x4036;
    cpu.eflags = 0x0202;
    engine_push_word(return_ip);
    cpu.ip = ip;
    uint64_t before = cpu.instruction_count;
    run_engine_until(engine_segment, return_ip);
    *count += cpu.instruction_count - before;
    r.eax = cpu.eax, r.ebx = cpu.ebx, r.ecx = cpu.ecx, r.edx = cpu.edx;
    r.esi = cpu.esi, r.edi = cpu.edi, r.ebp = cpu.ebp;
}

uint16_t pointer_of(int sq) { return uint16_t(0x200 + 0x20 * (sq / 8) + 2 * (sq % 8)); }

uint8_t board_code(int8_t piece, int sq) {
    bool white = piece > 0;
    int kind = (white ? piece : -piece) - 1;  // pawn 0 .. king 5
    int code_kind = kind + 2;
    if (kind == 0) {
        int own = white ? sq / 8 : 7 - sq / 8;
        code_kind = own <= 1 ? 0 : own >= 6 ? 2 : 1;
    }
    return uint8_t((white ? 0x10 : 0x20) + 2 * code_kind);
}

rules_board parse_fen(const char* fen) {
    rules_board b{};
    b.ep_square = -1;
    int rank = 7, file = 0;
    const char* p = fen;
    for (; *p && *p != ' '; ++p) {
        if (*p == '/') {
            --rank, file = 0;
        } else if (*p >= '1' && *p <= '8') {
            file += *p - '0';
        } else {
            const char* kinds = "pnbrqk";
            char lower = char(*p | 0x20);
            int kind = int(std::strchr(kinds, lower) - kinds) + 1;
            b.squares[8 * rank + file++] = int8_t(*p == lower ? -kind : kind);
        }
    }
    b.side = p[1] == 'w' ? 1 : 0;
    for (p += 3; *p && *p != ' '; ++p)
        b.castling |= *p == 'K' ? 1 : *p == 'Q' ? 2 : *p == 'k' ? 4 : *p == 'q' ? 8 : 0;
    return b;
}

// The signature words and routine table as the image holds them, or the
// design's while it does not yet.
uint16_t signature_word(uint8_t code) {
    uint16_t w = ds_word(uint16_t(material_signature_table + code));
    if (ds_word(uint16_t(material_signature_table + 0x10)) != 0)
        return w;
    static const uint16_t design[16] = {0xFF00, 0xFF00, 0xFF00, 0xFFF9, 0xFFF3, 0xFFF0, 0xFFE8, 0,
                                        0xF000, 0xF000, 0xF000, 0xFFF5, 0xFFEF, 0xFFF0, 0xFFE7, 0};
    return design[(code - 0x10) / 2];
}
uint16_t routine_for(uint16_t signature) {
    uint16_t r = ds_word(uint16_t(eval_routine_table + 2 * (signature & 0xFF)));
    if (r != 0)
        return r;
    uint8_t n = uint8_t(signature);
    if (n == 0)
        return routine_C274;
    if (n == 0x07 || n == 0x0D || n == 0x0E)
        return routine_C34F;
    if (n == 0x0B || n == 0x11 || n == 0x16)
        return routine_C38B;
    return routine_C3A1;
}
uint16_t board_signature() {
    uint16_t s = 0;
    for (int sq = 0; sq < 64; ++sq) {
        uint8_t code = ds_byte(pointer_of(sq));
        if (code)
            s = uint16_t(s - signature_word(code));
    }
    return s;
}

// One move as the engine's generators hand it out.
struct engine_move {
    uint16_t from, to;
    uint8_t flags;
};

engine_move engine_move_of(const rules_board& b, packed_move m) {
    engine_move e{pointer_of(m.from), pointer_of(m.to), 0};
    int8_t piece = b.squares[m.from], target = b.squares[m.to];
    if (target)
        e.flags = board_code(target, m.to) & 0x3E;
    int kind = piece > 0 ? piece : -piece;
    if (kind == pawn && m.from % 8 != m.to % 8 && !target)
        e.flags = 0x40;
    if (kind == pawn && std::abs(m.to - m.from) == 16)
        e.flags = 0x41;
    if (kind == king && std::abs(m.to - m.from) == 2)
        e.flags = 0x01;
    if (m.promotion) {
        uint8_t choice = m.promotion == queen ? 0x00 : m.promotion == rook ? 0x01
                       : m.promotion == bishop ? 0x40 : 0x41;
        e.flags = uint8_t((target ? e.flags : 0x80) | choice);
    }
    return e;
}

struct position_run {
    std::vector<engine_move> moves;
    std::vector<uint8_t> memory;  // the engine segment with the position set up
    uint8_t ch;
};

bool handlers_translated = false, routines_through_make_move = false;

// The handler calls and the routine of one move in make_move's order.
void evaluate_by_entries(const engine_move& m, uint8_t ch, uint64_t* count) {
    uint8_t* ds = engine_ds();
    regs r;
    r.eax = ds_word(ply_score_base);
    r.edx = ds_dword(position_key);
    r.ecx = uint32_t(ch) << 8 | m.flags;
    uint16_t code = ds_word(m.from);
    set_ds_word(m.from, 0);
    auto handler = [&](uint16_t table, uint16_t piece, uint16_t square, uint16_t other) {
        uint16_t ip = ds_word(uint16_t(table + piece));
        r.ebx = piece, r.edi = square, r.esi = other;
        if (translated(ip))
            near_call(ip, r, count);
        else
            r.ebx = piece;
    };
    handler(take_away_dispatch, code, m.from, m.to);
    r.eax = uint16_t(-uint16_t(r.eax) - 0x10);
    handler(put_dispatch, uint16_t(r.ebx & 0xFF), m.to, m.from);
    uint8_t captured = ds[m.to];
    set_ds_word(m.to, uint16_t(r.ebx & 0xFF));
    uint8_t flags = uint8_t(r.ecx);
    uint16_t signature = ds_word(ply_material_signature);
    if (flags & 0x3E) {
        handler(capture_handler_dispatch, uint16_t(captured & 0x3E), m.to, m.from);
        signature = board_signature();
    } else if (flags & 0x80) {
        signature = board_signature();
    } else if (flags == 0x40) {
        uint16_t square = ds_word(uint16_t(ply_last_move_squares + 2));
        uint16_t pawn_code = ds_word(square);
        set_ds_word(square, 0);
        handler(capture_handler_dispatch, pawn_code, square, m.from);
    } else if (flags == 0x01) {
        bool king_side = m.to > m.from;
        uint16_t corner = uint16_t(king_side ? m.to + 2 : m.to - 4);
        uint16_t rook_code = ds_word(corner);
        r.eax = uint16_t(-uint16_t(r.eax));
        handler(take_away_dispatch, rook_code, corner, corner);
        r.eax = uint16_t(-uint16_t(r.eax));
        set_ds_word(corner, 0);
        uint16_t rook_to = uint16_t(king_side ? m.to - 2 : m.to + 2);
        handler(put_dispatch, uint16_t(r.ebx & 0xFF), rook_to, corner);
        set_ds_word(rook_to, uint16_t(r.ebx & 0xFF));
        r.eax = uint16_t(r.eax + 0x18);
    }
    set_ds_word(uint16_t(ply_material_signature + 4), signature);
    uint16_t routine = routine_for(signature);
    set_ds_word(uint16_t(ply_eval_routine + 4), routine);
    r.esi = m.from, r.edi = m.to, r.ebp = 0;
    near_call(routine, r, count);
}

void evaluate_through_make_move(const engine_move& m, uint8_t ch, uint64_t* count,
                                uint64_t* unmake_count) {
    regs r;
    r.esi = m.from, r.edi = m.to, r.ecx = uint32_t(ch) << 8 | m.flags, r.ebp = 0;
    near_call(make_move, r, count);
    r.esi = m.from, r.edi = m.to, r.ecx = uint32_t(ch) << 8 | m.flags, r.ebp = 0;
    near_call(unmake_move, r, unmake_count);
}

position_run set_up(const char* fen) {
    position_run run;
    rules_board b = parse_fen(fen);
    packed_move moves[rules_legal_capacity];
    int n = rules_generate_legal(b, moves);
    for (int i = 0; i < n; ++i)
        run.moves.push_back(engine_move_of(b, moves[i]));
    uint64_t count = 0;
    regs r;
    near_call(clear_board, r, &count);
    for (int sq = 0; sq < 64; ++sq)
        if (b.squares[sq])
            set_ds_word(pointer_of(sq), board_code(b.squares[sq], sq));
    run.ch = b.side ? white_to_move : black_to_move;
    r = regs{};
    r.ecx = uint32_t(white_to_move) << 8;
    near_call(init_position_state, r, &count);
    if (!b.side) {
        near_call(flip_side_to_move, r, &count);
        near_call(init_position_state, r, &count);
    }
    // The masks, base and material of ply 0 as the preparation leaves them.
    for (uint16_t o = 0x0F33; o <= 0x0F59; ++o)
        set_ds_byte(o, 0);
    for (int sq = 0; sq < 64; ++sq) {
        uint8_t code = ds_byte(pointer_of(sq));
        bool pawn_code = (code & 0x0E) <= 4 && code;
        uint16_t base = pawn_code ? ((code & 0x20) ? 0x0F3E : 0x0F34)
                      : (code & 0x0F) == 0x0A ? ((code & 0x20) ? 0x0F51 : 0x0F48) : 0;
        if (base)
            set_ds_byte(uint16_t(base + sq % 8), uint8_t(ds_byte(uint16_t(base + sq % 8)) | 1 << (sq / 8)));
    }
    set_ds_word(ply_score_base, 0x8000);
    uint16_t s = board_signature();
    set_ds_word(ply_material_signature, s);
    set_ds_word(ply_eval_routine, routine_for(s));
    // The engine's own preparation, where the legal move list is translated.
    if (translated(build_legal_move_list)) {
        r = regs{};
        r.ecx = uint32_t(run.ch) << 8;
        near_call(build_legal_move_list, r, &count);
    }
    run.memory.assign(engine_ds(), engine_ds() + 0x10000);
    return run;
}

void put_back(const position_run& run) {
    std::memcpy(engine_ds() + 0x0100, run.memory.data() + 0x0100, 0x0500);
    std::memcpy(engine_ds() + 0x0F00, run.memory.data() + 0x0F00, 0x0080);
}

void run_positions(benchmark::State& state, std::vector<const char*> fens) {
    if (!load_built_image()) {
        state.SkipWithError("no engine image");
        return;
    }
    verif_mode = true;
    slice_callback = nullptr;
    report_callback = nullptr;
    handlers_translated = translated(first_pawn_handler);
    routines_through_make_move =
        handlers_translated && translated(make_move) && translated(unmake_move);
    std::vector<position_run> runs;
    for (const char* fen : fens)
        runs.push_back(set_up(fen));
    uint64_t count = 0, unmake_count = 0, evaluations = 0;
    for (auto _ : state) {
        for (const position_run& run : runs) {
            std::memcpy(engine_ds(), run.memory.data(), 0x2000);
            for (const engine_move& m : run.moves) {
                if (routines_through_make_move) {
                    evaluate_through_make_move(m, run.ch, &count, &unmake_count);
                } else {
                    evaluate_by_entries(m, run.ch, &count);
                    put_back(run);
                }
                ++evaluations;
            }
        }
    }
    state.counters["instr_per_eval"] = double(count) / double(evaluations ? evaluations : 1);
    // Every instruction run (the take-back too) over the whole time.
    state.counters["engine_ips"] =
        benchmark::Counter(double(count + unmake_count), benchmark::Counter::kIsRate);
    state.counters["evals"] = benchmark::Counter(double(evaluations), benchmark::Counter::kIsRate);
    state.SetLabel(std::string(routines_through_make_move ? "make_move" : "entries") +
                   (handlers_translated ? "" : ", handlers not translated"));
}

const char* const opening = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const middlegame = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8";
const char* const rook_ending = "8/5pk1/6p1/1R5p/r6P/6P1/5PK1/8 w - - 0 40";
const char* const pawn_ending = "8/5k2/1p3p2/p1p3p1/P1P3P1/1P3P2/5K2/8 w - - 0 40";
const char* const kpk = "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1";

void BM_EvalOpening(benchmark::State& s) { run_positions(s, {opening}); }
void BM_EvalMiddlegame(benchmark::State& s) { run_positions(s, {middlegame}); }
void BM_EvalRookEnding(benchmark::State& s) { run_positions(s, {rook_ending}); }
void BM_EvalPawnEnding(benchmark::State& s) { run_positions(s, {pawn_ending}); }
void BM_EvalKpk(benchmark::State& s) { run_positions(s, {kpk}); }
void BM_EvalPositionSet(benchmark::State& s) {
    run_positions(s, {opening, middlegame, rook_ending, pawn_ending, kpk});
}
BENCHMARK(BM_EvalOpening);
BENCHMARK(BM_EvalMiddlegame);
BENCHMARK(BM_EvalRookEnding);
BENCHMARK(BM_EvalPawnEnding);
BENCHMARK(BM_EvalKpk);
BENCHMARK(BM_EvalPositionSet);

}  // namespace

BENCHMARK_MAIN();
