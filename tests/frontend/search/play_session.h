// Searches of the real program through "go", as a GUI sees them: the info
// lines, the best move and the ponder move, checked against the rules
// module.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/search_root/search_oracle.h"
#include "tests/frontend/session.h"
#include "tests/support/position_setup.h"

namespace play {

using namespace search_model;

inline std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> w;
    std::stringstream in(line);
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}
// The word after key, or "" (the number of "depth", "nodes" ...).
inline std::string after(const std::string& line, const std::string& key) {
    std::vector<std::string> w = words_of(line);
    for (size_t i = 0; i + 1 < w.size(); ++i)
        if (w[i] == key)
            return w[i + 1];
    return "";
}
inline long long number_after(const std::string& line, const std::string& key) {
    std::string v = after(line, key);
    return v.empty() ? -1 : std::stoll(v);
}
// The words after "pv".
inline std::vector<std::string> pv_of(const std::string& line) {
    std::vector<std::string> w = words_of(line), pv;
    bool in = false;
    for (const std::string& s : w) {
        if (in)
            pv.push_back(s);
        in = in || s == "pv";
    }
    return pv;
}
// The legal move with this UCI text, if any.
inline bool move_of_text(const rules_board& b, const std::string& t, packed_move* m) {
    *m = legal_move(b, t);
    return m->from != 255;
}

// One answer to a "go": every line up to and including "bestmove".
struct answer {
    std::vector<std::string> lines;
    std::vector<std::string> infos;  // the lines with a score and a pv
    std::string best, ponder;
    double seconds = 0;  // from the go to the bestmove line
    std::string last_info() const { return infos.empty() ? "" : infos.back(); }
    std::string score() const {  // "mate 2", "cp 35"
        std::vector<std::string> w = words_of(last_info());
        for (size_t i = 0; i + 2 < w.size(); ++i)
            if (w[i] == "score")
                return w[i + 1] + " " + w[i + 2];
        return "";
    }
};

// The rest of the answer; earlier: its lines already read.
inline answer read_answer(session& s, double started, double timeout = 30,
                          std::vector<std::string> earlier = {}) {
    answer a;
    a.lines = std::move(earlier);
    std::vector<std::string> rest = s.until("bestmove", timeout);
    a.lines.insert(a.lines.end(), rest.begin(), rest.end());
    a.seconds = now_seconds() - started;
    for (const std::string& l : a.lines)
        if (starts_with(l, "info ") && l.find(" pv ") != std::string::npos)
            a.infos.push_back(l);
    if (!a.lines.empty() && starts_with(a.lines.back(), "bestmove")) {
        std::vector<std::string> w = words_of(a.lines.back());
        a.best = w.size() > 1 ? w[1] : "";
        a.ponder = w.size() > 3 && w[2] == "ponder" ? w[3] : "";
    }
    return a;
}

inline answer go(session& s, const std::string& go_line, double timeout = 30) {
    double t = now_seconds();
    s.send(go_line);
    return read_answer(s, t, timeout);
}

// The checks every answer must pass on the position it was given: a legal
// best move, every info line's pv legal move by move, the final line's
// first move the best move, a legal ponder move that is the line's second
// move, and depths that rise from 1.
inline void check_answer(const answer& a, const rules_board& b) {
    packed_move best;
    ASSERT_TRUE(move_of_text(b, a.best, &best)) << "bestmove " << a.best;
    long long depth = 0;
    for (const std::string& l : a.infos) {
        long long d = number_after(l, "depth");
        EXPECT_GE(d, depth) << l;
        EXPECT_TRUE(depth > 0 || d == 1) << "the first line of depth 1: " << l;
        depth = d;
        rules_board p = b;
        for (const std::string& m : pv_of(l)) {
            packed_move pm;
            ASSERT_TRUE(move_of_text(p, m, &pm)) << "pv move " << m << " in " << l;
            rules_apply_move(p, pm);
        }
    }
    // The front end reads every promotion in the line as a queen's: the
    // squares must agree.
    if (!a.infos.empty()) {
        EXPECT_EQ(pv_of(a.last_info()).at(0).substr(0, 4), a.best.substr(0, 4))
            << a.last_info();
    }
    if (!a.ponder.empty()) {
        std::vector<std::string> pv = pv_of(a.last_info());
        ASSERT_GE(pv.size(), 2u);
        EXPECT_EQ(pv[1], a.ponder);
        rules_board after_best = b;
        rules_apply_move(after_best, best);
        packed_move pm;
        EXPECT_TRUE(move_of_text(after_best, a.ponder, &pm)) << "ponder " << a.ponder;
    }
}

// A positive mate claim of n <= 3 moves holds: the best move mates in n
// and no shorter mate exists.
inline void check_mate_claim(const answer& a, const rules_board& b) {
    std::string sc = a.score();
    if (sc.rfind("mate ", 0) != 0)
        return;
    int n = std::stoi(sc.substr(5));
    if (n <= 0 || n > 3)
        return;
    packed_move best;
    ASSERT_TRUE(move_of_text(b, a.best, &best));
    EXPECT_TRUE(move_mates_within(b, best, n)) << a.best << " claims " << sc;
    EXPECT_EQ(mate_length(b, n), n) << "a shorter mate than claimed";
}

// The log holds no failure of the engine.
inline void check_log_clean(const session& s) {
    for (const std::string& l : s.log()) {
        EXPECT_EQ(l.find("coup de secours"), std::string::npos) << l;
        EXPECT_EQ(l.find("COUP DE SECOURS"), std::string::npos) << l;
        EXPECT_EQ(l.find("s'est arrete"), std::string::npos) << l;
        EXPECT_EQ(l.find("MOTEUR ARRETE"), std::string::npos) << l;
        EXPECT_EQ(l.find("different"), std::string::npos) << l;
    }
}

// A FEN as the front end's position command and board.
inline std::string position_of(const std::string& fen) { return "position fen " + fen; }
inline rules_board board_of(const std::string& fen) { return position_setup::parse_fen(fen); }

// A session with the real program and the built image, the book off.
inline uci_process& start_engine(session& s, bool book = false) {
    uci_process& p = s.start(built_engine);
    if (!book)
        s.send("setoption name OwnBook value false");
    return p;
}

}  // namespace play
