// The colour picker over the headless host: where the cells lie, the grid
// and its page hint, every movement key with its wrapping, the pages, Enter,
// Esc, the mouse mode around the dialog and clicks on a cell.
#include "lib/input/colorpick.h"
#include "lib/input/keyboard.h"
#include "lib/screen/libcore.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/headless/headless.h"
#include "tests/testscreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The picker at (2, 5) with a border: window row r is screen row 3 + r,
// window column c is screen column 6 + c.
constexpr int kTop = 2, kLeft = 5;
constexpr int kInnerTop = kTop + 1, kInnerLeft = kLeft + 1;
constexpr KeyCode kSnapKey = 0x4300; // F9: a hook records what the picker shows

// One record per press of the snap key. Both parts have to be copied while the picker waits for
// keys, because by the time clr_pick returns the window is closed and the mouse mode is back to
// what it was.
struct Shown {
    Screen screen;
    std::uint16_t mouse_mode = 0;
};
// At namespace scope because take_snap is handed over as a plain function and has no other way to
// reach it. Entries stand in the order of the snap keys, and SetUp empties the list for each test.
std::vector<Shown> shown;

void take_snap() { shown.push_back({snapshot(), kb_mouse_mode}); }

class ColourPicker : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        reset_key_reader();
        shown.clear();
        kb_on_key(kSnapKey, take_snap, 0);
    }
    // Undoes what single tests change: one of them turns lib_esc_enabled off and others set a
    // mouse mode, and either would carry over into the next test. The base class goes last here,
    // as it goes first in SetUp.
    void TearDown() override
    {
        kb_free_on_keys();
        kb_store_mouse_mode(0);
        lib_esc_enabled = 1;
        ScreenTest::TearDown();
    }

    // The keys are queued before the call, since clr_pick returns only once it has been answered.
    // The list therefore has to finish with a key that ends the dialog, Enter or an Esc that is
    // enabled. The result is the attribute chosen, or -1.
    static int pick(
        int initial, bool blink, std::initializer_list<KeyCode> keys, ClrOpenRoutine open = nullptr)
    {
        headless_push_keys(keys);
        return clr_pick(kTop, kLeft, BOX_SINGLE, initial, blink, open);
    }
};

// Backgrounds lie two rows apart and foregrounds four columns apart, the sample one row and one
// column inside its cell's frame. Attribute 0x35 has its sample at screen row 3 + 6 + 1 = 10 and
// column 6 + 20 + 2 = 28, with a second X at 29.
int sample_row(int background) { return kInnerTop + 2 * background + 1; }
int sample_col(int foreground) { return kInnerLeft + 4 * foreground + 2; }

TEST_F(ColourPicker, CellsAndAttributesAreEachOthersInverse)
{
    // A cell begins at window row 2 * background and column 4 * foreground + 1, so 0x4A gives 8
    // and 41. The blink bit has no part in the place: 0x33 and 0xB3 share a cell.
    struct Case {
        int attr, row, col;
    };
    for (const Case& c :
        std::vector<Case>{{0x00, 0, 1}, {0x7F, 14, 61}, {0x33, 6, 13}, {0xB3, 6, 13}, {0x4A, 8, 41}}) {
        int row = -1, col = -1;
        clr_cell(c.attr, row, col);
        EXPECT_EQ(row, c.row) << c.attr;
        EXPECT_EQ(col, c.col) << c.attr;
    }
    // Since the cell does not carry the blink bit, clr_attr is given it separately. 0xB3 goes to
    // (6, 13) and comes back whole only with 0x80 passed along.
    for (int a = 0; a < 256; ++a) {
        int row = 0, col = 0;
        clr_cell(a, row, col);
        EXPECT_EQ(clr_attr(row, col, a & 0x80), a);
    }
}

TEST_F(ColourPicker, TheGridShowsEverySampleInItsOwnColourWithTheFrameAndTheHint)
{
    EXPECT_EQ(pick(0x33, true, {kSnapKey, KEY_ESC}), -1);
    ASSERT_EQ(shown.size(), 1u);
    const Screen& s = shown[0].screen;
    auto at = [&s](int row, int col) { return s[static_cast<std::size_t>(row * 80 + col)]; };
    for (int b = 0; b < 8; ++b)
        for (int f = 0; f < 16; ++f) {
            const Attr a = static_cast<Attr>(b * 16 + f);
            EXPECT_EQ(at(sample_row(b), sample_col(f)), cell_of('X', a)) << int(a);
            EXPECT_EQ(at(sample_row(b), sample_col(f) + 1), cell_of('X', a)) << int(a);
        }
    // The window from (2, 5) to (20, 72) in light grey, the hint on its
    // bottom border 61 columns in.
    EXPECT_EQ(at(kTop, kLeft), cell_of(0xDA, 0x07));
    EXPECT_EQ(at(kTop + 18, kLeft + 67), cell_of(0xD9, 0x07));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(at(kTop + 18, kLeft + 61 + i), cell_of(static_cast<std::uint8_t>("PgDn"[i]), 0x07));
    // The current cell (6, 13) framed in bright white.
    EXPECT_EQ(at(kInnerTop + 6, kInnerLeft + 13), cell_of(0xDA, 0x0F));
    // A frame is three rows by four columns, (6, 13) to (8, 16), around the two X's at row 7,
    // columns 14 and 15.
    EXPECT_EQ(at(kInnerTop + 8, kInnerLeft + 16), cell_of(0xD9, 0x0F));
    // Column 9 is where the frame of the neighbour on the left, foreground 2, would have its
    // corner.
    EXPECT_EQ(at(kInnerTop + 6, kInnerLeft + 9), cell_of(' ', 0x07)) << "no other cell is framed";
}

TEST_F(ColourPicker, TheBlinkingPageAndItsHint)
{
    // Bit 7 of the initial attribute opens the picker on the blinking page, and PgUp then leads to
    // the plain one. The two snaps show one page each.
    EXPECT_EQ(pick(0xB3, true, {kSnapKey, KEY_PGUP, kSnapKey, KEY_ESC}), -1);
    ASSERT_EQ(shown.size(), 2u);
    const auto at
        = [](const Screen& s, int row, int col) { return s[static_cast<std::size_t>(row * 80 + col)]; };
    EXPECT_EQ(at(shown[0].screen, sample_row(0), sample_col(0)), cell_of('X', 0x80));
    EXPECT_EQ(at(shown[0].screen, sample_row(7), sample_col(15)), cell_of('X', 0xFF));
    // Column 63 is the third letter of the hint that starts at 61, the first place where PgUp and
    // PgDn differ.
    EXPECT_EQ(at(shown[0].screen, kTop + 18, kLeft + 63), cell_of('U', 0x07)) << "PgUp";
    EXPECT_EQ(at(shown[0].screen, kInnerTop + 6, kInnerLeft + 13), cell_of(0xDA, 0x0F));
    EXPECT_EQ(at(shown[1].screen, sample_row(7), sample_col(15)), cell_of('X', 0x7F));
    EXPECT_EQ(at(shown[1].screen, kTop + 18, kLeft + 63), cell_of('D', 0x07)) << "PgDn";
}

TEST_F(ColourPicker, WithoutBlinkThereIsNoHint)
{
    EXPECT_EQ(pick(0x12, false, {kSnapKey, KEY_ESC}), -1);
    ASSERT_EQ(shown.size(), 1u);
    // Where the hint would start, the border's horizontal line runs on.
    EXPECT_EQ(shown[0].screen[(kTop + 18) * 80 + kLeft + 61], cell_of(0xC4, 0x07));
}

TEST_F(ColourPicker, EveryKeyMovesAndWrapsAsItShould)
{
    struct Case {
        int initial;
        bool blink;
        std::vector<KeyCode> keys;
        int chosen;
    };
    // Left and Right wrap inside their row, so 0x0F goes to 0x00 and not to 0x10; Up and Down wrap
    // inside their column. PgUp and PgDn keep the cell and change only the blink bit, and do
    // nothing when there is no further page. Initial values out of range are drawn to the nearest
    // end, 300 to 0xFF and -5 to 0x00, and without blink 0x92 loses its top bit.
    const std::vector<Case> cases = {
        {0x00, true, {}, 0x00},
        {0x00, true, {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT}, 0x33},
        {0x0F, true, {KEY_RIGHT}, 0x00},
        {0x30, true, {KEY_LEFT}, 0x3F},
        {0x74, true, {KEY_DOWN}, 0x04},
        {0x05, true, {KEY_UP}, 0x75},
        {0x37, true, {KEY_HOME}, 0x30},
        {0x30, true, {KEY_END}, 0x3F},
        {0x55, true, {KEY_CTRL_HOME}, 0x00},
        {0x12, true, {KEY_CTRL_END}, 0x7F},
        {0x12, true, {KEY_PGDN}, 0x92},
        {0x92, true, {KEY_PGUP}, 0x12},
        {0x92, true, {KEY_PGDN}, 0x92},
        {0x9A, true, {KEY_CTRL_PGUP}, 0x00},
        {0x11, true, {KEY_CTRL_PGDN}, 0xFF},
        {0x12, false, {KEY_PGDN}, 0x12},
        {0x12, false, {KEY_CTRL_PGDN}, 0x7F},
        {0x92, false, {}, 0x12},
        {300, true, {}, 0xFF},
        {-5, true, {}, 0x00},
        {0x21, true, {'x', KEY_F10, KEY_TAB}, 0x21},
    };
    for (const Case& c : cases) {
        headless_push_keys({});
        for (KeyCode k : c.keys)
            headless_push_key(k);
        // Enter ends every case, so a case with no keys of its own shows what the initial value
        // was turned into.
        headless_push_key(KEY_ENTER);
        EXPECT_EQ(clr_pick(kTop, kLeft, BOX_SINGLE, c.initial, c.blink, nullptr), c.chosen)
            << "from " << c.initial << " with " << c.keys.size() << " keys";
        EXPECT_EQ(lib_status, 0);
        EXPECT_EQ(win_count, 0) << "the window is closed";
    }
}

TEST_F(ColourPicker, EscGivesMinusOneWithStatusOneOnlyWhileEscMayAbort)
{
    // The move to 0x34 before Esc is dropped with the dialog.
    EXPECT_EQ(pick(0x33, true, {KEY_RIGHT, KEY_ESC}), -1);
    EXPECT_EQ(lib_status, 1);
    EXPECT_EQ(win_count, 0);
    lib_esc_enabled = 0;
    // With Esc disabled the key is passed over and the dialog goes on: Right moves from 0x33 to
    // 0x34 and Enter takes it. The status of the earlier abort is cleared too.
    EXPECT_EQ(pick(0x33, true, {KEY_ESC, KEY_RIGHT, KEY_ENTER}), 0x34);
    EXPECT_EQ(lib_status, 0);
}

TEST_F(ColourPicker, TheOpeningRoutineRunsOnTheNewWindow)
{
    // Static so that the lambda can reach it without a capture. It is set again below because an
    // initialiser of a static runs only once, even if the test is repeated. A result of 0 means
    // the routine never ran, -1 that it ran with no active window.
    static int opened_on = 0;
    opened_on = 0;
    pick(0, true, {KEY_ENTER}, [] { opened_on = win_active ? win_active->top : -1; });
    EXPECT_EQ(opened_on, kTop);
}

TEST_F(ColourPicker, AWindowThatCannotBeHadGivesMinusOneWithItsStatus)
{
    lib_fail_allocations(1);
    EXPECT_EQ(clr_pick(kTop, kLeft, BOX_SINGLE, 0x33, true, nullptr), -1);
    EXPECT_EQ(lib_status, WIN_NO_MEMORY);
    // The fixture's own TearDown does not switch this off. The checks above are EXPECTs, so this
    // line is reached even when they fail.
    lib_fail_allocations(0);
}

TEST_F(ColourPicker, TheMouseModeIsOneMeanwhileAndComesBack)
{
    headless_set_mouse_present(true);
    ASSERT_NE(kb_mouse_init(), 0);
    // Two bits are set so that the picker's own mode, MOUSE_KEYS alone, can be told from the one
    // it has to put back.
    kb_set_mouse_mode(MOUSE_KEYS | MOUSE_POINTER);
    EXPECT_EQ(pick(0x33, true, {kSnapKey, KEY_ENTER}), 0x33);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].mouse_mode, MOUSE_KEYS);
    EXPECT_EQ(kb_mouse_mode, MOUSE_KEYS | MOUSE_POINTER);
    // Without a mouse the mode stays 0 throughout.
    kb_store_mouse_mode(0);
    EXPECT_EQ(pick(0x33, true, {kSnapKey, KEY_ESC}), -1);
    // The first snap of this test is still in the list, so this one is at index 1.
    EXPECT_EQ(shown[1].mouse_mode, 0);
    EXPECT_EQ(kb_mouse_mode, 0);
}

TEST_F(ColourPicker, AClickOnACellChoosesItAndTheRightButtonLeaves)
{
    headless_set_mouse_present(true);
    ASSERT_NE(kb_mouse_init(), 0);
    kb_set_mouse_mode(MOUSE_KEYS | MOUSE_POINTER);
    struct Case {
        int row, col; // screen cell clicked
        int chosen;
    };
    // Rows are shared between neighbours: window row 6 is the bottom edge of background 2 and the
    // top edge of background 3, and a click there counts for the lower cell, 0x30. Row 16 has no
    // cell below it and still belongs to background 7.
    const std::vector<Case> cases = {
        {sample_row(3), sample_col(5), 0x35}, // on the sample
        {kInnerTop + 6, kInnerLeft + 1, 0x30}, // on the frame's corner
        {kInnerTop + 16, kInnerLeft + 64, 0x7F}, // the last frame's bottom edge
    };
    for (const Case& c : cases) {
        // The click waits in the queue before the picker opens and ends it without an Enter. The
        // start at 0x00 is none of the expected values, so the result can only come from the
        // click.
        headless_mouse_click(0, c.row, c.col);
        EXPECT_EQ(clr_pick(kTop, kLeft, BOX_SINGLE, 0x00, true, nullptr), c.chosen) << c.row << "," << c.col;
        EXPECT_EQ(lib_status, 0);
    }
    // On the page with blink a click gives the blinking attribute.
    headless_mouse_click(0, sample_row(1), sample_col(2));
    EXPECT_EQ(clr_pick(kTop, kLeft, BOX_SINGLE, 0x80, true, nullptr), 0x92);
    // A click beside the grid chooses nothing; the keys still work.
    headless_mouse_click(0, kInnerTop + 3, kInnerLeft + 0);
    headless_push_key(KEY_ENTER);
    EXPECT_EQ(clr_pick(kTop, kLeft, BOX_SINGLE, 0x44, true, nullptr), 0x44);
    // The right button acts as Esc does, even over a sample: -1 with status 1.
    headless_mouse_click(1, sample_row(3), sample_col(5));
    EXPECT_EQ(clr_pick(kTop, kLeft, BOX_SINGLE, 0x00, true, nullptr), -1);
    EXPECT_EQ(lib_status, 1);
}

} // namespace
