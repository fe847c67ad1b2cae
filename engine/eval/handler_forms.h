// Toolkit forms the evaluation handlers use that the toolkit may not have
// yet; the toolkit's own definitions win where they exist.
#pragma once

// BT with a memory operand and a register bit offset (bit-string
// addressing): the offset register, taken as signed, selects the operand
// FORM(off + size x (offset >> log2 width)) and the bit within it.
#ifndef BT_MEM
#define BT_MEM(FORM, off, i)                                                      \
    DOVEK_INSN([&] {                                                              \
        constexpr int bits_ = decltype(FORM(0))::bits;                            \
        static_assert(bits_ == 16 || bits_ == 32, "BT_MEM takes a word or dword"); \
        const int32_t i_ = int16_t(uint16_t(blk::value_of<16>(i)));               \
        const auto m_ = FORM((off) + (bits_ / 8) * (i_ >> (bits_ == 16 ? 4 : 5)));\
        R.cf = (m_.get() >> (i_ & (bits_ - 1))) & 1;                              \
    }())
#endif
