// A test-only evaluation routine that every make_move of the search jumps
// into: it hands the move to the test's trace and ends as the routines do.
#include "block_keys.h"
#include "tests/engine/search/positions/search_trace.h"
#include "host/block_macros.h"

BLOCK(E800)
    search_trace::on_make(R);
    JMP_OUT(8D08);  // store_eval_and_test_check
END_BLOCK
