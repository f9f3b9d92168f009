/*
 * Resets and scrolls the shared cell array in place. Scrolling clips the rectangle to the screen,
 * moves the surviving rows, then blanks those uncovered.
 */
#include "platform/screenbuf.h"

#include <algorithm>

void ScreenBuffer::reset()
{
    cells.fill(static_cast<Cell>(0x0720));
    cursor_row = cursor_col = 0;
    shape_start = 6;
    shape_end = 7;
}

void ScreenBuffer::scroll(int top, int left, int bottom, int right, int lines, bool up, std::uint8_t attr)
{
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, SCREEN_ROWS - 1);
    right = std::min(right, SCREEN_COLS - 1);
    if (top > bottom || left > right)
        return;
    const int height = bottom - top + 1;
    if (lines <= 0 || lines > height)
        lines = height;
    const Cell blank = static_cast<Cell>((attr << 8) | 0x20);
    const int width = right - left + 1;
    if (up) {
        // Copying runs from the top down so that no source row is overwritten before it is read:
        // rows 5 to 9 by 2 copy 7, 8, 9 onto 5, 6, 7, then blank 8 and 9. Scrolling down mirrors
        // this.
        for (int r = top; r + lines <= bottom; ++r)
            std::copy_n(&at(r + lines, left), width, &at(r, left));
        for (int r = bottom - lines + 1; r <= bottom; ++r)
            std::fill_n(&at(r, left), width, blank);
    } else {
        for (int r = bottom; r - lines >= top; --r)
            std::copy_n(&at(r - lines, left), width, &at(r, left));
        for (int r = top; r < top + lines; ++r)
            std::fill_n(&at(r, left), width, blank);
    }
}
