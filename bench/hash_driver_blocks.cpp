// A driver that uses the transposition table the way the node search does:
// down a line of eight plies each node puts its key into position_key,
// probes through CALL [0F22h] and leaves its entry open; back up the line
// each node whose probe left a slot stores its result through CALL [0F24h].
// The keys come from a linear congruential stream (mostly misses, claims
// and replacements) or from a pool of 64 keys (mostly hits and
// repetitions).
#include "bench/hash_driver.h"
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;
using namespace hash_driver;

namespace {
constexpr uint16_t line_plies = 8;
}  // namespace

// Runs [rounds_left] lines.
BLOCK(2000, 2002, 2013, 2020, 2030, 2041, 2060, 2070, 2073)
    XOR(BP, BP);
LOOP_HEAD(2002)
    CMP(W(key_source), 0);
    JNE(2013);
    MOV(EAX, D(stream_state));
    IMUL3(EAX, EAX, 0x41C64E6D);
    ADD(EAX, 12345);
    MOV(D(stream_state), EAX);
    JMP(2020);
LABEL(2013)
    MOV(BX, W(pool_index));
    INC(BX);
    AND(BX, 63);
    MOV(W(pool_index), BX);
    SHL(BX, 2);
    MOV(EAX, D(BX + key_pool));
LABEL(2020)
    MOV(D_SS(BP + position_key), EAX);
    MOV(AX, BP);
    SHR(AX, 2);
    NEG(AL);
    ADD(AL, line_plies);  // depth: 8 at the root down to 1
    MOV(B_SS(BP + ply_depth), AL);
    MOV(CH, white_to_move);
    TEST(BP, 4);
    JE(2030);
    MOV(CH, black_to_move);
LABEL(2030)
    CALL_IND(W(hash_access_vectors + 2), 2041);
    ADD(BP, 4);
    CMP(BP, 4 * line_plies);
    JB(2002);
    SUB(BP, 4);
LOOP_HEAD(2060)
    MOV(BX, W_SS(BP + ply_hash_segment));
    OR(BX, BX);
    JE(2073);
    MOV(AX, W_SS(BP + position_key));
    AND(AX, 0xFFF8);
    MOV(ECX, 0x09000000);  // exact, with a move
    MOV(SI, 0x228);
    MOV(DI, 0x268);
    CALL_IND(W(hash_access_vectors + 4), 2070);
    AND(AL, 0xF8);
LABEL(2073)
    SUB(BP, 4);
    JAE(2060);
    XOR(BP, BP);
    DEC(W(rounds_left));
    JNE(2002);
    RET();
END_BLOCK
