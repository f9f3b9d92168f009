// Window output: teletype rules (wrap, scroll, control characters), escape
// sequences, writing at a position, clearing and scrolling.
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/headless/headless.h"
#include "tests/testscreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class WinOut : public ScreenTest {
protected:
    // A bordered window whose inside is rows 3 to 8 and columns 11 to 30
    // (6 rows of 20 columns).
    static void open_test_window()
    {
        // The text attribute 1Eh differs from the window's 17h, so the tests can tell written
        // cells and text-attribute clears from rows blanked by a scroll.
        ASSERT_NE(win_open(2, 10, 9, 31, BOX_SINGLE, 0x07, 0x17), 0);
        ASSERT_EQ(win_set_attr(0x1E), 0);
    }

    // The window cursor in window coordinates, checked against the screen
    // cursor that every output operation leaves on it.
    static std::pair<int, int> where()
    {
        // win_active holds screen coordinates, hence the subtraction of 3 and 11. The checks are
        // EXPECT because ASSERT cannot be used in a function that returns a value.
        int r = 0, c = 0;
        headless_cursor(r, c);
        EXPECT_EQ(r, win_active->row);
        EXPECT_EQ(c, win_active->col);
        return {win_active->row - 3, win_active->col - 11};
    }

    // The text of a window row.
    static std::string line(int row) { return headless_text(3 + row, 11, 20); }
};

} // namespace

// Codes 11, 12 and 27 have no control meaning in win_putc: each takes a cell and moves the cursor
// on by one. Sequences after Esc belong to win_puts.
TEST_F(WinOut, PutcWritesInTheTextAttributeAndAdvances)
{
    open_test_window();
    EXPECT_EQ(win_putc('A'), 0);
    EXPECT_EQ(win_putc(27), 0); // written as a character here
    EXPECT_EQ(headless_cell(3, 11), cell_of('A', 0x1E));
    EXPECT_EQ(headless_cell(3, 12), cell_of(27, 0x1E));
    EXPECT_EQ(where(), std::make_pair(0, 2));
    for (std::uint8_t c : {11, 12})
        win_putc(c);
    EXPECT_EQ(headless_cell(3, 13), cell_of(11, 0x1E));
    EXPECT_EQ(headless_cell(3, 14), cell_of(12, 0x1E));
}

// The wrap happens with the twentieth character, not with the one after it, so the cursor is
// already at (1, 0). On the last row the same wrap scrolls: the letters move up to row 4 and the
// digits on row 0 are lost.
TEST_F(WinOut, AFullLineWrapsAndTheLastLineScrolls)
{
    open_test_window();
    win_puts("12345678901234567890");
    EXPECT_EQ(where(), std::make_pair(1, 0));
    win_goto(5, 0);
    win_puts("abcdefghijklmnopqrst");
    EXPECT_EQ(where(), std::make_pair(5, 0));
    EXPECT_EQ(line(4), "abcdefghijklmnopqrst");
    EXPECT_EQ(line(5), std::string(20, ' '));
    EXPECT_EQ(headless_attr(8, 11), 0x17) << "new lines take the window attribute";
    EXPECT_EQ(line(0), std::string(20, ' ')) << "the first line scrolled away";
    EXPECT_EQ(headless_cell(9, 11), cell_of(0xC4, 0x07)) << "the border stays";
    EXPECT_EQ(headless_cell(2, 11), cell_of(0xC4, 0x07));
}

// A line feed goes to column 0 of the next row, a carriage return to column 0 of the same row
// without erasing, so X replaces just the d. On the last row the line feed scrolls and brings row
// 1 up to row 0.
TEST_F(WinOut, LineFeedAndCarriageReturn)
{
    open_test_window();
    win_puts("abc\ndef");
    EXPECT_EQ(where(), std::make_pair(1, 3));
    EXPECT_EQ(line(1).substr(0, 3), "def");
    win_puts("\rX");
    EXPECT_EQ(line(1).substr(0, 3), "Xef");
    EXPECT_EQ(where(), std::make_pair(1, 1));
    win_goto(5, 7);
    win_putc('\n');
    EXPECT_EQ(where(), std::make_pair(5, 0));
    EXPECT_EQ(line(0).substr(0, 3), "Xef") << "scrolled up one line";
}

// A tab moves to the next multiple of the width: 13 goes to 16. From 16 the next stop is 24, past
// the 20 columns, so the cursor goes to the start of the next row.
TEST_F(WinOut, TabStops)
{
    open_test_window();
    const std::pair<int, std::pair<int, int>> cases[]
        = {{0, {0, 8}}, {7, {0, 8}}, {8, {0, 16}}, {13, {0, 16}}, {16, {1, 0}}, {19, {1, 0}}};
    for (auto [col, expected] : cases) {
        win_goto(0, col);
        win_putc('\t');
        EXPECT_EQ(where(), expected) << "tab from " << col;
    }
    // With stops every 4 columns, column 5 goes to 8.
    win_tab_width = 4;
    win_goto(2, 5);
    win_puts("\t");
    EXPECT_EQ(where(), std::make_pair(2, 8));
    win_tab_width = 250; // a stop far past the screen still wraps to the next line
    win_puts("\t");
    EXPECT_EQ(where(), std::make_pair(3, 0));
}

// At column 0 a backspace steps to the last column of the row above; on row 0 there is none, so it
// goes to column 19 of the same row. It moves the cursor without touching cells.
TEST_F(WinOut, BackspaceRules)
{
    open_test_window();
    const std::pair<std::pair<int, int>, std::pair<int, int>> cases[]
        = {{{3, 0}, {2, 19}}, {{0, 0}, {0, 19}}, {{2, 5}, {2, 4}}, {{5, 0}, {4, 19}}};
    win_puts("keep");
    for (auto [from, to] : cases) {
        win_goto(from.first, from.second);
        win_putc('\b');
        EXPECT_EQ(where(), to);
    }
    EXPECT_EQ(line(0).substr(0, 4), "keep") << "nothing erased";
}

TEST_F(WinOut, BellSoundsWithoutMoving)
{
    open_test_window();
    win_goto(1, 2);
    win_puts("\a");
    EXPECT_EQ(headless_beeps(), 1);
    EXPECT_EQ(where(), std::make_pair(1, 2));
    EXPECT_EQ(line(1), std::string(20, ' '));
}

// The attribute set by Esc A outlasts the call and applies to later win_putc output. The literal
// is split because the b would be read as another hex digit of 4F.
TEST_F(WinOut, AttributeEscapeStaysForLaterOutput)
{
    open_test_window();
    win_puts("a\033A\x4F"
             "b");
    EXPECT_EQ(headless_attr(3, 11), 0x1E);
    EXPECT_EQ(headless_attr(3, 12), 0x4F);
    EXPECT_EQ(win_active->text_attr, 0x4F);
    win_putc('c');
    EXPECT_EQ(headless_attr(3, 13), 0x4F);
    // With map_mono set, the attribute is mapped before it is stored: 1Eh becomes 0Fh both in
    // text_attr and in the cell.
    video.map_mono = 1;
    win_printf("\033A%cd", 0x1E);
    EXPECT_EQ(win_active->text_attr, 0x0F);
    EXPECT_EQ(headless_attr(3, 14), 0x0F);
}

TEST_F(WinOut, AttributeCodes)
{
    struct Case {
        const char* text;
        Attr start;
        Attr result;
    };
    const Case cases[] = {
        {"\033+", 0x1E, 0x1F}, {"\033-", 0x1E, 0x1D}, {"\033A\x70", 0x1E, 0x70}, {"\033B\x40", 0x9E, 0xCE},
        {"\033B\xC5", 0x1E, 0x4E}, // only the background bits of the argument
        {"\033F\x02", 0x9E, 0x9A}, {"\033F\x0C", 0x1E, 0x1C}, // only foreground 0 to 7, intensity kept
        {"\033I", 0x1E, 0x16}, {"\033I", 0x16, 0x1E}, {"\033L", 0x1E, 0x9E}, {"\033X", 0x1E, 0x69},
        {"\033X", 0x9E, 0xE9},
        // Within one run the codes start from the attribute the run began
        // with, changed only by + and -.
        {"\033A\x70\033I", 0x1E, 0x16}, {"\033I\033L", 0x1E, 0x9E}, {"\033+\033+\033I", 0x10, 0x1A},
        {"\033I\033+", 0x1E, 0x1F},
        // A character between the sequences starts a new run.
        {"\033A\x70x\033I", 0x1E, 0x78}, {"\033I\nx\033L", 0x1E, 0x96},
        {"\033I\033Q\033L", 0x1E, 0x96}, // a byte after Esc that is no code is a character
    };
    // Each case gets a window of its own, so no attribute carries over. The message skips the
    // leading Esc.
    for (const Case& c : cases) {
        open_test_window();
        win_set_attr(c.start);
        EXPECT_EQ(win_puts(c.text), 0);
        EXPECT_EQ(win_active->text_attr, c.result) << std::hex << int(c.start) << " " << c.text + 1;
        win_close();
    }
}

// The Esc before an unknown code is dropped and the Q is written. An Esc at the end of the text
// takes no cell, so the cursor stops right after the z.
TEST_F(WinOut, EscapeWithoutACodeAndAtTheEnd)
{
    open_test_window();
    win_puts("\033Q");
    EXPECT_EQ(line(0).substr(0, 2), "Q ");
    win_puts("z\033");
    EXPECT_EQ(line(0).substr(0, 3), "Qz ");
    EXPECT_EQ(where(), std::make_pair(0, 2));
}

// Esc R and Esc C take one byte each, a row or column counted from 0 in the window.
TEST_F(WinOut, CursorEscapes)
{
    open_test_window();
    win_puts("\033R\x05\033C\x01");
    EXPECT_EQ(where(), std::make_pair(5, 1));
    // The 0Ah is the argument column 10 here, not a line feed. The c goes to column 10 of the row
    // the text is on, and the cursor stops at 11.
    win_puts("ab\033C\x0A"
             "c");
    EXPECT_EQ(line(5).substr(0, 12), " ab       c ");
    EXPECT_EQ(where(), std::make_pair(5, 11));
    // Outside the window they leave the cursor; the text goes on.
    EXPECT_EQ(win_puts("\033R\x06\033C\x14x"), 0);
    EXPECT_EQ(where(), std::make_pair(5, 12));
    // The row of a column move is the one the output has reached.
    win_goto(0, 0);
    win_puts("first\n\033C\x03"
             "second");
    EXPECT_EQ(line(1).substr(0, 9), "   second");
    // A row move keeps the column: "second" ended at column 9, so X goes to (4, 9).
    win_puts("\033R\x04"
             "X");
    EXPECT_EQ(where(), std::make_pair(4, 10));
}

// Esc D takes a character and a count. Esc E takes a letter: L clears to the end of the line, S to
// the end of the window, W the whole window.
TEST_F(WinOut, RepeatAndClearEscapes)
{
    open_test_window();
    win_puts("\033D*\x05");
    EXPECT_EQ(line(0).substr(0, 6), "***** ");
    EXPECT_EQ(where(), std::make_pair(0, 5));
    // From column 5 the first 15 dashes fill row 0 and the other 10 go to row 1.
    win_puts("\033D-\x19"); // 25 dashes wrap onto the next line
    EXPECT_EQ(line(0).substr(5), std::string(15, '-'));
    EXPECT_EQ(line(1).substr(0, 11), "---------- ");
    EXPECT_EQ(where(), std::make_pair(1, 10));
    win_goto(0, 0);
    win_puts("\033A\x2F\033EL");
    EXPECT_EQ(line(0), std::string(20, ' '));
    EXPECT_EQ(headless_attr(3, 30), 0x2F) << "cleared in the text attribute";
    EXPECT_EQ(where(), std::make_pair(0, 0));
    win_puts("\033R\x03\033C\x02"
             "abc\033ES");
    EXPECT_EQ(line(3).substr(0, 5), "  abc");
    EXPECT_EQ(line(3).substr(5), std::string(15, ' '));
    EXPECT_EQ(line(1).substr(0, 11), "---------- ") << "lines above are not cleared by S";
    // Moves away from the top left, so that the return to (0, 0) by the whole-window clear can be
    // seen.
    win_goto(5, 19);
    EXPECT_EQ(headless_attr(8, 11), 0x2F);
    win_puts("\033EW");
    EXPECT_EQ(where(), std::make_pair(0, 0));
    EXPECT_EQ(headless_attr(4, 15), 0x17) << "whole-window clear uses the window attribute";
    // An unknown letter after Esc E is swallowed with the sequence, and the text after it is
    // written.
    win_puts("\033EZok");
    EXPECT_EQ(line(0).substr(0, 3), "ok ");
}

// A zero given to %c ends the formatted text right after the A, so "Hello" is not reached; zero
// therefore cannot be passed as an argument this way. The cut sequence changes neither cells,
// attribute nor cursor, and the call still returns 0.
TEST_F(WinOut, OutputStopsAtAMissingArgument)
{
    open_test_window();
    const Screen before = snapshot();
    EXPECT_EQ(win_printf("\033A%cHello", 0), 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(win_active->text_attr, 0x1E);
    EXPECT_EQ(win_puts("\033D*"), 0);
    EXPECT_EQ(win_puts("\033R"), 0);
    EXPECT_EQ(win_puts("\033E"), 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(where(), std::make_pair(0, 0));
}

// The window covers the screen without a border, so window and screen coordinates are the same
// here.
TEST_F(WinOut, PrintfFormatsAndCutsLongTexts)
{
    ASSERT_NE(win_open(0, 0, 24, 79, BOX_NONE, 0x07, 0x07), 0);
    win_printf("%s=%5d|%-3u|%c", "n", 42, 7u, 'z');
    EXPECT_EQ(headless_text(0, 0, 14), "n=   42|7  |z ");
    win_goto(2, 0);
    const std::string longer(300, 'x');
    // The text is cut without an error. Starting at row 2, rows 2 to 4 take 240 characters and row
    // 5 the remaining 15.
    EXPECT_EQ(win_printf("%s", longer.c_str()), 0);
    // 255 characters: three lines of 80 and 15 more.
    EXPECT_EQ(headless_row(4), std::string(80, 'x'));
    EXPECT_EQ(headless_text(5, 0, 16), std::string(15, 'x') + " ");
    EXPECT_EQ(headless_row(6), std::string(80, ' '));
    int r = 0, c = 0;
    headless_cursor(r, c);
    EXPECT_EQ(r, 5);
    EXPECT_EQ(c, 15);
}

// A count of 0 is accepted: it returns 0 and moves nothing.
TEST_F(WinOut, RepeatWritesTheCharacterCountTimes)
{
    open_test_window();
    EXPECT_EQ(win_repeat('=', 4), 0);
    EXPECT_EQ(line(0).substr(0, 5), "==== ");
    EXPECT_EQ(win_repeat('=', 0), 0);
    EXPECT_EQ(where(), std::make_pair(0, 4));
}

// Five characters from column 15 end exactly at column 19. A sixth is cut off, the first five are
// still written, and 8 is returned; the border at screen column 31 stays. A starting position
// outside the inside returns 5 and writes nothing.
TEST_F(WinOut, WritingAtAPositionLeavesCursorAndAttribute)
{
    open_test_window();
    win_goto(1, 1);
    EXPECT_EQ(win_put_cell(2, 3, 0x4F, '#'), 0);
    EXPECT_EQ(headless_cell(5, 14), cell_of('#', 0x4F));
    EXPECT_EQ(win_puts_at(3, 15, 0x2A, "12345"), 0);
    EXPECT_EQ(headless_text(6, 26, 5), "12345");
    EXPECT_EQ(win_puts_at(4, 15, 0x2A, "123456"), 8);
    EXPECT_EQ(headless_text(7, 26, 6), std::string("12345") + static_cast<char>(0xB3));
    EXPECT_EQ(headless_attr(7, 30), 0x2A);
    const Screen before = snapshot();
    EXPECT_EQ(win_put_cell(6, 0, 0x4F, '#'), 5);
    EXPECT_EQ(win_put_cell(0, 20, 0x4F, '#'), 5);
    EXPECT_EQ(win_puts_at(0, -1, 0x4F, "x"), 5);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(where(), std::make_pair(1, 1));
    EXPECT_EQ(win_active->text_attr, 0x1E);
}

// Both clears begin at the cursor's own cell and use the text attribute, unlike a scroll.
// win_clear_eow takes the rest of row 3 and all of rows 4 and 5, and stops at the border.
TEST_F(WinOut, ClearToEndOfLineAndWindowKeepTheCursor)
{
    open_test_window();
    for (int r = 0; r < 6; ++r)
        win_puts_at(r, 0, 0x17, "abcdefghijklmnopqrst");
    win_set_attr(0x2F);
    win_goto(2, 5);
    EXPECT_EQ(win_clear_eol(), 0);
    EXPECT_EQ(line(2), "abcde" + std::string(15, ' '));
    EXPECT_EQ(headless_attr(5, 16), 0x2F);
    EXPECT_EQ(where(), std::make_pair(2, 5));
    win_goto(3, 10);
    EXPECT_EQ(win_clear_eow(), 0);
    EXPECT_EQ(line(3), "abcdefghij" + std::string(10, ' '));
    EXPECT_EQ(line(4), std::string(20, ' '));
    EXPECT_EQ(line(5), std::string(20, ' '));
    EXPECT_EQ(line(1), "abcdefghijklmnopqrst");
    EXPECT_EQ(where(), std::make_pair(3, 10));
    EXPECT_EQ(headless_cell(9, 20), cell_of(0xC4, 0x07));
}

// where compares the screen cursor with the window's, so a clear that left the hardware cursor at
// the end of the cleared part would fail here.
TEST_F(WinOut, ClearingInTheBiosMethodKeepsTheCursorToo)
{
    ASSERT_EQ(scr_set_method(VIDEO_BIOS), 0);
    open_test_window();
    win_puts("hello\nworld");
    EXPECT_EQ(line(0).substr(0, 5), "hello");
    EXPECT_EQ(where(), std::make_pair(1, 5));
    win_goto(0, 2);
    win_clear_eow();
    EXPECT_EQ(line(0), "he" + std::string(18, ' '));
    EXPECT_EQ(where(), std::make_pair(0, 2));
    win_clear_eol();
    EXPECT_EQ(where(), std::make_pair(0, 2));
}

// The second argument of win_scroll is 1 for up and 0 for down. Up by one leaves rows b to f and a
// blank; down by two then puts b on row 2. New rows take the window's attribute, and the cursor
// stays.
TEST_F(WinOut, ScrollingTheInside)
{
    open_test_window();
    for (int r = 0; r < 6; ++r)
        win_puts_at(r, 0, 0x1E, std::string(20, static_cast<char>('a' + r)).c_str());
    win_goto(2, 2);
    EXPECT_EQ(win_scroll(1, 1), 0);
    EXPECT_EQ(line(0), std::string(20, 'b'));
    EXPECT_EQ(line(4), std::string(20, 'f'));
    EXPECT_EQ(line(5), std::string(20, ' '));
    EXPECT_EQ(headless_attr(8, 20), 0x17);
    EXPECT_EQ(win_scroll(2, 0), 0);
    EXPECT_EQ(line(0), std::string(20, ' '));
    EXPECT_EQ(line(2), std::string(20, 'b'));
    EXPECT_EQ(where(), std::make_pair(2, 2));
    EXPECT_EQ(headless_cell(2, 11), cell_of(0xC4, 0x07));
    EXPECT_EQ(headless_cell(9, 11), cell_of(0xC4, 0x07));
    // A count of 0, or one above the 6 rows, blanks the whole inside. Text is written before each
    // call, because the first pass has already left the window blank for the second.
    for (int count : {7, 0}) {
        win_puts_at(1, 0, 0x1E, "not blank");
        EXPECT_EQ(win_scroll(count, 1), 0);
        for (int r = 0; r < 6; ++r)
            EXPECT_EQ(line(r), std::string(20, ' ')) << count;
    }
    EXPECT_EQ(win_scroll(-1, 1), 5);
}

// No window is opened, so each call must return 4 without touching the screen, and win_gets must
// leave the buffer alone.
TEST_F(WinOut, OperationsWithoutAWindowSayFour)
{
    char buffer[4] = "abc";
    EXPECT_EQ(win_set_attr(0x07), 4);
    EXPECT_EQ(win_putc('x'), 4);
    EXPECT_EQ(win_puts("x"), 4);
    EXPECT_EQ(win_printf("%d", 1), 4);
    EXPECT_EQ(win_repeat('x', 3), 4);
    EXPECT_EQ(win_put_cell(0, 0, 0x07, 'x'), 4);
    EXPECT_EQ(win_puts_at(0, 0, 0x07, "x"), 4);
    EXPECT_EQ(win_clear_eol(), 4);
    EXPECT_EQ(win_clear_eow(), 4);
    EXPECT_EQ(win_scroll(1, 1), 4);
    EXPECT_EQ(win_gets(buffer, 3), 4);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(headless_row(0), std::string(80, ' '));
}

// Code n goes to row (n - 1) / 64, column (n - 1) % 64: code 200 is at row 3, column 7. Control
// codes and Esc take a cell each in win_puts_at. Zero is left out because it ends the text.
TEST_F(WinOut, EveryCharacterCodeThroughPutsAt)
{
    ASSERT_NE(win_open(0, 0, 24, 79, BOX_NONE, 0x07, 0x07), 0);
    for (int row = 0; row < 4; ++row) {
        char text[65] = {};
        int n = 0;
        // Rows hold 64 codes, the last one 63, since 256 does not fit a byte. The 65th byte of
        // text stays zero as the terminator.
        for (int code = row * 64 + 1; code <= std::min(255, row * 64 + 64); ++code)
            text[n++] = static_cast<char>(code);
        ASSERT_EQ(win_puts_at(row, 0, 0x1F, text), 0);
    }
    for (int code = 1; code <= 255; ++code) {
        const int i = code - 1;
        EXPECT_EQ(headless_cell(i / 64, i % 64), cell_of(static_cast<std::uint8_t>(code), 0x1F)) << code;
    }
}

// The text mixes a line feed, a tab, backspaces and escapes. After the move to (4, 2), three #
// signs and 24 more characters wrap once and end at (5, 9).
TEST_F(WinOut, SameResultInEveryMethod)
{
    const char* text = "Line one\n\033A\x4Ftwo\tand\b\b\bX\033R\x04\033C\x02"
                       "\033D#\x03 end of a long line here";
    std::vector<Screen> results;
    const int methods[] = {VIDEO_DIRECT, VIDEO_SNOWFREE, VIDEO_BIOS};
    for (int method : methods) {
        // The reset gives each method the same starting screen, so the snapshots can be compared
        // whole.
        headless_reset();
        scr_init();
        video.adapter = ADAPTER_CGA;
        ASSERT_EQ(scr_set_method(method), 0);
        open_test_window();
        win_puts(text);
        results.push_back(snapshot());
        EXPECT_EQ(where(), std::make_pair(5, 9)) << method;
        win_close();
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

// The texts hold no Esc, the byte the two routines treat differently: win_putc draws it and
// win_puts obeys it.
TEST_F(WinOut, PutsWritesWhatPutcWritesCharacterByCharacter)
{
    // Texts that fill a row exactly, wrap in the middle of a word, run over
    // several rows and scroll, mixed with control characters, from columns
    // inside the row.
    const struct {
        // Window coordinates. Starting at (5, 19), the x fills the corner and scrolls, and the
        // line feed after it scrolls again. The 55 characters from (5, 0) scroll twice and leave
        // 15 on the last row.
        int row, col;
        const char* text;
    } cases[] = {
        {0, 0, "12345678901234567890"},
        {0, 5, "wraps in the middle of this line"},
        {4, 18, "abc"},
        {5, 0, "the last line scrolls up once and then once more, twice"},
        {2, 3, "tab\tand\rreturn\nfeed\bback\x07"},
        {5, 19, "x\ny"},
        {1, 0, "\xB3\xDB\xFF\x01\x7F high and low bytes"},
    };
    for (const auto& c : cases) {
        headless_reset();
        scr_init();
        open_test_window();
        win_goto(c.row, c.col);
        // The cast keeps high bytes such as B3h between 128 and 255 where char is signed.
        for (const char* p = c.text; *p; ++p)
            win_putc(static_cast<std::uint8_t>(*p));
        // Cells and cursor are both read before the window closes, as where needs win_active.
        const Screen by_char = snapshot();
        const auto cursor_by_char = where();
        win_close();

        // Starts the second pass from the same blank screen, so no cell from the first can hide a
        // difference.
        headless_reset();
        scr_init();
        open_test_window();
        win_goto(c.row, c.col);
        win_puts(c.text);
        EXPECT_EQ(snapshot(), by_char) << c.text;
        EXPECT_EQ(where(), cursor_by_char) << c.text;
        win_close();
    }
}
