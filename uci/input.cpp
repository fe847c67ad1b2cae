#include "uci/input.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "services/services.h"
#include "uci/words.h"

std::atomic<int32_t> stop_sequence{0};
std::atomic<int32_t> ponderhit_sequence{0};
std::atomic<double> ponderhit_time{0.0};
int32_t go_sequence = 0;

namespace {

struct ring_slot {
    char text[input_line_capacity];
    bool cut;
};

ring_slot input_ring[input_ring_slots];
int write_index = 0, read_index = 0;
std::mutex ring_mutex;
std::condition_variable line_ready, room_ready;

// Used by the input thread alone.
int32_t input_go_sequence = 0;

bool begins_with_go(const char* line) {
    return line[0] == 'g' && line[1] == 'o' && (line[2] == '\0' || is_word_separator(line[2]));
}

}  // namespace

bool input_ring_push(const char* line, bool cut, bool wait_for_room) {
    std::unique_lock<std::mutex> lock(ring_mutex);
    auto full = [] { return (write_index + 1) % input_ring_slots == read_index; };
    if (full()) {
        if (!wait_for_room)
            return false;
        room_ready.wait(lock, [&] { return !full(); });
    }
    ring_slot& slot = input_ring[write_index];
    std::snprintf(slot.text, sizeof slot.text, "%s", line);
    slot.cut = cut;
    write_index = (write_index + 1) % input_ring_slots;
    line_ready.notify_one();
    return true;
}

void input_ring_take(char* command_line, bool* cut) {
    std::unique_lock<std::mutex> lock(ring_mutex);
    line_ready.wait(lock, [] { return read_index != write_index; });
    std::memcpy(command_line, input_ring[read_index].text, input_line_capacity);
    *cut = input_ring[read_index].cut;
    read_index = (read_index + 1) % input_ring_slots;
    room_ready.notify_one();
}

void input_thread_main() {
    static char buffer[input_line_capacity];
    for (;;) {
        if (!std::fgets(buffer, sizeof buffer, stdin))
            break;
        size_t n = std::strlen(buffer);
        // A read that filled the buffer without reaching a newline leaves
        // the rest of the line for the next read.
        bool cut = n > 0 && buffer[n - 1] != '\n' && !std::feof(stdin);
        while (n > 0 && is_word_separator(buffer[n - 1]))
            buffer[--n] = '\0';
        char* line = buffer;
        while (is_word_separator(*line))
            ++line;
        bool is_go = begins_with_go(line);
        if (std::strcmp(line, "stop") == 0) {
            stop_sequence.store(input_go_sequence);
        } else if (std::strcmp(line, "ponderhit") == 0) {
            ponderhit_time.store(monotonic_seconds());
            ponderhit_sequence.store(input_go_sequence, std::memory_order_release);
        } else if (std::strcmp(line, "quit") == 0) {
            log_line("< quit");
            // The main thread may be inside an engine call: leave at once,
            // without running static destructors under it.
            _exit(0);
        }
        if (!input_ring_push(line, cut)) {
            log_line("ligne ignoree, file d'entree pleine : %s", line);
            continue;
        }
        // Only a "go" the main thread will take is counted, so that a
        // later "stop" applies to the searches it meant.
        if (is_go)
            ++input_go_sequence;
    }
    stop_sequence.store(input_go_sequence);
    input_ring_push("quit", false, true);
}

bool stop_applies() { return stop_sequence.load() >= go_sequence; }

bool ponderhit_applies() {
    return ponderhit_sequence.load(std::memory_order_acquire) >= go_sequence;
}

// Polls every 5 ms until done() holds.
static void wait_until(bool (*done)()) {
    while (!done())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void wait_for_ponder_end() {
    wait_until([] { return stop_applies() || ponderhit_applies(); });
}

void wait_for_stop() { wait_until(stop_applies); }
