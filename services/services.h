// Services shared by the front end and the engine host: the log, the output
// line, the monotonic clock and the directory of the executable.
#pragma once

#include <cstddef>

inline constexpr size_t exe_dir_capacity = 1024;   // at most 1023 characters
inline constexpr size_t log_path_capacity = 1100;  // at most 1099 characters
inline constexpr size_t output_line_capacity = 2048;

extern char exe_dir[exe_dir_capacity];
extern char log_path[log_path_capacity];

// The directory of the executable from /proc/self/exe, or from argv0 when
// the link cannot be read; "." when no slash remains.
void init_exe_dir(const char* argv0);
// log_path from DOVEK3_JOURNAL, or exe_dir/journaux/journal_%p.txt (the
// directory created on the way); the first "%p" becomes the process id.
void init_log_path();

// One time-stamped line appended to the log; nothing when log_path is empty.
void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One line to standard output (cut at 2047 characters), flushed, and
// mirrored to the log as "> %s".
void send_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// CLOCK_MONOTONIC in seconds.
double monotonic_seconds();
