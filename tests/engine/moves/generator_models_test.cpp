// The generators against independent models: the exact capture and quiet
// sequences of an order model, and, on random playout positions of the
// rules module, the legal moves that the yields stand for.
#include <random>

#include "tests/engine/moves/move_models.h"

namespace {

using namespace moves_test;

// Random games from these seeds supply the positions. Each test loads a position into the engine,
// runs the capture generator and then the quiet one until both are exhausted, and compares the
// yields with a result computed outside the engine. The first test compares exact sequences, so
// piece order counts; the second compares sorted legal moves, so it does not. Both stop at the
// first position that fails.
const char* const seed_fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "8/P1k5/8/8/8/8/5Kp1/8 w - - 0 1",
};

// Positions along random games from the seeds, every ply.
std::vector<rules_board> playout_positions(int games_per_seed, int plies, uint32_t seed) {
    // The fixed seed gives the same positions on every run, so a failure can be repeated.
    std::mt19937 rng(seed);
    std::vector<rules_board> out;
    for (const char* fen : seed_fens)
        for (int g = 0; g < games_per_seed; ++g) {
            rules_board b = parse_fen(fen);
            for (int ply = 0; ply < plies; ++ply) {
                // Stored before the move is chosen, so the seed itself is included, and so is a
                // final position without legal moves. With 3 games of 40 plies a seed gives at
                // most 120 positions, repeats included.
                out.push_back(b);
                packed_move moves[rules_legal_capacity];
                int n = rules_generate_legal(b, moves);
                if (n <= 0)
                    break;
                rules_apply_move(b, moves[rng() % n]);
            }
        }
    return out;
}

class GeneratorModels : public MovesTest {
protected:
    // Works on the position last given to set_up. A failed run is only recorded here, so callers
    // must look at HasFailure themselves.
    generator_run drive(resume_protocol p, uint16_t entry, const std::string& what,
                        uint64_t seed) {
        drive_options o;
        o.clobber_seed = seed;
        o.check_writes = false;
        generator_run r = drive_generator(p, entry, ply0_call(), o);
        EXPECT_EQ(r.error, "") << what;
        EXPECT_TRUE(r.exhausted) << what;
        return r;
    }
};

TEST_F(GeneratorModels, SequencesFollowTheOrderModel) {
    std::mt19937 rng(7);
    std::vector<rules_board> positions = playout_positions(3, 40, 11);
    for (size_t i = 0; i < positions.size(); ++i) {
        const rules_board& b = positions[i];
        std::string what = fen_of(b);
        set_up(b);
        model_position p = model_of(b);
        // Equal counters keep the slot order; hand-set ones sort it.
        bool hand_set = i % 2 == 1;
        std::vector<uint16_t> counters(p.order.size(), 0);
        if (hand_set)
            for (uint16_t& c : counters)
                c = uint16_t(rng() % 4);
        uint16_t first = p.white ? white_first_slot : black_first_slot;
        // The engine's word is twice the model's counter, 3 becoming 6, which leaves the ranking
        // unchanged.
        for (size_t k = 0; k < counters.size(); ++k)
            set_ds_word(uint16_t(piece_order_counters + first + 2 * k), uint16_t(2 * counters[k]));
        // Must run after the counters are written and before the generators, which are compared
        // with the order sorted here.
        ASSERT_EQ(call_routine(reorder_piece_lists, ply0_call()).outcome, 0);
        sort_order(p, counters);

        std::vector<plain_move> captures =
            plain_moves(drive(resume_protocol::captures, generate_captures, what, i + 1));
        EXPECT_EQ(text_of(captures), text_of(model_captures(p))) << what;
        std::vector<plain_move> quiet =
            plain_moves(drive(resume_protocol::quiet, generate_quiet_moves, what, i + 1));
        EXPECT_EQ(text_of(quiet), text_of(model_quiet(p))) << what << (hand_set ? " sorted" : "");
        if (HasFailure())
            return;
    }
}

TEST_F(GeneratorModels, YieldsFilteredForLegalityAreTheLegalMoves) {
    std::vector<rules_board> positions = playout_positions(4, 60, 23);
    for (size_t i = 0; i < positions.size(); ++i) {
        const rules_board& b = positions[i];
        std::string what = fen_of(b);
        set_up(b);
        std::vector<plain_move> yields =
            plain_moves(drive(resume_protocol::captures, generate_captures, what, 100 + i));
        std::vector<plain_move> quiet =
            plain_moves(drive(resume_protocol::quiet, generate_quiet_moves, what, 200 + i));
        yields.insert(yields.end(), quiet.begin(), quiet.end());
        bool check = in_check(b);
        std::vector<uint32_t> legal;
        for (const plain_move& m : yields) {
            if (m.flags == 0x01 && check)
                continue;  // the callers drop castling in check
            // One yield can stand for several moves, as a promotion does for its four pieces.
            for (packed_move pm : rules_moves_of(b, m))
                if (leaves_king_safe(b, pm))
                    legal.push_back(pm.value());
        }
        // Duplicates are kept, so a move yielded twice fails the comparison just as a missing one
        // does.
        std::sort(legal.begin(), legal.end());
        EXPECT_EQ(legal, rules_legal_values(b)) << what;
        if (HasFailure())
            return;
    }
}

}  // namespace
