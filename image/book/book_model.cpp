/*
 * Looks a position up in the opening book by replaying the book's move tree from the start
 * position, then picks one of the moves found. probe runs a walk, which makes and takes back moves
 * on its own board while reading words in preorder, and compares the positions it reaches with the
 * queried one and its colour mirror. A hit copies that position's candidates and skips what lies
 * below them; the walk then goes on, so later hits append to the same result. pick spends a tick
 * value over those candidates, favouring the front of the list.
 */
#include "image/book/book_model.h"

#include <cstring>

namespace book_model {

namespace {

constexpr uint8_t black_bit = 8;
constexpr uint8_t pawn_code = 1, queen_code = 5, king_code = 6;
constexpr uint8_t start_rights = 0x3C;
constexpr uint16_t book_start_segment = 0xF000;
constexpr int skip_level_limit = 100;  // BP below C8h

// The rights a move keeps when it starts on a square: a rook's home clears
// its own bit, a king's home both bits of its side.
uint8_t castle_mask(int from) {
    // Only the start square counts: a rook captured at home leaves its right set. The compiler
    // ends a line after such a capture (cut_rook_capture).
    switch (from) {
    case 0: return 0xF7;   // a1
    case 4: return 0xD7;   // e1
    case 7: return 0xDF;   // h1
    case 56: return 0xFB;  // a8
    case 60: return 0xEB;  // e8
    case 63: return 0xEF;  // h8
    default: return 0xFF;
    }
}

// Swaps the sides' bits, 08h with 04h and 20h with 10h, and passes other bits through: White's
// pair 28h becomes 14h.
uint8_t mirror_rights(uint8_t r) {
    return uint8_t((r & ~0x3C) | (r & 0x08) >> 1 | (r & 0x04) << 1 | (r & 0x20) >> 1 |
                   (r & 0x10) << 1);
}

enum class kind : uint8_t { plain, promotion, castling, en_passant };

// Record n belongs to the move leading from level n to level n + 1. skip stores only the word, so
// the other fields hold good only after make.
struct level_record {
    uint16_t word = 0;
    uint8_t rights = 0;  // after the move
    uint8_t captured = 0;
    kind how = kind::plain;
};

struct walk {
    const book_memory& book;
    const position& current;
    const std::function<void(const make_event&)>& on_make;
    probe_result& out;

    uint8_t board[64];
    uint8_t flipped[64];
    uint8_t mirrored_rights = 0;
    uint8_t cl = start_rights;
    uint16_t es = book_start_segment, si = 0;
    uint16_t move_mask = 0;
    std::vector<level_record> levels;
    uint64_t reads = 0;
    uint64_t read_limit;

    walk(const book_memory& b, const position& p, const std::function<void(const make_event&)>& f,
         probe_result& r)
        : book(b), current(p), on_make(f), out(r) {
        // Ends a walk that runs off the book: reads past the end give 0, a word that always
        // descends. For 1000 words the limit is 4000 + 131072 = 135072 reads.
        read_limit = 4 * uint64_t(b.count) + 0x20000;
    }

    uint16_t word_at(uint16_t seg, uint16_t off) const {
        uint32_t linear = uint32_t(seg) * 16 + off;
        uint32_t start = uint32_t(book_start_segment) * 16;
        // Also covers ES wrapping past FFFFh, when the linear address falls below the book's
        // start.
        if (linear < start || (linear - start) / 2 >= book.count)
            return 0;
        return book.words[(linear - start) / 2];
    }
    // The read with the wrap: SI reaching 8000h moves ES on by 800h.
    uint16_t read() {
        uint16_t w = word_at(es, si);
        si = uint16_t(si + 2);
        // The linear address stays the same, as 800h paragraphs are 8000h bytes, so
        // index_of_last_read needs no case for the wrap.
        if (si & 0x8000) {
            es = uint16_t(es + 0x800);
            si = uint16_t(si - 0x8000);
        }
        ++reads;
        return w;
    }
    // Growing the vector invalidates earlier references. make may hold one across word_below
    // because that asks for a lower level, which already exists.
    level_record& at(int level) {
        if (size_t(level) >= levels.size())
            levels.resize(size_t(level) + 1);
        return levels[size_t(level)];
    }
    uint16_t word_below(int level) { return level == 0 ? 0 : at(level - 1).word; }
    uint8_t rights_below(int level) { return level == 0 ? start_rights : at(level - 1).rights; }

    void init() {
        static const uint8_t back[8] = {4, 2, 3, 5, 6, 3, 2, 4};
        std::memset(board, 0, 64);
        for (int f = 0; f < 8; ++f) {
            board[f] = back[f];
            board[8 + f] = pawn_code;
            board[48 + f] = pawn_code | black_bit;
            board[56 + f] = uint8_t(back[f] | black_bit);
        }
        for (int s = 0; s < 64; ++s) {
            uint8_t c = current.board[s];
            // XOR 56 flips the rank and XOR 8 the colour. An empty square must stay 0, or it would
            // become 8 and never compare equal.
            flipped[s ^ 56] = c ? uint8_t(c ^ black_bit) : 0;
        }
        mirrored_rights = mirror_rights(current.rights);
        cl = start_rights;
    }

    size_t index_of_last_read() const {
        uint32_t linear = uint32_t(es) * 16 + si - uint32_t(book_start_segment) * 16;
        return linear / 2 - 1;
    }

    // Plays the move in bits 0-5 (from) and 8-13 (to) without checking legality; special moves are
    // recognised from the piece and squares alone.
    void make(uint16_t w, int level) {
        int from = w & 0x3F, to = (w >> 8) & 0x3F;
        uint8_t piece = board[from];
        board[from] = 0;
        cl &= castle_mask(from);
        level_record& rec = at(level);
        rec.word = w;
        rec.rights = cl;
        int kind_of_piece = piece & 7;
        bool black = (piece & black_bit) != 0;
        int from_rank = from / 8, to_rank = to / 8;
        int file_step = (to % 8) - (from % 8);
        kind how = kind::plain;
        if (kind_of_piece == pawn_code &&
            ((!black && from_rank == 6 && to_rank == 7) || (black && from_rank == 1 && to_rank == 0)))
            how = kind::promotion;
        else if (kind_of_piece == king_code && (from == 4 || from == 60) &&
                 (to == from - 2 || to == from + 2))
            how = kind::castling;
        else if (kind_of_piece == pawn_code && (file_step == 1 || file_step == -1) &&
                 ((!black && from_rank == 4 && to_rank == 5) ||
                  (black && from_rank == 3 && to_rank == 2)))
            how = kind::en_passant;
        int target = to;
        if (how == kind::promotion) {
            piece = uint8_t(queen_code | (black ? black_bit : 0));
            // The move already ends on the last rank here, so this gives the same square as to.
            target = to < 32 ? (to & 7) : (to | 56);
        }
        uint8_t captured = board[target];
        board[target] = piece;
        if (how == kind::castling) {
            // Bit 10 is bit 2 of the target file, set for g (6) and clear for c (2). For e1g1 the
            // rook goes from 7 to 5, for e1c1 from 0 to 3.
            int rook_from = (w & 0x0400) ? target + 1 : target - 2;
            int rook_to = (w & 0x0400) ? target - 1 : target + 1;
            board[rook_to] = board[rook_from];
            board[rook_from] = 0;
        } else if (how == kind::en_passant) {
            // Only an empty target confirms en passant. The pawn to remove stands where the
            // previous move ended, so the record one level down must still hold that move.
            if (captured == 0)
                board[(word_below(level) >> 8) & 0x3F] = 0;
            else
                how = kind::plain;  // an ordinary capture
        }
        rec.captured = captured;
        rec.how = how;
        if (on_make)
            on_make({level, w, index_of_last_read(), board, cl});
    }

    // Takes back the latest move, which must be the one recorded at this level, and returns its
    // word so that run can test the 40h bit. The rights come from the record below, since each
    // record holds those after its own move.
    uint16_t unmake(int level) {
        level_record& rec = at(level);
        uint16_t w = rec.word;
        int from = w & 0x3F, target = (w >> 8) & 0x3F;
        uint8_t piece = board[target];
        cl = rights_below(level);
        if (rec.how == kind::promotion) {
            target = target < 32 ? (target & 7) : (target | 56);
            // The colour is read from the queen, so this must come before the target square is
            // restored.
            piece = uint8_t((board[target] & black_bit) + pawn_code);
        }
        board[target] = rec.captured;
        // Written after the target because both squares can be the same, as in word 0 (a1a1); the
        // other order would lose the piece.
        board[from] = piece;
        if (rec.how == kind::castling) {
            int rook_home = (w & 0x0400) ? from + 3 : from - 4;
            int rook_now = (w & 0x0400) ? from + 1 : from - 1;
            board[rook_home] = board[rook_now];
            board[rook_now] = 0;
        } else if (rec.how == kind::en_passant) {
            board[(word_below(level) >> 8) & 0x3F] = uint8_t(piece ^ black_bit);
        }
        return w;
    }

    // Plain: the same board, rights and side (Black to move after an odd
    // number of moves); mirrored: the colour mirror with the other side.
    bool match(int level) {
        // The two tests need opposite sides to move, so at most one can hold.
        bool odd = (level & 1) != 0;
        if (std::memcmp(board, current.board, 64) == 0 && cl == current.rights &&
            current.black_to_move == odd) {
            move_mask = 0;
            return true;
        }
        if (std::memcmp(board, flipped, 64) == 0 && cl == mirrored_rights &&
            current.black_to_move != odd) {
            // Flips the rank of both squares: e2e4, 1C0Ch, becomes 2434h, e7e5.
            move_mask = 0x3838;
            return true;
        }
        return false;
    }

    // book_skip_subtree: false when the probe is abandoned.
    bool skip(int& level, uint16_t& w) {
        // Reads one entry with everything below it, making no moves. On success w is the entry's
        // own word again, so its 40h bit tells whether the list ends. Records below the start
        // level stay untouched, so moves on the board can still be taken back.
        const int start = level;
        for (;;) {
            w = read();
            // Without 80h the replies follow at once, so the word is kept for its 40h bit, needed
            // once they are done.
            if (!(w & 0x80)) {
                at(level).word = w;
                ++level;
                if (level > out.deepest_level)
                    out.deepest_level = level;
                if (level < skip_level_limit)
                    continue;
                return false;
            }
            for (;;) {
                if (level <= start)
                    return true;
                if (!(w & 0x40))
                    break;
                --level;
                w = at(level).word;
            }
            if (reads > read_limit)
                return false;
        }
    }

    void run() {
        init();
        int level = 0;
        uint16_t w = 0;
        // The book's first list belongs to the start position, so that is compared before any word
        // is read.
        goto compare;
    next_word:
        if (reads > read_limit) {
            out.runaway = true;
            return;
        }
        w = read();
        at(level).word = w;
        // With 80h no replies are stored, so the move is not made: there is no list below it to
        // match.
        if (w & 0x80) {
            if (!(w & 0x40))
                goto next_word;
            goto climb;
        }
        make(w, level);
        ++level;
        if (level > out.deepest_level)
            out.deepest_level = level;
    compare:
        if (!match(level))
            goto next_word;
        do {
            // Peeks without advancing; skip then reads the same word again as the head of its
            // subtree.
            uint16_t here = word_at(es, si);
            uint16_t attribute = uint16_t(here >> 14);
            out.moves.push_back(uint16_t((here & 0x3F3F) ^ move_mask));
            out.scores.push_back(attribute);
            out.attribute_set = uint16_t(out.attribute_set | 1u << attribute);
            // A copy, because the board stays at level while skip descends.
            int skip_level = level;
            if (!skip(skip_level, w)) {
                out.abandoned = true;
                return;
            }
        } while (!(w & 0x40));
    climb:
        for (;;) {
            // The list here is used up, so the move leading to it is taken back; 40h in that
            // move's word means its own list has ended too.
            --level;
            if (level < 0)
                return;
            w = unmake(level);
            if (!(w & 0x40))
                goto next_word;
        }
    }
};

}  // namespace

uint8_t engine_rights(int32_t c) {
    return uint8_t(((c & castle_white_short) ? 0x20 : 0) | ((c & castle_white_long) ? 0x08 : 0) |
                   ((c & castle_black_short) ? 0x10 : 0) | ((c & castle_black_long) ? 0x04 : 0));
}

position from_rules(const rules_board& b) {
    position p{};
    for (int s = 0; s < 64; ++s) {
        int v = b.squares[s];
        // The sign carries the colour: -5 becomes 5 | 8 = 13, a black queen.
        p.board[s] = v > 0 ? uint8_t(v) : v < 0 ? uint8_t(-v | black_bit) : 0;
    }
    p.black_to_move = b.side == 0;
    p.rights = engine_rights(b.castling);
    return p;
}

position mirrored(const position& p) {
    position m{};
    for (int s = 0; s < 64; ++s)
        m.board[s ^ 56] = p.board[s] ? uint8_t(p.board[s] ^ black_bit) : 0;
    m.black_to_move = !p.black_to_move;
    m.rights = mirror_rights(p.rights);
    return m;
}

probe_result probe(const book_memory& book, const position& p, bool book_on,
                   const std::function<void(const make_event&)>& on_make) {
    probe_result r;
    if (book_on && book.count != 0) {
        walk w(book, p, on_make, r);
        w.run();
        uint32_t linear = uint32_t(w.es) * 16 + w.si;
        r.words_read = (linear - uint32_t(book_start_segment) * 16) / 2;
    }
    // 0Bh covers attributes 0, 1 and 3, so cf is also set when moves were found but all have
    // attribute 2.
    r.cf = r.moves.empty() || (r.attribute_set & 0x0B) == 0;
    return r;
}

pick_result pick(const probe_result& r, uint8_t mode_flags, uint16_t tick) {
    pick_result out;
    const size_t n = r.moves.size();
    uint8_t allowed = uint8_t(r.attribute_set & 0x0B);
    out.allowed = uint8_t(r.attribute_set);
    // With no allowed attribute the first move is returned without using the tick, and allowed
    // keeps the unmasked set.
    if (allowed == 0 || n == 0) {
        out.move = n ? uint16_t(r.moves[0] & 0x3F3F) : 0;
        return out;
    }
    if ((mode_flags & 0x40) && (allowed & 0x08))
        allowed = 0x08;
    // Has no effect once the test above has narrowed the set to attribute 3. Otherwise, with 20h
    // clear, attribute 0 shuts out 1 and 3 when present.
    if (!(mode_flags & 0x20) && (allowed & 0x01))
        allowed = 0x01;
    out.allowed = allowed;
    out.read_tick = true;
    uint32_t ax = tick;
    // Makes the weight of candidate i equal 2(n - i). With three allowed candidates the weights
    // are 6, 4 and 2: tick 7 leaves 1 after the first and picks the second, while tick 13 spends
    // 12 on a full round and picks the first.
    const uint32_t si = uint32_t(2 * n + 2);
    // Around the list until the tick is spent; a full round without an
    // allowed candidate cannot happen (the set names present attributes).
    for (size_t rounds = 0; rounds < 70000; ++rounds) {
        bool any = false;
        for (size_t i = 0; i < n; ++i) {
            uint32_t weight = si - uint32_t(2 * i + 2);
            if (!((allowed >> (r.scores[i] & 3)) & 1))
                continue;
            any = true;
            if (ax < weight) {
                out.index = int(i);
                out.move = uint16_t(r.moves[i] & 0x3F3F);
                return out;
            }
            ax -= weight;
        }
        if (!any)
            break;
    }
    out.move = uint16_t(r.moves[0] & 0x3F3F);
    return out;
}

}  // namespace book_model
