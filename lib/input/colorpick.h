// The colour picker: a dialog that shows the 256 text attributes as a grid of
// samples, lets the operator move a frame over them with the cursor keys or
// click one, and returns the attribute chosen.
//
// The grid has 8 rows (backgrounds 0 to 7) by 16 columns (foregrounds 0 to
// 15) on each of two pages, the second with the blink bit (7) set. The cell
// of background b and foreground f has the top-left corner of its frame at
// window row 2b, column 4f + 1; its sample "XX" stands one row and one column
// further in.
#pragma once

#include <cstdint>

using ClrOpenRoutine = void (*)();

// Where cells lie: the first (attribute 0) and the last (attribute 0x7F).
constexpr int CLR_FIRST_ROW = 0;
constexpr int CLR_FIRST_COL = 1;
constexpr int CLR_LAST_ROW = 14;
constexpr int CLR_LAST_COL = 61;
// The two pages, as the value of the blink bit they add.
constexpr int CLR_PAGE_NORMAL = 0;
constexpr int CLR_PAGE_BLINK = 128;

// Opens the picker's window from (top, left) to (top + 18, left + 67) with
// the box style, calls the opening routine (if any), and lets the operator
// choose. Without blink allowed the initial attribute loses its bit 7 and
// only the normal page is offered. Returns the attribute chosen (status 0),
// or -1 after Esc (status 1) or when the window cannot be opened (the window
// library's status). The mouse mode is 1 while the picker runs and is put
// back afterwards.
int clr_pick(int top, int left, int style, int initial, bool blink, ClrOpenRoutine open);

// Draws the 128 samples of a page in the active window and, with blink
// allowed, the hint of the key that shows the other page on the bottom
// border.
void clr_grid(int page, bool blink);

// Where the frame of an attribute's cell begins (bit 7 aside).
void clr_cell(int attr, int& row, int& col);
// The attribute of the cell whose frame begins at (row, col) on a page.
int clr_attr(int row, int col, int page);
