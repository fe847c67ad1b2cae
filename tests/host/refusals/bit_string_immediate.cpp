// An immediate bit offset takes the plain form.
#include "host/block_macros.h"

#define BLOCK_LOOPS_1000 false  // what the block set generator would say

BLOCK(1000)
#ifdef REFUSED
    BT_MEM(W, BX, 3);
#else
    BT(W(BX), 3);
#endif
    RET();
END_BLOCK
