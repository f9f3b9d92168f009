#include "lib/input/picklist.h"

#include "lib/input/keyboard.h"
#include "lib/input/txt.h"
#include "lib/screen/libcore.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"

#include <cstring>

namespace {

constexpr std::uint8_t kUpArrow = 24;
constexpr std::uint8_t kDownArrow = 25;
// The software pointer keeps the character and inverts its colours.
constexpr int kPointerScreenMask = 0xFFFF;
constexpr int kPointerCursorMask = 0x7700;
// Item strings are measured no further than this (a 16-bit width).
constexpr std::size_t kMaxItemWidth = 0x7FFF;

struct PickState {
    const char* const* items;
    int n, last;
    int current;
    int first_vis, last_vis;
    int columns, capacity;
    int item_width;
    int width, height; // the text area
    int spare, gap, margin;
    Attr normal, bar;
    bool arrows;
    bool bar_hidden; // taken off while the scroll arrows are held
    int top, left, bottom, right, border;
};

bool pointer_mode() { return (kb_mouse_mode & MOUSE_POINTER) != 0; }

// The pointer is hidden while the list draws, so that the driver does not
// paint over (or save) the cells being changed.
struct PointerHidden {
    PointerHidden()
    {
        if (pointer_mode())
            kb_mouse_hide();
    }
    ~PointerHidden()
    {
        if (pointer_mode())
            kb_mouse_show();
    }
    PointerHidden(const PointerHidden&) = delete;
    PointerHidden& operator=(const PointerHidden&) = delete;
};

int row_start(const PickState& s, int i) { return i / s.columns * s.columns; }

int row_end(const PickState& s, int i)
{
    const int e = row_start(s, i) + s.columns - 1;
    return e < s.last ? e : s.last;
}

// The first visible index of a view whose bottom row ends at i.
int top_for_bottom(const PickState& s, int i)
{
    const int t = row_start(s, i) + s.columns - s.capacity;
    return t > 0 ? t : 0;
}

// The last visible index of a view whose top row starts at i.
int bottom_for_top(const PickState& s, int i)
{
    const int b = i + s.capacity - 1;
    return b < s.last ? b : s.last;
}

int view_row(const PickState& s, int i) { return (i - s.first_vis) / s.columns; }

int item_col(const PickState& s, int i) { return s.margin + s.gap + i % s.columns * (s.item_width + s.gap); }

bool visible(const PickState& s, int i) { return i >= s.first_vis && i <= s.last_vis; }

// Writes one slot of the view: item i at view row r, or blanks for a slot
// past the last item.
void draw_slot(const PickState& s, int r, int i, const char* text, Attr a)
{
    const int col = item_col(s, i);
    win_goto(r, col);
    int k = 0;
    if (text)
        for (; k < s.item_width && text[k] != '\0'; ++k)
            win_put_cell(r, col + k, a, static_cast<std::uint8_t>(text[k]));
    for (; k < s.item_width; ++k)
        win_put_cell(r, col + k, a, ' ');
    win_goto(r, col);
}

void draw_item(const PickState& s, int i, bool with_bar)
{
    if (!visible(s, i))
        return;
    PointerHidden hidden;
    draw_slot(s, view_row(s, i), i, s.items[i], with_bar ? s.bar : s.normal);
}

// Draws the row of the view that begins at index start; with_bar shows the
// bar on the current item if it is in the row.
void draw_row(const PickState& s, int start, bool with_bar)
{
    PointerHidden hidden;
    const int r = view_row(s, start);
    for (int i = start; i < start + s.columns; ++i) {
        if (i <= s.last_vis)
            draw_slot(s, r, i, s.items[i], with_bar && i == s.current ? s.bar : s.normal);
        else
            draw_slot(s, r, i, nullptr, s.normal);
    }
}

void draw_view(PickState& s)
{
    PointerHidden hidden;
    s.bar_hidden = false;
    for (int r = 0; r < s.height; ++r)
        draw_row(s, s.first_vis + r * s.columns, true);
    if (visible(s, s.current))
        draw_item(s, s.current, true);
}

void move_bar(PickState& s, int to)
{
    draw_item(s, s.current, false);
    s.current = to;
    s.bar_hidden = false;
    draw_item(s, s.current, true);
}

// A one-row view cannot show the item that a scroll leaves behind; the bar
// goes to the last item, which the new row shows.
void keep_current_visible(PickState& s)
{
    if (!visible(s, s.current))
        s.current = s.last_vis;
}

// One row up. touch_bar takes the bar off first; move_along carries the
// current item up with the view; with_bar draws the new row with the bar.
void scroll_up(PickState& s, bool touch_bar, bool move_along, bool with_bar)
{
    if (s.first_vis == 0)
        return;
    PointerHidden hidden;
    if (touch_bar)
        draw_item(s, s.current, false);
    s.first_vis -= s.columns;
    s.last_vis = row_end(s, s.last_vis - s.columns);
    if (move_along)
        s.current -= s.columns;
    if (s.height > 1)
        win_scroll(1, 0);
    draw_row(s, s.first_vis, with_bar);
}

void scroll_down(PickState& s, bool touch_bar, bool move_along, bool with_bar)
{
    if (s.last_vis == s.last)
        return;
    PointerHidden hidden;
    if (touch_bar)
        draw_item(s, s.current, false);
    s.first_vis += s.columns;
    s.last_vis = row_end(s, s.last_vis + 1);
    if (move_along && s.current + s.columns <= s.last_vis)
        s.current += s.columns;
    if (s.height > 1)
        win_scroll(1, 1);
    draw_row(s, row_start(s, s.last_vis), with_bar);
}

// Makes i current, bringing its row to the top of the view when it is not
// shown (or as near the top as the end of the list allows).
void select_index(PickState& s, int i, bool draw)
{
    if (visible(s, i)) {
        if (draw)
            move_bar(s, i);
        else
            s.current = i;
        return;
    }
    s.current = i;
    s.last_vis = bottom_for_top(s, row_start(s, i));
    s.first_vis = top_for_bottom(s, s.last_vis);
    if (draw)
        draw_view(s);
}

void key_up(PickState& s)
{
    if (s.current - s.columns >= s.first_vis) {
        move_bar(s, s.current - s.columns);
        return;
    }
    if (s.first_vis != 0)
        scroll_up(s, true, true, true);
}

void key_down(PickState& s)
{
    if (s.current + s.columns <= s.last_vis) {
        move_bar(s, s.current + s.columns);
        return;
    }
    if (s.last_vis == s.last)
        return;
    const bool along = s.current + s.columns <= s.last;
    scroll_down(s, true, along, true);
    keep_current_visible(s);
    draw_item(s, s.current, true);
}

void key_left(PickState& s)
{
    if (s.current == 0)
        return;
    draw_item(s, s.current, false);
    if (s.current == s.first_vis)
        scroll_up(s, false, false, false);
    s.current -= 1;
    s.bar_hidden = false;
    draw_item(s, s.current, true);
}

void key_right(PickState& s)
{
    if (s.current == s.last)
        return;
    draw_item(s, s.current, false);
    if (s.current == s.last_vis)
        scroll_down(s, false, false, false);
    s.current += 1;
    s.bar_hidden = false;
    draw_item(s, s.current, true);
}

void key_home(PickState& s)
{
    if (s.current == 0)
        return;
    if (s.first_vis != 0) {
        s.current = 0;
        s.first_vis = 0;
        s.last_vis = bottom_for_top(s, 0);
        draw_view(s);
    } else {
        move_bar(s, 0);
    }
}

void key_end(PickState& s)
{
    if (s.current == s.last)
        return;
    if (s.last_vis != s.last) {
        s.current = s.last_vis = s.last;
        s.first_vis = top_for_bottom(s, s.last);
        draw_view(s);
    } else {
        move_bar(s, s.last);
    }
}

void key_pgup(PickState& s)
{
    if (s.first_vis == 0)
        return;
    const int offset = s.current - s.first_vis;
    s.first_vis = top_for_bottom(s, s.first_vis - 1);
    s.last_vis = bottom_for_top(s, s.first_vis);
    s.current = s.first_vis + offset;
    if (s.current > s.last_vis)
        s.current = s.last_vis;
    draw_view(s);
}

void key_pgdn(PickState& s)
{
    if (s.last_vis == s.last)
        return;
    const int offset = s.current - s.first_vis;
    s.last_vis = bottom_for_top(s, s.last_vis + 1);
    s.first_vis = top_for_bottom(s, s.last_vis);
    s.current = s.first_vis + offset;
    // A short last page keeps the bar's place where an item stands there,
    // else puts it one row up (a one-row view has no row up: the last item).
    if (s.current > s.last)
        s.current -= s.columns;
    if (s.current < s.first_vis)
        s.current = s.last;
    draw_view(s);
}

void key_letter(PickState& s, std::uint8_t ch)
{
    const char c = txt_upper(static_cast<char>(ch));
    for (int k = 1; k <= s.n; ++k) {
        const int i = (s.current + k) % s.n;
        if (i == s.current)
            break;
        if (txt_upper(s.items[i][0]) == c) {
            select_index(s, i, true);
            return;
        }
    }
}

void close_list()
{
    PointerHidden hidden;
    win_close();
}

enum class Mouse { key, choose, esc };

// The index of the item under the screen cell (row, col), or -1.
int item_at(const PickState& s, int row, int col)
{
    const int r = row - (s.top + s.border);
    const int c = col - (s.left + s.border);
    if (r < 0 || r >= s.height || c < 0 || c >= s.width)
        return -1;
    for (int k = 0; k < s.columns; ++k) {
        const int i = s.first_vis + r * s.columns + k;
        if (i > s.last_vis)
            break;
        const int start = item_col(s, i);
        if (c >= start && c < start + s.item_width)
            return i;
    }
    return -1;
}

// Watches the mouse until a key waits (Mouse::key), an item is clicked
// (Mouse::choose, the item made current) or the right button is released.
Mouse poll_mouse(PickState& s)
{
    kb_mouse_clear();
    for (;;) {
        if (kb_stuffed_waiting() || kb_key_waiting()) {
            // A key ends any scrolling by the arrows: the bar comes back
            // before the key is acted on (or a hot key shows the screen).
            if (s.bar_hidden)
                move_bar(s, s.current);
            return Mouse::key;
        }
        if (kb_idle_hook)
            kb_idle_hook();
        int state = 0, count = 0, rrow = 0, rcol = 0;
        kb_mouse_released(1, state, count, rrow, rcol);
        if (count > 0)
            return Mouse::esc;
        int buttons = 0, row = 0, col = 0;
        kb_mouse_status(buttons, row, col);
        const int item = item_at(s, row, col);
        const bool up_arrow = s.arrows && col == s.right && row == s.top + 1;
        const bool down_arrow = s.arrows && col == s.right && row == s.bottom - 1;
        if (item >= 0) {
            kb_mouse_released(0, state, count, rrow, rcol);
            if (count > 0) {
                s.current = item;
                return Mouse::choose;
            }
        } else if ((up_arrow || down_arrow) && (buttons & 3) == 1) {
            if (!s.bar_hidden) {
                draw_item(s, s.current, false);
                s.bar_hidden = true;
            }
            if (up_arrow)
                scroll_up(s, false, true, false);
            else
                scroll_down(s, false, true, false);
            if (!video.use_bios)
                kb_delay_ticks(1);
            kb_mouse_clear();
        } else {
            kb_mouse_clear();
        }
        // The bar comes back once the arrow is let go.
        if (s.bar_hidden && (buttons & 1) == 0)
            move_bar(s, s.current);
        kb_wait_input();
    }
}

} // namespace

int pick_list(int top, int left, int bottom, int right, int style, Attr border_attr, Attr normal_attr,
    Attr bar_attr, const char* const* items, int initial, PickHook open_hook)
{
    PickState s{};
    s.items = items;
    s.n = 0;
    s.item_width = 0;
    // Indices are 16-bit signed: longer lists are shown up to that count.
    while (items && items[s.n] && s.n < 0x7FFF) {
        const int w = static_cast<int>(strnlen(items[s.n], kMaxItemWidth));
        if (w > s.item_width)
            s.item_width = w;
        ++s.n;
    }
    if (s.n == 0) {
        lib_set_status(PICK_EMPTY);
        return -1;
    }
    s.last = s.n - 1;

    s.border = style == BOX_NONE ? 0 : 1;
    if (right == PICK_FIT)
        right = left + s.border + s.item_width + s.border - 1;
    s.top = top;
    s.left = left;
    s.bottom = bottom;
    s.right = right;
    s.width = right - left + 1 - 2 * s.border;
    s.height = bottom - top + 1 - 2 * s.border;
    if (s.item_width > s.width) {
        lib_set_status(PICK_TOO_WIDE);
        return -1;
    }
    // A window with no text area could show nothing to choose from.
    if (s.width < 1 || s.height < 1) {
        lib_set_status(WIN_BAD_POS);
        return -1;
    }

    // Items are drawn in the window's own (mapped) attribute; on a monochrome
    // screen the bar is its reverse, whatever colour was asked for.
    s.normal = scr_map_attr(normal_attr);
    s.bar = video.map_mono ? scr_reverse_attr(s.normal) : bar_attr;

    if (pointer_mode())
        kb_mouse_hide();
    if (win_open(top, left, bottom, right, style, border_attr, normal_attr) == 0) {
        const std::int16_t st = lib_status;
        if (pointer_mode())
            kb_mouse_show();
        lib_set_status(st);
        return -1;
    }
    if (pointer_mode() && s.border && top + 2 < bottom) {
        scr_put_cell(top + 1, right, win_active->border_attr, kUpArrow);
        scr_put_cell(bottom - 1, right, win_active->border_attr, kDownArrow);
        s.arrows = true;
    }
    if (pointer_mode()) {
        kb_mouse_text_cursor(0, kPointerScreenMask, kPointerCursorMask);
        kb_mouse_show();
    }
    if (open_hook)
        open_hook();
    if (pointer_mode())
        kb_mouse_show();

    s.columns = (s.width - 2) / (s.item_width + 2);
    if (s.columns < 1)
        s.columns = 1;
    s.spare = s.width - s.columns * s.item_width;
    s.gap = s.spare / (s.columns + 1);
    s.margin = s.spare % (s.columns + 1) / 2;
    s.capacity = s.columns * s.height;
    s.current = 0;
    s.first_vis = 0;
    s.last_vis = s.n < s.capacity ? s.n - 1 : s.capacity - 1;

    select_index(s, initial < 0 || initial > s.last ? 0 : initial, false);
    draw_view(s);

    for (;;) {
        KeyCode key = 0;
        if (pointer_mode()) {
            switch (poll_mouse(s)) {
            case Mouse::choose:
                close_list();
                lib_set_status(LIB_OK);
                return s.current;
            case Mouse::esc:
                key = KEY_ESC;
                break;
            case Mouse::key:
                break;
            }
        }
        if (key == 0) {
            const KbMenuRead reading;
            key = kb_read_key();
        }
        if (s.bar_hidden)
            move_bar(s, s.current);
        switch (key) {
        case KEY_ENTER:
            close_list();
            lib_set_status(LIB_OK);
            return s.current;
        case KEY_ESC:
            if (!lib_esc_enabled)
                break;
            close_list();
            lib_set_status(LIB_ESC);
            return -1;
        case KEY_LEFT:
            key_left(s);
            break;
        case KEY_RIGHT:
            key_right(s);
            break;
        case KEY_UP:
            key_up(s);
            break;
        case KEY_DOWN:
            key_down(s);
            break;
        case KEY_HOME:
            key_home(s);
            break;
        case KEY_END:
            key_end(s);
            break;
        case KEY_PGUP:
            key_pgup(s);
            break;
        case KEY_PGDN:
            key_pgdn(s);
            break;
        default:
            if ((key & 0xFF) != 0)
                key_letter(s, static_cast<std::uint8_t>(key & 0xFF));
            break;
        }
    }
}
