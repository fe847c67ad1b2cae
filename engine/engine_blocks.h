// The engine's translated blocks as one block set.
#pragma once

#include "host/block_table.h"

extern const block_set engine_blocks;
