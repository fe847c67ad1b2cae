// The engine addresses at which the generators, make and unmake and the
// legal move list can be entered from the host: main entries, dispatch
// targets, resume IPs and return addresses are keys of the block set, and
// every near CALL target is a block's main entry; on the product image
// make_move runs through the evaluation's handlers and routine.
#include "tests/engine/moves/moves_fixture.h"

namespace {

using namespace moves_test;

const uint16_t entry_keys[] = {
    // generate_captures: entries, sections, resume IPs
    0x803F, 0x8043, 0x7FE9, 0x7FFC, 0x8014, 0x8027, 0x8054, 0x80C4, 0x8113, 0x8162, 0x8245,
    0x7FEE, 0x8001, 0x8006, 0x8019, 0x802C, 0x8031, 0x8059, 0x805E, 0x8063, 0x8068, 0x806D,
    0x8072, 0x8077, 0x80D3, 0x80E2, 0x80F1, 0x8122, 0x8131, 0x8140, 0x8171, 0x8180, 0x818F,
    0x819E, 0x81AD, 0x81BC, 0x81CB, 0x824A, 0x824F, 0x8254, 0x8259, 0x825E, 0x8263, 0x8268,
    0x826D, 0x8274,
    // generate_en_passant
    0x8276, 0x828E, 0x828C,
    // generate_quiet_moves, with the returns from square_attacked_by_opponent
    0x8319, 0x831F, 0x833D, 0x82C1, 0x82DF, 0x82ED, 0x830B, 0x833F, 0x83A7, 0x83D8, 0x8427,
    0x82CF, 0x82FB, 0x834C, 0x8359, 0x8366, 0x8373, 0x8380, 0x838D, 0x839A, 0x83A9, 0x83B4,
    0x83BF, 0x83CA, 0x83DA, 0x83E5, 0x83F0, 0x83FB, 0x8457, 0x848B, 0x8498, 0x84A5, 0x84B2,
    0x84BF, 0x84CC, 0x84D9, 0x84E6, 0x844B, 0x847F,
    // generate_king_steps
    0x8BCA, 0x8BD6, 0x8BDB, 0x8BE0, 0x8BE5, 0x8BEA, 0x8BEF, 0x8BF4, 0x8BF9,
    // make_move, unmake_move
    0x91D8, 0x91EF, 0x91FA, 0x9207, 0x9244, 0x9255, 0x926A, 0x9273, 0x928E, 0x9293, 0x92BB,
    0x92BD, 0x92EE, 0x9301, 0x930C, 0x9320, 0x9330, 0x933B, 0x934F, 0x9352, 0x9384, 0x9389,
    0x9390,
    // the legal move list
    0x9490, 0x9493, 0x9496, 0x9499, 0x949C, 0x949F, 0x94A2, 0x94A8, 0x94AB, 0x94B0, 0x94B8,
    0x94BA, 0x94BD, 0x94C6, 0x94CE, 0x94D1, 0x94D5, 0x94E4, 0x94E8, 0x9517, 0x9521, 0x9DE6,
    0x9DEE, 0x9DF1,
};

// Reached by near CALLs: the main entries of their blocks.
const uint16_t call_targets[] = {0x803F, 0x8276, 0x8319, 0x8BCA, 0x91D8, 0x9255, 0x9390,
                                 0x9490, 0x94D1, 0x9DE6, 0x9DEE};

TEST(MoveKeys, EveryEntryIsAKeyAndEveryCallTargetAMainEntry) {
    std::vector<std::string> problems = validate_block_set(movegen_test_blocks);
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    set_block_set(&movegen_test_blocks);
    build_block_table();
    uint32_t v;
    for (uint16_t ip : entry_keys)
        EXPECT_TRUE(block_lookup(0x578D0000u | ip, &v)) << std::hex << ip;
    for (uint16_t ip : call_targets) {
        ASSERT_TRUE(block_lookup(0x578D0000u | ip, &v)) << std::hex << ip;
        EXPECT_EQ(v & 0xFFFF, 0u) << std::hex << ip;
    }
}

TEST(MoveKeys, TheProductImageMakesAMoveThroughTheEvaluation) {
    set_block_set(&movegen_test_blocks);
    ASSERT_TRUE(harness_load_built_image());
    reset_host_settings(true);
    ASSERT_TRUE(set_up_position(rules_start_board())) << engine_error;
    prepare_ply0(0x8000);
    routine_call in = ply0_call();
    in.esi = pointer_of(12), in.edi = pointer_of(28);  // e2-e4
    in.ecx |= 0x41;
    const uint16_t routine = ds16(ply_eval_routine);
    uint32_t v;
    ASSERT_TRUE(block_lookup(0x578D0000u | remove_pawn_white, &v));
    ASSERT_TRUE(block_lookup(0x578D0000u | routine, &v)) << std::hex << routine;
    routine_result r = call_routine(make_move, in);
    EXPECT_EQ(r.outcome, 0) << r.error;
}

}  // namespace
