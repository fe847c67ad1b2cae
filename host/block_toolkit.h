// The translated-block toolkit: operands, flag logic and the control-flow
// helpers that every block uses. The listing macros that blocks are written
// in live in block_macros.h; this header holds what those macros expand to,
// so that tests can drive the same operations directly.
//
// Blocks work on the registers and the four tracked flags of live_state
// itself. Engine memory is one static array that the compiler can tell apart
// from live_state, so a block keeps the registers it uses in machine
// registers between its calls and exits, stores only those it changes, and a
// callee sees its caller's changes at once (nothing is copied around calls).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "host/block_table.h"
#include "host/cpu.h"
#include "host/memory.h"
#include "host/runner.h"

namespace blk {

// The registers and flags a block works on. Blocks work on live_state's own
// (a reference); tests may hold a copy of their own.
using block_regs = live_registers;

template <int B>
struct width {
    static_assert(B == 8 || B == 16 || B == 32);
    static constexpr uint32_t mask = B == 32 ? 0xFFFFFFFFu : (1u << B) - 1;
    static constexpr uint32_t sign = 1u << (B - 1);
};

// ---- operands -------------------------------------------------------------
// Every operand type has a width `bits`, get() and set().

struct reg32 {
    uint32_t& r;
    static constexpr int bits = 32;
    uint32_t get() const { return r; }
    void set(uint32_t v) const { r = v; }
    operator uint32_t() const { return r; }
};
// A register is always stored whole: the compiler would otherwise narrow the
// store of a 16- or 8-bit part, and a later 32-bit load of the register (in
// this block or the next) could not be served from that narrower store.
inline void store_whole(uint32_t& r, uint32_t v) {
    asm("" : "+r"(v));
    r = v;
}

struct reg16 {
    uint32_t& r;
    static constexpr int bits = 16;
    uint32_t get() const { return r & 0xFFFFu; }
    void set(uint32_t v) const { store_whole(r, (r & 0xFFFF0000u) | (v & 0xFFFFu)); }
    operator uint32_t() const { return get(); }
};
struct reg8l {
    uint32_t& r;
    static constexpr int bits = 8;
    uint32_t get() const { return r & 0xFFu; }
    void set(uint32_t v) const { store_whole(r, (r & ~0xFFu) | (v & 0xFFu)); }
    operator uint32_t() const { return get(); }
};
struct reg8h {
    uint32_t& r;
    static constexpr int bits = 8;
    uint32_t get() const { return (r >> 8) & 0xFFu; }
    void set(uint32_t v) const { store_whole(r, (r & ~0xFF00u) | ((v & 0xFFu) << 8)); }
    operator uint32_t() const { return get(); }
};

// ES, FS, GS.
struct sreg {
    uint16_t& r;
    static constexpr int bits = 16;
    uint32_t get() const { return r; }
    void set(uint32_t v) const { r = uint16_t(v); }
    operator uint32_t() const { return r; }
};
// SS and DS share the guard word. Only dynamic-segment blocks may load them.
template <bool Dynamic>
struct seg_ss {
    static constexpr int bits = 16;
    uint32_t get() const { return live_state.ss_ds & 0xFFFFu; }
    void set(uint32_t v) const {
        static_assert(Dynamic, "only dynamic-segment blocks load SS");
        live_state.ss_ds = (live_state.ss_ds & 0xFFFF0000u) | (v & 0xFFFFu);
    }
    operator uint32_t() const { return get(); }
};
template <bool Dynamic>
struct seg_ds {
    static constexpr int bits = 16;
    uint32_t get() const { return live_state.ss_ds >> 16; }
    void set(uint32_t v) const {
        static_assert(Dynamic, "only dynamic-segment blocks load DS");
        live_state.ss_ds = (live_state.ss_ds & 0xFFFFu) | (v << 16);
    }
    operator uint32_t() const { return get(); }
};
struct seg_cs {
    const cpu_context* ctx;
    static constexpr int bits = 16;
    uint32_t get() const { return ctx->cs; }
    operator uint32_t() const { return get(); }
};

// A B-bit unit at a direct pointer (no window test).
template <int B>
inline uint32_t load_unit(const uint8_t* p) {
    if constexpr (B == 8)
        return *p;
    else if constexpr (B == 16)
        return load16(p);
    else
        return load32(p);
}
template <int B>
inline void store_unit(uint8_t* p, uint32_t v) {
    if constexpr (B == 8)
        *p = uint8_t(v);
    else if constexpr (B == 16)
        store16(p, v);
    else
        store32(p, v);
}

// Memory with a fixed base (DS and SS of guarded blocks): no window test.
template <int B>
struct fast_mem {
    uint8_t* p;
    static constexpr int bits = B;
    uint32_t get() const { return load_unit<B>(p); }
    void set(uint32_t v) const { store_unit<B>(p, v); }
};

// Memory at a linear address through the window-tested accessors.
template <int B>
struct routed_mem {
    uint32_t a;
    static constexpr int bits = B;
    uint32_t get() const {
        if constexpr (B == 8)
            return mem_read8(engine_memory_block, a);
        else if constexpr (B == 16)
            return mem_read16(engine_memory_block, a);
        else
            return mem_read32(engine_memory_block, a);
    }
    void set(uint32_t v) const {
        if constexpr (B == 8)
            mem_write8(engine_memory_block, a, v);
        else if constexpr (B == 16)
            mem_write16(engine_memory_block, a, v);
        else
            mem_write32(engine_memory_block, a, v);
    }
};

inline uint32_t ss_value() { return live_state.ss_ds & 0xFFFFu; }
inline uint32_t ds_value() { return live_state.ss_ds >> 16; }

// DS- or SS-relative operand: the fixed base in guarded blocks, the current
// segment through the accessors in dynamic-segment blocks.
template <int B, bool Dynamic>
inline auto ds_mem(uint8_t* base, uint32_t offset) {
    if constexpr (Dynamic)
        return routed_mem<B>{ds_value() * 16 + (offset & 0xFFFFu)};
    else
        return fast_mem<B>{base + (offset & 0xFFFFu)};
}
template <int B, bool Dynamic>
inline auto ss_mem(uint8_t* base, uint32_t offset) {
    if constexpr (Dynamic)
        return routed_mem<B>{ss_value() * 16 + (offset & 0xFFFFu)};
    else
        return fast_mem<B>{base + (offset & 0xFFFFu)};
}
// CS is the engine segment wherever engine code runs.
template <int B>
inline auto cs_mem(uint8_t* base, uint32_t offset) {
    return fast_mem<B>{base + (offset & 0xFFFFu)};
}
template <int B>
inline auto seg_mem(uint32_t segment, uint32_t offset) {
    return routed_mem<B>{segment * 16 + (offset & 0xFFFFu)};
}

[[noreturn]] void throw_address_fault(uint16_t ip, uint64_t address);

// The 386 32-bit address forms (a full 32-bit offset): the only forms that
// can leave the engine memory, so the only ones checked. `fault` is called
// with the linear address when the operand does not fit; it flushes the
// block's count and throws (it does not return).
template <int B, class Fault>
inline routed_mem<B> seg_mem32(uint32_t segment, uint32_t offset, Fault&& fault) {
    uint64_t a = uint64_t(segment) * 16 + offset;
    if (a + B / 8 > engine_memory_size) [[unlikely]]
        fault(a);
    return routed_mem<B>{uint32_t(a)};
}

template <class T>
struct is_memory_operand : std::false_type {};
template <int B>
struct is_memory_operand<fast_mem<B>> : std::true_type {};
template <int B>
struct is_memory_operand<routed_mem<B>> : std::true_type {};

template <class T>
concept operand = requires { T::bits; };

// The value of a source operand at width B (immediates are cut to B bits).
template <int B, class S>
inline uint32_t value_of(const S& s) {
    if constexpr (operand<S>) {
        static_assert(S::bits == B, "operand widths differ");
        return s.get();
    } else {
        static_assert(std::is_integral_v<S> || std::is_enum_v<S>);
        return uint32_t(s) & width<B>::mask;
    }
}

// ---- flag logic -------------------------------------------------------------

template <int B>
inline void set_szf(block_regs& R, uint32_t r) {
    R.zf = (r & width<B>::mask) == 0;
    R.sf = (r & width<B>::sign) != 0;
}

template <int B>
using unsigned_of = std::conditional_t<B == 8, uint8_t, std::conditional_t<B == 16, uint16_t, uint32_t>>;

// Addition and subtraction with the carry or borrow in: the processor's own
// instruction at the operand width gives the result and CF, ZF, SF and OF.
#define DOVEK_ALU(insn, carry_insn)                                                          \
    using U = unsigned_of<B>;                                                               \
    U x = U(a);                                                                             \
    const U y = U(b);                                                                       \
    bool cf, zf, sf, of;                                                                    \
    if (__builtin_constant_p(carry) && carry == 0) {                                        \
        if constexpr (B == 8)                                                               \
            asm(insn "b %b[y], %b[x]"                                                       \
                : [x] "+q"(x), "=@ccc"(cf), "=@ccz"(zf), "=@ccs"(sf), "=@cco"(of)           \
                : [y] "qi"(y));                                                             \
        else if constexpr (B == 16)                                                         \
            asm(insn "w %w[y], %w[x]"                                                       \
                : [x] "+r"(x), "=@ccc"(cf), "=@ccz"(zf), "=@ccs"(sf), "=@cco"(of)           \
                : [y] "ri"(y));                                                             \
        else                                                                                \
            asm(insn "l %k[y], %k[x]"                                                       \
                : [x] "+r"(x), "=@ccc"(cf), "=@ccz"(zf), "=@ccs"(sf), "=@cco"(of)           \
                : [y] "ri"(y));                                                             \
    } else {                                                                                \
        if constexpr (B == 8)                                                               \
            asm("bt $0, %k[c]\n\t" carry_insn "b %b[y], %b[x]"                               \
                : [x] "+q"(x), "=@ccc"(cf), "=@ccz"(zf), "=@ccs"(sf), "=@cco"(of)           \
                : [y] "qi"(y), [c] "r"(carry));                                             \
        else if constexpr (B == 16)                                                         \
            asm("bt $0, %k[c]\n\t" carry_insn "w %w[y], %w[x]"                               \
                : [x] "+r"(x), "=@ccc"(cf), "=@ccz"(zf), "=@ccs"(sf), "=@cco"(of)           \
                : [y] "ri"(y), [c] "r"(carry));                                             \
        else                                                                                \
            asm("bt $0, %k[c]\n\t" carry_insn "l %k[y], %k[x]"                               \
                : [x] "+r"(x), "=@ccc"(cf), "=@ccz"(zf), "=@ccs"(sf), "=@cco"(of)           \
                : [y] "ri"(y), [c] "r"(carry));                                             \
    }                                                                                       \
    R.cf = cf;                                                                              \
    R.zf = zf;                                                                              \
    R.sf = sf;                                                                              \
    R.of = of;                                                                              \
    return x;

template <int B>
inline uint32_t alu_add(block_regs& R, uint32_t a, uint32_t b, uint32_t carry) {
    DOVEK_ALU("add", "adc")
}
template <int B>
inline uint32_t alu_sub(block_regs& R, uint32_t a, uint32_t b, uint32_t carry) {
    DOVEK_ALU("sub", "sbb")
}
#undef DOVEK_ALU
template <int B>
inline uint32_t alu_logic(block_regs& R, uint32_t r) {
    R.cf = 0;
    R.of = 0;
    set_szf<B>(R, r);
    return r;
}

template <class D, class S>
inline void op_mov(D d, const S& s) {
    d.set(value_of<D::bits>(s));
}
template <class D, class S>
inline void op_movzx(D d, const S& s) {
    static_assert(S::bits < D::bits);
    d.set(s.get());
}
template <class D, class S>
inline void op_movsx(D d, const S& s) {
    static_assert(S::bits < D::bits);
    uint32_t v = s.get();
    if (v & width<S::bits>::sign)
        v |= ~width<S::bits>::mask;
    d.set(v & width<D::bits>::mask);
}
template <class A, class C>
inline void op_xchg(A a, C c) {
    static_assert(A::bits == C::bits);
    uint32_t t = a.get();
    a.set(c.get());
    c.set(t);
}

template <class D, class S>
inline void op_add(block_regs& R, D d, const S& s) {
    d.set(alu_add<D::bits>(R, d.get(), value_of<D::bits>(s), 0));
}
template <class D, class S>
inline void op_adc(block_regs& R, D d, const S& s) {
    d.set(alu_add<D::bits>(R, d.get(), value_of<D::bits>(s), R.cf));
}
template <class D, class S>
inline void op_sub(block_regs& R, D d, const S& s) {
    d.set(alu_sub<D::bits>(R, d.get(), value_of<D::bits>(s), 0));
}
template <class D, class S>
inline void op_sbb(block_regs& R, D d, const S& s) {
    d.set(alu_sub<D::bits>(R, d.get(), value_of<D::bits>(s), R.cf));
}
template <class D, class S>
inline void op_cmp(block_regs& R, const D& d, const S& s) {
    alu_sub<D::bits>(R, d.get(), value_of<D::bits>(s), 0);
}
template <class D, class S>
inline void op_and(block_regs& R, D d, const S& s) {
    d.set(alu_logic<D::bits>(R, d.get() & value_of<D::bits>(s)));
}
template <class D, class S>
inline void op_or(block_regs& R, D d, const S& s) {
    d.set(alu_logic<D::bits>(R, d.get() | value_of<D::bits>(s)));
}
template <class D, class S>
inline void op_xor(block_regs& R, D d, const S& s) {
    d.set(alu_logic<D::bits>(R, d.get() ^ value_of<D::bits>(s)));
}
template <class D, class S>
inline void op_test(block_regs& R, const D& d, const S& s) {
    alu_logic<D::bits>(R, d.get() & value_of<D::bits>(s));
}
template <class D>
inline void op_inc(block_regs& R, D d) {
    uint32_t cf = R.cf;
    d.set(alu_add<D::bits>(R, d.get(), 1, 0));
    R.cf = cf;
}
template <class D>
inline void op_dec(block_regs& R, D d) {
    uint32_t cf = R.cf;
    d.set(alu_sub<D::bits>(R, d.get(), 1, 0));
    R.cf = cf;
}
template <class D>
inline void op_neg(block_regs& R, D d) {
    uint32_t a = d.get();
    d.set(alu_sub<D::bits>(R, 0, a, 0));
    R.cf = a != 0;
}
template <class D>
inline void op_not(D d) {
    d.set(~d.get() & width<D::bits>::mask);
}

// Shifts and rotates: the count is cut to five bits; a count of 0 changes
// nothing, flags included. OF is the architected value for a count of 1.
template <class D>
inline void op_shl(block_regs& R, D d, uint32_t count) {
    constexpr int B = D::bits;
    uint32_t c = count & 31;
    if (c == 0)
        return;
    uint64_t a = d.get();
    uint64_t wide = a << c;
    uint32_t r = uint32_t(wide) & width<B>::mask;
    R.cf = uint32_t(wide >> B) & 1;
    R.of = ((r >> (B - 1)) & 1) ^ R.cf;
    set_szf<B>(R, r);
    d.set(r);
}
template <class D>
inline void op_shr(block_regs& R, D d, uint32_t count) {
    constexpr int B = D::bits;
    uint32_t c = count & 31;
    if (c == 0)
        return;
    uint32_t a = d.get();
    uint32_t r = uint32_t(uint64_t(a) >> c);
    R.cf = uint32_t(uint64_t(a) >> (c - 1)) & 1;
    // OF is architected for a count of 1 (the sign shifted out); for larger
    // counts the 386 leaves it undefined and this is what x86 hosts give.
    R.of = c == 1 ? (a >> (B - 1)) & 1 : 0;
    set_szf<B>(R, r);
    d.set(r);
}
template <class D>
inline void op_sar(block_regs& R, D d, uint32_t count) {
    constexpr int B = D::bits;
    uint32_t c = count & 31;
    if (c == 0)
        return;
    uint32_t a = d.get();
    int64_t s = (a & width<B>::sign) ? int64_t(a) - (int64_t(1) << B) : int64_t(a);
    uint32_t r = uint32_t(s >> c) & width<B>::mask;
    R.cf = uint32_t(s >> (c - 1)) & 1;
    R.of = 0;
    set_szf<B>(R, r);
    d.set(r);
}
template <class D>
inline void op_rol(block_regs& R, D d, uint32_t count) {
    constexpr int B = D::bits;
    uint32_t masked = count & 31;
    if (masked == 0)
        return;
    uint32_t c = masked % B;
    uint32_t a = d.get();
    uint32_t r = c ? ((a << c) | (a >> (B - c))) & width<B>::mask : a;
    R.cf = r & 1;
    R.of = ((r >> (B - 1)) & 1) ^ R.cf;
    d.set(r);
}
template <class D>
inline void op_ror(block_regs& R, D d, uint32_t count) {
    constexpr int B = D::bits;
    uint32_t masked = count & 31;
    if (masked == 0)
        return;
    uint32_t c = masked % B;
    uint32_t a = d.get();
    uint32_t r = c ? ((a >> c) | (a << (B - c))) & width<B>::mask : a;
    R.cf = (r >> (B - 1)) & 1;
    R.of = R.cf ^ ((r >> (B - 2)) & 1);
    d.set(r);
}
template <class D>
inline void op_rcl(block_regs& R, D d, uint32_t count) {
    constexpr int B = D::bits;
    uint32_t masked = count & 31;
    uint32_t c = B == 32 ? masked : masked % (B + 1);
    uint32_t a = d.get();
    if (c != 0) {
        uint64_t wide = uint64_t(a) | uint64_t(R.cf) << B;  // B+1 bits
        uint64_t m = (uint64_t(1) << (B + 1)) - 1;
        wide = ((wide << c) | (wide >> (B + 1 - c))) & m;
        a = uint32_t(wide) & width<B>::mask;
        R.cf = uint32_t(wide >> B) & 1;
        d.set(a);
    }
    if (masked == 1)
        R.of = ((a >> (B - 1)) & 1) ^ R.cf;
}
template <class D>
inline void op_rcr(block_regs& R, D d, uint32_t count) {
    constexpr int B = D::bits;
    uint32_t masked = count & 31;
    uint32_t c = B == 32 ? masked : masked % (B + 1);
    uint32_t a = d.get();
    if (masked == 1)
        R.of = ((a >> (B - 1)) & 1) ^ R.cf;
    if (c != 0) {
        uint64_t wide = uint64_t(a) | uint64_t(R.cf) << B;
        uint64_t m = (uint64_t(1) << (B + 1)) - 1;
        wide = ((wide >> c) | (wide << (B + 1 - c))) & m;
        R.cf = uint32_t(wide >> B) & 1;
        d.set(uint32_t(wide) & width<B>::mask);
    }
}

// MUL: AX = AL * s, DX:AX = AX * s or EDX:EAX = EAX * s; CF = OF = high half
// not zero. ZF and SF are left as they were.
template <class S>
inline void op_mul(block_regs& R, const S& s) {
    constexpr int B = S::bits;
    uint64_t v = s.get();
    if constexpr (B == 8) {
        uint32_t r = (R.eax & 0xFF) * uint32_t(v);
        R.eax = (R.eax & 0xFFFF0000u) | (r & 0xFFFF);
        R.cf = R.of = (r >> 8) != 0;
    } else if constexpr (B == 16) {
        uint32_t r = (R.eax & 0xFFFF) * uint32_t(v);
        R.eax = (R.eax & 0xFFFF0000u) | (r & 0xFFFF);
        R.edx = (R.edx & 0xFFFF0000u) | (r >> 16);
        R.cf = R.of = (r >> 16) != 0;
    } else {
        uint64_t r = uint64_t(R.eax) * v;
        R.eax = uint32_t(r);
        R.edx = uint32_t(r >> 32);
        R.cf = R.of = R.edx != 0;
    }
}
// AAM imm8: AH = AL / imm, AL = AL mod imm; SF and ZF from AL, CF and OF
// cleared (the processor leaves them undefined). The AAM macro refuses a
// base of 0 at compile time (the 386 raises a divide fault).
template <uint32_t Base>
constexpr uint32_t aam_base() {
    static_assert(Base != 0 && Base <= 0xFF, "AAM takes a base of 1 to 255 (AAM 0 faults)");
    return Base;
}
inline void op_aam(block_regs& R, uint32_t base) {
    uint32_t al = R.eax & 0xFFu;
    uint32_t r = al % base;
    R.eax = (R.eax & 0xFFFF0000u) | (al / base) << 8 | r;
    alu_logic<8>(R, r);
}
template <int B>
inline int64_t signed_of(uint32_t v) {
    return (v & width<B>::sign) ? int64_t(v) - (int64_t(1) << B) : int64_t(v);
}
// IMUL d, s, imm (and the two-operand form with imm = d): CF = OF = the
// product does not fit. The immediate is taken at the operand width and
// signed from it, as the instruction encodes it (0FFF0h is -16 for 16-bit
// operands).
template <class D, class S>
inline void op_imul3(block_regs& R, D d, const S& s, int64_t imm) {
    constexpr int B = D::bits;
    static_assert(B == 16 || B == 32, "IMUL takes 16- or 32-bit operands");
    int64_t p = signed_of<B>(value_of<B>(s)) * signed_of<B>(uint32_t(imm) & width<B>::mask);
    uint32_t r = uint32_t(p) & width<B>::mask;
    R.cf = R.of = signed_of<B>(r) != p;
    d.set(r);
}
template <class D, class S>
inline void op_imul2(block_regs& R, D d, const S& s) {
    constexpr int B = D::bits;
    op_imul3(R, d, s, signed_of<B>(d.get()));
}

// BT family: CF = the bit. A register operand takes the offset modulo its
// width, and so does a memory operand with an immediate offset; a memory
// operand with a register offset addresses a bit string (bit_string below),
// so the plain forms refuse it. The operand is read once.
template <class D, class I>
inline uint32_t bit_index(const I& i) {
    if constexpr (operand<I>) {
        static_assert(!is_memory_operand<D>::value,
                      "a memory bit base with a register offset is a bit string: use BT_MEM");
        return i.get() & (D::bits - 1);
    } else {
        static_assert(std::is_integral_v<I> || std::is_enum_v<I>);
        return uint32_t(i) & (D::bits - 1);
    }
}
// What BT, BTS, BTR and BTC do to the bit once CF holds it.
struct bit_test_op {
    static uint32_t apply(uint32_t v, uint32_t) { return v; }
    static constexpr bool writes = false;
};
struct bit_set_op {
    static uint32_t apply(uint32_t v, uint32_t m) { return v | m; }
    static constexpr bool writes = true;
};
struct bit_reset_op {
    static uint32_t apply(uint32_t v, uint32_t m) { return v & ~m; }
    static constexpr bool writes = true;
};
struct bit_complement_op {
    static uint32_t apply(uint32_t v, uint32_t m) { return v ^ m; }
    static constexpr bool writes = true;
};
// CF = bit b of d, then the bit as Op leaves it.
template <class Op, class D>
inline void bit_op(block_regs& R, D d, uint32_t b) {
    uint32_t v = d.get();
    R.cf = (v >> b) & 1;
    if constexpr (Op::writes)
        d.set(Op::apply(v, 1u << b));
}
template <class D, class I>
inline void op_bt(block_regs& R, const D& d, const I& i) {
    bit_op<bit_test_op>(R, d, bit_index<D>(i));
}
template <class D, class I>
inline void op_bts(block_regs& R, D d, const I& i) {
    bit_op<bit_set_op>(R, d, bit_index<D>(i));
}
template <class D, class I>
inline void op_btr(block_regs& R, D d, const I& i) {
    bit_op<bit_reset_op>(R, d, bit_index<D>(i));
}
template <class D, class I>
inline void op_btc(block_regs& R, D d, const I& i) {
    bit_op<bit_complement_op>(R, d, bit_index<D>(i));
}

// Bit-string addressing: the register offset, signed at the operand width,
// selects the word at address + 2 x (offset SAR 4) and bit offset AND 15
// (doublewords: 4 x (offset SAR 5), AND 31). `form` builds the operand at an
// offset (one of the operand macros), so the address wraps as that form does.
template <class Op, class Form, class I>
inline void op_bit_string(block_regs& R, Form form, uint32_t address, const I& i) {
    using T = decltype(form(0u));
    constexpr int B = T::bits;
    static_assert(B == 16 || B == 32, "bit strings are addressed in words or doublewords");
    static_assert(operand<I>, "an immediate bit offset takes the plain form (BT, BTS ...)");
    uint32_t offset = value_of<B>(i);
    int64_t unit = signed_of<B>(offset) >> (B == 16 ? 4 : 5);
    bit_op<Op>(R, form(address + uint32_t(unit * (B / 8))), offset & (B - 1));
}

// BSF, BSR: ZF = source is 0, and then the destination keeps its value (as
// x86 hosts do; the 386 leaves it undefined). CF, SF and OF are left as they
// were.
template <class D, class S>
inline void op_bsf(block_regs& R, D d, const S& s) {
    static_assert(D::bits == 16 || D::bits == 32);
    uint32_t v = value_of<D::bits>(s);
    R.zf = v == 0;
    if (v)
        d.set(uint32_t(__builtin_ctz(v)));
}
template <class D, class S>
inline void op_bsr(block_regs& R, D d, const S& s) {
    static_assert(D::bits == 16 || D::bits == 32);
    uint32_t v = value_of<D::bits>(s);
    R.zf = v == 0;
    if (v)
        d.set(uint32_t(31 - __builtin_clz(v)));
}

// SHLD d, s, count: d shifted left with the bits of s coming in; SHRD the
// same to the right. The count is cut to five bits and 0 changes nothing;
// CF = the last bit shifted out of d, SF and ZF from the result, OF = the
// sign changed by the last one-bit step (architected for a count of 1; x86
// hosts give the same for larger counts). A 16-bit operand takes counts of
// at most 16 (above, the 386 leaves the result undefined).
template <class D, class S>
inline void op_shld(block_regs& R, D d, const S& s, uint32_t count) {
    constexpr int B = D::bits;
    static_assert(B == 16 || B == 32);
    uint32_t c = count & 31;
    if (c == 0)
        return;
    uint64_t a = d.get(), in = value_of<B>(s);
    uint64_t wide = (a << B) | in;
    uint32_t r = uint32_t((wide << c) >> B) & width<B>::mask;
    R.cf = uint32_t(wide >> (2 * B - c)) & 1;
    R.of = ((r >> (B - 1)) & 1) ^ R.cf;
    set_szf<B>(R, r);
    d.set(r);
}
template <class D, class S>
inline void op_shrd(block_regs& R, D d, const S& s, uint32_t count) {
    constexpr int B = D::bits;
    static_assert(B == 16 || B == 32);
    uint32_t c = count & 31;
    if (c == 0)
        return;
    uint64_t a = d.get(), in = value_of<B>(s);
    uint64_t wide = (in << B) | a;
    uint32_t r = uint32_t(wide >> c) & width<B>::mask;
    R.cf = uint32_t(wide >> (c - 1)) & 1;
    R.of = ((r >> (B - 1)) ^ (r >> (B - 2))) & 1;
    set_szf<B>(R, r);
    d.set(r);
}

// LEA: the 16-bit address form wraps the effective address to 16 bits, also
// into a 32-bit register; the 67h-prefixed form keeps the full 32-bit sum
// (cut to a 16-bit destination).
template <class D>
inline void op_lea(D d, uint32_t address) {
    static_assert(D::bits == 16 || D::bits == 32, "LEA writes a 16- or 32-bit register");
    d.set(address & 0xFFFFu);
}
template <class D>
inline void op_lea32(D d, uint32_t address) {
    static_assert(D::bits == 16 || D::bits == 32, "LEA writes a 16- or 32-bit register");
    d.set(address & width<D::bits>::mask);
}

// SETcc writes a byte.
template <class D>
inline void op_setcc(D d, bool condition) {
    static_assert(D::bits == 8, "SETcc writes a byte operand");
    d.set(condition ? 1u : 0u);
}

// LAHF: AH = SF ZF 0 AF 0 PF 1 CF. SAHF takes CF, ZF and SF from AH; PF and
// AF keep their values, as with POPF.
inline void op_lahf(block_regs& R) {
    const live_state_t& s = live_state;
    uint32_t ah = R.sf << 7 | R.zf << 6 | s.af << 4 | s.pf << 2 | 2u | R.cf;
    R.eax = (R.eax & ~0xFF00u) | ah << 8;
}
inline void op_sahf(block_regs& R) {
    uint32_t ah = (R.eax >> 8) & 0xFFu;
    R.cf = ah & 1;
    R.zf = (ah >> 6) & 1;
    R.sf = (ah >> 7) & 1;
}

// ---- stack --------------------------------------------------------------------
// SS:SP with 16-bit SP arithmetic; the upper half of ESP never changes.

template <bool Dynamic>
inline uint8_t* stack_slot(uint8_t* base, uint32_t sp) {
    if constexpr (Dynamic)
        return engine_memory_block + ss_value() * 16 + (sp & 0xFFFFu);
    else
        return base + (sp & 0xFFFFu);
}
template <bool Dynamic>
inline void push16(block_regs& R, uint8_t* base, uint32_t v) {
    uint32_t sp = (R.esp - 2) & 0xFFFFu;
    R.esp = (R.esp & 0xFFFF0000u) | sp;
    store16(stack_slot<Dynamic>(base, sp), v);
}
template <bool Dynamic>
inline uint32_t pop16(block_regs& R, uint8_t* base) {
    uint32_t sp = R.esp & 0xFFFFu;
    uint32_t v = load16(stack_slot<Dynamic>(base, sp));
    R.esp = (R.esp & 0xFFFF0000u) | ((sp + 2) & 0xFFFFu);
    return v;
}
template <bool Dynamic>
inline void push32(block_regs& R, uint8_t* base, uint32_t v) {
    uint32_t sp = (R.esp - 4) & 0xFFFFu;
    R.esp = (R.esp & 0xFFFF0000u) | sp;
    store32(stack_slot<Dynamic>(base, sp), v);
}
template <bool Dynamic>
inline uint32_t pop32(block_regs& R, uint8_t* base) {
    uint32_t sp = R.esp & 0xFFFFu;
    uint32_t v = load32(stack_slot<Dynamic>(base, sp));
    R.esp = (R.esp & 0xFFFF0000u) | ((sp + 4) & 0xFFFFu);
    return v;
}

inline uint32_t packed_flags(const block_regs& R) {
    const live_state_t& s = live_state;
    return pack_flags(s.system_flags, R.cf, s.pf, s.af, R.zf, R.sf, R.of, s.df);
}
// POPF: CF, ZF, SF, OF, DF and the system bits from the word; PF and AF stay.
inline void popped_flags(block_regs& R, uint32_t v) {
    R.cf = v & 1;
    R.zf = (v >> 6) & 1;
    R.sf = (v >> 7) & 1;
    R.of = (v >> 11) & 1;
    live_state.df = (v >> 10) & 1;
    live_state.system_flags = v & system_flags_mask;
}

// ---- string instructions ------------------------------------------------------
// Source DS:SI (or the segment of an override), destination ES:DI, 16-bit SI
// and DI stepped by the size.

enum source_segment { source_ds, source_es, source_cs, source_ss, source_fs, source_gs };

template <int B, bool Dynamic, source_segment S>
inline auto source_operand(uint8_t* base, uint32_t si) {
    if constexpr (S == source_ds)
        return ds_mem<B, Dynamic>(base, si);
    else if constexpr (S == source_ss)
        return ss_mem<B, Dynamic>(base, si);
    else if constexpr (S == source_cs)
        return cs_mem<B>(base, si);
    else if constexpr (S == source_es)
        return seg_mem<B>(live_state.es, si);
    else if constexpr (S == source_fs)
        return seg_mem<B>(live_state.fs, si);
    else
        return seg_mem<B>(live_state.gs, si);
}

template <int B>
inline void step_index(uint32_t& r) {
    uint32_t step = live_state.df ? uint32_t(-(B / 8)) : uint32_t(B / 8);
    r = (r & 0xFFFF0000u) | ((r + step) & 0xFFFFu);
}
// AL, AX or EAX = v.
template <int B>
inline void set_accumulator(block_regs& R, uint32_t v) {
    if constexpr (B == 8)
        reg8l{R.eax}.set(v);
    else if constexpr (B == 16)
        reg16{R.eax}.set(v);
    else
        R.eax = v;
}
template <int B, bool Dynamic, source_segment S = source_ds>
inline void str_lods(block_regs& R, uint8_t* base) {
    set_accumulator<B>(R, source_operand<B, Dynamic, S>(base, R.esi).get());
    step_index<B>(R.esi);
}
template <int B>
inline void str_stos(block_regs& R) {
    seg_mem<B>(live_state.es, R.edi).set(R.eax & width<B>::mask);
    step_index<B>(R.edi);
}
template <int B, bool Dynamic, source_segment S = source_ds>
inline void str_movs(block_regs& R, uint8_t* base) {
    seg_mem<B>(live_state.es, R.edi).set(source_operand<B, Dynamic, S>(base, R.esi).get());
    step_index<B>(R.esi);
    step_index<B>(R.edi);
}
template <int B, bool Dynamic, source_segment S = source_ds>
inline void str_cmps(block_regs& R, uint8_t* base) {
    alu_sub<B>(R, source_operand<B, Dynamic, S>(base, R.esi).get(),
               seg_mem<B>(live_state.es, R.edi).get(), 0);
    step_index<B>(R.esi);
    step_index<B>(R.edi);
}
template <int B>
inline void str_scas(block_regs& R) {
    alu_sub<B>(R, R.eax & width<B>::mask, seg_mem<B>(live_state.es, R.edi).get(), 0);
    step_index<B>(R.edi);
}

// Repetitions: CX counts down; one instruction per repetition.
enum rep_kind { rep_plain, rep_while_equal, rep_while_not_equal };
template <rep_kind K, class Step>
inline void repeat(block_regs& R, uint32_t& count, Step step) {
    while ((R.ecx & 0xFFFFu) != 0) {
        step();
        R.ecx = (R.ecx & 0xFFFF0000u) | ((R.ecx - 1) & 0xFFFFu);
        ++count;
        if constexpr (K == rep_while_equal)
            if (!R.zf)
                break;
        if constexpr (K == rep_while_not_equal)
            if (R.zf)
                break;
    }
}

// The repeated forms. With DF = 0 and SI and DI ranges that neither wrap at
// 64 KB nor touch the video window, the repetitions run on direct pointers
// (the common case); otherwise element by element as above. Both give the
// same memory, registers, flags and count.

// The linear address of the source operand's segment base.
template <bool Dynamic, source_segment S>
inline uint32_t source_base() {
    if constexpr (S == source_ds)
        return Dynamic ? ds_value() * 16 : engine_base;
    else if constexpr (S == source_ss)
        return Dynamic ? ss_value() * 16 : engine_base;
    else if constexpr (S == source_cs)
        return engine_base;
    else if constexpr (S == source_es)
        return uint32_t(live_state.es) * 16;
    else if constexpr (S == source_fs)
        return uint32_t(live_state.fs) * 16;
    else
        return uint32_t(live_state.gs) * 16;
}

// A direct pointer to `bytes` bytes at segment base + index, or null when
// they wrap at 64 KB or touch the video window.
inline uint8_t* direct_run(uint32_t segment_base, uint32_t index, uint32_t bytes) {
    uint32_t offset = index & 0xFFFFu;
    if (offset + bytes > 0x10000u)
        return nullptr;
    uint32_t a = segment_base + offset;
    if (a < video_window_start + video_window_size && a + bytes > video_window_start)
        return nullptr;
    return engine_memory_block + a;
}

// After `done` repetitions on direct pointers: CX, SI and DI as the
// element-wise loop leaves them, and the count.
inline void advance_index(uint32_t& r, uint32_t bytes) {
    r = (r & 0xFFFF0000u) | ((r + bytes) & 0xFFFFu);
}
inline void repeated(block_regs& R, uint32_t& count, uint32_t done) {
    R.ecx = (R.ecx & 0xFFFF0000u) | ((R.ecx - done) & 0xFFFFu);
    count += done;
}

template <int B>
inline void rep_stos(block_regs& R, uint32_t& count) {
    constexpr uint32_t n = B / 8;
    uint32_t cx = R.ecx & 0xFFFFu;
    if (cx == 0)
        return;
    if (!live_state.df)
        if (uint8_t* d = direct_run(uint32_t(live_state.es) * 16, R.edi, cx * n)) {
            uint32_t v = R.eax & width<B>::mask;
            if constexpr (B == 8)
                std::memset(d, int(v), cx);
            else
                for (uint32_t i = 0; i < cx; ++i)
                    store_unit<B>(d + i * n, v);
            advance_index(R.edi, cx * n);
            repeated(R, count, cx);
            return;
        }
    repeat<rep_plain>(R, count, [&] { str_stos<B>(R); });
}

template <int B, bool Dynamic, source_segment S>
inline void rep_movs(block_regs& R, uint8_t* base, uint32_t& count) {
    constexpr uint32_t n = B / 8;
    uint32_t cx = R.ecx & 0xFFFFu;
    if (cx == 0)
        return;
    if (!live_state.df) {
        uint8_t* src = direct_run(source_base<Dynamic, S>(), R.esi, cx * n);
        uint8_t* dst = direct_run(uint32_t(live_state.es) * 16, R.edi, cx * n);
        if (src && dst) {
            uint32_t bytes = cx * n;
            if (dst <= src || dst >= src + bytes)
                std::memmove(dst, src, bytes);  // the same as the forward copy here
            else
                for (uint32_t i = 0; i < cx; ++i)  // a forward copy that repeats itself
                    store_unit<B>(dst + i * n, load_unit<B>(src + i * n));
            advance_index(R.esi, bytes);
            advance_index(R.edi, bytes);
            repeated(R, count, cx);
            return;
        }
    }
    repeat<rep_plain>(R, count, [&] { str_movs<B, Dynamic, S>(R, base); });
}

template <int B, bool Dynamic, source_segment S>
inline void rep_lods(block_regs& R, uint8_t* base, uint32_t& count) {
    constexpr uint32_t n = B / 8;
    uint32_t cx = R.ecx & 0xFFFFu;
    if (cx == 0)
        return;
    if (!live_state.df)
        if (uint8_t* src = direct_run(source_base<Dynamic, S>(), R.esi, cx * n)) {
            set_accumulator<B>(R, load_unit<B>(src + (cx - 1) * n));  // the last one stays
            advance_index(R.esi, cx * n);
            repeated(R, count, cx);
            return;
        }
    repeat<rep_plain>(R, count, [&] { str_lods<B, Dynamic, S>(R, base); });
}

// REPE/REPNE CMPS and SCAS: the flags of the last comparison.
template <int B, rep_kind K>
inline uint32_t compare_run(block_regs& R, const uint8_t* a, const uint8_t* b, uint32_t a_step,
                            uint32_t cx) {
    constexpr uint32_t n = B / 8;
    uint32_t done = 0, x, y;
    do {
        x = a_step ? load_unit<B>(a + done * n) : R.eax & width<B>::mask;
        y = load_unit<B>(b + done * n);
        ++done;
        if constexpr (K == rep_while_equal) {
            if (x != y)
                break;
        } else {
            if (x == y)
                break;
        }
    } while (done < cx);
    alu_sub<B>(R, x, y, 0);
    return done;
}

template <int B, bool Dynamic, source_segment S, rep_kind K>
inline void rep_cmps(block_regs& R, uint8_t* base, uint32_t& count) {
    constexpr uint32_t n = B / 8;
    uint32_t cx = R.ecx & 0xFFFFu;
    if (cx == 0)
        return;
    if (!live_state.df) {
        uint8_t* src = direct_run(source_base<Dynamic, S>(), R.esi, cx * n);
        uint8_t* dst = direct_run(uint32_t(live_state.es) * 16, R.edi, cx * n);
        if (src && dst) {
            uint32_t done = compare_run<B, K>(R, src, dst, n, cx);
            advance_index(R.esi, done * n);
            advance_index(R.edi, done * n);
            repeated(R, count, done);
            return;
        }
    }
    repeat<K>(R, count, [&] { str_cmps<B, Dynamic, S>(R, base); });
}

template <int B, rep_kind K>
inline void rep_scas(block_regs& R, uint32_t& count) {
    constexpr uint32_t n = B / 8;
    uint32_t cx = R.ecx & 0xFFFFu;
    if (cx == 0)
        return;
    if (!live_state.df)
        if (uint8_t* dst = direct_run(uint32_t(live_state.es) * 16, R.edi, cx * n)) {
            uint32_t done = compare_run<B, K>(R, nullptr, dst, 0, cx);
            advance_index(R.edi, done * n);
            repeated(R, count, done);
            return;
        }
    repeat<K>(R, count, [&] { str_scas<B>(R); });
}

// ---- block structure ------------------------------------------------------------

template <size_t N>
constexpr bool labels_ascending(const uint16_t (&entries)[N]) {
    for (size_t i = 1; i < N; ++i) {
        if (entries[i] == entries[0])
            return false;
        if (i > 1 && entries[i] <= entries[i - 1])
            return false;
    }
    return true;
}
template <size_t N>
constexpr uint32_t entry_index(const uint16_t (&entries)[N], uint16_t address) {
    for (size_t i = 0; i < N; ++i)
        if (entries[i] == address)
            return uint32_t(i);
    return uint32_t(N);
}
template <size_t N>
constexpr bool has_entry(const uint16_t (&entries)[N], uint16_t address) {
    return entry_index(entries, address) < N;
}

// Stands for a call or transfer target that no block carries out yet.
block_status missing_block(cpu_context* ctx, uint32_t selector);

inline void set_transfer(block_fn fn, uint32_t selector) {
    transfer_fn = fn;
    transfer_selector = selector;
}

}  // namespace blk
