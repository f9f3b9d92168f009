// The ways out of the program: the orderly end, and the fatal ends after a
// bad command line, a file that cannot be opened or memory that ran out.
// Every other module ends the program only through these. The module lies
// below every screen and file of the program, so anything may call it.
#pragma once

// The orderly end, exit code 0 (1 when closing the user file had to take a
// half-added user back out, or when a command that changes the files was
// under way, app_exit_command_under_way), also the Ctrl-Break handler: mouse pointer
// off, user file closed, cursor normal, every window closed (which gives back
// the screen as it was before the program started), cursor where it was.
[[noreturn]] void app_exit();
// The orderly end after a disk or device error the operator chose not to
// retry (Abort in the critical-error dialog): as app_exit, with exit code 1,
// since what the program was doing did not get done.
[[noreturn]] void app_exit_aborted();

// Prints the syntax text and ends through app_fatal_exit.
[[noreturn]] void app_usage();
// Gives the cursor its normal shape and ends with exit code 1; windows stay as
// they are.
[[noreturn]] void app_fatal_exit();
// "Cannot open NAME", then app_fatal_exit.
[[noreturn]] void app_cannot_open(const char* name);
// The text on a line of its own, then app_fatal_exit: for a start that must
// not go on and has more to say than a file's name.
[[noreturn]] void app_fatal_message(const char* text);
// Hides the mouse pointer, closes the user file, says "Memory allocation
// error", then app_fatal_exit.
[[noreturn]] void app_memory_error();

// Marks a command that changes the files as under way (true) or done
// (false): a Ctrl-Break request that ends the program while one is under way
// ends it with exit code 1, since the command did not get done, whether its
// files were left as they were or already put in place.
void app_exit_command_under_way(bool under_way);

// Remembers where the cursor stands now: start-up calls it, so that the
// orderly end puts the cursor back where the shell left it.
void app_exit_remember_cursor();

// What the exits need of the user file: the routine that closes it on the
// way out, and the one that says whether closing had to take a half-added
// user back out, which makes the orderly end a failure. The user file sits
// above the exits (it ends the program when its files are missing), so it
// hands them down when it opens the file.
void app_set_exit_closer(void (*close)(), bool (*add_undone)());

// Puts the module's state back to a program start (the cursor place, the
// guard against a second orderly end, no command under way): for tests that run the program again.
void app_exits_reset();

// The syntax text that app_usage prints.
inline constexpr const char* APP_SYNTAX_TEXT = "\nSyntax:  ZOLT [-switches]\n\n"
                                               "\t -b   BIOS video writes\n"
                                               "\t -c   Default color setup\n"
                                               "\t -m   Default monochrome setup\n"
                                               "\t -s   CGA snow suppression\n\n";
