// UCI transcripts of the front end running on the engine double: engine
// synchronisation, the search call and its callbacks, the engine's move and
// the recovery from engine failures.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "rules/rules.h"
#include "tests/frontend/session.h"
#include "tests/support/uci_moves.h"

namespace {

const char* const different_board = "info string echiquier du moteur different de la partie";
const char* const emergency = "info string coup de secours (premier coup legal) : Dovek n'a pas repondu";

// The double's own choice: the last legal move.
std::string double_reply(const std::vector<std::string>& texts) {
    packed_move legal[rules_legal_capacity];
    int n = rules_generate_legal(after_moves(texts), legal);
    return move_text(legal[n - 1]);
}

// An info line with its nps and time figures replaced by "*".
std::string untimed(const std::string& line) {
    std::stringstream in(line);
    std::string out, w;
    bool mask = false;
    while (in >> w) {
        out += (out.empty() ? "" : " ") + (mask ? std::string("*") : w);
        mask = w == "nps" || w == "time";
    }
    return out;
}

std::string join(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words)
        s += (s.empty() ? "" : " ") + w;
    return s;
}

// The double's commands logged since the last line equal to marker.
std::vector<std::string> commands_after(const session& s, const std::string& marker) {
    std::vector<std::string> out;
    for (const std::string& l : s.log_after(marker))
        if (starts_with(l, "double : commande "))
            out.push_back(l.substr(18));
    return out;
}

bool silent(session& s, double seconds = 0.4) {
    std::string line;
    bool quiet = true;
    while (s.process->read_line(&line, seconds))
        quiet = quiet && !starts_with(line, "bestmove");
    return quiet;
}

// The number after key in an info line.
double field(const std::string& line, const std::string& key) {
    size_t at = line.find(" " + key + " ");
    if (at == std::string::npos)
        return -1;
    return std::stod(line.substr(at + key.size() + 2));
}

TEST(DoubleSync, PrefixReuseAndSetUps) {
    session s;
    s.start_double("steps=");
    s.send("isready");
    s.until("readyok");
    std::string reply = double_reply({"e2e4"});
    s.send("position startpos moves e2e4");
    s.send("go movetime 100");
    EXPECT_EQ(s.bestmove(), "bestmove " + reply);
    EXPECT_EQ(commands_after(s, "< go movetime 100"),
              (std::vector<std::string>{"0C (01)", "00 (00)", "06 (00)", "07 (00)",
                                        "02 (e2e4 00)", "0B (00)", "07 (00)", "02 (e2e4 00)",
                                        "0C (01)", "04 (00)", "0B (00)", "07 (00)",
                                        "02 (e2e4 00)", "02 (" + reply + " 00)"}));
    EXPECT_EQ(s.logged("partie remise en place"),
              (std::vector<std::string>{"partie remise en place (1 coups)"}));

    // The engine holds e2e4 and its reply: only the new move is sent.
    std::vector<std::string> game = {"e2e4", reply, "d2d4"};
    std::string reply2 = double_reply(game);
    s.send("position startpos moves " + join(game));
    s.send("go");
    EXPECT_EQ(s.bestmove(), "bestmove " + reply2);
    EXPECT_EQ(commands_after(s, "< go"),
              (std::vector<std::string>{"02 (d2d4 00)", "0B (00)", "07 (00)", "02 (e2e4 00)",
                                        "02 (" + reply + " 00)", "02 (d2d4 00)", "04 (00)",
                                        "0B (00)", "07 (00)", "02 (e2e4 00)",
                                        "02 (" + reply + " 00)", "02 (d2d4 00)",
                                        "02 (" + reply2 + " 00)"}));
    EXPECT_EQ(s.logged("partie remise en place").size(), 1u);

    // A different earlier move: set up afresh.
    s.send("position startpos moves d2d4 d7d5");
    s.send("go");
    s.bestmove();
    EXPECT_EQ(s.logged("partie remise en place").back(), "partie remise en place (2 coups)");

    // OwnBook, even unchanged, forces a set-up; the book argument follows it.
    s.send("setoption name OwnBook value false");
    s.send("position startpos moves d2d4 d7d5");
    s.send("go");
    s.bestmove();
    std::vector<std::string> after_option = commands_after(s, "< go");
    EXPECT_EQ(after_option.front(), "0C (00)");
    EXPECT_EQ(count_of(after_option, "0C (00)"), 2);
    EXPECT_EQ(s.logged("partie remise en place").size(), 3u);
    s.send("ucinewgame");
    s.send("position startpos moves d2d4 d7d5");
    s.send("go");
    s.bestmove();
    EXPECT_EQ(s.logged("partie remise en place").size(), 4u);
    s.finish();
    EXPECT_TRUE(s.logged("double : reglages").empty());
}

TEST(DoubleSync, FenSetUpCarriesCastlingAndEnPassant) {
    struct fen_case {
        const char* position;
        const char* move;  // legal only with the rights the mailbox carried
    };
    const fen_case cases[] = {
        {"position fen r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1 moves e1g1", "e1g1"},
        {"position fen r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1 moves e8c8", "e8c8"},
        {"position fen 4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2 moves e5d6", "e5d6"},
        {"position fen 4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 2 moves e4d3", "e4d3"},
    };
    for (const fen_case& c : cases) {
        session s;
        s.start_double("steps=");
        s.send("isready");
        s.until("readyok");
        s.send(c.position);
        s.send("go");
        std::string best = s.bestmove();
        EXPECT_NE(best, "") << c.position;
        std::vector<std::string> commands = commands_after(s, "< go");
        std::vector<std::string> setup(commands.begin(), commands.begin() + 7);
        EXPECT_EQ(setup, (std::vector<std::string>{"0C (00)", "00 (00)", "06 (00)", "0C (00)",
                                                   "01 (00)", "06 (00)", "07 (00)"}))
            << c.position;
        EXPECT_EQ(commands[7], "02 (" + std::string(c.move) + " 00)") << c.position;
        s.finish();
        EXPECT_EQ(s.logged("partie remise en place"),
                  (std::vector<std::string>{"partie remise en place (1 coups)"}));
        EXPECT_TRUE(s.logged("coup refuse").empty()) << c.position;
        EXPECT_TRUE(s.logged("COUP DE SECOURS").empty()) << c.position;
    }
}

TEST(DoubleAnswers, EngineFaultsGiveTheEmergencyMove) {
    struct fault_case {
        const char* script;
        const char* position;
        const char* log_line;
        bool different_board;  // the answer says so
        bool searched;         // command 04 gave a move: the verification line
        bool every_search;     // the fault comes back at the next go
    };
    const fault_case cases[] = {
        {"refuse02=1", "position startpos moves e2e4", "coup refuse par le moteur", true, false,
         false},
        {"board=07:2", "position fen 4k3/8/8/8/8/8/8/4K3 w - -",
         "mise en place : echiquier du moteur different", true, false, false},
        {"board=02:2", "position startpos moves e2e4",
         "echiquier du moteur different apres le coup", true, false, false},
        {"result04=3", "position startpos moves e2e4",
         "le moteur ne rend pas de coup (resultat 3)", false, false, true},
        {"move=e2e4", "position startpos moves e2e4",
         "coup rendu par le moteur hors des coups legaux : 0C 1C 00", false, true, true},
        {"board=02:4", "position startpos moves e2e4",
         "echiquier du moteur different apres son coup", false, true, false},
    };
    for (const fault_case& c : cases) {
        session s;
        s.env["DOVEK3_VERIF"] = "1";
        s.start_double(std::string("steps=;") + c.script);
        s.send(c.position);
        s.send("go");
        std::vector<std::string> lines = s.until("bestmove");
        std::string first = std::string(c.position).find("fen") != std::string::npos ? "e1f1" : "a7a6";
        ASSERT_GE(lines.size(), 2u) << c.script;
        EXPECT_EQ(lines.back(), "bestmove " + first) << c.script;
        EXPECT_EQ(lines[lines.size() - 2], emergency) << c.script;
        EXPECT_EQ(count_of(lines, different_board), c.different_board ? 1 : 0) << c.script;
        EXPECT_EQ(lines_starting(lines, "info string verif coup").size(), c.searched ? 1u : 0u)
            << c.script;
        size_t setups = s.logged("partie remise en place").size();
        // The answer left the engine's game unloaded: the next go sets it up.
        s.send("go");
        s.bestmove();
        s.finish();
        EXPECT_EQ(s.logged("partie remise en place").size(), setups + 1) << c.script;
        int times = c.every_search ? 2 : 1;
        EXPECT_EQ(count_of(s.log(), c.log_line), times) << c.script;
        EXPECT_EQ(s.logged("COUP DE SECOURS " + first).size(), size_t(times)) << c.script;
    }
}

TEST(DoubleAnswers, EngineMovesAndPonderMoves) {
    struct move_case {
        const char* script;
        const char* position;
        const char* answer;
    };
    const char* promotion = "position fen 3r3k/4P3/8/8/8/8/8/4K3 w - -";
    const move_case cases[] = {
        {"move=e7e8:C1", promotion, "bestmove e7e8n"},
        {"move=e7e8:81", promotion, "bestmove e7e8r"},
        {"move=e7e8:C0", promotion, "bestmove e7e8b"},
        {"move=e7e8:80", promotion, "bestmove e7e8q"},
        // A capture onto the last rank comes with the captured piece's code.
        {"move=e7d8:26", promotion, "bestmove e7d8q"},
        {"move=g1f3;steps=s:10:2:g1f3/g8f6", "position startpos", "bestmove g1f3 ponder g8f6"},
        {"move=g1f3;steps=s:10:2:b1c3/g8f6", "position startpos", "bestmove g1f3"},
        {"move=g1f3;steps=s:10:2:g1f3", "position startpos", "bestmove g1f3"},
        {"move=g1f3;steps=s:10:2:g1f3/g1f3", "position startpos", "bestmove g1f3"},
    };
    for (const move_case& c : cases) {
        session s;
        s.start_double(c.script);
        s.send(c.position);
        s.send("go");
        EXPECT_EQ(s.bestmove(), c.answer) << c.script;
        s.finish();
        EXPECT_TRUE(s.logged("COUP DE SECOURS").empty()) << c.script;
    }
}

TEST(DoubleRecovery, FailuresRestartTheEngineOnce) {
    {
        // A failure in the search: the engine restarts and the same go runs
        // again, without the search's callbacks and settings.
        session s;
        s.start_double("fail=04:1;steps=h");
        s.send("setoption name Hardware value Pentium-90");
        s.send("position startpos moves e2e4");
        s.send("go infinite");
        EXPECT_TRUE(silent(s, 0.5));
        s.send("stop");
        EXPECT_EQ(s.bestmove(), "bestmove " + double_reply({"e2e4"}));
        s.finish();
        EXPECT_EQ(s.logged("> info string Dovek s'est arrete : "),
                  (std::vector<std::string>{"> info string Dovek s'est arrete : le moteur sort en "
                                            "578D:BEEF (etat 3, 00 00 00)"}));
        EXPECT_EQ(s.logged("MOTEUR ARRETE : "),
                  (std::vector<std::string>{
                      "MOTEUR ARRETE : le moteur sort en 578D:BEEF (etat 3, 00 00 00)"}));
        EXPECT_EQ(s.logged("moteur pret").size(), 2u);
        EXPECT_EQ(s.logged("partie remise en place").size(), 2u);
        EXPECT_TRUE(s.logged("double : reglages de recherche hors recherche").empty());
        EXPECT_EQ(s.logged("double : recherche (tranche 4000)").size(), 2u);
    }
    {
        // A second failure in the same go: the emergency move, no third start.
        session s;
        s.start_double("fail=04:1;fail=04:2");
        s.send("position startpos");
        s.send("go");
        std::vector<std::string> lines = s.until("bestmove");
        EXPECT_EQ(lines.back(), "bestmove b1c3");
        EXPECT_EQ(lines_starting(lines, "info string Dovek s'est arrete").size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], emergency);
        s.send("isready");  // the next command starts the engine again
        s.until("readyok");
        s.finish();
        EXPECT_EQ(s.logged("moteur pret").size(), 3u);
    }
    {
        // A failure during the start: reported, readyok, and tried again.
        session s;
        s.start_double("fail=06:1");
        s.send("isready");
        EXPECT_EQ(s.until("readyok"),
                  (std::vector<std::string>{"info string le moteur s'est arrete au demarrage : le "
                                            "moteur sort en 578D:BEEF (etat 3, 00 00 00)",
                                            "readyok"}));
        s.send("isready");
        EXPECT_EQ(s.until("readyok"), std::vector<std::string>{"readyok"});
        s.finish();
        EXPECT_EQ(s.logged("moteur pret").size(), 1u);
    }
}

TEST(DoubleSearch, StopPonderhitAndEndOfInput) {
    session s;
    s.start_double("steps=h");
    s.send("isready");
    s.until("readyok");
    s.send("position startpos");
    std::string reply = "bestmove " + double_reply({});
    // A stop read after two go lines applies to both.
    double t0 = now_seconds();
    s.process->send_raw("go infinite\ngo infinite\nstop\n");
    EXPECT_EQ(s.bestmove(), reply);
    EXPECT_EQ(s.bestmove(), reply);
    EXPECT_LT(now_seconds() - t0, 2.5);
    // A stop before the go does not apply to it; isready waits for the answer.
    s.send("stop");
    s.send("go infinite");
    s.send("isready");
    EXPECT_TRUE(silent(s));
    s.send("stop");
    std::vector<std::string> lines = s.until("readyok");
    EXPECT_EQ(lines_starting(lines, "bestmove"), std::vector<std::string>{reply});
    EXPECT_TRUE(starts_with(lines[lines.size() - 2], "bestmove"));
    // Pondering: no deadline until the ponderhit, then the budget from it.
    s.send("go ponder movetime 300");
    EXPECT_TRUE(silent(s, 0.6));
    double hit = now_seconds();
    s.send("ponderhit");
    EXPECT_EQ(s.bestmove(), reply);
    EXPECT_GE(now_seconds() - hit, 0.2);
    // A ponderhit read while the main thread was still busy applies to the
    // go ponder read before it.
    s.send("go movetime 400");
    s.send("go ponder movetime 100");
    s.send("ponderhit");
    EXPECT_EQ(s.bestmove(), reply);
    EXPECT_EQ(s.bestmove(3), reply);
    // End of input in a ponder search: stopped, answered, exit status 0.
    s.send("go ponder");
    EXPECT_TRUE(silent(s));
    s.process->close_input();
    EXPECT_EQ(s.bestmove(), reply);
    EXPECT_EQ(s.process->wait_exit(10), 0);
    EXPECT_EQ(s.log().back(), "< quit");
}

TEST(DoubleSearch, TimeBudgetStopsTheSearch) {
    session s;
    s.start_double("steps=d:1,h");
    s.send("position startpos moves e2e4");
    // Black to move: the white clock does not count.
    struct budget_case {
        const char* go;
        double at_least_ms;  // the budget less a set-up time (generous: CI runs loaded)
    };
    for (const budget_case& c : {budget_case{"go movetime 600", 450},
                                 budget_case{"go wtime 1 winc 0 btime 5000 movestogo 5", 750}}) {
        s.send(c.go);
        std::vector<std::string> lines = s.until("bestmove");
        ASSERT_GE(lines.size(), 2u) << c.go;
        double ms = field(lines[lines.size() - 2], "time");
        EXPECT_GE(ms, c.at_least_ms) << c.go;
        EXPECT_LT(ms, 4000) << c.go;  // well before the default 5 s
    }
    s.finish();
}

TEST(DoubleSearch, PonderAnswerWaitsWhenTheEngineIsQuick) {
    session s;
    s.start_double("steps=");
    s.send("position startpos");
    s.send("go ponder");
    EXPECT_TRUE(silent(s, 0.5));
    s.send("ponderhit");
    EXPECT_EQ(s.bestmove(), "bestmove " + double_reply({}));
    s.finish();
}

TEST(DoubleSearch, QuitDuringASearch) {
    session s;
    s.start_double("steps=h");
    s.send("go infinite");
    EXPECT_TRUE(silent(s, 0.3));
    s.send("quit");
    EXPECT_EQ(s.process->wait_exit(5), 0);
    EXPECT_EQ(s.log().back(), "< quit");
}

TEST(DoubleSearch, NodeLimitKeyCheckAndPoll) {
    session s;
    s.env["DOVEK3_VERIF"] = "1";
    s.start_double("steps=k,h:100:20");
    s.send("position startpos");
    // Budget 0.02 s, but the node limit switches the time limit off.
    s.send("go movetime 50 nodes 3000");
    std::vector<std::string> lines = s.until("bestmove");
    std::vector<std::string> verif = lines_starting(lines, "info string verif coup");
    ASSERT_EQ(verif.size(), 1u);
    EXPECT_NE(verif[0].find(" noeuds 3000 "), std::string::npos) << verif[0];
    s.finish();
    // The key check answers "a key waits" once the search must stop.
    session t;
    t.start_double("steps=k,n:200,m:1,k,p");
    t.send("position startpos");
    t.send("go nodes 100");
    t.bestmove();
    t.finish();
    EXPECT_EQ(t.logged("double : touche"),
              (std::vector<std::string>{"double : touche 0", "double : touche 1"}));
    // The report trap sets 08h, the poll trap 80h.
    EXPECT_EQ(t.logged("double : fin de recherche"),
              (std::vector<std::string>{"double : fin de recherche (arret 88)"}));
}

TEST(DoubleSearch, InfoLines) {
    session s;
    s.start_double("move=e2e4;steps=d:3,m:2,n:500,s:256:7:e2e4/e7e5,d:4,m:5,s:-32100:2:e2e4/e7e5/d2d4");
    s.send("position startpos");
    s.send("go");
    std::vector<std::string> lines = s.until("bestmove");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(untimed(lines[0]),
              "info depth 3 seldepth 7 score cp 100 nodes 500 nps * time * pv e2e4 e7e5");
    // The selective depth is never below the depth.
    EXPECT_EQ(untimed(lines[1]),
              "info depth 4 seldepth 4 score mate -135 nodes 500 nps * time * pv e2e4 e7e5 d2d4");
    EXPECT_EQ(untimed(lines[2]), untimed(lines[1]));  // the final line
    EXPECT_EQ(lines[3], "bestmove e2e4 ponder e7e5");
    s.finish();
    // Without a line: the final line is the progress line once a depth is known.
    session t;
    t.start_double("steps=d:2,m:3");
    t.send("position startpos");
    t.send("go");
    std::vector<std::string> progress = t.until("bestmove");
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(untimed(progress[0]), "info depth 2 seldepth 2 currmovenumber 3 nodes 0 nps * time *");
    EXPECT_EQ(field(progress[0], "nps"), 0);
    t.finish();
    session u;
    u.start_double("steps=n:5");
    u.send("position startpos");
    u.send("go");
    EXPECT_EQ(u.until("bestmove").size(), 1u);
    u.finish();
}

// The times of the progress lines of one search.
std::vector<double> progress_times(session& s) {
    std::vector<double> times;
    for (const std::string& l : s.until("bestmove", 20))
        if (l.find(" currmovenumber ") != std::string::npos)
            times.push_back(field(l, "time"));
    if (!times.empty())
        times.pop_back();  // the final line
    return times;
}

std::string repeat(const std::string& step, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i ? "," : "") + step;
    return s;
}

TEST(DoubleSearch, ProgressCadence) {
    {
        // Nothing while the depth is 0; then at most once a second.
        session s;
        s.start_double("steps=" + repeat("z:100", 12) + ",d:1," + repeat("z:100", 25));
        s.send("position startpos");
        s.send("go movetime 60000");  // long, and it ends by itself
        std::vector<double> times = progress_times(s);
        ASSERT_GE(times.size(), 2u);
        EXPECT_GE(times[0], 1150);
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_GE(times[i] - times[i - 1], 990);
        s.finish();
    }
    {
        // A full line puts the next progress line off by a second.
        session s;
        s.start_double("steps=d:1," + repeat("z:100", 8) + ",s:0:1:e2e4," + repeat("z:100", 14));
        s.send("position startpos");
        s.send("go movetime 60000");  // long, and it ends by itself
        std::vector<std::string> lines = s.until("bestmove", 20);
        double full_time = -1;
        std::vector<double> after;
        for (const std::string& l : lines) {
            if (l.find(" pv ") != std::string::npos && full_time < 0)
                full_time = field(l, "time");
            else if (l.find(" currmovenumber ") != std::string::npos && full_time >= 0)
                after.push_back(field(l, "time"));
        }
        ASSERT_GE(full_time, 0);
        ASSERT_FALSE(after.empty());
        EXPECT_GE(after[0] - full_time, 990);
        s.finish();
    }
}

// A "go infinite" whose search ends by itself (a mate found, one legal
// move) holds its answer until "stop", or until the end of input.
TEST(DoubleSearch, AnInfiniteSearchAnswersOnlyAtTheStop) {
    for (bool by_stop : {true, false}) {
        session s;
        s.start_double("steps=d:1,s:0:1:e2e4");
        s.send("position startpos");
        s.send("go infinite");
        EXPECT_TRUE(silent(s, 0.5));
        if (by_stop) {
            s.send("stop");
            s.bestmove();
            EXPECT_TRUE(silent(s, 0.3));
            s.finish();
        } else {
            s.process->close_input();
            std::vector<std::string> lines = s.process->read_all(10);
            EXPECT_EQ(lines_starting(lines, "bestmove").size(), 1u);
            EXPECT_EQ(s.process->wait_exit(10), 0);
        }
    }
}

TEST(DoubleSearch, ThrottleHoldsTheProfileSpeed) {
    const double pentium_90 = 64375000;
    session s;
    s.env["DOVEK3_VERIF"] = "1";
    s.start_double("steps=d:1,b:40000000");
    s.send("setoption name Hardware value Pentium-90");
    s.send("position startpos");
    s.send("go infinite");
    // The search ends by itself; the infinite go answers at the stop.
    std::vector<std::string> lines = s.until("info string verif coup", 20);
    ASSERT_GE(lines.size(), 2u);
    std::string final_info = lines[lines.size() - 2];
    std::string verif = lines[lines.size() - 1];
    s.send("stop");
    s.bestmove();
    double seconds = field(final_info, "time") / 1000;
    double instructions = field(verif, "instructions");
    EXPECT_GE(instructions, 40000000);
    ASSERT_GT(seconds, 0);
    // Averaged over the search, with room for the last slice.
    EXPECT_LE(instructions / seconds, pentium_90 * 1.03);
    s.finish();
    EXPECT_EQ(s.logged("double : recherche (tranche 4000)").size(), 1u);
}

TEST(DoubleSearch, VerificationLineAndDump) {
    session s;
    s.env["DOVEK3_VERIF"] = "1";
    s.env["DOVEK3_DUMP04"] = s.dir.file("dump.bin");
    s.start_double("move=e7e8:C1;steps=n:77,b:1000");
    s.send("position fen 3r3k/4P3/8/8/8/8/8/4K3 w - -");
    s.send("go");
    std::vector<std::string> lines = s.until("bestmove");
    ASSERT_EQ(lines.size(), 2u);
    std::vector<std::string> words;
    std::stringstream in(lines[0]);
    for (std::string w; in >> w;)
        words.push_back(w);
    ASSERT_EQ(words.size(), 11u) << lines[0];
    EXPECT_EQ(join(std::vector<std::string>(words.begin(), words.begin() + 8)),
              "info string verif coup 343CC1 noeuds 77 instructions");
    EXPECT_GE(std::stoull(words[8]), 1000u);
    EXPECT_EQ(words[9], "empreinte");
    EXPECT_EQ(words[10].size(), 16u);
    EXPECT_EQ(words[10].find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(lines[1], "bestmove e7e8n");
    s.finish();
    // The first 640 KB of engine memory before the search.
    EXPECT_EQ(std::filesystem::file_size(s.dir.file("dump.bin")), 0xA0000u);
    std::vector<char> dump(0xA0000);
    std::ifstream(s.dir.file("dump.bin"), std::ios::binary).read(dump.data(), long(dump.size()));
    EXPECT_EQ(uint8_t(dump[0x578D0 + 0x8A]), 0xA9);  // the report far pointer 32A4:84A9
    EXPECT_EQ(uint8_t(dump[0x578D0 + 0x8D]), 0x32);
    // A dump file that cannot be written changes nothing.
    session t;
    t.env["DOVEK3_DUMP04"] = t.dir.file("missing/dump.bin");
    t.start_double("move=e7e8:C1");
    t.send("position fen 3r3k/4P3/8/8/8/8/8/4K3 w - -");
    t.send("go");
    EXPECT_EQ(t.bestmove(), "bestmove e7e8n");
    t.finish();
}

TEST(DoubleLongGame, SetUpFromARecentPosition) {
    // 420 plies of knights out and back: more than the engine's record holds.
    std::vector<std::string> game;
    const char* cycle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int i = 0; i < 420; ++i)
        game.push_back(cycle[i % 4]);
    session s;
    s.start_double("steps=");
    s.send("isready");
    s.until("readyok");
    s.send("position startpos moves " + join(game));
    s.send("go");
    std::string reply = double_reply(game);
    EXPECT_EQ(s.bestmove(), "bestmove " + reply);
    std::vector<std::string> commands = commands_after(s, "< go");
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 7),
              (std::vector<std::string>{"0C (00)", "00 (00)", "06 (00)", "0C (00)", "01 (00)",
                                        "06 (00)", "07 (00)"}));
    // The next moves reuse what the engine holds.
    game.push_back(reply);
    game.push_back(game.size() % 2 ? "b8c6" : "b1c3");
    s.send("position startpos moves " + join(game));
    s.send("go");
    EXPECT_NE(s.bestmove(), "");
    s.finish();
    EXPECT_EQ(s.logged("partie remise en place"),
              (std::vector<std::string>{"partie remise en place (420 coups)"}));
    EXPECT_TRUE(s.logged("double : partie pleine").empty());
    EXPECT_TRUE(s.logged("COUP DE SECOURS").empty());
}

TEST(DoubleInput, FullRingDropsLinesButKeepsStop) {
    session s;
    s.start_double("steps=s:0:1:e2e4,h");
    s.send("position startpos");
    s.send("go infinite");
    s.until("info depth");  // the search runs
    std::string flood;
    for (int i = 0; i < 300; ++i)
        flood += "isready\n";
    s.process->send_raw(flood + "stop\n");
    s.process->close_input();
    std::vector<std::string> lines = s.process->read_all(20);
    EXPECT_EQ(s.process->wait_exit(10), 0);
    EXPECT_EQ(lines_starting(lines, "bestmove").size(), 1u);
    EXPECT_EQ(count_of(lines, "readyok"), 255);
    EXPECT_EQ(s.logged("ligne ignoree, file d'entree pleine : ").size(), 46u);
    EXPECT_EQ(s.log().back(), "< quit");
}

}  // namespace
