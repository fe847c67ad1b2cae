/*
 * Repoints the move and evaluation dispatch tables in engine memory at the test handlers. The
 * tables are part of the loaded memory, so a fresh load needs install_model_handlers again; a
 * build with DOVEK3_PRODUCT_HANDLERS leaves them untouched.
 */
#include "tests/support/movegen_models.h"

#include "engine/layout.h"
#include "host/memory.h"

namespace movegen_model {

perft_hook_fn perft_hook = nullptr;

bool model_handlers_in_use() {
#ifdef DOVEK3_PRODUCT_HANDLERS
    return false;
#else
    return true;
#endif
}

void install_model_handlers() {
    using namespace layout;
    if (!model_handlers_in_use())
        return;
    for (int code = 0x10; code <= 0x2E; code += 2) {
        bool white = code < 0x20;
        // Bits 1 to 3 hold the kind: 24h gives (24h & 0Eh) >> 1 = 2, a black pawn whose put
        // handler is model_promote_black.
        int kind = (code & 0x0E) >> 1;
        uint16_t take = model_piece, put = model_piece, capture = model_piece;
        if (kind <= 2) {
            take = capture = model_pawn;
            put = kind == 2 ? (white ? model_promote_white : model_promote_black)
                            : (white ? model_put_pawn_white : model_put_pawn_black);
        } else if (kind == 5) {
            take = put = capture = model_rook;
        } else if (kind == 7) {
            take = put = model_king;  // kings are never captured
        }
        set_ds_word(uint16_t(take_away_dispatch + code), take);
        set_ds_word(uint16_t(put_dispatch + code), put);
        set_ds_word(uint16_t(capture_handler_dispatch + code), capture);
    }
    for (int n = 0; n < 256; ++n)
        set_ds_word(uint16_t(eval_routine_table + 2 * n), model_routine_for(uint8_t(n)));
}

}  // namespace movegen_model
