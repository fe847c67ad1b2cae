#include "image/image.h"

void build_hash_state(engine_image&) {}
