// The program's spine: the entry point, the start-up sequence, the command-line
// switches, the main cycle that opens the user file, draws the main screen and
// runs the main menu until the operator quits or a restart is asked for, the
// quit dialog, and the exits. Every other module ends the program only
// through these exits.
#pragma once

#include <cstdint>

// Set by the settings menu when saved colours need the main screen built
// again: a menu run that ends normally then starts a new main cycle instead
// of ending the program. Nothing clears it.
extern std::uint16_t restart_requested;
// Set while the quit dialog is on the screen, so that Alt-X pressed inside it
// does not stack a second dialog over the first.
extern std::uint16_t quit_active;

// The entry point: start-up, ZOLT.CFG, the switches, then main cycles until
// the operator quits. Does not return.
[[noreturn]] int app_main(int argc, char** argv);

// Brings up the screen library, the colours, the mouse, the idle hook, the
// Alt-X hot key and the Ctrl-Break and critical-error handlers, and gives the
// settings their start-up values.
void app_startup();

// Applies the switches after the program name: each argument begins with '-'
// or '/' and holds one or more of the letters b (BIOS video writes), c
// (default colour set), m (default monochrome set) and s (CGA snow
// suppression), in either case, applied in the order met. Anything else ends
// the program through app_usage.
void app_parse_switches(int argc, char** argv);

// Installs the help system for a main cycle: the help file, F1, the menu
// colours and the help window's decoration.
void app_help_setup();

// "Quit ZOLT, are you sure?": Y (or Enter) ends the program through app_exit,
// N or Esc goes back to what was on the screen. Ignored while it is already
// up.
void app_quit_dialog();

// The menu loop of a main cycle: runs the main menu over and over, with the
// quit dialog after Esc on the main bar, until a run ends normally (only the
// settings menu's "Save changes and quit" after a colour change does that).
// A tree that cannot be defined for lack of memory APP_MENU_DEFINE_TRIES
// times in a row ends the program through app_memory_error.
void app_menu_loop();

// Ends a main cycle before a restart: the user file and every window close
// and the status line forgets what it showed.
void app_cycle_end();

// The orderly end, exit code 0 (1 when closing the user file had to take a
// half-added user back out), also the Ctrl-Break handler: mouse pointer
// off, user file closed, cursor normal, every window closed (which gives back
// the screen as it was before the program started), cursor where it was.
[[noreturn]] void app_exit();

// Prints the syntax text and ends through app_fatal_exit.
[[noreturn]] void app_usage();
// Gives the cursor its normal shape and ends with exit code 1; windows stay as
// they are.
[[noreturn]] void app_fatal_exit();
// "Cannot open NAME", then app_fatal_exit.
[[noreturn]] void app_cannot_open(const char* name);
// Hides the mouse pointer, closes the user file, says "Memory allocation
// error", then app_fatal_exit.
[[noreturn]] void app_memory_error();

// How many menu runs in a row may fail to define the menu tree for lack of
// memory before the program gives up.
constexpr int APP_MENU_DEFINE_TRIES = 3;

// Puts the module's state back to a program start (the flags, the cursor
// position found at start-up): for tests that run the program again.
void app_reset();

// The syntax text that app_usage prints.
inline constexpr const char* APP_SYNTAX_TEXT = "\nSyntax:  ZOLT [-switches]\n\n"
                                               "\t -b   BIOS video writes\n"
                                               "\t -c   Default color setup\n"
                                               "\t -m   Default monochrome setup\n"
                                               "\t -s   CGA snow suppression\n\n";
