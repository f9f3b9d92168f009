// The Config pull-down's routines: its opening routine, the five switch
// items, "Write config to disk" and "Save changes and quit". The menu works
// on an edit copy of the live settings, made when it opens; only "Save
// changes and quit" copies it back, so every other way out of the menu
// ("Abandon changes", Esc) drops the changes.
#pragma once

#include "app/settings/config.h"

#include <cstdint>

// The copy the menu changes, and whether the colour setup changed a colour
// since the menu last opened.
extern Settings cfg_edit;
extern bool cfg_colours_changed;

// Set when saved colours need the main screen built again: a menu run that
// ends normally then starts a new main cycle instead of ending the program.
// Nothing but a program start clears it.
extern std::uint16_t restart_requested;
// The three as at a program start: for tests.
void cfg_menu_reset();

// The menu's opening routine: the shadow, the edit copy taken from the live
// settings, the flag cleared and the switch values shown in the items.
void cfg_menu_open();

// The switch items; each changes only the edit copy and shows the new value.
// Video writes to BIOS turns snow checking off; snow checking on (only with a
// CGA, otherwise an error beep) turns the video writes to Direct; mouse usage
// changes only when a mouse was found at start-up (otherwise an error beep).
void cfg_toggle_video();
void cfg_toggle_snow();
void cfg_toggle_mouse();
void cfg_toggle_beeps();
void cfg_toggle_backups();

// "Write config to disk": replaces ZOLT.CFG with the 56 bytes of the edit
// copy in one step, so that the old file stays whole until the new one is
// complete, and moves the selection to "Save changes and quit". A file that
// cannot be written is reported (an error beep and a message) and the
// selection stays.
void cfg_write();
// Removes the new file a "Write config to disk" left when it was cut short
// (never following a link that stands there); the start calls it.
void cfg_remove_leftover();

// "Save changes and quit": the edit copy becomes the live settings and is
// put into effect. After a colour change every menu ends and the main cycle
// starts again, so that the whole main screen is built in the new colours;
// otherwise only the Config menu closes.
void cfg_save_and_quit();

// Writes "On " or "Off" into the last three characters of a switch item's
// text (tags 23 to 26) and marks the item for redrawing.
void cfg_show_onoff(int tag, std::uint16_t value);
// Writes "Direct" or "  BIOS" into the last six characters of the Video
// writes item's text and marks it for redrawing.
void cfg_show_video();

// The message of a ZOLT.CFG that could not be written.
inline constexpr const char* CFG_WRITE_FAILED = "ZOLT.CFG could not be written.";
