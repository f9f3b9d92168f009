#include "lib/screen/window.h"

#include "lib/input/form.h"
#include "lib/screen/libcore.h"

#include <algorithm>
#include <cstring>
#include <new>

Window* win_active = nullptr;
std::uint16_t win_count = 0;
std::uint16_t win_last_handle = 0;
std::uint8_t win_fill_char = 0x20;
void (*win_help_hook)(std::uint16_t category) = nullptr;

namespace {

std::size_t text_length(const char* text) { return text ? std::strlen(text) : 0; }

bool on_screen(int row, int col) { return row >= 0 && row < video.rows && col >= 0 && col < video.cols; }

// The inside of a window in screen coordinates.
int inside_top(const Window* w) { return w->top + w->border; }
int inside_left(const Window* w) { return w->left + w->border; }
int inside_bottom(const Window* w) { return w->bottom - w->border; }
int inside_right(const Window* w) { return w->right - w->border; }

void make_help_current(const Window* w)
{
    if (w->help != 0 && win_help_hook)
        win_help_hook(w->help);
}

bool in_rect(const Window* w, int row, int col)
{
    return row >= w->top && row <= w->bottom && col >= w->left && col <= w->right;
}

// The saved cell under a window at a screen position inside it.
Cell& saved_cell(Window* w, int row, int col)
{
    const int width = w->right - w->left + 1;
    return w->saved->cells[(row - w->top) * width + (col - w->left)];
}

// Size of the shadow buffer: the right strip two cells a row, then the row
// below the window from two columns in to two columns past it.
std::size_t shadow_cells(const Window* w)
{
    return static_cast<std::size_t>(2 * (w->bottom - w->top) + (w->right - w->left + 1));
}

// The shadow cell of a window for a screen position, or nullptr when its
// shadow does not fall there (no shadow, outside the strips, or off the
// screen, where the shadow is not drawn).
Cell* shadow_cell(Window* w, int row, int col)
{
    if (!w->shadow || !on_screen(row, col))
        return nullptr;
    if ((col == w->right + 1 || col == w->right + 2) && row >= w->top + 1 && row <= w->bottom)
        return &w->shadow[2 * (row - w->top - 1) + (col - w->right - 1)];
    if (row == w->bottom + 1 && col >= w->left + 2 && col <= w->right + 2)
        return &w->shadow[2 * (w->bottom - w->top) + (col - w->left - 2)];
    return nullptr;
}

// Visits the shadow cells of a window in buffer order: the right strip row by
// row, then the bottom strip left to right. Cells off the screen are skipped.
template <typename Visit> void for_each_shadow_cell(Window* w, Visit visit)
{
    Cell* cell = w->shadow;
    for (int r = w->top + 1; r <= w->bottom; ++r)
        for (int c = w->right + 1; c <= w->right + 2; ++c, ++cell)
            if (on_screen(r, c))
                visit(r, c, *cell);
    for (int c = w->left + 2; c <= w->right + 2; ++c, ++cell)
        if (on_screen(w->bottom + 1, c))
            visit(w->bottom + 1, c, *cell);
}

std::uint8_t char_of(Cell cell) { return static_cast<std::uint8_t>(cell & 0xFF); }
Attr attr_of(Cell cell) { return static_cast<Attr>(cell >> 8); }
Cell make_cell(std::uint8_t ch, Attr a) { return static_cast<Cell>((a << 8) | ch); }

// A cell as a shadow shows it: its character in the shadow's attribute, with
// its own blink.
Cell shadowed(Cell cell, Attr shadow_attr)
{
    return make_cell(char_of(cell), static_cast<Attr>(shadow_attr | (attr_of(cell) & 0x80)));
}

// Kinds of a cell exchange: which of the two sides is a shadow cell.
constexpr int kOtherShadow = 1; // the covering window's side is its shadow
constexpr int kRaisedShadow = 2; // the raised window's side is its shadow

// Exchanges one screen cell between the window being raised (its side w) and
// the first window above it that covers the cell (above, its side a), so that
// afterwards the screen shows the raised window and each side holds what lies
// under it in the new order.
void exchange_cell(Window* above, int row, int col, Cell& w, Cell& a, int kind)
{
    const Cell s = scr_read_cell(row, col);
    if (kind & kRaisedShadow)
        a = make_cell(char_of(s), attr_of(a));
    Cell shown = a;
    if (kind != 0)
        shown = static_cast<Cell>(shown | (s & 0x8000));
    scr_put_cell(row, col, attr_of(shown), char_of(shown));
    const Cell old_w = w;
    a = old_w;
    if (kind & kOtherShadow) {
        // The covering window's shadow now falls on what lay under the raised
        // window; the windows above it that saved the shadowed cell learn
        // the new one. Each shadow passed on the way up darkens it once
        // more, so that with shadows stacked on the cell the raised window
        // saves the topmost shadow's colour; and a shadow keeps the blink of
        // what it falls on, as when it was drawn.
        Cell t = shadowed(old_w, above->shadow_attr);
        for (Window* x = above->next; x; x = x->next) {
            if (in_rect(x, row, col)) {
                saved_cell(x, row, col) = t;
                t = s;
                break;
            }
            if (Cell* sc = shadow_cell(x, row, col)) {
                *sc = t;
                t = shadowed(t, x->shadow_attr);
            }
        }
        w = t;
    } else {
        w = s;
    }
}

// Finds the first window above the raised one that covers the cell, by its
// rectangle or its shadow, and exchanges the cell with it. shadow_side says
// whether the raised window's side is its shadow.
void own_cell(Window* raised, int row, int col, Cell& mine, bool shadow_side)
{
    const int base = shadow_side ? kRaisedShadow : 0;
    for (Window* a = raised->next; a; a = a->next) {
        if (in_rect(a, row, col)) {
            exchange_cell(a, row, col, mine, saved_cell(a, row, col), base);
            return;
        }
        if (Cell* sc = shadow_cell(a, row, col)) {
            exchange_cell(a, row, col, mine, *sc, base | kOtherShadow);
            return;
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Opening and closing

int win_open(int top, int left, int bottom, int right, int style, Attr border_attr, Attr window_attr)
{
    if (style < BOX_SINGLE || style > BOX_NONE) {
        lib_set_status(WIN_BAD_STYLE);
        return 0;
    }
    const int border = style == BOX_NONE ? 0 : 1;
    if (bottom - border < top || right - border < left || !on_screen(top, left)
        || !on_screen(bottom, right)) {
        lib_set_status(WIN_BAD_POS);
        return 0;
    }
    border_attr = scr_map_attr(border_attr);
    window_attr = scr_map_attr(window_attr);

    void* block = lib_alloc(sizeof(Window));
    SavedArea* saved = block ? scr_save_area(top, left, bottom, right) : nullptr;
    if (!saved) {
        lib_free(block);
        lib_set_status(WIN_NO_MEMORY);
        return 0;
    }
    Window* w = new (block) Window{};
    w->prev = win_active;
    w->next = nullptr;
    if (win_active)
        win_active->next = w;
    win_active = w;

    if (border)
        scr_draw_box(top, left, bottom, right, style, border_attr);
    scr_fill(top + border, left + border, bottom - border, right - border, win_fill_char, window_attr);

    w->form = nullptr;
    w->saved = saved;
    w->shadow = nullptr;
    w->title = nullptr;
    // After 65,535 windows the counter comes round again; 0 means "no
    // window" and a handle still open must not be given twice.
    w->handle = 0;
    do {
        ++win_last_handle;
    } while (win_last_handle == 0 || win_find(win_last_handle) != nullptr);
    w->handle = win_last_handle;
    w->help = 0;
    w->top = static_cast<std::uint8_t>(top);
    w->left = static_cast<std::uint8_t>(left);
    w->bottom = static_cast<std::uint8_t>(bottom);
    w->right = static_cast<std::uint8_t>(right);
    w->style = static_cast<std::uint8_t>(style);
    w->attr = window_attr;
    w->border_attr = border_attr;
    w->border = static_cast<std::uint8_t>(border);
    w->row = static_cast<std::uint8_t>(top + border);
    w->col = static_cast<std::uint8_t>(left + border);
    w->text_attr = window_attr;
    w->title_pos = 0;
    w->title_attr = 0;
    w->shadow_attr = 0xFF;

    ++win_count;
    win_goto(0, 0);
    lib_set_status(WIN_OK);
    return w->handle;
}

int win_close()
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    Window* w = win_active;
    if (w->shadow)
        win_unshadow();
    scr_restore_area(w->saved);
    form_discard_window(w);
    --win_count;
    win_active = w->prev;
    w->~Window();
    lib_free(w);
    if (win_active) {
        win_active->next = nullptr;
        scr_goto(win_active->row, win_active->col);
        make_help_current(win_active);
    }
    return lib_set_status(WIN_OK);
}

int win_close_all()
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    while (win_count > 0) {
        const int status = win_close();
        if (status != WIN_OK)
            return status;
    }
    return lib_set_status(WIN_OK);
}

int win_activate(int handle)
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    if (handle == win_active->handle)
        return lib_set_status(WIN_OK);
    Window* w = win_find(handle);
    if (!w)
        return lib_set_status(WIN_NO_HANDLE);

    for (int r = w->top; r <= w->bottom; ++r)
        for (int c = w->left; c <= w->right; ++c)
            own_cell(w, r, c, saved_cell(w, r, c), false);
    if (w->shadow)
        for_each_shadow_cell(w, [w](int r, int c, Cell& cell) { own_cell(w, r, c, cell, true); });

    // Out of its place in the stack and onto the top. It is not the active
    // window, so a window lies above it.
    if (w->prev)
        w->prev->next = w->next;
    w->next->prev = w->prev;
    win_active->next = w;
    w->prev = win_active;
    w->next = nullptr;
    win_active = w;

    make_help_current(w);
    scr_goto(w->row, w->col);
    return lib_set_status(WIN_OK);
}

Window* win_find(int handle)
{
    for (Window* w = win_active; w; w = w->prev)
        if (w->handle == handle)
            return w;
    return nullptr;
}

int win_handle()
{
    if (win_count == 0) {
        lib_set_status(WIN_NO_WINDOW);
        return 0;
    }
    lib_set_status(WIN_OK);
    return win_active->handle;
}

// ---------------------------------------------------------------------------
// Decoration

int win_shadow(Attr shadow_attr)
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    Window* w = win_active;
    if (w->shadow)
        return lib_set_status(WIN_OK);
    auto* buffer = static_cast<Cell*>(lib_alloc(shadow_cells(w) * sizeof(Cell)));
    if (!buffer)
        return lib_set_status(WIN_NO_MEMORY);
    std::fill_n(buffer, shadow_cells(w), Cell{0});
    w->shadow = buffer;
    shadow_attr = scr_map_attr(shadow_attr);
    // The shadow darkens what it falls on but keeps its characters, and a
    // blinking cell goes on blinking.
    for_each_shadow_cell(w, [shadow_attr](int r, int c, Cell& cell) {
        cell = scr_read_cell(r, c);
        const Cell shown = shadowed(cell, shadow_attr);
        scr_put_cell(r, c, attr_of(shown), char_of(shown));
    });
    w->shadow_attr = shadow_attr;
    if (video.use_bios)
        scr_goto(w->row, w->col);
    return lib_set_status(WIN_OK);
}

int win_unshadow()
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    Window* w = win_active;
    if (w->shadow) {
        for_each_shadow_cell(
            w, [](int r, int c, Cell& cell) { scr_put_cell(r, c, attr_of(cell), char_of(cell)); });
        lib_free(w->shadow);
        w->shadow = nullptr;
        w->shadow_attr = 0xFF;
    }
    return lib_set_status(WIN_OK);
}

int win_title(const char* text, int placement, Attr title_attr)
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    Window* w = win_active;
    title_attr = scr_map_attr(title_attr);
    if ((!text || w->title) && w->border)
        scr_draw_box(w->top, w->left, w->bottom, w->right, w->style, w->border_attr);
    if (text && w->border) {
        const int room = w->right - w->left - 1; // border cells between the corners
        const int n = static_cast<int>(std::strlen(text));
        int col = w->left + 1;
        if (placement == TITLE_LEFT) {
            if (n <= room - 3)
                col = w->left + 2;
        } else if (placement == TITLE_CENTER) {
            if (n <= room - 2)
                col = w->left + 1 + room / 2 - n / 2;
        } else {
            int gap = room - n;
            if (gap > 2)
                --gap;
            if (n <= room)
                col = w->left + 1 + gap;
        }
        const std::size_t size = static_cast<std::size_t>(std::max(room, n)) + 1;
        auto* copy = static_cast<char*>(lib_alloc(size));
        if (!copy)
            return lib_set_status(WIN_NO_MEMORY);
        // A title longer than the border is cut so that it never reaches
        // the corners.
        const std::size_t shown = static_cast<std::size_t>(std::min(room, n));
        std::memcpy(copy, text, shown);
        copy[shown] = '\0';
        scr_put_string(w->top, col, title_attr, copy);
        lib_free(copy);
    }
    w->title = text;
    w->title_pos = static_cast<std::uint8_t>(placement);
    w->title_attr = title_attr;
    return lib_set_status(WIN_OK);
}

int win_border_text(const char* text, int side, int offset, Attr a)
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    const Window* w = win_active;
    if (!w->border)
        return lib_set_status(WIN_NO_BORDER);
    const int col = w->left + offset;
    // A negative offset would write on the screen beside the window, over
    // cells that no window saved.
    if (col < w->left)
        return lib_set_status(WIN_BAD_POS);
    if (static_cast<long>(text_length(text)) + col - 1 > w->right)
        return lib_set_status(WIN_TOO_LONG);
    scr_put_string(side ? w->bottom : w->top, col, a, text);
    return lib_set_status(WIN_OK);
}

// ---------------------------------------------------------------------------
// Drawing inside the active window

int win_box(int top, int left, int bottom, int right, int style, Attr a)
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    if (win_bad_rect(top, left, bottom, right))
        return lib_set_status(WIN_BAD_POS);
    if (style < BOX_SINGLE || style > BOX_NONE)
        return lib_set_status(WIN_BAD_STYLE);
    const Window* w = win_active;
    scr_draw_box(
        top + inside_top(w), left + inside_left(w), bottom + inside_top(w), right + inside_left(w), style, a);
    return lib_set_status(WIN_OK);
}

int win_fill(int top, int left, int bottom, int right, std::uint8_t ch, Attr a)
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    if (win_bad_rect(top, left, bottom, right))
        return lib_set_status(WIN_BAD_POS);
    const Window* w = win_active;
    scr_fill(
        top + inside_top(w), left + inside_left(w), bottom + inside_top(w), right + inside_left(w), ch, a);
    return lib_set_status(WIN_OK);
}

int win_clear(Attr a)
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    const Window* w = win_active;
    scr_fill(inside_top(w), inside_left(w), inside_bottom(w), inside_right(w), win_fill_char, a);
    win_goto(0, 0);
    return lib_set_status(WIN_OK);
}

int win_center(int row, Attr a, const char* text)
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    if (win_bad_pos(row, 0))
        return lib_set_status(WIN_BAD_POS);
    const Window* w = win_active;
    const int width = inside_right(w) - inside_left(w) + 1;
    const std::size_t n = text_length(text);
    if (n > static_cast<std::size_t>(width))
        return lib_set_status(WIN_TOO_LONG);
    scr_put_string(inside_top(w) + row, inside_left(w) + width / 2 - static_cast<int>(n) / 2, a, text);
    return lib_set_status(WIN_OK);
}

// ---------------------------------------------------------------------------
// Cursor

int win_goto(int row, int col)
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    if (win_bad_pos(row, col))
        return lib_set_status(WIN_BAD_POS);
    Window* w = win_active;
    w->row = static_cast<std::uint8_t>(inside_top(w) + row);
    w->col = static_cast<std::uint8_t>(inside_left(w) + col);
    scr_goto(w->row, w->col);
    return lib_set_status(WIN_OK);
}

int win_where(int& row, int& col)
{
    if (win_count == 0) {
        row = col = 0;
        return lib_set_status(WIN_NO_WINDOW);
    }
    int r = 0, c = 0;
    scr_get_cursor(r, c);
    row = r - inside_top(win_active);
    col = c - inside_left(win_active);
    return lib_set_status(WIN_OK);
}

// ---------------------------------------------------------------------------
// Checks

bool win_bad_row(int row)
{
    if (!win_active)
        return true;
    return row < 0 || row > inside_bottom(win_active) - inside_top(win_active);
}

bool win_bad_col(int col)
{
    if (!win_active)
        return true;
    return col < 0 || col > inside_right(win_active) - inside_left(win_active);
}

bool win_bad_pos(int row, int col) { return win_bad_row(row) || win_bad_col(col); }

bool win_bad_rect(int top, int left, int bottom, int right)
{
    return win_bad_pos(top, left) || win_bad_pos(bottom, right) || top > bottom || left > right;
}

void win_reset()
{
    if (win_count)
        win_close_all();
    win_active = nullptr;
    win_count = 0;
    win_last_handle = 0;
    win_fill_char = 0x20;
}
