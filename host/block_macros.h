// The listing macros that translated blocks are written in: one statement per
// engine instruction, with the engine's register names and addresses.
//
//   BLOCK(CE3A, CE41, CE6D, CEAB)      region block: main entry, then labels
//       TEST (B(engine_stop_bits), 0x01);
//       JNE  (CE41);                   local jump to a label of this block
//       CALL (CDE2, CE4C);             near CALL of block_CDE2, returning at CE4C
//       JMP_OUT(CD44);                 direct transfer into another block
//   LABEL(CE41)
//       RET  ();
//   END_BLOCK
//
// Each instruction macro counts itself (REP string forms once per
// repetition, INT not at all). Include this header last: it defines short
// names (AX, SI, B, W ...) that no other header may see.
//
// Rules that keep a block sound:
// - A backward jump or LOOP must reach a LOOP_HEAD (or the main entry),
//   never a plain LABEL: only a loop head charges the checkpoint that ends a
//   slice. The block set generator refuses the build otherwise.
// - A block declares no C++ locals of its own between its instructions: the
//   entry by selector jumps straight to a LABEL, past any such declaration,
//   so the local would be uninitialised there. Keep values in the engine's
//   registers and memory, or inside one statement.
#pragma once

#include "host/block_toolkit.h"

// ---- preprocessor helpers -------------------------------------------------------

#define DOVEK_PARENS ()
#define DOVEK_EXPAND(...) DOVEK_EXPAND4(DOVEK_EXPAND4(DOVEK_EXPAND4(DOVEK_EXPAND4(__VA_ARGS__))))
#define DOVEK_EXPAND4(...) DOVEK_EXPAND3(DOVEK_EXPAND3(DOVEK_EXPAND3(DOVEK_EXPAND3(__VA_ARGS__))))
#define DOVEK_EXPAND3(...) DOVEK_EXPAND2(DOVEK_EXPAND2(DOVEK_EXPAND2(DOVEK_EXPAND2(__VA_ARGS__))))
#define DOVEK_EXPAND2(...) DOVEK_EXPAND1(DOVEK_EXPAND1(DOVEK_EXPAND1(DOVEK_EXPAND1(__VA_ARGS__))))
#define DOVEK_EXPAND1(...) __VA_ARGS__
#define DOVEK_FOR_EACH(m, ...) __VA_OPT__(DOVEK_EXPAND(DOVEK_FOR_EACH_STEP(m, __VA_ARGS__)))
#define DOVEK_FOR_EACH_STEP(m, a, ...) m(a) __VA_OPT__(, DOVEK_FOR_EACH_AGAIN DOVEK_PARENS(m, __VA_ARGS__))
#define DOVEK_FOR_EACH_AGAIN() DOVEK_FOR_EACH_STEP
#define DOVEK_HEX(a) 0x##a
// The same without commas between the items.
#define DOVEK_FOR_EACH_NC(m, ...) __VA_OPT__(DOVEK_EXPAND(DOVEK_FOR_EACH_NC_STEP(m, __VA_ARGS__)))
#define DOVEK_FOR_EACH_NC_STEP(m, a, ...) m(a) __VA_OPT__(DOVEK_FOR_EACH_NC_AGAIN DOVEK_PARENS(m, __VA_ARGS__))
#define DOVEK_FOR_EACH_NC_AGAIN() DOVEK_FOR_EACH_NC_STEP
#define DOVEK_ENTRY_CASE(a)                       \
    case blk::entry_index(k_entries_, 0x##a):     \
        goto L_##a;

// ---- blocks -----------------------------------------------------------------------
// A block's entries: selector 0 the main entry, selector k its k-th label.
// Guarded blocks test SS|DS at entry and address DS and SS at the fixed base.

// The body of a block is a template: <true> takes every selector through a
// dispatch of plain jumps to its labels; <false> is entered at the main entry
// only (every near CALL), so that its loops have one way in and keep their
// registers in machine registers. A block with a loop (the block set
// generator says which, BLOCK_LOOPS_x) has both; the others only <true>.
#define DOVEK_BLOCK(dynamic, main, ...)                                                       \
    template <bool AnyEntry_>                                                                \
    static block_status block_body_##main(cpu_context* ctx, uint32_t sel);                  \
    block_status block_##main(cpu_context* ctx, uint32_t sel) {                              \
        if constexpr (BLOCK_LOOPS_##main)                                                    \
            if (sel == 0) [[likely]]                                                         \
                return block_body_##main<false>(ctx, 0);                                     \
        return block_body_##main<true>(ctx, sel);                                            \
    }                                                                                        \
    template <bool AnyEntry_>                                                                \
    static block_status block_body_##main(cpu_context* ctx, uint32_t sel) {                  \
        static constexpr bool k_dynamic_ = dynamic;                                          \
        static constexpr uint16_t k_entries_[] = {                                           \
            0x##main __VA_OPT__(, DOVEK_FOR_EACH(DOVEK_HEX, __VA_ARGS__))};                  \
        static_assert(blk::labels_ascending(k_entries_),                                     \
                      "labels of block " #main " must ascend");                              \
        if constexpr (!k_dynamic_) {                                                         \
            if (live_state.ss_ds != segment_guard_word) [[unlikely]] {                       \
                if (sel == 0)                                                                \
                    ctx->ip = 0x##main; /* a near CALL leaves IP to its callee */            \
                return status_guard;                                                         \
            }                                                                                \
        }                                                                                    \
        constexpr size_t k_entry_count_ = sizeof k_entries_ / sizeof k_entries_[0];          \
        [[maybe_unused]] uint8_t* const M = engine_memory_block + engine_base;               \
        [[maybe_unused]] constexpr block_fn k_self_ = block_##main;                          \
        [[maybe_unused]] blk::block_regs& R = live_state;                                    \
        uint32_t n_ = 0;                                                                     \
        [[maybe_unused]] uint16_t cur_ip_ = 0x##main;                                        \
        [[maybe_unused]] uint32_t entry_ = sel;                                              \
        /* The main entry first (every near CALL): its checkpoint needs nothing stored. */   \
        if (sel == 0) [[likely]] {                                                           \
            if (--ctx->budget_left < 0) {                                                    \
                ctx->ip = 0x##main;                                                          \
                return status_slice_end;                                                     \
            }                                                                                \
            goto L_entered_;                                                                 \
        }                                                                                    \
        if (!AnyEntry_ || sel >= k_entry_count_)                                             \
            return status_bad_entry;                                                         \
        /* Entries by selector, and local indirect jumps with entry_ = the selector. */     \
    L_dispatch_:                                                                             \
        switch (entry_) {                                                                    \
        case 0:                                                                              \
            goto L_main_entry_;                                                              \
            DOVEK_FOR_EACH_NC(DOVEK_ENTRY_CASE, __VA_ARGS__)                                 \
        default:                                                                             \
            return status_bad_entry;                                                         \
        }                                                                                    \
    L_##main:                                                                                \
    L_main_entry_:                                                                           \
        CHECKPOINT(main);                                                                    \
    L_entered_:

#define BLOCK(main, ...) DOVEK_BLOCK(false, main __VA_OPT__(, __VA_ARGS__))
#define DYNAMIC_BLOCK(main, ...) DOVEK_BLOCK(true, main __VA_OPT__(, __VA_ARGS__))
#define STEP_BLOCK(main) DOVEK_BLOCK(false, main)
#define DYNAMIC_STEP_BLOCK(main) DOVEK_BLOCK(true, main)

// Code that runs off the end of a block is a translation fault.
#define END_BLOCK              \
    ctx->ip = cur_ip_;         \
    LEAVE(status_bad_entry);   \
    }

// ---- exits and checkpoints ------------------------------------------------------------

#define FLUSH_COUNT() (ctx->instruction_count += n_, n_ = 0)
#define LEAVE(status)          \
    do {                       \
        FLUSH_COUNT();         \
        return (status);       \
    } while (0)

#define CHECKPOINT(a)                     \
    do {                                  \
        if (--ctx->budget_left < 0) {     \
            ctx->ip = 0x##a;              \
            LEAVE(status_slice_end);      \
        }                                 \
    } while (0)

// A label inside the block; LOOP_HEAD is one that backward jumps reach and
// that charges a checkpoint each time it is passed.
#define LABEL(a) \
    L_##a:       \
    cur_ip_ = 0x##a;
#define LOOP_HEAD(a)                                                               \
    L_##a:                                                                         \
    static_assert(blk::has_entry(k_entries_, 0x##a), "loop head " #a " must be a label"); \
    cur_ip_ = 0x##a;                                                               \
    CHECKPOINT(a);
// The address of the next instruction, for fault reports.
#define AT(a) cur_ip_ = 0x##a;

// Direct transfer into another block: checkpoint, then a tail call carried
// out by the native caller.
#define TRANSFER(t)                                                                  \
    do {                                                                             \
        static_assert(!blk::has_entry(k_entries_, 0x##t), #t " is local: use a jump"); \
        ctx->ip = 0x##t;                                                             \
        LEAVE_TRANSFER(KEY_##t);                                                     \
    } while (0)
#define LEAVE_TRANSFER(...)                   \
    do {                                      \
        FLUSH_COUNT();                        \
        if (--ctx->budget_left < 0)           \
            return status_slice_end;          \
        blk::set_transfer(__VA_ARGS__);       \
        return status_transfer;               \
    } while (0)
// Running on into the next block (no instruction).
#define FALL_INTO(t) TRANSFER(t)

// ---- registers ---------------------------------------------------------------------------

#define EAX (blk::reg32{R.eax})
#define ECX (blk::reg32{R.ecx})
#define EDX (blk::reg32{R.edx})
#define EBX (blk::reg32{R.ebx})
#define ESP (blk::reg32{R.esp})
#define EBP (blk::reg32{R.ebp})
#define ESI (blk::reg32{R.esi})
#define EDI (blk::reg32{R.edi})
#define AX (blk::reg16{R.eax})
#define CX (blk::reg16{R.ecx})
#define DX (blk::reg16{R.edx})
#define BX (blk::reg16{R.ebx})
#define SP (blk::reg16{R.esp})
#define BP (blk::reg16{R.ebp})
#define SI (blk::reg16{R.esi})
#define DI (blk::reg16{R.edi})
#define AL (blk::reg8l{R.eax})
#define CL (blk::reg8l{R.ecx})
#define DL (blk::reg8l{R.edx})
#define BL (blk::reg8l{R.ebx})
#define AH (blk::reg8h{R.eax})
#define CH (blk::reg8h{R.ecx})
#define DH (blk::reg8h{R.edx})
#define BH (blk::reg8h{R.ebx})
#define ES (blk::sreg{live_state.es})
#define FS (blk::sreg{live_state.fs})
#define GS (blk::sreg{live_state.gs})
#define SS (blk::seg_ss<k_dynamic_>{})
#define DS (blk::seg_ds<k_dynamic_>{})
#define CS (blk::seg_cs{ctx})

// Flags, for code that reads them directly.
#define CF (R.cf)
#define ZF (R.zf)
#define SF (R.sf)
#define OF (R.of)

// ---- memory operands -----------------------------------------------------------------------
// B, W, D: byte, word, doubleword at DS:offset (16-bit offset). The _SS forms
// are the BP-based operands; _ES, _FS, _GS, _CS the segment overrides; the
// _GS32 forms take a full 32-bit offset and are bound-checked.

#define B(off) (blk::ds_mem<8, k_dynamic_>(M, (off)))
#define W(off) (blk::ds_mem<16, k_dynamic_>(M, (off)))
#define D(off) (blk::ds_mem<32, k_dynamic_>(M, (off)))
#define B_SS(off) (blk::ss_mem<8, k_dynamic_>(M, (off)))
#define W_SS(off) (blk::ss_mem<16, k_dynamic_>(M, (off)))
#define D_SS(off) (blk::ss_mem<32, k_dynamic_>(M, (off)))
#define B_CS(off) (blk::cs_mem<8>(M, (off)))
#define W_CS(off) (blk::cs_mem<16>(M, (off)))
#define D_CS(off) (blk::cs_mem<32>(M, (off)))
#define B_ES(off) (blk::seg_mem<8>(live_state.es, (off)))
#define W_ES(off) (blk::seg_mem<16>(live_state.es, (off)))
#define D_ES(off) (blk::seg_mem<32>(live_state.es, (off)))
#define B_FS(off) (blk::seg_mem<8>(live_state.fs, (off)))
#define W_FS(off) (blk::seg_mem<16>(live_state.fs, (off)))
#define D_FS(off) (blk::seg_mem<32>(live_state.fs, (off)))
#define B_GS(off) (blk::seg_mem<8>(live_state.gs, (off)))
#define W_GS(off) (blk::seg_mem<16>(live_state.gs, (off)))
#define D_GS(off) (blk::seg_mem<32>(live_state.gs, (off)))
#define B_GS32(off) DOVEK_MEM32(8, live_state.gs, off)
#define W_GS32(off) DOVEK_MEM32(16, live_state.gs, off)
#define D_GS32(off) DOVEK_MEM32(32, live_state.gs, off)
#define B_ES32(off) DOVEK_MEM32(8, live_state.es, off)
#define W_ES32(off) DOVEK_MEM32(16, live_state.es, off)
#define D_ES32(off) DOVEK_MEM32(32, live_state.es, off)
#define B_DS32(off) DOVEK_MEM32(8, blk::ds_value(), off)
#define W_DS32(off) DOVEK_MEM32(16, blk::ds_value(), off)
#define D_DS32(off) DOVEK_MEM32(32, blk::ds_value(), off)
#define B_SS32(off) DOVEK_MEM32(8, blk::ss_value(), off)
#define W_SS32(off) DOVEK_MEM32(16, blk::ss_value(), off)
#define D_SS32(off) DOVEK_MEM32(32, blk::ss_value(), off)
#define B_FS32(off) DOVEK_MEM32(8, live_state.fs, off)
#define W_FS32(off) DOVEK_MEM32(16, live_state.fs, off)
#define D_FS32(off) DOVEK_MEM32(32, live_state.fs, off)
#define B_CS32(off) DOVEK_MEM32(8, ctx->cs, off)
#define W_CS32(off) DOVEK_MEM32(16, ctx->cs, off)
#define D_CS32(off) DOVEK_MEM32(32, ctx->cs, off)

// A 32-bit address that leaves the engine memory stops the block exactly at
// the faulting instruction: the count of the instructions before it is
// flushed before the fault leaves the block.
#define DOVEK_MEM32(bits, segment, off) (blk::seg_mem32<bits>((segment), (off), DOVEK_ADDRESS_FAULT))
#define DOVEK_ADDRESS_FAULT                              \
    [&](uint64_t a_) {                                   \
        ctx->instruction_count += n_ - 1;                \
        n_ = 0;                                          \
        blk::throw_address_fault(cur_ip_, a_);           \
    }

// ---- data movement and arithmetic ------------------------------------------------------------

#define DOVEK_INSN(...) (++n_, __VA_ARGS__)
#define MOV(d, s) DOVEK_INSN(blk::op_mov(d, s))
#define MOVZX(d, s) DOVEK_INSN(blk::op_movzx(d, s))
#define MOVSX(d, s) DOVEK_INSN(blk::op_movsx(d, s))
// LEA: the 16-bit address form (the sum wraps to 16 bits, also into a
// 32-bit register); LEA32 the 67h-prefixed 32-bit address form.
#define LEA(d, address) DOVEK_INSN(blk::op_lea(d, uint32_t(address)))
#define LEA32(d, address) DOVEK_INSN(blk::op_lea32(d, uint32_t(address)))
#define XCHG(a, b) DOVEK_INSN(blk::op_xchg(a, b))
#define ADD(d, s) DOVEK_INSN(blk::op_add(R, d, s))
#define ADC(d, s) DOVEK_INSN(blk::op_adc(R, d, s))
#define SUB(d, s) DOVEK_INSN(blk::op_sub(R, d, s))
#define SBB(d, s) DOVEK_INSN(blk::op_sbb(R, d, s))
#define CMP(d, s) DOVEK_INSN(blk::op_cmp(R, d, s))
#define AND(d, s) DOVEK_INSN(blk::op_and(R, d, s))
#define OR(d, s) DOVEK_INSN(blk::op_or(R, d, s))
#define XOR(d, s) DOVEK_INSN(blk::op_xor(R, d, s))
#define TEST(d, s) DOVEK_INSN(blk::op_test(R, d, s))
#define INC(d) DOVEK_INSN(blk::op_inc(R, d))
#define DEC(d) DOVEK_INSN(blk::op_dec(R, d))
#define NEG(d) DOVEK_INSN(blk::op_neg(R, d))
#define NOT(d) DOVEK_INSN(blk::op_not(d))
#define SHL(d, c) DOVEK_INSN(blk::op_shl(R, d, uint32_t(c)))
#define SAL(d, c) SHL(d, c)
#define SHR(d, c) DOVEK_INSN(blk::op_shr(R, d, uint32_t(c)))
#define SAR(d, c) DOVEK_INSN(blk::op_sar(R, d, uint32_t(c)))
#define ROL(d, c) DOVEK_INSN(blk::op_rol(R, d, uint32_t(c)))
#define ROR(d, c) DOVEK_INSN(blk::op_ror(R, d, uint32_t(c)))
#define RCL(d, c) DOVEK_INSN(blk::op_rcl(R, d, uint32_t(c)))
#define RCR(d, c) DOVEK_INSN(blk::op_rcr(R, d, uint32_t(c)))
#define MUL(s) DOVEK_INSN(blk::op_mul(R, s))
#define AAM(base) DOVEK_INSN(blk::op_aam(R, blk::aam_base<uint32_t(base)>()))
#define IMUL2(d, s) DOVEK_INSN(blk::op_imul2(R, d, s))
#define IMUL3(d, s, imm) DOVEK_INSN(blk::op_imul3(R, d, s, int64_t(imm)))
// BT family on a register (register or immediate offset) or on memory with an
// immediate offset. A memory bit string with a register offset takes the
// _MEM forms, with FORM the operand macro (W, D, W_ES, D_GS32 ...):
// BTS_MEM(W, BX + 0F34h, AX) reaches the word at BX + 0F34h + 2 x (AX SAR 4).
#define BT(d, i) DOVEK_INSN(blk::op_bt(R, d, i))
#define BTS(d, i) DOVEK_INSN(blk::op_bts(R, d, i))
#define BTR(d, i) DOVEK_INSN(blk::op_btr(R, d, i))
#define BTC(d, i) DOVEK_INSN(blk::op_btc(R, d, i))
#define DOVEK_BIT_STRING(op, FORM, off, i) \
    DOVEK_INSN(blk::op_bit_string<blk::op>(R, [&](uint32_t o_) { return FORM(o_); }, uint32_t(off), i))
#define BT_MEM(FORM, off, i) DOVEK_BIT_STRING(bit_test_op, FORM, off, i)
#define BTS_MEM(FORM, off, i) DOVEK_BIT_STRING(bit_set_op, FORM, off, i)
#define BTR_MEM(FORM, off, i) DOVEK_BIT_STRING(bit_reset_op, FORM, off, i)
#define BTC_MEM(FORM, off, i) DOVEK_BIT_STRING(bit_complement_op, FORM, off, i)
#define BSF(d, s) DOVEK_INSN(blk::op_bsf(R, d, s))
#define BSR(d, s) DOVEK_INSN(blk::op_bsr(R, d, s))
#define SHLD(d, s, c) DOVEK_INSN(blk::op_shld(R, d, s, uint32_t(c)))
#define SHRD(d, s, c) DOVEK_INSN(blk::op_shrd(R, d, s, uint32_t(c)))
#define CBW() DOVEK_INSN(blk::op_movsx(AX, AL))
#define CWDE() DOVEK_INSN(blk::op_movsx(EAX, AX))
#define CWD() DOVEK_INSN(DX.set((R.eax & 0x8000u) ? 0xFFFFu : 0u))
#define CDQ() DOVEK_INSN(R.edx = (R.eax & 0x80000000u) ? 0xFFFFFFFFu : 0u)
#define CLC() DOVEK_INSN(R.cf = 0)
#define STC() DOVEK_INSN(R.cf = 1)
#define CMC() DOVEK_INSN(R.cf ^= 1)
#define CLD() DOVEK_INSN(live_state.df = 0)
#define CLI() DOVEK_INSN(live_state.system_flags &= ~interrupt_flag)
#define STI() DOVEK_INSN(live_state.system_flags |= interrupt_flag)
#define NOP() DOVEK_INSN(0)
// LES/LDS/LSS/LFS/LGS: register = offset word, segment = the word after it
// (DS and SS only in dynamic-segment blocks).
#define LES(r, m) DOVEK_INSN(blk::op_load_far(r, ES, m))
#define LDS(r, m) DOVEK_INSN(blk::op_load_far(r, DS, m))
#define LSS(r, m) DOVEK_INSN(blk::op_load_far(r, SS, m))
#define LFS(r, m) DOVEK_INSN(blk::op_load_far(r, FS, m))
#define LGS(r, m) DOVEK_INSN(blk::op_load_far(r, GS, m))
#define LAHF() DOVEK_INSN(blk::op_lahf(R))
#define SAHF() DOVEK_INSN(blk::op_sahf(R))
// XLAT: AL = the byte at DS:[BX + AL] (16-bit address); _ES and _CS overrides.
#define XLAT() DOVEK_INSN(AL.set(B(R.ebx + (R.eax & 0xFFu)).get()))
#define XLAT_ES() DOVEK_INSN(AL.set(B_ES(R.ebx + (R.eax & 0xFFu)).get()))
#define XLAT_CS() DOVEK_INSN(AL.set(B_CS(R.ebx + (R.eax & 0xFFu)).get()))

namespace blk {
template <class Rg, class Sg, class Mm>
inline void op_load_far(Rg r, Sg s, const Mm& m) {
    static_assert(Mm::bits == 32 && Rg::bits == 16);
    uint32_t v = m.get();
    r.set(v & 0xFFFF);
    s.set(v >> 16);
}
}  // namespace blk

// ---- conditions and jumps ----------------------------------------------------------------------
// Jcc(x) jumps to label x of this block; Jcc_OUT(x) transfers to another block.

#define DOVEK_COND_O (R.of)
#define DOVEK_COND_NO (!R.of)
#define DOVEK_COND_B (R.cf)
#define DOVEK_COND_AE (!R.cf)
#define DOVEK_COND_E (R.zf)
#define DOVEK_COND_NE (!R.zf)
#define DOVEK_COND_BE (R.cf | R.zf)
#define DOVEK_COND_A (!(R.cf | R.zf))
#define DOVEK_COND_S (R.sf)
#define DOVEK_COND_NS (!R.sf)
#define DOVEK_COND_L (R.sf != R.of)
#define DOVEK_COND_GE (R.sf == R.of)
#define DOVEK_COND_LE (R.zf || R.sf != R.of)
#define DOVEK_COND_G (!R.zf && R.sf == R.of)
#define DOVEK_COND_CXZ ((R.ecx & 0xFFFFu) == 0)
#define DOVEK_COND_ECXZ (R.ecx == 0)

#define DOVEK_JCC(cond, x)      \
    do {                        \
        ++n_;                   \
        if (cond)               \
            goto L_##x;         \
    } while (0)
#define DOVEK_JCC_OUT(cond, x)  \
    do {                        \
        ++n_;                   \
        if (cond)               \
            TRANSFER(x);        \
    } while (0)

#define JMP(x) DOVEK_JCC(true, x)
#define JMP_OUT(x) DOVEK_JCC_OUT(true, x)
#define JO(x) DOVEK_JCC(DOVEK_COND_O, x)
#define JNO(x) DOVEK_JCC(DOVEK_COND_NO, x)
#define JB(x) DOVEK_JCC(DOVEK_COND_B, x)
#define JC(x) JB(x)
#define JNAE(x) JB(x)
#define JAE(x) DOVEK_JCC(DOVEK_COND_AE, x)
#define JNB(x) JAE(x)
#define JNC(x) JAE(x)
#define JE(x) DOVEK_JCC(DOVEK_COND_E, x)
#define JZ(x) JE(x)
#define JNE(x) DOVEK_JCC(DOVEK_COND_NE, x)
#define JNZ(x) JNE(x)
#define JBE(x) DOVEK_JCC(DOVEK_COND_BE, x)
#define JNA(x) JBE(x)
#define JA(x) DOVEK_JCC(DOVEK_COND_A, x)
#define JNBE(x) JA(x)
#define JS(x) DOVEK_JCC(DOVEK_COND_S, x)
#define JNS(x) DOVEK_JCC(DOVEK_COND_NS, x)
#define JL(x) DOVEK_JCC(DOVEK_COND_L, x)
#define JNGE(x) JL(x)
#define JGE(x) DOVEK_JCC(DOVEK_COND_GE, x)
#define JNL(x) JGE(x)
#define JLE(x) DOVEK_JCC(DOVEK_COND_LE, x)
#define JNG(x) JLE(x)
#define JG(x) DOVEK_JCC(DOVEK_COND_G, x)
#define JNLE(x) JG(x)
#define JCXZ(x) DOVEK_JCC(DOVEK_COND_CXZ, x)
#define JECXZ(x) DOVEK_JCC(DOVEK_COND_ECXZ, x)

#define JO_OUT(x) DOVEK_JCC_OUT(DOVEK_COND_O, x)
#define JNO_OUT(x) DOVEK_JCC_OUT(DOVEK_COND_NO, x)
#define JB_OUT(x) DOVEK_JCC_OUT(DOVEK_COND_B, x)
#define JC_OUT(x) JB_OUT(x)
#define JAE_OUT(x) DOVEK_JCC_OUT(DOVEK_COND_AE, x)
#define JNC_OUT(x) JAE_OUT(x)
#define JE_OUT(x) DOVEK_JCC_OUT(DOVEK_COND_E, x)
#define JZ_OUT(x) JE_OUT(x)
#define JNE_OUT(x) DOVEK_JCC_OUT(DOVEK_COND_NE, x)
#define JNZ_OUT(x) JNE_OUT(x)
#define JBE_OUT(x) DOVEK_JCC_OUT(DOVEK_COND_BE, x)
#define JA_OUT(x) DOVEK_JCC_OUT(DOVEK_COND_A, x)
#define JS_OUT(x) DOVEK_JCC_OUT(DOVEK_COND_S, x)
#define JNS_OUT(x) DOVEK_JCC_OUT(DOVEK_COND_NS, x)
#define JL_OUT(x) DOVEK_JCC_OUT(DOVEK_COND_L, x)
#define JGE_OUT(x) DOVEK_JCC_OUT(DOVEK_COND_GE, x)
#define JLE_OUT(x) DOVEK_JCC_OUT(DOVEK_COND_LE, x)
#define JG_OUT(x) DOVEK_JCC_OUT(DOVEK_COND_G, x)
#define JCXZ_OUT(x) DOVEK_JCC_OUT(DOVEK_COND_CXZ, x)

// LOOP family: CX -= 1 without flags, then jump while CX is not 0.
#define DOVEK_LOOP(extra, x)                                                \
    do {                                                                    \
        ++n_;                                                               \
        R.ecx = (R.ecx & 0xFFFF0000u) | ((R.ecx - 1) & 0xFFFFu);            \
        if ((R.ecx & 0xFFFFu) != 0 && (extra))                              \
            goto L_##x;                                                     \
    } while (0)
#define LOOP(x) DOVEK_LOOP(true, x)
#define LOOPE(x) DOVEK_LOOP(R.zf, x)
#define LOOPNE(x) DOVEK_LOOP(!R.zf, x)
// The same on ECX (the 67h-prefixed forms).
#define DOVEK_LOOPD(extra, x)                \
    do {                                     \
        ++n_;                                \
        R.ecx -= 1;                          \
        if (R.ecx != 0 && (extra))           \
            goto L_##x;                      \
    } while (0)
#define LOOPD(x) DOVEK_LOOPD(true, x)
#define LOOPED(x) DOVEK_LOOPD(R.zf, x)
#define LOOPNED(x) DOVEK_LOOPD(!R.zf, x)

#define DOVEK_SETCC(cond, d) DOVEK_INSN(blk::op_setcc(d, bool(cond)))
#define SETE(d) DOVEK_SETCC(DOVEK_COND_E, d)
#define SETNE(d) DOVEK_SETCC(DOVEK_COND_NE, d)
#define SETB(d) DOVEK_SETCC(DOVEK_COND_B, d)
#define SETAE(d) DOVEK_SETCC(DOVEK_COND_AE, d)
#define SETBE(d) DOVEK_SETCC(DOVEK_COND_BE, d)
#define SETA(d) DOVEK_SETCC(DOVEK_COND_A, d)
#define SETS(d) DOVEK_SETCC(DOVEK_COND_S, d)
#define SETNS(d) DOVEK_SETCC(DOVEK_COND_NS, d)
#define SETL(d) DOVEK_SETCC(DOVEK_COND_L, d)
#define SETGE(d) DOVEK_SETCC(DOVEK_COND_GE, d)
#define SETLE(d) DOVEK_SETCC(DOVEK_COND_LE, d)
#define SETG(d) DOVEK_SETCC(DOVEK_COND_G, d)
#define SETO(d) DOVEK_SETCC(DOVEK_COND_O, d)
#define SETNO(d) DOVEK_SETCC(DOVEK_COND_NO, d)
#define SETZ(d) SETE(d)
#define SETNZ(d) SETNE(d)
#define SETC(d) SETB(d)
#define SETNAE(d) SETB(d)
#define SETNC(d) SETAE(d)
#define SETNB(d) SETAE(d)
#define SETNA(d) SETBE(d)
#define SETNBE(d) SETA(d)
#define SETNGE(d) SETL(d)
#define SETNL(d) SETGE(d)
#define SETNG(d) SETLE(d)
#define SETNLE(d) SETG(d)

// ---- stack -----------------------------------------------------------------------------------------

#define PUSH(s) DOVEK_INSN(blk::push16<k_dynamic_>(R, M, blk::value_of<16>(s)))
#define POP(d) DOVEK_INSN((d).set(blk::pop16<k_dynamic_>(R, M)))
#define PUSHD(s) DOVEK_INSN(blk::push32<k_dynamic_>(R, M, blk::value_of<32>(s)))
#define POPD(d) DOVEK_INSN((d).set(blk::pop32<k_dynamic_>(R, M)))
#define PUSHF() DOVEK_INSN(blk::push16<k_dynamic_>(R, M, blk::packed_flags(R)))
#define POPF() DOVEK_INSN(blk::popped_flags(R, blk::pop16<k_dynamic_>(R, M)))
// The 32-bit forms: the upper half of EFLAGS reads 0 on this 386 (no VM, RF
// or later bits) and is ignored when popped.
#define PUSHFD() DOVEK_INSN(blk::push32<k_dynamic_>(R, M, blk::packed_flags(R)))
#define POPFD() DOVEK_INSN(blk::popped_flags(R, blk::pop32<k_dynamic_>(R, M) & 0xFFFFu))
// PUSHA: AX, CX, DX, BX, the SP before the first push, BP, SI, DI; POPA
// pops them back in reverse order and skips the pushed SP. The upper halves
// of the 32-bit registers and the flags are untouched.
#define PUSHA() DOVEK_INSN(blk::op_pusha<k_dynamic_>(R, M))
#define POPA() DOVEK_INSN(blk::op_popa<k_dynamic_>(R, M))

namespace blk {
template <bool Dynamic>
inline void op_pusha(block_regs& R, uint8_t* base) {
    const uint32_t sp = R.esp & 0xFFFFu;
    for (uint32_t v : {R.eax, R.ecx, R.edx, R.ebx, sp, R.ebp, R.esi, R.edi})
        push16<Dynamic>(R, base, v & 0xFFFFu);
}
template <bool Dynamic>
inline void op_popa(block_regs& R, uint8_t* base) {
    auto pop_low = [&](uint32_t& r) { reg16{r}.set(pop16<Dynamic>(R, base)); };
    pop_low(R.edi);
    pop_low(R.esi);
    pop_low(R.ebp);
    (void)pop16<Dynamic>(R, base);
    pop_low(R.ebx);
    pop_low(R.edx);
    pop_low(R.ecx);
    pop_low(R.eax);
}
}  // namespace blk

// ---- calls and returns -------------------------------------------------------------------------------
// The return check after every call: the callee's failure passes up at once;
// a guarded caller tests SS|DS again unless the callee is steady (nothing it
// can reach changes them, as the block set generator works out); unless IP is
// the return address, CS the engine segment and SP back within 40h, this
// native frame gives up and the runner goes on at CS:IP.

#define DOVEK_RETURN_CHECK(ret, s0, st) DOVEK_RETURN_CHECK_AFTER(ret, s0, st, false)
#define DOVEK_RETURN_CHECK_AFTER(ret, s0, st, steady)                                   \
    if ((st) != status_continue) [[unlikely]]                                           \
        return (st);                                                                    \
    if constexpr (!k_dynamic_ && !(steady)) {                                           \
        if (live_state.ss_ds != segment_guard_word)                                     \
            return status_guard;                                                        \
    }                                                                                   \
    if (ctx->ip != (ret) || ctx->cs != ::engine_segment ||                              \
        int16_t(uint16_t(uint16_t(R.esp) - (s0))) > 0x40)                               \
        return status_continue;

// IP = T for a near CALL of T: a translated callee sets IP itself wherever it
// stops (its checkpoint, its guard, its RET), so only a missing one needs it.
#define DOVEK_CALLEE_IP(T)                                                              \
    if constexpr (CALLEE_MISSING_##T)                                                   \
        ctx->ip = 0x##T

// Near CALL of block T; execution goes on at label ret of this block (the
// macro places the label). A callee that is not translated yet stops the
// engine call at its address, as a lookup miss would.
#define CALL(T, ret) CALL_DATA(T, ret, ret)

// Near CALL of a callee that reads data bytes behind its CALL and returns
// behind them: the address after the CALL is pushed, ret is where it returns.
#define CALL_DATA(T, pushed, ret)                                                       \
    do {                                                                                \
        static_assert(blk::has_entry(k_entries_, 0x##ret), "return address " #ret " must be a label"); \
        DOVEK_NEAR_CALL(T, pushed, ret)                                                 \
    } while (0);                                                                        \
    L_##ret:

// Near CALL of block T whose return address ret lies in another block: after
// the callee returns to ret, execution goes on there by a direct transfer
// (ret must be a key).
#define CALL_OUT(T, ret)                                                                \
    do {                                                                                \
        DOVEK_NEAR_CALL(T, ret, ret)                                                    \
        TRANSFER(ret);                                                                  \
    } while (0)

// The call itself: pushed on the stack, the callee run, the return checked.
#define DOVEK_NEAR_CALL(T, pushed, ret)                                                 \
    ++n_;                                                                               \
    const uint16_t s0_ = uint16_t(R.esp);                                               \
    blk::push16<k_dynamic_>(R, M, 0x##pushed);                                          \
    DOVEK_CALLEE_IP(T);                                                                 \
    FLUSH_COUNT();                                                                      \
    const block_status st_ = run_chain(ctx, CALLEE_##T, 0);                             \
    DOVEK_RETURN_CHECK_AFTER(0x##ret, s0_, st_, CALLEE_STEADY_##T)

// Indirect near CALL (register or memory word) through dispatch_indirect.
#define CALL_IND(target, ret)                                                           \
    do {                                                                                \
        static_assert(blk::has_entry(k_entries_, 0x##ret), "return address " #ret " must be a label"); \
        ++n_;                                                                           \
        const uint16_t t_ = uint16_t(blk::value_of<16>(target));                        \
        const uint16_t s0_ = uint16_t(R.esp);                                           \
        blk::push16<k_dynamic_>(R, M, 0x##ret);                                         \
        ctx->ip = t_;                                                                   \
        FLUSH_COUNT();                                                                  \
        const block_status st_ = dispatch_indirect(ctx);                                \
        DOVEK_RETURN_CHECK(0x##ret, s0_, st_)                                           \
    } while (0);                                                                        \
    L_##ret:

// Far CALL through a far pointer in memory (offset word, segment word).
#define CALLF_IND(pointer, ret)                                                         \
    do {                                                                                \
        static_assert(blk::has_entry(k_entries_, 0x##ret), "return address " #ret " must be a label"); \
        ++n_;                                                                           \
        const uint32_t fp_ = blk::value_of<32>(pointer);                                \
        const uint16_t s0_ = uint16_t(R.esp);                                           \
        blk::push16<k_dynamic_>(R, M, ctx->cs);                                         \
        blk::push16<k_dynamic_>(R, M, 0x##ret);                                         \
        ctx->cs = uint16_t(fp_ >> 16);                                                  \
        ctx->ip = uint16_t(fp_);                                                        \
        FLUSH_COUNT();                                                                  \
        const block_status st_ = dispatch_indirect(ctx);                                \
        DOVEK_RETURN_CHECK(0x##ret, s0_, st_)                                           \
    } while (0);                                                                        \
    L_##ret:

#define RET()                                                  \
    do {                                                       \
        ++n_;                                                  \
        ctx->ip = uint16_t(blk::pop16<k_dynamic_>(R, M));      \
        LEAVE(status_continue);                                \
    } while (0)
#define RETF()                                                 \
    do {                                                       \
        ++n_;                                                  \
        ctx->ip = uint16_t(blk::pop16<k_dynamic_>(R, M));      \
        ctx->cs = uint16_t(blk::pop16<k_dynamic_>(R, M));      \
        LEAVE(status_continue);                                \
    } while (0)

// An indirect jump to t that is the main entry or a label of this block goes
// on there as an entry by its selector would (the main entry and loop heads
// charge their checkpoint). A block of a few entries compares them; a larger
// one looks t up in the block table (through the site's last answer), and the
// entry is local when it names this block. found_, fn_ and sel_ hold the
// table's answer for a target in another block.
#define DOVEK_LOCAL_ENTRIES 8
#define DOVEK_GOTO_ENTRY(i)                                                             \
    do {                                                                                \
        entry_ = uint32_t(i);                                                           \
        goto L_dispatch_;                                                               \
    } while (0)
#define DOVEK_LOCAL_SCAN(t)                                                             \
    for (size_t i_ = 0; i_ < k_entry_count_; ++i_)                                      \
        if (k_entries_[i_] == (t))                                                      \
            DOVEK_GOTO_ENTRY(i_)
#define DOVEK_LOCAL_OR_LOOKUP(t)                                                        \
    block_fn fn_ = nullptr;                                                             \
    uint32_t sel_ = 0;                                                                  \
    static jump_site site_;                                                             \
    if constexpr (k_entry_count_ <= DOVEK_LOCAL_ENTRIES)                                \
        DOVEK_LOCAL_SCAN(t);                                                            \
    const bool found_ = site_lookup(site_, uint32_t(ctx->cs) << 16 | (t), &fn_, &sel_); \
    if constexpr (k_entry_count_ > DOVEK_LOCAL_ENTRIES)                                 \
        if (found_ && fn_ == k_self_ && sel_ < k_entry_count_)                          \
            DOVEK_GOTO_ENTRY(sel_);

// Indirect JMP (label_switch): a label of this block is reached locally;
// any other target leaves the block for the runner, which gives up the
// native frames of the callers.
#define JMP_IND_PLAIN(target)                                              \
    do {                                                                   \
        ++n_;                                                              \
        const uint16_t t_ = uint16_t(blk::value_of<16>(target));           \
        if constexpr (k_entry_count_ <= DOVEK_LOCAL_ENTRIES) {             \
            DOVEK_LOCAL_SCAN(t_);                                          \
        } else {                                                           \
            DOVEK_LOCAL_OR_LOOKUP(t_);                                     \
        }                                                                  \
        ctx->ip = t_;                                                      \
        LEAVE(status_continue);                                            \
    } while (0)
// The same jump with a target in another block carried out as a tail call
// (no budget charge, as through the runner), so that the callers' native
// frames live on and their RETs stay native returns.
#define JMP_IND_TAIL(target)                                               \
    do {                                                                   \
        ++n_;                                                              \
        const uint16_t t_ = uint16_t(blk::value_of<16>(target));           \
        DOVEK_LOCAL_OR_LOOKUP(t_);                                         \
        ctx->ip = t_;                                                      \
        FLUSH_COUNT();                                                     \
        if (!found_)                                                       \
            return status_continue;                                        \
        blk::set_transfer(fn_, sel_);                                      \
        return status_transfer;                                            \
    } while (0)
#ifdef DOVEK3_JMP_IND_PLAIN
#define JMP_IND(target) JMP_IND_PLAIN(target)
#else
#define JMP_IND(target) JMP_IND_TAIL(target)
#endif

// INT n: stop for the host with IP at the INT (which counts nothing).
#define INT(n, at)                      \
    do {                                \
        ctx->ip = 0x##at;               \
        ctx->interrupt_stops += 1;      \
        LEAVE(status_interrupt);        \
    } while (0)

// The node search's ply advance.
#define NODE_COUNT() (++node_count)

// ---- string instructions -------------------------------------------------------------------------------
// Every size (B, W, D) with the repetition prefixes the 386 has: REP for
// LODS, STOS and MOVS, REPE and REPNE for CMPS and SCAS. A REP form counts one
// instruction per repetition and nothing when CX is 0. The source DS:SI of
// LODS, MOVS and CMPS takes a segment override as a suffix (_ES, _CS, _SS,
// _FS, _GS); STOS and SCAS address ES:DI only.

#define DOVEK_STR(op, bits, seg) blk::str_##op<bits, k_dynamic_, blk::source_##seg>(R, M)
#define DOVEK_STR_ONCE(op, bits, seg) DOVEK_INSN(DOVEK_STR(op, bits, seg))
#define DOVEK_REP_SOURCE(op, bits, seg) blk::rep_##op<bits, k_dynamic_, blk::source_##seg>(R, M, n_)
#define DOVEK_REP_COMPARE(kind, bits, seg) \
    blk::rep_cmps<bits, k_dynamic_, blk::source_##seg, blk::kind>(R, M, n_)


#define STOSB() DOVEK_INSN(blk::str_stos<8>(R))
#define REP_STOSB() blk::rep_stos<8>(R, n_)
#define SCASB() DOVEK_INSN(blk::str_scas<8>(R))
#define REPE_SCASB() blk::rep_scas<8, blk::rep_while_equal>(R, n_)
#define REPNE_SCASB() blk::rep_scas<8, blk::rep_while_not_equal>(R, n_)
#define STOSW() DOVEK_INSN(blk::str_stos<16>(R))
#define REP_STOSW() blk::rep_stos<16>(R, n_)
#define SCASW() DOVEK_INSN(blk::str_scas<16>(R))
#define REPE_SCASW() blk::rep_scas<16, blk::rep_while_equal>(R, n_)
#define REPNE_SCASW() blk::rep_scas<16, blk::rep_while_not_equal>(R, n_)
#define STOSD() DOVEK_INSN(blk::str_stos<32>(R))
#define REP_STOSD() blk::rep_stos<32>(R, n_)
#define SCASD() DOVEK_INSN(blk::str_scas<32>(R))
#define REPE_SCASD() blk::rep_scas<32, blk::rep_while_equal>(R, n_)
#define REPNE_SCASD() blk::rep_scas<32, blk::rep_while_not_equal>(R, n_)

#define LODSB() DOVEK_STR_ONCE(lods, 8, ds)
#define REP_LODSB() DOVEK_REP_SOURCE(lods, 8, ds)
#define MOVSB() DOVEK_STR_ONCE(movs, 8, ds)
#define REP_MOVSB() DOVEK_REP_SOURCE(movs, 8, ds)
#define CMPSB() DOVEK_STR_ONCE(cmps, 8, ds)
#define REPE_CMPSB() DOVEK_REP_COMPARE(rep_while_equal, 8, ds)
#define REPNE_CMPSB() DOVEK_REP_COMPARE(rep_while_not_equal, 8, ds)
#define LODSW() DOVEK_STR_ONCE(lods, 16, ds)
#define REP_LODSW() DOVEK_REP_SOURCE(lods, 16, ds)
#define MOVSW() DOVEK_STR_ONCE(movs, 16, ds)
#define REP_MOVSW() DOVEK_REP_SOURCE(movs, 16, ds)
#define CMPSW() DOVEK_STR_ONCE(cmps, 16, ds)
#define REPE_CMPSW() DOVEK_REP_COMPARE(rep_while_equal, 16, ds)
#define REPNE_CMPSW() DOVEK_REP_COMPARE(rep_while_not_equal, 16, ds)
#define LODSD() DOVEK_STR_ONCE(lods, 32, ds)
#define REP_LODSD() DOVEK_REP_SOURCE(lods, 32, ds)
#define MOVSD() DOVEK_STR_ONCE(movs, 32, ds)
#define REP_MOVSD() DOVEK_REP_SOURCE(movs, 32, ds)
#define CMPSD() DOVEK_STR_ONCE(cmps, 32, ds)
#define REPE_CMPSD() DOVEK_REP_COMPARE(rep_while_equal, 32, ds)
#define REPNE_CMPSD() DOVEK_REP_COMPARE(rep_while_not_equal, 32, ds)

#define LODSB_ES() DOVEK_STR_ONCE(lods, 8, es)
#define REP_LODSB_ES() DOVEK_REP_SOURCE(lods, 8, es)
#define MOVSB_ES() DOVEK_STR_ONCE(movs, 8, es)
#define REP_MOVSB_ES() DOVEK_REP_SOURCE(movs, 8, es)
#define CMPSB_ES() DOVEK_STR_ONCE(cmps, 8, es)
#define REPE_CMPSB_ES() DOVEK_REP_COMPARE(rep_while_equal, 8, es)
#define REPNE_CMPSB_ES() DOVEK_REP_COMPARE(rep_while_not_equal, 8, es)
#define LODSW_ES() DOVEK_STR_ONCE(lods, 16, es)
#define REP_LODSW_ES() DOVEK_REP_SOURCE(lods, 16, es)
#define MOVSW_ES() DOVEK_STR_ONCE(movs, 16, es)
#define REP_MOVSW_ES() DOVEK_REP_SOURCE(movs, 16, es)
#define CMPSW_ES() DOVEK_STR_ONCE(cmps, 16, es)
#define REPE_CMPSW_ES() DOVEK_REP_COMPARE(rep_while_equal, 16, es)
#define REPNE_CMPSW_ES() DOVEK_REP_COMPARE(rep_while_not_equal, 16, es)
#define LODSD_ES() DOVEK_STR_ONCE(lods, 32, es)
#define REP_LODSD_ES() DOVEK_REP_SOURCE(lods, 32, es)
#define MOVSD_ES() DOVEK_STR_ONCE(movs, 32, es)
#define REP_MOVSD_ES() DOVEK_REP_SOURCE(movs, 32, es)
#define CMPSD_ES() DOVEK_STR_ONCE(cmps, 32, es)
#define REPE_CMPSD_ES() DOVEK_REP_COMPARE(rep_while_equal, 32, es)
#define REPNE_CMPSD_ES() DOVEK_REP_COMPARE(rep_while_not_equal, 32, es)

#define LODSB_CS() DOVEK_STR_ONCE(lods, 8, cs)
#define REP_LODSB_CS() DOVEK_REP_SOURCE(lods, 8, cs)
#define MOVSB_CS() DOVEK_STR_ONCE(movs, 8, cs)
#define REP_MOVSB_CS() DOVEK_REP_SOURCE(movs, 8, cs)
#define CMPSB_CS() DOVEK_STR_ONCE(cmps, 8, cs)
#define REPE_CMPSB_CS() DOVEK_REP_COMPARE(rep_while_equal, 8, cs)
#define REPNE_CMPSB_CS() DOVEK_REP_COMPARE(rep_while_not_equal, 8, cs)
#define LODSW_CS() DOVEK_STR_ONCE(lods, 16, cs)
#define REP_LODSW_CS() DOVEK_REP_SOURCE(lods, 16, cs)
#define MOVSW_CS() DOVEK_STR_ONCE(movs, 16, cs)
#define REP_MOVSW_CS() DOVEK_REP_SOURCE(movs, 16, cs)
#define CMPSW_CS() DOVEK_STR_ONCE(cmps, 16, cs)
#define REPE_CMPSW_CS() DOVEK_REP_COMPARE(rep_while_equal, 16, cs)
#define REPNE_CMPSW_CS() DOVEK_REP_COMPARE(rep_while_not_equal, 16, cs)
#define LODSD_CS() DOVEK_STR_ONCE(lods, 32, cs)
#define REP_LODSD_CS() DOVEK_REP_SOURCE(lods, 32, cs)
#define MOVSD_CS() DOVEK_STR_ONCE(movs, 32, cs)
#define REP_MOVSD_CS() DOVEK_REP_SOURCE(movs, 32, cs)
#define CMPSD_CS() DOVEK_STR_ONCE(cmps, 32, cs)
#define REPE_CMPSD_CS() DOVEK_REP_COMPARE(rep_while_equal, 32, cs)
#define REPNE_CMPSD_CS() DOVEK_REP_COMPARE(rep_while_not_equal, 32, cs)

#define LODSB_SS() DOVEK_STR_ONCE(lods, 8, ss)
#define REP_LODSB_SS() DOVEK_REP_SOURCE(lods, 8, ss)
#define MOVSB_SS() DOVEK_STR_ONCE(movs, 8, ss)
#define REP_MOVSB_SS() DOVEK_REP_SOURCE(movs, 8, ss)
#define CMPSB_SS() DOVEK_STR_ONCE(cmps, 8, ss)
#define REPE_CMPSB_SS() DOVEK_REP_COMPARE(rep_while_equal, 8, ss)
#define REPNE_CMPSB_SS() DOVEK_REP_COMPARE(rep_while_not_equal, 8, ss)
#define LODSW_SS() DOVEK_STR_ONCE(lods, 16, ss)
#define REP_LODSW_SS() DOVEK_REP_SOURCE(lods, 16, ss)
#define MOVSW_SS() DOVEK_STR_ONCE(movs, 16, ss)
#define REP_MOVSW_SS() DOVEK_REP_SOURCE(movs, 16, ss)
#define CMPSW_SS() DOVEK_STR_ONCE(cmps, 16, ss)
#define REPE_CMPSW_SS() DOVEK_REP_COMPARE(rep_while_equal, 16, ss)
#define REPNE_CMPSW_SS() DOVEK_REP_COMPARE(rep_while_not_equal, 16, ss)
#define LODSD_SS() DOVEK_STR_ONCE(lods, 32, ss)
#define REP_LODSD_SS() DOVEK_REP_SOURCE(lods, 32, ss)
#define MOVSD_SS() DOVEK_STR_ONCE(movs, 32, ss)
#define REP_MOVSD_SS() DOVEK_REP_SOURCE(movs, 32, ss)
#define CMPSD_SS() DOVEK_STR_ONCE(cmps, 32, ss)
#define REPE_CMPSD_SS() DOVEK_REP_COMPARE(rep_while_equal, 32, ss)
#define REPNE_CMPSD_SS() DOVEK_REP_COMPARE(rep_while_not_equal, 32, ss)

#define LODSB_FS() DOVEK_STR_ONCE(lods, 8, fs)
#define REP_LODSB_FS() DOVEK_REP_SOURCE(lods, 8, fs)
#define MOVSB_FS() DOVEK_STR_ONCE(movs, 8, fs)
#define REP_MOVSB_FS() DOVEK_REP_SOURCE(movs, 8, fs)
#define CMPSB_FS() DOVEK_STR_ONCE(cmps, 8, fs)
#define REPE_CMPSB_FS() DOVEK_REP_COMPARE(rep_while_equal, 8, fs)
#define REPNE_CMPSB_FS() DOVEK_REP_COMPARE(rep_while_not_equal, 8, fs)
#define LODSW_FS() DOVEK_STR_ONCE(lods, 16, fs)
#define REP_LODSW_FS() DOVEK_REP_SOURCE(lods, 16, fs)
#define MOVSW_FS() DOVEK_STR_ONCE(movs, 16, fs)
#define REP_MOVSW_FS() DOVEK_REP_SOURCE(movs, 16, fs)
#define CMPSW_FS() DOVEK_STR_ONCE(cmps, 16, fs)
#define REPE_CMPSW_FS() DOVEK_REP_COMPARE(rep_while_equal, 16, fs)
#define REPNE_CMPSW_FS() DOVEK_REP_COMPARE(rep_while_not_equal, 16, fs)
#define LODSD_FS() DOVEK_STR_ONCE(lods, 32, fs)
#define REP_LODSD_FS() DOVEK_REP_SOURCE(lods, 32, fs)
#define MOVSD_FS() DOVEK_STR_ONCE(movs, 32, fs)
#define REP_MOVSD_FS() DOVEK_REP_SOURCE(movs, 32, fs)
#define CMPSD_FS() DOVEK_STR_ONCE(cmps, 32, fs)
#define REPE_CMPSD_FS() DOVEK_REP_COMPARE(rep_while_equal, 32, fs)
#define REPNE_CMPSD_FS() DOVEK_REP_COMPARE(rep_while_not_equal, 32, fs)

#define LODSB_GS() DOVEK_STR_ONCE(lods, 8, gs)
#define REP_LODSB_GS() DOVEK_REP_SOURCE(lods, 8, gs)
#define MOVSB_GS() DOVEK_STR_ONCE(movs, 8, gs)
#define REP_MOVSB_GS() DOVEK_REP_SOURCE(movs, 8, gs)
#define CMPSB_GS() DOVEK_STR_ONCE(cmps, 8, gs)
#define REPE_CMPSB_GS() DOVEK_REP_COMPARE(rep_while_equal, 8, gs)
#define REPNE_CMPSB_GS() DOVEK_REP_COMPARE(rep_while_not_equal, 8, gs)
#define LODSW_GS() DOVEK_STR_ONCE(lods, 16, gs)
#define REP_LODSW_GS() DOVEK_REP_SOURCE(lods, 16, gs)
#define MOVSW_GS() DOVEK_STR_ONCE(movs, 16, gs)
#define REP_MOVSW_GS() DOVEK_REP_SOURCE(movs, 16, gs)
#define CMPSW_GS() DOVEK_STR_ONCE(cmps, 16, gs)
#define REPE_CMPSW_GS() DOVEK_REP_COMPARE(rep_while_equal, 16, gs)
#define REPNE_CMPSW_GS() DOVEK_REP_COMPARE(rep_while_not_equal, 16, gs)
#define LODSD_GS() DOVEK_STR_ONCE(lods, 32, gs)
#define REP_LODSD_GS() DOVEK_REP_SOURCE(lods, 32, gs)
#define MOVSD_GS() DOVEK_STR_ONCE(movs, 32, gs)
#define REP_MOVSD_GS() DOVEK_REP_SOURCE(movs, 32, gs)
#define CMPSD_GS() DOVEK_STR_ONCE(cmps, 32, gs)
#define REPE_CMPSD_GS() DOVEK_REP_COMPARE(rep_while_equal, 32, gs)
#define REPNE_CMPSD_GS() DOVEK_REP_COMPARE(rep_while_not_equal, 32, gs)
