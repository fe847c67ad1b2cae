// The passed-pawn scans and the king-proximity drivers over random pawn
// structures, against the chess definition of a passed pawn.
#include <random>

#include "tests/engine/eval/eval_fixture.h"

namespace eval_test {
namespace {

using Scans = EvalTest;

// Bit r stands for rank r + 1, so a pawn on the second rank is 02h and one on the seventh is 40h.
struct pawns {
    uint8_t white[8], black[8];  // rank bits per file, ranks 2-7
};

// Each file draws a density of 0 to 3, and each of its squares then gets a white or a black pawn
// with that many chances in ten each. One roll decides both, so no square holds two pawns, and a
// density of 0 leaves the file empty.
pawns random_pawns(std::mt19937& rng) {
    pawns p{};
    for (int f = 0; f < 8; ++f) {
        int density = int(rng() % 4);
        for (int r = 1; r <= 6; ++r) {
            uint32_t roll = rng() % 10;
            if (roll < uint32_t(density))
                p.white[f] |= uint8_t(1 << r);
            else if (roll < uint32_t(2 * density))
                p.black[f] |= uint8_t(1 << r);
        }
    }
    return p;
}

void put_masks(const pawns& p) {
    // Cleared as a whole before the masks are stored, so nothing from an earlier round remains in
    // this range.
    for (uint16_t o = 0x0F33; o <= 0x0F46; ++o)
        ds8(o) = 0;
    for (int f = 0; f < 8; ++f) {
        ds8(uint16_t(white_pawn_masks + f)) = p.white[f];
        ds8(uint16_t(black_pawn_masks + f)) = p.black[f];
    }
}

// Returns -1 for an empty mask; examine skips such files before it asks.
int highest(uint8_t m) {
    for (int r = 7; r >= 0; --r)
        if (m >> r & 1)
            return r;
    return -1;
}
int lowest(uint8_t m) {
    for (int r = 0; r < 8; ++r)
        if (m >> r & 1)
            return r;
    return -1;
}

// A pawn is passed when no enemy pawn stands ahead of it on its own file or
// a neighbouring file.
bool passed(const pawns& p, bool white, int f, int r) {
    // The a and h files have only one neighbour. The rank comparison is strict, so a black pawn on
    // d5 doesn't stop a white pawn on e5, but one on d6 does.
    for (int g = f - 1; g <= f + 1; ++g) {
        if (g < 0 || g > 7)
            continue;
        uint8_t enemy = white ? p.black[g] : p.white[g];
        for (int e = 0; e < 8; ++e)
            if ((enemy >> e & 1) && (white ? e > r : e < r))
                return false;
    }
    return true;
}

struct examined {
    int file, rank;
    bool is_passed;
};
// Files h to a, the most advanced pawn of each file.
std::vector<examined> examine(const pawns& p, bool white) {
    // A file gives at most one entry, so of doubled pawns only the front one counts. Pawns that
    // aren't passed stay in the list, because the driver test needs the last one examined.
    std::vector<examined> out;
    for (int f = 7; f >= 0; --f) {
        uint8_t m = white ? p.white[f] : p.black[f];
        if (!m)
            continue;
        int r = white ? highest(m) : lowest(m);
        out.push_back({f, r, passed(p, white, f, r)});
    }
    return out;
}

// The seed is fixed, so a failing round number can be reproduced.
TEST_F(Scans, FindExactlyThePassedExaminedPawnsFromHToA) {
    std::mt19937 rng(3);
    for (int round = 0; round < 300; ++round) {
        pawns p = random_pawns(rng);
        put_masks(p);
        for (bool white : {true, false}) {
            std::vector<examined> want;
            for (const examined& e : examine(p, white))
                if (e.is_passed)
                    want.push_back(e);
            routine_call in;
            // SI is the file above the next one to look at; 8 therefore starts the scan at h.
            in.esi = 8;
            // Makes one call more than there are passed pawns, since the last must report the end
            // by a set sign flag and SI = FFFFh.
            for (size_t i = 0;; ++i) {
                routine_result r = run(white ? routine_9B96 : routine_9BC2, in);
                bool zf = (r.cpu.eflags >> 6) & 1, sf = (r.cpu.eflags >> 7) & 1;
                if (i == want.size()) {
                    EXPECT_TRUE(sf) << round;
                    EXPECT_EQ(r.cpu.esi & 0xFFFF, 0xFFFFu);
                    break;
                }
                // Stops the test at once: without a found pawn, SI is no file to compare or to
                // continue from.
                ASSERT_TRUE(zf && !sf) << round << " pawn " << i;
                EXPECT_EQ(int(r.cpu.esi & 0xFFFF), want[i].file) << round;
                uint16_t square = sq_pointer(want[i].file, want[i].rank);
                EXPECT_EQ(r.cpu.edi & 0xFFFF, square) << round;
                EXPECT_EQ(r.cpu.ebx & 0xFFFF, square) << round;
                // Handing the found file back makes the next call go on below it, so the same pawn
                // isn't reported again.
                in.esi = r.cpu.esi;
            }
        }
    }
}

// DI changes only when a pawn is examined, so here the caller's value must come back.
TEST_F(Scans, NoPawnsEndsAtOnce) {
    put_masks(pawns{});
    routine_call in;
    in.esi = 8, in.edi = 0x1234;
    routine_result r = run(routine_9B96, in);
    EXPECT_TRUE((r.cpu.eflags >> 7) & 1);
    EXPECT_EQ(r.cpu.esi & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(r.cpu.edi & 0xFFFF, 0x1234u);
}

// The drivers add their pattern around every passed pawn once, into the
// king table; the opponent driver leaves DI at the last pawn it examined.
TEST_F(Scans, DriversAddTheirListOncePerPassedPawn) {
    std::mt19937 rng(8);
    for (int round = 0; round < 60; ++round) {
        pawns p = random_pawns(rng);
        put_masks(p);
        // The king's square is random because it shows up in DI when the opponent has no pawns.
        uint16_t own_king = sq_pointer(int(rng() % 8), 0);
        put_ds16(piece_slot_squares + white_first_slot, own_king);
        for (bool own : {true, false}) {
            // The driver adds to the king table, so it is zeroed before each call, along with the
            // words interleaved with it.
            for (uint16_t o = king_table + 0x200; o < king_table + 0x300; o += 2)
                put_ds16(o, 0);
            routine_call in;
            // A wrong table base on purpose: the driver has to load the king table's address
            // itself.
            in.ebp = 0x1234;
            routine_result r = run(own ? routine_9CB0 : routine_9CCA, in);
            EXPECT_EQ(r.cpu.ebp & 0xFFFF, king_table);
            std::vector<uint16_t> want(0x80, 0);
            std::vector<examined> seen = examine(p, own);
            for (const examined& e : seen) {
                if (!e.is_passed)
                    continue;
                uint16_t list = own ? passed_pawn_king_pattern : enemy_passed_pawn_king_pattern;
                // The pattern is read from the image up to its zero word, so a change to the
                // weights needs no change here.
                for (uint16_t at = list; ds16(at); at += 2) {
                    uint16_t w = ds16(at);
                    int df = int8_t(uint8_t((w & 15) << 4)) >> 4, dr = int8_t(uint8_t(w & 0xF0)) >> 4;
                    int f = e.file + df, rk = e.rank + dr;
                    if (f >= 0 && f < 8 && rk >= 0 && rk < 8) {
                        // Patterns of two passed pawns can overlap, so values are summed, with the
                        // high byte taken as signed and the word allowed to wrap.
                        uint16_t& cell = want[(sq_pointer(f, rk) - 0x200) / 2];
                        cell = uint16_t(cell + 8 * int8_t(w >> 8));
                    }
                }
            }
            for (int i = 0; i < 0x80; ++i)
                EXPECT_EQ(ds16(uint16_t(king_table + 0x200 + 2 * i)), want[i]) << round << " " << i;
            // Every pawn examined moves DI, passed or not, so the last is the one on the file
            // nearest a. With no pawns, DI still holds the king's square.
            if (!own) {
                uint16_t last = seen.empty() ? own_king : sq_pointer(seen.back().file, seen.back().rank);
                EXPECT_EQ(r.cpu.edi & 0xFFFF, last) << round;
            }
        }
    }
}

}  // namespace
}  // namespace eval_test
