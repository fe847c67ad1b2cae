// The preparation with the evaluation handlers that the image names: the
// score base from each handler's term, the file masks restored, the king
// squares.
#include "tests/engine/eval/handler_sum_check.h"

namespace eval_test {
namespace {

class WithHandlers : public EvalTest {
protected:
    bool zero_term_handlers() const override { return false; }
};

TEST_F(WithHandlers, ScoreBaseMasksAndKingSquares) {
    ASSERT_TRUE(image_has_handlers());
    for (const char* fen : handler_sum_positions)
        check_score_base_with_handlers(set_up_fen(fen), fen);
}

}  // namespace
}  // namespace eval_test
