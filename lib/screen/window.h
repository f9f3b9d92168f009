// Windows: rectangles of the text screen with an optional border, a fill
// attribute, a cursor and a current text attribute, kept on one stack. The
// window on top is the active window; window output, forms and menus work on
// it. Opening a window saves the cells it covers, closing puts them back, and
// raising a lower window exchanges its cells with those of the windows above
// it so that every window's saved cells stay right.
//
// win_open takes screen coordinates; every other operation takes coordinates
// inside the active window's border (window row 0 is screen row top + border).
//
// Every operation stores its status in lib_status and returns it, except
// win_open and win_handle (a handle, 0 on failure), win_find (a window or
// nullptr) and the checks (true for a bad value).
#pragma once

#include "lib/screen/libcore.h" // the status codes WIN_OK to WIN_NO_BORDER
#include "lib/screen/video.h"

#include <cstdint>

// Title placements of win_title; any value other than 1 and 2 places right.
constexpr int TITLE_RIGHT = 0;
constexpr int TITLE_LEFT = 1;
constexpr int TITLE_CENTER = 2;

// One open window. All attributes have been through scr_map_attr; the
// coordinates and the cursor are screen coordinates.
struct Window {
    Window* prev; // the window directly below, nullptr for the bottom one
    Window* next; // the window directly above, nullptr for the active one
    void* form; // the window's current data-entry form, owned by the form code
    SavedArea* saved; // the cells under the whole window, border included
    Cell* shadow; // cells under the shadow (right strip by rows, then the bottom row)
    const char* title; // the caller's text, not copied; nullptr without a title
    std::uint16_t handle;
    std::uint16_t help; // help category, 0 for none
    std::uint8_t top, left, bottom, right;
    std::uint8_t style; // BoxStyle of the border; BOX_NONE is no border
    std::uint8_t attr; // fill at open, blank lines of scrolling, whole-window clearing
    std::uint8_t border_attr;
    std::uint8_t border; // 1 with a border, 0 without
    std::uint8_t row, col; // the window's cursor
    std::uint8_t text_attr; // attribute of window output
    std::uint8_t title_pos;
    std::uint8_t title_attr;
    std::uint8_t shadow_attr; // FFh after the shadow was removed
};

// The stack.
extern Window* win_active; // the top window, nullptr when none is open
extern std::uint16_t win_count; // open windows
extern std::uint16_t win_last_handle; // the handle given last; handles are never reused
extern std::uint8_t win_fill_char; // fills and clears windows; a space

// Makes a window's help category the current one. The help module sets it;
// while it is null, windows leave the current category alone.
extern void (*win_help_hook)(std::uint16_t category);

// Opening and closing
// Refuses (status 5) a rectangle that does not lie on the screen or leaves no
// room for the border; 9 for a bad style, 2 when memory is short.
int win_open(int top, int left, int bottom, int right, int style, Attr border_attr, Attr window_attr);
int win_close();
int win_close_all();
int win_activate(int handle);
Window* win_find(int handle); // from the active window downwards; sets no status
int win_handle();

// Decoration of the active window. Shadow cells that would fall off the screen
// are left out.
int win_shadow(Attr shadow_attr);
int win_unshadow();
int win_title(const char* text, int placement, Attr title_attr); // nullptr removes
int win_border_text(const char* text, int side, int offset, Attr a); // side 0 top, else bottom

// Drawing inside the active window (window coordinates)
int win_box(int top, int left, int bottom, int right, int style, Attr a);
int win_fill(int top, int left, int bottom, int right, std::uint8_t ch, Attr a);
int win_clear(Attr a);
int win_center(int row, Attr a, const char* text);

// Cursor
int win_goto(int row, int col);
int win_where(int& row, int& col);

// Checks against the active window's inside; they expect a window to be open
// and answer true (bad) when none is.
bool win_bad_row(int row);
bool win_bad_col(int col);
bool win_bad_pos(int row, int col);
bool win_bad_rect(int top, int left, int bottom, int right);
