#include "lib/screen/winout.h"

#include "lib/input/keyboard.h"
#include "lib/screen/libcore.h"
#include "lib/screen/window.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

std::uint8_t win_tab_width = 8;
std::uint8_t lib_esc_enabled = 1;

namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kReturn = 13;
constexpr std::uint8_t kEsc = 27;

// win_printf formats into a buffer of this size; a longer result is cut.
constexpr std::size_t kPrintfBuffer = 256;

int first_row(const Window* w) { return w->top + w->border; }
int last_row(const Window* w) { return w->bottom - w->border; }
int first_col(const Window* w) { return w->left + w->border; }
int last_col(const Window* w) { return w->right - w->border; }

// A bordered window two rows or two columns wide has no inside to write in.
bool has_inside(const Window* w) { return first_row(w) <= last_row(w) && first_col(w) <= last_col(w); }

std::uint8_t upper(std::uint8_t c)
{
    return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

void show_cursor_at_window_cursor(const Window* w) { scr_goto(w->row, w->col); }

// Keeps the window cursor inside: past the last column it goes to the start
// of the next line, and below the last line the inside scrolls up one line.
void settle_cursor(Window* w)
{
    int row = w->row;
    int col = w->col;
    if (col > last_col(w)) {
        col = first_col(w);
        ++row;
    }
    if (row > last_row(w)) {
        scr_scroll(first_row(w), first_col(w), last_row(w), last_col(w), 1, true, w->attr);
        --row;
    }
    w->row = static_cast<std::uint8_t>(row);
    w->col = static_cast<std::uint8_t>(col);
}

// The cell at the window cursor becomes c, whatever byte it is, and the
// cursor moves on by one column (settle_cursor wraps it).
void put_glyph(Window* w, std::uint8_t c)
{
    if (video.use_bios) {
        scr_goto(w->row, w->col);
        scr_bios_write(c, w->text_attr);
    } else {
        scr_put_cell(w->row, w->col, w->text_attr, c);
    }
    ++w->col;
}

// One character of teletype output: control characters move the cursor,
// everything else is written at it. The screen cursor is left to the caller.
void put_one(Window* w, std::uint8_t c)
{
    switch (c) {
    case kBell:
        scr_stdout_char(static_cast<char>(kBell));
        break;
    case kBackspace:
        if (w->col == first_col(w)) {
            w->col = static_cast<std::uint8_t>(last_col(w));
            if (w->row != first_row(w))
                --w->row;
        } else {
            --w->col;
        }
        break;
    case kTab: {
        const int width = std::max<int>(win_tab_width, 1);
        const int k = w->col - first_col(w);
        // Any stop past the inside wraps the same way; held to one past the
        // last column, a wide stop cannot overflow the cursor's byte.
        w->col = static_cast<std::uint8_t>(std::min(first_col(w) + (k / width + 1) * width, last_col(w) + 1));
        break;
    }
    case kLineFeed:
        ++w->row;
        w->col = static_cast<std::uint8_t>(first_col(w));
        break;
    case kReturn:
        w->col = static_cast<std::uint8_t>(first_col(w));
        break;
    default:
        put_glyph(w, c);
        break;
    }
    settle_cursor(w);
}

bool is_control(std::uint8_t c)
{
    // Every control character lies below the blank; most text is above it.
    return c < ' '
        && (c == kBell || c == kBackspace || c == kTab || c == kLineFeed || c == kReturn || c == kEsc);
}

// Writes the plain characters at the start of p that fit on the window
// cursor's row as one string, as put_one would write them one by one, and
// returns how many it took (0 when p starts with a control character or an
// Esc). With literal set every byte is plain: the run ends only at the end
// of the text or of the row. A dialog that prints a line per record spends
// its time here, and one string is one change for the host to look at
// instead of one a character. The BIOS method goes character by character
// through put_one.
std::size_t put_run(Window* w, const unsigned char* p, bool literal = false)
{
    const int room_on_row = last_col(w) - w->col + 1;
    if (video.use_bios || room_on_row <= 0)
        return 0;
    const auto room = static_cast<std::size_t>(room_on_row);
    std::array<char, 256> run;
    std::size_t n = 0;
    while (n < room && n < run.size() - 1 && p[n] != 0 && (literal || !is_control(p[n]))) {
        run[n] = static_cast<char>(p[n]);
        ++n;
    }
    if (n == 0)
        return 0;
    run[n] = '\0';
    scr_put_string(w->row, w->col, w->text_attr, run.data());
    w->col = static_cast<std::uint8_t>(w->col + n);
    settle_cursor(w);
    return n;
}

// Fills the window cursor's row from column col to the end of the inside.
void clear_row_from(const Window* w, int row, int col)
{
    int cursor_row = 0, cursor_col = 0;
    scr_get_cursor(cursor_row, cursor_col);
    scr_fill(row, col, row, last_col(w), win_fill_char, w->text_attr);
    // The BIOS fill moves the cursor; clearing must not.
    if (video.use_bios)
        scr_goto(cursor_row, cursor_col);
}

void clear_to_end_of_window(const Window* w)
{
    clear_row_from(w, w->row, w->col);
    for (int r = w->row + 1; r <= last_row(w); ++r)
        clear_row_from(w, r, first_col(w));
}

// Writes a text, interpreting escape sequences. The attribute codes work on a
// working attribute: within a run of directly consecutive sequences it is the
// text attribute as the run began, changed only by the run's + and - codes.
void put_text(Window* w, const unsigned char* p)
{
    bool in_run = false;
    Attr working = 0;
    while (*p) {
        if (const std::size_t n = put_run(w, p); n > 0) {
            in_run = false;
            p += n;
            continue;
        }
        const std::uint8_t c = *p++;
        if (c != kEsc) {
            in_run = false;
            put_one(w, c);
            continue;
        }
        const std::uint8_t code = *p;
        if (code == 0)
            break; // an Esc at the very end is dropped
        ++p;
        if (!in_run) {
            in_run = true;
            working = w->text_attr;
        }
        // Codes with argument bytes: a text that ends where one is expected
        // is incomplete, and output stops at its end.
        const int args = code == 'D' ? 2 : std::strchr("ABCEFR", code) ? 1 : 0;
        std::array<std::uint8_t, 2> arg{};
        bool complete = true;
        for (int i = 0; i < args; ++i) {
            if (*p == 0) {
                complete = false;
                break;
            }
            arg[static_cast<std::size_t>(i)] = *p++;
        }
        if (!complete)
            break;
        switch (code) {
        case '+':
            ++working;
            w->text_attr = scr_map_attr(working);
            break;
        case '-':
            --working;
            w->text_attr = scr_map_attr(working);
            break;
        case 'A':
            w->text_attr = scr_map_attr(arg[0]);
            break;
        case 'B':
            w->text_attr = scr_map_attr(static_cast<Attr>((arg[0] & 0x70) | (working & 0x8F)));
            break;
        case 'F':
            w->text_attr = scr_map_attr(static_cast<Attr>((arg[0] & 0x07) | (working & 0xF8)));
            break;
        case 'I':
            w->text_attr = scr_map_attr(static_cast<Attr>(working ^ 0x08));
            break;
        case 'L':
            w->text_attr = scr_map_attr(static_cast<Attr>(working ^ 0x80));
            break;
        case 'X':
            w->text_attr = scr_map_attr(scr_reverse_attr(working));
            break;
        case 'C':
            // The row is the window cursor's, which is where the screen
            // cursor will stand: it is brought up to date only at the end of
            // the text, so reading it here would give a stale line.
            if (!win_bad_col(arg[0]))
                w->col = static_cast<std::uint8_t>(first_col(w) + arg[0]);
            break;
        case 'R':
            if (!win_bad_row(arg[0]))
                w->row = static_cast<std::uint8_t>(first_row(w) + arg[0]);
            break;
        case 'D':
            // The count is the byte's value, 1 to 255.
            for (int i = 0; i < arg[1]; ++i)
                put_one(w, arg[0]);
            break;
        case 'E':
            if (arg[0] == 'L') {
                clear_row_from(w, w->row, w->col);
            } else if (arg[0] == 'S') {
                clear_to_end_of_window(w);
            } else if (arg[0] == 'W') {
                scr_fill(first_row(w), first_col(w), last_row(w), last_col(w), win_fill_char, w->attr);
                w->row = static_cast<std::uint8_t>(first_row(w));
                w->col = static_cast<std::uint8_t>(first_col(w));
            }
            break;
        default:
            // Not a code: the Esc is dropped and the byte is an ordinary
            // character, which ends the run.
            in_run = false;
            put_one(w, code);
            continue;
        }
        settle_cursor(w);
    }
}

// Writes a text with every byte as a cell: nothing in it is a control
// character or an escape sequence.
void put_literal(Window* w, const unsigned char* p)
{
    while (*p) {
        if (const std::size_t n = put_run(w, p, true); n > 0) {
            p += n;
            continue;
        }
        put_glyph(w, *p++);
        settle_cursor(w);
    }
}

} // namespace

int win_set_attr(Attr a)
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    win_active->text_attr = scr_map_attr(a);
    return lib_set_status(WIN_OK);
}

int win_putc(std::uint8_t ch)
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    Window* w = win_active;
    if (has_inside(w)) {
        put_one(w, ch);
        show_cursor_at_window_cursor(w);
    }
    return lib_set_status(WIN_OK);
}

int win_puts(const char* text)
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    Window* w = win_active;
    if (text && has_inside(w)) {
        put_text(w, reinterpret_cast<const unsigned char*>(text));
        show_cursor_at_window_cursor(w);
    }
    return lib_set_status(WIN_OK);
}

int win_puts_literal(const char* text)
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    Window* w = win_active;
    if (text && has_inside(w)) {
        put_literal(w, reinterpret_cast<const unsigned char*>(text));
        show_cursor_at_window_cursor(w);
    }
    return lib_set_status(WIN_OK);
}

int win_printf(const char* format, ...)
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    std::array<char, kPrintfBuffer> buffer{};
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    return win_puts(buffer.data());
}

int win_repeat(std::uint8_t ch, int count)
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    lib_set_status(WIN_OK);
    for (int i = 0; i < count; ++i)
        win_putc(ch);
    return lib_status;
}

int win_put_cell(int row, int col, Attr a, std::uint8_t ch)
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    if (win_bad_pos(row, col))
        return lib_set_status(WIN_BAD_POS);
    const Window* w = win_active;
    scr_put_cell(first_row(w) + row, first_col(w) + col, a, ch);
    return lib_set_status(WIN_OK);
}

int win_puts_at(int row, int col, Attr a, const char* text)
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    if (win_bad_pos(row, col))
        return lib_set_status(WIN_BAD_POS);
    if (!text)
        return lib_set_status(WIN_OK);
    const Window* w = win_active;
    const int screen_row = first_row(w) + row;
    const int screen_col = first_col(w) + col;
    const std::size_t room = static_cast<std::size_t>(last_col(w) - screen_col + 1);
    const std::size_t n = std::strlen(text);
    if (n <= room) {
        scr_put_string(screen_row, screen_col, a, text);
        return lib_set_status(WIN_OK);
    }
    for (std::size_t i = 0; i < room; ++i)
        scr_put_cell(screen_row, screen_col + static_cast<int>(i), a, static_cast<std::uint8_t>(text[i]));
    return lib_set_status(WIN_TOO_LONG);
}

int win_clear_eol()
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    const Window* w = win_active;
    if (has_inside(w))
        clear_row_from(w, w->row, w->col);
    return lib_set_status(WIN_OK);
}

int win_clear_eow()
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    const Window* w = win_active;
    if (has_inside(w)) {
        clear_to_end_of_window(w);
        show_cursor_at_window_cursor(w);
    }
    return lib_set_status(WIN_OK);
}

int win_scroll(int lines, int up)
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    const Window* w = win_active;
    if (lines < 0)
        return lib_set_status(WIN_BAD_POS);
    if (has_inside(w)) {
        const int height = last_row(w) - first_row(w) + 1;
        scr_scroll(
            first_row(w), first_col(w), last_row(w), last_col(w), std::min(lines, height), up != 0, w->attr);
    }
    return lib_set_status(WIN_OK);
}

char win_ask_char(const char* allowed, char default_char)
{
    if (win_count == 0) {
        lib_set_status(WIN_NO_WINDOW);
        return 0;
    }
    if (!allowed)
        allowed = "";
    for (;;) {
        std::uint8_t c = upper(static_cast<std::uint8_t>(kb_read_key() & 0xFF));
        if (c == kEsc && lib_esc_enabled) {
            lib_set_status(WIN_ESC);
            return 0;
        }
        bool chosen = false;
        if (c == kReturn && default_char != 0) {
            c = upper(static_cast<std::uint8_t>(default_char));
            chosen = true;
        } else if (c != 0) {
            for (const char* p = allowed; *p && !chosen; ++p)
                chosen = upper(static_cast<std::uint8_t>(*p)) == c;
        }
        if (chosen) {
            win_putc(c);
            lib_set_status(WIN_OK);
            return static_cast<char>(c);
        }
    }
}

int win_gets(char* buffer, int max_len)
{
    if (win_count == 0)
        return lib_set_status(WIN_NO_WINDOW);
    max_len = std::max(max_len, 0);
    int i = 0;
    for (;;) {
        const auto c = static_cast<std::uint8_t>(kb_read_key() & 0xFF);
        if (c == 0)
            continue;
        if (c == kBackspace) {
            if (i > 0) {
                win_putc(kBackspace);
                win_putc(' ');
                win_putc(kBackspace);
                --i;
            }
        } else if (c == kReturn) {
            buffer[i] = '\0';
            return lib_set_status(WIN_OK);
        } else if (c == kEsc) {
            buffer[0] = '\0';
            return lib_set_status(WIN_ESC);
        } else if (i < max_len && c >= 0x20 && c <= 0x7E) {
            buffer[i++] = static_cast<char>(c);
            win_putc(c);
        }
    }
}

void win_output_reset()
{
    win_tab_width = 8;
    lib_esc_enabled = 1;
}
