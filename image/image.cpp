/*
 * Stores and reads little-endian values in the image's data segment and keeps the list of claimed
 * ranges; the writers do not consult that list, so a claim guards only against other claims.
 */
#include "image/image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void require(bool condition, const std::string& what) {
    if (!condition) {
        std::fprintf(stderr, "imagegen: %s\n", what.c_str());
        std::exit(1);
    }
}

void engine_image::claim(uint32_t start, uint32_t end, const std::string& name) {
    require(start < end && end <= memory.size(), name + ": outside the image");
    // Ends are exclusive, so neighbours may touch: after [0, 500h), a claim from 500h passes and
    // one from 4FFh stops the program.
    for (const region& r : regions)
        require(end <= r.start || start >= r.end, name + " overlaps " + r.name);
    regions.push_back({start, end, name});
}

void engine_image::word(uint16_t offset, uint16_t v) {
    ds()[offset] = uint8_t(v);
    ds()[offset + 1] = uint8_t(v >> 8);
}

void engine_image::dword(uint16_t offset, uint32_t v) {
    word(offset, uint16_t(v));
    // The cast wraps at 64 KB: a dword at FFFEh has its high word at offset 0.
    word(uint16_t(offset + 2), uint16_t(v >> 16));
}

uint16_t engine_image::read_word(uint16_t offset) const {
    const uint8_t* p = ds() + offset;
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t engine_image::read_dword(uint16_t offset) const {
    // Widened before the shift, so a high word of 8000h or more stays unsigned.
    return read_word(offset) | uint32_t(read_word(uint16_t(offset + 2))) << 16;
}
