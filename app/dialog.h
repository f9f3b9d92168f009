// The helpers every dialog of the program is made of: the shadow each dialog
// window gets, the check of a number typed into a form, the note that waits
// for a key, and the quit dialog. The dialog window shared by Filter, the
// group commands and the error dialog, and its one-key question, are
// critdialog.h's.
#pragma once

#include <cstdint>
#include <initializer_list>

// Gives the active window its shadow in the Shadow colour; every dialog
// window gets it right after it opens.
void app_add_shadow();

// A note in a small window over the screen, one line of text a row: a beep,
// then the note stays until a key is pressed (the key is used up). For
// what the operator must learn before going on: a file that could not be
// written, a damaged file found at the start.
void app_show_note(std::initializer_list<const char*> lines);

// A note the operator did not ask for: what another program did, found at a
// wait for a key (a USERS.BBS replaced under the program). A beep, and the
// text on the description line (the screen's last row), written straight
// onto the screen over whatever window is active, never over the form or
// the record box. Nothing waits and no key is used up: the note stands until
// the operator's next key (kb_key_hook), which puts the line back as it was
// (unless something else has been drawn there meanwhile) and then acts as
// it would have without the note.
void app_show_unasked_note(const char* text);

// The check (a form's validation routine) of a field that takes a number
// from 0 to max: 0 when the text stands for such a number (rec_number_fits,
// core/record.h; a text without digits is 0); otherwise the error beep,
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
