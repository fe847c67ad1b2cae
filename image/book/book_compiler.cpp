/*
 * Turns opening lines or PGN games into the list of 16-bit words that make up the book. A reader
 * replays every move on a rules board, and add files it in a graph of positions in which a
 * position and its colour mirror share one node. finish_graph then sorts and trims the moves,
 * links them to the nodes they lead to and measures distances from the start, which emit needs to
 * write each position's list once, depth first. run keeps this order and ends with the size limit
 * and the optional self-check. Errors travel back as false with the text in the result.
 */
#include "image/book/book_compiler.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <unordered_map>

#include "image/book/book_check.h"
#include "rules/rules.h"

namespace book {

namespace {

// ---- positions ------------------------------------------------------------------

// A position and its colour mirror are one: the form with White to move
// stands for both. En passant does not enter the key.
rules_board canonical(const rules_board& b, bool* mirrored) {
    *mirrored = b.side == 0;
    rules_board c = *mirrored ? colour_mirror(b) : b;
    // Positions that differ only in the en passant square therefore share a node. Nothing is lost,
    // because both readers refuse en passant captures before calling add.
    c.ep_square = -1;
    return c;
}

// Expects a canonical board: the side to move is left out of the key, since it is White in all of
// them. The length is given explicitly because empty squares are zero bytes, which would otherwise
// end the string.
std::string key_of(const rules_board& c) {
    std::string k(reinterpret_cast<const char*>(c.squares), 64);
    k.push_back(char(c.castling));
    return k;
}

// The rook whose corner a move lands on while it may still castle: the
// engine drops that right, the book's castling byte does not.
bool takes_castling_rook(const rules_board& b, packed_move m) {
    struct corner {
        int square;
        int32_t right;
    };
    static const corner corners[4] = {{0, castle_white_long},
                                      {7, castle_white_short},
                                      {56, castle_black_long},
                                      {63, castle_black_short}};
    // The rook's colour needs no test, as a legal move cannot land on a piece of its own side.
    for (const corner& c : corners)
        if (m.to == c.square && (b.castling & c.right) && std::abs(b.squares[c.square]) == rook)
            return true;
    return false;
}

// b must be the board before the move, while ep_square still belongs to it. A pawn cannot reach
// that square by a straight push, because the pawn that has just made the double step stands in
// the way.
bool is_en_passant(const rules_board& b, packed_move m) {
    return std::abs(b.squares[m.from]) == pawn && m.to == b.ep_square && b.ep_square >= 0;
}

int attribute_rank(int attribute) {
    static const int rank[4] = {0, 2, 3, 1};  // 0, then 3, then 1, then 2
    return rank[attribute & 3];
}

// ---- the graph of positions ----------------------------------------------------

struct edge {
    uint8_t from, to;  // in the canonical frame
    uint8_t attribute;
    bool terminal;     // never expanded: the line ended after it
    // Number of different lines or games that contain the move, not the number of times it occurs.
    int count = 0;
    // Running number of the first appearance; it breaks ties in the sort, so the same input gives
    // the same order.
    int first = 0;
    // The source that was counted last. It keeps a game that repeats the move in a variation from
    // counting twice.
    int last_source = -1;
    int child = -1;           // node of the position it leads to, or -1
    // Whether the child's canonical form is the mirror of the board this move produces; emit uses
    // it to switch frames.
    bool child_mirrored = false;
};

struct node {
    rules_board board;  // canonical
    std::vector<edge> moves;
    // Plies from the start over moves that may be expanded, or -1 when no such path exists.
    int distance = -1;
    // Set once the position's list has its place in the book; later occurrences become leaves.
    bool expanded = false;
};

struct place {
    int line;
    std::string token;
};

// Keeps references to the file name, the options and the result, so all three must outlive it. It
// serves a single run, as nodes_, the counters and the output are never reset.
class compiler {
public:
    compiler(const std::string& file, const options& opt, result& res)
        : file_(file), opt_(opt), res_(res), rep_(res.rep) {}

    bool run(const std::string& text);

private:
    const std::string& file_;
    const options& opt_;
    result& res_;
    report& rep_;
    // The ply limit in force; run sets it before either reader starts.
    int plies_ = 0;
    std::vector<node> nodes_;
    // Maps key_of a canonical board to its index in nodes_. Indices are used rather than pointers
    // because nodes_ may move its elements when it grows.
    std::unordered_map<std::string, int> index_;
    int appearances_ = 0;
    // Number of the current line or game. The readers raise it before the first move, so it starts
    // at 1 and never equals the -1 of a new edge.
    int source_ = 0;

    // Returns false so that callers can report and leave in one statement.
    bool fail(const place& at, const std::string& why) {
        res_.error = file_ + ":" + std::to_string(at.line) + ": " + at.token + ": " + why;
        return false;
    }
    void warn(int line, const std::string& token, const std::string& why) {
        rep_.warnings.push_back(file_ + ":" + std::to_string(line) + ": " + token + ": " + why);
    }
    // Finds the node of a canonical board. Without create, an unknown board gives -1 and nodes_
    // keeps its size, which finish_graph relies on while it holds references into it.
    int node_of(const rules_board& c, bool create) {
        std::string k = key_of(c);
        auto it = index_.find(k);
        if (it != index_.end())
            return it->second;
        if (!create)
            return -1;
        nodes_.push_back(node{c, {}, -1, false});
        index_.emplace(std::move(k), int(nodes_.size()) - 1);
        return int(nodes_.size()) - 1;
    }

    // Records move m (legal in b) with its attribute for the current source.
    bool add(const rules_board& b, packed_move m, int attribute, const place& at, edge** added);
    bool read_lines(const std::string& text);
    bool read_pgn(const std::string& text);
    void finish_graph();
    void emit(int n, bool mirrored, int depth);
};

// Works in two frames: b and m are as played, the stored edge is canonical. Black's e7e5 (52 to
// 36) is stored as 12 to 28, the squares of e2e4. Repeated moves merge into one edge, and the edge
// is handed back so that the reader can see whether the line ends here.
bool compiler::add(const rules_board& b, packed_move m, int attribute, const place& at,
                   edge** added) {
    bool mirrored;
    rules_board c = canonical(b, &mirrored);
    int n = node_of(c, true);
    uint8_t from = uint8_t(mirrored ? m.from ^ 56 : m.from);
    uint8_t to = uint8_t(mirrored ? m.to ^ 56 : m.to);
    // Taken only after node_of, which may have moved the nodes.
    std::vector<edge>& moves = nodes_[n].moves;
    edge* e = nullptr;
    for (edge& x : moves)
        if (x.from == from && x.to == to)
            e = &x;
    bool pgn = opt_.format == input_format::pgn;
    if (!e) {
        // Too many moves are an error only in the line format; for PGN, finish_graph drops the
        // surplus after sorting.
        if (!pgn && moves.size() >= size_t(opt_.max_moves))
            return fail(at, "more than " + std::to_string(opt_.max_moves) +
                                " moves in one position");
        moves.push_back(edge{from, to, uint8_t(attribute), takes_castling_rook(b, m)});
        e = &moves.back();
        e->first = appearances_++;
    } else if (e->attribute != attribute) {
        if (!pgn)
            return fail(at, "conflicting attributes " + std::to_string(e->attribute) + " and " +
                                std::to_string(attribute));
        // In PGN an attribute of 2 sticks: one game that marks the move as bad outweighs all those
        // that leave it unmarked.
        if (attribute == 2)
            e->attribute = 2;
    }
    if (e->last_source != source_) {
        e->last_source = source_;
        e->count += 1;
    }
    *added = e;
    return true;
}

// ---- the line format -----------------------------------------------------------

bool square_at(const std::string& t, size_t i, int* sq) {
    // Reads a file letter and a rank digit at i: "e4" gives 4 + 8 * 3 = 28. On failure *sq is left
    // unset.
    if (i + 1 >= t.size() || t[i] < 'a' || t[i] > 'h' || t[i + 1] < '1' || t[i + 1] > '8')
        return false;
    *sq = (t[i] - 'a') + 8 * (t[i + 1] - '1');
    return true;
}

// Each line that is not blank is one sequence of moves from the start position. Unlike the PGN
// reader, which ends the affected line and goes on, this one rejects the whole input at the first
// malformed or illegal move.
bool compiler::read_lines(const std::string& text) {
    size_t pos = 0;
    int line_number = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        // For a last line without a newline this lands past the end of the text, which ends the
        // loop.
        pos = eol + 1;
        ++line_number;
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::vector<std::string> tokens;
        size_t i = 0;
        while (i < line.size()) {
            // isspace also covers '\r', so files with CRLF line ends need no special case.
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
                ++i;
            size_t j = i;
            while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j])))
                ++j;
            if (j > i)
                tokens.push_back(line.substr(i, j - i));
            i = j;
        }
        // Blank and comment lines still count in line_number, so messages point at the right
        // place, but not as lines read.
        if (tokens.empty())
            continue;
        ++rep_.lines_read;
        ++source_;
        rules_board b = rules_start_board();
        int ply = 0;
        for (const std::string& token : tokens) {
            place at{line_number, token};
            int from, to;
            size_t k = 4;
            bool promotion = false;
            int attribute = 0;
            if (!square_at(token, 0, &from) || !square_at(token, 2, &to))
                return fail(at, "malformed move");
            if (k < token.size() && std::strchr("qrbn", token[k])) {
                promotion = true;
                ++k;
            }
            if (k < token.size()) {
                // The attribute must be the last two characters. For "e2e4:2", k is 4, k + 2
                // equals the size 6, and the attribute is 2.
                if (token[k] != ':' || k + 2 != token.size() || token[k + 1] < '0' ||
                    token[k + 1] > '3')
                    return fail(at, "malformed move");
                attribute = token[k + 1] - '0';
            }
            // Comes before the legality test, so the first token past the limit is checked only
            // for its form and the ones after it are not looked at.
            if (ply >= plies_) {
                ++rep_.cut_plies;
                warn(line_number, token, "line cut after " + std::to_string(plies_) + " plies");
                break;
            }
            packed_move legal[rules_legal_capacity];
            int count = rules_generate_legal(b, legal);
            const packed_move* found = nullptr;
            for (int m = 0; m < count; ++m)
                if (legal[m].from == from && legal[m].to == to) {
                    // A pawn move to the last rank is refused even when the token names no piece.
                    if (legal[m].promotion)
                        promotion = true;
                    found = &legal[m];
                }
            // Tested before found, so a promotion letter on any move gives this message rather
            // than "illegal move".
            if (promotion)
                return fail(at, "promotion (the book holds none)");
            if (!found)
                return fail(at, "illegal move");
            if (is_en_passant(b, *found))
                return fail(at, "en passant capture (the book holds none)");
            edge* e;
            if (!add(b, *found, attribute, at, &e))
                return false;
            // The capture itself stays in the book; only the rest of the line is dropped.
            if (e->terminal) {
                ++rep_.cut_rook_capture;
                warn(line_number, token, "line ends after capturing a rook that may castle");
                break;
            }
            rules_apply_move(b, *found);
            ++ply;
        }
    }
    return true;
}

// ---- PGN ---------------------------------------------------------------------------

struct san_move {
    int piece = pawn;  // rules piece kind
    int to = -1;
    // -1 when the text does not name the file or rank the piece comes from.
    int from_file = -1, from_rank = -1;
    int promotion = 0;
    int castle = 0;  // 1 king side, 2 queen side
};

// Reads only the form of a move, from the end backwards: the last two characters are the target,
// and what lies between them and the piece letter says where the piece comes from. "Nbxd7" gives a
// knight, target 51 and from_file 1. Check signs and glyphs must already be gone.
bool parse_san(std::string s, san_move* out) {
    san_move m;
    if (s == "O-O" || s == "0-0") {
        m.castle = 1;
        *out = m;
        return true;
    }
    if (s == "O-O-O" || s == "0-0-0") {
        m.castle = 2;
        *out = m;
        return true;
    }
    size_t i = 0;
    static const std::string pieces = "PNBRQK";
    // Only capitals name pieces, so "bxc3" stays a pawn move from the b file.
    if (!s.empty() && pieces.find(s[0]) != std::string::npos) {
        m.piece = int(pieces.find(s[0])) + 1;
        i = 1;
    }
    // A promotion at the end: "=Q" or "Q".
    if (s.size() >= 2) {
        char last = s.back();
        size_t p = std::string("NBRQ").find(last);
        // For "e8=Q" the index is 3, which gives promotion 5, and both "Q" and "=" are removed.
        // Other pieces are left alone, so a stray letter after their move fails in square_at.
        if (p != std::string::npos && m.piece == pawn) {
            m.promotion = int(p) + 2;
            s.pop_back();
            if (!s.empty() && s.back() == '=')
                s.pop_back();
        }
    }
    if (s.size() < i + 2)
        return false;
    int to;
    if (!square_at(s, s.size() - 2, &to))
        return false;
    m.to = to;
    std::string middle = s.substr(i, s.size() - 2 - i);
    if (!middle.empty() && middle.back() == 'x')
        middle.pop_back();
    // At most one file and one rank are accepted, in either order, which also lets the long form
    // "e2e4" through with both set.
    for (char c : middle) {
        if (c >= 'a' && c <= 'h' && m.from_file < 0)
            m.from_file = c - 'a';
        else if (c >= '1' && c <= '8' && m.from_rank < 0)
            m.from_rank = c - '1';
        else
            return false;
    }
    *out = m;
    return true;
}

enum class san_outcome { ok, unreadable, illegal, ambiguous };

// Counts the legal moves that fit the text. Since only legal moves are compared, a pinned piece
// does not make the text ambiguous. *out is meaningful only for ok; for ambiguous it holds the
// last match.
san_outcome match_san(const rules_board& b, const std::string& text, packed_move* out) {
    san_move s;
    if (!parse_san(text, &s))
        return san_outcome::unreadable;
    packed_move legal[rules_legal_capacity];
    int count = rules_generate_legal(b, legal);
    int found = 0;
    for (int i = 0; i < count; ++i) {
        const packed_move& m = legal[i];
        int kind = std::abs(b.squares[m.from]);
        if (s.castle) {
            // The king's home square, e1 or e8. Castling takes it to home + 2 on the king side and
            // home - 2 on the queen side.
            int home = b.side ? 4 : 60;
            if (kind == king && m.from == home && m.to == home + (s.castle == 1 ? 2 : -2)) {
                *out = m;
                ++found;
            }
            continue;
        }
        // A promoting move written without its piece matches nothing, because the promotion kinds
        // differ.
        if (kind != s.piece || m.to != s.to || m.promotion != s.promotion)
            continue;
        if (s.from_file >= 0 && m.from % 8 != s.from_file)
            continue;
        if (s.from_rank >= 0 && m.from / 8 != s.from_rank)
            continue;
        // A king two files away is castling, written only as O-O.
        if (kind == king && std::abs(m.to - m.from) == 2)
            continue;
        *out = m;
        ++found;
    }
    if (found == 0)
        return san_outcome::illegal;
    return found == 1 ? san_outcome::ok : san_outcome::ambiguous;
}

// A cursor over the PGN text, which it refers to and does not copy. Every step goes through
// advance, or line() would miss newlines.
class pgn_reader {
public:
    explicit pgn_reader(const std::string& t) : t_(t) {}
    bool at_end() const { return i_ >= t_.size(); }
    int line() const { return line_; }
    char peek() const { return at_end() ? '\0' : t_[i_]; }
    // Must not be called at the end of the text; the callers test at_end first or have just peeked
    // a character.
    void advance() {
        if (t_[i_] == '\n')
            ++line_;
        ++i_;
    }
    void skip_space() {
        while (!at_end() && std::isspace(static_cast<unsigned char>(t_[i_])))
            advance();
    }
    // "%" at the start of a line escapes the whole line.
    bool at_line_start() const { return i_ == 0 || t_[i_ - 1] == '\n'; }
    // Steps past c as well. If c never comes, as in an unclosed comment, the rest of the text is
    // consumed.
    void skip_to(char c) {
        while (!at_end() && t_[i_] != c)
            advance();
        if (!at_end())
            advance();
    }
    // May return an empty string without moving when the cursor is on one of the stop characters;
    // the caller must then advance itself or loop forever. A dot does not stop it, so "12...Nf3"
    // is one word.
    std::string word() {
        size_t start = i_;
        while (!at_end() && !std::isspace(static_cast<unsigned char>(t_[i_])) &&
               !std::strchr("{}();[]$", t_[i_]))
            advance();
        return t_.substr(start, i_ - start);
    }
    // [Name "value"]: the name; the value is read over.
    std::string tag() {
        advance();  // '['
        skip_space();
        std::string name = word();
        while (!at_end() && t_[i_] != '"' && t_[i_] != ']')
            advance();
        if (peek() == '"') {
            advance();
            while (!at_end() && t_[i_] != '"') {
                // Steps over the backslash, so that the escaped quote after it does not end the
                // value.
                if (t_[i_] == '\\' && i_ + 1 < t_.size())
                    advance();
                advance();
            }
            if (!at_end())
                advance();
        }
        skip_to(']');
        return name;
    }

private:
    const std::string& t_;
    size_t i_ = 0;
    int line_ = 1;
};

// A game from a position of its own, which the book cannot hold.
bool is_setup_tag(const std::string& name) { return name == "SetUp" || name == "FEN"; }

bool is_result(const std::string& w) {
    return w == "1-0" || w == "0-1" || w == "1/2-1/2" || w == "*";
}

// Reads games one after another. lines is a stack with the main line at the bottom and one entry
// for each open variation. Trouble inside a line ends only that line: its tokens are still read,
// so the parentheses stay matched, but its moves are no longer added.
bool compiler::read_pgn(const std::string& text) {
    pgn_reader r(text);
    struct line_state {
        // before_last is the board from which a variation that follows the last move starts.
        rules_board board, before_last;
        int ply;
        bool alive;
        bool after_move;  // the last token was a move played here
        edge* last;
    };
    for (;;) {
        r.skip_space();
        if (r.at_end())
            break;
        bool skipped = false;
        while (r.peek() == '[') {
            if (is_setup_tag(r.tag()))
                skipped = true;
            r.skip_space();
        }
        ++rep_.games_read;
        ++source_;
        if (skipped)
            ++rep_.games_skipped;
        std::vector<line_state> lines;
        lines.push_back({rules_start_board(), rules_start_board(), 0, !skipped, false, nullptr});
        bool any_move_text = false;
        for (;;) {
            r.skip_space();
            if (r.at_end())
                break;
            char c = r.peek();
            // A bracket before any move text still belongs to this game, for example when a
            // comment stands between two tags.
            if (c == '[') {
                if (any_move_text)
                    break;  // the next game's tags
                if (is_setup_tag(r.tag()) && !skipped) {
                    ++rep_.games_skipped;
                    skipped = true;
                    // No variation can be open yet, since a '(' would have set any_move_text, so
                    // ending the main line ends the game.
                    lines[0].alive = false;
                }
                continue;
            }
            if (c == '{') {
                r.skip_to('}');
                continue;
            }
            if (c == ';') {
                r.skip_to('\n');
                continue;
            }
            if (c == '%' && r.at_line_start()) {
                r.skip_to('\n');
                continue;
            }
            any_move_text = true;
            line_state& cur = lines.back();
            if (c == '(') {
                r.advance();
                // It replaces the move just played here, also one that ended
                // the line after it; any other place is unknown.
                line_state v = cur;
                v.alive = cur.after_move;
                v.board = cur.before_last;
                // After 1. e4 e5, a variation "(1... c5" starts from the board after e4 with ply
                // 1, and c5 takes the place of e5.
                v.ply = cur.ply - 1;
                v.after_move = false;
                v.last = nullptr;
                lines.push_back(v);
                continue;
            }
            if (c == ')') {
                r.advance();
                // The main line is never removed, so lines.back() stays valid even with one ')'
                // too many.
                if (lines.size() > 1)
                    lines.pop_back();
                continue;
            }
            if (c == '$') {
                r.advance();
                std::string number = r.word();
                if ((number == "2" || number == "4") && cur.after_move && cur.last)
                    cur.last->attribute = 2;
                continue;
            }
            int line_number = r.line();
            std::string w = r.word();
            if (w.empty()) {
                r.advance();  // a stray ']' or '}'
                continue;
            }
            if (is_result(w)) {
                // A result ends the game only in the main line; inside a variation it is passed
                // over.
                if (lines.size() == 1)
                    break;
                continue;
            }
            // Move numbers, alone or in front of the move: "12." "12..." "12...Nf3".
            if (std::isdigit(static_cast<unsigned char>(w[0])) && w.rfind("0-0", 0) != 0) {
                size_t k = 0;
                while (k < w.size() && std::isdigit(static_cast<unsigned char>(w[k])))
                    ++k;
                // Digits followed by something other than a dot, such as "12Nf3", make the line
                // unreadable.
                if (k < w.size() && w[k] != '.') {
                    cur.after_move = false;
                    if (cur.alive) {
                        cur.alive = false;
                        ++rep_.ended_unreadable;
                    }
                    continue;
                }
                // For "12...Nf3", k goes from 2 to 5 and "Nf3" remains. A bare "12." leaves
                // nothing, and the next word is read.
                while (k < w.size() && w[k] == '.')
                    ++k;
                w = w.substr(k);
                if (w.empty())
                    continue;
            }
            // Suffixes: check and mate signs, then the annotation glyphs.
            std::string glyphs;
            while (!w.empty() && std::strchr("+#!?", w.back())) {
                if (w.back() == '!' || w.back() == '?')
                    glyphs.insert(glyphs.begin(), w.back());
                w.pop_back();
            }
            // Only the pure forms count as bad moves; "!?" and "?!" give attribute 0.
            int attribute = (glyphs == "?" || glyphs == "??") ? 2 : 0;
            // Cleared before the tests below, so that a variation after a move that was not played
            // starts out ended.
            cur.after_move = false;
            if (!cur.alive)
                continue;
            packed_move m;
            san_outcome outcome = match_san(cur.board, w, &m);
            if (outcome != san_outcome::ok) {
                cur.alive = false;
                if (outcome == san_outcome::unreadable)
                    ++rep_.ended_unreadable;
                else if (outcome == san_outcome::illegal)
                    ++rep_.ended_illegal;
                else
                    ++rep_.ended_ambiguous;
                continue;
            }
            if (m.promotion) {
                cur.alive = false;
                ++rep_.ended_promotion;
                continue;
            }
            if (is_en_passant(cur.board, m)) {
                cur.alive = false;
                ++rep_.ended_en_passant;
                continue;
            }
            // Comes after the other tests, so a move that is both past the limit and, say, illegal
            // is counted as illegal. Each line ends once and enters one counter.
            if (cur.ply >= plies_) {
                cur.alive = false;
                ++rep_.cut_plies;
                warn(line_number, w,
                     "game " + std::to_string(rep_.games_read) + ": line cut after " +
                         std::to_string(plies_) + " plies");
                continue;
            }
            edge* e;
            if (!add(cur.board, m, attribute, {line_number, w}, &e))
                return false;
            cur.last = e;
            // Must be saved before the move is applied.
            cur.before_last = cur.board;
            rules_apply_move(cur.board, m);
            ++cur.ply;
            cur.after_move = true;
            if (e->terminal) {
                cur.alive = false;
                ++rep_.cut_rook_capture;
                warn(line_number, w,
                     "game " + std::to_string(rep_.games_read) +
                         ": line ends after capturing a rook that may castle");
            }
        }
    }
    return true;
}

// ---- from the graph to the book ----------------------------------------------------

void compiler::finish_graph() {
    const bool pgn = opt_.format == input_format::pgn;
    // This pass must finish before the links are made, because distances depend on which moves are
    // left.
    for (node& n : nodes_) {
        if (pgn && opt_.min_games > 1) {
            size_t before = n.moves.size();
            n.moves.erase(std::remove_if(n.moves.begin(), n.moves.end(),
                                         [&](const edge& e) { return e.count < opt_.min_games; }),
                          n.moves.end());
            rep_.dropped_min_games += int(before - n.moves.size());
        }
        // Orders by attribute first, then by number of sources, then by first appearance: a move
        // with attribute 0 from one game still precedes one with attribute 1 from fifty.
        std::stable_sort(n.moves.begin(), n.moves.end(), [](const edge& a, const edge& b) {
            if (attribute_rank(a.attribute) != attribute_rank(b.attribute))
                return attribute_rank(a.attribute) < attribute_rank(b.attribute);
            if (a.count != b.count)
                return a.count > b.count;
            return a.first < b.first;
        });
        // Cutting after the sort drops the moves that rank lowest.
        if (n.moves.size() > size_t(opt_.max_moves)) {
            rep_.dropped_beyond_limit += int(n.moves.size() - opt_.max_moves);
            n.moves.resize(size_t(opt_.max_moves));
        }
    }
    for (size_t i = 0; i < nodes_.size(); ++i)
        for (edge& e : nodes_[i].moves) {
            rules_board child = nodes_[i].board;
            rules_apply_move(child, {e.from, e.to, 0});
            bool mirrored;
            rules_board c = canonical(child, &mirrored);
            // Stays -1 when no move was ever recorded from the resulting position.
            e.child = node_of(c, false);
            e.child_mirrored = mirrored;
        }
    // Distances in plies from the start, over the moves that may be expanded.
    int start = node_of(rules_start_board(), false);
    // A breadth-first search, so the first distance a node receives is its shortest. Positions
    // left without moves are not entered, as there is no list to write for them.
    std::deque<int> queue;
    nodes_[start].distance = 0;
    queue.push_back(start);
    while (!queue.empty()) {
        int n = queue.front();
        queue.pop_front();
        for (const edge& e : nodes_[n].moves)
            if (!e.terminal && e.child >= 0 && nodes_[e.child].distance < 0 &&
                !nodes_[e.child].moves.empty()) {
                nodes_[e.child].distance = nodes_[n].distance + 1;
                queue.push_back(e.child);
            }
    }
}

// Each position with moves is expanded once: at its first occurrence, in
// emission order, among those at its shortest distance; every other
// occurrence is a leaf. Moves are written in the frame of the occurrence.
void compiler::emit(int n, bool mirrored, int depth) {
    // The start position has depth 1, so this is the number of lists open at once.
    if (depth > rep_.deepest_nesting)
        rep_.deepest_nesting = depth;
    const std::vector<edge>& moves = nodes_[n].moves;
    for (size_t i = 0; i < moves.size(); ++i) {
        const edge& e = moves[i];
        uint16_t from = uint16_t(mirrored ? e.from ^ 56 : e.from);
        uint16_t to = uint16_t(mirrored ? e.to ^ 56 : e.to);
        // The from-square is in bits 0-5, the to-square in bits 8-13, the attribute in bits 14-15.
        // Bit 40h marks the last move of a list and 80h a leaf. e2e4 is 1C0Ch, with attribute 2 it
        // is 9C0Ch, and as a last leaf with attribute 0 it is 1CCCh.
        uint16_t word = uint16_t(from | to << 8 | e.attribute << 14);
        if (i + 1 == moves.size())
            word |= 0x40;
        int q = e.child;
        // The distance test puts off a position met on a detour until its shortest path comes up,
        // which keeps the nesting low.
        bool expand = !e.terminal && q >= 0 && !nodes_[q].moves.empty() && !nodes_[q].expanded &&
                      nodes_[q].distance == nodes_[n].distance + 1;
        if (!expand) {
            res_.words.push_back(uint16_t(word | 0x80));
            continue;
        }
        nodes_[q].expanded = true;
        // The child's whole list follows this word directly, and the next move of this list comes
        // after it.
        res_.words.push_back(word);
        // The inequality acts as XOR: two mirrorings cancel out, so moves come out as White's and
        // Black's in turn.
        emit(q, mirrored != e.child_mirrored, depth + 1);
    }
}

bool compiler::run(const std::string& text) {
    const bool pgn = opt_.format == input_format::pgn;
    rep_.format = opt_.format;
    // A limit of 0 or less selects the default for the input format.
    plies_ = opt_.plies > 0 ? opt_.plies : (pgn ? default_pgn_plies : default_line_plies);
    if (plies_ > max_plies) {
        res_.error = "--plies " + std::to_string(plies_) + ": at most " + std::to_string(max_plies);
        return false;
    }
    if (!(pgn ? read_pgn(text) : read_lines(text)))
        return false;
    int start = node_of(rules_start_board(), false);
    // finish_graph uses the start node without a check, so it must not run when no move was read.
    if (start >= 0)
        finish_graph();
    // The list can also be empty after reading, when the minimum number of games has removed every
    // first move.
    if (start < 0 || nodes_[start].moves.empty()) {
        res_.error = file_ + ": no move from the start position";
        return false;
    }
    // emit marks only the children it expands, so the root is marked here; the position count and
    // the self-check both go by this flag.
    nodes_[start].expanded = true;
    emit(start, false, 1);
    rep_.words = res_.words.size();
    for (const node& n : nodes_)
        if (n.expanded) {
            ++rep_.positions;
            rep_.longest_list = std::max(rep_.longest_list, int(n.moves.size()));
        }
    if (res_.words.size() > max_book_words) {
        res_.error = file_ + ": the book needs " + std::to_string(res_.words.size()) +
                     " words, more than " + std::to_string(max_book_words) +
                     ": fewer --plies or more --min-games";
        return false;
    }
    if (!opt_.self_check)
        return true;
    // The expected candidates of every position a book move reaches, in the
    // canonical frame.
    std::vector<expected_position> expected;
    // Expanded positions are listed once by node, the others once by key, because those may have
    // no node at all.
    std::vector<bool> listed(nodes_.size(), false);
    std::map<std::string, size_t> extra;
    // A position with moves that no occurrence expands has none in the book.
    auto expect = [&](int q, const rules_board& c) {
        if (q >= 0 && nodes_[q].expanded) {
            if (listed[q])
                return;
            listed[q] = true;
            expected_position p{nodes_[q].board, {}};
            // Only the squares go into the move; the attribute is passed separately and the flag
            // bits are left out.
            for (const edge& e : nodes_[q].moves)
                p.moves.push_back({uint16_t(e.from | e.to << 8), e.attribute});
            expected.push_back(std::move(p));
        } else if (extra.emplace(key_of(c), expected.size()).second) {
            // An empty list makes the self-check demand that the probe finds no candidates here.
            expected.push_back({c, {}});
        }
    };
    // The start position is not the result of a book move, so it is added by hand.
    expect(start, nodes_[start].board);
    // Only expanded nodes are followed, since the moves of the others are not in the book.
    for (size_t i = 0; i < nodes_.size(); ++i)
        for (const edge& e : nodes_[i].expanded ? nodes_[i].moves : std::vector<edge>{}) {
            rules_board child = nodes_[i].board;
            rules_apply_move(child, {e.from, e.to, 0});
            bool mirrored;
            rules_board c = canonical(child, &mirrored);
            expect(e.child, c);
        }
    std::string failure;
    if (!self_check(res_.words, expected, max_plies, &failure)) {
        res_.error = file_ + ": self-check: " + failure;
        return false;
    }
    return true;
}

}  // namespace

result compile(const std::string& text, const std::string& file_name, const options& opt) {
    result res;
    compiler c(file_name, opt, res);
    res.ok = c.run(text);
    // emit may already have filled the list when the size limit or the self-check fails, so a
    // failed result carries no words. Its report is kept.
    if (!res.ok)
        res.words.clear();
    return res;
}

void print_report(FILE* f, const std::string& file_name, const report& rep) {
    const bool pgn = rep.format == input_format::pgn;
    if (pgn)
        std::fprintf(f, "book: %s: %d games read, %d skipped (SetUp or FEN)\n", file_name.c_str(),
                     rep.games_read, rep.games_skipped);
    else
        std::fprintf(f, "book: %s: %d lines read\n", file_name.c_str(), rep.lines_read);
    std::fprintf(f, "book: cuts: %d after the ply limit, %d after capturing a rook that may castle\n",
                 rep.cut_plies, rep.cut_rook_capture);
    if (pgn) {
        std::fprintf(f,
                     "book: lines ended: %d illegal, %d ambiguous, %d unreadable, %d before a "
                     "promotion, %d before an en passant capture\n",
                     rep.ended_illegal, rep.ended_ambiguous, rep.ended_unreadable,
                     rep.ended_promotion, rep.ended_en_passant);
        std::fprintf(f, "book: moves dropped: %d beyond 128 in a position, %d below --min-games\n",
                     rep.dropped_beyond_limit, rep.dropped_min_games);
    }
    // Longer warning lists are cut here, and the number left out is printed instead: 25 warnings
    // print 20 and "5 more".
    const size_t shown = 20;
    for (size_t i = 0; i < rep.warnings.size() && i < shown; ++i)
        std::fprintf(f, "book: warning: %s\n", rep.warnings[i].c_str());
    if (rep.warnings.size() > shown)
        std::fprintf(f, "book: ... and %zu more warnings\n", rep.warnings.size() - shown);
    std::fprintf(f,
                 "book: %d positions, %zu words, longest candidate list %d, deepest nesting %d\n",
                 rep.positions, rep.words, rep.longest_list, rep.deepest_nesting);
}

}  // namespace book
