// Pick lists: a window showing a list of strings in one or more columns, a
// selection bar moved over them by the keyboard or the mouse, and typing a
// letter jumps to the next string that starts with it. The window is closed
// again before pick_list returns the index of the chosen string.
#pragma once

#include "lib/screen/libcore.h" // the status codes PICK_EMPTY and PICK_TOO_WIDE
#include "lib/screen/video.h"

#include <cstdint>

// pick_list's status: 0 chosen, 1 Esc, PICK_EMPTY, PICK_TOO_WIDE, or the
// codes of win_open (9, 5 and 2).

// A right column of PICK_FIT asks for a single column exactly as wide as the
// longest item.
constexpr int PICK_FIT = -1;

using PickHook = void (*)();

// Shows items (an array of strings ended by nullptr) in a window at the
// given screen corners and returns the chosen index, or -1 after Esc or when
// the list cannot be shown (see lib_status). An initial index outside the
// list means 0. The opening hook runs once the window is open, before the
// items are drawn (a shadow, for example).
//
// Keys: Enter chooses, Esc leaves (while lib_esc_enabled), the arrows move the
// bar (scrolling at the edges of the view), Home and End go to the first and
// last item, PgUp and PgDn page, and any other character jumps to the next
// item beginning with it, ignoring case and wrapping round. With the mouse
// pointer mode a left click on an item chooses it, a right click anywhere
// leaves, and holding the left button on the scroll arrows of the right
// border scrolls.
int pick_list(int top, int left, int bottom, int right, int style, Attr border_attr, Attr normal_attr,
    Attr bar_attr, const char* const* items, int initial, PickHook open_hook);
