// A USERS.BBS that another program put in place of the one ZOLT holds open
// (a board's own pack, another ZOLT's): whatever ZOLT wrote into the old file
// would be lost without a word, so the file is checked at every wait for the
// operator (the key reader's idle hook) and before every write, opened again
// when replaced, and the operator told.
#pragma once

inline constexpr const char* USER_REPLACED_TEXT = "USERS.BBS was replaced by another program: reloaded.";

// When USERS.BBS was replaced: opens the new file, finds the current user in
// it (by the image of the record as last read, else record 0), shows that
// record unless the editor's form holds the screen (under a dialog, at the
// first wait after it closed), and says
// USER_REPLACED_TEXT on the description line until the operator's next key,
// which it does not use up (app_show_unasked_note). A new file that cannot be opened ends the
// program as at the start. True when the file was opened again.
bool app_follow_replaced_file();
// As at a program start: for tests.
void app_reload_reset();
