// The built engine program on a few UCI lines, end of input after the
// last: what it wrote, its log and the moves of its "bestmove" answers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/read_file.h"

namespace engine_run {

struct run_result {
    std::string out, log;
    std::vector<std::string> bestmoves;
};

// Runs the engine on the lines in a directory of its own, with the
// environment given (VAR=value words) and the log in that directory.
inline run_result run_engine(const std::vector<std::string>& lines,
                             const std::string& environment = "") {
    namespace fs = std::filesystem;
    static int runs = 0;
    fs::path dir = fs::path(::testing::TempDir()) /
                   ("dovek3_run_" + std::to_string(getpid()) + "_" + std::to_string(runs++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string command = environment + " DOVEK3_JOURNAL='" + (dir / "journal_%p.txt").string() +
                          "' '" + DOVEK3_BUILT_ENGINE + "' > '" + (dir / "out.txt").string() + "'";
    run_result r;
    FILE* engine = popen(command.c_str(), "w");
    if (!engine)
        return r;
    for (const std::string& line : lines)
        std::fprintf(engine, "%s\n", line.c_str());
    pclose(engine);
    r.out = read_file((dir / "out.txt").string());
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind("journal_", 0) == 0)
            r.log += read_file(entry.path().string());
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("bestmove ", 0) == 0)
            r.bestmoves.push_back(line.substr(9, line.find(' ', 9) - 9));
    fs::remove_all(dir);
    return r;
}

}  // namespace engine_run
