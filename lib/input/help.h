// The help viewer: a window that pops up over whatever is on screen when the
// help key is pressed, shows the text of the current help category from the
// help file page by page, and lets the operator follow links to other
// categories. Closing it gives back the screen, the cursor, the hot keys and
// the mouse mode exactly as they were.
//
// The current help category, its stack and the initialised mark live in
// lib/input/helpcat.h; this module owns the help settings and the viewer.
//
// The help file: a first line beginning with "*I", then index records of 36
// bytes (16-bit category, 30-byte NUL-terminated name, 32-bit offset of the
// category's text; offset FFFFFFFFh ends the index), then the texts. A text
// is read line by line (at most 79 characters a line); a line beginning with
// "*P" ends a page, one beginning with "*E" ends the category. In a text line
// ^name^ is a link to the category of that name and ^^ shows one caret.
#pragma once

#include "lib/input/keyboard.h"
#include "lib/screen/video.h"

#include <cstdint>

using HelpHook = void (*)();

// Sets the help system up: the file name (upper-cased in place, its last
// path component only, and kept: the caller's buffer must outlive the help
// system), the help key whose on-key hook runs help_show, the attributes of
// the window (border, background, title, page indicator), of the text and
// messages, of links and of the selected link, and a routine called right
// after the help window is opened (or none). Status 0, or 2 when the help
// key's hook cannot be installed (nothing else changes then).
int help_init(char* file_name, KeyCode help_key, Attr window_attr, Attr text_attr, Attr link_attr,
    Attr selected_link_attr, HelpHook opened);

// Places the help window (screen coordinates, box style, whether the title
// "[ Help ]" is shown). Until it is called the window lies at rows 3 to 21,
// columns 8 to 71, style 0, with title. Status 20 when not initialised.
int help_set_window(int top, int left, int bottom, int right, int style, bool title);

// The help pop-up: shows the current help category (or, when it is 0, the
// nearest non-zero category on the help stack) until Esc. Normally run by
// the help key's hook inside kb_read_key.
void help_show();

// Takes the help system down again: removes the help key's hook, forgets the
// settings and the initialised mark. For tests, which set help up afresh.
void help_reset();
