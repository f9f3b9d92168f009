// The dialog window shared by Filter, the group commands, the report, the
// update, the colour setup and the error dialog, and the one-key question
// they all ask.
#pragma once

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
