// Host-side helpers for the process services of platform.h that every host
// shares: the Ctrl-Break request flag and the critical-error hook.
#pragma once

// Raises a Ctrl-Break request. Async-signal-safe: it only sets a flag, which
// plat_check_break and the key waits act on.
void plat_raise_break();

// No break request pending and neither handler installed, as at a program
// start: for tests.
void plat_process_reset();
