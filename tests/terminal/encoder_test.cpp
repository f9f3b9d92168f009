// The output encoder: the byte stream it sends, checked against a model of
// the terminal.
#include "platform/terminal/encoder.h"

#include "platform/terminal/colors.h"
#include "platform/glyphs.h"
#include "term_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The alternate character set as tmux-256color describes it: SO and SI
// switch, every VT100 letter draws itself.
TermCaps acs_caps(int depth)
{
    TermCaps c;
    c.depth = depth;
    c.utf8 = false;
    for (const char* p = "+,-.0`afghijklmnopqrstuvwxyz{|}~"; *p; ++p)
        c.acs[static_cast<unsigned char>(*p)] = *p;
    c.enter_acs = "\x0e";
    c.exit_acs = "\x0f";
    return c;
}

TermCaps utf8_caps(int depth)
{
    TermCaps c;
    c.depth = depth;
    return c;
}

// A terminal without the alternate character set and a locale that is not
// UTF-8: plain ASCII.
TermCaps ascii_caps()
{
    TermCaps c;
    c.depth = 8;
    c.utf8 = false;
    return c;
}

struct Config {
    const char* name;
    TermCaps caps;
};

std::vector<Config> configs()
{
    return {{"utf8-256", utf8_caps(256)}, {"utf8-16", utf8_caps(16)}, {"utf8-8", utf8_caps(8)},
        {"utf8-mono", utf8_caps(0)}, {"acs-8", acs_caps(8)}, {"acs-mono", acs_caps(0)},
        {"ascii", ascii_caps()}};
}

ScreenBuffer blank_screen()
{
    ScreenBuffer s;
    s.reset();
    return s;
}

// Whether the model terminal shows the cell as it should look; what differs
// goes into why.
bool cell_shown(const TermCaps& caps, const TermModel& model, int row, int col, Cell cell, std::string& why)
{
    const std::uint8_t attr = static_cast<std::uint8_t>(cell >> 8);
    const TermStyle style = color_style(attr, caps.depth);
    const std::uint8_t ch = style.invisible ? ' ' : static_cast<std::uint8_t>(cell & 0xFF);
    const Glyph& g = glyph_table[ch];
    const ModelCell& m = model.at(row, col);
    char32_t want = g.unicode;
    bool want_acs = false;
    if (!caps.utf8) {
        const char alt = g.acs ? caps.acs[static_cast<unsigned char>(g.acs)] : 0;
        want_acs = alt != 0;
        want = static_cast<unsigned char>(want_acs ? alt : g.ascii);
    }
    // The model sees a blank where the style is invisible, not the flag.
    const bool same = m.ch == want && m.acs == want_acs && m.style.fg == style.fg && m.style.bg == style.bg
        && m.style.bold == style.bold && m.style.blink == style.blink && m.style.reverse == style.reverse
        && m.style.underline == style.underline;
    if (!same)
        why = "cell " + std::to_string(row) + "," + std::to_string(col) + " byte " + std::to_string(ch)
            + " attribute " + std::to_string(attr) + " shows U+" + std::to_string(static_cast<unsigned>(m.ch))
            + (m.acs ? " (alternate set)" : "");
    return same;
}

void expect_screen(const TermCaps& caps, const TermModel& model, const Frame& frame, const char* name)
{
    ASSERT_TRUE(model.errors().empty()) << name << ": " << model.errors().front();
    for (int r = 0; r < frame.rows; ++r)
        for (int c = 0; c < frame.cols; ++c) {
            std::string why;
            if (!cell_shown(
                    caps, model, r, c, frame.cells[static_cast<std::size_t>(r * SCREEN_COLS + c)], why))
                FAIL() << name << ": " << why;
        }
}

std::string paint(const TermCaps& caps, TermView& view, const ScreenBuffer& s, int rows = SCREEN_ROWS,
    int cols = SCREEN_COLS)
{
    Frame f;
    enc_compose(s, rows, cols, f);
    std::string out;
    enc_frame(caps, view, f, out);
    return out;
}

} // namespace

TEST(Encoder, EveryCodeReachesTheTerminalAsItsGlyphInItsAttribute)
{
    // All 256 codes and all 256 attributes: no byte below 32 and no 127 in
    // the stream except inside the encoder's own sequences, and the terminal
    // ends up showing each code's glyph in its attribute.
    for (const Config& cfg : configs()) {
        ScreenBuffer s = blank_screen();
        TermView view;
        TermModel model(SCREEN_ROWS, SCREEN_COLS, cfg.caps);
        // Eight screens of 2000 cells: every code 62 times, each time in
        // another attribute, and every attribute 62 times.
        for (int pass = 0; pass < 8; ++pass) {
            for (int i = 0; i < SCREEN_ROWS * SCREEN_COLS; ++i) {
                const int n = pass * SCREEN_ROWS * SCREEN_COLS + i;
                s.cells[static_cast<std::size_t>(i)]
                    = static_cast<Cell>(((n / 256 * 7 + n) % 256) << 8 | (n % 256));
            }
            Frame f;
            enc_compose(s, SCREEN_ROWS, SCREEN_COLS, f);
            std::string out;
            enc_frame(cfg.caps, view, f, out);
            model.feed(out);
            expect_screen(cfg.caps, model, f, cfg.name);
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(Encoder, AFileNameHoldingEscapeShowsTheArrowGlyph)
{
    ScreenBuffer s = blank_screen();
    const char name[] = "A\x1b[2JB\x07\x0d\x0a\x08\x7f";
    for (std::size_t i = 0; i < std::strlen(name); ++i)
        s.cells[i] = static_cast<Cell>(0x0700 | static_cast<unsigned char>(name[i]));
    const TermCaps caps = utf8_caps(256);
    TermView view;
    TermModel model(SCREEN_ROWS, SCREEN_COLS, caps);
    const std::string out = paint(caps, view, s);
    model.feed(out);
    EXPECT_TRUE(model.errors().empty());
    EXPECT_EQ(model.at(0, 1).ch, U'\u2190'); // the glyph of 27
    EXPECT_EQ(model.at(0, 6).ch, U'\u2022'); // 7
    EXPECT_EQ(model.at(0, 7).ch, U'\u266A'); // 13
    EXPECT_EQ(model.at(0, 8).ch, U'\u25D9'); // 10
    EXPECT_EQ(model.at(0, 9).ch, U'\u25D8'); // 8
    EXPECT_EQ(model.at(0, 10).ch, U'\u2302'); // 127
    EXPECT_EQ(model.clears(), 1); // only the encoder's own first clear
}

TEST(Encoder, AnAlternateCharacterSetMapNamingControlBytesIsNotUsed)
{
    TermCaps caps = acs_caps(8);
    caps.acs['q'] = '\x1b';
    caps.acs['x'] = '\x7f';
    ScreenBuffer s = blank_screen();
    s.at(0, 0) = 0x07C4; // a horizontal line
    s.at(0, 1) = 0x07B3; // a vertical line
    s.at(0, 2) = 0x07DA; // a corner, which the map draws
    TermView view;
    TermModel model(SCREEN_ROWS, SCREEN_COLS, caps);
    model.feed(paint(caps, view, s));
    ASSERT_TRUE(model.errors().empty()) << model.errors().front();
    EXPECT_EQ(model.at(0, 0).ch, U'-');
    EXPECT_FALSE(model.at(0, 0).acs);
    EXPECT_EQ(model.at(0, 1).ch, U'|');
    EXPECT_EQ(model.at(0, 2).ch, U'l');
    EXPECT_TRUE(model.at(0, 2).acs);
}

TEST(Encoder, ChangesCostBytesInProportionToTheCellsChanged)
{
    for (const Config& cfg : configs()) {
        ScreenBuffer s = blank_screen();
        std::mt19937 rng(7);
        for (Cell& c : s.cells)
            c = static_cast<Cell>(rng() & 0xFFFF);
        TermView view;
        TermModel model(SCREEN_ROWS, SCREEN_COLS, cfg.caps);
        model.feed(paint(cfg.caps, view, s));

        // Nothing changed: nothing sent.
        EXPECT_EQ(paint(cfg.caps, view, s), "") << cfg.name;

        for (int changed : {1, 5, 40, 200}) {
            for (int k = 0; k < changed; ++k)
                s.cells[rng() % s.cells.size()] ^= static_cast<Cell>(1 + rng() % 0xFFFF);
            const std::string out = paint(cfg.caps, view, s);
            model.feed(out);
            // A cell costs at most a cursor move (8 bytes), a rendition
            // (31) and its glyph (3) with character-set switches (2).
            EXPECT_LE(out.size(), static_cast<std::size_t>(changed) * 44) << cfg.name << " " << changed;
            EXPECT_GT(out.size(), 0u);
            Frame f;
            enc_compose(s, SCREEN_ROWS, SCREEN_COLS, f);
            expect_screen(cfg.caps, model, f, cfg.name);
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(Encoder, RewritingAFieldInPlaceSendsOnlyThatField)
{
    const TermCaps caps = utf8_caps(256);
    ScreenBuffer s = blank_screen();
    s.shape_start = 0x30; // cursor hidden
    for (int c = 0; c < SCREEN_COLS; ++c)
        s.at(3, c) = static_cast<Cell>(0x1700 | 'x');
    TermView view;
    paint(caps, view, s);
    for (int c = 20; c < 25; ++c)
        s.at(3, c) = static_cast<Cell>(0x1700 | ('0' + c - 20));
    const std::string out = paint(caps, view, s);
    // One cursor move, the field's rendition (the last cell painted was a
    // blank in 07) and the five characters.
    char sgr[48];
    const std::string rendition(sgr, static_cast<std::size_t>(color_sgr(color_style(0x17, 256), 256, sgr)));
    EXPECT_EQ(out, "\x1b[4;21H" + rendition + "01234");
}

TEST(Encoder, ShortGapsAreRewrittenRatherThanSkipped)
{
    const TermCaps caps = utf8_caps(256);
    ScreenBuffer s = blank_screen();
    s.shape_start = 0x30;
    TermView view;
    paint(caps, view, s);
    s.at(0, 10) = 0x0741;
    s.at(0, 12) = 0x0742;
    s.at(0, 30) = 0x0743;
    const std::string out = paint(caps, view, s);
    EXPECT_EQ(out, "\x1b[1;11HA B\x1b[17CC");
}

TEST(Encoder, AnUnknownViewIsClearedAndPaintedWhole)
{
    const TermCaps caps = utf8_caps(8);
    ScreenBuffer s = blank_screen();
    TermView view;
    TermModel model(SCREEN_ROWS + 5, SCREEN_COLS + 10, caps);
    model.feed(paint(caps, view, s, SCREEN_ROWS + 5, SCREEN_COLS + 10));
    EXPECT_EQ(model.clears(), 1);
    view.valid = false; // as after a resize
    const std::string out = paint(caps, view, s, SCREEN_ROWS + 5, SCREEN_COLS + 10);
    model.feed(out);
    EXPECT_EQ(model.clears(), 2);
    EXPECT_GE(out.size(), static_cast<std::size_t>(SCREEN_ROWS * SCREEN_COLS));
    EXPECT_TRUE(model.errors().empty());
}

// A screen whose every cell tells its row and column apart.
ScreenBuffer lettered_screen()
{
    ScreenBuffer s = blank_screen();
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c)
            s.at(r, c) = static_cast<Cell>(0x1F00 | ('a' + (r + c) % 26));
    return s;
}

TEST(Encoder, ATerminalShowsTheScreenFromTheRowItsSizeAllows)
{
    // 25 rows or more: the whole screen in the top-left corner. 24 rows: all
    // but the title row, the menu bar and its description on the last two.
    // Fewer rows or columns: what fits below the title, and the notice on
    // the last row.
    const TermCaps caps = utf8_caps(256);
    ScreenBuffer s = lettered_screen();
    struct Case {
        int rows, cols;
        int top; // the screen row on the terminal's top row
        bool notice;
    };
    for (Case k : {Case{25, 80, 0, false}, Case{40, 132, 0, false}, Case{24, 80, 1, false},
             Case{24, 132, 1, false}, Case{23, 80, 1, true}, Case{24, 79, 1, true}, Case{25, 60, 0, true},
             Case{20, 80, 1, true}, Case{10, 30, 1, true}, Case{1, 5, 1, true}}) {
        const std::string name = std::to_string(k.rows) + " x " + std::to_string(k.cols);
        Frame f;
        enc_compose(s, k.rows, k.cols, f);
        EXPECT_EQ(f.top, k.top) << name;
        EXPECT_EQ(f.top, enc_top_row(k.rows)) << name;
        EXPECT_EQ(f.rows, std::min(k.rows, SCREEN_ROWS - k.top)) << name;
        EXPECT_EQ(f.cols, std::min(k.cols, SCREEN_COLS)) << name;
        TermView view;
        TermModel model(k.rows, k.cols, caps);
        std::string out;
        enc_frame(caps, view, f, out);
        model.feed(out);
        ASSERT_TRUE(model.errors().empty()) << name << ": " << model.errors().front();
        const int shown = k.notice ? f.rows - 1 : f.rows;
        for (int r = 0; r < shown; ++r)
            for (int c = 0; c < f.cols; ++c)
                ASSERT_EQ(model.at(r, c).ch, static_cast<char32_t>(s.at(r + k.top, c) & 0xFF))
                    << name << ": terminal cell " << r << "," << c;
        std::string last;
        for (int c = 0; c < f.cols; ++c)
            last += static_cast<char>(model.at(f.rows - 1, c).ch);
        const std::string notice(ENC_TOO_SMALL);
        if (k.notice) {
            EXPECT_EQ(last, (notice + std::string(80, ' ')).substr(0, static_cast<std::size_t>(f.cols)))
                << name;
        } else {
            EXPECT_EQ(last.find("Terminal too small"), std::string::npos) << name;
        }
    }
}

TEST(Encoder, TheCursorStandsOnTheTerminalRowOfItsScreenRow)
{
    // At 24 rows screen row r is terminal row r - 1; the title row has no
    // terminal row, so a cursor there is hidden.
    const TermCaps caps = utf8_caps(256);
    ScreenBuffer s = blank_screen();
    struct Case {
        int rows, screen_row;
        int terminal_row; // -1: hidden
    };
    for (Case k : {Case{24, 11, 10}, Case{24, 24, 23}, Case{24, 1, 0}, Case{24, 0, -1}, Case{25, 0, 0},
             Case{25, 24, 24}}) {
        s.cursor_row = k.screen_row;
        s.cursor_col = 17;
        Frame f;
        enc_compose(s, k.rows, SCREEN_COLS, f);
        TermView view;
        TermModel model(k.rows, SCREEN_COLS, caps);
        std::string out;
        enc_frame(caps, view, f, out);
        model.feed(out);
        const std::string name = std::to_string(k.rows) + " rows, screen row " + std::to_string(k.screen_row);
        EXPECT_EQ(model.cursor_visible(), k.terminal_row >= 0) << name;
        if (k.terminal_row >= 0) {
            EXPECT_EQ(model.row(), k.terminal_row) << name;
            EXPECT_EQ(model.col(), 17) << name;
        }
    }
}

TEST(Encoder, AScreenChangeOnTheTitleRowSendsNothingToATerminalWithoutIt)
{
    const TermCaps caps = utf8_caps(256);
    ScreenBuffer s = lettered_screen();
    TermView view;
    TermModel model(24, 80, caps);
    model.feed(paint(caps, view, s, 24, 80));
    s.at(0, 40) = 0x4E58;
    EXPECT_EQ(paint(caps, view, s, 24, 80), "");
    s.at(24, 0) = 0x4E58; // the description line: the terminal's last row
    model.feed(paint(caps, view, s, 24, 80));
    EXPECT_EQ(model.at(23, 0).ch, U'X');
    EXPECT_TRUE(model.errors().empty());
}

TEST(Encoder, NoCellIsChangedForAMousePointer)
{
    // The terminal shows its own pointer: the frame is the screen as written.
    ScreenBuffer s = blank_screen();
    s.at(12, 40) = 0x9E41;
    Frame f;
    enc_compose(s, SCREEN_ROWS, SCREEN_COLS, f);
    EXPECT_EQ(f.cells, s.cells);
}

TEST(Encoder, CursorAppearanceIsSentOnlyWhenItChanges)
{
    const TermCaps caps = utf8_caps(256);
    ScreenBuffer s = blank_screen();
    TermView view;
    TermModel model(SCREEN_ROWS, SCREEN_COLS, caps);
    struct Step {
        int start, end;
        bool visible;
        int shape;
    };
    s.cursor_row = 2;
    s.cursor_col = 9;
    for (Step st : {Step{6, 7, true, 3}, Step{0x30, 0, false, 3}, Step{1, 7, true, 1}, Step{6, 7, true, 3}}) {
        s.shape_start = st.start;
        s.shape_end = st.end;
        model.feed(paint(caps, view, s));
        EXPECT_EQ(model.cursor_visible(), st.visible);
        if (st.visible) {
            EXPECT_EQ(model.cursor_shape(), st.shape);
            EXPECT_EQ(model.row(), 2);
            EXPECT_EQ(model.col(), 9);
        }
        EXPECT_EQ(paint(caps, view, s), "");
    }
    // A cursor outside the part of the screen shown is hidden.
    Frame f;
    s.shape_start = 6;
    s.cursor_row = 22;
    enc_compose(s, 20, 80, f);
    EXPECT_EQ(f.cursor, CURSOR_HIDDEN);
}

TEST(Encoder, TheBottomRightCellIsLeftAloneWhereWritingItScrolls)
{
    TermCaps caps = utf8_caps(8);
    caps.last_cell_scrolls = true;
    ScreenBuffer s = blank_screen();
    s.at(24, 79) = 0x0758;
    s.at(24, 78) = 0x0759;
    TermView view;
    TermModel model(SCREEN_ROWS, SCREEN_COLS, caps);
    model.feed(paint(caps, view, s));
    EXPECT_EQ(model.at(24, 78).ch, U'Y');
    EXPECT_EQ(model.at(24, 79).ch, U' ');
    // On a larger terminal the screen's corner is not the terminal's.
    TermView big;
    TermModel model2(30, 100, caps);
    model2.feed(paint(caps, big, s, 30, 100));
    EXPECT_EQ(model2.at(24, 79).ch, U'X');
}

// ---------------------------------------------------------------------------
// The bell

TEST(Encoder, TheBellGoesOutOnceAtTheEndOfItsFrame)
{
    // The frame is one string, written to the terminal in one write: the
    // bell comes after every cell of the picture that shows the refusal,
    // with nothing after it, whether cells changed or not.
    const TermCaps caps = utf8_caps(256);
    ScreenBuffer s = blank_screen();
    TermView view;
    TermModel model(SCREEN_ROWS, SCREEN_COLS, caps);
    model.expect_bells();
    model.feed(paint(caps, view, s));
    EXPECT_EQ(model.bells(), 0);
    struct Case {
        const char* what;
        bool change;
    };
    for (Case c : {Case{"with a change", true}, Case{"with no change", false}}) {
        if (c.change)
            std::memcpy(&s.at(1, 14), "\x45\x1E\x6F\x1E\x66\x1E", 6); // "Eof" in yellow on blue
        Frame f;
        enc_compose(s, SCREEN_ROWS, SCREEN_COLS, f);
        f.bell = true;
        std::string out;
        enc_frame(caps, view, f, out);
        ASSERT_FALSE(out.empty()) << c.what;
        EXPECT_EQ(out.back(), '\a') << c.what;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1) << c.what;
        if (c.change) {
            EXPECT_LT(out.find("Eof"), out.find('\a')) << c.what;
        } else {
            EXPECT_EQ(out, "\a") << c.what;
        }
        const int before = model.bells();
        model.feed(out);
        EXPECT_EQ(model.bells(), before + 1) << c.what;
        EXPECT_TRUE(model.errors().empty()) << c.what;
    }
    EXPECT_EQ(model.at(1, 14).ch, U'E');
    // A frame without the bell has none.
    Frame f;
    enc_compose(s, SCREEN_ROWS, SCREEN_COLS, f);
    EXPECT_FALSE(f.bell);
    s.at(5, 5) = 0x1E41;
    enc_compose(s, SCREEN_ROWS, SCREEN_COLS, f);
    std::string out;
    enc_frame(caps, view, f, out);
    EXPECT_EQ(out.find('\a'), std::string::npos);
}

TEST(Encoder, TheBellIsTheTerminalsOwn)
{
    TermCaps caps = utf8_caps(8);
    caps.bell = "\x1b[?5h\x1b[?5l"; // a visual bell, as some entries give
    ScreenBuffer s = blank_screen();
    TermView view;
    paint(caps, view, s);
    Frame f;
    enc_compose(s, SCREEN_ROWS, SCREEN_COLS, f);
    f.bell = true;
    std::string out;
    enc_frame(caps, view, f, out);
    EXPECT_EQ(out, caps.bell);
}

// ---------------------------------------------------------------------------
// The window title

namespace {

ScreenBuffer titled_screen(const char* title)
{
    ScreenBuffer s = blank_screen();
    for (int c = 0; c < SCREEN_COLS; ++c)
        s.at(0, c) = 0x4D20;
    const int at = (SCREEN_COLS - static_cast<int>(std::strlen(title))) / 2;
    for (int i = 0; title[i]; ++i)
        s.at(0, at + i) = static_cast<Cell>(0x4D00 | static_cast<std::uint8_t>(title[i]));
    return s;
}

TermCaps title_caps(const char* begin, const char* end, bool stack)
{
    TermCaps c = utf8_caps(256);
    c.title_begin = begin;
    c.title_end = end;
    c.title_stack = stack;
    return c;
}

// What the title sequences send for the screen on a terminal of rows.
std::string title_out(const TermCaps& caps, TermTitle& title, const ScreenBuffer& s, int rows)
{
    Frame f;
    enc_compose(s, rows, SCREEN_COLS, f);
    std::string out;
    enc_title(caps, title, s, f, out);
    return out;
}

} // namespace

TEST(Encoder, TheTitleRowGoesToTheWindowTitleWhereTheTerminalLeavesItOut)
{
    const std::string push = TERM_SEQ.title_push, pop = TERM_SEQ.title_pop;
    struct Case {
        const char* what;
        TermCaps caps;
        std::string first; // sent by the first frame at 24 rows
        std::string back; // sent when the terminal is given back
    };
    const std::vector<Case> cases = {
        {"xterm, with its title stack", title_caps(TERM_SEQ.title_begin, TERM_SEQ.title_end, true),
            push + "\x1b]0;ZOLT 1.22\x1b\\", pop},
        {"tmux's status line, with its stack", title_caps("\x1b]0;", "\a", true), push + "\x1b]0;ZOLT 1.22\a",
            pop},
        {"a status line without a stack", title_caps("\x1b]2;", "\a", false), "\x1b]2;ZOLT 1.22\a", ""},
        {"no title at all", utf8_caps(256), "", ""},
    };
    for (const Case& c : cases) {
        TermTitle title;
        ScreenBuffer s = titled_screen("ZOLT 1.22");
        // 25 rows show the title row: the window's title is left alone.
        EXPECT_EQ(title_out(c.caps, title, s, 25), "") << c.what;
        EXPECT_EQ(title_out(c.caps, title, s, 24), c.first) << c.what;
        // Sent once; a new text is sent again, with nothing pushed twice.
        EXPECT_EQ(title_out(c.caps, title, s, 24), "") << c.what;
        s = titled_screen("ZOLT 2");
        const std::string again = title_out(c.caps, title, s, 23);
        if (!c.first.empty()) {
            EXPECT_EQ(again, c.caps.title_begin + "ZOLT 2" + c.caps.title_end) << c.what;
        } else {
            EXPECT_EQ(again, "") << c.what;
        }
        // Before the screen is drawn its top row is blank: no title yet.
        TermTitle fresh;
        EXPECT_EQ(title_out(c.caps, fresh, blank_screen(), 24), "") << c.what;
        std::string out;
        enc_title_restore(c.caps, title, out);
        EXPECT_EQ(out, c.back) << c.what;
        EXPECT_FALSE(title.pushed) << c.what;
        // Given back twice, the stack is popped once.
        out.clear();
        enc_title_restore(c.caps, title, out);
        EXPECT_EQ(out, "") << c.what;
        // Taken again, the title is set again.
        s = titled_screen("ZOLT 1.22");
        EXPECT_EQ(title_out(c.caps, title, s, 24), c.first) << c.what;
    }
}

TEST(Encoder, TheTitleTextIsTheRowsGlyphsWithoutControlBytes)
{
    // The title row holds code page 437 bytes like any other: an ESC or a
    // BEL there must not end the title sequence or act on the terminal.
    ScreenBuffer s = titled_screen("A\x1b"
                                   "B\x07"
                                   "C\x82");
    EXPECT_EQ(enc_title_text(s, true), "A\u2190B\u2022C\u00e9");
    EXPECT_EQ(enc_title_text(s, false),
        std::string("A") + glyph_table[0x1B].ascii + "B" + glyph_table[0x07].ascii + "C"
            + glyph_table[0x82].ascii);
    for (char ch : enc_title_text(s, false))
        EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F);
    EXPECT_EQ(enc_title_text(blank_screen(), true), "");
}
