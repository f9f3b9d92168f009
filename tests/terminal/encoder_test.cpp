// The output encoder: the byte stream it sends, checked against a model of
// the terminal.
#include "platform/terminal/encoder.h"

#include "platform/terminal/colors.h"
#include "platform/terminal/glyphs.h"
#include "term_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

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

TEST(Encoder, ASmallTerminalShowsWhatFitsAndSaysSoOnItsLastRow)
{
    const TermCaps caps = utf8_caps(256);
    ScreenBuffer s = blank_screen();
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c)
            s.at(r, c) = static_cast<Cell>(0x1F00 | ('a' + (r + c) % 26));
    struct Case {
        int rows, cols;
    };
    for (Case k : {Case{20, 80}, Case{25, 60}, Case{10, 30}, Case{1, 5}}) {
        Frame f;
        enc_compose(s, k.rows, k.cols, f);
        EXPECT_EQ(f.rows, k.rows);
        EXPECT_EQ(f.cols, k.cols);
        TermView view;
        TermModel model(k.rows, k.cols, caps);
        std::string out;
        enc_frame(caps, view, f, out);
        model.feed(out);
        ASSERT_TRUE(model.errors().empty()) << model.errors().front();
        std::string last;
        for (int c = 0; c < k.cols; ++c)
            last += static_cast<char>(model.at(k.rows - 1, c).ch);
        const std::string notice(ENC_TOO_SMALL);
        EXPECT_EQ(last, (notice + std::string(80, ' ')).substr(0, static_cast<std::size_t>(k.cols)));
        if (k.rows > 1) {
            EXPECT_EQ(model.at(0, 0).ch, U'a');
        }
    }
    Frame f;
    enc_compose(s, 40, 132, f);
    EXPECT_EQ(f.rows, SCREEN_ROWS);
    EXPECT_EQ(f.cols, SCREEN_COLS);
    EXPECT_EQ(f.cells[24 * 80], s.at(24, 0)); // no notice on a larger terminal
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
