// The command loop of the main thread: UCI commands, options, the stored
// position and the frame that starts the engine around "isready" and "go".
#pragma once

#include <cstddef>

struct hardware_profile {
    const char* name;
    double speed;  // engine instructions per second; 0 = no throttle
};
inline constexpr int hardware_profile_count = 6;
extern const hardware_profile hardware_profiles[hardware_profile_count];

extern int hardware_index;
extern int own_book;
extern int engine_failures;
extern double command_start_time;

// What the last "position" command stored.
inline constexpr int fen_field_capacity = 6;
inline constexpr size_t fen_field_size = 100;  // at most 99 characters
inline constexpr int position_move_capacity = 1199;
inline constexpr size_t position_move_size = 6;  // at most 5 characters
extern int pos_is_fen;
extern char fen_fields[fen_field_capacity][fen_field_size];
extern int fen_field_count;
extern char position_moves[position_move_capacity][position_move_size];
extern int position_move_count;
// The last "position" held more than the lists take: unreadable at "go".
extern bool position_too_long;

inline constexpr size_t option_text_size = 200;  // at most 199 characters

// The option name and value of a "setoption" line split into words.
void parse_setoption(char** words, int count, char* name, char* value);
void handle_setoption(char** words, int count);
// dropped: the line held more words or characters than were read.
void handle_position(char** words, int count, bool dropped);

// Takes lines from the input ring until the "quit" queued at the end of
// input.
void command_loop();
