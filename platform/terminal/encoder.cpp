#include "platform/terminal/encoder.h"

#include "platform/terminal/colors.h"
#include "platform/glyphs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kTooSmallAttr = 0x70; // black on light grey: reverse on a monochrome terminal

bool same_style(const TermStyle& a, const TermStyle& b)
{
    return a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.underline == b.underline
        && a.blink == b.blink && a.reverse == b.reverse && a.invisible == b.invisible;
}

void append_number(std::string& out, int n)
{
    char buf[12];
    const int len = std::snprintf(buf, sizeof buf, "%d", n);
    out.append(buf, static_cast<std::size_t>(len));
}

void move_to(std::string& out, TermView& view, int row, int col)
{
    if (view.row == row && view.col == col)
        return;
    if (view.row == row && view.col >= 0 && view.col < col) {
        out += "\x1b[";
        if (col - view.col > 1)
            append_number(out, col - view.col);
        out += 'C';
    } else {
        out += "\x1b[";
        append_number(out, row + 1);
        out += ';';
        append_number(out, col + 1);
        out += 'H';
    }
    view.row = row;
    view.col = col;
}

// How one byte is drawn in the terminal's character set.
struct Drawn {
    char bytes[4];
    int len;
    bool acs; // in the alternate character set
};

Drawn draw(const TermCaps& caps, std::uint8_t ch)
{
    Drawn d{};
    if (caps.utf8) {
        d.len = glyph_utf8(ch, d.bytes);
        return d;
    }
    const Glyph& g = glyph_table[ch];
    const char alt = g.acs ? caps.acs[static_cast<unsigned char>(g.acs) & 0x7F] : 0;
    // Only a printable byte may stand for a line: a terminal description
    // whose map names a control byte gets the ASCII stand-in instead.
    if (alt >= 0x20 && alt < 0x7F && !caps.enter_acs.empty()) {
        d.bytes[0] = alt;
        d.acs = true;
    } else {
        d.bytes[0] = g.ascii;
    }
    d.len = 1;
    return d;
}

class Writer {
public:
    Writer(const TermCaps& caps, TermView& view, std::string& out)
        : caps_(caps)
        , view_(view)
        , out_(out)
    {
    }

    TermStyle style_of(std::uint8_t attr) const { return color_style(attr, caps_.depth); }

    bool style_in_force(const TermStyle& s) const
    {
        return view_.style_known && same_style(style_of(view_.attr), s);
    }

    void set_style(std::uint8_t attr)
    {
        const TermStyle s = style_of(attr);
        if (!style_in_force(s)) {
            char sgr[48];
            out_.append(sgr, static_cast<std::size_t>(color_sgr(s, caps_.depth, sgr)));
        }
        view_.attr = attr;
        view_.style_known = true;
    }

    // Writes the cell at the cursor, which then stands one column on.
    void put(const Frame& frame, Cell cell)
    {
        const std::uint8_t attr = static_cast<std::uint8_t>(cell >> 8);
        set_style(attr);
        const std::uint8_t ch = style_of(attr).invisible ? ' ' : static_cast<std::uint8_t>(cell & 0xFF);
        const Drawn d = draw(caps_, ch);
        if (d.acs != in_acs_) {
            out_ += d.acs ? caps_.enter_acs : caps_.exit_acs;
            in_acs_ = d.acs;
        }
        out_.append(d.bytes, static_cast<std::size_t>(d.len));
        // At the right margin the terminal holds the cursor in a pending-wrap
        // state that terminals treat differently: the next cell is addressed.
        if (++view_.col >= frame.term_cols)
            view_.row = view_.col = -1;
    }

    // Whether a skipped run of cells can be rewritten as they are in fewer
    // bytes than a cursor movement: same rendition, one byte each.
    bool cheap_to_rewrite(const Frame& frame, int from, int to) const
    {
        for (int i = from; i < to; ++i) {
            const Cell cell = frame.cells[static_cast<std::size_t>(i)];
            const std::uint8_t attr = static_cast<std::uint8_t>(cell >> 8);
            if (!style_in_force(style_of(attr)))
                return false;
            const Drawn d = draw(caps_, static_cast<std::uint8_t>(cell & 0xFF));
            if (d.len != 1 || d.acs != in_acs_)
                return false;
        }
        return true;
    }

    void finish()
    {
        if (in_acs_)
            out_ += caps_.exit_acs;
        in_acs_ = false;
    }

private:
    const TermCaps& caps_;
    TermView& view_;
    std::string& out_;
    bool in_acs_ = false; // every frame ends in the normal character set
};

} // namespace

CursorLook enc_cursor_look(const ScreenBuffer& screen)
{
    if (!screen.cursor_visible())
        return CURSOR_HIDDEN;
    return screen.cursor_block() ? CURSOR_BLOCK : CURSOR_NORMAL;
}

void enc_compose(const ScreenBuffer& screen, int term_rows, int term_cols, Frame& frame)
{
    frame.term_rows = std::max(term_rows, 1);
    frame.term_cols = std::max(term_cols, 1);
    frame.top = enc_top_row(frame.term_rows);
    frame.rows = std::min(frame.term_rows, SCREEN_ROWS - frame.top);
    frame.cols = std::min(frame.term_cols, SCREEN_COLS);
    const auto from = screen.cells.begin() + frame.top * SCREEN_COLS;
    std::copy(from, screen.cells.end(), frame.cells.begin());
    std::fill(frame.cells.end() - frame.top * SCREEN_COLS, frame.cells.end(), Cell{0});
    frame.cursor_row = screen.cursor_row - frame.top;
    frame.cursor_col = screen.cursor_col;
    frame.cursor = enc_cursor_look(screen);
    frame.bell = false;

    if (frame.rows < SCREEN_ROWS - frame.top || frame.cols < SCREEN_COLS) {
        const int row = frame.rows - 1;
        const std::size_t len = std::strlen(ENC_TOO_SMALL);
        for (int col = 0; col < frame.cols; ++col) {
            const std::uint8_t ch
                = static_cast<std::size_t>(col) < len ? static_cast<std::uint8_t>(ENC_TOO_SMALL[col]) : ' ';
            frame.cells[static_cast<std::size_t>(row * SCREEN_COLS + col)]
                = static_cast<Cell>((kTooSmallAttr << 8) | ch);
        }
        // The cursor may stand in the part that is not shown; the notice
        // row is no place for it either.
        if (frame.cursor_row >= row)
            frame.cursor = CURSOR_HIDDEN;
    }
    if (frame.cursor_row < 0 || frame.cursor_row >= frame.rows || frame.cursor_col < 0
        || frame.cursor_col >= frame.cols)
        frame.cursor = CURSOR_HIDDEN;
}

void enc_frame(const TermCaps& caps, TermView& view, const Frame& frame, std::string& out)
{
    const bool repaint = !view.valid;
    if (repaint) {
        // Blank the whole terminal in its default colours, so that a larger
        // terminal shows nothing but the screen in its top-left corner.
        out += TERM_SEQ.sgr_reset;
        out += TERM_SEQ.clear_home;
        view.style_known = false;
        view.row = view.col = 0;
    }
    Writer w(caps, view, out);
    for (int row = 0; row < frame.rows; ++row) {
        for (int col = 0; col < frame.cols; ++col) {
            const std::size_t i = static_cast<std::size_t>(row * SCREEN_COLS + col);
            const Cell cell = frame.cells[i];
            if (!repaint && view.cells[i] == cell)
                continue;
            if (caps.last_cell_scrolls && row == frame.term_rows - 1 && col == frame.term_cols - 1)
                continue;
            const int gap = view.row == row ? col - view.col : -1;
            if (gap > 0 && gap <= 3
                && w.cheap_to_rewrite(frame, static_cast<int>(i) - gap, static_cast<int>(i))) {
                for (int k = gap; k > 0; --k)
                    w.put(frame, frame.cells[i - static_cast<std::size_t>(k)]);
            } else {
                move_to(out, view, row, col);
            }
            w.put(frame, cell);
            view.cells[i] = cell;
        }
    }
    w.finish();

    if (frame.cursor != CURSOR_HIDDEN)
        move_to(out, view, frame.cursor_row, frame.cursor_col);
    if (view.cursor != frame.cursor) {
        switch (frame.cursor) {
        case CURSOR_HIDDEN:
            out += caps.look_hidden;
            break;
        case CURSOR_NORMAL:
            out += caps.look_normal;
            break;
        case CURSOR_BLOCK:
            out += caps.look_block;
            break;
        }
        view.cursor = frame.cursor;
    }
    if (frame.bell)
        out += caps.bell;
    view.valid = true;
}

std::string enc_title_text(const ScreenBuffer& screen, bool utf8)
{
    int first = 0, last = SCREEN_COLS - 1;
    const auto ch
        = [&](int col) { return static_cast<std::uint8_t>(screen.cells[static_cast<std::size_t>(col)]); };
    // Blanks around the title: spaces, NULs and the blank 255, as a PC
    // shows them.
    const auto blank = [&](int col) { return ch(col) == ' ' || ch(col) == 0 || ch(col) == 0xFF; };
    while (first <= last && blank(first))
        ++first;
    while (last >= first && blank(last))
        --last;
    std::string text;
    for (int col = first; col <= last; ++col) {
        if (utf8) {
            char bytes[4];
            text.append(bytes, static_cast<std::size_t>(glyph_utf8(ch(col), bytes)));
        } else {
            text += glyph_table[ch(col)].ascii;
        }
    }
    return text;
}

void enc_title(
    const TermCaps& caps, TermTitle& title, const ScreenBuffer& screen, const Frame& frame, std::string& out)
{
    if (frame.top == 0 || caps.title_begin.empty())
        return;
    const std::string text = enc_title_text(screen, caps.utf8);
    // A screen whose top row is blank (before the program has drawn its
    // screen) has no title to show: the window keeps the one it has.
    if (text.empty() || text == title.shown)
        return;
    if (caps.title_stack && !title.pushed) {
        out += TERM_SEQ.title_push;
        title.pushed = true;
    }
    out += caps.title_begin;
    out += text;
    out += caps.title_end;
    title.shown = text;
}

void enc_title_restore(const TermCaps& caps, TermTitle& title, std::string& out)
{
    if (title.pushed && caps.title_stack)
        out += TERM_SEQ.title_pop;
    title = TermTitle{};
}
