// The helpers every dialog of the program is made of: the shadow each dialog
// window gets, the dialog window shared by Filter, the group commands, the
// report, the update and the error dialog, the one-key question they all
// ask, and the quit dialog built from them.
#pragma once

#include <cstdint>
#include <initializer_list>

// Gives the active window its shadow in the Shadow colour; every dialog
// window gets it right after it opens.
void app_add_shadow();

// Where the shared dialog window lies (screen coordinates).
constexpr int CRIT_DIALOG_TOP = 2;
constexpr int CRIT_DIALOG_LEFT = 1;
constexpr int CRIT_DIALOG_BOTTOM = 21;
constexpr int CRIT_DIALOG_RIGHT = 78;

// Opens the shared dialog window: no border, Main Window colour, filled with
// the light shade 176. Ends the program through app_memory_error when it
// cannot be opened. The caller closes it with win_close.
void crit_open_dialog();
// Clears the active window to the light shade in its own colour.
void crit_clear_dialog();

// A one-key prompt: prints the prompt and the default letter under the
// cursor, then waits for one of the allowed keys (letters in either case,
// returned in upper case); Enter gives the default. Returns 0 for Esc while
// the library lets Esc abort.
char crit_ask_key(const char* prompt, const char* allowed, char default_key);

// A note in a small window over the screen, one line of text a row: a beep,
// then the note stays until a key is pressed (the key is used up). For
// what the operator must learn before going on: a file that could not be
// written, a damaged file found at the start.
void app_show_note(std::initializer_list<const char*> lines);

// The check (a form's validation routine) of a field that takes a number
// from 0 to max: 0 when the text stands for such a number (rec_number_fits,
// app/record.h; a text without digits is 0); otherwise the error beep,
// notice as the words of the form's notice row, and 1, the cursor at the
// field's start. A number is refused where it is typed rather than cut to
// 16 bits where it is used.
int app_check_number(const char* text, std::uint32_t max, const char* notice);

// Set while the quit dialog is on the screen, so that Alt-X pressed inside it
// does not stack a second dialog over the first.
extern std::uint16_t quit_active;

// "Quit ZOLT, are you sure?": Y (or Enter) ends the program through app_exit,
// N or Esc goes back to what was on the screen. Ignored while it is already
// up.
void app_quit_dialog();

// Puts the module's state back to a program start: for tests.
void app_dialog_reset();
