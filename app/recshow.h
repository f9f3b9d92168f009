// The current record on the main screen: its values in the record box, as
// the WorkRecord holds them. The screen itself (the box, the labels, the
// status items) is mainscreen.h's.
#pragma once

// Whether the editor's form (Edit's or Add's) holds the record box: what the
// box shows is then the operator's typing, not the file's, and nothing else
// draws the record there (app/reload.cpp leaves it alone). The editor sets
// it for as long as its form is up; its reset (rec_editor_reset) clears it.
bool rec_edit_active();
void rec_set_edit_active(bool active);

// Blanks every field's value area in the Main Window colour.
void rec_clear_values();
// Shows the WorkRecord in the value areas and refreshes the status items.
void rec_show();
// rec_show from a command of a sub-menu, whose bar's window is the active
// one, once the command's dialog is closed: nothing then covers the record
// area, so the main screen's window takes the drawing for that moment
// without the stack being changed.
void rec_show_on_main_window();
// Writes the password as asterisks. Trims the WorkRecord password's leading
// and trailing blanks first, so the text itself changes.
void rec_show_password();
