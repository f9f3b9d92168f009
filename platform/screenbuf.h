// The video buffer and cursor state that every host keeps: the cells the
// program writes, and the cursor's place and scan-line shape. Hosts differ
// only in how they show it.
#pragma once

#include <array>
#include <cstdint>

using Cell = std::uint16_t;

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLS = 80;

struct ScreenBuffer {
    std::array<Cell, SCREEN_ROWS * SCREEN_COLS> cells{};
    int cursor_row = 0;
    int cursor_col = 0;
    int shape_start = 6; // scan lines of the cursor, as a colour adapter has them
    int shape_end = 7;

    // Blank cells (space on light grey) and the cursor home, as a freshly
    // set text mode leaves them.
    void reset();
    Cell& at(int row, int col) { return cells[row * SCREEN_COLS + col]; }
    // The cursor's place and shape as platform.h sets and reads them.
    void set_cursor(int row, int col) { cursor_row = row, cursor_col = col; }
    void get_cursor(int& row, int& col) const { row = cursor_row, col = cursor_col; }
    void set_shape(int start, int end) { shape_start = start, shape_end = end; }
    void get_shape(int& start, int& end) const { start = shape_start, end = shape_end; }
    // The BIOS scroll service over the rectangle (inclusive corners).
    void scroll(int top, int left, int bottom, int right, int lines, bool up, std::uint8_t attr);
    // Whether the cursor shows: a start line with bit 4 or 5 set hides it.
    bool cursor_visible() const { return (shape_start & 0x30) == 0; }
    // Whether the shape reads as a block (insert mode) rather than a line.
    bool cursor_block() const { return cursor_visible() && shape_start <= 2 && shape_end > shape_start + 2; }
};
