// The window log: lines kept while the terminal's frame is young leave,
// once drawn, exactly what writing each of them leaves: win_puts for the
// program's text, win_puts_literal for the pieces that come from outside.
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winlog.h"
#include "lib/screen/winout.h"
#include "platform/headless/headless.h"
#include "tests/testnames.h"
#include "tests/testscreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Everything a line can change: every cell, the window's cursor and text
// attribute, the screen cursor, and the bells rung.
struct Outcome {
    // One cell per screen position, row after row with 80 to a row, so index 245 is row 3, column
    // 5.
    Screen cells;
    int row, col, text_attr;
    std::pair<int, int> screen_cursor;
    std::string out;
};

// Copies the state as it stands at the call. It reads through win_active, so a window must still
// be open.
Outcome outcome()
{
    return Outcome{snapshot(), win_active->row, win_active->col, win_active->text_attr, screen_cursor(),
        headless_stdout()};
}

// Corners as win_open takes them, both ends included. A drawn border uses one row or column on
// each side: rows 2 to 9 are 8 rows and leave 6 inside.
struct Geometry {
    int top, left, bottom, right, style;
};
// Inside: 6 rows of 20 columns at rows 3 to 8, columns 11 to 30.
constexpr Geometry kBoxed{2, 10, 9, 31, BOX_SINGLE};
// Inside: one row of 20 columns.
constexpr Geometry kOneRow{5, 10, 7, 31, BOX_SINGLE};
// Inside: the whole screen.
constexpr Geometry kWholeScreen{0, 0, 24, 79, BOX_NONE};

// A line of the log: its pieces, program text or literal text.
struct Piece {
    std::string text;
    bool literal;
};
// The string constructors are implicit and make one piece of program text, so a table can mix
// plain strings with braced lists of pieces, and vectors can be filled from strings.
struct LogLine {
    LogLine(const char* coded)
        : pieces{{coded, false}}
    {
    }
    LogLine(std::string coded)
        : pieces{{std::move(coded), false}}
    {
    }
    LogLine(std::initializer_list<Piece> p)
        : pieces(p)
    {
    }
    std::vector<Piece> pieces;
};

// The window's corners are screen coordinates, while start_row and start_col count from 0 at the
// top left of its inside.
struct LogCase {
    const char* name;
    Geometry window;
    int start_row; // window row of the cursor as the lines begin
    int start_col;
    std::vector<LogLine> lines;
    int frame_every; // plat_frame_due is true at every frame_every-th line
};

// googletest finds this by argument-dependent lookup and prints a case by its name instead of its
// raw bytes.
void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

// The line of a group command for record n.
std::string record_line(int n)
{
    // The literals are split because a hex escape takes in every hex digit that follows it: the A
    // after 1b and the D after 1e would otherwise become part of the escape.
    return std::string("\x1b"
                       "A\x1e"
                       "Did:  \x1b"
                       "A\x1f")
        + std::to_string(n) + " name\n";
}
std::vector<LogLine> records(int count)
{
    std::vector<LogLine> lines;
    for (int n = 0; n < count; ++n)
        lines.push_back(record_line(n));
    return lines;
}

// A window whose rows already hold text, so that what scrolls shows.
void open_filled(const Geometry& g)
{
    ASSERT_NE(win_open(g.top, g.left, g.bottom, g.right, g.style, 0x07, 0x17), 0);
    // The inside height: 9 - 2 + 1 - 2 = 6 for kBoxed, and 24 - 0 + 1 = 25 for kWholeScreen, which
    // has no border to subtract.
    const int rows = g.bottom - g.top + 1 - (g.style == BOX_NONE ? 0 : 2);
    // Old rows are in 70h and new text starts in 1Ah, both unlike the window's 17h, so old text,
    // new text and rows blanked by a scroll differ in attribute as well as in characters.
    for (int r = 0; r < rows; ++r)
        win_puts_at(r, 0, 0x70, ("old row " + std::to_string(r)).c_str());
    win_set_attr(0x1A);
}

// Plays one case from a fresh screen and returns what it leaves. With through_log false the pieces
// go straight to win_puts and win_puts_literal; with it true the same pieces go to the log. The
// other steps are shared, so a difference between two outcomes comes from the log.
Outcome run(const LogCase& c, bool through_log)
{
    reset_screen();
    open_filled(c.window);
    win_goto(c.start_row, c.start_col);
    headless_set_frame_every(c.frame_every);
    for (const LogLine& line : c.lines) {
        // The parts hold pointers into the strings of c.lines, which outlive the flush below. The
        // vector of parts itself is gone after each line.
        std::vector<WinLogPart> parts;
        for (const Piece& p : line.pieces)
            parts.push_back(WinLogPart{p.text.c_str(), p.literal});
        // A lone piece of program text takes win_log, anything else win_log_parts, so the table
        // exercises both ways into the log.
        if (through_log && parts.size() == 1 && !parts[0].literal)
            win_log(parts[0].text);
        else if (through_log)
            win_log_parts(parts.data(), parts.size());
        else
            for (const WinLogPart& p : parts)
                p.literal ? win_puts_literal(p.text) : win_puts(p.text);
    }
    // Draws what is still kept before the outcome is read. Cases with frame_every 1000 have far
    // fewer lines than that, so no frame falls due while they are written.
    win_log_flush();
    return outcome();
}

class WinLogSameAsPuts : public ScreenTest, public ::testing::WithParamInterface<LogCase> { };

// The eager run is the reference. Cursor, attribute and output are compared with EXPECT first, so
// they are still reported when a cell differs.
TEST_P(WinLogSameAsPuts, LeavesWhatWinPutsLeaves)
{
    const LogCase& c = GetParam();
    const Outcome eager = run(c, false);
    const Outcome logged = run(c, true);
    EXPECT_EQ(logged.row, eager.row);
    EXPECT_EQ(logged.col, eager.col);
    EXPECT_EQ(logged.text_attr, eager.text_attr);
    EXPECT_EQ(logged.screen_cursor, eager.screen_cursor);
    EXPECT_EQ(logged.out, eager.out);
    // ASSERT ends the test at the first differing cell; EXPECT could report every one of the 2000.
    for (std::size_t at = 0; at < eager.cells.size(); ++at)
        ASSERT_EQ(logged.cells[at], eager.cells[at]) << "row " << at / 80 << " column " << at % 80;
}

// Takes a by value and returns the extended copy, so braced lists can stand as arguments and calls
// can be nested.
std::vector<LogLine> plus(std::vector<LogLine> a, const std::vector<LogLine>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The line of a group command for record n with a name from the file,
// written literally between the program's text and its line break.
LogLine named_line(int n, const std::string& name)
{
    // The line break is a coded piece of its own, since within the literal name it would be drawn
    // as a cell. The adjacent literals are joined before the + applies.
    return LogLine{{"\x1b"
                    "A\x1e"
                    "Did:  \x1b"
                    "A\x1f" + std::to_string(n)
                           + " ",
                       false},
        {name, true}, {"\n", false}};
}
// Names that would move, clear or colour if they were obeyed.
const std::string kHostileNames[] = {
    "wipe\x1b"
    "EW",
    "\x1b"
    "R\x01\x1b"
    "C\x02spoof",
    "rep\x1b"
    "D*\xff",
    "col\x1b"
    "A\x4f",
    "lf\nx",
    "cr\rx",
    "tab\tx",
    "bs\b\bx",
    "bell\ax",
    "lone Esc\x1b",
    "\x01\x02\x1a\x1f\x7f",
};
// The size of the list numbers the lines through all rounds: 11 names in 3 rounds give records 0
// to 32.
std::vector<LogLine> hostile_lines(int rounds)
{
    std::vector<LogLine> lines;
    for (int r = 0; r < rounds; ++r)
        for (const std::string& name : kHostileNames)
            lines.push_back(named_line(static_cast<int>(lines.size()), name));
    return lines;
}

// Must stand after kHostileNames, because objects of one file are initialised in order of
// definition. The counts follow from the boxed inside of 6 by 20: five records from row 0 leave
// the cursor on row 5, and the sixth scrolls once. A record like "Did:  0 name" has 12 characters
// and fits a row; the 30-byte name after the 8 characters of "Did:  1 " makes 38 cells, one full
// row and 18 more.
const LogCase kCases[] = {
    {"names written literally", kBoxed, 0, 0, hostile_lines(1), 1000},
    {"names written literally with frames between", kBoxed, 2, 0, hostile_lines(3), 5},
    {"names written literally over the whole screen", kWholeScreen, 20, 0, hostile_lines(2), 3},
    {"a long literal name wraps", kBoxed, 0, 0, plus({named_line(1, std::string(30, '\x1b'))}, records(7)),
        1000},
    {"an Esc ending a literal piece is not joined to the next piece", kBoxed, 0, 0,
        {LogLine{{"x", false}, {"\x1b", true}, {"A\x4fy\n", false}}, "after\n"}, 1000},
    {"a literal last piece is written at once", kBoxed, 0, 0,
        plus(records(2),
            {LogLine{{"no break ", false},
                 {"\x1b"
                  "EW\n",
                     true}},
                "after\n"}),
        1000},
    {"a coded piece ending in an Esc is written at once", kBoxed, 0, 0,
        plus(records(2), {LogLine{{"cut \x1b", false}, {"name", true}, {"\n", false}}}), 1000},
    {"a line of five pieces is written at once", kBoxed, 0, 0,
        plus(records(3), {LogLine{{"a", false}, {"b", true}, {"c", false}, {"d", true}, {"\n", false}}}),
        1000},

    {"few lines from the top", kBoxed, 0, 0, records(3), 1000},
    {"fills to the last row but one", kBoxed, 0, 0, records(5), 1000},
    {"one line scrolls", kBoxed, 0, 0, records(6), 1000},
    {"many lines from the middle", kBoxed, 2, 0, records(50), 1000},
    {"one line at the bottom", kBoxed, 5, 0, records(1), 1000},
    {"frames come between", kBoxed, 1, 0, records(50), 7},
    {"every line in a frame", kBoxed, 0, 0, records(9), 1},
    {"whole screen", kWholeScreen, 3, 0, records(80), 11},
    {"cursor inside a row", kBoxed, 1, 4, records(8), 1000},
    {"nineteen characters fit twenty wrap", kBoxed, 0, 0,
        {std::string(19, 'a') + "\n", std::string(20, 'b') + "\n", std::string(19, 'c') + "\n",
            std::string(25, 'd') + "\n", "e\n"},
        1000},
    {"a line as wide as the inside takes two rows", kBoxed, 0, 0,
        plus({std::string(20, 'b') + "\n"}, records(10)), 1000},
    {"controls and other escapes", kBoxed, 0, 0,
        plus(records(4),
            {"tab\there\n", "no line break", " ends it\n", "back\bspace\n",
                "\x1b"
                "C\x05"
                "moved\n",
                "\x1b"
                "+plus\n",
                "bell\a\n", "cr\rCR\n",
                "attr as last byte \x1b"
                "A\n",
                "\x1b"
                "A"}),
        1000},
    {"a relative colour code before lines that push it away", kBoxed, 0, 0,
        plus({"\x1b"
              "+plus\n"},
            std::vector<LogLine>(8, "plain\n")),
        1000},
    {"a row move before lines that push it away", kBoxed, 0, 0,
        plus({"\x1b"
              "R\x01"
              "row\n"},
            std::vector<LogLine>(8, "plain\n")),
        1000},
    {"a bell before lines that push it away", kBoxed, 0, 0,
        plus({"bell\a\n"}, std::vector<LogLine>(8, "plain\n")), 1000},
    {"a window one row high", kOneRow, 0, 0, records(3), 1000},
    {"mixed with frames", kBoxed, 3, 0,
        plus(plus(records(20), {std::string(30, 'w') + "\n", "\tx\n"}), records(13)), 4},
    {"attribute carried from a line that scrolled away", kBoxed, 0, 0,
        plus({"\x1b"
              "A\x4e"
              "sets the colour\n"},
            std::vector<LogLine>(12, "plain\n")),
        1000},
};

INSTANTIATE_TEST_SUITE_P(Cases, WinLogSameAsPuts, ::testing::ValuesIn(kCases), NameFromPrint{});

class WinLog : public ScreenTest {
protected:
    // The boxed window, empty, on a terminal whose frames come every
    // frame_every lines.
    static void open_boxed(int frame_every)
    {
        // The rows stay blank here, unlike in open_filled, so blanks where a line belongs mean it
        // has not been drawn.
        ASSERT_NE(
            win_open(kBoxed.top, kBoxed.left, kBoxed.bottom, kBoxed.right, kBoxed.style, 0x07, 0x17), 0);
        headless_set_frame_every(frame_every);
    }
};

// The frame falls due at the third line. That call has to draw the two kept lines along with its
// own, which puts "first" on screen row 3 and "third" on row 5 without a flush.
TEST_F(WinLog, KeepsLinesUntilTheFrameIsDue)
{
    open_boxed(3);
    win_log("first\n");
    win_log("second\n");
    EXPECT_EQ(headless_text(3, 11, 6), "      ") << "drawn before the frame was due";
    win_log("third\n");
    EXPECT_EQ(headless_text(3, 11, 5), "first");
    EXPECT_EQ(headless_text(5, 11, 5), "third");
}

// No frame is due and nothing calls win_log_flush, so the tab line itself has to bring out the
// kept one before it; otherwise the two rows would be swapped. The tab goes from column 1 to
// column 8, which leaves seven blanks after the a.
TEST_F(WinLog, ALineThatCannotWaitGoesAfterTheKeptOnes)
{
    open_boxed(1000);
    win_log("kept\n");
    win_log("a\ttab\n");
    EXPECT_EQ(headless_text(3, 11, 4), "kept");
    EXPECT_EQ(headless_text(4, 11, 12), "a       tab ");
}

// The second window has the same place and size as the first, so a line that survived win_close
// would show in its top row after the flush. All 20 inside columns are read.
TEST_F(WinLog, LinesOfAClosedWindowAreDropped)
{
    open_boxed(1000);
    win_log("gone with its window\n");
    win_close();
    open_boxed(1000);
    win_log_flush();
    EXPECT_EQ(headless_text(3, 11, 20), std::string(20, ' '));
}

} // namespace
