#include "platform/terminal/mousedriver.h"

namespace {

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Button b (0 left, 1 right) goes down or up at the pointer. A button
// already in that state, or one the driver does not have, changes nothing;
// returns whether the change was counted.
bool set_button(MouseDriver& m, int b, bool down)
{
    if (b < 0 || b > 1 || ((m.buttons & (1 << b)) != 0) == down)
        return false;
    m.buttons ^= 1 << b;
    MdCount& c = down ? m.button[b].press : m.button[b].release;
    ++c.count;
    c.x = m.x;
    c.y = m.y;
    return true;
}

// Functions 5 and 6: the count and place of one button's presses or
// releases, and the count starts again.
void take_count(const MouseDriver& m, MdCount& c, int& state, int& count, int& x, int& y)
{
    state = m.buttons;
    count = c.count;
    x = c.x;
    y = c.y;
    c.count = 0;
}

void place(MouseDriver& m, int x, int y)
{
    m.x = clamp(x, 0, m.max_x);
    m.y = clamp(y, 0, m.max_y);
}

// The terminal's pointer at a new cell: movement from the cell before is
// counted, unless the place before is unknown.
void follow(MouseDriver& m, int row, int col)
{
    if (m.have_cell) {
        m.motion_x += (col - m.cell_col) * MD_UNITS;
        m.motion_y += (row - m.cell_row) * MD_UNITS;
    }
    m.have_cell = true;
    m.cell_row = row;
    m.cell_col = col;
    place(m, col * MD_UNITS, row * MD_UNITS);
}

} // namespace

int md_reset(MouseDriver& m, bool present, int rows, int cols)
{
    const bool have_cell = m.have_cell;
    const int cell_row = m.cell_row, cell_col = m.cell_col;
    m = MouseDriver{};
    m.present = present;
    m.max_x = (cols > 0 ? cols : 80) * MD_UNITS - 1;
    m.max_y = (rows > 0 ? rows : 25) * MD_UNITS - 1;
    m.x = (m.max_x + 1) / 2;
    m.y = (m.max_y + 1) / 2;
    // The terminal's pointer stays where it is: the pointer is there, and
    // the next report is measured from it.
    if (have_cell) {
        m.have_cell = true;
        m.cell_row = cell_row;
        m.cell_col = cell_col;
        place(m, cell_col * MD_UNITS, cell_row * MD_UNITS);
    }
    m.show_count = -1;
    m.screen_mask = 0x77FF;
    m.cursor_mask = 0x7700;
    return present ? 0xFFFF : 0;
}

void md_show(MouseDriver& m)
{
    if (m.show_count < 0)
        ++m.show_count;
}

void md_hide(MouseDriver& m) { --m.show_count; }

void md_status(const MouseDriver& m, int& buttons, int& x, int& y)
{
    buttons = m.buttons;
    x = m.x;
    y = m.y;
}

void md_move(MouseDriver& m, int x, int y)
{
    if (!m.have_cell)
        place(m, x, y);
}

void md_presses(MouseDriver& m, int button, int& state, int& count, int& x, int& y)
{
    take_count(m, m.button[button ? 1 : 0].press, state, count, x, y);
}

void md_releases(MouseDriver& m, int button, int& state, int& count, int& x, int& y)
{
    take_count(m, m.button[button ? 1 : 0].release, state, count, x, y);
}

void md_text_cursor(MouseDriver& m, int kind, int screen_mask, int cursor_mask)
{
    m.cursor_kind = kind;
    m.screen_mask = screen_mask;
    m.cursor_mask = cursor_mask;
}

void md_motion(MouseDriver& m, int& dx, int& dy)
{
    dx = m.motion_x;
    dy = m.motion_y;
    m.motion_x = m.motion_y = 0;
}

bool md_pointer_visible(const MouseDriver& m) { return m.present && m.show_count >= 0; }

void md_forget_cell(MouseDriver& m) { m.have_cell = false; }

bool md_report(MouseDriver& m, const KdMouseReport& r)
{
    if (!m.present)
        return false;
    const int old_x = m.x, old_y = m.y, old_buttons = m.buttons;
    follow(m, r.row, r.col);
    bool counted = false;
    switch (r.action) {
    case KdMouseAction::press:
        counted = set_button(m, r.button, true);
        break;
    case KdMouseAction::release:
        if (r.button < 0) {
            // The old report form does not say which button went up.
            const bool left = set_button(m, 0, false);
            const bool right = set_button(m, 1, false);
            counted = left || right;
        } else {
            counted = set_button(m, r.button, false);
        }
        break;
    case KdMouseAction::move:
    case KdMouseAction::wheel:
        break;
    }
    return counted || m.x != old_x || m.y != old_y || m.buttons != old_buttons;
}
