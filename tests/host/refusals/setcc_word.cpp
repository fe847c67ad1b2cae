// SETcc writes a byte: a word operand is refused.
#include "host/block_macros.h"

#define BLOCK_LOOPS_1000 false  // what the block set generator would say

BLOCK(1000)
#ifdef REFUSED
    SETE(AX);
#else
    SETE(AL);
#endif
    RET();
END_BLOCK
