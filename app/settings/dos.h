// Services that tie the editor to the operating system: the dialog that
// answers a disk or device failure, and the help window's decoration.
#pragma once

#include <cstdint>

// The critical-error handler, installed through the platform's
// critical-error hook at start-up. A disk or device operation that failed
// calls it with the DOS critical-error code, whether the failing unit is a
// character device, and the drive number (0 for A). It asks "[R]etry or
// [A]bort": Retry answers PLAT_RETRY, so the operation is repeated; Abort (or
// Esc) ends the program through app_exit.
int sys_critical_error(int code, bool device, int drive);

// The help window's opening routine: its shadow and " Press [Esc] to quit
// Help " on its bottom border.
void sys_help_opened();

// Help category of the critical-error dialog.
constexpr std::uint16_t SYS_HELP_CRITICAL = 41;
