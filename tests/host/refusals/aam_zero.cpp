// AAM 0 divides by zero on the 386: refused.
#include "host/block_macros.h"

#define BLOCK_LOOPS_1000 false  // what the block set generator would say

BLOCK(1000)
#ifdef REFUSED
    AAM(0);
#else
    AAM(10);
#endif
    RET();
END_BLOCK
