// Fuzz target: any cells, cursor places and shapes, and terminal sizes
// through the output encoder and its glyph table, for terminals of every
// colour depth, with and without UTF-8 and the alternate character set.
//
// Input layout: the terminal (bits 0-1 colour depth, bit 2 UTF-8, bit 3 the
// alternate character set switched by SO/SI rather than ESC ( 0, bit 4
// writing the last cell scrolls, bit 5 a line-drawing map taken from the
// input), then commands until the input ends: cell writes, a cursor, a new
// terminal size, and frames sent.
//
// The oracle is a model terminal fed every byte sent: any byte below 0x20 or
// 0x7F must belong to a cursor, rendition or character-set sequence the
// encoder emits (the model knows no other, so a stray ESC, SO or line feed
// is an error), every cell the frame shows must then stand on the model's
// screen as its glyph in its rendition, no character shown may be a C1
// control, and the cursor must stand where the frame puts it.
#include "fuzz/entries.h"
#include "fuzz/support.h"
#include "platform/glyphs.h"
#include "platform/terminal/colors.h"
#include "platform/terminal/encoder.h"
#include "tests/terminal/term_model.h"

#include <array>
#include <memory>
#include <string>

namespace {

void require(bool ok, const char* what) { fuzz_require(ok, "fuzz_encoder", what); }

TermCaps read_caps(FuzzInput& in)
{
    const std::uint8_t t = in.byte();
    static constexpr int kDepths[] = {0, 8, 16, 256};
    TermCaps caps;
    caps.depth = kDepths[t & 3];
    caps.utf8 = (t & 4) != 0;
    if (t & 8) {
        caps.enter_acs = "\x0e";
        caps.exit_acs = "\x0f";
    } else {
        caps.enter_acs = "\x1b(0";
        caps.exit_acs = "\x1b(B";
    }
    caps.last_cell_scrolls = (t & 16) != 0;
    for (const char* p = "+,-.0`afghijklmnopqrstuvwxyz{|}~"; *p; ++p)
        caps.acs[static_cast<unsigned char>(*p)] = *p;
    if (t & 32) {
        // A terminal description may map a line to any byte at all.
        for (const char* p = "jklmnqtuvwx"; *p; ++p)
            caps.acs[static_cast<unsigned char>(*p)] = static_cast<char>(in.byte());
    }
    return caps;
}

// What a cell must look like on the terminal.
struct Shown {
    char32_t ch;
    bool acs;
};

// Every attribute's rendition at the terminal's depth, worked out once a
// run rather than once a cell.
struct Styles {
    std::array<TermStyle, 256> of;
    explicit Styles(int depth)
    {
        for (int a = 0; a < 256; ++a)
            of[static_cast<std::size_t>(a)] = color_style(static_cast<std::uint8_t>(a), depth);
    }
};

Shown expected(const TermCaps& caps, const Styles& styles, Cell cell)
{
    const auto attr = static_cast<std::uint8_t>(cell >> 8);
    const std::uint8_t ch = styles.of[attr].invisible ? ' ' : static_cast<std::uint8_t>(cell & 0xFF);
    const Glyph& g = glyph_table[ch];
    if (caps.utf8)
        return {g.unicode, false};
    const char alt = g.acs ? caps.acs[static_cast<unsigned char>(g.acs)] : 0;
    // Only a printable byte may draw a line; a map that names a control
    // byte gets the ASCII stand-in.
    if (alt >= 0x20 && alt < 0x7F && !caps.enter_acs.empty())
        return {static_cast<unsigned char>(alt), true};
    return {static_cast<unsigned char>(g.ascii), false};
}

bool same_style(const TermStyle& a, const TermStyle& b)
{
    return a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.underline == b.underline
        && a.blink == b.blink && a.reverse == b.reverse;
}

bool printable(char32_t c) { return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0); }

void check_frame(const TermCaps& caps, const Styles& styles, const TermModel& model, const Frame& frame)
{
    require(model.errors().empty(), model.errors().empty() ? "" : model.errors().front().c_str());
    for (int row = 0; row < frame.rows; ++row) {
        for (int col = 0; col < frame.cols; ++col) {
            if (caps.last_cell_scrolls && row == frame.term_rows - 1 && col == frame.term_cols - 1)
                continue;
            const Cell cell = frame.cells[static_cast<std::size_t>(row * SCREEN_COLS + col)];
            const ModelCell& m = model.at(row, col);
            const Shown want = expected(caps, styles, cell);
            require(printable(m.ch), "a control character on the screen");
            require(m.ch == want.ch && m.acs == want.acs, "a cell shows the wrong character");
            require(same_style(m.style, styles.of[cell >> 8]), "a cell shows the wrong rendition");
        }
    }
    if (frame.cursor == CURSOR_HIDDEN) {
        require(!model.cursor_visible(), "the cursor shows");
    } else {
        require(model.cursor_visible(), "the cursor is hidden");
        require(model.row() == frame.cursor_row && model.col() == frame.cursor_col, "the cursor's place");
    }
}

struct Terminal {
    int rows = SCREEN_ROWS;
    int cols = SCREEN_COLS;
    TermView view;
    std::unique_ptr<TermModel> model;
};

// A resize leaves the terminal's cells unknown, but the cursor keeps its
// look: the new model is given the look the old one showed.
void resize(Terminal& t, const TermCaps& caps, int rows, int cols)
{
    t.rows = rows;
    t.cols = cols;
    t.view.valid = false;
    t.model = std::make_unique<TermModel>(rows, cols, caps);
    if (t.view.cursor == CURSOR_HIDDEN)
        t.model->feed(caps.look_hidden);
    else if (t.view.cursor == CURSOR_NORMAL)
        t.model->feed(caps.look_normal);
    else if (t.view.cursor == CURSOR_BLOCK)
        t.model->feed(caps.look_block);
}

} // namespace

int fuzz_encoder(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    const TermCaps caps = read_caps(in);
    const Styles styles(caps.depth);
    ScreenBuffer screen;
    screen.reset();
    Terminal term;
    resize(term, caps, SCREEN_ROWS, SCREEN_COLS);

    std::string out;
    Frame frame;
    bool sent = false;
    while (in.more() || !sent) {
        const std::uint8_t command = in.byte();
        switch (command % 8) {
        case 0: // the next frame
        case 1: {
            enc_compose(screen, term.rows, term.cols, frame);
            out.clear();
            enc_frame(caps, term.view, frame, out);
            term.model->feed(out);
            check_frame(caps, styles, *term.model, frame);
            sent = true;
            break;
        }
        case 2: { // a run of cells from a place
            int at = in.word() % (SCREEN_ROWS * SCREEN_COLS);
            for (int n = in.byte() % 32; n > 0 && at < SCREEN_ROWS * SCREEN_COLS; --n)
                screen.cells[static_cast<std::size_t>(at++)] = in.word();
            sent = false;
            break;
        }
        case 3: // one character everywhere, in one attribute
            screen.cells.fill(in.word());
            sent = false;
            break;
        case 4: { // the cursor: place (a little off the screen too) and shape
            screen.cursor_row = in.byte() % (SCREEN_ROWS + 3) - 1;
            screen.cursor_col = in.byte() % (SCREEN_COLS + 3) - 1;
            const std::uint8_t shape = in.byte();
            screen.shape_start = shape >> 4 & 0x3F;
            screen.shape_end = shape & 0x0F;
            sent = false;
            break;
        }
        case 5: // one cell, as a status item is written
            screen.cells[static_cast<std::size_t>(in.word() % (SCREEN_ROWS * SCREEN_COLS))] = in.word();
            sent = false;
            break;
        case 6: // the terminal is resized: smaller, larger or the same
            resize(term, caps, in.byte() % 40 + 1, in.byte() % 120 + 1);
            sent = false;
            break;
        case 7: // the cursor shape alone, as the editor's insert mode sets it
            screen.shape_start = in.byte() & 0x3F;
            screen.shape_end = in.byte() & 0x1F;
            sent = false;
            break;
        }
    }
    return 0;
}
