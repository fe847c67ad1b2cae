#include "image/image.h"

void build_command_layer(engine_image&) {}
