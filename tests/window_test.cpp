// The window stack: handles, statuses, borders and titles, shadows, and the
// cell exchange that raises a lower window, checked against a picture of the
// stack painted independently from each window's own look.
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/headless/headless.h"
#include "tests/testscreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A cell at row r and column c sits at index r * kCols + c in a Screen and in the platform's cell
// array. Several tests also write the last row 24 and the last column 79 as literals, so a change
// of size reaches beyond these two constants.
constexpr int kRows = 25;
constexpr int kCols = 80;

// A background in which neighbouring cells differ (no blink bits).
void paint_pattern()
{
    // Characters run from '0' through 75 codes and attributes from 1 to 120, which is below 0x80,
    // so no cell blinks. The cell one row down is 80 further on, which moves the character by 5,
    // so a picture restored one row or one column off still shows up as a difference.
    Cell* cells = plat_screen_cells();
    for (int i = 0; i < kRows * kCols; ++i)
        cells[i] = cell_of(static_cast<std::uint8_t>('0' + i % 75), static_cast<Attr>(1 + (i * 7) % 120));
}

// Where the first difference between two screens lies, for messages.
std::string first_difference(const Screen& got, const Screen& want)
{
    // The length of the first screen sets the loop, so the second must be at least as long. The
    // index is turned back into a position: 165 is reported as (2,5).
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i]) {
            char text[96];
            std::snprintf(
                text, sizeof text, "(%zu,%zu): got %04X, want %04X", i / kCols, i % kCols, got[i], want[i]);
            return text;
        }
    return "none";
}

// What the test knows of one window: its rectangle, its look as it showed
// while on top, and its shadow.
struct Model {
    // The handle is what win_activate takes. The model keeps no pointer to the library's window
    // record, so the expected picture depends on nothing the library may change later.
    int handle;
    int top, left, bottom, right;
    // The cells are copied from the screen before a shadow is added or another window opened, so
    // the look holds neither.
    Screen look; // the cells of the rectangle, row by row
    bool shadow = false;
    Attr shadow_attr = 0;
};

// The screen the stack should show: the background, then each window from the
// bottom up, each followed by its shadow, which keeps the characters it falls
// on and their blink and gives them its attribute.
Screen paint(const Screen& background, const std::vector<const Model*>& bottom_up)
{
    // Painting on a copy from the bottom up settles overlaps by order alone: a later window
    // overwrites what lies under it, and a shadow falls on what is already painted but never on a
    // window painted after it.
    Screen s = background;
    for (const Model* m : bottom_up) {
        const int width = m->right - m->left + 1;
        for (int r = m->top; r <= m->bottom; ++r)
            for (int c = m->left; c <= m->right; ++c)
                s[r * kCols + c] = m->look[(r - m->top) * width + (c - m->left)];
        if (!m->shadow)
            continue;
        // The column must be tested as well as the row, since column 80 of one row would otherwise
        // index column 0 of the next. The new attribute replaces the old one instead of mixing
        // with it, so where two shadows meet the upper one shows. Only the blink bit survives:
        // shadow 0x08 over a blinking cell gives 0x88.
        auto darken = [&](int r, int c) {
            if (r < 0 || r >= kRows || c < 0 || c >= kCols)
                return;
            Cell& cell = s[r * kCols + c];
            cell = cell_of(static_cast<std::uint8_t>(cell & 0xFF),
                static_cast<Attr>(m->shadow_attr | ((cell >> 8) & 0x80)));
        };
        // The right-hand part starts one row below the window's top and the lower part two columns
        // in from its left. For a window from (3,10) to (8,20) that is columns 21 and 22 in rows 4
        // to 8, then columns 12 to 22 in row 9. The corner belongs to the lower part.
        for (int r = m->top + 1; r <= m->bottom; ++r) {
            darken(r, m->right + 1);
            darken(r, m->right + 2);
        }
        for (int c = m->left + 2; c <= m->right + 2; ++c)
            darken(m->bottom + 1, c);
    }
    return s;
}

// Opens a window, writes a few distinctive texts in it and records its look.
Model open_window(int top, int left, int bottom, int right, int style, Attr attr, const char* text)
{
    Model m{};
    m.top = top;
    m.left = left;
    m.bottom = bottom;
    m.right = right;
    // Flipping bit 0x08 gives the border another intensity than the inside, 0x17 around 0x1F for
    // instance, so a border cell put back in place of an inside cell is noticed.
    m.handle = win_open(top, left, bottom, right, style, static_cast<Attr>(attr ^ 0x08), attr);
    // A fatal assertion cannot be used in a function that returns a value, so after a failed open
    // the helper still goes on and returns a model with handle 0.
    EXPECT_NE(m.handle, 0) << "status " << lib_status;
    for (int i = 0; i < 40; ++i)
        win_puts(text);
    // The new window is on top and uncovered at this moment, so its cells can be read straight
    // from the screen. Read any later, the look could include cells of a window or shadow above
    // it.
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            m.look.push_back(headless_cell(r, c));
    return m;
}

void add_shadow(Model& m, Attr a)
{
    // win_shadow works on the active window, so the model passed in must be that of the window on
    // top. The model changes only once the call has succeeded. A failure here leaves just this
    // helper, and the calling test runs on.
    ASSERT_EQ(win_shadow(a), 0);
    m.shadow = true;
    m.shadow_attr = a;
}

class WindowTest : public ScreenTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, so that whatever it allocates is part of the starting
        // figure and is not taken for window memory.
        ScreenTest::SetUp();
        heap_before = lib_heap_used();
    }
    void TearDown() override
    {
        // Several tests end with windows still open. The base tear-down therefore has to run
        // before the heap is compared, or their memory would count as left over.
        ScreenTest::TearDown();
        EXPECT_EQ(lib_heap_used(), heap_before) << "window memory left over";
    }
    std::size_t heap_before = 0;
};

// The hook is a plain function without a context argument, so its calls are collected at namespace
// scope. The list outlives a test, and each test that installs the hook clears it first.
std::vector<std::uint16_t> help_calls;
void record_help(std::uint16_t category) { help_calls.push_back(category); }

} // namespace

TEST_F(WindowTest, HandlesCountUpAndAreNeverReused)
{
    EXPECT_EQ(win_open(0, 0, 5, 10, BOX_SINGLE, 0x07, 0x07), 1);
    EXPECT_EQ(win_close(), 0);
    EXPECT_EQ(win_open(0, 0, 5, 10, BOX_SINGLE, 0x07, 0x07), 2);
    EXPECT_EQ(win_open(2, 2, 8, 20, BOX_DOUBLE, 0x07, 0x07), 3);
    EXPECT_EQ(win_count, 2);
    // The count of open windows and the last handle given out part ways here: two windows are
    // open, but the handle is 3 because the closed window used up 1.
    EXPECT_EQ(win_last_handle, 3);
    EXPECT_EQ(win_handle(), 3);
    EXPECT_EQ(lib_status, 0);
    ASSERT_NE(win_find(2), nullptr);
    EXPECT_EQ(win_find(2)->handle, 2);
    // The list runs from the bottom to the top through next and back down through prev, with
    // win_active at the upper end.
    EXPECT_EQ(win_find(2)->next, win_active);
    EXPECT_EQ(win_active->prev, win_find(2));
    EXPECT_EQ(win_find(1), nullptr);
    EXPECT_EQ(win_close_all(), 0);
    EXPECT_EQ(win_count, 0);
    EXPECT_EQ(win_active, nullptr);
    // With no window open the query answers 0, which is no valid handle, and leaves status 4
    // behind.
    EXPECT_EQ(win_handle(), 0);
    EXPECT_EQ(lib_status, 4);
}

TEST_F(WindowTest, OpenRefusesBadStylesSizesAndPlaces)
{
    struct Case {
        int top, left, bottom, right, style;
        std::int16_t status;
    };
    // A style outside 0 to 5 gives status 9, and a bad rectangle gives 5. The limits are tried one
    // step beyond the edge: row 25 and column 80 are the first ones off the screen. A border needs
    // at least two rows and two columns, while a borderless window fails only when it is upside
    // down or off the screen.
    const Case cases[] = {
        {0, 0, 5, 5, 6, 9},
        {0, 0, 5, 5, -1, 9},
        {3, 0, 3, 10, BOX_SINGLE, 5}, // one row with a border
        {0, 4, 5, 4, BOX_DOUBLE, 5}, // one column with a border
        {4, 0, 3, 10, BOX_NONE, 5}, // upside down
        {20, 0, 25, 10, BOX_SINGLE, 5},
        {0, 70, 5, 80, BOX_SINGLE, 5},
        {-1, 0, 5, 10, BOX_SINGLE, 5},
        {0, -3, 5, 10, BOX_NONE, 5},
    };
    paint_pattern();
    const Screen before = snapshot();
    for (const Case& c : cases) {
        // Clearing the status first keeps the value left by the previous case from passing for
        // this one.
        lib_status = 0;
        EXPECT_EQ(win_open(c.top, c.left, c.bottom, c.right, c.style, 0x07, 0x07), 0);
        EXPECT_EQ(lib_status, c.status) << c.top << "," << c.left << "," << c.bottom << "," << c.right;
    }
    EXPECT_EQ(win_count, 0);
    // A refused open uses up no handle, takes no memory and touches no cell.
    EXPECT_EQ(win_last_handle, 0);
    EXPECT_EQ(lib_heap_used(), heap_before);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowTest, SmallestWindowsAreAccepted)
{
    EXPECT_NE(win_open(3, 3, 3, 3, BOX_NONE, 0x07, 0x1F), 0); // one cell, no border
    EXPECT_EQ(headless_cell(3, 3), cell_of(' ', 0x1F));
    // Rows 5 and 6 are both border, which leaves zero inside rows, so even window row 0 is out of
    // range. The open still succeeds.
    const int h = win_open(5, 5, 6, 20, BOX_SINGLE, 0x07, 0x07); // two rows: no inside
    EXPECT_NE(h, 0);
    EXPECT_EQ(lib_status, 0);
    EXPECT_TRUE(win_bad_row(0));
    EXPECT_EQ(headless_cell(5, 5), cell_of(0xDA, 0x07));
    EXPECT_EQ(headless_cell(6, 20), cell_of(0xD9, 0x07));
    // Output into a window without an inside writes nothing.
    const Screen before = snapshot();
    EXPECT_EQ(win_puts("text\n"), 0);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowTest, OpenWithoutMemoryLeavesNothingBehind)
{
    paint_pattern();
    const Screen before = snapshot();
    // The two rounds fail the open at different allocations. In either case it must give back what
    // it had already obtained, and it must not have drawn or linked anything by then.
    for (int skip = 0; skip < 2; ++skip) {
        lib_fail_allocations(1, skip);
        EXPECT_EQ(win_open(2, 2, 10, 30, BOX_SINGLE, 0x07, 0x07), 0);
        EXPECT_EQ(lib_status, 2);
        EXPECT_EQ(win_count, 0);
        EXPECT_EQ(win_active, nullptr);
        EXPECT_EQ(lib_heap_used(), heap_before);
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(WindowTest, OpenDrawsBorderAndFillAndSetsTheRecord)
{
    // The border attribute comes before the inside attribute in the argument list. The two differ
    // here so that swapping them would be seen in both the record and the cells.
    ASSERT_EQ(win_open(2, 10, 8, 30, BOX_DOUBLE, 0x4E, 0x1F), 1);
    const Window* w = win_active;
    EXPECT_EQ(w->top, 2);
    EXPECT_EQ(w->left, 10);
    EXPECT_EQ(w->bottom, 8);
    EXPECT_EQ(w->right, 30);
    EXPECT_EQ(w->border, 1);
    EXPECT_EQ(w->attr, 0x1F);
    EXPECT_EQ(w->text_attr, 0x1F);
    EXPECT_EQ(w->border_attr, 0x4E);
    // The record keeps the cursor in screen coordinates, not window coordinates: inside a border
    // the home position is top + 1 and left + 1, here (3,11).
    EXPECT_EQ(w->row, 3);
    EXPECT_EQ(w->col, 11);
    EXPECT_EQ(w->title, nullptr);
    EXPECT_EQ(w->form, nullptr);
    EXPECT_EQ(w->shadow, nullptr);
    EXPECT_EQ(w->help, 0);
    EXPECT_EQ(screen_cursor(), std::make_pair(3, 11));
    EXPECT_EQ(headless_cell(2, 10), cell_of(0xC9, 0x4E));
    EXPECT_EQ(headless_cell(2, 20), cell_of(0xCD, 0x4E));
    EXPECT_EQ(headless_cell(5, 30), cell_of(0xBA, 0x4E));
    EXPECT_EQ(headless_cell(8, 30), cell_of(0xBC, 0x4E));
    EXPECT_EQ(headless_cell(5, 20), cell_of(' ', 0x1F));
    // Column 31 is the first one right of the window and must keep the blank cell it had.
    EXPECT_EQ(headless_cell(5, 31), cell_of(' ', 0x07));
}

TEST_F(WindowTest, AttributesAreMappedOnMonochromeScreens)
{
    video.map_mono = 1;
    ASSERT_NE(win_open(2, 10, 8, 30, BOX_SINGLE, 0x2E, 0x1E), 0);
    // The mapping happens before the attributes are stored, so the record holds the same mapped
    // values as the screen: 0x1E became 0x0F and 0x2E became 0x70.
    EXPECT_EQ(win_active->attr, 0x0F);
    EXPECT_EQ(win_active->border_attr, 0x70);
    EXPECT_EQ(headless_attr(5, 20), 0x0F);
    EXPECT_EQ(headless_attr(2, 10), 0x70);
}

TEST_F(WindowTest, FillCharacterFillsNewWindows)
{
    win_fill_char = 0xB0;
    ASSERT_NE(win_open(0, 0, 24, 79, BOX_NONE, 0x17, 0x17), 0);
    // The fill character is a global read when a window opens, so it is set back at once to keep
    // it from filling windows opened later.
    win_fill_char = ' ';
    EXPECT_EQ(headless_cell(0, 0), cell_of(0xB0, 0x17));
    EXPECT_EQ(headless_cell(24, 79), cell_of(0xB0, 0x17));
}

TEST_F(WindowTest, CloseRestoresCellsCursorAndHelp)
{
    paint_pattern();
    const Screen before = snapshot();
    help_calls.clear();
    win_help_hook = record_help;
    ASSERT_NE(win_open(1, 1, 10, 40, BOX_SINGLE, 0x07, 0x17), 0);
    win_active->help = 33;
    // Window position (2,5) in a bordered window at (1,1) is screen position (4,7), the place the
    // cursor must return to when this window is active again.
    win_goto(2, 5);
    const Screen first = snapshot();
    ASSERT_NE(win_open(5, 20, 15, 60, BOX_DOUBLE, 0x07, 0x27), 0);
    ASSERT_NE(win_open(12, 50, 20, 75, BOX_NONE, 0x07, 0x37), 0); // a window without help
    // Closing makes the window below active and calls the help hook only if that window has a
    // category. The middle one has 0, so nothing is recorded until the next close uncovers the
    // first window with 33.
    EXPECT_EQ(win_close(), 0);
    EXPECT_TRUE(help_calls.empty()) << "the middle window has no category";
    EXPECT_EQ(win_close(), 0);
    EXPECT_EQ(snapshot(), first);
    EXPECT_EQ(screen_cursor(), std::make_pair(4, 7));
    EXPECT_EQ(help_calls, std::vector<std::uint16_t>{33});
    EXPECT_EQ(win_close(), 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(win_close(), 4);
    EXPECT_EQ(win_close_all(), 4);
}

TEST_F(WindowTest, NoBorderMeansWindowRowZeroIsTheTopRow)
{
    ASSERT_NE(win_open(4, 6, 10, 20, BOX_NONE, 0x07, 0x1F), 0);
    EXPECT_EQ(win_active->border, 0);
    EXPECT_EQ(screen_cursor(), std::make_pair(4, 6));
    EXPECT_EQ(win_put_cell(0, 0, 0x1F, 'x'), 0);
    EXPECT_EQ(headless_cell(4, 6), cell_of('x', 0x1F));
    // Without a border the whole rectangle is usable: rows 0 to 6 and columns 0 to 14, so (6,14)
    // is the last cell and row 7 is refused.
    EXPECT_EQ(win_goto(6, 14), 0);
    EXPECT_EQ(win_goto(7, 0), 5);
    const Screen before = snapshot();
    // A title on a borderless window is kept in the record but not drawn, as there is no border to
    // hold it. Text meant for the border itself is refused with status 10.
    EXPECT_EQ(win_title("Title", TITLE_CENTER, 0x70), 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_STREQ(win_active->title, "Title");
    EXPECT_EQ(win_active->title_pos, TITLE_CENTER);
    EXPECT_EQ(win_active->title_attr, 0x70);
    EXPECT_EQ(win_border_text("x", 0, 1, 0x07), 10);
}

TEST_F(WindowTest, TitlePlacement)
{
    struct Case {
        int left, right;
        const char* title;
        int placement;
        int column;
        const char* shown;
    };
    // The gap is the number of border cells between the corners less the title's length. Centring
    // puts half of it, rounded down, on the left: 78 - 8 = 70 gives column 0 + 1 + 35 = 36. Left
    // and right placement leave one border cell next to the corner if the gap is 3 or more, and
    // otherwise touch the corner. An unknown placement such as 7 acts like right.
    const Case cases[] = {
        {0, 79, "[ Help ]", TITLE_CENTER, 36, "[ Help ]"},
        {0, 79, "[ Help ]", TITLE_LEFT, 2, "[ Help ]"},
        {0, 79, "[ Help ]", TITLE_RIGHT, 70, "[ Help ]"},
        {0, 79, "[ Help ]", 7, 70, "[ Help ]"},
        // Ten border cells between the corners.
        {10, 21, "1234567", TITLE_LEFT, 12, "1234567"},
        {10, 21, "12345678", TITLE_LEFT, 11, "12345678"},
        {10, 21, "12345678", TITLE_CENTER, 12, "12345678"},
        {10, 21, "123456789", TITLE_CENTER, 11, "123456789"},
        {10, 21, "1234567", TITLE_RIGHT, 13, "1234567"}, // gap 3, less one
        {10, 21, "12345678", TITLE_RIGHT, 13, "12345678"}, // gap 2 kept
        {10, 21, "1234567890", TITLE_RIGHT, 11, "1234567890"},
        // Too long: cut to the border between the corners.
        {10, 21, "1234567890AB", TITLE_RIGHT, 11, "1234567890"},
        {10, 21, "1234567890AB", TITLE_CENTER, 11, "1234567890"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(win_open(3, c.left, 8, c.right, BOX_SINGLE, 0x07, 0x07), 0);
        ASSERT_EQ(win_title(c.title, c.placement, 0x4F), 0);
        const int n = static_cast<int>(std::strlen(c.shown));
        EXPECT_EQ(headless_text(3, c.column, n), c.shown) << c.title << " placed " << c.placement;
        EXPECT_EQ(headless_attr(3, c.column), 0x4F);
        // The cells on both sides of the title must still be border: a corner where the title
        // touches it, a plain line elsewhere. This catches a title drawn one cell too long or too
        // far over.
        EXPECT_EQ(headless_cell(3, c.column - 1) & 0xFF, c.column - 1 == c.left ? 0xDA : 0xC4);
        EXPECT_EQ(headless_cell(3, c.right), cell_of(0xBF, 0x07)) << "corner kept";
        EXPECT_EQ(headless_cell(3, c.column + n) & 0xFF, c.column + n == c.right ? 0xBF : 0xC4);
        win_close();
    }
}

TEST_F(WindowTest, TitleReplacedAndRemovedRedrawsTheBorder)
{
    ASSERT_NE(win_open(3, 0, 8, 79, BOX_DOUBLE, 0x07, 0x07), 0);
    const std::string plain = headless_row(3);
    ASSERT_EQ(win_title("A long first title", TITLE_LEFT, 0x70), 0);
    ASSERT_EQ(win_title("Short", TITLE_LEFT, 0x70), 0);
    std::string expected = plain;
    // The second title is shorter than the first, so the row matches only if the border was
    // redrawn beneath it. Otherwise the tail of the long title would remain after column 6.
    expected.replace(2, 5, "Short");
    EXPECT_EQ(headless_row(3), expected);
    EXPECT_STREQ(win_active->title, "Short");
    ASSERT_EQ(win_title(nullptr, TITLE_LEFT, 0x70), 0);
    EXPECT_EQ(headless_row(3), plain);
    EXPECT_EQ(win_active->title, nullptr);
    // Titling moves no cursor.
    win_goto(2, 3);
    win_title("X", TITLE_CENTER, 0x70);
    EXPECT_EQ(screen_cursor(), std::make_pair(6, 4));
}

TEST_F(WindowTest, TitleWithoutMemoryKeepsTheOldFields)
{
    ASSERT_NE(win_open(3, 0, 8, 40, BOX_SINGLE, 0x07, 0x07), 0);
    ASSERT_EQ(win_title("Old", TITLE_LEFT, 0x70), 0);
    // The failing copy must leave the old title in force together with its placement and
    // attribute, so the old text may be released only once the new one has been obtained.
    lib_fail_allocations(1);
    EXPECT_EQ(win_title("New", TITLE_RIGHT, 0x1F), 2);
    EXPECT_STREQ(win_active->title, "Old");
    EXPECT_EQ(win_active->title_pos, TITLE_LEFT);
    EXPECT_EQ(win_active->title_attr, 0x70);
}

TEST_F(WindowTest, BorderText)
{
    ASSERT_NE(win_open(3, 10, 8, 30, BOX_SINGLE, 0x07, 0x07), 0);
    win_goto(1, 1);
    // The second argument picks the edge, 0 for the top and 1 for the bottom. The column counts
    // from the corner itself, not from the inside, so 2 lands on screen column 10 + 2 = 12.
    EXPECT_EQ(win_border_text("F1 Help", 1, 2, 0x1E), 0);
    EXPECT_EQ(headless_text(8, 12, 7), "F1 Help");
    EXPECT_EQ(headless_attr(8, 12), 0x1E);
    EXPECT_EQ(win_border_text("Top", 0, 5, 0x1E), 0);
    EXPECT_EQ(headless_text(3, 15, 3), "Top");
    // Four characters from column 17 cover screen columns 27 to 30, the last being the corner. A
    // fifth would leave the window and is refused whole with status 8, not cut as a title would
    // be.
    EXPECT_EQ(win_border_text("Edge", 0, 17, 0x1E), 0); // reaches the corner
    EXPECT_EQ(headless_text(3, 27, 4), "Edge");
    const Screen before = snapshot();
    EXPECT_EQ(win_border_text("Edges", 0, 17, 0x1E), 8);
    EXPECT_EQ(win_border_text("x", 0, -1, 0x1E), 5);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(screen_cursor(), std::make_pair(5, 12));
}

TEST_F(WindowTest, CenteredText)
{
    ASSERT_NE(win_open(3, 10, 8, 31, BOX_SINGLE, 0x07, 0x07), 0); // inside 20 wide
    EXPECT_EQ(win_center(1, 0x1E, "12345678"), 0);
    EXPECT_EQ(headless_text(5, 11 + 6, 8), "12345678");
    EXPECT_EQ(headless_attr(5, 17), 0x1E);
    // Width and length are halved separately: 20 / 2 - 9 / 2 is 10 - 4 = 6, while halving the
    // difference would give 5. Titles round the other way, so the two calculations cannot be
    // shared as they stand.
    EXPECT_EQ(win_center(2, 0x1E, "123456789"), 0); // 10 - 4
    EXPECT_EQ(headless_text(6, 17, 9), "123456789");
    EXPECT_EQ(win_center(3, 0x1E, "12345678901234567890"), 0);
    EXPECT_EQ(headless_text(7, 11, 20), "12345678901234567890");
    const Screen before = snapshot();
    // Text wider than the inside gives status 8 and a row outside the window gives 5. Nothing is
    // drawn in either case.
    EXPECT_EQ(win_center(0, 0x1E, "123456789012345678901"), 8);
    EXPECT_EQ(win_center(4, 0x1E, "x"), 5);
    EXPECT_EQ(win_center(-1, 0x1E, "x"), 5);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowTest, GotoAndWhere)
{
    ASSERT_NE(win_open(3, 10, 8, 30, BOX_SINGLE, 0x07, 0x07), 0);
    EXPECT_EQ(win_goto(3, 18), 0); // last inside column
    EXPECT_EQ(screen_cursor(), std::make_pair(7, 29));
    EXPECT_EQ(win_goto(3, 19), 5);
    EXPECT_EQ(win_goto(4, 0), 5);
    EXPECT_EQ(win_goto(-1, 0), 5);
    // A refused move leaves both the screen cursor and the recorded position where the last
    // accepted one put them.
    EXPECT_EQ(screen_cursor(), std::make_pair(7, 29));
    EXPECT_EQ(win_active->row, 7);
    EXPECT_EQ(win_active->col, 29);
    int r = 0, c = 0;
    // The cursor is moved behind the window's back. The record still says (7,29), yet the answer
    // is (1,1), worked out from the screen position (5,12) less the inside corner (4,11).
    scr_goto(5, 12); // where reads the screen cursor
    EXPECT_EQ(win_where(r, c), 0);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 1);
}

TEST_F(WindowTest, Checks)
{
    ASSERT_NE(win_open(3, 10, 8, 30, BOX_SINGLE, 0x07, 0x07), 0); // rows 0-3, cols 0-18
    EXPECT_FALSE(win_bad_row(0));
    EXPECT_FALSE(win_bad_row(3));
    EXPECT_TRUE(win_bad_row(4));
    EXPECT_TRUE(win_bad_row(-1));
    EXPECT_FALSE(win_bad_col(18));
    EXPECT_TRUE(win_bad_col(19));
    EXPECT_TRUE(win_bad_pos(0, 19));
    EXPECT_TRUE(win_bad_pos(4, 0));
    EXPECT_FALSE(win_bad_pos(3, 18));
    EXPECT_FALSE(win_bad_rect(0, 0, 3, 18));
    EXPECT_FALSE(win_bad_rect(1, 1, 1, 1));
    EXPECT_TRUE(win_bad_rect(2, 0, 1, 5));
    EXPECT_TRUE(win_bad_rect(0, 5, 1, 4));
    EXPECT_TRUE(win_bad_rect(0, 0, 4, 18));
    win_close();
    // With no window open there is no valid position, so the check answers true and does not read
    // a missing record.
    EXPECT_TRUE(win_bad_pos(0, 0));
}

TEST_F(WindowTest, BoxFillAndClear)
{
    ASSERT_NE(win_open(3, 10, 12, 40, BOX_SINGLE, 0x07, 0x17), 0);
    // This changes the text attribute only. The window's own attribute stays 0x17, and both values
    // are checked again at the end of the test.
    win_set_attr(0x1E);
    EXPECT_EQ(win_box(1, 2, 4, 8, BOX_DOUBLE, 0x1F), 0);
    EXPECT_EQ(headless_cell(5, 13), cell_of(0xC9, 0x1F));
    EXPECT_EQ(headless_cell(8, 19), cell_of(0xBC, 0x1F));
    // The inside is rows 0 to 7 and columns 0 to 28, so this fill ends exactly at its last cell,
    // screen (11,39). The border row beneath must stay untouched.
    EXPECT_EQ(win_fill(5, 0, 7, 28, '*', 0x2A), 0);
    EXPECT_EQ(headless_cell(9, 11), cell_of('*', 0x2A));
    EXPECT_EQ(headless_cell(11, 39), cell_of('*', 0x2A));
    EXPECT_EQ(headless_cell(12, 39), cell_of(0xC4, 0x07));
    const Screen before = snapshot();
    EXPECT_EQ(win_fill(5, 0, 8, 28, '*', 0x2A), 5);
    EXPECT_EQ(win_fill(5, 3, 5, 2, '*', 0x2A), 5);
    EXPECT_EQ(win_box(0, 0, 1, 29, BOX_SINGLE, 0x2A), 5);
    EXPECT_EQ(win_box(0, 0, 1, 1, 6, 0x2A), 9);
    EXPECT_EQ(snapshot(), before);
    win_goto(3, 3);
    // The attribute given here is used for this clearing alone and is not stored. The cursor goes
    // to the inside's first cell, and the border is left as it is.
    EXPECT_EQ(win_clear(0x47), 0);
    for (int r = 4; r <= 11; ++r)
        for (int c = 11; c <= 39; ++c)
            ASSERT_EQ(headless_cell(r, c), cell_of(' ', 0x47));
    EXPECT_EQ(headless_cell(3, 10), cell_of(0xDA, 0x07));
    EXPECT_EQ(screen_cursor(), std::make_pair(4, 11));
    EXPECT_EQ(win_active->attr, 0x17);
    EXPECT_EQ(win_active->text_attr, 0x1E);
}

TEST_F(WindowTest, OperationsWithoutAWindowSayFour)
{
    int r = 0, c = 0;
    EXPECT_EQ(win_close(), 4);
    EXPECT_EQ(win_close_all(), 4);
    // The absence of any window is found before the handle is looked up: the answer is 4, not the
    // 3 that an unknown handle gets while a window is open.
    EXPECT_EQ(win_activate(1), 4);
    EXPECT_EQ(win_shadow(0x07), 4);
    EXPECT_EQ(win_unshadow(), 4);
    EXPECT_EQ(win_title("x", 0, 0x07), 4);
    EXPECT_EQ(win_border_text("x", 0, 0, 0x07), 4);
    EXPECT_EQ(win_box(0, 0, 1, 1, 0, 0x07), 4);
    EXPECT_EQ(win_fill(0, 0, 1, 1, 'x', 0x07), 4);
    EXPECT_EQ(win_clear(0x07), 4);
    EXPECT_EQ(win_center(0, 0x07, "x"), 4);
    EXPECT_EQ(win_goto(0, 0), 4);
    EXPECT_EQ(win_where(r, c), 4);
    EXPECT_EQ(win_find(1), nullptr);
}

TEST_F(WindowTest, ShadowDarkensTwoColumnsRightAndOneRowBelow)
{
    paint_pattern();
    plat_screen_cells()[6 * kCols + 21] |= 0x8000; // a blinking cell under the shadow
    const Screen before = snapshot();
    ASSERT_NE(win_open(3, 10, 8, 20, BOX_SINGLE, 0x07, 0x17), 0);
    win_goto(1, 1);
    ASSERT_EQ(win_shadow(0x08), 0);
    EXPECT_EQ(win_active->shadow_attr, 0x08);
    const Screen shown = snapshot();
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            // The shadow's area is written out again here by hand, so this test also holds without
            // the painter. Cells of the window itself are skipped, because only its surroundings
            // are of interest.
            const bool right = r >= 4 && r <= 8 && (c == 21 || c == 22);
            const bool below = r == 9 && c >= 12 && c <= 22;
            const bool window = r >= 3 && r <= 8 && c >= 10 && c <= 20;
            const Cell b = before[r * kCols + c];
            Cell want = b;
            if (right || below)
                want = cell_of(b & 0xFF, static_cast<Attr>(0x08 | ((b >> 8) & 0x80)));
            else if (window)
                continue;
            ASSERT_EQ(shown[r * kCols + c], want) << r << "," << c;
        }
    EXPECT_EQ(headless_attr(6, 21), 0x88);
    EXPECT_EQ(screen_cursor(), std::make_pair(5, 12));
    // A second shadow changes nothing.
    EXPECT_EQ(win_shadow(0x70), 0);
    EXPECT_EQ(snapshot(), shown);
    ASSERT_EQ(win_unshadow(), 0);
    EXPECT_EQ(win_active->shadow, nullptr);
    // 0xFF in the record stands for no shadow once it has been removed. Removing it a second time
    // is accepted and returns 0.
    EXPECT_EQ(win_active->shadow_attr, 0xFF);
    EXPECT_EQ(win_unshadow(), 0);
    // The shadow is put back before closing so that the close itself has to restore the shaded
    // cells as well as the rectangle.
    ASSERT_EQ(win_shadow(0x08), 0);
    win_close();
    EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowTest, ShadowInTheBiosMethodPutsTheCursorBack)
{
    ASSERT_EQ(scr_set_method(VIDEO_BIOS), 0);
    ASSERT_NE(win_open(3, 10, 8, 20, BOX_SINGLE, 0x07, 0x17), 0);
    win_goto(2, 3);
    ASSERT_EQ(win_shadow(0x08), 0);
    // Writing through the BIOS goes by way of the cursor, so drawing the shadow moves it. It must
    // end at window position (2,3) again, which is screen (6,14).
    EXPECT_EQ(screen_cursor(), std::make_pair(6, 14));
    EXPECT_EQ(headless_attr(9, 22), 0x08);
}

TEST_F(WindowTest, ShadowOffTheScreenIsLeftOut)
{
    paint_pattern();
    const Screen before = snapshot();
    ASSERT_NE(win_open(20, 60, 24, 79, BOX_SINGLE, 0x07, 0x17), 0);
    ASSERT_EQ(win_shadow(0x08), 0);
    // The window fills the lower right corner, so its shadow would lie wholly in row 25 and
    // columns 80 and 81. Outside the rectangle nothing may change, above all not column 0 of the
    // following row.
    Screen expected = before;
    for (int r = 20; r <= 24; ++r)
        for (int c = 60; c <= 79; ++c)
            expected[r * kCols + c] = headless_cell(r, c);
    EXPECT_EQ(snapshot(), expected) << first_difference(snapshot(), expected);
    ASSERT_NE(win_open(10, 70, 15, 78, BOX_SINGLE, 0x07, 0x17), 0); // one shadow column fits
    ASSERT_EQ(win_shadow(0x08), 0);
    EXPECT_EQ(headless_attr(12, 79), 0x08);
    EXPECT_EQ(headless_attr(16, 79), 0x08);
    EXPECT_EQ(headless_attr(16, 72), 0x08);
    EXPECT_EQ(win_close_all(), 0);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowTest, ShadowWithoutMemoryDrawsNothing)
{
    ASSERT_NE(win_open(3, 10, 8, 20, BOX_SINGLE, 0x07, 0x17), 0);
    const Screen before = snapshot();
    lib_fail_allocations(1);
    EXPECT_EQ(win_shadow(0x08), 2);
    EXPECT_EQ(win_active->shadow, nullptr);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowTest, ActivatingTheActiveOrAMissingWindow)
{
    ASSERT_NE(win_open(3, 10, 8, 20, BOX_SINGLE, 0x07, 0x17), 0);
    const int top = win_open(5, 15, 12, 40, BOX_SINGLE, 0x07, 0x27);
    const Screen before = snapshot();
    EXPECT_EQ(win_activate(top), 0);
    // Status 3 means that windows are open but none has this handle. The stack and the picture
    // stay as they were.
    EXPECT_EQ(win_activate(99), 3);
    EXPECT_EQ(win_active->handle, top);
    EXPECT_EQ(snapshot(), before);
}

// The scene the stack's exchange must get right: A, then B with a shadow that
// falls on A, then C partly over A. Raising A must show it whole, and closing
// from the top must give back each lower picture and at the end the screen as
// it was.
TEST_F(WindowTest, RaisingAWindowUnderOthersAndClosingAll)
{
    paint_pattern();
    const Screen background = snapshot();
    help_calls.clear();
    win_help_hook = record_help;
    Model a = open_window(2, 5, 18, 40, BOX_DOUBLE, 0x1F, "Alpha window text. ");
    win_active->help = 12;
    // The writing in open_window has moved the cursor, so A gets a known position before B opens
    // over it. In screen terms this is (6,10), and raising A must bring it back.
    win_goto(3, 4);
    Model b = open_window(6, 30, 16, 60, BOX_SINGLE, 0x2E, "Bravo! ");
    add_shadow(b, 0x08);
    Model c = open_window(0, 0, 4, 10, BOX_NONE, 0x4F, "charlie ");
    ASSERT_EQ(snapshot(), paint(background, {&a, &b, &c}));

    ASSERT_EQ(win_activate(a.handle), 0);
    EXPECT_EQ(win_active->handle, a.handle);
    // Raising takes the window out of the list and puts it on top, while the others keep their
    // order: A, B, C becomes B, C, A.
    EXPECT_EQ(win_active->prev->handle, c.handle);
    EXPECT_EQ(win_active->prev->prev->handle, b.handle);
    EXPECT_EQ(win_active->prev->prev->prev, nullptr);
    EXPECT_EQ(win_find(b.handle)->next->handle, c.handle);
    Screen want = paint(background, {&b, &c, &a});
    EXPECT_EQ(snapshot(), want) << first_difference(snapshot(), want);
    EXPECT_EQ(screen_cursor(), std::make_pair(6, 10));
    EXPECT_EQ(help_calls, std::vector<std::uint16_t>{12});

    // The cells A saved when it opened are now out of date, since B and C lie beneath it. This
    // close comes out right only if the raise exchanged the saved cells along the way.
    ASSERT_EQ(win_close(), 0);
    want = paint(background, {&b, &c});
    EXPECT_EQ(snapshot(), want) << first_difference(snapshot(), want);
    ASSERT_EQ(win_close(), 0);
    want = paint(background, {&b});
    EXPECT_EQ(snapshot(), want) << first_difference(snapshot(), want);
    ASSERT_EQ(win_close(), 0);
    EXPECT_EQ(snapshot(), background) << first_difference(snapshot(), background);
}

// A raised window whose own shadow is covered by a window and by another
// window's shadow, and a window under a shadow that becomes unshaded.
TEST_F(WindowTest, RaisingAWindowWithAShadow)
{
    paint_pattern();
    const Screen background = snapshot();
    Model a = open_window(3, 10, 10, 30, BOX_SINGLE, 0x1E, "A-text ");
    add_shadow(a, 0x07);
    Model b = open_window(8, 25, 14, 45, BOX_DOUBLE, 0x2F, "B-text ");
    add_shadow(b, 0x08);
    // C covers part of A's shadow in rows 4 and 5, and C's own shadow falls on it in row 6,
    // columns 31 and 32. B covers its lower right part. C's shadow also darkens A at (6,30), which
    // must be clear again once A is raised.
    Model c = open_window(1, 28, 5, 50, BOX_SINGLE, 0x3B, "C-text ");
    add_shadow(c, 0x06);
    ASSERT_EQ(snapshot(), paint(background, {&a, &b, &c}));

    ASSERT_EQ(win_activate(a.handle), 0);
    Screen want = paint(background, {&b, &c, &a});
    ASSERT_EQ(snapshot(), want) << first_difference(snapshot(), want);
    ASSERT_EQ(win_activate(b.handle), 0);
    want = paint(background, {&c, &a, &b});
    ASSERT_EQ(snapshot(), want) << first_difference(snapshot(), want);

    ASSERT_EQ(win_close(), 0);
    want = paint(background, {&c, &a});
    EXPECT_EQ(snapshot(), want) << first_difference(snapshot(), want);
    ASSERT_EQ(win_close(), 0);
    want = paint(background, {&c});
    EXPECT_EQ(snapshot(), want) << first_difference(snapshot(), want);
    ASSERT_EQ(win_close(), 0);
    EXPECT_EQ(snapshot(), background) << first_difference(snapshot(), background);
}

// Two shadows stacked on a cell of a lower window, which is then raised: once
// it closes again the cell must show the upper shadow, and a blinking cell
// under a shadow must go on blinking.
TEST_F(WindowTest, StackedShadowsOverARaisedWindow)
{
    paint_pattern();
    plat_screen_cells()[15 * kCols + 21] |= 0x8000;
    plat_screen_cells()[16 * kCols + 21] |= 0x8000;
    const Screen background = snapshot();
    // Cell (15,21) lies inside A and under the shadows of both B and C, as does (16,21). The blink
    // bits set above belong to the background, and A's own cells hide them while it is on top.
    Model a = open_window(13, 12, 16, 32, BOX_BLOCK, 0x1E, "a ");
    Model b = open_window(7, 4, 15, 19, BOX_SINGLE, 0x2E, "b ");
    add_shadow(b, 0x07);
    Model c = open_window(14, 10, 17, 20, BOX_NONE, 0x3E, "c ");
    add_shadow(c, 0x03);
    ASSERT_EQ(snapshot(), paint(background, {&a, &b, &c}));
    ASSERT_EQ(win_activate(a.handle), 0);
    Screen want = paint(background, {&b, &c, &a});
    ASSERT_EQ(snapshot(), want) << first_difference(snapshot(), want);
    ASSERT_EQ(win_close(), 0);
    want = paint(background, {&b, &c});
    EXPECT_EQ(snapshot(), want) << first_difference(snapshot(), want);
    // The background's character is back with C's attribute 0x03, not B's 0x07, and with the blink
    // bit: 0x83 in the high byte.
    EXPECT_EQ(headless_cell(15, 21), background[15 * kCols + 21] % 256 + 0x8300);
    ASSERT_EQ(win_close_all(), 0);
    EXPECT_EQ(snapshot(), background) << first_difference(snapshot(), background);
}

// Many windows, many with shadows, stacked shadows on shared cells, raised in
// a fixed pseudo-random order in each output method: after every raise and
// every close the screen is the painted stack.
TEST_F(WindowTest, RaisingInAnyOrderKeepsEveryPictureRight)
{
    const int methods[] = {VIDEO_DIRECT, VIDEO_BIOS};
    for (int method : methods) {
        ASSERT_EQ(scr_set_method(method), 0);
        // The seed starts again for each method, so both draw exactly the same scenes and a
        // failure in only one of them points at the output path.
        unsigned seed = 12345;
        auto next = [&seed](int n) {
            // Unsigned arithmetic wraps around by definition, so the sequence is the same
            // everywhere. The result comes from the higher bits and lies between 0 and n - 1.
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
        };
        for (int round = 0; round < 12; ++round) {
            paint_pattern();
            const Screen background = snapshot();
            std::vector<Model> models;
            models.reserve(7);
            for (int i = 0; i < 7; ++i) {
                // Each number is drawn in its own initialiser, which fixes the order of the calls.
                // Drawn inside one argument list, they could be evaluated in any order and the
                // scenes would no longer be repeatable.
                const int top = next(18), left = next(60);
                // Some reach the screen's edges, so that parts of their shadows
                // fall off it.
                const int bottom = std::min(top + 2 + next(8), 24);
                // Every window has at least three rows and four columns, so even a bordered one
                // has an inside to write in.
                const int right = std::min(left + 3 + next(22), 79);
                const int style = next(6);
                const std::string text
                    = std::string(1, static_cast<char>('a' + i)) + "#" + std::to_string(round);
                // The attributes run from 0x10 to 0x76, a different one for each window and none
                // with the blink bit, so a cell taken from the wrong window is recognised.
                models.push_back(open_window(top, left, bottom, right, style,
                    static_cast<Attr>(0x10 * (i % 7 + 1) + i), text.c_str()));
                if (next(3) != 0)
                    add_shadow(models.back(), static_cast<Attr>(0x01 + i));
            }
            // The pointers are collected only after the last window has been added, because a
            // growing vector could move its elements. From here on the models stay put and only
            // this list is reordered.
            std::vector<const Model*> order;
            for (const Model& m : models)
                order.push_back(&m);
            ASSERT_EQ(snapshot(), paint(background, order));
            for (int step = 0; step < 10; ++step) {
                const std::size_t pick = static_cast<std::size_t>(next(static_cast<int>(order.size())));
                const Model* raised = order[pick];
                // This mirrors what a raise must do to the stack: the picked window goes to the
                // end and the others close up in their old order. The pick may already be on top,
                // in which case nothing changes.
                order.erase(order.begin() + static_cast<long>(pick));
                order.push_back(raised);
                ASSERT_EQ(win_activate(raised->handle), 0);
                const Screen want = paint(background, order);
                ASSERT_EQ(snapshot(), want) << "method " << method << " round " << round << " step " << step
                                            << ": " << first_difference(snapshot(), want);
            }
            while (!order.empty()) {
                // Comparing handles before each close shows whether the library's order still
                // matches the list. After the last close the list is empty and the painter returns
                // the bare background.
                ASSERT_EQ(win_active->handle, order.back()->handle);
                ASSERT_EQ(win_close(), 0);
                order.pop_back();
                const Screen want = paint(background, order);
                ASSERT_EQ(snapshot(), want) << "closing, method " << method << " round " << round << ": "
                                            << first_difference(snapshot(), want);
            }
        }
    }
}

TEST(WindowHandles, TheCounterComingRoundSkipsZeroAndHandlesInUse)
{
    // This test does not use the fixture, so it resets the platform and starts the screen itself,
    // and it must close its windows itself at the end.
    headless_reset();
    scr_init();
    win_last_handle = 0;
    const int first = win_open(0, 0, 4, 9, BOX_SINGLE, 0x07, 0x07);
    ASSERT_EQ(first, 1);
    // The counter has 16 bits, so the next value after 0xFFFF is 0, which means failure. The open
    // must pass over it, find 1 still in use and settle on 2.
    win_last_handle = 0xFFFF;
    const int second = win_open(5, 0, 9, 9, BOX_SINGLE, 0x07, 0x07);
    EXPECT_EQ(second, 2) << "0 is no handle, and 1 is still open";
    win_close_all();
}
