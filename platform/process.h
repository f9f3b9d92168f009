// Host-side helpers for the process services of platform.h that every host
// shares: the Ctrl-Break request flag. (The critical-error hook is the file
// services', platform/files.cpp.)
#pragma once

// Raises a Ctrl-Break request. Async-signal-safe: it only sets a flag, which
// plat_check_break and the key waits act on.
void plat_raise_break();

// Provided by each host: reads, without waiting, what the keyboard has sent
// into the host's key buffer, where a typed Ctrl-C raises the break request.
// plat_check_break calls it before it looks at the request.
void plat_poll_input();

// No break request pending and neither handler installed, as at a program
// start: for tests.
void plat_process_reset();
