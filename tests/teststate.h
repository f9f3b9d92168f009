// Module-wide state as at a program start, for the tests over the headless
// host. Each module of the library, the application and the platform puts
// its own state back through its reset; this is the one list of them, so a
// fixture resets everything without knowing what any module keeps.
//
// Every test starts after reset_module_state (tests/main.cpp runs it before
// each one), so no test sees what the one before it left behind, whatever
// the order they run in. A fixture calls it again where it wants a fresh
// start in the middle of a test, or in another display mode.
#pragma once

#include "platform/platform.h"

// The application's state first (the user file closed, no filter, the
// settings at their built-in values, the menus' texts and the flags
// cleared), while the windows it names still exist; then the library's
// (every menu and window given back, no hot key, stuffed key or idle
// routine, the help system down, the video state before scr_init, no
// allocation made to fail); then the host in this display mode, with no
// file fault, break request or handler.
void reset_module_state(int video_mode = PLAT_MODE_COLOR);
