// Placeholder entry until the front end lands: answers nothing but keeps
// the build whole.
#include "engine/engine_blocks.h"
#include "host/block_table.h"
#include "uci/services.h"

int main(int, char** argv) {
    init_exe_dir(argv[0]);
    set_block_set(&engine_blocks);
    return 0;
}
