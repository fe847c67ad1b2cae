// The positions of the game played so far, entered into the freshly
// cleared transposition table as open entries before a search.
#include "block_keys.h"
#include "engine/layout.h"
#include "host/block_macros.h"

using namespace layout;

// enter_game_history_in_hash: from the current position backwards, each
// game key probed at ply 0, until a position reached by a move with flags
// or the start position; CH follows the side to move of each position.
BLOCK(AFE3, AFF0, AFFE, B00F)
    PUSH(CX);
    AT(AFE4) PUSHD(D(position_key));
    AT(AFE9) MOV(BX, W(game_ply));
    AT(AFED) SHL(BX, 2);
LOOP_HEAD(AFF0)
    MOV(EAX, D(BX + game_keys));
    AT(AFF5) MOV(D(position_key), EAX);
    AT(AFF9) PUSH(BX);
    AT(AFFA) CALL_IND(W(hash_access_vectors + 2), AFFE);  // probe
    POP(BX);
    AT(AFFF) MOV(CL, B(BX + recorded_move_flags));
    AT(B003) OR(CL, CL);
    AT(B005) JNE(B00F);
    AT(B007) XOR(CH, 0x30);
    AT(B00A) SUB(BX, 4);
    AT(B00D) JNS(AFF0);
LABEL(B00F)
    POPD(D(position_key));
    AT(B014) POP(CX);
    AT(B015) RET();
END_BLOCK
