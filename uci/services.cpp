/*
 * Finds the program's directory, picks the journal file, and writes timed journal lines and
 * answers on stdout. init_exe_dir has to run before init_log_path, whose default path is built
 * from exe_dir. Until log_path is set, log_line writes nothing. send_line also copies each line it
 * prints into the journal.
 */
#include "uci/services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

char exe_dir[exe_dir_capacity] = ".";
char log_path[log_path_capacity] = "";

void init_exe_dir(const char* argv0) {
    // readlink adds no terminator, so one byte is kept back for it.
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
        std::snprintf(templ, sizeof templ, "%s/journaux/journal_%%p.txt", exe_dir);
    }
    // Only the first %p becomes the process id: journal_%p.txt in process 4211 gives
    // journal_4211.txt, so engines running side by side keep separate journals.
    char* p = std::strstr(templ, "%p");
    if (p) {
        *p = '\0';
        std::snprintf(log_path, log_path_capacity, "%s%d%s", templ, int(getpid()), p + 2);
    } else {
        std::snprintf(log_path, log_path_capacity, "%s", templ);
    }
}

static void vlog_line(const char* format, va_list args) {
    if (log_path[0] == '\0')
        return;
    // Opened and closed for each line, so that a later crash does not lose lines already written.
    FILE* f = std::fopen(log_path, "a");
    if (!f)
        return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::fprintf(f, "%02d:%02d:%02d ", local.tm_hour, local.tm_min, local.tm_sec);
    std::vfprintf(f, format, args);
    std::fputc('\n', f);
    std::fclose(f);
}

void log_line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vlog_line(format, args);
    va_end(args);
}

void send_line(const char* format, ...) {
    char line[output_line_capacity];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    // Output to a pipe is buffered, so without the flush the reader could wait for a line already
    // printed.
    std::fflush(stdout);
    log_line("> %s", line);
}

double monotonic_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
