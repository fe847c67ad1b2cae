// The move generation's image tables against independent chess geometry,
// with no engine run: the table lookups that the routines make, carried out
// here on the image's bytes, agree with what the pieces do on the board.
#include <gtest/gtest.h>

#include <set>

#include "engine/engine_blocks.h"
#include "engine/layout.h"
#include "host/block_table.h"
#include "tests/engine/movegen/movegen_oracle.h"
#include "tests/support/harness.h"

namespace movegen_test {
namespace {

using namespace layout;

// The image is loaded once for the whole suite. The tests only read its bytes, so they share it
// without resetting anything and do not depend on the order they run in.
class Tables : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        set_block_set(&engine_blocks);
        ASSERT_TRUE(harness_load_built_image());
    }
};

// The three difference lookups take the signed distance of two square pointers in bytes. A
// negative d addresses entries below the table's named base, and the cast keeps the sum a 16-bit
// offset. On the board d is 20h times the rank difference plus 2 times the file difference, so
// each pair of rank and file differences has its own entry.
uint16_t vec(int d) { return ds16(uint16_t(attack_vector_table + d)); }
// The word is sign-extended because half of the directions step down in memory; read unsigned, a
// step of -20h would walk upwards.
int16_t step(int d) { return int16_t(ds16(uint16_t(step_vector_table + d))); }
// Piece codes are even, so a code is itself the byte offset of its word. Code 0, the empty square,
// reads the table's first word.
uint16_t mask(uint16_t base, uint8_t code) { return ds16(uint16_t(base + code)); }
// Same index as vec, but the entries are bytes.
uint8_t cvec(int d) { return ds8(uint16_t(check_vector_table + d)); }

// The even values from 10h to 1Eh are White's codes and those from 20h to 2Eh Black's, three pawn
// stages included for each side.
const uint8_t all_codes[] = {0x10, 0x12, 0x14, 0x16, 0x18, 0x1A, 0x1C, 0x1E,
                             0x20, 0x22, 0x24, 0x26, 0x28, 0x2A, 0x2C, 0x2E};

// The slot test of the attack scans: vector entry, mask, contact or a free
// line from T up to X.
bool slot_reaches(const pointer_board& e, uint16_t mask_base, uint16_t x, uint16_t t) {
    // The difference is piece minus target, so the step found under it leads from the target to
    // the piece. Swapping the operands would reverse pawn directions and send the walk the wrong
    // way.
    int d = x - t;
    uint16_t v = ds16(uint16_t(attack_vector_table + d));
    if (!v || !(v & ds16(uint16_t(mask_base + e[x]))))
        return false;
    // A contact entry is settled by the mask alone; it returns before the step table is read.
    if (v & vector_contact)
        return true;
    // With a rook on a1 (200h) and the target a4 (260h), d is -60h and the step -20h. The walk
    // starts beside the target and reads 240h, 220h and then 200h, where the rook itself stops it.
    int u = int16_t(ds16(uint16_t(step_vector_table + d)));
    int y = t + u;
    // The loop has no bounds check. It ends at the first nonzero byte, which is a blocker, the
    // piece on X or the 80h border, so the caller must pass an occupied X.
    while (e[y] == 0)
        y += u;
    // Stopping anywhere but on X means that another piece stands between.
    return y == x;
}

// Attack here ignores what stands on the target: empty squares, enemy pieces and pieces of the
// same side are all tried. A pawn therefore has to match on its two forward diagonals and not on
// the push.
TEST_F(Tables, AttackMaskSlotTestIsAttackOnRandomBoards) {
    std::mt19937 rng(11);
    int found = 0;
    for (int n = 0; n < 400; ++n) {
        board64 b = random_board(rng, 20);
        pointer_board e(b);
        for (int x = 0; x < 64; ++x) {
            if (b.empty(x))
                continue;
            for (int t = 0; t < 64; ++t) {
                if (t == x)
                    continue;
                bool expected = attacks(b, x, t);
                found += expected;
                ASSERT_EQ(slot_reaches(e, attack_mask_table, pointer_of(x), pointer_of(t)), expected)
                    << "code " << std::hex << int(b.code[x]) << " from " << std::dec << x << " to " << t;
            }
        }
    }
    // This floor keeps the test from passing on boards where almost no attack occurs; a table of
    // zeros would agree with all the negative cases.
    EXPECT_GT(found, 10000);
}

// The other mask table answers a different question with the same slot test: can the piece move
// quietly to an empty square. For pawns that means pushes instead of diagonals, the double step
// included when the skipped square is free.
TEST_F(Tables, AttackerMaskSlotTestIsAMoveOntoTheEmptySquare) {
    std::mt19937 rng(12);
    int doubles = 0;
    for (int n = 0; n < 400; ++n) {
        board64 b = random_board(rng, 20);
        pointer_board e(b);
        for (int x = 0; x < 64; ++x) {
            // reaches_empty refuses kings outright, so they are left out of the comparison.
            if (b.empty(x) || kind_of(b.code[x]) == king)
                continue;
            for (int t = 0; t < 64; ++t) {
                if (!b.empty(t))
                    continue;
                bool expected = reaches_empty(b, x, t);
                // Square numbers 16 apart are two ranks on one file, which for a pawn is the
                // double step. They are counted because they need a pawn on its start rank with
                // two free squares ahead.
                doubles += expected && is_pawn(b.code[x]) && std::abs(t - x) == 16;
                ASSERT_EQ(slot_reaches(e, attacker_mask_table, pointer_of(x), pointer_of(t)), expected)
                    << "code " << std::hex << int(b.code[x]) << " from " << std::dec << x << " to " << t;
            }
        }
    }
    EXPECT_GT(doubles, 100);
}

// ---- validate_move's decode --------------------------------------------------

// validate_move as the tables decode it: masks, vector bits, the free line.
verdict table_decode(const board64& b, const pointer_board& e, const ply_state& ply, int from, int to) {
    // CH is the mask that sorts a square's byte for the side to move. With White to move it is
    // A0h: a white code 1xh gives 0, a black code 2xh gives 20h and the border gives 80h. For
    // Black, 90h does the same with the colours exchanged.
    uint16_t si = pointer_of(from), di = pointer_of(to);
    uint8_t ch = b.white_to_move ? 0xA0 : 0x90;
    // Walks from the destination back to the origin. It relies on the origin being occupied, which
    // both branches have checked before they call it; otherwise the walk could run past it.
    auto line_free = [&](int u) {
        int y = di + u;
        while (e[y] == 0)
            y += u;
        return y == si;
    };
    uint8_t cl = e[di];
    uint8_t bl = e[si];
    int d = si - di;
    // An occupied destination means a capture, with its own mask table. The captured piece's code
    // is returned as CL.
    if (cl) {
        uint8_t t = cl & ch;
        // A zero result is a piece of the mover's own side on the destination, and bit 7 is the
        // border. An empty origin or an enemy piece on it is refused too. This also covers from
        // equal to to, where either the first or the third test holds.
        if (t == 0 || (t & 0x80) || bl == 0 || (bl & ch))
            return refused;
        // The capture masks all have bit 15 set, so the vector's own bit 15 survives the AND
        // whether or not the piece fits. Shifting left by one drops it, and only a remaining bit
        // counts as a match.
        uint16_t ax = mask(capture_mask_table, bl) & vec(d);
        if (!uint16_t(ax << 1))
            return refused;
        // Bit 15 from the vector means no square has to be walked; without it the line must be
        // free.
        if (ax & 0x8000 || line_free(step(d)))
            return {true, cl};
        return refused;
    }
    if (bl == 0 || (bl & ch))
        return refused;
    uint16_t ax = mask(move_mask_table, bl) & vec(d);
    // The shift drops bit 15 as in the capture branch, since the move masks carry it as well.
    if (!uint16_t(ax << 1))
        return refused;
    if (ax & 0x8000) {
        // From here the result bits pick the kind of move. A contact match with none of 0F00h set
        // is accepted at once as a plain move.
        if (!(ax & 0x0F00))
            return {true, 0};
        // Bits 0C00h are the pawn's diagonals onto an empty square, valid only as en passant. The
        // test for -1 comes first because that value is no square to form a pointer from. Bits
        // 0300h alone fall through to a plain move.
        if (ax & 0x0C00)
            return ply.passed >= 0 && pointer_of(ply.passed) == di ? verdict{true, 0x40} : refused;
        return {true, 0};
    }
    // A match without bit 15 and without any of 7000h is a slider's move and needs the free line.
    if (!(ax & 0x7000))
        return line_free(step(d)) ? verdict{true, 0} : refused;
    // The double step looks at the square halfway between the pointers. For e2-e4 these are 228h
    // and 268h, and their mean is 248h, which is e3.
    if (!(ax & 0x4000))
        return e[(si + di) / 2] == 0 ? verdict{true, 0x41} : refused;
    // Castling.
    if (!(ds8(uint16_t(square_flag_table + 1 + si)) & ch) || ply.in_check)
        return refused;
    bool by_white = !b.white_to_move;
    // The pointer order tells the wings apart: a destination above the origin is king side. The
    // destination is known to be empty by now, so just the other squares between king and rook are
    // tested, and whether it is attacked is not asked.
    if (si < di) {
        // CH also picks the right: A0h meets White's 20h, 90h meets Black's 10h. The rook stands
        // three files on, at SI+6, and masking with CFh drops the colour bits, so 1Ah and 2Ah both
        // become 0Ah.
        if (!(ply.rights & ch) || e[si + 2] || (e[si + 6] & 0xCF) != 0x0A ||
            attacked_by(b, square_of(uint16_t(si + 2)), by_white))
            return refused;
    } else {
        // Shifting by two moves the queen-side rights 08h and 04h to 20h and 10h, where CH can
        // select them. The mask 30h is needed: White's king-side right 20h would shift to 80h,
        // which CH also contains, and would pass for a queen-side right. SI-2, SI-6 and SI-8 are
        // the d, b and a files.
        if (!(((ply.rights << 2) & 0x30) & ch) || e[si - 2] || e[si - 6] ||
            (e[si - 8] & 0xCF) != 0x0A || attacked_by(b, square_of(uint16_t(si - 2)), by_white))
            return refused;
    }
    return {true, 1};
}

// Compares the decode with pseudo_legal on all 4096 ordered pairs of each board, including empty
// origins, enemy origins and a square paired with itself, so wrong acceptances show as well as
// wrong refusals.
TEST_F(Tables, ValidationDecodeIsThePseudoLegalMoveForEveryPair) {
    std::mt19937 rng(13);
    int castles = 0, passes = 0, doubles = 0;
    for (int n = 0; n < 1500; ++n) {
        board64 b = random_board(rng, 18);
        ply_state ply;
        // Rights are drawn without regard to the pieces. A right may be set while its king or rook
        // is elsewhere, and both sides of the comparison must still refuse.
        ply.rights = uint8_t(rng() & 0x3C);
        // Kings and rooks at home now and then, so that castling is tried.
        if (n % 3 == 0) {
            // The corners are filled first, which may overwrite a king. The random kings are then
            // cleared before new ones go to e1 and e8, so that each side ends with exactly one.
            for (int s : {0, 7, 56, 63})
                b.code[s] = s < 8 ? 0x1A : 0x2A;
            for (int s = 0; s < 64; ++s)
                if (kind_of(b.code[s]) == king && b.code[s])
                    b.code[s] = 0;
            b.code[4] = 0x1E;
            b.code[60] = 0x2E;
            // Each square between king and rook is cleared two times in three, so that both free
            // and blocked castling paths come up.
            for (int s : {1, 2, 3, 5, 6, 57, 58, 59, 61, 62})
                if (rng() % 3)
                    b.code[s] = 0;
        }
        // A double step just played now and then: the opponent's pawn on
        // its fourth rank with the passed square and its start empty.
        int f = int(rng() % 8);
        // With White to move and f = 4 this is e7-e5: the black pawn lands on 36 (e5), has passed
        // 44 (e6) and came from 52 (e7). With Black to move and the same file it is e2-e4, with
        // 28, 20 and 12.
        int to = b.white_to_move ? 32 + f : 24 + f, passed = b.white_to_move ? 40 + f : 16 + f;
        int start = b.white_to_move ? 48 + f : 8 + f;
        if (n % 2 == 0 && b.empty(to) && b.empty(passed) && b.empty(start)) {
            b.code[to] = pawn_code(!b.white_to_move, rank_of(to));
            ply.passed = passed;
            // With a pawn of the side to move beside it, mostly.
            int beside = f > 0 && (f == 7 || rng() % 2) ? to - 1 : to + 1;
            // The neighbour is to the right on the a-file and to the left on the h-file, so it
            // stays on the pawn's rank. The emptiness test keeps the kings and other pieces in
            // place.
            if (rng() % 4 && b.empty(beside))
                b.code[beside] = pawn_code(b.white_to_move, rank_of(beside));
        }
        // The check state and the pointer board are taken after all edits above; both are derived
        // from the board and would otherwise describe an earlier position.
        int k = b.king_of(b.white_to_move);
        ply.in_check = attacked_by(b, k, !b.white_to_move);
        pointer_board e(b);
        for (int from = 0; from < 64; ++from)
            for (int t = 0; t < 64; ++t) {
                verdict expected = pseudo_legal(b, ply, from, t);
                castles += expected.ok && expected.cl == 1;
                passes += expected.ok && expected.cl == 0x40;
                doubles += expected.ok && expected.cl == 0x41;
                verdict got = table_decode(b, e, ply, from, t);
                ASSERT_EQ(got.ok, expected.ok) << "board " << n << " " << from << "-" << t;
                // CL is compared for refused moves too, which works because both functions return
                // zero in it whenever they refuse.
                ASSERT_EQ(got.cl, expected.cl) << "board " << n << " " << from << "-" << t;
            }
    }
    // Castling, en passant and double steps are rare on random boards. These floors show that the
    // set-up above really produced them.
    EXPECT_GT(castles, 100);
    EXPECT_GT(passes, 100);
    EXPECT_GT(doubles, 200);
}

// ---- check information ------------------------------------------------------

TEST_F(Tables, CheckerFormatsGiveTheStepFromTheKing) {
    // No pieces are needed here: the format depends on just the difference of the two squares, so
    // all pairs are tried.
    for (int k = 0; k < 64; ++k)
        for (int x = 0; x < 64; ++x) {
            if (x == k)
                continue;
            int dr = std::abs(rank_of(x) - rank_of(k)), df = std::abs(file_of(x) - file_of(k));
            bool knight_step = (dr == 1 && df == 2) || (dr == 2 && df == 1);
            uint16_t v = vec(pointer_of(x) - pointer_of(k));
            // The vector's low byte is what the routines hold as DH.
            uint8_t dh = uint8_t(v);
            if (!same_line(x, k)) {
                // Only a knight checks from off the lines, and it cannot be
                // blocked.
                EXPECT_EQ(v != 0, knight_step);
                if (knight_step) {
                    EXPECT_EQ(dh & 0x30, 0x20);
                }
                continue;
            }
            bool adjacent = std::max(dr, df) == 1;
            if (adjacent) {
                EXPECT_EQ(dh & 0x30, 0x10) << k << " " << x;
                EXPECT_TRUE(v & vector_contact);
            } else {
                // A line check: DH is the index of table_4F9C, which walks
                // from the king to the checker.
                EXPECT_EQ(dh & 0xF0, 0) << k << " " << x;
                // DH serves directly as the index, doubled because the entries are words. This
                // works only while its high nibble is clear, as the line before requires.
                int u = int16_t(ds16(uint16_t(table_4F9C + 2 * dh)));
                EXPECT_EQ(u, pointer_step(k, x));
                int y = pointer_of(k);
                // A line on the board has at most seven steps. The bound also ends the walk if the
                // step was wrong, since the expectation above does not stop the test.
                for (int i = 0; i < 7 && y != pointer_of(x); ++i)
                    y += u;
                EXPECT_EQ(y, pointer_of(x));
            }
        }
}

// find_checkers' slot test: the contact byte mask (4EF4h) or the line byte
// mask (4FA4h) and a free line from the king.
bool table_checker(const pointer_board& e, uint16_t x, uint16_t king_square) {
    // The difference is checker minus king, so the step leads outwards from the king.
    int d = x - king_square;
    uint16_t v = ds16(uint16_t(attack_vector_table + d));
    uint8_t code = e[x];
    if (!v)
        return false;
    // Both branches compare bytes: ds8 at the mask's address reads the low half of the
    // little-endian word, to match the vector's low byte.
    if (v & vector_contact)
        return (uint8_t(v) & ds8(uint16_t(check_mask_table + code))) != 0;
    if (!(uint8_t(v) & ds8(uint16_t(line_mask_table + code))))
        return false;
    int u = int16_t(ds16(uint16_t(step_vector_table + d)));
    int q = king_square + u;
    // Ends at the first piece or at the border. X is a checker only if it is that first piece.
    while (e[q] == 0)
        q += u;
    return q == x;
}

TEST_F(Tables, CheckerSlotTestFindsEveryCheckerButTheKing) {
    std::mt19937 rng(14);
    int checks = 0;
    for (int n = 0; n < 3000; ++n) {
        board64 b = random_board(rng, 20);
        pointer_board e(b);
        int k = b.king_of(b.white_to_move);
        for (int x = 0; x < 64; ++x) {
            // random_board keeps the kings at least two squares apart, so neither can attack the
            // other and they are skipped.
            if (!b.enemy(x) || kind_of(b.code[x]) == king)
                continue;
            bool expected = attacks(b, x, k);
            checks += expected;
            ASSERT_EQ(table_checker(e, pointer_of(x), pointer_of(k)), expected) << n << " " << x;
            // The tail's direct test with the word masks agrees.
            uint16_t v = vec(pointer_of(x) - pointer_of(k));
            bool direct = v && (v & mask(check_mask_table, b.code[x]));
            // A contact entry has no path to look at, and path_clear expects two squares on one
            // line, so it is called just for the other entries.
            if (direct && !(v & vector_contact))
                direct = path_clear(b, x, k);
            ASSERT_EQ(direct, expected);
        }
    }
    EXPECT_GT(checks, 1000);
}

// ---- the check generator's tables ----------------------------------------------

TEST_F(Tables, CheckVectorMasksAreTheChecksOfEachPiece) {
    // T is the square a piece would check from. The tables give the geometry alone: nothing here
    // depends on blockers or on whose king it is.
    for (int k = 0; k < 64; ++k)
        for (int t = 0; t < 64; ++t) {
            if (t == k)
                continue;
            int dr = rank_of(t) - rank_of(k), df = file_of(t) - file_of(k);
            uint8_t v = cvec(pointer_of(t) - pointer_of(k));
            for (uint8_t code : all_codes) {
                int kd = kind_of(code);
                bool expected = false;
                switch (kd) {
                case knight: expected = (std::abs(dr) == 1 && std::abs(df) == 2) ||
                                        (std::abs(dr) == 2 && std::abs(df) == 1); break;
                case bishop: expected = std::abs(dr) == std::abs(df); break;
                case rook: expected = dr == 0 || df == 0; break;
                case queen: expected = same_line(t, k); break;
                case king: expected = false; break;
                // One pawn bit for both colours: the four diagonal neighbours.
                default: expected = std::abs(dr) == 1 && std::abs(df) == 1; break;
                }
                EXPECT_EQ((v & ds8(uint16_t(check_mask_tables + code))) != 0, expected)
                    << std::hex << int(code) << std::dec << " K " << k << " T " << t;
            }
        }
}

TEST_F(Tables, DiscoveryBytesMarkTheSquaresOffTheLine) {
    for (int c = 0; c < 16; ++c) {
        uint8_t disc = ds8(uint16_t(check_discovery_masks + c));
        if (c < first_line_class || c > last_line_class) {
            // Classes below the first line class must have no discovery bits. Those above the last
            // one are passed over without a check.
            if (c < first_line_class) {
                EXPECT_EQ(disc, 0) << c;
            }
            continue;
        }
        int u = int16_t(ds16(uint16_t(table_4F9C + 2 * c)));
        for (int k = 0; k < 64; ++k)
            for (int t = 0; t < 64; ++t) {
                if (t == k)
                    continue;
                // T lies on the line of the step u through K.
                bool on_axis = same_line(k, t) && (pointer_step(k, t) == u || pointer_step(k, t) == -u);
                uint8_t v = cvec(pointer_of(t) - pointer_of(k));
                EXPECT_EQ((v & disc) != 0, !on_axis) << "c " << c << " K " << k << " T " << t;
            }
    }
    // The king section reads the discovery bits as its step directions.
    EXPECT_EQ(ds8(check_discovery_masks + 4) & 0x10, 0);
    EXPECT_EQ(ds8(check_discovery_masks + 6) & 0x20, 0);
    EXPECT_EQ(ds8(check_discovery_masks + 8) & 0x80, 0);
    EXPECT_EQ(ds8(check_discovery_masks + 10) & 0x40, 0);
}

TEST_F(Tables, PathTestWalksFromEveryLineTargetToTheKing) {
    std::vector<uint8_t> masks;
    // The plain masks 1, 2 and 3 are tried alone and combined with the discovery byte of each line
    // class, since extra bits in the mask can change which range the result falls in.
    for (uint8_t m : {uint8_t(1), uint8_t(2), uint8_t(3)}) {
        masks.push_back(m);
        for (int c = first_line_class; c <= last_line_class; ++c)
            masks.push_back(uint8_t(m | ds8(uint16_t(check_discovery_masks + c))));
    }
    int walks = 0;
    for (int k = 0; k < 64; ++k)
        for (int t = 0; t < 64; ++t) {
            if (t == k)
                continue;
            int d = pointer_of(t) - pointer_of(k);
            for (uint8_t m : masks) {
                // Zero means no match, and results from 0Ch up are not walked. The values 1 to 0Bh
                // are those for which the step table has to lead to the king.
                uint8_t v = cvec(d) & m;
                if (v == 0 || v >= 0x0C)
                    continue;
                ++walks;
                // The section walks DI = DI - step[DI - K] until K.
                int y = pointer_of(t), n = 0;
                // The step is looked up again at each square with a shrinking difference, so the
                // shorter distances are tested as well. From a4 to a1 the differences are 60h, 40h
                // and 20h, each with step 20h. The step points from the king outwards, hence the
                // subtraction. The counter stops a walk that misses the king.
                while (y != pointer_of(k) && n++ < 8) {
                    int u = step(y - pointer_of(k));
                    ASSERT_NE(u, 0) << "K " << k << " T " << t << " mask " << int(m);
                    y -= u;
                }
                ASSERT_EQ(y, pointer_of(k));
            }
        }
    EXPECT_GT(walks, 5000);
}

// ---- dispatch words and handler words ---------------------------------------------

TEST_F(Tables, DispatchWordsNameTheSectionsOfEachCode) {
    // The pawn stages as the board's own table gives them on each rank.
    auto stage = [](uint8_t code) {
        // Ranks are counted from 0, so a pawn starts on 1 and stands before promotion on 6 for
        // White, and the reverse for Black.
        bool white = white_piece(code);
        uint16_t table = white ? pawn_code_by_square_white : pawn_code_by_square_black;
        int start = white ? 1 : 6, last = white ? 6 : 1;
        // The a-file stands for its whole rank here; EveryPawnIsDispatchedByTheStageOfItsRank
        // tries the other files.
        if (ds8(uint16_t(table + pointer_of(8 * start))) == code)
            return 0;
        if (ds8(uint16_t(table + pointer_of(8 * last))) == code)
            return 2;
        return 1;
    };
    for (uint8_t code : all_codes) {
        bool w = white_piece(code);
        uint16_t capture, quiet, check, take, put, captured;
        switch (kind_of(code)) {
        case knight:
            capture = capture_section_knight, quiet = quiet_section_knight, check = check_section_knight;
            take = put = captured = w ? put_knight_white : put_knight_black;
            break;
        case bishop:
            capture = capture_section_bishop, quiet = quiet_section_bishop_queen, check = check_section_bishop;
            take = put = captured = w ? put_bishop_white : put_bishop_black;
            break;
        case rook:
            capture = capture_section_rook, quiet = quiet_section_rook, check = check_section_rook;
            // Unlike the minor pieces and the queen, a rook has separate routines for leaving a
            // square and for arriving on one.
            take = captured = w ? remove_rook_white : remove_rook_black;
            put = w ? put_rook_white : put_rook_black;
            break;
        case queen:
            capture = capture_section_queen, quiet = quiet_section_bishop_queen, check = check_section_queen;
            take = put = captured = w ? put_queen_white : put_queen_black;
            break;
        case king:
            capture = capture_section_king, quiet = quiet_section_king, check = check_section_king;
            // Of all the pieces, the king alone has a captured word that differs from its take
            // word.
            take = put = w ? put_king_white : put_king_black;
            captured = w ? put_knight_white : put_knight_black;
            break;
        default: {
            int s = stage(code);
            capture = s == 2 ? (w ? capture_section_white_promotion : capture_section_black_promotion)
                             : (w ? capture_section_white_pawn : capture_section_black_pawn);
            // A pawn in the last stage has no quiet move, because its push promotes. The start
            // stage has its own section for the double step.
            quiet = s == 2 ? quiet_section_none
                    : s == 0 ? (w ? quiet_section_white_start : quiet_section_black_start)
                             : (w ? quiet_section_white_pawn : quiet_section_black_pawn);
            check = s == 0 ? (w ? check_section_white_start : check_section_black_start)
                    : s == 2 ? (w ? check_section_white_promotion : check_section_black_promotion)
                             : (w ? check_section_white_pawn : check_section_black_pawn);
            take = captured = w ? remove_pawn_white : remove_pawn_black;
            // In the last stage a different routine puts the piece down, because what arrives is
            // no longer a pawn. Taking the pawn away is the same at all stages.
            put = s == 2 ? (w ? put_piece_white : put_piece_black) : (w ? put_pawn_white : put_pawn_black);
        }
        }
        EXPECT_EQ(ds16(uint16_t(capture_dispatch_table + code)), capture) << std::hex << int(code);
        EXPECT_EQ(ds16(uint16_t(quiet_dispatch_table + code)), quiet) << std::hex << int(code);
        EXPECT_EQ(ds16(uint16_t(check_dispatch_table + code)), check) << std::hex << int(code);
        EXPECT_EQ(ds16(uint16_t(take_away_dispatch + code)), take) << std::hex << int(code);
        EXPECT_EQ(ds16(uint16_t(put_dispatch + code)), put) << std::hex << int(code);
        EXPECT_EQ(ds16(uint16_t(capture_handler_dispatch + code)), captured) << std::hex << int(code);
    }
}

TEST_F(Tables, EveryPawnIsDispatchedByTheStageOfItsRank) {
    for (bool white : {true, false}) {
        uint16_t table = white ? pawn_code_by_square_white : pawn_code_by_square_black;
        // Counts ranks from the pawn's own side, 1 for its start and 6 before promotion, so one
        // set of branches serves both colours. Black's own rank 1 is board rank 6.
        for (int own = 1; own <= 6; ++own)
            for (int f = 0; f < 8; ++f) {
                int rank = white ? own : 7 - own;
                uint8_t code = ds8(uint16_t(table + pointer_of(8 * rank + f)));
                uint16_t capture = ds16(uint16_t(capture_dispatch_table + code));
                uint16_t quiet = ds16(uint16_t(quiet_dispatch_table + code));
                uint16_t check = ds16(uint16_t(check_dispatch_table + code));
                uint16_t put = ds16(uint16_t(put_dispatch + code));
                if (own == 1) {
                    EXPECT_EQ(quiet, white ? quiet_section_white_start : quiet_section_black_start);
                    EXPECT_EQ(check, white ? check_section_white_start : check_section_black_start);
                } else if (own == 6) {
                    EXPECT_EQ(quiet, quiet_section_none);
                    EXPECT_EQ(check, white ? check_section_white_promotion : check_section_black_promotion);
                    EXPECT_EQ(capture, white ? capture_section_white_promotion : capture_section_black_promotion);
                    EXPECT_EQ(put, white ? put_piece_white : put_piece_black);
                } else {
                    EXPECT_EQ(quiet, white ? quiet_section_white_pawn : quiet_section_black_pawn);
                    EXPECT_EQ(check, white ? check_section_white_pawn : check_section_black_pawn);
                }
                // Capture and put words are shared by the start and middle stages, so they are
                // checked once for both.
                if (own != 6) {
                    EXPECT_EQ(capture, white ? capture_section_white_pawn : capture_section_black_pawn);
                    EXPECT_EQ(put, white ? put_pawn_white : put_pawn_black);
                }
            }
    }
}

TEST_F(Tables, EveryDispatchWordIsAnEngineEntry) {
    // The entries the tables may name, each a key of the engine's block set.
    const std::set<uint16_t> declared = {
        capture_section_white_pawn, capture_section_white_promotion, capture_section_black_pawn,
        capture_section_black_promotion, capture_section_knight, capture_section_bishop,
        capture_section_rook, capture_section_queen, capture_section_king,
        quiet_section_white_start, quiet_section_white_pawn, quiet_section_black_start,
        quiet_section_black_pawn, quiet_section_none, quiet_section_knight,
        quiet_section_bishop_queen, quiet_section_rook, quiet_section_king,
        check_section_white_start, check_section_white_pawn, check_section_white_promotion,
        check_section_black_start, check_section_black_pawn, check_section_black_promotion,
        check_section_knight, check_section_bishop, check_section_rook, check_section_queen,
        check_section_king, put_piece_white, put_piece_black, put_queen_white, put_queen_black,
        put_pawn_white, remove_pawn_white, put_pawn_black, remove_pawn_black, put_knight_white,
        put_knight_black, put_bishop_white, put_bishop_black, remove_rook_white,
        remove_rook_black, put_rook_white, put_rook_black, put_king_white, put_king_black};
    std::set<uint16_t> keys;
    // The keys are cut to 16 bits to compare with the words of the tables.
    for (size_t i = 0; i < engine_blocks.entry_count; ++i)
        keys.insert(uint16_t(engine_blocks.keys[i]));
    for (uint16_t base : {take_away_dispatch, put_dispatch, capture_handler_dispatch,
                          capture_dispatch_table, quiet_dispatch_table, check_dispatch_table})
        for (uint8_t code : all_codes) {
            uint16_t w = ds16(uint16_t(base + code));
            // Two separate conditions: the word is one of the sections or handlers named above,
            // and the block set has an entry for it. A valid key of some unrelated routine would
            // fail the first.
            EXPECT_TRUE(declared.count(w)) << std::hex << base << "+" << int(code) << " = " << w;
            EXPECT_TRUE(keys.count(w)) << std::hex << w << " is not a key";
        }
    const std::set<uint16_t> routines = {routine_C3A1, routine_C274, routine_C34F, routine_C38B,
                                         routine_C365, routine_C375, store_eval_and_test_check};
    // The index is a single byte, so all 256 words are checked, including those for material that
    // cannot arise in play.
    for (int n = 0; n < 256; ++n)
        EXPECT_TRUE(routines.count(ds16(uint16_t(eval_routine_table + 2 * n)))) << n;
}

// ---- per-code values and per-square tables ----------------------------------------

TEST_F(Tables, SignatureIdentifiesTheMaterialAndPicksItsRoutine) {
    auto w = [](uint8_t code) { return ds16(uint16_t(material_signature_table + code)); };
    // -sum of W over the start position: eight pawns a side, full pieces.
    board64 start = board_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w");
    // Subtraction wraps at 16 bits. Each white pawn, FF00h, adds 0100h and each black pawn, F000h,
    // adds 1000h, so eight of each give 8800h. The kings add nothing and the other pieces bring
    // the remaining 00D1h.
    uint16_t s = 0;
    for (int q = 0; q < 64; ++q)
        if (start.code[q])
            s = uint16_t(s - w(start.code[q]));
    EXPECT_EQ(s, 0x88D1);
    // The three pawn stages share one word, so a pawn's advance leaves the signature alone. Its
    // low byte is zero, which keeps pawns out of the routine index.
    for (uint8_t c : {0x10, 0x12, 0x14})
        EXPECT_EQ(w(c), 0xFF00);
    for (uint8_t c : {0x20, 0x22, 0x24})
        EXPECT_EQ(w(c), 0xF000);
    EXPECT_EQ(w(0x1E), 0);
    EXPECT_EQ(w(0x2E), 0);
    auto routine = [&](std::initializer_list<uint8_t> pieces) {
        uint16_t sig = 0;
        for (uint8_t c : pieces)
            sig = uint16_t(sig - w(c));
        // Only the low byte selects the routine, doubled because the table holds words.
        return ds16(uint16_t(eval_routine_table + 2 * (sig & 0xFF)));
    };
    EXPECT_EQ(routine({}), routine_C274);
    EXPECT_EQ(routine({0x10, 0x20, 0x22}), routine_C274);
    // One white minor piece, or two knights, selects this routine; the pawns added in some cases
    // must not change the choice. The same material for Black selects routine_C38B.
    EXPECT_EQ(routine({0x16}), routine_C34F);
    EXPECT_EQ(routine({0x18, 0x20}), routine_C34F);
    EXPECT_EQ(routine({0x16, 0x16}), routine_C34F);
    EXPECT_EQ(routine({0x26}), routine_C38B);
    EXPECT_EQ(routine({0x28, 0x12}), routine_C38B);
    EXPECT_EQ(routine({0x26, 0x26}), routine_C38B);
    // Knight and bishop, two bishops, minor pieces on both sides, or a rook or queen all lead to
    // the same routine.
    EXPECT_EQ(routine({0x16, 0x18}), routine_C3A1);
    EXPECT_EQ(routine({0x18, 0x18}), routine_C3A1);
    EXPECT_EQ(routine({0x16, 0x26}), routine_C3A1);
    EXPECT_EQ(routine({0x1A}), routine_C3A1);
    EXPECT_EQ(routine({0x2C, 0x2A, 0x1C}), routine_C3A1);
}

TEST_F(Tables, PerCodeValuesAndTheWordsTheRoutinesReadAsZero) {
    for (uint8_t code : all_codes) {
        uint8_t cls = ds8(uint16_t(piece_value_class + code));
        // Indexed by kind: the three pawn stages share class 1, knight and bishop share 3, and the
        // king has the highest.
        static const uint8_t by_kind[8] = {1, 1, 1, 3, 3, 5, 9, 15};
        EXPECT_EQ(cls, by_kind[kind_of(code)]);
        uint16_t base = ds16(uint16_t(pawn_mask_base + code));
        bool w = white_piece(code);
        uint16_t expected = is_pawn(code)         ? (w ? 0x0F34 : 0x0F3E)
                            : kind_of(code) == rook ? (w ? 0x0F48 : 0x0F51)
                            : kind_of(code) == king ? 0x8000
                                                    : 0;
        EXPECT_EQ(base, expected) << std::hex << int(code);
        // Bit 15 only in the move and capture masks.
        for (uint16_t t : {attacker_mask_table, attack_mask_table, check_mask_table,
                           en_passant_mask_table, line_mask_table, gives_check_mask_table})
            EXPECT_FALSE(mask(t, code) & 0x8000);
        // Bit 15 has to be present here so that the vector's bit 15 survives the AND, where
        // table_decode reads it to skip the walk. In the masks above it must be absent, because
        // there any common bit counts as a match.
        EXPECT_TRUE(mask(move_mask_table, code) & 0x8000);
        EXPECT_TRUE(mask(capture_mask_table, code) & 0x8000);
        if (!is_pawn(code)) {
            EXPECT_EQ(mask(en_passant_mask_table, code), 0);
        }
    }
    // The word for code 0: an empty square attacks nothing, so the slot test ends at the mask and
    // never starts a walk.
    EXPECT_EQ(ds16(attack_mask_table), 0);
    EXPECT_EQ(ds8(exchange_promotion_class), 0);
    for (uint16_t o = zero_vector_area; o < zero_vector_area_end; ++o)
        ASSERT_EQ(ds8(o), 0) << std::hex << o;
    // A captured slot (square 0) has no vector to any target.
    for (int t = 0; t < 64; ++t)
        EXPECT_EQ(vec(-pointer_of(t)), 0);
    // Differences that no two squares form.
    for (int d = -0xF0; d <= 0xF0; d += 0x20)
        EXPECT_EQ(vec(d), 0) << std::hex << d;
    // A square paired with itself has no vector, so a piece never matches its own square.
    EXPECT_EQ(vec(0), 0);
}

TEST_F(Tables, SquareTablesGiveFileRankBitsAndCastlingMasks) {
    for (int s = 0; s < 64; ++s) {
        uint16_t p = pointer_of(s);
        EXPECT_EQ(ds16(uint16_t(square_file_table + p)), file_of(s));
        EXPECT_EQ(ds8(uint16_t(square_rank_bit + p)), 1 << rank_of(s));
        // The rights a move from or to the square ends.
        uint8_t lost = s == 0 ? 0x08 : s == 7 ? 0x20 : s == 4 ? 0x28
                     : s == 56 ? 0x04 : s == 63 ? 0x10 : s == 60 ? 0x14 : 0;
        // The low byte keeps the rights that survive. For e1 both white rights go: FFh without 28h
        // is D7h, and the word is 80D7h. Squares that end no right hold 80FFh.
        EXPECT_EQ(ds16(uint16_t(castling_mask_table + p)), 0x8000 | (0xFF & ~lost)) << s;
        uint8_t flag = s == 4 ? 0x20 : s == 60 ? 0x10 : 0;
        // The flag is the colour bit of the king whose home the square is, 20h on e1 and 10h on
        // e8. table_decode tests it against CH, so a king on the other side's home square does not
        // pass.
        EXPECT_EQ(ds8(uint16_t(square_flag_table + 1 + p)), flag) << s;
    }
    for (int f = 0; f < 8; ++f) {
        // 1E0h is the row just below the first rank and 300h the row just above the eighth, so a
        // lookup one rank off the board finds no rank bit.
        EXPECT_EQ(ds8(uint16_t(square_rank_bit + 0x1E0 + 2 * f)), 0);
        EXPECT_EQ(ds8(uint16_t(square_rank_bit + 0x300 + 2 * f)), 0);
    }
    // Masked into ECX (sign-extended, rotated by 16) the word keeps CL, CH
    // and bit 31 and clears bits 24-30.
    uint32_t w = int32_t(int16_t(ds16(uint16_t(castling_mask_table + pointer_of(4)))));
    // For e1 the word 80D7h extends to FFFF80D7h, and exchanging the halves gives 80D7FFFFh. The
    // rights mask D7h now lies in bits 16 to 23.
    uint32_t m = (w << 16) | (w >> 16);
    EXPECT_EQ(m, 0x80D7FFFFu);
}

}  // namespace
}  // namespace movegen_test
