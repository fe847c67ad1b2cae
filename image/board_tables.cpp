#include "image/image.h"

void build_board_tables(engine_image&) {}
