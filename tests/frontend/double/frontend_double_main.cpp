// The front end on the engine double (or on no blocks at all).
#include "host/block_table.h"
#include "tests/frontend/double/engine_double.h"
#include "uci/frontend.h"

extern const block_set double_blocks;

static const block_set no_blocks = {nullptr, nullptr, 0, nullptr, nullptr, 0};

int main(int argc, char** argv) {
    set_block_set(engine_double::script_has("noblocks") ? &no_blocks : &double_blocks);
    return frontend_main(argc, argv);
}
