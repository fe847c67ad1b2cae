// The handlers on the tables the evaluation preparation builds: positions
// set up as the position command does it, prepared as the legal move list
// prepares them, every piece's entries against the models, and the black
// twins on the colour-flipped positions.
#include <random>

#include "rules/rules.h"
#include "tests/engine/eval/eval_fixture.h"
#include "tests/engine/eval/handler_run.h"

namespace handler_test {
namespace {

using namespace layout;

// The positions: fixed ones and random playouts from the start position.
board_test::position position_of(const rules_board& b) {
    board_test::position p{};
    // Indexed by the absolute board value, so 0 gives '.' and 1 to 6 give pawn to king. A value of
    // 5 starts as 'q' and becomes 'Q' below, since ASCII capitals lie 32 lower; -5 stays 'q'.
    static const char letters[] = ".pnbrqk";
    for (int s = 0; s < 64; ++s) {
        int v = b.squares[s];
        char c = letters[v < 0 ? -v : v];
        p.squares[s] = v > 0 ? char(c - 32) : c;
    }
    p.white_to_move = b.side == 1;
    return p;
}

std::vector<board_test::position> test_positions(int playouts, uint32_t seed) {
    std::vector<board_test::position> out;
    for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
                            "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w",
                            "2kr3r/pbpn1ppp/1p6/8/3P4/5N2/PP3PPP/R4RK1 b",
                            "r3k2r/pp1p1pp1/2p4p/8/3P4/P1R5/1PP2PPP/3RK3 w",
                            "8/1p3k2/8/P7/5p2/2P5/4K3/8 b", "6k1/5ppp/8/3P4/2P5/8/r4PPP/1R4K1 b"})
        out.push_back(board_test::parse_fen(fen));
    // The same seed gives the same playouts, so a failing position can be produced again.
    std::mt19937 rng(seed);
    for (int g = 0; g < playouts; ++g) {
        rules_board b = rules_start_board();
        int plies = 10 + int(rng() % 60);
        for (int i = 0; i < plies; ++i) {
            packed_move moves[rules_legal_capacity];
            int n = rules_generate_legal(b, moves);
            // With no legal move the playout ends early, and the final position is still added, so
            // mates and stalemates can be among the results.
            if (n <= 0)
                break;
            rules_apply_move(b, moves[rng() % uint32_t(n)]);
        }
        out.push_back(position_of(b));
    }
    return out;
}

board_test::position flipped_position(const board_test::position& p) {
    board_test::position q{};
    for (int s = 0; s < 64; ++s) {
        // Only the rank is mirrored: square 0 (a1) takes the piece of square 56 (a8), so 'r' there
        // becomes 'R' here, and the files stay.
        char c = p.squares[(7 - s / 8) * 8 + s % 8];
        q.squares[s] = c == '.' ? c : (c >= 'a' ? char(c - 32) : char(c + 32));
    }
    q.white_to_move = !p.white_to_move;
    return q;
}

class PreparedTables : public eval_test::EvalTest {
protected:
    bool zero_term_handlers() const override { return false; }

    // The position set up and prepared as build_legal_move_list prepares
    // it; CH of its side to move.
    uint8_t prepare(const board_test::position& p) {
            routine_result r = set_up(p);
        uint8_t ch = ch_of(r);
        routine_call in;
        in.ecx = uint32_t(ch) << 8;
        // The order matters: each routine gets the ECX that the one before it left, while the
        // other registers stay as first built.
        for (uint16_t ip : {prepare_eval_tables, add_piece_values_to_tables, apply_external_eval_table}) {
            r = call_routine(ip, in);
            // A non-fatal check, because ASSERT_EQ cannot be used in a function that returns a
            // value.
            EXPECT_EQ(r.outcome, 0) << r.error;
            in.ecx = r.cpu.ecx;
        }
        return ch;
    }

    std::vector<uint8_t> masks() const {
        // Copies 39 bytes, 0F33h to 0F59h; the end is exclusive. check_entry sets or clears the
        // bit of the pawn or rook it calls for, so callers take this copy before the first call
        // and restore it after each one.
        return std::vector<uint8_t>(engine_memory + segment_base + 0x0F33, engine_memory + segment_base + 0x0F5A);
    }
    void restore(const std::vector<uint8_t>& m) {
        for (size_t i = 0; i < m.size(); ++i)
            ds8(uint16_t(0x0F33 + i)) = m[i];
    }
};

const uint8_t flags[] = {0x00, 0x01, 0x30, 0x40, 0x41, 0x22, 0x2A, 0x12, 0x1A, 0xC1};

// Two files towards the middle, so the result stays on the board and on the same rank: e1 gives
// c1, b1 gives d1.
uint16_t beside(uint16_t s) { return ptr(rank_of(s), file_of(s) < 4 ? file_of(s) + 2 : file_of(s) - 2); }

TEST_F(PreparedTables, EveryEntryAgainstTheModels) {
    std::mt19937 rng(51);
    int calls = 0;
    for (const board_test::position& p : test_positions(40, 52)) {
        prepare(p);
        std::vector<uint8_t> m = masks();
        // A multiple of four from 0 to 236. The byte at BP + 129Ah is the one the king handlers
        // read for castling rights, here with any value.
        uint16_t bp = uint16_t(4 * (rng() % 60));
        ds8(uint16_t(bp + 0x129A)) = uint8_t(rng());
        for (int s64 = 0; s64 < 64; ++s64) {
            uint16_t s = ptr(s64 / 8, s64 % 8);
            uint8_t code = ds8(s);
            if (!code)
                continue;
            for (bool put : {false, true}) {
                call_state st;
                st.cl = flags[rng() % sizeof flags];
                st.ch = rng() % 2 ? 0xA0 : 0x90;
                // Only a king called with CL 01h gets a second square two files away; other calls
                // get a1.
                st.si = kind_of(code) == king_kind && st.cl == 0x01 ? beside(s) : ptr(0, 0);
                st.bp = bp;
                st.ecx_high = rng() & 0xFFFF;
                SCOPED_TRACE(testing::Message() << std::hex << "code " << int(code) << " at " << s
                                                << (put ? " put" : " take-away") << " CL " << int(st.cl));
                check_entry(rng, code, s, put, st);
                restore(m);
                ++calls;
                // HasFailure also sees the EXPECTs inside check_entry and prepare, so the test
                // ends at the first bad entry instead of reporting a long run of them.
                if (HasFailure())
                    return;
            }
        }
    }
    // Guards against passing with hardly anything compared.
    EXPECT_GT(calls, 1000);
}

// The pair tables of the king side are not the flip of each other (the
// bonus of a black king on g or h lies on other files than a white one's),
// so the pawn twins are compared with the kings off those files.
bool king_side_king(const board_test::position& p) {
    for (int s = 0; s < 64; ++s)
        if ((p.squares[s] == 'K' || p.squares[s] == 'k') && s % 8 >= 6)
            return true;
    return false;
}

TEST_F(PreparedTables, BlackTwinsOnTheFlippedPreparation) {
    std::mt19937 rng(61);
    const uint16_t bp = 0x0040, castling_byte = uint16_t(bp + 0x129A);
    int compared = 0;
    for (const board_test::position& p : test_positions(40, 62)) {
        struct call {
            uint8_t code;
            uint16_t s;
            bool put;
            call_state st;
            uint16_t term;
        };
        // The calls are gathered by value because preparing the flipped position overwrites the
        // tables they ran on.
        std::vector<call> calls;
        uint8_t rights = uint8_t(rng() & 0x3C);
        prepare(p);
        if (ds16(ply_material_signature) == kbn_white_signature ||
            ds16(ply_material_signature) == kbn_black_signature)
            continue;
        // Lies just below the range that masks() copies, so it is kept separately.
        const uint8_t guard_0F32 = ds8(0x0F32);
        std::vector<uint8_t> m = masks();
        ds8(castling_byte) = rights;
        const bool pawns_comparable = !king_side_king(p);
        for (int s64 = 0; s64 < 64; ++s64) {
            uint16_t s = ptr(s64 / 8, s64 % 8);
            uint8_t code = ds8(s);
            if (!code || (kind_of(code) == pawn_kind && !pawns_comparable))
                continue;
            // The white bishop on the a-file reads 0F32h where the black one
            // reads a guard.
            if (kind_of(code) == bishop_kind && file_of(s) == 0 && guard_0F32)
                continue;
            call c{code, s, rng() % 2 == 0, {}, 0};
            c.st.cl = flags[rng() % sizeof flags];
            c.st.ch = rng() % 2 ? 0xA0 : 0x90;
            c.st.bp = bp;
            c.st.si = kind_of(code) == king_kind && c.st.cl == 0x01 ? beside(s) : ptr(0, 0);
            c.st.ecx_high = rng() & 0xFFFF;
            handler_call h = check_entry(rng, code, s, c.put, c.st);
            c.term = term_of(h);
            restore(m);
            // The black rook's half-open test and marked-file bonus differ.
            if (kind_of(code) == rook_kind) {
                int f = file_of(s);
                bool white = code < 0x20;
                uint8_t own = ds8(uint16_t((white ? white_pawn_masks : black_pawn_masks) + f));
                uint8_t enemy = ds8(uint16_t((white ? black_pawn_masks : white_pawn_masks) + f));
                // The shift binds before the &, so this is bit f of the marked-file byte: 0F61h
                // for a white rook, 0F60h for a black one. Rooks skipped here have still been
                // checked against the model above.
                bool marked = ds8(white ? 0x0F61 : 0x0F60) >> f & 1;
                if ((!own && enemy) || marked)
                    continue;
            }
            calls.push_back(c);
        }
        prepare(flipped_position(p));
        std::vector<uint8_t> n = masks();
        uint8_t c0 = rights;
        // Swaps bits 2 and 3 and bits 4 and 5, which turns one side's rights into the other's: 28h
        // becomes 14h.
        ds8(castling_byte) = uint8_t((c0 & 0x08) >> 1 | (c0 & 0x04) << 1 | (c0 & 0x20) >> 1 | (c0 & 0x10) << 1);
        for (const call& c : calls) {
            call_state st = c.st;
            uint8_t colour = st.cl & 0x30;
            // Only a CL with exactly one colour bit changes, such as 22h to 12h; 00h and 30h
            // favour neither side and stay.
            if (colour == 0x10 || colour == 0x20)
                st.cl ^= 0x30;
            st.ch ^= 0x30;
            st.si = mirror(st.si);
            uint16_t s = mirror(c.s);
            // The code is read from the flipped board, so a white piece's call is repeated on its
            // black twin and the reverse. This call is checked against the model as well, before
            // its term is compared with the stored one.
            handler_call h = check_entry(rng, ds8(s), s, c.put, st);
            restore(n);
            EXPECT_EQ(term_of(h), c.term) << std::hex << "code " << int(c.code) << " at " << c.s
                                          << (c.put ? " put" : " take-away") << " CL " << int(c.st.cl);
            ++compared;
        }
    }
    EXPECT_GT(compared, 500);
}

}  // namespace
}  // namespace handler_test
