// Handlers taken in pairs: a put followed by the take-away of the same
// piece on the same square, the white and black twins on colour-flipped
// positions, and the promotion entries against the piece handlers.
#include "tests/engine/eval/handler_run.h"

namespace handler_test {
namespace {

// Build the positions for the put and take-away test and for the colour-flip test, which turn each
// piece on the board into handler calls with random flags. Kings go down first, while the board is
// empty. The position need not be legal: the kings may stand side by side.
std::string random_board(std::mt19937& rng) {
    // Kings, up to eight pawns a side on ranks 2-7, up to two pieces of
    // each kind.
    char board[64];
    std::fill(board, board + 64, '.');
    auto drop = [&](char p, int lo, int hi) {
        // The limit keeps a crowded range from looping for ever; after 100 occupied draws the
        // piece is left out without notice.
        for (int tries = 0; tries < 100; ++tries) {
            int s = lo + int(rng() % uint32_t(hi - lo + 1));
            if (board[s] == '.') {
                board[s] = p;
                return;
            }
        }
    };
    drop('K', 0, 63);
    drop('k', 0, 63);
    for (char p : {'P', 'p'})
        for (int n = int(rng() % 9); n > 0; --n)
            drop(p, 8, 55);
    for (char p : {'N', 'B', 'R', 'Q', 'n', 'b', 'r', 'q'})
        for (int n = int(rng() % 3); n > 0; --n)
            drop(p, 0, 63);
    return fen_placement_of(board);
}

// The other square of a castling king: two files away on its rank.
uint16_t beside(uint16_t s) { return ptr(rank_of(s), file_of(s) < 4 ? file_of(s) + 2 : file_of(s) - 2); }

uint8_t random_flags(std::mt19937& rng) {
    // The values reach the branches on CL: 01h is a castling king, 41h doubles the pawn's
    // take-away bonus, 22h or 1Ah stand for a captured piece, and C1h has bit 7 set, which closes
    // the pawn's capture terms. The elements are single bytes, so sizeof gives their count.
    const uint8_t flags[] = {0x00, 0x01, 0x30, 0x40, 0x41, 0x22, 0x2A, 0x12, 0x1A, 0xC1};
    return flags[rng() % sizeof flags];
}

TEST(EvalHandlerPairs, PutThenTakeAwayGiveTheSameTerm) {
    std::mt19937 rng(21);
    for (int b = 0; b < 80; ++b) {
        memory m = handler_memory(rng(), b % 2 == 1);
        std::string placement = random_board(rng);
        place(m, placement);
        m.b(0x129A) = uint8_t(rng());
        load(m);
        SCOPED_TRACE(placement);
        for (int r = 0; r < 8; ++r)
            for (int f = 0; f < 8; ++f) {
                uint16_t s = ptr(r, f);
                uint8_t code = ds8(s);
                if (!code)
                    continue;
                call_state st;
                st.cl = random_flags(rng);
                st.ch = rng() % 2 ? 0xA0 : 0x90;
                st.si = kind_of(code) == king_kind && st.cl == 0x01 ? beside(s) : ptr(0, 0);
                st.ecx_high = rng() & 0xFFFF;
                // The range runs from the byte before White's pawn masks past the end of the rook
                // masks. masks keeps the state that matches the board; without, copied after
                // prepare_masks, is where the put starts and what the take-away must restore.
                std::vector<uint8_t> masks(engine_memory + segment_base + 0x0F33,
                                           engine_memory + segment_base + 0x0F5A);
                prepare_masks(code, s, true);
                std::vector<uint8_t> without(engine_memory + segment_base + 0x0F33,
                                             engine_memory + segment_base + 0x0F5A);
                routine_call in = handler_registers(rng, code, s, st);
                handler_call put = run_handler(entry_of(code, true), in);
                ASSERT_EQ(put.out.outcome, 0) << put.out.error;
                routine_call again = in;
                // Fresh noise in EAX would expose a result that depends on its old value. EDX
                // carries on from the put, so the same key is folded in twice and has to cancel
                // back to the starting value.
                again.eax = rng();
                again.edx = put.out.cpu.edx;
                handler_call take = run_handler(entry_of(code, false), again);
                ASSERT_EQ(take.out.outcome, 0) << take.out.error;
                // The one term a take-away has and a put lacks, as in model_pawn.
                int shelter = 0;
                if (kind_of(code) == pawn_kind && (ds8(code < 0x20 ? 0x0F5C : 0x0F5D) >> f & 1))
                    shelter = st.cl == 0x41 ? 0x40 : 0x20;
                EXPECT_EQ(term_of(take), uint16_t(term_of(put) + shelter))
                    << std::hex << "code " << int(code) << " at " << s << " CL " << int(st.cl);
                EXPECT_EQ(take.out.cpu.edx, in.edx);
                for (size_t i = 0; i < without.size(); ++i)
                    ASSERT_EQ(ds8(uint16_t(0x0F33 + i)), without[i]) << "mask byte " << i;
                // The board still holds the piece, so its mask bits must be back before the next
                // square is tried.
                for (size_t i = 0; i < masks.size(); ++i)
                    ds8(uint16_t(0x0F33 + i)) = masks[i];
            }
    }
}

// The flags of the same move with the colours exchanged.
uint8_t flipped_flags(uint8_t cl) {
    // Only 10h and 20h count as a colour: 22h becomes 12h and 1Ah becomes 2Ah, while 30h, 41h and
    // C1h stay as they are.
    uint8_t colour = cl & 0x30;
    return colour == 0x10 || colour == 0x20 ? uint8_t(cl ^ 0x30) : cl;
}

TEST(EvalHandlerPairs, BlackTwinsOnTheFlippedPositionGiveTheWhiteTerms) {
    std::mt19937 rng(31);
    const uint16_t bp = 0x0020, castling_byte = uint16_t(bp + 0x129A);
    int compared = 0;
    for (int b = 0; b < 80; ++b) {
        memory m = handler_memory(rng(), false);
        std::string placement = random_board(rng);
        place(m, placement);
        m.b(castling_byte) = uint8_t(rng());
        memory n = flipped(m, castling_byte);
        SCOPED_TRACE(placement);
        // What the second pass needs to repeat a call. Flags and direction are drawn once and
        // stored, so both colours get the same ones, and the first pass must finish before the
        // flipped memory is loaded.
        struct call {
            uint8_t code;
            uint16_t s;
            bool put;
            call_state st;
            uint16_t term;
        };
        std::vector<call> calls;
        load(m);
        for (int r = 0; r < 8; ++r)
            for (int f = 0; f < 8; ++f) {
                uint16_t s = ptr(r, f);
                uint8_t code = ds8(s);
                if (!code)
                    continue;
                call c{code, s, rng() % 2 == 0, {}, 0};
                c.st.cl = random_flags(rng);
                c.st.ch = rng() % 2 ? 0xA0 : 0x90;
                c.st.bp = bp;
                c.st.si = kind_of(code) == king_kind && c.st.cl == 0x01 ? beside(s) : ptr(0, 0);
                c.st.ecx_high = rng() & 0xFFFF;
                handler_call h = check_entry(rng, code, s, c.put, c.st);
                c.term = term_of(h);
                calls.push_back(c);
                // The handler changed the masks, so they are reset for the next call.
                for (uint16_t o = 0x0F33; o < 0x0F5A; ++o)
                    ds8(o) = m.b(o);
            }
        load(n);
        for (const call& c : calls) {
            call_state st = c.st;
            // The captured colour in CL is exchanged, CH swaps A0h and 90h, and both squares are
            // mirrored, so the twin gets the same move from the other side.
            st.cl = flipped_flags(c.st.cl);
            st.ch = uint8_t(c.st.ch ^ 0x30);
            st.si = mirror(c.st.si);
            uint16_t s = mirror(c.s);
            uint8_t code = ds8(s);
            handler_call h = check_entry(rng, code, s, c.put, st);
            for (uint16_t o = 0x0F33; o < 0x0F5A; ++o)
                ds8(o) = n.b(o);
            int difference = 0;
            if (kind_of(code) == rook_kind) {
                // The black rook: its half-open test shifts like White's,
                // and a marked file is worth 32, not 24.
                bool white_original = c.code < 0x20;
                int f = file_of(c.s);
                uint8_t own = m.b(uint16_t((white_original ? 0x0F34 : 0x0F3E) + f));
                uint8_t enemy = m.b(uint16_t((white_original ? 0x0F3E : 0x0F34) + f));
                // With no own pawn but an enemy one, the guard shift that does not turn with the
                // colour can change the 40 point term, so such calls are neither compared nor
                // counted.
                if (!own && enemy)
                    continue;
                // Repeats the routes to the open terms in model_rook: no own pawn on the file, or
                // a lone one that an enemy pawn attacks. Own pawns on several rows rule them out.
                bool open_terms = !own || [&] {
                    uint16_t w = m.w(uint16_t(0x4B34 + own));
                    if ((w >> 8) != (w & 0xFF))
                        return false;
                    uint8_t a = uint8_t(m.b(uint16_t((white_original ? 0x0F3E : 0x0F34) + f - 1)) |
                                        m.b(uint16_t((white_original ? 0x0F3E : 0x0F34) + f + 1)));
                    a = white_original ? uint8_t(a >> 1) : uint8_t(a << 1);
                    return (own & a) != 0;
                }();
                bool marked = m.b(white_original ? 0x0F61 : 0x0F60) >> f & 1;
                // A white original is worth 24 and its black twin 32, hence 8 more; the other way
                // round the twin gets 8 less.
                if (open_terms && marked)
                    difference = white_original ? 8 : -8;
            }
            EXPECT_EQ(term_of(h), uint16_t(c.term + difference))
                << std::hex << "code " << int(c.code) << " at " << c.s << (c.put ? " put" : " take-away")
                << " CL " << int(c.st.cl);
            ++compared;
        }
    }
    // Keeps the test from passing on too few comparisons. The boards average about 18 pieces, so
    // 80 of them give some 1440 calls before the rook cases are left out.
    EXPECT_GT(compared, 1000);
}

struct promotion_case {
    uint8_t choice;  // 00h queen, 01h rook, 40h bishop, 41h knight
    uint8_t white_code, black_code;
};
const promotion_case promotions[] = {
    {0x00, 0x1C, 0x2C}, {0x01, 0x1A, 0x2A}, {0x40, 0x18, 0x28}, {0x41, 0x16, 0x26}};

// A promotion is modelled as a put, which decides how the rook's file mask changes; the queen
// alone has an extra term for it.
model_result promoted_model(uint8_t code, uint16_t s) {
    bool white = code < 0x20;
    switch (kind_of(code)) {
    case queen_kind: return model_queen(white, s, true);
    case rook_kind: return model_rook(white, true, s);
    case bishop_kind: return model_bishop(white, s);
    default: return model_knight(white, s);
    }
}

TEST(EvalHandlerPairs, PromotionEntriesPlaceTheChosenPiece) {
    std::mt19937 rng(41);
    for (bool white : {true, false})
        for (const promotion_case& p : promotions)
            for (bool bit7 : {false, true})
                for (uint8_t captured : {0x00, 0x0A, 0x06}) {
                    memory m = handler_memory(rng(), false);
                    int f = int(rng() % 8);
                    uint16_t s = ptr(white ? 7 : 0, f);
                    place(m, white ? "r3k2r/8/2p5/8/8/8/8/4K3" : "4k3/8/8/8/8/2P5/8/R3K2R");
                    uint8_t victim = captured ? uint8_t(captured | (white ? 0x20 : 0x10)) : 0;
                    // Replaces whatever the placement has on the promotion square, and a victim of
                    // 0 empties it. This has to come before load.
                    m.set_w(s, victim);
                    load(m);
                    uint8_t code = white ? p.white_code : p.black_code;
                    call_state st;
                    // The three parts share no bits. A knight choice taking a black knight with
                    // bit 7 set gives 41h | 26h | 80h = E7h, and the mask 3Eh below gets 26h back.
                    st.cl = uint8_t(p.choice | victim | (bit7 ? 0x80 : 0));
                    st.ch = white ? 0xA0 : 0x90;
                    SCOPED_TRACE(testing::Message() << std::hex << "CL " << int(st.cl) << " at " << s);
                    // Taken before the run, because a rook put changes the file mask that the
                    // model reads.
                    model_result want = promoted_model(code, s);
                    // Pawn codes of the promoting stage come in BX.
                    routine_call in = handler_registers(rng, white ? 0x14 : 0x24, s, st);
                    handler_call h = run_handler(white ? layout::put_piece_white : layout::put_piece_black, in);
                    expectation e = expectation_of(want);
                    e.cl_bit7 = true;
                    check_protocol(h, e);
                    EXPECT_EQ(h.out.cpu.ecx & 0x3E, victim) << "the captured code stays";
                }
}

TEST(EvalHandlerPairs, PromotionJumpEntries) {
    std::mt19937 rng(43);
    // Entries partway through the promotion code. At B580h CL still picks bishop or knight, but
    // B585h gives a bishop with CL = 41h and B588h a knight with CL = 0, so there the address
    // decides. Each black entry lies 36Ch above its white twin.
    struct entry {
        uint16_t ip;
        uint8_t cl, code;
    } entries[] = {
        {0xB561, 0x00, 0x1C}, {0xB57D, 0x01, 0x1A}, {0xB580, 0x40, 0x18}, {0xB580, 0x41, 0x16},
        {0xB585, 0x41, 0x18}, {0xB588, 0x00, 0x16}, {0xB8CD, 0x00, 0x2C}, {0xB8E9, 0x01, 0x2A},
        {0xB8EC, 0x40, 0x28}, {0xB8EC, 0x41, 0x26}, {0xB8F1, 0x41, 0x28}, {0xB8F4, 0x00, 0x26},
    };
    for (const entry& e : entries) {
        SCOPED_TRACE(testing::Message() << std::hex << e.ip << " CL " << int(e.cl));
        memory m = handler_memory(rng(), false);
        place(m, "r3k2r/pp6/8/8/8/8/PP6/R3K2R");
        load(m);
        // File 3 is empty on both back ranks of this placement, so nothing is captured.
        uint16_t s = ptr(e.code < 0x20 ? 7 : 0, 3);
        call_state st;
        st.cl = e.cl;
        model_result want = promoted_model(e.code, s);
        routine_call in = handler_registers(rng, e.code < 0x20 ? 0x14 : 0x24, s, st);
        check_protocol(run_handler(e.ip, in), expectation_of(want));
    }
}

}  // namespace
}  // namespace handler_test
