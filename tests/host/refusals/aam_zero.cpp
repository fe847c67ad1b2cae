// AAM 0 divides by zero on the 386: refused.
#include "host/block_macros.h"

BLOCK(1000)
#ifdef REFUSED
    AAM(0);
#else
    AAM(10);
#endif
    RET();
END_BLOCK
