// Splitting a command line into words. The input thread and the command loop
// use the same separators, so that both read the same first word.
#pragma once

inline bool is_word_separator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline constexpr int command_word_capacity = 1299;

// Splits line in place into at most capacity words; *dropped tells whether
// words beyond that were left out. Returns the number of words.
int split_words(char* line, char** words, int capacity, bool* dropped);
