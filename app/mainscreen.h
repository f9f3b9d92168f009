// The main screen: one full-screen window that stays open for a main cycle,
// with the title row, the record box of the 59 labelled fields, the status
// items set into the box's top and bottom lines, and the two menu rows. This
// module draws it, shows the current record in it and keeps the status items
// current. (The shadow of dialog windows lives in app/dialog.h.)
//
// Screen layout (rows 0 to 24, columns 0 to 79; the main window has no
// border, so its window coordinates are screen coordinates):
//   row 0        the title "ZOLT 1.22" centred, in Menu Text
//   rows 1-22    a box of style 3 filled with the shade 0xB0; the record
//                number [nnnnn] at (1, 3), "Eof"/"Bof" at (1, 14), "Filter"
//                at (1, 60) and the time at (1, 70); "Free: " and the
//                free-memory figure at (22, 4), "[F1]=Help" at (22, 66)
//   row 23       the menu bar, in Menu Text
//   row 24       the description of the selected item, in Menu Info
#pragma once

#include "app/version.h"

#include <cstdint>

// Where the status items stand.
constexpr int MS_STATUS_ROW = 1;
constexpr int MS_RECNO_COL = 4;
constexpr int MS_EOFBOF_COL = 14;
constexpr int MS_FILTER_COL = 60;
constexpr int MS_CLOCK_COL = 70;
constexpr int MS_FREE_ROW = 22;
constexpr int MS_FREE_COL = 10;

// The rows of the main menu, inside the main screen.
constexpr int MS_MENU_ROW = 23;
constexpr int MS_DESC_ROW = 24;
// The flag rows: Flag A to Flag D, each byte's eight bits from this column.
constexpr int MS_FLAG_FIRST_ROW = 16;
constexpr int MS_FLAG_VALUE_COL = 54;

// The title on row 0.
inline constexpr const char* APP_TITLE = "ZOLT " ZOLT_VERSION;

// Opens and draws the main screen; ends the program through app_memory_error
// when the window cannot be opened.
void app_draw_main_screen();
// " Records past 65534 cannot be shown " on the box's bottom line while the
// user file holds more records than 16-bit numbers name, the box line there
// otherwise; drawn on the main screen's window whatever window is active
// (the pack calls it when its dialog has closed: the file may have shrunk).
void app_show_capacity_notice();
// Writes the 59 labels, the flag-bit numbers and the four flag-row names.
void app_draw_labels();
// The main screen's window while it is open, 0 otherwise.
int app_main_window();

// Redraws the status items that changed since they were last drawn, straight
// onto the screen whatever window lies on top. Also the keyboard idle hook.
// It first runs app_status_file_check, which the start sets to the check
// for a USERS.BBS another program replaced (app_follow_replaced_file,
// app/reload.h): the reload shows records and notes, which build on this
// screen, so the screen is handed the check rather than including it.
void app_status_refresh();
extern bool (*app_status_file_check)();
// How often, in seconds, something the status line shows can change by
// itself: its clock shows hours and minutes. Everything else on it changes
// only through a command, after which the key reader runs the hook anyway.
constexpr int MS_STATUS_PERIOD = 60;
// Forgets what the status line shows, so that the next refresh draws every
// item again (on a new main screen after a restart).
void app_status_reset();
// No main screen drawn and nothing shown on its status line, as at a program
// start: for tests.
void app_main_screen_reset();

// The free-memory figure of the status line: the program's heap budget less
// what it holds, in 16-byte paragraphs, so that it fits five digits and
// falls as the program holds more.
std::uint16_t app_free_memory();
