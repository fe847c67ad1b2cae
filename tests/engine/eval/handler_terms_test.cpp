// The handlers' terms: fixed cases on zeroed value tables, where a term is
// a sum of the handlers' own constants, and random boards against the
// models, on tables with the meaning the handlers rely on and on random
// tables that only test the addressing.
#include <functional>

#include "tests/engine/eval/handler_run.h"

namespace handler_test {
namespace {

// For "a2" the digit gives rank 1 and the letter file 0. Squares lie two bytes apart on a rank and
// 20h apart between ranks, so e1 is 0208h and d5 is 0286h, the raw offsets that the cases below
// use.
uint16_t square(const char* name) { return ptr(name[1] - '1', name[0] - 'a'); }

// Geometric tables with every value table zero, no shelter masks, the
// given rook weight and castling term.
memory plain_memory(uint16_t rook_weight, uint16_t castling_term) {
    // Starts from a full set of tables with a fixed seed, then zeroes the ranges whose values
    // would blur a term. The end of each range is exclusive.
    memory m = handler_memory(1, false);
    for (uint16_t o = 0x0500; o < 0x0F00; ++o)
        m.b(o) = 0;
    for (uint16_t o = 0x4334; o < 0x4634; ++o)
        m.b(o) = 0;
    // The marks are cleared too, so a case sees only the shelter and marked-file bits it sets
    // through its own bytes.
    for (uint16_t o = 0x0F5C; o < 0x0F62; ++o)
        m.b(o) = 0;
    // These two words lie past the cleared ranges. As a signed word, the FFE8h that the tests pass
    // for the castling term is -24.
    m.set_w(0x0F62, rook_weight);
    m.set_w(0x0F66, castling_term);
    return m;
}

struct fixed_case {
    const char* what;
    const char* placement;
    const char* at;
    bool put;
    uint8_t cl, ch;
    int term;
    // Because they come last, these bytes can replace a piece's code on the board. That is how a
    // case gets a pawn of another stage, which the placement letters cannot express.
    std::vector<std::pair<uint16_t, uint8_t>> bytes = {};  // set after placing
    uint16_t si = 0x0208;
    // Holds bits 16 to 31 of ECX, so 80h here is bit 23 of the register.
    uint32_t ecx_high = 0;
};

void run_fixed(const std::vector<fixed_case>& cases) {
    for (const fixed_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh memory for every case, since a call can change the file masks and nothing here
        // puts them back.
        memory m = plain_memory(0x10, 0xFFE8);
        place(m, c.placement);
        for (auto [o, v] : c.bytes)
            m.b(o) = v;
        load(m);
        uint16_t s = square(c.at);
        // The code comes from the board, so the placement must hold a piece on the tested square
        // for a put as well as a take-away. The difference lies in the file mask, where
        // check_entry clears or sets the bit of a pawn or rook.
        uint8_t code = ds8(s);
        std::mt19937 rng(7);
        call_state st;
        st.cl = c.cl, st.ch = c.ch, st.si = c.si, st.ecx_high = c.ecx_high;
        handler_call h = check_entry(rng, code, s, c.put, st);
        // A second check: check_entry has compared the handler with the model, and this compares
        // it with a number written by hand, so a mistake shared by both would still show. The cast
        // restores the sign of the 16-bit term: FFF0h is -10h.
        EXPECT_EQ(int16_t(term_of(h)), c.term);
    }
}

constexpr uint8_t white_moves = 0xA0, black_moves = 0x90;

TEST(EvalHandlerTerms, PawnCases) {
    const uint16_t first_shelter = 0x0F5C, third_white = 0x0F60, third_black = 0x0F61;
    // The lone pawn's -10h is the base for reading many of these numbers. A shelter file adds 20h
    // (10h in all), or 40h with CL 41h (30h in all), and nothing on a put. The file section takes
    // off 28h, giving -38h, and a mark in both bytes cancels it.
    run_fixed({
        {"lone pawn: unsupported on a file without enemy pawns", "8/8/8/8/8/8/P7/8", "a2", false, 0, white_moves, -0x10},
        {"the put gives the same", "8/8/8/8/8/8/P7/8", "a2", true, 0, white_moves, -0x10},
        {"shelter file on the take-away", "8/8/8/8/8/8/P7/8", "a2", false, 0, white_moves, 0x10, {{first_shelter, 0x01}}},
        {"shelter twice for a double step", "8/8/8/8/8/8/P7/8", "a2", false, 0x41, white_moves, 0x30, {{first_shelter, 0x01}}},
        {"no shelter on the put", "8/8/8/8/8/8/P7/8", "a2", true, 0x41, white_moves, -0x10, {{first_shelter, 0x01}}},
        {"doubled, blocked by its own pawn", "8/8/8/8/8/P7/P7/8", "a2", false, 0, white_moves, -0x68},
        {"joining a doubled file", "8/8/8/8/8/P7/P7/8", "a2", true, 0, white_moves, -0x68},
        {"tripled: once", "8/8/8/8/P7/P7/P7/8", "a3", false, 0, white_moves, -0x68},
        {"file section at the root sum", "8/8/8/8/8/8/P7/8", "a2", false, 0x30, white_moves, -0x38, {{third_black, 0x01}}},
        {"file section on both marked files", "8/8/8/8/8/8/P7/8", "a2", false, 0x30, white_moves, -0x10, {{third_black, 0x01}, {third_white, 0x01}}},
        {"file section for a capture", "8/8/8/8/8/8/P7/8", "a2", false, 0x2A, white_moves, -0x38, {{third_black, 0x01}}},
        {"no file section for en passant", "8/8/8/8/8/8/P7/8", "a2", false, 0x40, white_moves, -0x10, {{third_black, 0x01}}},
        {"no file section for a double step", "8/8/8/8/8/8/P7/8", "a2", false, 0x41, white_moves, -0x10, {{third_black, 0x01}}},
        {"no file section for castling", "8/8/8/8/8/8/P7/8", "a2", false, 0x01, white_moves, -0x10, {{third_black, 0x01}}},
        {"no file section with bit 7 already set", "8/8/8/8/8/8/P7/8", "a2", false, 0xEB, white_moves, -0x10, {{third_black, 0x01}}},
        {"enemy rook: passed and file terms", "r7/8/8/8/8/8/P7/8", "a2", false, 0x30, white_moves, -0x30},
        {"enemy rook, quiet move", "r7/8/8/8/8/8/P7/8", "a2", false, 0, white_moves, -0x40},
        {"enemy pawn on the file: the penalty alone", "8/p7/8/8/8/8/P7/8", "a2", false, 0, white_moves, 0},
        {"stop square controlled", "8/8/4p3/8/3P4/8/8/8", "d4", false, 0, white_moves, -0x28},
        {"the only support of a neighbour", "8/8/8/8/2PP4/8/8/8", "d4", false, 0, white_moves, 0x10},
        {"own bishop behind, blocked in front", "8/8/8/3n4/3P4/4B3/8/8", "d4", false, 0, white_moves, -0x48},
        {"own bishop two behind", "8/8/8/8/3P4/8/5B2/8", "d4", false, 0, white_moves, -0x18},
        {"attacker: no bishop test, still passed", "8/8/8/4p3/3P4/4B3/8/8", "d4", false, 0, white_moves, -0x10},
        {"attacker with rooks", "4r3/8/8/4p3/3P4/8/8/3R4", "d4", false, 0, white_moves, 0x20},
        {"black lone pawn", "8/p7/8/8/8/8/8/8", "a7", false, 0, black_moves, -0x10},
        {"black shelter file", "8/p7/8/8/8/8/8/8", "a7", false, 0x41, black_moves, 0x30, {{0x0F5D, 0x01}}},
        {"black file section", "8/p7/8/8/8/8/8/8", "a7", false, 0x30, black_moves, -0x38, {{third_white, 0x01}}},
    });
}

TEST(EvalHandlerTerms, KnightBishopQueenCases) {
    // Most cases come in pairs that differ in one detail, so the gap is that detail's weight. The
    // c1 bishop with a pawn on d2 scores -16, -32 once a knight blocks the pawn, and 0 when an
    // enemy pawn on e3 attacks it. Bytes 0286h and 02C8h are d5 and e7: changing the pawn's code
    // there stops the pattern, and the term falls to 0.
    run_fixed({
        {"knight on c3 before a blocked c-pawn", "8/8/8/3p4/8/2N5/2P5/8", "c3", true, 0, white_moves, -40},
        {"the d5 pawn of another stage", "8/8/8/3p4/8/2N5/2P5/8", "c3", true, 0, white_moves, 0, {{0x0286, 0x20}}},
        {"two enemy bishops cost 16 once", "8/8/8/2b1b3/3N4/8/8/8", "d4", false, 0, white_moves, -16},
        {"black knight on c6 before a blocked c-pawn", "8/2p5/2n5/8/3P4/8/8/8", "c6", true, 0, black_moves, -40},
        {"bishop on d3 before its start-rank pawn", "8/8/8/8/8/3B4/3P4/8", "d3", true, 0, white_moves, -48},
        {"or on e3", "8/8/8/8/8/4B3/4P3/8", "e3", true, 0, white_moves, -48},
        {"not on c3", "8/8/8/8/8/2B5/2P5/8", "c3", true, 0, white_moves, 0},
        {"black bishop on d6 before its start-rank pawn", "8/3p4/3b4/8/8/8/8/8", "d6", true, 0, black_moves, -48},
        {"black bishop on e6", "8/4p3/4b3/8/8/8/8/8", "e6", true, 0, black_moves, -48},
        {"black bishop on e6, the pawn of another stage", "8/4p3/4b3/8/8/8/8/8", "e6", true, 0, black_moves, 0, {{0x02C8, 0x22}}},
        {"two enemy knights in reach", "8/8/8/2n1n3/3B4/8/8/8", "d4", true, 0, white_moves, 32},
        {"own pawn on the diagonal, attacked", "8/8/8/8/8/4p3/3P4/2B5", "c1", true, 0, white_moves, 0},
        {"own pawn on the diagonal", "8/8/8/8/8/8/3P4/2B5", "c1", true, 0, white_moves, -16},
        {"own pawn on the diagonal, blocked", "8/8/8/8/8/3n4/3P4/2B5", "c1", true, 0, white_moves, -32},
        {"own pawn two squares up the diagonal", "8/8/8/8/8/4P3/8/2B5", "c1", true, 0, white_moves, -8},
        {"black bishop, own pawn below it", "2b5/3p4/8/8/8/8/8/8", "c8", true, 0, black_moves, -16},
        {"queen on a file without enemy pawns", "8/8/8/8/8/8/8/3Q4", "d1", true, 0, white_moves, -16},
        {"queen on a file with one", "8/3p4/8/8/8/8/8/3Q4", "d1", true, 0, white_moves, 0},
        {"black queen looks at white pawns", "3q4/8/8/8/8/8/3P4/8", "d8", true, 0, black_moves, 0},
    });
}

TEST(EvalHandlerTerms, RookCases) {
    // The open file's 72 is the base: an enemy king on its last rank adds 80 on the seventh (152),
    // and a second rook adds 16 (88) whether one is arriving or leaving. A marked file adds 24 for
    // White but 32 for Black, so the two colours are not mirror images here. Byte 0260h is a4, the
    // blocking pawn.
    run_fixed({
        {"open file", "8/8/8/8/8/8/8/R7", "a1", true, 0, white_moves, 72},
        {"open file marked for White", "8/8/8/8/8/8/8/R7", "a1", true, 0, white_moves, 96, {{0x0F61, 0x01}}},
        {"black rook on a marked file", "r7/8/8/8/8/8/8/8", "a8", true, 0, black_moves, 104, {{0x0F60, 0x01}}},
        {"two own pawns", "8/8/8/8/8/P7/P7/R7", "a1", true, 0, white_moves, -24},
        {"seventh rank, enemy king on the eighth", "4k3/R7/8/8/8/8/8/8", "a7", true, 0, white_moves, 152},
        {"seventh rank, enemy king elsewhere", "8/R3k3/8/8/8/8/8/8", "a7", true, 0, white_moves, 72},
        {"black seventh rank", "8/8/8/8/8/8/r7/4K3", "a2", true, 0, black_moves, 152},
        {"second rook arriving", "8/8/8/8/8/8/R7/R7", "a1", true, 0, white_moves, 88},
        {"second rook leaving", "8/8/8/8/8/8/R7/R7", "a1", false, 0, white_moves, 88},
        {"lone rook leaving", "8/8/8/8/8/8/8/R7", "a1", false, 0, white_moves, 72},
        {"single passed pawn, front free", "8/8/8/8/8/8/P7/R7", "a1", true, 0, white_moves, 72},
        {"single pawn attacked by an enemy pawn", "8/8/8/1p6/P7/8/8/R7", "a1", true, 0, white_moves, 120},
        {"single pawn blocked by a 22h pawn", "8/8/8/8/p7/P7/8/R7", "a1", true, 0, white_moves, -16},
        {"blocked by a pawn of another stage", "8/8/8/8/p7/P7/8/R7", "a1", true, 0, white_moves, -8, {{0x0260, 0x24}}},
        {"half-open file", "8/8/p7/8/8/8/8/R7", "a1", true, 0, white_moves, 88},
        {"half-open file, the pawn's path guarded", "8/8/p7/8/1P6/8/8/R7", "a1", true, 0, white_moves, 48},
    });
}

TEST(EvalHandlerTerms, KingCases) {
    const uint16_t bp = 0x0010, castling_byte = uint16_t(bp + 0x129A);
    // Both white bits; the third case below sets 20h alone and still gets the tripled term.
    const uint8_t white_rights = 0x28;
    auto castle = [&](const char* what, const char* placement, int term, uint8_t gate,
                      uint16_t to = 0x20C) {
        // SI is the origin e1, and the tested square is the king's destination, g1 or c1. The gate
        // byte goes to 0F61h, the same byte that marks files for the white rook.
        fixed_case c{what, placement, to == 0x20C ? "g1" : "c1", true, 0x01, white_moves, term,
                     {{castling_byte, white_rights}, {0x0F61, gate}}, 0x208};
        return c;
    };
    // The first cases count the castling term: -24 once without a right, -72 with one. For
    // castling, the missing h-pawn costs 48, and the file terms behind the gate a further 128,
    // giving -176. On the queen side the empty board gives -336, gate bit 1 brings it to -144, and
    // a black pawn on a or c to -272.
    std::vector<fixed_case> cases = {
        {"no castling right: the term once", "8/8/8/8/8/8/8/4K3", "e1", true, 0, white_moves, -24},
        {"a right: three times", "8/8/8/8/8/8/8/4K3", "e1", true, 0, white_moves, -72, {{castling_byte, white_rights}}},
        {"the root sum likewise", "8/8/8/8/8/8/8/4K3", "e1", false, 0x30, white_moves, -72, {{castling_byte, 0x20}}},
        castle("king side, shelter complete", "8/6pp/8/8/8/8/6PP/6K1", 0, 0),
        castle("the h-pawn gone", "8/6pp/8/8/8/8/6P1/6K1", -48, 0),
        castle("the enemy h-pawn gone too, a rook on h", "7r/6p1/8/8/8/8/6P1/6K1", -176, 0),
        castle("gate C0h lets the file terms through", "7r/6p1/8/8/8/8/6P1/6K1", -176, 0xC0),
        castle("gate 81h too", "7r/6p1/8/8/8/8/6P1/6K1", -176, 0x81),
        castle("gate 07h stops them", "7r/6p1/8/8/8/8/6P1/6K1", -48, 0x07),
        castle("gate 80h stops them", "7r/6p1/8/8/8/8/6P1/6K1", -48, 0x80),
        castle("queen side, nothing around", "8/8/8/8/8/8/8/2K5", -336, 0, 0x204),
        castle("queen side, gate bit 1", "8/8/8/8/8/8/8/2K5", -144, 0x02, 0x204),
        castle("queen side, a black pawn on c ends the terms", "8/2p5/8/8/8/8/8/2K5", -272, 0, 0x204),
        castle("queen side, a black pawn on a passes on", "8/p7/8/8/8/8/8/2K5", -272, 0, 0x204),
    };
    // The take-away of a castling king looks at the other wing.
    fixed_case away = castle("take-away on the origin: the queen side", "8/8/8/8/8/8/8/4K3", -336, 0, 0x208);
    // The helper set up an arrival, with c1 as the tested square because the target was not g1.
    // These lines turn it into the king leaving e1 with g1 (020Ch) in SI. The result equals that
    // of a king arriving on c1 with nothing around it.
    away.put = false;
    away.si = 0x20C;
    away.at = "e1";
    cases.push_back(away);
    // The square in front, only with ECX bit 23.
    cases.push_back({"front square ignored", "8/8/8/4p3/4K3/8/8/8", "e4", true, 0, white_moves, -24});
    // The pawn on e5 is worth 64 here: -24 becomes 40. In the next case its code at 0288h is
    // replaced, and the term drops back to -24 although bit 23 is still set.
    cases.push_back({"front square with bit 23", "8/8/8/4p3/4K3/8/8/8", "e4", true, 0, white_moves, 40, {}, 0x208, 0x80});
    cases.push_back({"front square, another stage", "8/8/8/4p3/4K3/8/8/8", "e4", true, 0, white_moves, -24, {{0x0288, 0x20}}, 0x208, 0x80});
    // Separate from run_fixed because the king handlers also need BP, which selects the castling
    // byte, and because the stored king square is checked too.
    for (fixed_case& c : cases) {
        SCOPED_TRACE(c.what);
        memory m = plain_memory(0x10, 0xFFE8);
        place(m, c.placement);
        for (auto [o, v] : c.bytes)
            m.b(o) = v;
        load(m);
        uint16_t s = square(c.at);
        if (!ds8(s))
            ds8(s) = 0x1E;  // the king of a castling take-away
        std::mt19937 rng(3);
        call_state st;
        st.cl = c.cl, st.ch = c.ch, st.si = c.si, st.bp = bp, st.ecx_high = c.ecx_high;
        // The code is fixed to 1Eh, so this test runs the white king's handler only.
        handler_call h = check_entry(rng, 0x1E, s, c.put, st);
        EXPECT_EQ(int16_t(term_of(h)), c.term);
        // The word at 0F14h must hold the square of the call, for the take-away as well as the
        // put.
        EXPECT_EQ(ds16(0x0F14), s);
    }
}

// Random boards: kings, pawns on ranks 2-7 and some pieces of both sides.
std::string random_placement(std::mt19937& rng) {
    char board[64];
    std::fill(board, board + 64, '.');
    // Draws from lo to hi inclusive until it hits an empty square. It would never return on a full
    // range, but at most 32 pieces are placed this way, and the pawns go first after the kings, so
    // there is room each time.
    auto free_square = [&](int lo, int hi) {
        for (;;) {
            int s = lo + int(rng() % uint32_t(hi - lo + 1));
            if (board[s] == '.')
                return s;
        }
    };
    // The kings come first, so both are present on every board. Nothing keeps them apart or checks
    // for attacks: the boards need not be legal, since handler and model see the same one.
    board[free_square(0, 63)] = 'K';
    board[free_square(0, 63)] = 'k';
    for (char p : {'P', 'p'}) {
        int n = int(rng() % 9);
        for (int i = 0; i < n; ++i)
            board[free_square(8, 55)] = p;
    }
    for (char p : {'N', 'B', 'R', 'Q', 'n', 'b', 'r', 'q'}) {
        // Up to one queen and up to two of each other piece per side.
        int n = int(rng() % (p == 'Q' || p == 'q' ? 2 : 3));
        for (int i = 0; i < n; ++i)
            board[free_square(0, 63)] = p;
    }
    // A few hand-picked squares the patterns look at.
    if (rng() % 3 == 0 && board[18] == '.')
        board[18] = 'N';
    if (rng() % 3 == 0 && board[19] == '.')
        board[19] = 'B';
    return fen_placement_of(board);
}

void random_boards(bool random_patterns, uint32_t seed, int boards) {
    std::mt19937 rng(seed);
    const uint8_t flags[] = {0x00, 0x01, 0x30, 0x40, 0x41, 0x22, 0x2A, 0x12, 0x1A, 0x80, 0xEB};
    int calls = 0;
    for (int b = 0; b < boards; ++b) {
        // A new seed for each board varies the table contents along with the placement.
        memory m = handler_memory(rng(), random_patterns);
        std::string placement = random_placement(rng);
        place(m, placement);
        uint16_t bp = uint16_t(4 * (rng() % 64));
        // Written before load, so that the engine's memory and the copy in m agree. m is kept
        // unchanged afterwards as the source for restoring the masks.
        m.b(uint16_t(bp + 0x129A)) = uint8_t(rng());
        load(m);
        SCOPED_TRACE(placement);
        for (int r = 0; r < 8; ++r)
            for (int f = 0; f < 8; ++f) {
                uint16_t s = ptr(r, f);
                uint8_t code = ds8(s);
                if (!code)
                    continue;
                for (bool put : {false, true}) {
                    call_state st;
                    st.cl = flags[rng() % sizeof flags];
                    st.ch = rng() % 2 ? 0xA0 : 0x90;
                    st.si = ptr(int(rng() % 8), int(rng() % 8));
                    // Half of the king calls are forced into castling. An offset of 4 bytes is two
                    // files, so SI lies to either side of the king; the other calls keep an
                    // arbitrary square in SI.
                    if (kind_of(code) == king_kind && rng() % 2) {
                        st.cl = 0x01;
                        st.si = uint16_t(s + (rng() % 2 ? 4 : -4));
                    }
                    st.bp = bp;
                    st.ecx_high = rng() & 0xFFFF;
                    SCOPED_TRACE(testing::Message() << "code " << std::hex << int(code) << " at " << s
                                                    << (put ? " put" : " take-away") << " CL "
                                                    << int(st.cl));
                    check_entry(rng, code, s, put, st);
                    ++calls;
                    // Qualified because this is a plain function and not a test body. Returning
                    // leaves only this function, which is enough as each test does nothing else.
                    if (::testing::Test::HasFailure())
                        return;
                    // The call changed the masks; put them back as placed.
                    for (uint16_t o = 0x0F33; o < 0x0F5A; ++o)
                        ds8(o) = m.b(o);
                }
            }
    }
    // The two kings alone give four calls a board, so this bound also demands that other pieces
    // were placed and tested: more than 1500 calls for 150 boards.
    EXPECT_GT(calls, boards * 10);
}

TEST(EvalHandlerTerms, RandomBoardsAgainstTheModels) { random_boards(false, 11, 150); }

TEST(EvalHandlerTerms, RandomTablesAgainstTheModels) { random_boards(true, 12, 150); }

}  // namespace
}  // namespace handler_test
