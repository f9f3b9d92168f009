// What a command-line program needs to know of the terminal it writes to,
// and of the directory it works in, without a host header above this layer.
// It needs no screen host: zoltadm links it with the file services alone.
#pragma once

#include <cstdio>
#include <string>

// Whether the stream goes to a terminal.
bool plat_is_terminal(std::FILE* stream);
// The terminal's width in columns when the stream goes to one that tells
// it; 0 otherwise.
int plat_terminal_columns(std::FILE* stream);

// The directory the program works in; empty when it cannot be told.
std::string plat_current_directory();
// Makes dir the directory the program works in; false, with errno set, when
// it cannot.
bool plat_change_directory(const char* dir);
