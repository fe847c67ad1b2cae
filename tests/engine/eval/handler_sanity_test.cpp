// Static sanity of the score base of ply 0 (the preparation's tables with
// the handlers): ordered pairs of positions, Black to move, so that the
// base is White's side of the balance.
#include "tests/engine/eval/eval_fixture.h"
#include "tests/engine/eval/handler_run.h"

namespace handler_test {
namespace {

using namespace layout;

class Sanity : public eval_test::EvalTest {
protected:
    bool zero_term_handlers() const override { return false; }

    // The base of a position; the castling byte the king handlers read at
    // the root sum holds the rights the placement allows.
    int base_of(const char* fen) {
            board_test::position p = board_test::parse_fen(fen);
        uint8_t ch = ch_of(set_up(p));
        ds8(0x1A9A) = board_test::castling_model(p);
        ds8(0x1AAA) = board_test::castling_model(p);
        routine_call in;
        in.ecx = uint32_t(ch) << 8;
        routine_result r = call_routine(prepare_eval_tables, in);
        EXPECT_EQ(r.outcome, 0) << r.error;
        return int(ds16(ply_score_base)) - 0x8000;
    }
};

TEST_F(Sanity, OrderedPairs) {
    struct pair {
        const char* what;
        const char* better;
        const char* worse;
    } pairs[] = {
        {"a pawn more", "r3k2r/ppp2ppp/2n5/8/3P4/2N5/PPP2PPP/R3K2R b", "r3k2r/ppp2ppp/2n5/8/8/2N5/PPP2PPP/R3K2R b"},
        {"a knight more", "r3k2r/ppp2ppp/8/8/8/2N5/PPP2PPP/R3K2R b", "r3k2r/ppp2ppp/8/8/8/8/PPP2PPP/R3K2R b"},
        {"a rook more", "4k3/ppp2ppp/8/8/8/8/PPP2PPP/R3K2R b", "4k3/ppp2ppp/8/8/8/8/PPP2PPP/4K2R b"},
        {"a queen more", "4k3/ppp2ppp/8/8/8/8/PPP2PPP/3QK3 b", "4k3/ppp2ppp/8/8/8/8/PPP2PPP/4K3 b"},
        {"Nd5 above Na3", "r1bqkb1r/pp3ppp/2n5/2pNp3/4P3/8/PPPP1PPP/R1BQKB1R b",
         "r1bqkb1r/pp3ppp/2n5/2p1p3/4P3/N7/PPPP1PPP/R1BQKB1R b"},
        {"a castled king above one on e1", "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2Q1RK1 b",
         "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QK2R b"},
        {"a passed pawn on the sixth above one on the fourth", "6k1/5ppp/1P6/8/8/8/5PPP/6K1 b",
         "6k1/5ppp/8/8/1P6/8/5PPP/6K1 b"},
    };
    for (const pair& p : pairs) {
        int better = base_of(p.better), worse = base_of(p.worse);
        EXPECT_GT(better, worse) << p.what << ": " << better << " against " << worse;
    }
}

}  // namespace
}  // namespace handler_test
