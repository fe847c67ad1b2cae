/*
 * Tests a finished book by running the probe model on it. self_check first replays the moves of
 * the book's walk from the start position, then probes each expected position twice, as given and
 * colour mirrored, on up to four threads. The helper checks return an empty string for success and
 * otherwise a description of the first difference, which self_check hands on.
 */
#include "image/book/book_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "image/book/book_model.h"

namespace book {

rules_board colour_mirror(const rules_board& b) {
    rules_board m{};
    // XOR 56 flips the rank and keeps the file: e2 (12) goes to e7 (52). The minus sign swaps the
    // colours.
    for (int s = 0; s < 64; ++s)
        m.squares[s ^ 56] = int8_t(-b.squares[s]);
    m.side = 1 - b.side;
    m.castling = ((b.castling & castle_white_short) ? castle_black_short : 0) |
                 ((b.castling & castle_white_long) ? castle_black_long : 0) |
                 ((b.castling & castle_black_short) ? castle_white_short : 0) |
                 ((b.castling & castle_black_long) ? castle_white_long : 0);
    m.ep_square = -1;
    return m;
}

namespace {

// A book move (from | to << 8, flag bits above) as the rules' move.
packed_move packed(uint16_t m) { return {uint8_t(m & 0x3F), uint8_t((m >> 8) & 0x3F), 0}; }

std::string move_text(uint16_t m) {
    char t[6];
    format_uci_move(packed(m), t);
    return t;
}

std::string board_text(const rules_board& b) {
    static const char letters[] = ".pnbrqk";
    std::string t;
    for (int r = 7; r >= 0; --r) {
        for (int f = 0; f < 8; ++f) {
            int v = b.squares[8 * r + f];
            char c = letters[v < 0 ? -v : v];
            t.push_back(v > 0 ? char(c - 'a' + 'A') : c);
        }
        t.push_back(r ? '/' : ' ');
    }
    t += b.side ? "w" : "b";
    char c[8];
    std::snprintf(c, sizeof c, " %X", unsigned(b.castling));
    return t + c;
}

// Takes a raw book word as well as a bare move, since packed masks off the flag and attribute
// bits.
bool is_legal(const rules_board& b, uint16_t move) {
    packed_move legal[rules_legal_capacity];
    int n = rules_generate_legal(b, legal);
    for (int i = 0; i < n; ++i)
        if (legal[i] == packed(move))
            return true;
    return false;
}

// One probe of the model against what the position must give.
std::string check_one(const book_model::book_memory& memory, size_t word_count,
                      const expected_position& e, bool mirror, int max_levels) {
    rules_board b = mirror ? colour_mirror(e.board) : e.board;
    book_model::probe_result r = book_model::probe(memory, book_model::from_rules(b));
    std::string where = board_text(b) + ": ";
    if (r.runaway || r.abandoned)
        return where + "the walk does not end with the book";
    if (r.words_read != word_count)
        return where + "the walk reads " + std::to_string(r.words_read) + " words of " +
               std::to_string(word_count);
    if (r.deepest_level > max_levels)
        return where + "the walk nests " + std::to_string(r.deepest_level) + " levels";
    if (r.moves.size() > 128)
        return where + "more than 128 candidates";
    // Must come before the loop below, which indexes r.moves by the expected count.
    if (r.moves.size() != e.moves.size())
        return where + std::to_string(r.moves.size()) + " candidates instead of " +
               std::to_string(e.moves.size());
    bool playable = false;
    for (size_t i = 0; i < e.moves.size(); ++i) {
        // Both squares are flipped at once: e2e4 is 1C0Ch, and XOR 3838h gives 2434h, which is
        // e7e5.
        uint16_t want = uint16_t(mirror ? e.moves[i].move ^ 0x3838 : e.moves[i].move);
        if (r.moves[i] != want || r.scores[i] != e.moves[i].attribute)
            return where + "candidate " + std::to_string(i) + " is " + move_text(r.moves[i]) +
                   ":" + std::to_string(r.scores[i]) + " instead of " + move_text(want) + ":" +
                   std::to_string(e.moves[i].attribute);
        if (e.moves[i].attribute != 2) {
            playable = true;
            if (!is_legal(b, want))
                return where + "candidate " + move_text(want) + " is not legal";
        }
    }
    // Carry set means nothing to play, so it is also expected for an empty list and for one whose
    // candidates all have attribute 2.
    if (r.cf == playable)
        return where + "the probe's carry flag is wrong";
    return "";
}

// Every move the walk makes, replayed with the rules from the start: legal,
// the same board, and the book's castling byte equal to the engine's rights.
std::string check_replay(const book_model::book_memory& memory) {
    // line[k] is the board before a move at level k, so line[0] is the start position.
    std::vector<rules_board> line(1, rules_start_board());
    std::string failure;
    book_model::position nowhere{};
    book_model::probe(memory, nowhere, true, [&](const book_model::make_event& ev) {
        // A failure does not stop the walk; returning here keeps the first message.
        if (!failure.empty())
            return;
        if (size_t(ev.level) >= line.size()) {
            failure = "a line jumps a level";
            return;
        }
        const rules_board& before = line[size_t(ev.level)];
        if (!is_legal(before, ev.word)) {
            failure = board_text(before) + ": the book plays " + move_text(ev.word) +
                      ", which is not legal";
            return;
        }
        rules_board after = before;
        rules_apply_move(after, packed(ev.word));
        book_model::position p = book_model::from_rules(after);
        if (std::memcmp(p.board, ev.board, 64) != 0)
            failure = board_text(after) + ": the book board differs after " + move_text(ev.word);
        else if (p.rights != ev.rights)
            failure = board_text(after) + ": the book's castling byte differs from the rights";
        // Drops the boards of an earlier sibling's line. With boards 0 to 2 present, a new move at
        // level 1 keeps 0 and 1 and puts its result at 2. The board was copied to after first,
        // because before refers into line, which changes here.
        line.resize(size_t(ev.level) + 1);
        line.push_back(after);
    });
    return failure;
}

}  // namespace

bool self_check(const std::vector<uint16_t>& words, const std::vector<expected_position>& positions,
                int max_levels, std::string* failure) {
    book_model::book_memory memory{words.data(), words.size()};
    std::string replay = check_replay(memory);
    if (!replay.empty()) {
        *failure = replay;
        return false;
    }
    // The probes run on a few threads; the first failure in position order
    // is the one reported.
    const size_t jobs = 2 * positions.size();
    // hardware_concurrency may return 0, hence the lower bound of 1.
    unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::string> first(threads);
    // The value jobs, one past the last job number, stands for no failure.
    std::vector<size_t> first_at(threads, jobs);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // Job j is position j / 2, mirrored when j is odd: job 5 is the mirror of position 2.
            // Each thread writes only its own slots, which are read after the joins, so no lock is
            // needed.
            for (size_t j = t; j < jobs; j += threads) {
                std::string f = check_one(memory, words.size(), positions[j / 2], j % 2 == 1,
                                          max_levels);
                if (!f.empty()) {
                    first[t] = f;
                    first_at[t] = j;
                    // Jobs are taken in rising order, so a thread's first failure is its lowest,
                    // and the minimum over the threads is the lowest of all.
                    break;
                }
            }
        });
    for (std::thread& th : pool)
        th.join();
    size_t best = jobs;
    for (unsigned t = 0; t < threads; ++t)
        if (first_at[t] < best) {
            best = first_at[t];
            *failure = first[t];
        }
    return best == jobs;
}

}  // namespace book
