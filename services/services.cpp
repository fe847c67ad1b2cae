/*
 * Finds the program's directory, derives the log path from it and writes lines to the log and to
 * standard output. init_exe_dir has to run before init_log_path, whose default path is built from
 * exe_dir, and nothing is logged until log_path is set. Lines sent to standard output pass through
 * the log function too, so the log holds both.
 */
#include "services/services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

char exe_dir[exe_dir_capacity] = ".";
char log_path[log_path_capacity] = "";

void init_exe_dir(const char* argv0) {
    // readlink adds no terminating zero, so one byte is kept back for it.
    ssize_t n = readlink("/proc/self/exe", exe_dir, exe_dir_capacity - 1);
    if (n > 0) {
        exe_dir[n] = '\0';
    } else {
        std::snprintf(exe_dir, exe_dir_capacity, "%s", argv0 ? argv0 : "");
    }
    for (char* p = exe_dir; *p; ++p)
        if (*p == '\\')
            *p = '/';
    char* slash = std::strrchr(exe_dir, '/');
    if (slash)
        *slash = '\0';
    else
        std::snprintf(exe_dir, exe_dir_capacity, ".");
}

void init_log_path() {
    char templ[log_path_capacity];
    const char* env = std::getenv("DOVEK3_JOURNAL");
    if (env) {
        std::snprintf(templ, sizeof templ, "%s", env);
    } else {
        char dir[exe_dir_capacity + 16];
        std::snprintf(dir, sizeof dir, "%s/journaux", exe_dir);
        mkdir(dir, 0777);
        // The doubled percent sign leaves a literal %p for the search below, which thus serves the
        // default and the environment's path alike.
        std::snprintf(templ, sizeof templ, "%s/journaux/journal_%%p.txt", exe_dir);
    }
    char* p = std::strstr(templ, "%p");
    if (p) {
        *p = '\0';
        // The template was cut in two at %p: a_%p.txt with process 42 becomes a_42.txt.
        std::snprintf(log_path, log_path_capacity, "%s%d%s", templ, int(getpid()), p + 2);
    } else {
        std::snprintf(log_path, log_path_capacity, "%s", templ);
    }
}

// The whole line is formatted first and written with one write() on a file
// opened in append mode, so that the lines of the two threads never mix.
static void vlog_line(const char* format, va_list args) {
    if (log_path[0] == '\0')
        return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char small[4096];
    int stamp = std::snprintf(small, sizeof small, "%02d:%02d:%02d ", local.tm_hour,
                              local.tm_min, local.tm_sec);
    va_list again;
    // The first formatting uses up args, so a longer line needs this copy for its second pass.
    va_copy(again, args);
    int text = std::vsnprintf(small + stamp, sizeof small - size_t(stamp), format, args);
    if (text < 0) {
        va_end(again);
        return;
    }
    std::vector<char> large;
    char* line = small;
    size_t length = size_t(stamp) + size_t(text);
    // text is the full length even when small was too short. The large buffer then takes the same
    // stamp and the whole text, and the newline replaces its terminating zero.
    if (length + 1 >= sizeof small) {
        large.resize(length + 2);
        std::memcpy(large.data(), small, size_t(stamp));
        std::vsnprintf(large.data() + stamp, size_t(text) + 1, format, again);
        line = large.data();
    }
    va_end(again);
    line[length++] = '\n';
    int fd = open(log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    ssize_t written = write(fd, line, length);
    (void)written;
    close(fd);
}

void log_line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vlog_line(format, args);
    va_end(args);
}

void send_line(const char* format, ...) {
    char line[output_line_capacity + 1];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, output_line_capacity, format, args);
    va_end(args);
    if (n < 0)
        n = 0;
    // vsnprintf returns the length before cutting, so 3000 is brought down to the 2047 characters
    // really stored.
    size_t length = std::min(size_t(n), output_line_capacity - 1);
    line[length] = '\n';
    std::fwrite(line, 1, length + 1, stdout);
    std::fflush(stdout);
    // The newline gives way to a zero again, as the log adds its own.
    line[length] = '\0';
    log_line("> %s", line);
}

double monotonic_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
