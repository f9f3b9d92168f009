// Services that tie the editor to the operating system: running one
// command, an interactive shell, the dialog that answers a disk or device
// failure, and the help window's decoration.
#pragma once

#include <cstdint>

// Execute: asks for a command line (the last one is offered again), then
// hands the whole screen to it: the screen is saved and cleared, the command
// and its output shown, and after "Press any key to continue...." the screen
// comes back as it was. An empty or blank line, or Esc, runs nothing.
void sys_execute();

// Shell: the screen saved and cleared, "Type "EXIT" to return to ZOLT", the
// operator's interactive shell until it ends, then the screen as it was.
void sys_shell();

// The command line Execute offers: 49 characters and the terminator, kept
// for the whole run.
constexpr int SYS_COMMAND_LEN = 49;
extern char sys_command[SYS_COMMAND_LEN + 1];

// What the screen says when the command interpreter or the shell could not
// be started at all.
inline constexpr const char* SYS_NOT_STARTED = "The command interpreter could not be started.\n";
inline constexpr const char* SYS_PRESS_KEY = "Press any key to continue....";
inline constexpr const char* SYS_SHELL_BANNER = "Type \"EXIT\" to return to ZOLT\n";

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
