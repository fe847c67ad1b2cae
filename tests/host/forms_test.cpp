// The toolkit's multiply, address, bit and double-shift forms against the
// processor running the tests: the same operation on the same operands,
// executed by inline assembly, gives the oracle's result and flags.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/block_toolkit.h"

namespace {

// Each check feeds one operand set to an inline assembly helper and to the matching blk:: form,
// then compares the destination and those flags the instruction defines. The check templates run
// at widths 16 and 32 and start from fresh registers, often seeded with the opposite of the
// expected answer so that a form which writes nothing fails. The memory tests share engine_memory,
// the video test also swaps the process-wide callback and puts the stub back, and the LAHF test
// uses live_state. The masks are the flags' positions in the processor's flags register, so popped
// values need no shifting.
constexpr uint64_t CF = 1, ZF = 0x40, SF = 0x80, OF = 0x800;

// Values sit at the sign and carry edges of 8, 16 and 32 bits. The 16-bit checks truncate them, so
// 0x10000 serves there as another zero and 0x12345678 as 0x5678.
const uint32_t operands[] = {0,      1,      2,          3,          0x7F,       0x80,
                             0xFF,   0x7FFF, 0x8000,     0x8001,     0xFFF0,     0xFFFF,
                             0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFF, 0x12345678,
                             0xFEDCBA98, 0x00FF00FF};

// Packs the separate flag fields into the layout PUSHFQ gives, so one mask can be applied to both
// sides. A field counts as set when it is nonzero.
uint64_t flag_bits(const blk::block_regs& R) {
    return (R.cf ? CF : 0) | (R.zf ? ZF : 0) | (R.sf ? SF : 0) | (R.of ? OF : 0);
}

// The wrapper refers to the caller's register, so writes through it land in the block_regs field.
// The branch has to be if constexpr: the two wrappers are different types, and a plain if could
// not deduce one return type.
template <int B>
auto reg(uint32_t& r) {
    if constexpr (B == 16)
        return blk::reg16{r};
    else
        return blk::reg32{r};
}

// ---- IMUL with an immediate ----------------------------------------------------

template <class T>
uint64_t hw_imul(T& a, T b) {
    uint64_t fl;
    // PUSHFQ sits in the same asm statement as IMUL because the compiler may put flag-changing
    // instructions between two statements.
    asm("imul %[b], %[a]\n\tpushfq\n\tpop %[fl]" : [a] "+r"(a), [fl] "=&r"(fl) : [b] "r"(b) : "cc");
    // IMUL defines only CF and OF; the other arithmetic flags are dropped.
    return fl & (CF | OF);
}

// Tries all 400 pairs of source and immediate. The processor's two-operand IMUL overwrites its
// destination, so product goes in as the immediate and comes out as the result.
template <int B>
void check_imul3() {
    using T = std::conditional_t<B == 16, uint16_t, uint32_t>;
    for (uint32_t s : operands)
        for (uint32_t imm : operands) {
            T product = T(imm);  // the immediate as the instruction holds it
            uint64_t hw_flags = hw_imul<T>(product, T(s));
            blk::block_regs R{};
            // At 16 bits the upper half of EBX holds junk, which would disturb the result or flags
            // if the form read more than BX.
            R.ebx = 0xA5A50000u | (s & 0xFFFFu);
            if constexpr (B == 32)
                R.ebx = s;
            R.eax = 0x5A5A5A5Au;
            // The immediate goes in untruncated. At 16 bits 0x10000 must therefore act as 0, as it
            // does in product above.
            blk::op_imul3(R, reg<B>(R.eax), reg<B>(R.ebx), imm);
            std::string where = std::to_string(B) + "-bit s=" + std::to_string(s) +
                                " imm=" + std::to_string(imm);
            EXPECT_EQ(R.eax & blk::width<B>::mask, uint32_t(product)) << where;
            // A 16-bit destination must leave the upper half of EAX as it was seeded. At 32 bits
            // there is no such half to check.
            if constexpr (B == 16) {
                EXPECT_EQ(R.eax >> 16, 0x5A5Au) << where;
            }
            EXPECT_EQ((R.cf ? CF : 0) | (R.of ? OF : 0), hw_flags) << where;
        }
}

TEST(FormLogic, ImulTakesItsImmediateAtTheOperandWidth) {
    check_imul3<16>();
    check_imul3<32>();
    // IMUL AX, BX, 0FFF0h is a multiplication by -16.
    blk::block_regs R{};
    R.ebx = 3;
    // 3 times -16 is -48, or 0xFFD0, which fits a signed word, so CF and OF stay clear. Taken as
    // 65520 the product would be 0x2FFD0: the same low word, but with both flags set.
    blk::op_imul3(R, blk::reg16{R.eax}, blk::reg16{R.ebx}, 0xFFF0);
    EXPECT_EQ(R.eax, 0xFFD0u);
    EXPECT_EQ(R.cf | R.of, 0u);
}

// ---- LEA -------------------------------------------------------------------------

TEST(FormLogic, LeaWrapsTheSixteenBitAddressAndLea32KeepsTheSum) {
    // Three of the four sums pass 0xFFFF: 0xFFFF + 2 gives 1, 0x8000 + 0x8000 gives 0 and 0xFFFF +
    // 0xFFFF gives 0xFFFE. 0x1234 + 0x10 stays in range.
    struct {
        uint32_t bx, si;
    } cases[] = {{0xFFFF, 2}, {0x8000, 0x8000}, {0x1234, 0x10}, {0xFFFF, 0xFFFF}};
    for (auto c : cases) {
        blk::block_regs R{};
        R.eax = 0xDEADBEEF;
        R.ebx = 0x00010000u | c.bx;  // upper halves play no part in a 16-bit address
        R.esi = c.si;
        // A 32-bit destination takes the 16-bit address zero-extended, so nothing of 0xDEADBEEF
        // may survive.
        blk::op_lea(blk::reg32{R.eax}, blk::reg16{R.ebx} + blk::reg16{R.esi});
        EXPECT_EQ(R.eax, (c.bx + c.si) & 0xFFFFu);
        R.eax = 0xDEADBEEF;
        // A 16-bit destination replaces only the low word. For the first case 0xFFFF + 2 + 7 wraps
        // to 8 and EAX becomes 0xDEAD0008.
        blk::op_lea(blk::reg16{R.eax}, blk::reg16{R.ebx} + blk::reg16{R.esi} + 7);
        uint64_t hw = 0xDEADBEEF;
        uint64_t b = c.bx, s = c.si;
        // The operand is read and written, because LEAW keeps the bits above the low word and the
        // seed must reach the comparison.
        asm("leaw 7(%[b],%[s]), %w[d]" : [d] "+r"(hw) : [b] "r"(b), [s] "r"(s));
        EXPECT_EQ(R.eax, uint32_t(hw));
    }
    for (uint32_t b : operands)
        for (uint32_t s : operands) {
            blk::block_regs R{};
            R.ebx = b, R.esi = s;
            // Here the sum wraps at 32 bits only: an index of 0x80000000 times 4 adds nothing.
            blk::op_lea32(blk::reg32{R.eax}, R.ebx + R.esi * 4 + 0x10);
            uint32_t hw;
            asm("leal 0x10(%[b],%[s],4), %[d]" : [d] "=r"(hw) : [b] "r"(b), [s] "r"(s));
            EXPECT_EQ(R.eax, hw);
        }
}

// ---- BT, BTS, BTR, BTC on registers --------------------------------------------

#define HW_BIT(name)                                                                   \
    template <class T>                                                                 \
    uint64_t hw_##name(T& a, T i) {                                                    \
        uint64_t fl;                                                                   \
        asm(#name " %[i], %[a]\n\tpushfq\n\tpop %[fl]"                                 \
            : [a] "+r"(a), [fl] "=&r"(fl)                                              \
            : [i] "r"(i)                                                               \
            : "cc");                                                                   \
        return fl & CF;                                                                \
    }
// Each line makes one template. The type T picks the register names and with them the 16-bit or
// 32-bit encoding. Only CF is returned, as the selected bit's old value.
HW_BIT(bt)
HW_BIT(bts)
HW_BIT(btr)
HW_BIT(btc)

template <class T>
uint64_t hw_bit(int op, T& a, T i) {
    // The numbers 0 to 3 mean BT, BTS, BTR and BTC in all four dispatchers of these tests.
    // Changing the order in one of them would compare different instructions.
    switch (op) {
    case 0: return hw_bt(a, i);
    case 1: return hw_bts(a, i);
    case 2: return hw_btr(a, i);
    default: return hw_btc(a, i);
    }
}

// The destination wrapper is passed by value, yet the write still reaches R, since the wrapper
// holds a reference. The index may be a register wrapper or a plain integer.
template <int B, class D, class I>
void toolkit_bit(int op, blk::block_regs& R, D d, const I& i) {
    switch (op) {
    case 0: blk::op_bt(R, d, i); break;
    case 1: blk::op_bts(R, d, i); break;
    case 2: blk::op_btr(R, d, i); break;
    default: blk::op_btc(R, d, i); break;
    }
}

template <int B>
void check_register_bits() {
    using T = std::conditional_t<B == 16, uint16_t, uint32_t>;
    // Offsets at and past the width check the modulo rule: 33 selects bit 1 at both widths, while
    // 16 selects bit 0 of a word but bit 16 of a doubleword.
    const uint32_t offsets[] = {0, 1, 7, 15, 16, 17, 31, 32, 33, 63, 0xFFFF, 0x8000, 0xFFFFFFFF};
    for (int op = 0; op < 4; ++op)
        for (uint32_t v : operands)
            for (uint32_t i : offsets) {
                T hw = T(v);
                uint64_t hw_cf = hw_bit<T>(op, hw, T(i));
                std::string where = "op " + std::to_string(op) + " " + std::to_string(B) +
                                    "-bit v=" + std::to_string(v) + " i=" + std::to_string(i);
                // register offset
                blk::block_regs R{};
                R.eax = v & blk::width<B>::mask;
                R.ecx = i & blk::width<B>::mask;
                // CF starts as the opposite of the expected value, so a form that forgets to set
                // it cannot pass by chance.
                R.cf = 1 - uint32_t(hw_cf);
                toolkit_bit<B>(op, R, reg<B>(R.eax), reg<B>(R.ecx));
                EXPECT_EQ(R.eax, uint32_t(hw)) << where;
                EXPECT_EQ(R.cf, uint32_t(hw_cf)) << where;
                // immediate offset (the processor takes it modulo the width too)
                R.eax = v & blk::width<B>::mask;
                // The CF from the register case is still the right one to invert: cutting the
                // offset to a byte drops multiples of 256, which changes neither i modulo 16 nor
                // modulo 32.
                R.cf = 1 - uint32_t(hw_cf);
                toolkit_bit<B>(op, R, reg<B>(R.eax), uint32_t(i & 0xFF));
                T hw_imm = T(v);
                // This call also performs the processor's change to hw_imm, so it has to come
                // before the comparison of the result below.
                EXPECT_EQ(hw_bit<T>(op, hw_imm, T(i & 0xFF)), R.cf) << where;
                EXPECT_EQ(R.eax, uint32_t(hw_imm)) << where;
            }
}

TEST(FormLogic, BitTestsOnRegistersMatchTheProcessor) {
    check_register_bits<16>();
    check_register_bits<32>();
}

// ---- bit strings in memory ------------------------------------------------------

#define HW_BIT_MEM(name)                                                               \
    template <class T>                                                                 \
    uint64_t hw_##name##_mem(T* base, T i) {                                           \
        uint64_t fl;                                                                   \
        asm volatile(#name " %[i], (%[p])\n\tpushfq\n\tpop %[fl]"                      \
                     : [fl] "=&r"(fl)                                                  \
                     : [i] "r"(i), [p] "r"(base)                                       \
                     : "cc", "memory");                                                \
        return fl & CF;                                                                \
    }
// With a register index the instruction can reach units far from base, which the operand list
// cannot express. The "memory" clobber makes the compiler write the buffer out before the asm and
// reload it afterwards.
HW_BIT_MEM(bt)
HW_BIT_MEM(bts)
HW_BIT_MEM(btr)
HW_BIT_MEM(btc)

template <class T>
uint64_t hw_bit_mem(int op, T* base, T i) {
    switch (op) {
    case 0: return hw_bt_mem(base, i);
    case 1: return hw_bts_mem(base, i);
    case 2: return hw_btr_mem(base, i);
    default: return hw_btc_mem(base, i);
    }
}

// The base address and the function that turns an offset into an operand are passed separately,
// because the form must first move the address by whole units and only then access memory.
template <int B, class Form, class I>
void toolkit_bit_string(int op, blk::block_regs& R, Form form, uint32_t address, const I& i) {
    switch (op) {
    case 0: blk::op_bit_string<blk::bit_test_op>(R, form, address, i); break;
    case 1: blk::op_bit_string<blk::bit_set_op>(R, form, address, i); break;
    case 2: blk::op_bit_string<blk::bit_reset_op>(R, form, address, i); break;
    default: blk::op_bit_string<blk::bit_complement_op>(R, form, address, i); break;
    }
}

template <int B>
void check_bit_strings() {
    using T = std::conditional_t<B == 16, uint16_t, uint32_t>;
    constexpr uint16_t base_offset = 0x8000;  // the bit string's base, DS-relative
    // The base sits mid-buffer so that negative indexes stay inside. The extremes fit exactly:
    // -32768 / 16 and -65536 / 32 are both -2048, the first unit, while 32767 and 65535 fall in
    // the last. Adding wider offsets needs a larger buffer.
    constexpr size_t units = 4096, middle = units / 2;
    const int32_t offsets[] = {0,   1,   15,  16,    17,     31,    32,    33,    -1,   -15,
                               -16, -17, -32, -33,   12345,  -12345, 32767, -32768, 65535, -65536};
    alloc_engine_memory();
    uint8_t* M = engine_memory + engine_base;
    std::vector<T> hw(units);
    for (int op = 0; op < 4; ++op)
        for (int32_t i : offsets) {
            // These do not fit a signed 16-bit index: 65535 would turn into -1 and -65536 into 0,
            // both already in the list.
            if (B == 16 && (i > 32767 || i < -32768))
                continue;
            // Both copies are refilled for each case, since the previous operation may have
            // flipped a bit in them.
            for (size_t k = 0; k < units; ++k)
                hw[k] = T(0x9E3779B1u * uint32_t(k + 1) >> 3);
            std::memcpy(M + base_offset - middle * sizeof(T), hw.data(), units * sizeof(T));
            uint64_t hw_cf = hw_bit_mem<T>(op, hw.data() + middle, T(i));
            blk::block_regs R{};
            // At 16 bits -17 is stored as 0xFFEF and must be read back as signed: two words below
            // the base, bit 15, because -17 = -2 * 16 + 15.
            R.eax = uint32_t(i) & blk::width<B>::mask;
            R.cf = 1 - uint32_t(hw_cf);
            auto form = [&](uint32_t o) { return blk::ds_mem<B, false>(M, o); };
            toolkit_bit_string<B>(op, R, form, base_offset, reg<B>(R.eax));
            std::string where =
                "op " + std::to_string(op) + " " + std::to_string(B) + "-bit i=" + std::to_string(i);
            EXPECT_EQ(R.cf, uint32_t(hw_cf)) << where;
            // Comparing the whole window also catches a write to the wrong unit, and for BT any
            // write at all.
            EXPECT_EQ(std::memcmp(M + base_offset - middle * sizeof(T), hw.data(), units * sizeof(T)), 0)
                << where;
        }
}

TEST(FormLogic, BitStringsInMemoryMatchTheProcessor) {
    check_bit_strings<16>();
    check_bit_strings<32>();
}

TEST(FormLogic, ABitStringAddressWrapsLikeItsOperandForm) {
    alloc_engine_memory();
    uint8_t* M = engine_memory + engine_base;
    // With these bytes cleared, the old bit is 0, so CF must be 0 and byte 0 must become exactly
    // 0x08.
    std::memset(M, 0, 4);
    blk::block_regs R{};
    R.eax = 16 + 3;  // bit 3 of the word after DS:FFFEh, which is DS:0000h
    blk::op_bit_string<blk::bit_set_op>(R, [&](uint32_t o) { return blk::ds_mem<16, false>(M, o); },
                                        0xFFFE, blk::reg16{R.eax});
    EXPECT_EQ(M[0], 0x08);
    EXPECT_EQ(R.cf, 0u);
}

// The callback's parameters carry no caller data, so the counts live here. They must be zeroed
// before each measured operation.
int video_reads = 0, video_writes = 0;
int counting_video(int is_write, uint32_t, int, int) {
    (is_write ? video_writes : video_reads) += 1;
    return 0x5A;
}

TEST(FormLogic, BitWritesReadTheirOperandOnce) {
    alloc_engine_memory();
    set_video_callback(counting_video);
    uint8_t* M = engine_memory + engine_base;
    // Starts at 1 because BT only reads its operand.
    for (int op = 1; op < 4; ++op) {
        blk::block_regs R{};
        video_reads = video_writes = 0;
        toolkit_bit<16>(op, R, blk::routed_mem<16>{video_window_start}, 3u);
        EXPECT_EQ(video_reads, 2) << op;  // one word: two bytes
        EXPECT_EQ(video_writes, 2) << op;
        video_reads = video_writes = 0;
        // Bit 32 lies two words on, so this access is at A000:0004. Reading once for CF and again
        // for the update would count 4 reads instead of 2.
        R.eax = 0x20;
        toolkit_bit_string<16>(
            op, R, [&](uint32_t o) { return blk::seg_mem<16>(0xA000, o); }, 0, blk::reg16{R.eax});
        EXPECT_EQ(video_reads, 2) << op;
        EXPECT_EQ(video_writes, 2) << op;
    }
    (void)M;
    // The callback outlives this test, so the stub goes back in for whatever runs next.
    set_video_callback(video_window_stub);
}

// ---- BSF, BSR ---------------------------------------------------------------------

#define HW_SCAN(name)                                                                  \
    template <class T>                                                                 \
    uint64_t hw_##name(T& d, T s) {                                                    \
        uint64_t fl;                                                                   \
        asm(#name " %[s], %[d]\n\tpushfq\n\tpop %[fl]"                                 \
            : [d] "+r"(d), [fl] "=&r"(fl)                                              \
            : [s] "r"(s)                                                               \
            : "cc");                                                                   \
        return fl & ZF;                                                                \
    }
// The destination is an input as well, because its old value matters when the source is zero. Only
// ZF is kept, the one flag these instructions define.
HW_SCAN(bsf)
HW_SCAN(bsr)

template <int B>
void check_bit_scans() {
    using T = std::conditional_t<B == 16, uint16_t, uint32_t>;
    for (uint32_t s : operands)
        for (bool reverse : {false, true}) {
            // Both sides start from the same value, so for a zero source the toolkit must leave in
            // EAX what the processor leaves. At 16 bits 0x10000 is such a source. For 0x8001 BSF
            // gives 0 and BSR gives 15.
            T hw = T(0x4321);
            uint64_t hw_zf = reverse ? hw_bsr<T>(hw, T(s)) : hw_bsf<T>(hw, T(s));
            blk::block_regs R{};
            R.eax = 0x4321;
            R.ebx = s & blk::width<B>::mask;
            if (reverse)
                blk::op_bsr(R, reg<B>(R.eax), reg<B>(R.ebx));
            else
                blk::op_bsf(R, reg<B>(R.eax), reg<B>(R.ebx));
            std::string where = std::to_string(B) + "-bit s=" + std::to_string(s) + (reverse ? " BSR" : " BSF");
            EXPECT_EQ(R.eax, uint32_t(hw)) << where;
            EXPECT_EQ(R.zf ? ZF : 0, hw_zf) << where;
        }
}

TEST(FormLogic, BitScansMatchTheProcessor) {
    check_bit_scans<16>();
    check_bit_scans<32>();
}

// ---- SHLD, SHRD --------------------------------------------------------------------

#define HW_DOUBLE(name)                                                                \
    template <class T>                                                                 \
    uint64_t hw_##name(T& d, T s, uint8_t c, uint64_t flags_in) {                      \
        uint64_t fl;                                                                   \
        asm("push %[in]\n\tpopfq\n\t" #name " %%cl, %[s], %[d]\n\tpushfq\n\tpop %[fl]"  \
            : [d] "+r"(d), [fl] "=&r"(fl)                                              \
            : [s] "r"(s), "c"(c), [in] "r"(flags_in)                                    \
            : "cc");                                                                   \
        return fl & (CF | ZF | SF | OF);                                               \
    }
// The incoming flags are loaded inside the asm, right before the shift, because a count of 0
// leaves them unchanged and the result then depends on them. The variable count must be in CL.
HW_DOUBLE(shld)
HW_DOUBLE(shrd)

template <int B>
void check_double_shifts() {
    using T = std::conditional_t<B == 16, uint16_t, uint32_t>;
    for (uint32_t d : operands)
        for (uint32_t s : operands)
            for (uint32_t c = 0; c < 32; ++c)
                for (bool right : {false, true}) {
                    if (B == 16 && c > 16)
                        continue;  // undefined on the 386
                    // All four compared flags start set, so a count of 0 must keep them and other
                    // counts must clear those the result does not set. 0x202 adds bit 1, which
                    // always reads as one, and the interrupt flag.
                    uint64_t in = 0x202 | CF | ZF | SF | OF;
                    T hw = T(d);
                    uint64_t hw_flags = right ? hw_shrd<T>(hw, T(s), uint8_t(c), in)
                                              : hw_shld<T>(hw, T(s), uint8_t(c), in);
                    blk::block_regs R{};
                    R.eax = d & blk::width<B>::mask;
                    R.ebx = s & blk::width<B>::mask;
                    R.cf = R.zf = R.sf = R.of = 1;
                    if (right)
                        blk::op_shrd(R, reg<B>(R.eax), reg<B>(R.ebx), c);
                    else
                        blk::op_shld(R, reg<B>(R.eax), reg<B>(R.ebx), c);
                    std::string where = std::to_string(B) + "-bit d=" + std::to_string(d) +
                                        " s=" + std::to_string(s) + " c=" + std::to_string(c) +
                                        (right ? " SHRD" : " SHLD");
                    EXPECT_EQ(R.eax, uint32_t(hw)) << where;
                    uint64_t compare = CF | ZF | SF | OF;
                    // A 16-bit shift by 16 is compared without OF. At the other counts tested, OF
                    // has to equal what this processor produces.
                    if (B == 16 && c == 16)
                        compare &= ~OF;
                    EXPECT_EQ(flag_bits(R) & compare, hw_flags & compare) << where;
                }
}

TEST(FormLogic, DoubleShiftsMatchTheProcessor) {
    check_double_shifts<16>();
    check_double_shifts<32>();
}

// ---- LAHF, SAHF --------------------------------------------------------------------

TEST(FormLogic, LahfAndSahfMatchTheProcessor) {
    // Covers every combination of the five flags. For bits = 9, CF and ZF are set, flags is 0x243,
    // AH becomes 0x43 and EAX ends as 0x12344378.
    for (uint32_t bits = 0; bits < 32; ++bits) {
        // CF, PF, AF, ZF, SF from the five bits
        uint64_t flags = 0x202 | (bits & 1) | ((bits >> 1) & 1) << 2 | ((bits >> 2) & 1) << 4 |
                         ((bits >> 3) & 1) << 6 | ((bits >> 4) & 1) << 7;
        uint64_t ah;
        // EAX is cleared with MOV because MOV leaves the flags alone; XOR would overwrite them
        // before LAHF reads them.
        asm("push %[f]\n\tpopfq\n\tmov $0, %%eax\n\tlahf\n\tshr $8, %%eax\n\tmov %%rax, %[ah]"
            : [ah] "=r"(ah)
            : [f] "r"(flags)
            : "rax", "cc");
        blk::block_regs R{};
        R.eax = 0x12345678;
        R.cf = bits & 1, R.zf = (bits >> 3) & 1, R.sf = (bits >> 4) & 1;
        // PF and AF have their place in live_state, not in block_regs, and LAHF has to gather its
        // byte from both.
        live_state.pf = (bits >> 1) & 1, live_state.af = (bits >> 2) & 1;
        blk::op_lahf(R);
        EXPECT_EQ(R.eax, 0x12340078u | uint32_t(ah) << 8) << bits;

        uint64_t fl;
        uint64_t ah_in = uint64_t(bits * 0x2F + 0x11) & 0xFF;  // any byte
        // SAHF reads AH, hence the shift by 8. SHL disturbs the flags first, but SAHF then
        // replaces all it covers; OF is not among them and is left out of the comparison.
        asm("mov %[v], %%rax\n\tshl $8, %%rax\n\tsahf\n\tpushfq\n\tpop %[fl]"
            : [fl] "=r"(fl)
            : [v] "r"(ah_in)
            : "rax", "cc");
        R.eax = uint32_t(ah_in) << 8;
        R.of = 1;
        // Cleared so that a write would show. For bits = 5 the byte is 0xFC, with the PF and AF
        // bits both set, and the two fields must still be 0.
        live_state.pf = live_state.af = 0;
        blk::op_sahf(R);
        EXPECT_EQ(flag_bits(R) & (CF | ZF | SF), fl & (CF | ZF | SF)) << bits;
        EXPECT_EQ(R.of, 1u);  // SAHF leaves OF
        EXPECT_EQ(live_state.pf | live_state.af, 0u);  // and PF and AF, as POPF does
    }
}

}  // namespace
