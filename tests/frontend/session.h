// A UCI session with a program under test: its own directory and log, the
// built image, and helpers for what a GUI would look at.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/frontend/uci_process.h"

inline constexpr const char* built_engine = DOVEK3_BUILT_ENGINE;
inline constexpr const char* frontend_double = DOVEK3_FRONTEND_DOUBLE;
inline constexpr const char* built_image = DOVEK3_BUILT_IMAGE;

struct session {
    temp_dir dir;
    std::map<std::string, std::string> env;
    std::unique_ptr<uci_process> process;

    session() {
        env["DOVEK3_JOURNAL"] = log_file();
        env["DOVEK3_IMAGE"] = built_image;
    }
    std::string log_file() const { return dir.file("log.txt"); }

    uci_process& start(const std::string& program, const std::string& script = "") {
        if (!script.empty())
            env["DOUBLE_SCRIPT"] = script;
        process = std::make_unique<uci_process>(program, env);
        return *process;
    }
    uci_process& start_double(const std::string& script) { return start(frontend_double, script); }

    void send(const std::string& line) { process->send(line); }
    std::vector<std::string> until(const std::string& prefix, double timeout = 10) {
        std::vector<std::string> lines = process->read_until(prefix, timeout);
        EXPECT_FALSE(lines.empty() || !starts_with(lines.back(), prefix))
            << "no line beginning with \"" << prefix << "\"";
        return lines;
    }
    // The "bestmove" line that ends the next answer.
    std::string bestmove(double timeout = 10) {
        std::vector<std::string> lines = until("bestmove", timeout);
        return lines.empty() ? "" : lines.back();
    }
    // Ends the input and expects exit status 0.
    void finish() {
        process->close_input();
        process->read_all(10);
        EXPECT_EQ(process->wait_exit(10), 0);
    }
    std::vector<std::string> log() const { return log_texts(log_file()); }
    // The log lines starting with prefix.
    std::vector<std::string> logged(const std::string& prefix) const {
        return lines_starting(log(), prefix);
    }
    // The log lines after the last one equal to marker.
    std::vector<std::string> log_after(const std::string& marker) const {
        std::vector<std::string> all = log();
        size_t at = 0;
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == marker)
                at = i + 1;
        return std::vector<std::string>(all.begin() + long(at), all.end());
    }
};

inline int count_of(const std::vector<std::string>& lines, const std::string& line) {
    int n = 0;
    for (const std::string& l : lines)
        n += l == line;
    return n;
}
