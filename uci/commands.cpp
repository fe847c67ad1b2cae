/*
 * Runs the main thread's side of the UCI dialogue: each line from the input ring is split in place
 * into words and dispatched on the first one. Options and the position are only stored here, the
 * position as text, and its moves are not checked until "go" turns them into boards. "isready" and
 * "go" share one frame that starts the engine when needed, catches its failures and tries again,
 * so that the host still gets its reply.
 */
#include "uci/commands.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "host/engine_call.h"
#include "host/engine_start.h"
#include "uci/go.h"
#include "uci/input.h"
#include "services/services.h"
#include "uci/words.h"

// The names are both announced by "uci" and matched by setoption. The two faster Pentiums scale
// the 90 entry by clock: 64375000 * 133 / 90 is about 95.1 million per second.
const hardware_profile hardware_profiles[hardware_profile_count] = {
    {"Full-speed", 0.0},
    {"486DX-33", 14574500.0},
    {"486DX2-66", 29149000.0},
    {"Pentium-90", 64375000.0},
    {"Pentium-133", 64375000.0 * 133 / 90},
    {"Pentium-200", 64375000.0 * 200 / 90},
};

int hardware_index = 0;
int own_book = 1;
int engine_failures = 0;
double command_start_time = 0;

// 0 means the standard start position, and fen_fields is then ignored; 1 means the board comes
// from fen_fields.
int pos_is_fen = 0;
char fen_fields[fen_field_capacity][fen_field_size];
int fen_field_count = 0;
char position_moves[position_move_capacity][position_move_size];
int position_move_count = 0;
bool position_too_long = false;

// The words are pointers into line, whose separators are overwritten with terminators, so they
// live only as long as that buffer keeps its content.
int split_words(char* line, char** words, int capacity, bool* dropped) {
    int n = 0;
    *dropped = false;
    char* p = line;
    for (;;) {
        while (is_word_separator(*p))
            ++p;
        if (*p == '\0')
            break;
        char* start = p;
        while (*p != '\0' && !is_word_separator(*p))
            ++p;
        // Noted before the terminator is written: a word that ended the string must end the loop
        // too, or p would step past the end.
        bool more = *p != '\0';
        if (more)
            *p++ = '\0';
        // Tested only once a further word has been found, so trailing blanks never count as
        // dropped. With capacity 2, "a b " fills the list exactly, while "a b c" sets dropped.
        if (n == capacity) {
            *dropped = true;
            break;
        }
        words[n++] = start;
        if (!more)
            break;
    }
    return n;
}

namespace {

constexpr size_t option_word_limit = 100;

// Appends at most the first 100 characters of word, keeping text within 199.
void append_option_text(char* text, const char* word, const char* separator) {
    size_t length = std::strlen(text);
    // One byte stays reserved for the terminator. With 150 characters in text, a one-character
    // separator and a word of 120, room is 49, then 48; the word is cut to 100, then to 48, which
    // makes 199.
    size_t room = option_text_size - 1 - length;
    size_t sep = std::strlen(separator);
    if (sep > room)
        sep = room;
    std::memcpy(text + length, separator, sep);
    length += sep;
    room -= sep;
    size_t n = std::strlen(word);
    if (n > option_word_limit)
        n = option_word_limit;
    if (n > room)
        n = room;
    std::memcpy(text + length, word, n);
    text[length + n] = '\0';
}

void send_uci_block() {
    send_line("id name Dovek 3 QV UCI");
    send_line("id author the Dovek 3 QV developers");
    char line[400];
    // n is the running write offset. The buffer must stay larger than the whole line, since
    // snprintf returns the untruncated length and the size left would wrap once n passed 400.
    int n = std::snprintf(line, sizeof line, "option name Hardware type combo default Full-speed");
    for (const hardware_profile& p : hardware_profiles)
        n += std::snprintf(line + n, sizeof line - size_t(n), " var %s", p.name);
    send_line("%s", line);
    send_line("option name OwnBook type check default true");
    send_line("option name Ponder type check default false");
    send_line("uciok");
}

// The part of the frame a failed engine call returns to.
void recover_from_engine_failure() {
    // A failure inside a search leaves its settings behind; the restart and
    // the repeated go must not run the search callbacks.
    slice_callback = nullptr;
    report_callback = nullptr;
    stop_flag = 0;
    slice_budget = 100000;
    // Makes the next pass of run_engine_command start the engine again, as long as the failure
    // count allows it.
    engine_ready = 0;
    engine_failures += 1;
    log_line("MOTEUR ARRETE : %s", engine_error);
    send_line("info string Dovek s'est arrete : %s", engine_error);
}

// "isready" (go_words null) or "go" with its words.
void run_engine_command(char** go_words, int go_count) {
    // Taken once, ahead of the loop, so that a restart does not move the start of the command.
    command_start_time = monotonic_seconds();
    engine_failures = 0;
    bool again = false;
    for (;;) {
        try {
            // The first pass and the one after a first failure may start the engine. After a
            // second failure the start is skipped: "isready" still gets its readyok, and run_go
            // sees engine_ready at 0 and answers without the engine.
            if (engine_failures <= 1 && engine_ready == 0)
                engine_start();
            if (!go_words) {
                send_line("readyok");
                return;
            }
            run_go(go_words, go_count, again);
            return;
        } catch (const engine_failure&) {
            recover_from_engine_failure();
            again = true;
        }
    }
}

}  // namespace

// The name runs from the third word up to "value" and is joined with spaces; the words of the
// value are joined with nothing between them. Without "value" the value stays empty. Both buffers
// must hold option_text_size bytes.
void parse_setoption(char** words, int count, char* name, char* value) {
    name[0] = value[0] = '\0';
    int value_at = count;
    for (int i = 1; i < count; ++i)
        if (std::strcmp(words[i], "value") == 0) {
            value_at = i;
            break;
        }
    for (int i = 2; i < value_at; ++i)
        append_option_text(name, words[i], i > 2 ? " " : "");
    for (int i = value_at + 1; i < count; ++i)
        append_option_text(value, words[i], "");
}

void handle_setoption(char** words, int count) {
    char name[option_text_size], value[option_text_size];
    parse_setoption(words, count, name, value);
    if (strcasecmp(name, "Hardware") == 0) {
        for (int i = 0; i < hardware_profile_count; ++i)
            if (strcasecmp(value, hardware_profiles[i].name) == 0) {
                // A value that matches no profile leaves the earlier choice in place.
                hardware_index = i;
                log_line("Hardware %s", hardware_profiles[i].name);
            }
    } else if (strcasecmp(name, "OwnBook") == 0) {
        // Anything but "true" in any letter case, a missing value included, turns the book off.
        own_book = strcasecmp(value, "true") == 0 ? 1 : 0;
        position_loaded = 0;
        log_line("OwnBook %d", own_book);
    }
}

void handle_position(char** words, int count, bool dropped) {
    position_too_long = false;
    // A bare "position" means the start position without moves; returning here also guarantees
    // that words[1] exists below.
    if (count == 1) {
        pos_is_fen = 0;
        position_move_count = 0;
        return;
    }
    int moves_at = count;
    for (int i = 1; i < count; ++i)
        if (std::strcmp(words[i], "moves") == 0) {
            moves_at = i;
            break;
        }
    position_move_count = 0;
    for (int i = moves_at + 1; i < count; ++i) {
        if (position_move_count == position_move_capacity) {
            position_too_long = true;
            break;
        }
        std::snprintf(position_moves[position_move_count++], position_move_size, "%s", words[i]);
    }
    // Words or characters left out would change the game silently.
    if (dropped)
        position_too_long = true;
    // Any second word other than "fen" selects the start position, with the moves already stored
    // above.
    if (std::strcmp(words[1], "fen") != 0) {
        pos_is_fen = 0;
        return;
    }
    fen_field_count = 0;
    // Stopping at moves_at keeps the move list out of the fields when the FEN is shorter than six.
    for (int i = 2; i < moves_at && fen_field_count < fen_field_capacity; ++i)
        std::snprintf(fen_fields[fen_field_count++], fen_field_size, "%s", words[i]);
    pos_is_fen = 1;
    // A FEN that spells out the start position is stored as the start position, so it skips the
    // FEN reading and check at "go". With an en passant square such as "e3" in the fourth field it
    // stays a FEN.
    if (fen_field_count >= 4 &&
        std::strcmp(fen_fields[0], "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR") == 0 &&
        std::strcmp(fen_fields[1], "w") == 0 && std::strcmp(fen_fields[2], "KQkq") == 0)
        pos_is_fen = std::strcmp(fen_fields[3], "-") == 0 ? 0 : 1;
}

void command_loop() {
    // The next line overwrites this buffer and with it the words, so handlers copy whatever must
    // outlast the command.
    static char command_line[input_line_capacity];
    static char* words[command_word_capacity];
    for (;;) {
        bool cut = false;
        input_ring_take(command_line, &cut);
        log_line("< %s", command_line);
        bool dropped = false;
        int n = split_words(command_line, words, command_word_capacity, &dropped);
        if (n == 0)
            continue;
        const char* command = words[0];
        if (std::strcmp(command, "uci") == 0) {
            send_uci_block();
        } else if (std::strcmp(command, "setoption") == 0) {
            handle_setoption(words, n);
        } else if (std::strcmp(command, "isready") == 0) {
            run_engine_command(nullptr, 0);
        } else if (std::strcmp(command, "go") == 0) {
            run_engine_command(words + 1, n - 1);
        } else if (std::strcmp(command, "ucinewgame") == 0) {
            position_loaded = 0;
            position_move_count = 0;
            position_too_long = false;
        } else if (std::strcmp(command, "position") == 0) {
            // Both kinds of loss count: words beyond the list, and characters beyond what one read
            // took.
            handle_position(words, n, dropped || cut);
        } else if (std::strcmp(command, "quit") == 0) {
            return;
        }
    }
}
