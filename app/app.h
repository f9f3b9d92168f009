// The program's spine: the entry point, the start-up sequence, the command-line
// switches, and the main cycle that opens the user file, draws the main screen
// and runs the main menu until the operator quits or a restart is asked for.
// The exits (app/exits.h), the quit dialog (app/dialog.h) and the restart
// flag (app/settings/menu.h) lie below every screen that uses them; this
// header brings them along for the callers that still look for them here.
#pragma once

#include "app/dialog.h"
#include "app/exits.h"
#include "app/settings/menu.h"

#include <cstdint>

// The entry point: start-up, ZOLT.CFG, the switches, then main cycles until
// the operator quits. Does not return.
[[noreturn]] int app_main(int argc, char** argv);

// Brings up the screen library, the colours, the mouse, the idle hook, the
// Alt-X hot key and the Ctrl-Break and critical-error handlers, and gives the
// settings their start-up values.
void app_startup();

// --help or --version among the arguments: prints the syntax text (the one
// app_usage prints) or "zolt VERSION" on standard output and gives the exit
// code, 0 (1 when the output could not be written); -1 when neither is
// given.
int app_info_switch(int argc, char** argv);

// Applies the switches after the program name: each argument begins with '-'
// or '/' and holds one or more of the letters b (BIOS video writes), c
// (default colour set), m (default monochrome set) and s (CGA snow
// suppression), in either case, applied in the order met. Anything else ends
// the program through app_usage.
void app_parse_switches(int argc, char** argv);

// Installs the help system for a main cycle: the help file, F1, the menu
// colours and the help window's decoration.
void app_help_setup();

// The menu loop of a main cycle: runs the main menu over and over, with the
// quit dialog after Esc on the main bar, until a run ends normally (only the
// settings menu's "Save changes and quit" after a colour change does that).
// A tree that cannot be defined for lack of memory APP_MENU_DEFINE_TRIES
// times in a row ends the program through app_memory_error.
void app_menu_loop();

// Ends a main cycle before a restart: the user file and every window close
// and the status line forgets what it showed.
void app_cycle_end();

// How many menu runs in a row may fail to define the menu tree for lack of
// memory before the program gives up.
constexpr int APP_MENU_DEFINE_TRIES = 3;

// As at a program start: the help file's name the help system was given
// forgotten (the library's reset, which runs after, forgets the help system
// itself). For tests.
void app_reset();
