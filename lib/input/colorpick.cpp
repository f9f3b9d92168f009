#include "lib/input/colorpick.h"

#include "lib/input/keyboard.h"
#include "lib/screen/libcore.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"

namespace {

constexpr int kHeight = 18; // bottom row less top row of the window
constexpr int kWidth = 67;
constexpr Attr kPlain = 0x07; // light grey on black: the window and the erased frame
constexpr Attr kFrame = 0x0F; // bright white on black: the current cell's frame
constexpr int kHintOffset = 61; // the page hint's column on the bottom border
constexpr int kRowStep = 2;
constexpr int kColStep = 4;

struct Picker {
    int row = 0, col = 0; // the current cell's frame corner
    int page = CLR_PAGE_NORMAL;
    bool blink = false;
    bool clicked = false; // a click chose the cell at (click_row, click_col)
    int click_row = 0, click_col = 0;
};

void show_page(Picker& p, int page)
{
    if (!p.blink || p.page == page)
        return;
    p.page = page;
    clr_grid(p.page, p.blink);
}

// One step along the grid's rows or columns, from either end round to the
// other.
int step_round(int at, int step, int first, int last)
{
    if (step < 0)
        return at == first ? last : at + step;
    return at == last ? first : at + step;
}

// The frame to the first cell of the grid, or to the last.
void to_corner(Picker& p, bool last)
{
    p.row = last ? CLR_LAST_ROW : CLR_FIRST_ROW;
    p.col = last ? CLR_LAST_COL : CLR_FIRST_COL;
}

// Moves the frame, or shows the other page, for a key; other keys do
// nothing. Ctrl-PgUp and Ctrl-PgDn are Ctrl-Home and Ctrl-End with the page.
void move(Picker& p, KeyCode key)
{
    switch (key) {
    case KEY_LEFT:
    case KEY_RIGHT:
        p.col = step_round(p.col, key == KEY_LEFT ? -kColStep : kColStep, CLR_FIRST_COL, CLR_LAST_COL);
        break;
    case KEY_UP:
    case KEY_DOWN:
        p.row = step_round(p.row, key == KEY_UP ? -kRowStep : kRowStep, CLR_FIRST_ROW, CLR_LAST_ROW);
        break;
    case KEY_HOME:
    case KEY_END:
        p.col = key == KEY_HOME ? CLR_FIRST_COL : CLR_LAST_COL;
        break;
    case KEY_CTRL_HOME:
    case KEY_CTRL_END:
        to_corner(p, key == KEY_CTRL_END);
        break;
    case KEY_CTRL_PGUP:
    case KEY_CTRL_PGDN:
        to_corner(p, key == KEY_CTRL_PGDN);
        show_page(p, key == KEY_CTRL_PGDN ? CLR_PAGE_BLINK : CLR_PAGE_NORMAL);
        break;
    case KEY_PGUP:
    case KEY_PGDN:
        show_page(p, key == KEY_PGDN ? CLR_PAGE_BLINK : CLR_PAGE_NORMAL);
        break;
    default:
        break;
    }
}

// The cell under a screen position, if any: each cell owns the columns of
// its frame and the two rows from its frame's top (the bottom edge of the
// last row's frames belongs to that row).
bool cell_at(int screen_row, int screen_col, int& row, int& col)
{
    const Window* w = win_active;
    const int r = screen_row - (w->top + w->border);
    const int c = screen_col - (w->left + w->border);
    if (r < CLR_FIRST_ROW || r > CLR_LAST_ROW + kRowStep || c < CLR_FIRST_COL || c >= CLR_LAST_COL + kColStep)
        return false;
    row = r > CLR_LAST_ROW ? CLR_LAST_ROW : r - r % kRowStep;
    col = CLR_FIRST_COL + (c - CLR_FIRST_COL) / kColStep * kColStep;
    return true;
}

// What the operator did next: a key, or a click on a cell (Enter, with the
// cell noted in the picker). The mouse's own keys are not wanted here: a
// click chooses the cell under it, the right button is Esc.
KeyCode next_input(Picker& p)
{
    p.clicked = false;
    if (kb_mouse_mode == 0)
        return kb_read_key();
    kb_mouse_clear();
    for (;;) {
        if (kb_stuffed_waiting() || kb_key_waiting())
            return kb_read_key();
        if (kb_idle_hook)
            kb_idle_hook();
        int state = 0, count = 0, row = 0, col = 0;
        kb_mouse_released(1, state, count, row, col);
        if (count > 0)
            return KEY_ESC;
        kb_mouse_released(0, state, count, row, col);
        if (count > 0 && cell_at(row, col, p.click_row, p.click_col)) {
            p.clicked = true;
            return KEY_ENTER;
        }
        kb_wait_input();
    }
}

int finish(std::uint16_t mouse_mode, int status, int result)
{
    kb_store_mouse_mode(mouse_mode);
    win_close();
    lib_set_status(status);
    return result;
}

} // namespace

void clr_cell(int attr, int& row, int& col)
{
    const int a = attr & 0x7F;
    row = kRowStep * (a >> 4);
    col = kColStep * (a & 0x0F) + 1;
}

int clr_attr(int row, int col, int page)
{
    const int foreground = (col - 1) / kColStep;
    const int background = row / kRowStep;
    return background * 16 + foreground + page;
}

void clr_grid(int page, bool blink)
{
    scr_hide_cursor();
    for (int b = 0; b < 8; ++b)
        for (int f = 0; f < 16; ++f)
            win_puts_at(kRowStep * b + 1, kColStep * f + 2, static_cast<Attr>(b * 16 + f + page), "XX");
    if (blink)
        win_border_text(page == CLR_PAGE_NORMAL ? "PgDn" : "PgUp", 1, kHintOffset, kPlain);
    scr_show_cursor();
}

int clr_pick(int top, int left, int style, int initial, bool blink, ClrOpenRoutine open)
{
    if (win_open(top, left, top + kHeight, left + kWidth, style, kPlain, kPlain) == 0)
        return -1;
    if (open)
        open();

    Picker p;
    p.blink = blink;
    initial = initial < 0 ? 0 : initial > 255 ? 255 : initial;
    if (!blink)
        initial &= 0x7F;
    p.page = initial & 0x80;
    clr_grid(p.page, blink);
    clr_cell(initial, p.row, p.col);

    const std::uint16_t mouse_mode = kb_mouse_mode;
    kb_set_mouse_mode(MOUSE_KEYS);

    for (;;) {
        win_box(p.row, p.col, p.row + 2, p.col + 3, BOX_SINGLE, kFrame);
        win_goto(p.row + 1, p.col + 1);
        const KeyCode key = next_input(p);
        win_box(p.row, p.col, p.row + 2, p.col + 3, BOX_NONE, kPlain);
        if (p.clicked) {
            p.row = p.click_row;
            p.col = p.click_col;
        }
        if (key == KEY_ENTER)
            return finish(mouse_mode, 0, clr_attr(p.row, p.col, p.page));
        if (key == KEY_ESC && lib_esc_enabled)
            return finish(mouse_mode, 1, -1);
        move(p, key);
    }
}
