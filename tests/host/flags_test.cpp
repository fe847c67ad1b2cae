// The toolkit's flag logic against the processor running the tests: the same
// operation on the same operands, executed by inline assembly, gives the
// oracle's result and CF, ZF, SF and OF.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/block_toolkit.h"

namespace {

// The bit positions these flags have in the processor's flag register: 0, 6, 7 and 11.
constexpr uint64_t CF = 1, ZF = 0x40, SF = 0x80, OF = 0x800;

struct outcome {
    uint32_t value;
    uint64_t flags;  // only CF, ZF, SF, OF
};

// ---- the oracle ---------------------------------------------------------------

#define ORACLE_BINARY(name, insn)                                                        \
    template <class T>                                                                   \
    outcome hw_##name(T a, T b, uint64_t cf_in) {                                        \
        uint64_t fl;                                                                     \
        asm("bt $0, %[cf]\n\t" insn " %[b], %[a]\n\tpushfq\n\tpop %[fl]"                 \
            : [a] "+q"(a), [fl] "=&r"(fl)                                                \
            : [b] "q"(b), [cf] "r"(cf_in)                                                \
            : "cc");                                                                     \
        return {uint32_t(a), fl & (CF | ZF | SF | OF)};                                  \
    }
// bt copies bit 0 of cf_in to CF right before the instruction, so ADC and SBB start from a known
// carry; nothing that changes flags may come between them, nor between the instruction and pushfq.
// The operands are in source, destination order, so SUB gives a - b. The type of a and b picks the
// register size and with it the width of the operation.
ORACLE_BINARY(add, "add")
ORACLE_BINARY(adc, "adc")
ORACLE_BINARY(sub, "sub")
ORACLE_BINARY(sbb, "sbb")
ORACLE_BINARY(and, "and")
ORACLE_BINARY(or, "or")
ORACLE_BINARY(xor, "xor")

template <class T>
outcome hw_cmp(T a, T b, uint64_t cf_in) {
    // CMP stores nothing, so a is an input only and is returned as it came; the comparison then
    // also shows that op_cmp leaves its destination alone.
    uint64_t fl;
    asm("bt $0, %[cf]\n\tcmp %[b], %[a]\n\tpushfq\n\tpop %[fl]"
        : [fl] "=&r"(fl)
        : [a] "q"(a), [b] "q"(b), [cf] "r"(cf_in)
        : "cc");
    return {uint32_t(a), fl & (CF | ZF | SF | OF)};
}
template <class T>
outcome hw_test(T a, T b, uint64_t cf_in) {
    // TEST clears CF and OF, so a carry given in must be gone afterwards.
    uint64_t fl;
    asm("bt $0, %[cf]\n\ttest %[b], %[a]\n\tpushfq\n\tpop %[fl]"
        : [fl] "=&r"(fl)
        : [a] "q"(a), [b] "q"(b), [cf] "r"(cf_in)
        : "cc");
    return {uint32_t(a), fl & (CF | ZF | SF | OF)};
}

// The unnamed second operand gives these functions the same signature as the two-operand ones,
// which DISPATCH_HW relies on. INC and DEC keep CF, so cf_in must come through them unchanged.
#define ORACLE_UNARY(name, insn)                                                         \
    template <class T>                                                                   \
    outcome hw_##name(T a, T, uint64_t cf_in) {                                          \
        uint64_t fl;                                                                     \
        asm("bt $0, %[cf]\n\t" insn " %[a]\n\tpushfq\n\tpop %[fl]"                       \
            : [a] "+q"(a), [fl] "=&r"(fl)                                                \
            : [cf] "r"(cf_in)                                                            \
            : "cc");                                                                     \
        return {uint32_t(a), fl & (CF | ZF | SF | OF)};                                  \
    }
ORACLE_UNARY(inc, "inc")
ORACLE_UNARY(dec, "dec")
ORACLE_UNARY(neg, "neg")

#define ORACLE_SHIFT(name, insn)                                                         \
    template <class T>                                                                   \
    outcome hw_##name(T a, T count, uint64_t cf_in) {                                    \
        uint64_t fl;                                                                     \
        uint8_t c = uint8_t(count);                                                      \
        asm("bt $0, %[cf]\n\t" insn " %%cl, %[a]\n\tpushfq\n\tpop %[fl]"                 \
            : [a] "+q"(a), [fl] "=&r"(fl)                                                \
            : "c"(c), [cf] "r"(cf_in)                                                    \
            : "cc");                                                                     \
        return {uint32_t(a), fl & (CF | ZF | SF | OF)};                                  \
    }
ORACLE_SHIFT(shl, "shl")
ORACLE_SHIFT(shr, "shr")
ORACLE_SHIFT(sar, "sar")
ORACLE_SHIFT(rol, "rol")
ORACLE_SHIFT(ror, "ror")
ORACLE_SHIFT(rcl, "rcl")
ORACLE_SHIFT(rcr, "rcr")

// ---- the toolkit ---------------------------------------------------------------

template <int B>
auto dest(blk::block_regs& R) {
    // The result is a view of AL, AX or EAX that writes through to R, so R must outlive it. if
    // constexpr drops the other branches, which lets each width have its own return type.
    if constexpr (B == 8)
        return blk::reg8l{R.eax};
    else if constexpr (B == 16)
        return blk::reg16{R.eax};
    else
        return blk::reg32{R.eax};
}

// The toolkit's operation on a register holding a, with flags in from the
// oracle's start state (CF = cf_in, the others set so that untouched flags show).
template <int B, class Op>
outcome toolkit(uint32_t a, uint32_t b, uint64_t cf_in, Op op) {
    blk::block_regs R{};
    // a must already fit the width, or it would disturb the A5A5 pattern: for 8 bits, EAX >> 8 has
    // to be A5A500h before and after.
    R.eax = 0xA5A50000u | a;  // high bits must survive 8- and 16-bit operations
    if constexpr (B == 32)
        R.eax = a;
    R.cf = uint32_t(cf_in);
    R.zf = R.sf = R.of = 1;
    op(R, dest<B>(R), b);
    if constexpr (B == 8) {
        EXPECT_EQ(R.eax >> 8, 0xA5A500u);
    }
    if constexpr (B == 16) {
        EXPECT_EQ(R.eax >> 16, 0xA5A5u);
    }
    uint64_t f = (R.cf ? CF : 0) | (R.zf ? ZF : 0) | (R.sf ? SF : 0) | (R.of ? OF : 0);
    return {R.eax & blk::width<B>::mask, f};
}

// Decides which second operands are tried and which flags can be compared.
enum class kind { arith, shift, rotate };

struct op_case {
    std::string name;
    kind k;
    std::function<outcome(int bits, uint32_t a, uint32_t b, uint64_t cf)> hw;
    std::function<outcome(int bits, uint32_t a, uint32_t b, uint64_t cf)> ours;
};

#define DISPATCH_HW(fn)                                                                 \
    [](int bits, uint32_t a, uint32_t b, uint64_t cf) {                                 \
        return bits == 8    ? fn<uint8_t>(uint8_t(a), uint8_t(b), cf)                   \
               : bits == 16 ? fn<uint16_t>(uint16_t(a), uint16_t(b), cf)                \
                            : fn<uint32_t>(a, b, cf);                                    \
    }
// Turns the width known at run time into the template argument. The body sees R, the register view
// d and the second operand v; the cast to void is for INC, DEC and NEG, which do not use v.
#define DISPATCH_OURS(body)                                                             \
    [](int bits, uint32_t a, uint32_t b, uint64_t cf) {                                 \
        auto op = [](blk::block_regs& R, auto d, uint32_t v) { (void)v; body; };        \
        return bits == 8    ? toolkit<8>(a, b, cf, op)                                  \
               : bits == 16 ? toolkit<16>(a, b, cf, op)                                 \
                            : toolkit<32>(a, b, cf, op);                                 \
    }

// The names are more than labels: the comparison below treats SHR by its name.
std::vector<op_case> all_ops() {
    return {
        {"ADD", kind::arith, DISPATCH_HW(hw_add), DISPATCH_OURS(blk::op_add(R, d, v))},
        {"ADC", kind::arith, DISPATCH_HW(hw_adc), DISPATCH_OURS(blk::op_adc(R, d, v))},
        {"SUB", kind::arith, DISPATCH_HW(hw_sub), DISPATCH_OURS(blk::op_sub(R, d, v))},
        {"SBB", kind::arith, DISPATCH_HW(hw_sbb), DISPATCH_OURS(blk::op_sbb(R, d, v))},
        {"CMP", kind::arith, DISPATCH_HW(hw_cmp), DISPATCH_OURS(blk::op_cmp(R, d, v))},
        {"AND", kind::arith, DISPATCH_HW(hw_and), DISPATCH_OURS(blk::op_and(R, d, v))},
        {"OR", kind::arith, DISPATCH_HW(hw_or), DISPATCH_OURS(blk::op_or(R, d, v))},
        {"XOR", kind::arith, DISPATCH_HW(hw_xor), DISPATCH_OURS(blk::op_xor(R, d, v))},
        {"TEST", kind::arith, DISPATCH_HW(hw_test), DISPATCH_OURS(blk::op_test(R, d, v))},
        {"INC", kind::arith, DISPATCH_HW(hw_inc), DISPATCH_OURS(blk::op_inc(R, d))},
        {"DEC", kind::arith, DISPATCH_HW(hw_dec), DISPATCH_OURS(blk::op_dec(R, d))},
        {"NEG", kind::arith, DISPATCH_HW(hw_neg), DISPATCH_OURS(blk::op_neg(R, d))},
        {"SHL", kind::shift, DISPATCH_HW(hw_shl), DISPATCH_OURS(blk::op_shl(R, d, v))},
        {"SHR", kind::shift, DISPATCH_HW(hw_shr), DISPATCH_OURS(blk::op_shr(R, d, v))},
        {"SAR", kind::shift, DISPATCH_HW(hw_sar), DISPATCH_OURS(blk::op_sar(R, d, v))},
        {"ROL", kind::rotate, DISPATCH_HW(hw_rol), DISPATCH_OURS(blk::op_rol(R, d, v))},
        {"ROR", kind::rotate, DISPATCH_HW(hw_ror), DISPATCH_OURS(blk::op_ror(R, d, v))},
        {"RCL", kind::rotate, DISPATCH_HW(hw_rcl), DISPATCH_OURS(blk::op_rcl(R, d, v))},
        {"RCR", kind::rotate, DISPATCH_HW(hw_rcr), DISPATCH_OURS(blk::op_rcr(R, d, v))},
    };
}

// Values around zero, the sign bit and all ones at the three widths. Masking to a narrow width
// makes some equal, such as 10000000 hex times 8 becoming 0 at 16 bits, which only repeats a case.
const uint32_t edge_operands[] = {0,          1,          2,          0x7F,       0x80,
                                  0x81,       0xFF,       0x7FFF,     0x8000,     0x8001,
                                  0xFFFF,     0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFF,
                                  0x12345678, 0xFEDCBA98, 0x0F0F0F0F};

TEST(FlagLogic, MatchesTheProcessorForEveryOperationWidthAndEdgeOperand) {
    int compared = 0;
    for (const op_case& op : all_ops()) {
        for (int bits : {8, 16, 32}) {
            // 32 bits are handled apart because shifting a 32-bit value by 32 is undefined.
            uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
            std::vector<uint32_t> seconds;
            // Counts run from 0 to 33: past the width of 8 and 16 bits, and past 31 so that the
            // masking shows, with 32 acting as 0 and 33 as 1.
            if (op.k == kind::arith)
                seconds.assign(std::begin(edge_operands), std::end(edge_operands));
            else
                for (uint32_t c = 0; c < 34; ++c)
                    seconds.push_back(c);
            for (uint32_t a0 : edge_operands) {
                for (uint32_t b0 : seconds) {
                    for (uint64_t cf : {0u, 1u}) {
                        uint32_t a = a0 & mask, b = op.k == kind::arith ? b0 & mask : b0;
                        outcome hw = op.hw(bits, a, b, cf);
                        outcome us = op.ours(bits, a, b, cf);
                        std::string where = op.name + " " + std::to_string(bits) + "-bit a=" +
                                            std::to_string(a) + " b=" + std::to_string(b) +
                                            " cf=" + std::to_string(cf);
                        EXPECT_EQ(us.value, hw.value) << where;
                        uint64_t compare = CF | ZF | SF | OF;
                        uint32_t masked = b & 31;
                        // The expected flags come from the toolkit's start state, not from the
                        // processor: the oracle sets CF alone beforehand, so its ZF, SF and OF
                        // hold whatever came before and cannot be compared.
                        if (op.k != kind::arith && masked == 0) {
                            // A count of 0 changes no flag.
                            EXPECT_EQ(us.flags, ZF | SF | OF | (cf ? CF : 0)) << where;
                            continue;
                        }
                        // An 8-bit SHL by 9, for example, is compared by value, ZF and SF alone.
                        // At 32 bits CF is always compared, since the masked count stays below 32.
                        if (op.k == kind::shift) {
                            // CF is architected below the width, OF for a count of 1;
                            // SHR gives the host's OF for every count.
                            if (masked >= uint32_t(bits))
                                compare &= ~CF;
                            if (masked != 1 && op.name != "SHR")
                                compare &= ~OF;
                        }
                        // Rotates leave ZF and SF alone, so the oracle's are leftovers; the
                        // toolkit's must still be the 1 they started with. CF is compared for all
                        // counts.
                        if (op.k == kind::rotate) {
                            compare &= ~(ZF | SF);  // checked below: never changed
                            if (masked != 1)
                                compare &= ~OF;
                            EXPECT_EQ(us.flags & (ZF | SF), ZF | SF) << where;
                        }
                        EXPECT_EQ(us.flags & compare, hw.flags & compare) << where;
                        ++compared;
                    }
                }
            }
        }
    }
    // Guards against loops that silently skip their work. The full count is 12 * 3 * 18 * 18 * 2 =
    // 23328 for arithmetic plus 7 * 3 * 18 * 32 * 2 = 24192 for shifts and rotates, 47520 in all.
    EXPECT_GT(compared, 10000);
}

TEST(FlagLogic, MultiplyAndSignExtension) {
    blk::block_regs R{};
    R.eax = 0x00000A05;  // AL = 5, AH = 10
    // The product fills AX, and the source AH is overwritten by its high byte, here 0, which is
    // why CF is clear.
    blk::op_mul(R, blk::reg8h{R.eax});
    EXPECT_EQ(R.eax & 0xFFFF, 50u);
    EXPECT_EQ(R.cf, 0u);
    R.eax = 0x0000FFFF;
    R.edx = 0xAAAA0000;
    // FFFFh * FFFFh = FFFE0001h: the low word goes to AX, the high word to DX, and the upper half
    // of EDX stays AAAAh. A high word other than 0 sets both CF and OF.
    blk::op_mul(R, blk::reg16{R.eax});
    EXPECT_EQ(R.eax & 0xFFFF, 0x0001u);
    EXPECT_EQ(R.edx, 0xAAAAFFFEu);
    EXPECT_EQ(R.cf & R.of, 1u);
    R.ebx = 0x80;
    blk::op_movsx(blk::reg16{R.ecx}, blk::reg8l{R.ebx});
    EXPECT_EQ(R.ecx & 0xFFFF, 0xFF80u);
    // OF is still 1 from the multiplication above, so the 0 expected afterwards shows that this
    // one clears it.
    blk::op_imul3(R, blk::reg16{R.edx}, blk::reg16{R.ecx}, 3);  // -128 * 3 fits
    EXPECT_EQ(R.edx & 0xFFFF, uint32_t(uint16_t(-384)));
    EXPECT_EQ(R.of, 0u);
}

TEST(FlagPacking, PackAndUnpack) {
    // 0202h is bit 9 plus bit 1. Unpacking keeps bit 9 in system_flags and drops bit 1, which
    // packing puts back because it is fixed at 1.
    unpacked_flags f = unpack_flags(0x0202);
    EXPECT_EQ(f.cf | f.pf | f.af | f.zf | f.sf | f.of | f.df, 0u);
    EXPECT_EQ(f.system_flags, 0x200u);
    EXPECT_EQ(pack_flags(f.system_flags, f.cf, f.pf, f.af, f.zf, f.sf, f.of, f.df), 0x0202u);
    f = unpack_flags(0xFFFF);
    // Bits 3, 5 and 15 are fixed at 0 in the packed word: FFFFh - 8028h = 7FD7h.
    EXPECT_EQ(pack_flags(f.system_flags, f.cf, f.pf, f.af, f.zf, f.sf, f.of, f.df), 0x7FD7u);
}

}  // namespace
