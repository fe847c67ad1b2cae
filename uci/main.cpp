// The engine program: the front end on the engine's own blocks.
#include "engine/engine_blocks.h"
#include "host/block_table.h"
#include "uci/frontend.h"

int main(int argc, char** argv) {
    set_block_set(&engine_blocks);
    return frontend_main(argc, argv);
}
