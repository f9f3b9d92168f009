// The terminal's terminfo entry: the one place that reads it. The host does
// not run curses; it takes the entry's strings, numbers and flags and sends
// what they say itself.
#pragma once

#include <string>

// Loads the entry of the terminal type in TERM for the terminal on fd. False
// when it cannot; err then tells why (0: the type is unknown, else the
// database cannot be read).
bool ti_load_current(int fd, int& err);

// Runs fn with the entry of term_name made current for the time of the call,
// loaded privately and freed again, so the live terminal's entry is not
// disturbed (tests, and questions asked before the terminal is started).
// False, without calling fn, when the entry is unknown.
bool ti_with_entry(const char* term_name, void (*fn)(void* arg), void* arg);

// A string capability of the current entry without its padding
// specifications ($<5>), which only a curses output routine understands;
// an absent capability gives "".
std::string ti_str(const char* name);
// The same with the entry's parameter applied to one number (Ss 3).
std::string ti_str(const char* name, int arg);
// A string capability whose name ends in a number (kf5, kUP3).
std::string ti_str_numbered(const char* stem, int n);
// A numeric capability, -1 when absent.
int ti_num(const char* name);
// A boolean capability.
bool ti_flag(const char* name);
