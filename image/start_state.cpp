#include "image/image.h"

void build_start_state(engine_image&) {}
