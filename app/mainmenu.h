// The main menu: the bar on screen row 23 with the description of the
// selected command on row 24, the other-options bar that takes its place, the
// group bar, and the settings pull-down. app_main_menu defines the whole tree
// with the menu engine and runs it once; the main cycle runs it again
// whenever the run ends and decides from lib_status what comes next (1 after
// Esc on the main bar: the quit dialog; 0: a restart or the end).
#pragma once

// The items' tags and the switch texts, which the settings menu's routines
// use too, have a header of their own below both.
#include "app/menutags.h"

#include <cstdint>

// Defines the tree and runs it; the result is the menu engine's (the tag that
// ended the run, or -1 with lib_status telling why).
int app_main_menu();

// Whether the last app_main_menu could not define its tree for lack of memory
// (the run then ended at once with a status other than 0 and 1).
bool app_menu_definition_failed();
