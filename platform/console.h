// What a command-line program needs to know of the terminal it writes to,
// of its output pipes and of the directory it works in, without a host
// header above this layer.
// It needs no screen host: zoltadm links it with the file services alone.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Whether the stream goes to a terminal.
bool plat_is_terminal(std::FILE* stream);
// The terminal's width in columns when the stream goes to one that tells
// it; 0 otherwise.
int plat_terminal_columns(std::FILE* stream);

// Makes dir the directory the program works in; false, with errno set, when
// it cannot.
bool plat_change_directory(const char* dir);

// Runs program (a full path) in place of this process, with args as its
// words after its name and the same directory, environment and descriptors.
// Returns only when it cannot, with errno set.
bool plat_run_instead(const std::string& program, const std::vector<std::string>& args);

// Whether the stream is a pipe whose reader is gone (a write to it fails
// with EPIPE once SIGPIPE is ignored).
bool plat_pipe_reader_gone(std::FILE* stream);
// A write to a pipe whose reader is gone fails from now on instead of
// ending the program (SIGPIPE ignored).
void plat_ignore_closed_pipes();
// How SIGPIPE was handled when it was made, put back when it goes: a
// caller in the same process (the tests) keeps its own.
class PlatPipeSignalKept {
public:
    PlatPipeSignalKept();
    ~PlatPipeSignalKept();
    PlatPipeSignalKept(const PlatPipeSignalKept&) = delete;
    PlatPipeSignalKept& operator=(const PlatPipeSignalKept&) = delete;

private:
    alignas(16) unsigned char saved_[256];
};
