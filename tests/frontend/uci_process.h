// A program under test driven through pipes, the way a chess GUI drives it.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

struct uci_process {
    // env: variables to set ("" as value sets the empty text); every
    // DOVEK3_* variable and DOUBLE_SCRIPT of the test's own environment is
    // left out. stack_limit: soft stack limit in bytes for the child (0 =
    // inherited).
    uci_process(const std::string& program, const std::map<std::string, std::string>& env,
                unsigned long stack_limit = 0);
    ~uci_process();
    uci_process(const uci_process&) = delete;
    uci_process& operator=(const uci_process&) = delete;

    void send(const std::string& line);     // line and a newline
    void send_raw(const std::string& text);  // as it stands
    void close_input();
    void close_output();

    // The next output line; false at end of output or after timeout seconds.
    bool read_line(std::string* line, double timeout);
    // Lines up to and including the first that begins with prefix; the last
    // element is that line (missing when it did not come within timeout).
    std::vector<std::string> read_until(const std::string& prefix, double timeout);
    // Every line until end of output.
    std::vector<std::string> read_all(double timeout);

    // Exit status, or -1 when the program did not end within timeout (it is
    // then killed), or 1000 + signal number when a signal ended it.
    int wait_exit(double timeout);

    pid_t pid = -1;

  private:
    int to_child = -1, from_child = -1;
    std::string pending;
    bool reaped = false;
};

// A fresh directory under /tmp, removed with its files at destruction.
struct temp_dir {
    temp_dir();
    ~temp_dir();
    std::string path;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

std::vector<std::string> read_lines(const std::string& path);
// The text after the "hh:mm:ss " stamp of every log line.
std::vector<std::string> log_texts(const std::string& path);
bool starts_with(const std::string& s, const std::string& prefix);
std::vector<std::string> lines_starting(const std::vector<std::string>& lines,
                                        const std::string& prefix);
double now_seconds();
