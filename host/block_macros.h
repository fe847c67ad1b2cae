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
#define DOVEK_LABEL_ADDRESS(a) &&L_##a

// ---- blocks -----------------------------------------------------------------------
// A block's entries: selector 0 the main entry, selector k its k-th label.
// Guarded blocks test SS|DS at entry and address DS and SS at the fixed base.

#define DOVEK_BLOCK(dynamic, main, ...)                                                       \
    block_status block_##main(cpu_context* ctx, uint32_t sel) {                              \
        static constexpr bool k_dynamic_ = dynamic;                                          \
        static constexpr uint16_t k_entries_[] = {                                           \
            0x##main __VA_OPT__(, DOVEK_FOR_EACH(DOVEK_HEX, __VA_ARGS__))};                  \
        static_assert(blk::labels_ascending(k_entries_),                                     \
                      "labels of block " #main " must ascend");                              \
        if constexpr (!k_dynamic_) {                                                         \
            if (live_state.ss_ds != segment_guard_word)                                      \
                return status_guard;                                                         \
        }                                                                                    \
        static void* const k_labels_[] = {                                                   \
            &&L_##main __VA_OPT__(, DOVEK_FOR_EACH(DOVEK_LABEL_ADDRESS, __VA_ARGS__))};      \
        if (sel >= sizeof k_labels_ / sizeof k_labels_[0])                                   \
            return status_bad_entry;                                                         \
        [[maybe_unused]] uint8_t* const M = engine_memory + engine_base;                     \
        blk::block_regs R;                                                                   \
        R.load();                                                                            \
        uint32_t n_ = 0;                                                                     \
        [[maybe_unused]] uint16_t cur_ip_ = 0x##main;                                        \
        goto* k_labels_[sel];                                                                \
    L_##main:                                                                                \
        CHECKPOINT(main);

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
        R.store();             \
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
        R.store();                            \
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
#define B_GS32(off) (blk::seg_mem32<8>(live_state.gs, (off), cur_ip_))
#define W_GS32(off) (blk::seg_mem32<16>(live_state.gs, (off), cur_ip_))
#define D_GS32(off) (blk::seg_mem32<32>(live_state.gs, (off), cur_ip_))
#define B_ES32(off) (blk::seg_mem32<8>(live_state.es, (off), cur_ip_))
#define W_ES32(off) (blk::seg_mem32<16>(live_state.es, (off), cur_ip_))
#define D_ES32(off) (blk::seg_mem32<32>(live_state.es, (off), cur_ip_))

// ---- data movement and arithmetic ------------------------------------------------------------

#define DOVEK_INSN(...) (++n_, __VA_ARGS__)
#define MOV(d, s) DOVEK_INSN(blk::op_mov(d, s))
#define MOVZX(d, s) DOVEK_INSN(blk::op_movzx(d, s))
#define MOVSX(d, s) DOVEK_INSN(blk::op_movsx(d, s))
#define LEA(d, address) DOVEK_INSN(blk::op_mov(d, uint32_t(address)))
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
#define AAM(base) DOVEK_INSN(blk::op_aam(R, uint32_t(base)))
#define IMUL2(d, s) DOVEK_INSN(blk::op_imul2(R, d, s))
#define IMUL3(d, s, imm) DOVEK_INSN(blk::op_imul3(R, d, s, int64_t(imm)))
#define BT(d, i) DOVEK_INSN(blk::op_bt(R, d, uint32_t(i)))
#define BTS(d, i) DOVEK_INSN(blk::op_bts(R, d, uint32_t(i)))
#define BTR(d, i) DOVEK_INSN(blk::op_btr(R, d, uint32_t(i)))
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
// LES/LDS: register = offset word, segment = the word after it.
#define LES(r, m) DOVEK_INSN(blk::op_load_far(r, ES, m))
#define LDS(r, m) DOVEK_INSN(blk::op_load_far(r, DS, m))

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

#define DOVEK_SETCC(cond, d) DOVEK_INSN((d).set((cond) ? 1u : 0u))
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

// ---- stack -----------------------------------------------------------------------------------------

#define PUSH(s) DOVEK_INSN(blk::push16<k_dynamic_>(R, M, blk::value_of<16>(s)))
#define POP(d) DOVEK_INSN((d).set(blk::pop16<k_dynamic_>(R, M)))
#define PUSHD(s) DOVEK_INSN(blk::push32<k_dynamic_>(R, M, blk::value_of<32>(s)))
#define POPD(d) DOVEK_INSN((d).set(blk::pop32<k_dynamic_>(R, M)))
#define PUSHF() DOVEK_INSN(blk::push16<k_dynamic_>(R, M, blk::packed_flags(R)))
#define POPF() DOVEK_INSN(blk::popped_flags(R, blk::pop16<k_dynamic_>(R, M)))

// ---- calls and returns -------------------------------------------------------------------------------
// The return check after every call: the callee's failure passes up at once;
// a guarded caller tests SS|DS again; unless IP is the return address, CS the
// engine segment and SP back within 40h, this native frame gives up and the
// runner goes on at CS:IP.

#define DOVEK_RETURN_CHECK(ret, s0, st)                                                 \
    if ((st) != status_continue)                                                        \
        return (st);                                                                    \
    R.load();                                                                           \
    if constexpr (!k_dynamic_) {                                                        \
        if (live_state.ss_ds != segment_guard_word)                                     \
            return status_guard;                                                        \
    }                                                                                   \
    if (ctx->ip != (ret) || ctx->cs != ::engine_segment ||                              \
        int16_t(uint16_t(uint16_t(R.esp) - (s0))) > 0x40)                               \
        return status_continue;

// Near CALL of block T; execution goes on at label ret of this block (the
// macro places the label). A callee that is not translated yet stops the
// engine call at its address, as a lookup miss would.
#define CALL(T, ret) CALL_DATA(T, ret, ret)

// Near CALL of a callee that reads data bytes behind its CALL and returns
// behind them: the address after the CALL is pushed, ret is where it returns.
#define CALL_DATA(T, pushed, ret)                                                       \
    do {                                                                                \
        static_assert(blk::has_entry(k_entries_, 0x##ret), "return address " #ret " must be a label"); \
        ++n_;                                                                           \
        const uint16_t s0_ = uint16_t(R.esp);                                           \
        blk::push16<k_dynamic_>(R, M, 0x##pushed);                                      \
        ctx->ip = 0x##T;                                                                \
        FLUSH_COUNT();                                                                  \
        R.store();                                                                      \
        const block_status st_ = run_chain(ctx, CALLEE_##T, 0);                          \
        DOVEK_RETURN_CHECK(0x##ret, s0_, st_)                                           \
    } while (0);                                                                        \
    L_##ret:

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
        R.store();                                                                      \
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
        R.store();                                                                      \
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

// A jump to t when it is the main entry or a label of this block, entered
// as its selector would enter it.
#define DOVEK_LOCAL_JUMP(t)                                    \
    for (size_t i_ = 0; i_ < sizeof k_entries_ / 2; ++i_)      \
        if (k_entries_[i_] == (t))                             \
            goto* k_labels_[i_]

// Indirect JMP (label_switch): a label of this block is reached locally;
// any other target leaves the block for the runner, which gives up the
// native frames of the callers.
#define JMP_IND_PLAIN(target)                                              \
    do {                                                                   \
        ++n_;                                                              \
        const uint16_t t_ = uint16_t(blk::value_of<16>(target));           \
        DOVEK_LOCAL_JUMP(t_);                                              \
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
        DOVEK_LOCAL_JUMP(t_);                                              \
        ctx->ip = t_;                                                      \
        FLUSH_COUNT();                                                     \
        R.store();                                                         \
        uint32_t v_;                                                       \
        if (!block_lookup(uint32_t(ctx->cs) << 16 | t_, &v_))             \
            return status_continue;                                        \
        blk::set_transfer(block_table.handlers[v_ >> 16], v_ & 0xFFFFu);   \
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

#define LODSB() DOVEK_INSN(blk::str_lods<8, k_dynamic_>(R, M))
#define LODSW() DOVEK_INSN(blk::str_lods<16, k_dynamic_>(R, M))
#define LODSD() DOVEK_INSN(blk::str_lods<32, k_dynamic_>(R, M))
#define STOSB() DOVEK_INSN(blk::str_stos<8>(R))
#define STOSW() DOVEK_INSN(blk::str_stos<16>(R))
#define STOSD() DOVEK_INSN(blk::str_stos<32>(R))
#define MOVSB() DOVEK_INSN(blk::str_movs<8, k_dynamic_>(R, M))
#define MOVSW() DOVEK_INSN(blk::str_movs<16, k_dynamic_>(R, M))
#define MOVSD() DOVEK_INSN(blk::str_movs<32, k_dynamic_>(R, M))
#define CMPSB() DOVEK_INSN(blk::str_cmps<8, k_dynamic_>(R, M))
#define CMPSW() DOVEK_INSN(blk::str_cmps<16, k_dynamic_>(R, M))
#define SCASB() DOVEK_INSN(blk::str_scas<8>(R))
#define SCASW() DOVEK_INSN(blk::str_scas<16>(R))

#define DOVEK_REP(kind, step) blk::repeat<blk::kind>(R, n_, [&] { step; })
#define REP_STOSB() DOVEK_REP(rep_plain, blk::str_stos<8>(R))
#define REP_STOSW() DOVEK_REP(rep_plain, blk::str_stos<16>(R))
#define REP_STOSD() DOVEK_REP(rep_plain, blk::str_stos<32>(R))
#define REP_MOVSB() DOVEK_REP(rep_plain, (blk::str_movs<8, k_dynamic_>(R, M)))
#define REP_MOVSW() DOVEK_REP(rep_plain, (blk::str_movs<16, k_dynamic_>(R, M)))
#define REP_MOVSD() DOVEK_REP(rep_plain, (blk::str_movs<32, k_dynamic_>(R, M)))
#define REPE_CMPSB() DOVEK_REP(rep_while_equal, (blk::str_cmps<8, k_dynamic_>(R, M)))
#define REPE_CMPSW() DOVEK_REP(rep_while_equal, (blk::str_cmps<16, k_dynamic_>(R, M)))
#define REPNE_CMPSB() DOVEK_REP(rep_while_not_equal, (blk::str_cmps<8, k_dynamic_>(R, M)))
#define REPE_SCASB() DOVEK_REP(rep_while_equal, blk::str_scas<8>(R))
#define REPE_SCASW() DOVEK_REP(rep_while_equal, blk::str_scas<16>(R))
#define REPNE_SCASB() DOVEK_REP(rep_while_not_equal, blk::str_scas<8>(R))
#define REPNE_SCASW() DOVEK_REP(rep_while_not_equal, blk::str_scas<16>(R))
