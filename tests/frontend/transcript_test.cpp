// UCI transcripts against the engine program through pipes: what a GUI
// sees while the engine cannot play, and the process around it.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>

#include <filesystem>
#include <sstream>

#include "rules/rules.h"
#include "tests/frontend/session.h"
#include "tests/support/read_file.h"
#include "tests/support/uci_moves.h"
#include "uci/go.h"

namespace {

// The three texts are compared as whole output lines, so a change of one character in the
// program's wording breaks the tests below.
const char* const fen_refusal =
    "info string position FEN refusee (un roi par camp, 8 pions et 16 pieces au plus, aucun "
    "pion en 1re ou 8e rangee, camp sans le trait hors d'echec)";
const char* const unreadable = "info string position recue illisible ou coup illegal";
const char* const emergency = "info string coup de secours (premier coup legal) : Dovek n'a pas repondu";

// The option block must match line for line and in order; the settings sent afterwards are judged
// by the log, since they cause no output that is checked here.
TEST(TranscriptUci, IdentificationAndOptions) {
    session s;
    s.start(built_engine);
    s.send("uci");
    std::vector<std::string> lines = s.until("uciok");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "id name Dovek 3 QV UCI",
                         "id author the Dovek 3 QV developers",
                         "option name Hardware type combo default Full-speed var Full-speed var "
                         "486DX-33 var 486DX2-66 var Pentium-90 var Pentium-133 var Pentium-200",
                         "option name OwnBook type check default true",
                         "option name Ponder type check default false",
                         "uciok"}));
    // A profile name matches whatever its case and is logged in the spelling of the option list.
    // 386SX is not on that list and leaves no "Hardware" line.
    s.send("setoption name Hardware value pentium-90");
    s.send("setoption name Hardware value 386SX");
    s.send("setoption name OwnBook value TRUE");
    // A value other than true switches the book off: TRUE logs "OwnBook 1", yes logs "OwnBook 0".
    // The misspelt "Own Book" below logs neither, so exactly two lines are expected.
    s.send("setoption name OwnBook value yes");
    s.send("setoption name Own Book value true");
    s.send("setoption name Ponder value true");
    s.send("uci");
    // The default shown stays Full-speed whatever is selected.
    EXPECT_EQ(s.until("uciok")[2].substr(0, 51), "option name Hardware type combo default Full-speed ");
    s.finish();
    std::vector<std::string> log = s.log();
    EXPECT_EQ(s.logged("Hardware "), (std::vector<std::string>{"Hardware Pentium-90"}));
    EXPECT_EQ(s.logged("OwnBook "), (std::vector<std::string>{"OwnBook 1", "OwnBook 0"}));
    EXPECT_EQ(count_of(log, "< uci"), 2);
    EXPECT_EQ(count_of(log, "> uciok"), 2);
    // finish() sends no quit, it closes the input; the program logs that end of input as "< quit".
    EXPECT_EQ(log.back(), "< quit");
}

// The answers of a front end whose engine cannot start.
void check_answers_without_engine(session& s, const std::string& start_failure) {
    // A failed start is reported before readyok but does not hold it back, so a GUI waiting for
    // readyok is not left hanging.
    s.send("isready");
    EXPECT_EQ(s.until("readyok"), (std::vector<std::string>{start_failure, "readyok"}));
    s.send("isready");  // the start is tried again
    EXPECT_EQ(s.until("readyok"), (std::vector<std::string>{start_failure, "readyok"}));

    struct go_case {
        std::vector<std::string> lines;  // position and go
        std::vector<std::string> answer;  // after the start failure
    };
    // An unknown word after "position" counts as startpos: "whatever moves e2e4" gets Black's
    // a7a6. The unreadable cases cover an illegal e2e5, a pawn reaching e8 without a promotion
    // letter, a missing black king, an empty FEN and a board of 26 white queens. A pawn on h8 is
    // refused by the other message, yet still answered with a legal move.
    const go_case cases[] = {
        {{"position startpos", "go"}, {emergency, "bestmove b1c3"}},
        {{"position startpos moves e2e4", "go wtime 1000 btime 1000"}, {emergency, "bestmove a7a6"}},
        {{"position whatever moves e2e4", "go"}, {emergency, "bestmove a7a6"}},
        {{"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves g1f3",
          "go"}, {emergency, "bestmove a7a6"}},
        {{"position startpos moves e2e5", "go"}, {unreadable, "bestmove 0000"}},
        {{"position fen 4k3/4P3/8/8/8/8/8/4K3 w - - moves e7e8", "go"}, {unreadable, "bestmove 0000"}},
        {{"position fen 8/8/8/8/8/8/8/4K3 w - -", "go"}, {unreadable, "bestmove 0000"}},
        {{"position fen", "go"}, {unreadable, "bestmove 0000"}},
        {{"position fen QQQQQQQk/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/KQQQQQQQ w - -", "go"},
         {unreadable, "bestmove 0000"}},
        {{"position fen 4k2P/8/8/8/8/8/8/4K3 w - -", "go"}, {fen_refusal, "bestmove e1f1"}},
        // Refused on the FEN itself; answered from the position after the moves.
        {{"position fen 4k3/8/8/8/8/8/8/4R1K1 w - - moves g1h1", "go"},
         {fen_refusal, "bestmove e8f8"}},
        // Checkmated: no legal move.
        {{"position fen 7k/6Q1/6K1/8/8/8/8/8 b - -", "go"}, {"bestmove 0000"}},
    };
    for (const go_case& c : cases) {
        for (const std::string& l : c.lines)
            s.send(l);
        // The clock starts after both lines are sent, so it covers the renewed attempt to start
        // the engine and the answer.
        double t0 = now_seconds();
        std::vector<std::string> lines = s.until("bestmove");
        double elapsed = now_seconds() - t0;
        // Each go tries the start again, so the failure line heads every answer, even that of the
        // mated position, which has no emergency line.
        std::vector<std::string> expected = {start_failure};
        expected.insert(expected.end(), c.answer.begin(), c.answer.end());
        EXPECT_EQ(lines, expected) << c.lines[0];
        // At once, not after the 5 s of a search.
        EXPECT_LT(elapsed, 2.5) << c.lines[0];
    }
    // "position startpos" after a FEN game is the start position again.
    s.send("position fen 4k3/8/8/8/8/8/8/4K3 w - -");
    s.send("position startpos");
    s.send("go");
    EXPECT_EQ(s.bestmove(), "bestmove b1c3");
    s.finish();
    std::vector<std::string> log = s.log();
    // b1c3 comes from the first case and from the go just above, a7a6 from the second, third and
    // fourth cases. The other emergency moves differ, and "bestmove 0000" is no emergency move.
    EXPECT_EQ(count_of(log, "COUP DE SECOURS b1c3"), 2);
    EXPECT_EQ(count_of(log, "COUP DE SECOURS a7a6"), 3);
}

// The path lies in the session's fresh directory, so the file cannot exist, and the failure line
// must name it in full.
TEST(TranscriptNoEngine, MissingImage) {
    session s;
    s.env["DOVEK3_IMAGE"] = s.dir.file("absent.img");
    s.start(built_engine);
    check_answers_without_engine(s, "info string image introuvable : " + s.dir.file("absent.img"));
}

TEST(TranscriptNoEngine, NoBlocks) {
    session s;
    s.start_double("noblocks");
    check_answers_without_engine(
        s, "info string le moteur s'est arrete au demarrage : le moteur sort en 578D:C8F0 "
           "(etat 3, 00 00 00)");
}

// The board a "position" line describes (startpos or a six-field FEN, then
// moves), built with the rules module.
rules_board board_of_position(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    // i is the index of the word "moves". In "position startpos moves e2e4" that is 2, and the
    // moves begin at 3; with a FEN the six fields take words 2 to 7, so it is 8.
    rules_board board = rules_start_board();
    size_t i = 2;
    if (words[1] == "fen") {
        const char* fields[6];
        for (int f = 0; f < 6; ++f)
            fields[f] = words[2 + f].c_str();
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns a board.
        EXPECT_TRUE(read_fen_board(fields, 6, &board)) << line;
        i = 8;
    }
    std::vector<std::string> moves;
    // Without "moves", or with nothing after it, the list stays empty and the board is returned
    // with no move played.
    if (i + 1 < words.size())
        moves.assign(words.begin() + long(i + 1), words.end());
    return after_moves(moves, board);
}

// The engine program on its own image: the engine starts, and every "go"
// gets one legal move of its own, the engine never stopping.
TEST(TranscriptEngine, StartsAndAlwaysAnswersWithALegalMove) {
    session s;
    s.start(built_engine);
    s.send("isready");
    EXPECT_EQ(s.until("readyok"), (std::vector<std::string>{"readyok"}));
    const char* const positions[] = {
        "position startpos",
        "position startpos moves e2e4 e7e5 g1f3",
        "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    // All four positions go to the same process, so a later answer also shows that the earlier
    // searches left the engine usable.
    for (const char* p : positions) {
        s.send(p);
        s.send("go wtime 2000 btime 2000");
        std::string best = s.bestmove();
        ASSERT_EQ(best.substr(0, 9), "bestmove ") << p;
        rules_board board = board_of_position(p);
        // The move ends at the next blank, if there is one: in "bestmove e2e4 ponder e7e5" find
        // gives 13 and the length is 4. With no blank the length is huge and substr stops at the
        // end of the line. A from of 255 is taken as no legal move found.
        EXPECT_NE(legal_move(board, best.substr(9, best.find(' ', 9) - 9)).from, 255)
            << p << ": " << best;
    }
    s.finish();
    // The log shows where the moves came from. An emergency move is legal too, so without these
    // four checks the loop above would also pass with an engine that never started.
    EXPECT_FALSE(s.logged("moteur pret (25/11/2026)").empty());
    EXPECT_TRUE(s.logged("> info string le moteur s'est arrete au demarrage").empty());
    EXPECT_TRUE(s.logged("MOTEUR ARRETE").empty());
    EXPECT_TRUE(s.logged("COUP DE SECOURS").empty());
}

TEST(TranscriptNoEngine, PonderWaitsForPonderhitOrStop) {
    session s;
    s.env["DOVEK3_IMAGE"] = s.dir.file("absent.img");
    s.start(built_engine);
    for (const char* end : {"ponderhit", "stop"}) {
        s.send("position startpos moves e2e4");
        s.send("go ponder wtime 1000 btime 1000");
        std::string line;
        std::vector<std::string> early;
        // The 0.4 s start anew with each line, so the loop ends after that much silence. Other
        // lines, such as the start failure, may come early; a bestmove may not.
        while (s.process->read_line(&line, 0.4))
            early.push_back(line);
        EXPECT_EQ(lines_starting(early, "bestmove").size(), 0u) << end;
        s.send(end);
        EXPECT_EQ(s.bestmove(), "bestmove a7a6") << end;
    }
    s.finish();
    // One log line per pass of the loop, for ponderhit and for stop.
    EXPECT_EQ(s.logged("go ponder : ").size(), 2u);
}

// No answer within a short while.
bool silent(session& s, double seconds = 0.4) {
    std::string line;
    bool quiet = true;
    // Lines read here are consumed and a later until() does not see them. The wait ends 0.4 s
    // after the last line, not after the first; closed output also counts as silence.
    while (s.process->read_line(&line, seconds))
        quiet = quiet && !starts_with(line, "bestmove");
    return quiet;
}

TEST(TranscriptInput, GoLinesStopAndSeparators) {
    session s;
    s.env["DOVEK3_IMAGE"] = s.dir.file("absent.img");
    s.start(built_engine);
    s.send("position startpos");
    // "gox" is no go line, so this stop is older than the go that follows.
    s.send("gox");
    s.send("stop");
    s.send("go ponder");
    EXPECT_TRUE(silent(s));
    s.send("stop");
    EXPECT_EQ(s.bestmove(), "bestmove b1c3");
    // Any blank character separates words, for the input thread and the
    // command loop alike.
    s.process->send_raw("go\vponder\n");
    EXPECT_TRUE(silent(s));
    s.send("ponderhit");
    EXPECT_EQ(s.bestmove(), "bestmove b1c3");
    // Blanks and the carriage return at the ends are dropped before the line is logged, while the
    // tab inside stays, hence "< go\tponder" below.
    s.process->send_raw("  go\tponder \r\n");
    EXPECT_TRUE(silent(s));
    s.send("stop");
    EXPECT_EQ(s.bestmove(), "bestmove b1c3");
    s.send(" \t ");
    s.send("Stop");
    s.finish();
    std::vector<std::string> log = s.log();
    EXPECT_EQ(count_of(log, "< gox"), 1);
    // The stop after "gox" and the two that end a ponder search. "Stop" is logged as typed and
    // counted apart, and the blank line is logged as an empty text.
    EXPECT_EQ(count_of(log, "< stop"), 3);
    EXPECT_EQ(count_of(log, "< go\vponder"), 1);
    EXPECT_EQ(count_of(log, "< go\tponder"), 1);
    EXPECT_EQ(count_of(log, "< "), 1);
    EXPECT_EQ(count_of(log, "< Stop"), 1);
}

TEST(TranscriptInput, PositionLongerThanALineIsUnreadable) {
    session s;
    s.env["DOVEK3_IMAGE"] = s.dir.file("absent.img");
    s.start(built_engine);
    // The moves arrive in a second piece of the line, which the position
    // must not silently lose.
    s.send("position startpos moves" + std::string(9000, ' ') + "e2e4");
    s.send("go");
    std::vector<std::string> lines = s.until("bestmove");
    EXPECT_EQ(lines.back(), "bestmove 0000");
    // The last line but one, because the engine's start failure comes before it.
    EXPECT_EQ(lines[lines.size() - 2], unreadable);
    s.finish();
}

TEST(TranscriptInput, QuitEndsAtOnce) {
    session s;
    s.start(built_engine);
    // Both lines go out in one text, so isready can already be waiting when quit is handled. It
    // must be neither answered nor logged.
    s.process->send_raw("quit\nisready\n");
    EXPECT_EQ(s.process->read_all(10), std::vector<std::string>{});
    EXPECT_EQ(s.process->wait_exit(10), 0);
    EXPECT_EQ(s.log(), std::vector<std::string>{"< quit"});
}

TEST(TranscriptInput, ClosedOutputIsNoSignal) {
    session s;
    s.env["DOVEK3_IMAGE"] = s.dir.file("absent.img");
    s.start(built_engine);
    // Writing to a pipe without a reader raises SIGPIPE, which by default kills the writer;
    // wait_exit would then return 1013 instead of 0. The logged readyok shows that commands were
    // still handled after the output was gone.
    s.process->close_output();
    s.send("uci");
    s.send("isready");
    s.send("go");
    s.process->close_input();
    EXPECT_EQ(s.process->wait_exit(10), 0);
    EXPECT_EQ(count_of(s.log(), "> readyok"), 1);
}

std::string proc_file(pid_t pid, const char* name) {
    return read_file("/proc/" + std::to_string(pid) + "/" + name);
}

// The soft stack limit of a running process, from /proc.
std::string soft_stack_limit(pid_t pid) {
    std::stringstream in(proc_file(pid, "limits"));
    std::string line;
    while (std::getline(in, line))
        if (starts_with(line, "Max stack size")) {
            // Linux pads the limit's name to 26 columns, and the soft limit is the first word
            // after them. It is kept as text because it can be "unlimited".
            std::stringstream fields(line.substr(26));
            std::string soft;
            fields >> soft;
            return soft;
        }
    return "";
}

TEST(TranscriptStartup, LargeStackThroughOneRestart) {
    rlimit r{};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &r), 0);
    unsigned long hard = r.rlim_max;
    // 64 MiB, or the hard limit if that is lower, since an unprivileged process cannot raise its
    // soft limit beyond it.
    unsigned long wanted = hard < 0x4000000ul ? hard : 0x4000000ul;
    {
        session s;
        // Built directly because session::start() has no stack limit parameter. The child begins
        // with a soft limit of 8 MiB.
        s.process = std::make_unique<uci_process>(built_engine, s.env, 8ul << 20);
        s.send("isready");
        s.until("readyok");
        // The pid is still that of the fork, so the restart must replace the program within the
        // same process.
        EXPECT_EQ(soft_stack_limit(s.process->pid), std::to_string(wanted));
        // Entries in environ end with a zero byte; including it keeps a value such as 10 from
        // matching.
        EXPECT_NE(proc_file(s.process->pid, "environ").find(std::string("DOVEK3_PILE=1") + '\0'),
                  std::string::npos);
        s.finish();
        // Although the program begins twice, the command is neither lost nor handled twice.
        EXPECT_EQ(count_of(s.log(), "< isready"), 1);
    }
    {
        // Set, even to the empty text: no restart.
        session s;
        s.env["DOVEK3_PILE"] = "";
        s.process = std::make_unique<uci_process>(built_engine, s.env, 8ul << 20);
        s.send("isready");
        s.until("readyok");
        EXPECT_EQ(soft_stack_limit(s.process->pid), std::to_string(8ul << 20));
        s.finish();
    }
}

TEST(TranscriptStartup, LogPaths) {
    {
        // Only the first "%p" becomes the process id.
        session s;
        s.env["DOVEK3_JOURNAL"] = s.dir.file("j_%p_%p.txt");
        s.start(built_engine);
        s.send("isready");
        s.until("readyok");
        // With process id 123 the name is j_123_%p.txt.
        std::string expected = s.dir.file("j_" + std::to_string(s.process->pid) + "_%p.txt");
        s.finish();
        EXPECT_EQ(log_texts(expected).front(), "< isready");
        std::vector<std::string> lines = read_lines(expected);
        // An empty file would let the loop below pass without checking a line.
        ASSERT_FALSE(lines.empty());
        // "hh:mm:ss " before every text.
        for (const std::string& l : lines) {
            // Must stop the test when it fails, because the next check reads characters 0 to 8.
            ASSERT_GE(l.size(), 9u);
            EXPECT_TRUE(isdigit(l[0]) && isdigit(l[1]) && l[2] == ':' && isdigit(l[3]) &&
                        isdigit(l[4]) && l[5] == ':' && isdigit(l[6]) && isdigit(l[7]) &&
                        l[8] == ' ')
                << l;
        }
    }
    std::string default_dir = std::filesystem::path(built_engine).parent_path() / "journaux";
    {
        // The empty text switches the log off.
        session s;
        s.env["DOVEK3_JOURNAL"] = "";
        s.start(built_engine);
        s.send("isready");
        s.until("readyok");
        pid_t pid = s.process->pid;
        s.finish();
        EXPECT_FALSE(std::filesystem::exists(default_dir + "/journal_" + std::to_string(pid) + ".txt"));
    }
    {
        // Without the variable: journaux/journal_<pid>.txt beside the program.
        session s;
        // The session's constructor sets the variable, so it has to be removed, not just left
        // alone.
        s.env.erase("DOVEK3_JOURNAL");
        s.start(built_engine);
        s.send("isready");
        s.until("readyok");
        std::string path = default_dir + "/journal_" + std::to_string(s.process->pid) + ".txt";
        s.finish();
        EXPECT_EQ(log_texts(path).front(), "< isready");
        // This log lies outside the session's directory, whose cleanup would not reach it.
        std::filesystem::remove(path);
    }
}

}  // namespace
