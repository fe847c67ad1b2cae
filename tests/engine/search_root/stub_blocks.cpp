// The stand-in blocks of search_stub (stubs.h) and their hooks.
#include <algorithm>
#include <map>

#include "block_keys.h"
#include "engine/layout.h"
#include "tests/engine/search_root/stubs.h"
#include "host/block_macros.h"

namespace search_stub {

uint16_t jump_to = 0;

namespace {
std::map<uint16_t, hook>& hooks() {
    static std::map<uint16_t, hook> h;
    return h;
}
std::vector<uint16_t>& entered() {
    static std::vector<uint16_t> v;
    return v;
}
// Routines whose default answer is "nothing" (CF = 1).
bool answers_carry(uint16_t ip) {
    static const uint16_t carry[] = {0x8590, 0x859D, 0x8564, 0x84FC, 0x8509, 0x803F, 0x8319,
                                     0x86B8, 0x8BCA, 0x8276, 0x8E90, 0x8F68, 0xABBC};
    return std::find(std::begin(carry), std::end(carry), ip) != std::end(carry);
}
}  // namespace

void set(uint16_t ip, hook h) { hooks()[ip] = std::move(h); }
void reset() {
    hooks().clear();
    entered().clear();
    jump_to = 0;
}
const std::vector<uint16_t>& log() { return entered(); }
size_t count(uint16_t ip) { return size_t(std::count(entered().begin(), entered().end(), ip)); }

void run(uint16_t ip) {
    entered().push_back(ip);
    jump_to = 0;
    auto it = hooks().find(ip);
    if (it != hooks().end() && it->second) {
        it->second();
        return;
    }
    if (answers_carry(ip))
        live_state.cf = 1;
    if (ip == 0xD323)  // no threshold passed
        live_state.cf = 0;
    if (ip == 0xABBC)  // a probe miss
        live_state.esi = (live_state.esi & 0xFFFF0000u) | 0x200,
        live_state.edi = (live_state.edi & 0xFFFF0000u) | 0x200;
}

}  // namespace search_stub

// A stand-in's body: its hook, then RET, or a jump to jump_to.
#define STUB_BODY(a)                        \
    FLUSH_COUNT();                          \
    R.store();                              \
    search_stub::run(0x##a);                \
    R.load();                               \
    if (search_stub::jump_to) {             \
        ctx->ip = search_stub::jump_to;     \
        LEAVE(status_continue);             \
    }                                       \
    RET();

// Piece lists and order, position memory, table and game history, the
// legal move list and its decoding, the reports, the clock and the poll,
// the board export.
BLOCK(7BA1) STUB_BODY(7BA1) END_BLOCK
BLOCK(7C8D) STUB_BODY(7C8D) END_BLOCK
BLOCK(7F45) STUB_BODY(7F45) END_BLOCK
BLOCK(7F52) STUB_BODY(7F52) END_BLOCK
BLOCK(7F76) STUB_BODY(7F76) END_BLOCK
BLOCK(9490) STUB_BODY(9490) END_BLOCK
BLOCK(9DE6) STUB_BODY(9DE6) END_BLOCK
BLOCK(AFE3) STUB_BODY(AFE3) END_BLOCK
BLOCK(CD57) STUB_BODY(CD57) END_BLOCK
BLOCK(CE3A) STUB_BODY(CE3A) END_BLOCK
BLOCK(CED6) STUB_BODY(CED6) END_BLOCK
BLOCK(CFCF) STUB_BODY(CFCF) END_BLOCK
BLOCK(D126) STUB_BODY(D126) END_BLOCK
BLOCK(D291) STUB_BODY(D291) END_BLOCK
BLOCK(D2AD) STUB_BODY(D2AD) END_BLOCK
BLOCK(D323) STUB_BODY(D323) END_BLOCK
// Make and unmake, the legality and attack tests, validation, generators.
BLOCK(8276) STUB_BODY(8276) END_BLOCK
BLOCK(8319) STUB_BODY(8319) END_BLOCK
BLOCK(84FC) STUB_BODY(84FC) END_BLOCK
BLOCK(8509) STUB_BODY(8509) END_BLOCK
BLOCK(8564) STUB_BODY(8564) END_BLOCK
BLOCK(8590) STUB_BODY(8590) END_BLOCK
BLOCK(859D) STUB_BODY(859D) END_BLOCK
BLOCK(86B8) STUB_BODY(86B8) END_BLOCK
BLOCK(8BCA) STUB_BODY(8BCA) END_BLOCK
BLOCK(8C64) STUB_BODY(8C64) END_BLOCK
BLOCK(8C9C) STUB_BODY(8C9C) END_BLOCK
BLOCK(8E90) STUB_BODY(8E90) END_BLOCK
BLOCK(8F68) STUB_BODY(8F68) END_BLOCK
BLOCK(91D8) STUB_BODY(91D8) END_BLOCK
BLOCK(9390) STUB_BODY(9390) END_BLOCK
// The node search's move step and null-move return.
BLOCK(9F0C) STUB_BODY(9F0C) END_BLOCK
BLOCK(A154) STUB_BODY(A154) END_BLOCK
// The table's routines behind hash_access_vectors (16-bit set).
BLOCK(AB90) STUB_BODY(AB90) END_BLOCK
BLOCK(ABBC) STUB_BODY(ABBC) END_BLOCK
BLOCK(ACC4) STUB_BODY(ACC4) END_BLOCK
BLOCK(B4A8) STUB_BODY(B4A8) END_BLOCK
BLOCK(B4B5) STUB_BODY(B4B5) END_BLOCK
