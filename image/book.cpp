// The opening book's part of the image: the book codes of the board codes,
// the book board's tables (back rank, castling masks and the move-class
// masks, computed from the castling rules and the geometry of the moves),
// and the book words at F000:0000.
#include <string>

#include "image/image.h"

using namespace layout;

namespace {

uint8_t book_code_of(uint8_t board_code) {
    int kind = (board_code & 0x0E) >> 1;  // 0-2 pawns, 3 knight ... 7 king
    uint8_t piece = kind < 3 ? book_pawn : uint8_t(kind - 1);
    return uint8_t(piece | ((board_code & 0x20) ? book_black : 0));
}

// The castling bits that need a piece at home on a square: each rook its
// own, each king both of its side (compute_castling_rights' rule).
uint8_t rights_needing(int square64) {
    switch (square64) {
    case 0: return 0x08;   // a1 rook
    case 7: return 0x20;   // h1 rook
    case 4: return 0x28;   // e1 king
    case 56: return 0x04;  // a8 rook
    case 63: return 0x10;  // h8 rook
    case 60: return 0x14;  // e8 king
    default: return 0;
    }
}

// The file parity bit of a from-square; a to-square carries the other one,
// so that only a step to a neighbouring file keeps a bit.
uint8_t parity_bit(int file) { return (file % 2 == 0) ? book_class_even_file : book_class_odd_file; }
uint8_t other_parity_bit(int file) { return parity_bit(file + 1); }

uint8_t from_class(int s) {
    int rank = s / 8, file = s % 8;
    if (s == 4 || s == 60)
        return book_class_castling;  // the kings' home squares
    if (rank == 1)
        return book_class_black_promotion | book_class_piece;  // black pawns about to promote
    if (rank == 6)
        return book_class_white_promotion | book_class_piece;
    if (rank == 3 || rank == 4)
        return parity_bit(file);  // pawns that may take en passant
    return 0;
}

uint8_t to_class(int s) {
    int rank = s / 8, file = s % 8;
    bool castling_target = file == 2 || file == 6;
    if (rank == 0)
        return uint8_t(book_class_black_promotion | book_class_piece |
                       (castling_target ? book_class_castling : 0));
    if (rank == 7)
        return uint8_t(book_class_white_promotion | book_class_piece |
                       (castling_target ? book_class_castling : 0));
    if (rank == 2 || rank == 5)
        return other_parity_bit(file);  // the squares passed over by a double step
    return 0;
}

uint8_t piece_class(int book_code) {
    switch (book_code) {
    case book_pawn:
        return book_class_even_file | book_class_odd_file | book_class_white_promotion |
               book_class_piece;
    case book_pawn | book_black:
        return book_class_even_file | book_class_odd_file | book_class_black_promotion |
               book_class_piece;
    case book_king:
    case book_king | book_black: return book_class_castling;
    default: return 0;
    }
}

// Promotion classes 4-7 (white) and 8-0Bh (black): knight, bishop, rook,
// queen by the two low bits.
uint8_t promotion_piece(int cls) {
    uint8_t piece = uint8_t(book_knight + (cls & book_class_piece));
    return (cls & book_class_black_promotion) ? uint8_t(piece | book_black) : piece;
}

// How book_make_move reads a move class.
enum class move_kind { plain, promotion, castling, en_passant };
move_kind decode(uint8_t cls) {
    if (cls & (book_class_white_promotion | book_class_black_promotion))
        return move_kind::promotion;
    if (cls <= 0x0F)
        return move_kind::plain;
    return (cls & book_class_castling) ? move_kind::castling : move_kind::en_passant;
}

bool on_board(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

// Every geometrically possible move of every piece of both colours must
// decode to its kind, and a promotion must give the mover's queen on the
// to-square.
void check_move_classes(const engine_image& img) {
    const uint8_t* ds = img.ds();
    auto check = [&](int code, int from, int to, move_kind want, const char* what) {
        uint8_t cls = uint8_t(ds[book_from_classes + from] & ds[book_piece_classes + code] &
                              ds[book_to_classes + to]);
        move_kind got = decode(cls);
        std::string where = std::string("book_tables: ") + what + " from " + std::to_string(from) +
                            " to " + std::to_string(to) + " (code " + std::to_string(code) + ")";
        require(got == want, where + " decodes to the wrong kind");
        if (want == move_kind::en_passant)
            require(cls == book_class_even_file || cls == book_class_odd_file,
                    where + ": an en passant class is one parity bit");
        if (want == move_kind::promotion) {
            bool black = (code & book_black) != 0;
            require(ds[book_promotion_pieces + cls] == (black ? book_queen | book_black : book_queen),
                    where + ": the promotion is not the mover's queen");
            int target = to < 0x20 ? (to & 7) : (to | 0x38);
            require(target == to, where + ": the promotion lands elsewhere");
        }
    };
    static const int knight_steps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2},
                                           {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    static const int lines[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1},
                                    {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (int black = 0; black <= 1; ++black) {
        const int colour = black ? book_black : 0;
        for (int from = 0; from < 64; ++from) {
            int f = from % 8, r = from / 8;
            for (auto& d : knight_steps)
                if (on_board(f + d[0], r + d[1]))
                    check(book_knight | colour, from, from + d[0] + 8 * d[1], move_kind::plain,
                          "knight");
            for (int piece : {book_bishop, book_rook, book_queen})
                for (int l = 0; l < 8; ++l) {
                    if ((piece == book_bishop && l < 4) || (piece == book_rook && l >= 4))
                        continue;
                    for (int k = 1; on_board(f + k * lines[l][0], r + k * lines[l][1]); ++k)
                        check(piece | colour, from, from + k * (lines[l][0] + 8 * lines[l][1]),
                              move_kind::plain, "slider");
                }
            for (auto& d : lines)
                if (on_board(f + d[0], r + d[1]))
                    check(book_king | colour, from, from + d[0] + 8 * d[1], move_kind::plain,
                          "king step");
            // Pawns: pushes, the double step, captures.
            int ahead = black ? -1 : 1;
            int start_rank = black ? 6 : 1, last_rank = black ? 0 : 7;
            int capture_rank = black ? 3 : 4;  // where an en passant capture starts
            if (r == 0 || r == 7 || !on_board(f, r + ahead))
                continue;
            int push = from + 8 * ahead;
            check(book_pawn | colour, from, push,
                  r + ahead == last_rank ? move_kind::promotion : move_kind::plain, "pawn push");
            if (r == start_rank)
                check(book_pawn | colour, from, push + 8 * ahead, move_kind::plain, "double step");
            for (int df : {-1, 1}) {
                if (!on_board(f + df, r + ahead))
                    continue;
                move_kind want = r + ahead == last_rank ? move_kind::promotion
                                 : r == capture_rank    ? move_kind::en_passant
                                                        : move_kind::plain;
                check(book_pawn | colour, from, push + df, want, "pawn capture");
            }
        }
    }
    check(book_king, 4, 2, move_kind::castling, "castling");
    check(book_king, 4, 6, move_kind::castling, "castling");
    check(book_king | book_black, 60, 58, move_kind::castling, "castling");
    check(book_king | book_black, 60, 62, move_kind::castling, "castling");
}

}  // namespace

void build_book(engine_image& img, const std::vector<uint16_t>& words) {
    // The probe's boards and match state, filled at every probe.
    img.claim_ds(current_board64, book_probe - current_board64, "book boards and match state");
    img.claim_ds(book_code_table_used, book_code_table_end - book_code_table_used,
                 "book_code_table");
    for (int code = 0x10; code <= 0x2E; code += 2)
        img.byte(uint16_t(book_code_table + code / 2), book_code_of(uint8_t(code)));

    // One region: the index ranges overlap (to-classes of e8-h8 are the
    // promotion entries of classes 0-3, the promotion entries of classes
    // 0Ch-0Fh the piece classes of codes 0-3; no move reaches either).
    img.claim_ds(book_tables, book_tables_end - book_tables, "book_tables");
    for (int f = 0; f < 8; ++f)
        img.byte(uint16_t(book_back_rank + f),
                 img.ds()[book_code_table + img.ds()[initial_back_rank + f] / 2]);
    for (int s = 0; s < 64; ++s) {
        img.byte(uint16_t(book_castling_masks + s), uint8_t(~rights_needing(s)));
        img.byte(uint16_t(book_from_classes + s), from_class(s));
        img.byte(uint16_t(book_to_classes + s), to_class(s));
    }
    for (int cls = 4; cls <= 0x0B; ++cls)
        img.byte(uint16_t(book_promotion_pieces + cls), promotion_piece(cls));
    for (int code = 0; code < 16; ++code)
        img.byte(uint16_t(book_piece_classes + code), piece_class(code));
    check_move_classes(img);
    for (int code = 0x10; code <= 0x2E; code += 2) {
        uint8_t b = img.ds()[book_code_table + code / 2];
        require((b & 7) >= book_pawn && (b & 7) <= book_king, "book_code_table: a piece per code");
        require(((b & book_black) != 0) == ((code & 0x20) != 0), "book_code_table: colour bit");
    }

    // The book at F000:0000: ES steps by 800h every 32 KB and would wrap to
    // 0 behind F800:7FFE.
    require(words.size() <= book_max_words, "the book holds more than 32768 words");
    img.word(book_segment, book_segment_value);
    img.word(book_length, uint16_t(words.size()));
    if (words.empty())
        return;
    const uint32_t start = uint32_t(book_segment_value) * 16, end = start + 2 * uint32_t(words.size());
    require(start == book_region, "the book starts at F000:0000");
    require(end <= uint32_t(engine_segment) * 16 || start >= uint32_t(engine_segment) * 16 + 0x10000,
            "the book overlaps the engine segment");
    // The claim keeps it clear of the vectors, the video window, the host's
    // stack and the transposition table.
    img.claim(start, end, "opening book");
    for (size_t i = 0; i < words.size(); ++i) {
        img.memory[start + 2 * i] = uint8_t(words[i]);
        img.memory[start + 2 * i + 1] = uint8_t(words[i] >> 8);
    }
}

void check_book(const engine_image& img) {
    const uint8_t* ds = img.ds();
    // The back rank is the new game's, in book codes.
    for (int f = 0; f < 8; ++f)
        require(ds[book_back_rank + f] == book_code_of(ds[initial_back_rank + f]),
                "book_tables: the back rank is not initial_back_rank's");
    // Each board code names the same piece as its mailbox code.
    for (int code = 0x10; code <= 0x2E; code += 2) {
        uint8_t b = ds[book_code_table + code / 2];
        uint8_t m = ds[export_code_table + code / 2];
        static const uint8_t piece_of_mailbox[8] = {book_pawn, book_knight, book_bishop, book_rook,
                                                    book_rook, book_queen,  book_king,   book_king};
        require((m & 0x30) != 0 && (b & 7) == piece_of_mailbox[(m & 0x0E) >> 1] &&
                    ((b & book_black) != 0) == ((m & 0x30) == 0x20),
                "book_code_table and export_code_table name different pieces");
    }
    // The book's castling masks are the engine's.
    for (int s = 0; s < 64; ++s) {
        uint16_t p = uint16_t(board_a1 + 0x20 * (s / 8) + 2 * (s % 8));
        require(ds[book_castling_masks + s] == ds[castling_mask_table + p],
                "book castling masks differ from castling_mask_table at square " +
                    std::to_string(s));
    }
    if (img.read_word(book_length) != 0)
        require(img.read_word(book_segment) == book_segment_value, "book_segment");
}
