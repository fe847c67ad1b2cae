// A memory bit base with a register offset addresses a bit string: the plain
// forms refuse it, the _MEM forms take it.
#include "host/block_macros.h"

#define BLOCK_LOOPS_1000 false  // what the block set generator would say

BLOCK(1000)
#ifdef REFUSED
    BTS(W(BX + 0x0F34), AX);
#else
    BTS_MEM(W, BX + 0x0F34, AX);
    BTS(W(BX + 0x0F34), 3);
#endif
    RET();
END_BLOCK
