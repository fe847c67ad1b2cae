// generate_checks: the tables it reads, the exact yields of small positions
// (and of the same positions with the colours exchanged), whole runs against
// an independent model of the run and against the rules module's checks,
// and the run under every variant of its callers' resume protocol.
#include <set>
#include <tuple>

#include "tests/engine/movegen/check_model.h"
#include "tests/support/check_driver.h"

namespace movegen_test {
namespace {

using namespace layout;
namespace cm = check_model;

constexpr int random_position_count = 300;

int square(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

std::string text_of(const std::vector<cm::yield>& v) {
    std::string s;
    for (const cm::yield& y : v)
        s += cm::text_of(y) + "\n";
    return s;
}

// The rules module's verdict on a move: after it, a piece of the mover
// attacks the other king. The mover's king is replaced by a piece of the
// other side, so that it blocks its lines but gives no check itself.
bool gives_check(const position& p, int from, int to, uint8_t cl) {
    position q = after_move(p, from, to, cl);
    rules_board rb = to_rules(q);
    bool white = p.board.white_to_move;
    rb.squares[q.board.king_of(white)] = int8_t(white ? -2 : 2);
    return rules_square_attacked(rb, q.board.king_of(!white), white ? 1 : 0) != 0;
}

bool legal(const position& p) {
    return !attacked_by(p.board, p.board.king_of(!p.board.white_to_move), p.board.white_to_move);
}

class CheckGenerator : public Movegen {
protected:
    // The run on the engine: the position set up at ply 0, then the driver.
    check_run engine_run(const position& p, check_drive_options options = {}) {
        set_up(p);
        check_slots(p);
        return drive_checks(colour_register(p.board.white_to_move), 0, options);
    }

    // The set-up's slots are those the model takes.
    static void check_slots(const position& p) {
        cm::slot_list l = cm::slots_of(p.board, p.board.white_to_move);
        for (size_t i = 0; i < l.squares.size(); ++i)
            ASSERT_EQ(ds16(uint16_t(piece_slot_squares + l.first + 2 * i)), pointer_of(l.squares[i]));
        ASSERT_EQ(ds16(ply_list_positions + 2), l.first + 2 * l.squares.size());
    }

    // What every run must show besides its moves.
    static std::vector<cm::yield> yields_of(const check_run& r, const std::string& what) {
        std::vector<cm::yield> v;
        EXPECT_EQ(r.error, "") << what;
        EXPECT_TRUE(r.exhausted) << what;
        EXPECT_EQ(r.last.cf, 1u) << what;
        EXPECT_EQ(uint16_t(r.last.ebp), ds16(ply_pointer)) << what;
        if (!r.writes.empty())
            ADD_FAILURE() << what << ": the generator wrote DS:" << std::hex << r.writes.front();
        for (const yielded_move& y : r.moves) {
            EXPECT_EQ(y.cpu.cf, 0u) << what;
            v.push_back({square_of(y.si), square_of(y.di), y.cl, y.resume, y.dh, y.bx});
        }
        return v;
    }

    // The engine's run equals the model's, and for a legal position the
    // rules module agrees with every move.
    void expect_model(const position& p, const std::string& what, check_drive_options options = {}) {
        std::vector<cm::yield> got = yields_of(engine_run(p, options), what);
        std::vector<cm::yield> want = cm::run(p, cm::slots_of(p.board, p.board.white_to_move));
        EXPECT_EQ(text_of(got), text_of(want)) << what;
        if (legal(p))
            expect_rules(p, got, what);
    }

    // Every yield is a capture (not en passant), a promotion push, a
    // castling the model allows, a non-capture that checks by the rules
    // module, or the one extra the shared pawn bit gives: a single push with
    // K beside the pawn on its rank. Every such move is yielded.
    static void expect_rules(const position& p, const std::vector<cm::yield>& got,
                             const std::string& what) {
        using move = std::tuple<int, int, uint8_t>;
        const board64& b = p.board;
        const bool white = b.white_to_move;
        const int k = b.king_of(!white);
        std::set<move> promised, yielded;
        for (const move3& m : pseudo_legal_moves(p)) {
            uint8_t code = b.code[m.from];
            if (m.cl == 0x40 || m.cl == 0x01)
                continue;
            if (b.enemy(m.to))
                promised.insert({m.from, m.to, m.cl});
            else if (is_pawn(code) && (rank_of(m.to) == 0 || rank_of(m.to) == 7))
                promised.insert({m.from, m.to, 0x80});
            else if (gives_check(p, m.from, m.to, m.cl))
                promised.insert({m.from, m.to, m.cl});
        }
        int own_king = b.king_of(white);
        cm::castling_model c = cm::castling_of(b, p.ply.rights, k, own_king);
        if (c.king_side)
            promised.insert({own_king, own_king + 2, 0x01});
        if (c.queen_side)
            promised.insert({own_king, own_king - 2, 0x01});
        for (const cm::yield& y : got) {
            move m{y.from, y.to, y.cl};
            EXPECT_TRUE(yielded.insert(m).second) << what << ": twice " << cm::text_of(y);
            if (promised.count(m))
                continue;
            bool single_push = is_pawn(b.code[y.from]) && y.cl == 0 &&
                               file_of(y.to) == file_of(y.from) &&
                               std::abs(rank_of(y.to) - rank_of(y.from)) == 1;
            bool beside = rank_of(k) == rank_of(y.from) && std::abs(file_of(k) - file_of(y.from)) == 1;
            EXPECT_TRUE(single_push && beside) << what << ": not a promised move " << cm::text_of(y);
        }
        for (const move& m : promised)
            EXPECT_TRUE(yielded.count(m)) << what << ": missing " << cm::square_name(std::get<0>(m))
                                          << cm::square_name(std::get<1>(m)) << " " << std::hex
                                          << int(std::get<2>(m));
    }
};

// ---- the tables ---------------------------------------------------------------

TEST_F(CheckGenerator, TablesTheGeneratorReads) {
    auto cvt = [](int d) { return ds8(uint16_t(check_vector_table + d)); };
    auto step = [](int d) { return int(int16_t(ds16(uint16_t(step_vector_table + d)))); };
    auto vector_low = [](int d) { return ds8(uint16_t(attack_vector_table + d)); };
    auto disc = [](int c) { return ds8(uint16_t(check_discovery_masks + c)); };
    // The masks a slider section can hold: its class, alone or with the
    // discovery byte of a line.
    std::vector<uint8_t> slider_masks;
    for (uint8_t m : {0x01, 0x02, 0x03}) {
        slider_masks.push_back(m);
        for (int c = 4; c <= 11; ++c)
            slider_masks.push_back(uint8_t(m | disc(c)));
    }
    const std::set<int> unit_steps = {2, -2, 0x20, -0x20, 0x1E, -0x1E, 0x22, -0x22};
    for (int k = 0; k < 64; ++k) {
        for (int t = 0; t < 64; ++t) {
            if (t == k)
                continue;
            const int d = pointer_of(t) - pointer_of(k);
            const int dr = std::abs(rank_of(t) - rank_of(k)), df = std::abs(file_of(t) - file_of(k));
            SCOPED_TRACE("K " + cm::square_name(k) + " T " + cm::square_name(t));
            // The path test walks from T towards K whenever the masked class
            // is below 0Ch, and must arrive.
            for (uint8_t m : slider_masks) {
                uint8_t v = uint8_t(cvt(d) & m);
                if (v == 0 || v >= 0x0C)
                    continue;
                ASSERT_TRUE(unit_steps.count(step(d))) << std::hex << int(m);
                int y = pointer_of(t), n = 0;
                while (y != pointer_of(k) && n++ < 7)
                    y -= step(y - pointer_of(k));
                ASSERT_EQ(y, pointer_of(k)) << std::hex << int(m);
            }
            // The class bits of every code: a piece of that kind on T attacks
            // K, line pieces regardless of what stands between; one pawn bit
            // for both colours; the king never.
            for (int code = 0x10; code <= 0x2E; code += 2) {
                bool expected = false;
                switch (kind_of(uint8_t(code))) {
                case knight: expected = (dr == 1 && df == 2) || (dr == 2 && df == 1); break;
                case bishop: expected = dr == df; break;
                case rook: expected = dr == 0 || df == 0; break;
                case queen: expected = dr == df || dr == 0 || df == 0; break;
                case king: break;
                default: expected = dr == 1 && df == 1; break;
                }
                ASSERT_EQ((cvt(d) & ds8(uint16_t(check_mask_tables + code))) != 0, expected)
                    << std::hex << code;
            }
            // A line piece X behind the shield (two squares or more from K):
            // the walk reads its line class c from the attack vector's low
            // byte, the line mask decides whether X attacks along it, and the
            // discovery byte of c marks exactly the targets off that line.
            if (!same_line(k, t) || std::max(dr, df) < 2)
                continue;
            const uint8_t low = vector_low(d);
            const int c = low & 0x0F;
            ASSERT_EQ(low, c);
            ASSERT_TRUE(c >= 4 && c <= 11);
            for (int code = 0x10; code <= 0x2E; code += 2) {
                int kd = kind_of(uint8_t(code));
                bool along = kd == queen || (dr == 0 || df == 0 ? kd == rook : kd == bishop);
                ASSERT_EQ((ds8(uint16_t(line_mask_table + code)) & low) != 0, along) << std::hex << code;
            }
            for (int u = 0; u < 64; ++u) {
                if (u == k)
                    continue;
                bool on_line = same_line(k, u) && (cm::axis_of(k, u) == cm::axis_of(k, t));
                ASSERT_EQ((cvt(pointer_of(u) - pointer_of(k)) & disc(c)) != 0, !on_line)
                    << "c " << c << " U " << cm::square_name(u);
            }
        }
    }
    // Each code to its section; a pawn code to the section of the rank on
    // which the board gives that code.
    for (int colour : {0x10, 0x20}) {
        for (int kind = knight; kind <= king; ++kind) {
            static const uint16_t sections[] = {check_section_knight, check_section_bishop,
                                                check_section_rook, check_section_queen,
                                                check_section_king};
            EXPECT_EQ(ds16(uint16_t(check_dispatch_table + colour + 2 * kind)), sections[kind - knight]);
        }
        bool white = colour == 0x10;
        uint16_t table = white ? pawn_code_by_square_white : pawn_code_by_square_black;
        for (int own = 1; own <= 6; ++own)
            for (int f = 0; f < 8; ++f) {
                int s = 8 * (white ? own : 7 - own) + f;
                uint8_t code = ds8(uint16_t(table + pointer_of(s)));
                uint16_t want = own == 1 ? (white ? check_section_white_start : check_section_black_start)
                              : own == 6 ? (white ? check_section_white_promotion
                                                  : check_section_black_promotion)
                                         : (white ? check_section_white_pawn : check_section_black_pawn);
                EXPECT_EQ(ds16(uint16_t(check_dispatch_table + code)), want) << cm::square_name(s);
            }
    }
}

TEST_F(CheckGenerator, EveryEntryIsAKey) {
    static const uint16_t keys[] = {
        // Driver, sections, the path test.
        0x86B8, 0x86C3, 0x8707, 0x8631, 0x8658, 0x867F, 0x870B, 0x8728, 0x8740, 0x8758, 0x87D3,
        0x8894, 0x8922, 0x8999, 0x8A84, 0x88A6,
        // Pawn resumes and capture exits.
        0x8636, 0x863B, 0x8640, 0x865D, 0x8662, 0x8667, 0x8684, 0x8689, 0x8710, 0x8715, 0x872D,
        0x8732, 0x8745, 0x874A, 0x85FB, 0x860D, 0x8604, 0x8616, 0x861F, 0x8628, 0x876D, 0x8776,
        0x875B, 0x8764, 0x877F, 0x8788,
        // Knight resumes, capture and quiet exits.
        0x87DD, 0x87E7, 0x87F1, 0x87FB, 0x8805, 0x880F, 0x8819, 0x8791, 0x87A7, 0x87BD, 0x8826,
        0x882F, 0x8838, 0x8841, 0x884A, 0x879A, 0x87B0, 0x87C6, 0x8853, 0x8860, 0x886D, 0x887A,
        0x8887,
        // Ray heads and steps, capture stubs, ends.
        0x8896, 0x88CB, 0x88CD, 0x88E7, 0x88E9, 0x8903, 0x8905, 0x8924, 0x893F, 0x8941, 0x895C,
        0x895E, 0x8979, 0x897B, 0x899B, 0x89B6, 0x89B8, 0x89D3, 0x89D5, 0x89F0, 0x89F2, 0x8A0D,
        0x8A0F, 0x8A2A, 0x8A2C, 0x8A47, 0x8A49, 0x8A64, 0x8A66, 0x88C3, 0x88DF, 0x88FB, 0x8917,
        0x8937, 0x8954, 0x8971, 0x898E, 0x89AE, 0x89CB, 0x89E8, 0x8A05, 0x8A22, 0x8A3F, 0x8A5C,
        0x8A79, 0x891F, 0x8996, 0x8A81,
        // King: resumes, the returns of square_attacked_by_opponent, bit
        // tests and yield exits.
        0x8AD4, 0x8B0C, 0x8B17, 0x8B22, 0x8B2D, 0x8B38, 0x8B43, 0x8B4E, 0x8B59, 0x8B64, 0x8ABB,
        0x8B00, 0x8B6A, 0x8B76, 0x8B82, 0x8B8E, 0x8B9A, 0x8BA6, 0x8BB2, 0x8BBE, 0x8B6F, 0x8B7B,
        0x8B87, 0x8B93, 0x8B9F, 0x8BAB, 0x8BB7, 0x8BC3};
    uint32_t v;
    for (uint16_t ip : keys)
        EXPECT_TRUE(block_lookup(uint32_t(engine_segment) << 16 | ip, &v)) << std::hex << ip;
    // The main entry is a block's own entry, as a near CALL needs.
    ASSERT_TRUE(block_lookup(uint32_t(engine_segment) << 16 | generate_checks, &v));
    EXPECT_EQ(v & 0xFFFF, 0u);
}

// ---- small positions, exactly --------------------------------------------------

struct expected_yield {
    const char* move;  // from and to, "e4g5"
    uint8_t cl;
    uint16_t resume;
};

struct fixture {
    const char* what;
    const char* fen;
    uint8_t rights;
    std::vector<expected_yield> want;
};

const std::vector<fixture>& fixtures() {
    static const std::vector<fixture> table = {
        {"a side with only its king goes straight to the king section",
         "4k3/8/8/8/8/8/3n4/4K3 w - -", 0, {{"e1d2", 0x26, 0x8B38}}},
        {"a knight in front of its rook: every target off the file uncovers",
         "4k3/8/8/8/4N3/8/8/4R2K w - -", 0,
         {{"e4g5", 0, 0x87DD}, {"e4f6", 0, 0x87E7}, {"e4c5", 0, 0x87F1}, {"e4d6", 0, 0x87FB},
          {"e4c3", 0, 0x8805}, {"e4d2", 0, 0x880F}, {"e4g3", 0, 0x8819}, {"e4f2", 0, 0x86C3}}},
        {"a bishop behind the knight gives no discovery bits",
         "4k3/8/8/8/4N3/8/8/4B2K w - -", 0, {{"e4f6", 0, 0x87E7}, {"e4d6", 0, 0x87FB}}},
        {"an enemy rook behind the knight gives none",
         "4k3/8/8/8/4N3/8/8/4r2K w - -", 0, {{"e4f6", 0, 0x87E7}, {"e4d6", 0, 0x87FB}}},
        {"nor does the edge", "4k3/8/8/8/4N3/8/8/7K w - -", 0,
         {{"e4f6", 0, 0x87E7}, {"e4d6", 0, 0x87FB}}},
        {"a pawn on e2 captures on d3 and f3; its pushes do not check",
         "4k3/8/8/8/8/3n1n2/4P3/K7 w - -", 0, {{"e2d3", 0x26, 0x8636}, {"e2f3", 0x26, 0x863B}}},
        {"a pawn shielding its rook's rank: single and double push uncover",
         "8/8/8/8/8/8/R3P2k/K7 w - -", 0, {{"e2e3", 0, 0x8640}, {"e2e4", 0x41, 0x86C3}}},
        {"the same with e3 occupied: neither push", "8/8/8/8/8/4n3/R3P2k/K7 w - -", 0, {}},
        {"black d7-d5 checks over two empty squares", "8/3p4/8/8/4K3/8/8/k7 b - -", 0,
         {{"d7d5", 0x41, 0x86C3}}},
        {"black d7-d5 with d6 occupied", "8/3p4/3P4/8/4K3/8/8/k7 b - -", 0, {}},
        {"black d7-d5 with d5 occupied", "8/3p4/8/3P4/4K3/8/8/k7 b - -", 0, {}},
        {"the push from the seventh rank without a check", "7k/1P6/8/8/8/8/8/4K3 w - -", 0,
         {{"b7b8", 0x80, 0x86C3}}},
        {"the seventh rank blocked: the captures carry the victim alone",
         "nrn4k/1P6/8/8/8/8/8/4K3 w - -", 0, {{"b7a8", 0x26, 0x872D}, {"b7c8", 0x26, 0x8732}}},
        {"a knight on a1: the checking border target is refused", "7K/8/8/8/8/k7/8/N7 w - -", 0,
         {{"a1c2", 0, 0x87DD}}},
        {"rook a1 against h8: a8 along the a-file, then h1", "7k/8/8/8/3K4/8/8/R7 w - -", 0,
         {{"a1a8", 0, 0x8924}, {"a1h1", 0, 0x895E}}},
        {"a bishop's blocked check: the ray goes on to its capture",
         "4k3/1n1p4/8/8/8/8/8/K6B w - -", 0, {{"h1b7", 0x26, 0x88CB}}},
        {"a queen with discovery bits needs no path test off the file",
         "4k3/8/8/8/4Q3/8/8/4R2K w - -", 0,
         {{"e1f1", 0, 0x895E}, {"e1g1", 0, 0x895E}, {"e1d1", 0, 0x897B}, {"e1c1", 0, 0x897B},
          {"e1b1", 0, 0x897B}, {"e1a1", 0, 0x897B},
          {"e4d5", 0, 0x899B}, {"e4c6", 0, 0x899B}, {"e4b7", 0, 0x899B}, {"e4a8", 0, 0x899B},
          {"e4f5", 0, 0x89B8}, {"e4g6", 0, 0x89B8}, {"e4h7", 0, 0x89B8},
          {"e4f3", 0, 0x89D5}, {"e4g2", 0, 0x89D5},
          {"e4d3", 0, 0x89F2}, {"e4c2", 0, 0x89F2}, {"e4b1", 0, 0x89F2},
          {"e4e5", 0, 0x8A0F}, {"e4e6", 0, 0x8A0F}, {"e4e7", 0, 0x8A0F}, {"e4e8", 0x2E, 0x8A2A},
          {"e4f4", 0, 0x8A49}, {"e4g4", 0, 0x8A49}, {"e4h4", 0, 0x8A49},
          {"e4d4", 0, 0x8A66}, {"e4c4", 0, 0x8A66}, {"e4b4", 0, 0x8A66}, {"e4a4", 0, 0x8A66}}},
        {"K on f8: both castlings, the queen side without its pre-test",
         "5k2/8/8/8/8/8/8/R3K2R w KQ -", 0x28,
         {{"h1h8", 0, 0x8924}, {"h1f1", 0, 0x897B}, {"a1a8", 0, 0x8924}, {"e1g1", 0x01, 0x8AD4},
          {"e1c1", 0x01, 0x8B0C}}},
        {"K on d8: the queen side only", "3k4/8/8/8/8/8/8/R3K2R w KQ -", 0x28,
         {{"h1h8", 0, 0x8924}, {"a1a8", 0, 0x8924}, {"a1d1", 0, 0x895E}, {"e1c1", 0x01, 0x8B0C}}},
        {"K on e8 and DH 0: no castling", "4k3/8/8/8/8/8/8/R3K2R w KQ -", 0x28,
         {{"h1h8", 0, 0x8924}, {"a1a8", 0, 0x8924}}},
        {"the passed square f1 attacked", "5k2/8/8/8/8/7b/8/R3K2R w KQ -", 0x28,
         {{"h1h3", 0x28, 0x893F}, {"h1f1", 0, 0x897B}, {"a1a8", 0, 0x8924},
          {"e1c1", 0x01, 0x8B0C}}},
        {"a king shielding its rook castles, then steps with the same DH",
         "8/8/8/8/8/8/8/k3K2R w K -", 0x20,
         {{"e1g1", 0x01, 0x8AD4}, {"e1f2", 0, 0x8B22}, {"e1e2", 0, 0x8B2D}, {"e1d2", 0, 0x8B38}}},
        {"eight king captures in order", "7k/8/8/2bnr3/2qKn3/2rbp3/8/8 w - -", 0,
         {{"d4e4", 0x26, 0x8B17}, {"d4e5", 0x2A, 0x8B22}, {"d4d5", 0x26, 0x8B2D},
          {"d4c5", 0x28, 0x8B38}, {"d4c4", 0x2C, 0x8B43}, {"d4c3", 0x2A, 0x8B4E},
          {"d4d3", 0x28, 0x8B59}, {"d4e3", 0x22, 0x8B64}}},
        {"DH E0h: every step off the rank", "8/8/8/8/k2K3R/8/8/8 w - -", 0,
         {{"d4e5", 0, 0x8B22}, {"d4d5", 0, 0x8B2D}, {"d4c5", 0, 0x8B38}, {"d4c3", 0, 0x8B4E},
          {"d4d3", 0, 0x8B59}, {"d4e3", 0, 0x8B64}}},
    };
    return table;
}

TEST_F(CheckGenerator, SmallPositionsExactlyAndMirrored) {
    for (const fixture& f : fixtures()) {
        SCOPED_TRACE(f.what);
        position p = position_from_fen(f.fen, -1, f.rights);
        std::vector<cm::yield> got = yields_of(engine_run(p), f.fen);
        ASSERT_EQ(got.size(), f.want.size()) << text_of(got);
        for (size_t i = 0; i < got.size(); ++i) {
            const expected_yield& w = f.want[i];
            EXPECT_EQ(cm::square_name(got[i].from) + cm::square_name(got[i].to), w.move) << i;
            EXPECT_EQ(got[i].cl, w.cl) << w.move;
            EXPECT_EQ(got[i].resume, w.resume) << w.move;
        }
        // The model agrees, here and with the colours exchanged.
        expect_model(p, f.fen);
        expect_model(cm::mirrored(p), std::string(f.fen) + " mirrored");
    }
}

TEST_F(CheckGenerator, CheckMasksOfTheDriver) {
    struct mask_case {
        const char* fen;
        const char* piece;
        uint8_t dh;
    };
    static const mask_case cases[] = {
        {"4k3/8/8/8/4N3/8/8/4R2K w - -", "e4", 0xD4},  // knight, the file's discovery byte
        {"4k3/8/8/8/4N3/8/8/4B2K w - -", "e4", 0x04},  // a bishop does not attack along files
        {"8/8/8/8/8/8/R3P2k/K7 w - -", "e2", 0xE8},    // pawn on the rank
        {"8/8/8/8/k2K3R/8/8/8 w - -", "d4", 0xE0},     // king on the rank
        {"7k/8/8/4R3/8/8/1B6/6K1 w - -", "e5", 0x71},  // rook on the +22h diagonal
        {"k7/8/2P5/8/8/5Q2/8/6K1 w - -", "c6", 0xB8},  // pawn on the +1Eh diagonal
        {"4k3/8/8/8/4Q3/8/8/4R2K w - -", "e1", 0xD1},  // the rook behind its queen
    };
    for (const mask_case& c : cases) {
        position p = position_from_fen(c.fen);
        std::vector<cm::yield> got = yields_of(engine_run(p), c.fen);
        bool seen = false;
        for (const cm::yield& y : got)
            if (y.from == square(c.piece)) {
                EXPECT_EQ(y.dh, c.dh) << c.fen;
                seen = true;
            }
        EXPECT_TRUE(seen) << c.fen;
        EXPECT_EQ(cm::check_mask(p.board, p.board.king_of(!p.board.white_to_move), square(c.piece)),
                  c.dh) << c.fen;
    }
}

TEST_F(CheckGenerator, CapturedSlotIsSkipped) {
    // Knights e4 (slot 22h) and g4 (24h), taken off g4 as a capture in the
    // search leaves it: square word and slot square 0.
    position p = position_from_fen("4k3/8/8/8/4N1N1/8/8/K7 w - -");
    cm::slot_list slots = cm::slots_of(p.board, true);
    ASSERT_EQ(slots.squares.size(), 3u);
    ASSERT_EQ(slots.squares[2], square("g4"));
    set_up(p);
    put_ds16(pointer_of(square("g4")), 0);
    put_ds16(piece_slot_squares + 0x24, 0);
    std::vector<cm::yield> got = yields_of(drive_checks(white_to_move, 0), "g4 taken");
    slots.squares[2] = -1;
    p.board.code[square("g4")] = 0;
    EXPECT_EQ(text_of(got), text_of(cm::run(p, slots)));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].slot, 0x22);
    EXPECT_EQ(got[0].to, square("f6"));
    EXPECT_EQ(got[1].to, square("d6"));
}

// ---- whole runs ------------------------------------------------------------------

const char* const run_positions[] = {
    // Discovered checks by each kind on files, ranks and both diagonals.
    "4k3/8/8/4N3/8/8/8/4R1K1 w - -",
    "3k4/8/3N4/8/8/8/8/3R2K1 w - -",
    "8/8/8/k2B3Q/8/8/8/6K1 w - -",
    "7k/8/8/4R3/8/8/1B6/6K1 w - -",
    "k7/8/2P5/8/8/5Q2/8/6K1 w - -",
    "7k/8/8/4K3/8/8/1B6/8 w - -",
    "8/8/8/8/k2K3R/8/8/8 w - -",
    "1k6/8/8/8/8/8/1Q3P2/1R4K1 w - -",
    "q3k3/8/2B5/8/4R3/8/6N1/K3R3 w - -",
    // Several sliders, pins of both sides.
    "4k3/4r3/8/8/4B3/8/8/4K3 w - -",
    "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq -",
    "3q1rk1/pp3ppp/2n1b3/3pP3/3P1B2/2PB1N2/P4PPP/R2Q1RK1 w - -",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    // Promotions.
    "3r1n2/2P1P3/8/8/8/8/5k2/K7 w - -",
    "k7/8/8/8/8/8/1p3p2/R2K3N b - -",
    // Castling.
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -",
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -",
    "5k2/8/8/8/8/8/8/R3K2R w KQ -",
    "3k4/8/8/8/8/8/8/R3K2R w KQ -",
    "r3k2r/8/8/8/8/8/8/5K2 b kq -",
    "8/8/8/8/8/8/8/k3K2R w K -",
    "r3k2r/8/8/8/8/8/8/3K4 b kq -",
};

uint8_t rights_of(const char* fen) {
    std::string f = fen;
    size_t at = f.find(' ', f.find(' ') + 1) + 1;
    uint8_t r = 0;
    for (; at < f.size() && f[at] != ' '; ++at)
        r |= f[at] == 'K' ? 0x20 : f[at] == 'Q' ? 0x08 : f[at] == 'k' ? 0x10 : f[at] == 'q' ? 0x04 : 0;
    return r;
}

TEST_F(CheckGenerator, RunsAgainstTheModelAndTheRules) {
    for (const char* fen : run_positions) {
        position p = position_from_fen(fen, -1, rights_of(fen));
        expect_model(p, fen);
        expect_model(cm::mirrored(p), std::string(fen) + " mirrored");
    }
}

TEST_F(CheckGenerator, RandomPositionsAgainstTheModelAndTheRules) {
    int n = 0;
    for (const position& p : random_positions(91, random_position_count)) {
        std::string what = "random position " + std::to_string(n++);
        expect_model(p, what);
        expect_model(cm::mirrored(p), what + " mirrored");
        if (HasFailure())
            return;
    }
}

// Dense random boards, legal or not, with kings and rooks often on their
// castling squares, random castling rights and many line pieces, so that
// discoveries, blocked paths and castling tests are frequent.
position random_dense_position(std::mt19937& rng) {
    position p;
    board64& b = p.board;
    std::uniform_int_distribution<int> sq(0, 63);
    auto coin = [&] { return (rng() & 1) != 0; };
    int wk = coin() ? 4 : sq(rng), bk;
    do
        bk = coin() ? 60 : sq(rng);
    while (std::max(std::abs(rank_of(wk) - rank_of(bk)), std::abs(file_of(wk) - file_of(bk))) < 2);
    b.code[wk] = 0x1E;
    b.code[bk] = 0x2E;
    for (int corner : {0, 7, 56, 63})
        if (!b.code[corner] && coin())
            b.code[corner] = corner < 8 ? 0x1A : 0x2A;
    static const int kinds[] = {pawn0, pawn0, knight, bishop, bishop, rook, queen};
    int count[2] = {0, 0};
    for (int s = 0; s < 64; ++s)
        if (b.code[s])
            ++count[white_piece(b.code[s])];
    int n = std::uniform_int_distribution<int>(4, 22)(rng);
    for (int i = 0; i < n; ++i) {
        int s = sq(rng);
        bool white = coin();
        int k = kinds[rng() % 7];
        if (b.code[s] || count[white] >= 16 || (k == pawn0 && (rank_of(s) == 0 || rank_of(s) == 7)))
            continue;
        b.code[s] = piece_code(white, k, rank_of(s));
        ++count[white];
    }
    b.white_to_move = coin();
    p.ply.rights = uint8_t(rng() & 0x3C);
    return p;
}

TEST_F(CheckGenerator, DenseRandomBoardsAgainstTheModel) {
    std::mt19937 rng(17);
    for (int n = 0; n < random_position_count; ++n) {
        position p = random_dense_position(rng);
        expect_model(p, "dense board " + std::to_string(n));
        if (HasFailure())
            return;
    }
}

// ---- the resume protocol ----------------------------------------------------------

TEST_F(CheckGenerator, EveryResumeVariantGivesTheSameRun) {
    static const char* const fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "4k3/8/8/8/4Q3/8/8/4R2K w - -",
        "8/8/8/8/8/8/8/k3K2R w K -",
        "5k2/8/8/8/8/7b/8/R3K2R w KQ -",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 b kq -",
    };
    for (const char* fen : fens) {
        position p = position_from_fen(fen, -1, rights_of(fen));
        check_drive_options plain;
        plain.clobber_seed = 0;
        plain.scribble_stack = false;
        std::string want = text_of(yields_of(engine_run(p, plain), fen));
        ASSERT_FALSE(want.empty()) << fen;
        struct variant {
            const char* what;
            check_drive_options options;
        };
        std::vector<variant> variants;
        for (uint64_t seed : {1u, 77u}) {
            check_drive_options o;
            o.clobber_seed = seed;
            variants.push_back({"clobbered, searched", o});
            o.resume = check_resume::skipped;
            variants.push_back({"clobbered, skipped", o});
            o.resume = check_resume::alternate;
            variants.push_back({"clobbered, alternating", o});
        }
        for (int64_t budget : {1, 3, 10}) {
            check_drive_options o;
            o.slice_budget = budget;
            o.slice_cap = 100000;
            o.resume = check_resume::alternate;
            variants.push_back({"slices of a few checkpoints", o});
        }
        for (const variant& v : variants)
            EXPECT_EQ(text_of(yields_of(engine_run(p, v.options), fen)), want) << fen << ": " << v.what;
    }
}

TEST_F(CheckGenerator, SliceCapStopsARunawayWalk) {
    // A rook class in the check byte of c1, which is on no line with h8:
    // the path test would step by 0 from c1 forever.
    position p = position_from_fen("7k/8/8/8/8/8/8/R5K1 w - -");
    set_up(p);
    int d = pointer_of(square("c1")) - pointer_of(square("h8"));
    ds8(uint16_t(check_vector_table + d)) = 0x01;
    check_drive_options o;
    o.slice_cap = 5;
    check_run r = drive_checks(white_to_move, 0, o);
    EXPECT_EQ(r.error, "slice cap");
}

}  // namespace
}  // namespace movegen_test
