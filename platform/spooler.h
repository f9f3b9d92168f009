// The devices of the file services (the printers and NUL) and the print
// spooler behind the printers. Shared by the pieces of the file services
// alone.
#pragma once

#include <sys/types.h>

enum class PlatDevice { none, null, printer };

// The device a bare name stands for (PRN, LPT1 to LPT3, NUL, with or
// without a colon after it, in any letter case); none for a file's name.
PlatDevice plat_device_of(const char* name);

// Starts the print spooler reading from a pipe; returns the pipe's write end
// (never blocking) and sets pid to the spooler's process, or returns -1
// when neither spooler can be started.
int plat_spooler_start(pid_t& pid);
// Waits for the spooler, whose pipe is closed, to end; whether it printed
// (ended with status 0).
bool plat_spooler_reap(pid_t pid);
