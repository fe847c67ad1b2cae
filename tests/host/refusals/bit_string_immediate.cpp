// An immediate bit offset takes the plain form.
#include "host/block_macros.h"

BLOCK(1000)
#ifdef REFUSED
    BT_MEM(W, BX, 3);
#else
    BT(W(BX), 3);
#endif
    RET();
END_BLOCK
