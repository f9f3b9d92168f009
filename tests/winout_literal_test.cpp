// Literal window output: every byte of the text a cell at the cursor, the
// cursor advancing, wrapping and scrolling as for ordinary characters, and
// nothing in the text obeyed (no escape sequence, no control character).
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/headless/headless.h"
#include "tests/testnames.h"
#include "tests/testscreen.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// The inside of the test window: rows 3 to 8, columns 11 to 30.
constexpr int kTop = 3;
// With kTop, the screen position of the inside's first cell. Adding them to a window position
// gives the screen position.
constexpr int kLeft = 11;
constexpr int kRows = 6;
constexpr int kCols = 20;
// Text, border, fill and the old rows' 70h all differ, so a cell's attribute tells which of them
// put it there.
constexpr Attr kText = 0x1E;
constexpr Attr kBorder = 0x07;
constexpr Attr kFill = 0x17; // the window's attribute

// The cursor is in window coordinates. The text is handed over through c_str(), so it must not
// hold a zero byte.
struct LiteralCase {
    const char* what;
    int row, col; // the window cursor as the text begins
    std::string text;
};
void PrintTo(const LiteralCase& c, std::ostream* os) { *os << c.what; }

// Every byte from 1 to 31 and 127.
std::string control_bytes()
{
    // Starts at 1 because a zero would end the text. The 32 bytes fill a row of 20 and 12 cells of
    // the next.
    std::string s;
    for (int b = 1; b < 32; ++b)
        s += static_cast<char>(b);
    return s + '\x7f';
}

// Two cases meet the bottom of the window differently. Eight bytes from (5, 15) fill five cells,
// scroll once and put three more on the new last row, ending at (5, 3). Four high bytes from (4,
// 18) wrap onto row 5 and end at (5, 2) without a scroll.
const LiteralCase kCases[] = {
    {"clear window code", 0, 0,
        "a\x1b"
        "EWb"},
    {"clear line and rest codes", 2, 4,
        "\x1b"
        "EL\x1b"
        "ES"},
    {"row and column moves", 1, 0,
        "\x1b"
        "R\x04\x1b"
        "C\x01"
        "Pack stopped"},
    {"repeat code", 0, 0,
        "\x1b"
        "D*\xff"},
    {"colour codes", 0, 0,
        "\x1b"
        "A\x4f"
        "x\x1b"
        "X\x1b"
        "+\x1b"
        "I"},
    {"line feed return tab backspace bell", 3, 2, "a\nb\rc\td\be\af"},
    {"a lone Esc at the end", 0, 0, "name\x1b"},
    {"every control byte wraps onto the next row", 0, 0, control_bytes()},
    {"from the middle of the last row it scrolls", 5, 15,
        "\n\r\t\b\a\x1b"
        "R\x01"},
    {"high bytes", 4, 18, "\xb3\xdb\xff\x80"},
};

class WinPutsLiteral : public ScreenTest, public ::testing::WithParamInterface<LiteralCase> {
protected:
    static void open_window(int row, int col)
    {
        // win_open takes the corners of the border, one cell outside the inside on each side: 2,
        // 10, 9 and 31.
        ASSERT_NE(win_open(kTop - 1, kLeft - 1, kTop + kRows, kLeft + kCols, BOX_SINGLE, kBorder, kFill), 0);
        for (int r = 0; r < kRows; ++r)
            win_puts_at(r, 0, 0x70, ("old row " + std::to_string(r)).c_str());
        win_set_attr(kText);
        win_goto(row, col);
    }
};

// What the text must leave: a model of the inside, each byte put in the
// next cell, wrapping at the right edge and scrolling at the bottom.
struct Model {
    // kRows rows of kCols cells each, indexed in window coordinates like the cursor below.
    std::vector<std::vector<Cell>> rows;
    int row, col;
};

// Starts from the same old rows that open_window writes, so the two must be changed together, then
// plays the text into them.
Model expected(const LiteralCase& c)
{
    Model m{{}, c.row, c.col};
    for (int r = 0; r < kRows; ++r) {
        std::vector<Cell> cells;
        const std::string old = "old row " + std::to_string(r);
        for (int col = 0; col < kCols; ++col)
            cells.push_back(
                col < static_cast<int>(old.size()) ? cell_of(old[col], 0x70) : cell_of(' ', kFill));
        m.rows.push_back(cells);
    }
    // As unsigned char a high byte stays between 128 and 255; a plain char may be signed and would
    // make it negative.
    for (unsigned char b : c.text) {
        m.rows[m.row][m.col] = cell_of(b, kText);
        // The wrap comes as soon as the last column is filled, so the cursor is within the inside
        // before each byte. One byte at (5, 19) scrolls and leaves the cursor at (5, 0).
        if (++m.col == kCols) {
            m.col = 0;
            if (++m.row == kRows) {
                // The new bottom row is blank in the window's attribute, not in the text
                // attribute.
                m.rows.erase(m.rows.begin());
                m.rows.emplace_back(kCols, cell_of(' ', kFill));
                m.row = kRows - 1;
            }
        }
    }
    return m;
}

TEST_P(WinPutsLiteral, EveryByteIsACellAndNothingIsObeyed)
{
    const LiteralCase& c = GetParam();
    const Model m = expected(c);
    // Each access method starts from a freshly reset screen and must give the same cells.
    for (int method : {VIDEO_DIRECT, VIDEO_SNOWFREE, VIDEO_BIOS}) {
        headless_reset();
        scr_init();
        // Snow is a trait of CGA cards, so the adapter is set before the snow-free method is asked
        // for.
        video.adapter = ADAPTER_CGA;
        ASSERT_EQ(scr_set_method(method), 0);
        open_window(c.row, c.col);
        // Taken after the window is drawn, so border and surroundings are part of what the text
        // must leave alone.
        const Screen before = snapshot();
        EXPECT_EQ(win_puts_literal(c.text.c_str()), 0);
        const Screen after = snapshot();
        for (int r = 0; r < 25; ++r)
            for (int col = 0; col < 80; ++col) {
                const bool inside = r >= kTop && r < kTop + kRows && col >= kLeft && col < kLeft + kCols;
                const Cell want = inside ? m.rows[r - kTop][col - kLeft] : before[r * 80 + col];
                ASSERT_EQ(after[r * 80 + col], want)
                    << "method " << method << " row " << r << " column " << col;
            }
        // The window keeps its cursor in screen coordinates, while the model counts from the
        // inside's corner.
        EXPECT_EQ(win_active->row - kTop, m.row) << method;
        EXPECT_EQ(win_active->col - kLeft, m.col) << method;
        EXPECT_EQ(screen_cursor(), std::make_pair(kTop + m.row, kLeft + m.col)) << method;
        EXPECT_EQ(win_active->text_attr, kText) << "the text attribute stays";
        EXPECT_EQ(headless_stdout(), "") << "a bell in the text is a cell, not a sound";
        win_close();
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, WinPutsLiteral, ::testing::ValuesIn(kCases), NameFromPrint{});

class WinLiteral : public ScreenTest { };

// The return value 4 means no window is open; nothing reaches the screen either.
TEST_F(WinLiteral, WithoutAWindowSaysFour)
{
    EXPECT_EQ(win_puts_literal("x"), 4);
    EXPECT_EQ(headless_row(0), std::string(80, ' '));
}

// The text has 52 characters: two full rows of 20 and 12 on the third. Without control bytes or
// Esc the two routines must agree in cells and cursor.
TEST_F(WinLiteral, PlainTextIsWhatWinPutsWrites)
{
    const char* text = "a plain text long enough to wrap twice in the window";
    ASSERT_NE(win_open(2, 10, 9, 31, BOX_SINGLE, 0x07, 0x17), 0);
    win_set_attr(0x1E);
    win_puts(text);
    const Screen by_puts = snapshot();
    // Read while the first window is still open, as closing it may move the cursor.
    const auto cursor = screen_cursor();
    win_close();
    ASSERT_NE(win_open(2, 10, 9, 31, BOX_SINGLE, 0x07, 0x17), 0);
    win_set_attr(0x1E);
    win_puts_literal(text);
    EXPECT_EQ(snapshot(), by_puts);
    EXPECT_EQ(screen_cursor(), cursor);
}

} // namespace
