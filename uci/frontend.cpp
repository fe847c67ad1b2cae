#include "uci/frontend.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "uci/commands.h"
#include "uci/input.h"
#include "services/services.h"

namespace {

constexpr rlim_t wanted_stack = 0x4000000;  // 64 MiB

// Executes the program again once with a stack of 64 MiB; every failure on
// the way leaves the current process running.
void ensure_large_stack(char** argv) {
    if (std::getenv("DOVEK3_PILE"))
        return;
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur > wanted_stack - 1)
        return;
    limit.rlim_cur = limit.rlim_max < wanted_stack ? limit.rlim_max : wanted_stack;
    if (setrlimit(RLIMIT_STACK, &limit) != 0)
        return;
    if (setenv("DOVEK3_PILE", "1", 1) != 0)
        return;
    execv("/proc/self/exe", argv);
}

}  // namespace

int frontend_main(int, char** argv) {
    ensure_large_stack(argv);
    init_exe_dir(argv[0]);
    init_log_path();
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // A host that closes its end must not end the process with a signal.
    std::signal(SIGPIPE, SIG_IGN);
    std::thread(input_thread_main).detach();
    command_loop();
    return 0;
}
