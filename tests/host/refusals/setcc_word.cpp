// SETcc writes a byte: a word operand is refused.
#include "host/block_macros.h"

BLOCK(1000)
#ifdef REFUSED
    SETE(AX);
#else
    SETE(AL);
#endif
    RET();
END_BLOCK
