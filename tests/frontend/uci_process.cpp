/*
 * Runs a program as a child with its standard input and output on two pipes, and reads its answers
 * against deadlines. Writing goes straight to the pipe; all reading passes through read_line,
 * which keeps bytes beyond the current line in pending for the next call. A descriptor is set to
 * -1 when closed, so closing twice does nothing, and reaped tells the destructor whether the child
 * must still be killed and waited for. The free functions at the end read logs and filter lines.
 */
#include "tests/frontend/uci_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

extern char** environ;

// Monotonic, so setting the system clock does not move a deadline; the value is useful only for
// differences.
double now_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

uci_process::uci_process(const std::string& program,
                         const std::map<std::string, std::string>& env,
                         unsigned long stack_limit) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (starts_with(v, "DOVEK3_") || starts_with(v, "DOUBLE_SCRIPT="))
            continue;
        vars.push_back(v);
    }
    for (const auto& [k, v] : env)
        vars.push_back(k + "=" + v);
    // These pointers lead into the strings of vars, so vars must be complete by now: growing it
    // could move them.
    std::vector<char*> envp;
    for (std::string& v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    std::string p = program;
    char* argv[] = {p.data(), nullptr};
    int in_pipe[2], out_pipe[2];
    // Close-on-exec keeps these descriptors out of other children; an inherited write end would
    // hold this child's input open after close_input(). The dup2 copies on 0 and 1 lack the flag
    // and survive execve.
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0)
        std::abort();
    pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        if (stack_limit) {
            rlimit r{};
            getrlimit(RLIMIT_STACK, &r);
            r.rlim_cur = stack_limit;
            setrlimit(RLIMIT_STACK, &r);
        }
        execve(p.c_str(), argv, envp.data());
        // Reached only if execve fails; _exit skips the exit handlers and stream buffers copied
        // from the parent.
        _exit(127);
    }
    close(in_pipe[0]);
    // With this end still open in the parent, read would never report the end of the child's
    // output.
    close(out_pipe[1]);
    to_child = in_pipe[1];
    from_child = out_pipe[0];
}

uci_process::~uci_process() {
    close_input();
    if (!reaped && pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close_output();
}

void uci_process::send(const std::string& line) { send_raw(line + "\n"); }

void uci_process::send_raw(const std::string& text) {
    size_t done = 0;
    while (done < text.size() && to_child >= 0) {
        ssize_t n = write(to_child, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

void uci_process::close_input() {
    if (to_child >= 0)
        close(to_child);
    to_child = -1;
}

void uci_process::close_output() {
    if (from_child >= 0)
        close(from_child);
    from_child = -1;
}

bool uci_process::read_line(std::string* line, double timeout) {
    double end = now_seconds() + timeout;
    for (;;) {
        // Looked at before the deadline and the descriptor, so buffered lines are still delivered
        // after either is gone.
        size_t nl = pending.find('\n');
        if (nl != std::string::npos) {
            *line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            return true;
        }
        if (from_child < 0)
            return false;
        double left = end - now_seconds();
        if (left <= 0)
            return false;
        pollfd p{from_child, POLLIN, 0};
        // Rounded up: with 0.4 ms left, poll waits 1 ms instead of spinning on 0.
        int r = poll(&p, 1, int(left * 1000) + 1);
        if (r <= 0)
            continue;
        char buf[65536];
        ssize_t n = read(from_child, buf, sizeof buf);
        if (n <= 0) {
            close_output();
            continue;
        }
        pending.append(buf, size_t(n));
    }
}

std::vector<std::string> uci_process::read_until(const std::string& prefix, double timeout) {
    std::vector<std::string> lines;
    // One deadline for all lines, so steady output cannot prolong the wait.
    double end = now_seconds() + timeout;
    std::string line;
    while (read_line(&line, end - now_seconds())) {
        lines.push_back(line);
        if (starts_with(line, prefix))
            break;
    }
    return lines;
}

std::vector<std::string> uci_process::read_all(double timeout) {
    std::vector<std::string> lines;
    double end = now_seconds() + timeout;
    std::string line;
    while (read_line(&line, end - now_seconds()))
        lines.push_back(line);
    return lines;
}

int uci_process::wait_exit(double timeout) {
    double end = now_seconds() + timeout;
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (now_seconds() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            // Keeps the destructor from signalling a pid that the system may have given to another
            // process.
            reaped = true;
            return -1;
        }
        usleep(2000);
    }
    reaped = true;
    if (WIFSIGNALED(status))
        return 1000 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

temp_dir::temp_dir() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char templ[] = "/tmp/dovek3_fe_XXXXXX";
    path = mkdtemp(templ);
}

temp_dir::~temp_dir() {
    // The overload with an error code does not throw on a failed removal, which matters in a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> log_texts(const std::string& path) {
    std::vector<std::string> texts;
    for (const std::string& line : read_lines(path))
        texts.push_back(line.size() >= 9 ? line.substr(9) : line);
    return texts;
}

bool starts_with(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> lines_starting(const std::vector<std::string>& lines,
                                        const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (starts_with(l, prefix))
            out.push_back(l);
    return out;
}
