// Pick lists over the headless host: layouts, keys, the letter search, the
// statuses and the mouse.
#include "lib/input/keyboard.h"
#include "lib/input/picklist.h"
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

// The three attributes differ, so a cell's attribute alone tells border, plain item and bar apart.
// bar_text depends on this: if kBar equalled one of the others, it would pick up the wrong cells.
constexpr Attr kBorder = 0x1F;
constexpr Attr kNormal = 0x17;
constexpr Attr kBar = 0x70;
constexpr KeyCode kSnapKey = 0x4300; // F9: a hook records the screen

// The null pointer ends the list, here and in the loops of the tests. The longest names have 7
// letters, which is the item width behind the column numbers and the padding to 7 below.
const char* const kTen[]
    = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet", nullptr};

// A copy of the screen at one moment. It is needed because pick_list closes its window before it
// returns, so the list can't be looked at afterwards.
struct Snap {
    std::vector<std::string> rows;
    std::vector<std::vector<Attr>> attrs;
    bool pointer = false;
};
std::vector<Snap> snaps;

// Runs as the hook of kSnapKey. A test queues that key among the others, and the snapshot shows
// the list as the keys before it left it. Snapshots are added in order, so snaps[0] is the first
// since the last clear.
void take_snap()
{
    Snap s;
    for (int r = 0; r < 25; ++r) {
        s.rows.push_back(headless_row(r));
        std::vector<Attr> a;
        for (int c = 0; c < 80; ++c)
            a.push_back(headless_attr(r, c));
        s.attrs.push_back(a);
    }
    s.pointer = headless_mouse_visible();
    snaps.push_back(s);
}

// The text under the bar: the run of cells in the bar attribute.
std::string bar_text(const Snap& s, Attr bar = kBar)
{
    // The scan goes row by row and stops at the first bar cell, so only one run on one row is
    // returned.
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c)
            if (s.attrs[r][c] == bar) {
                std::string t;
                // The column is tested before the cell is read, because c moves on inside the loop
                // and a bar reaching the right edge would otherwise index column 80.
                while (c < 80 && s.attrs[r][c] == bar)
                    t += s.rows[r][c++];
                // Items are drawn padded to the common width, so "golf   " has to become "golf"
                // before it can equal the name in the list.
                while (!t.empty() && t.back() == ' ')
                    t.pop_back();
                return t;
            }
    // With no bar on the screen the result is empty, which equals no item name used here.
    return "";
}

// Only the count is cleared in SetUp. The two values after it mean something only once the hook
// has run in the same test.
int hook_calls = 0;
int hook_windows = 0;
std::string hook_saw;
// Passed as the last argument of pick_list. It records what is already on the screen when it is
// called: row 6, column 11 is the first text cell of a bordered window whose corner is at 5, 10.
void opening_hook()
{
    ++hook_calls;
    hook_windows = win_count;
    hook_saw = headless_text(6, 11, 10);
}

// Keys are queued before the list is opened, since pick_list reads them itself and returns only
// when one of them ends it. A script therefore has to finish with a key that does.
void push(std::initializer_list<KeyCode> keys) { headless_push_keys(keys); }

// Each test starts from a fresh host and screen with the snapshot hook in place. Afterwards the
// fixture checks that no window, menu mark or heap memory is left, so every test also checks the
// clean-up of the list.
class PickLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_reset();
        scr_init();
        video.map_mono = 0;
        reset_key_reader();
        snaps.clear();
        hook_calls = 0;
        // The heap is measured on both sides of registering the hook, so that TearDown can tell
        // memory kept by a list from memory held by the hook.
        heap_before = lib_heap_used();
        ASSERT_EQ(kb_on_key(kSnapKey, take_snap, 0), 0);
        heap_with_hook = lib_heap_used();
    }
    void TearDown() override
    {
        EXPECT_EQ(win_count, 0);
        EXPECT_EQ(kb_in_menu, 0);
        // Compared while the hook is still registered. Freeing the hooks first would change the
        // figure and make this check fail.
        EXPECT_EQ(lib_heap_used(), heap_with_hook);
        kb_free_on_keys();
        // These are globals that single tests change: the mouse mode, the Esc switch, the
        // monochrome mapping and the planned allocation failure. They are put back here so that
        // the next test does not inherit them.
        kb_mouse_mode = 0;
        lib_esc_enabled = 1;
        video.map_mono = 0;
        lib_fail_allocations(0);
        EXPECT_EQ(lib_heap_used(), heap_before);
    }
    // A single column of kTen in a bordered window four rows high: inside
    // 19 wide, spare 12, so the items start 6 columns in, at screen column 17.
    int column(int initial)
    {
        // The text area is rows 6 to 9, columns 11 to 29. With four of ten items in view, the last
        // possible top item is index 6, "golf".
        return pick_list(5, 10, 10, 30, BOX_SINGLE, kBorder, kNormal, kBar, kTen, initial, nullptr);
    }
    std::size_t heap_before = 0, heap_with_hook = 0;
};

// ---------------------------------------------------------------------------
// Layout

TEST_F(PickLists, ItsKeyReadIsAMenuReadAndTheEarlierMarkComesBack)
{
    const MenuReadMarks marks = menu_read_marks([] {
        EXPECT_EQ(pick_list(5, 10, 10, 30, BOX_SINGLE, kBorder, kNormal, kBar, kTen, 0, nullptr), -1);
        EXPECT_EQ(lib_status, LIB_ESC);
    });
    EXPECT_EQ(marks.seen, (std::vector<int>{1, 1}));
    EXPECT_EQ(marks.left, (std::vector<int>{0, 1}));
}

TEST_F(PickLists, ItemsAreLaidOutInColumnsWithGapsAndMargin)
{
    // Inside 39 x 4; items 7 wide: 4 columns, spare 11, gap 2, margin 0.
    push({kSnapKey, KEY_ESC});
    EXPECT_EQ(pick_list(5, 10, 10, 50, BOX_SINGLE, kBorder, kNormal, kBar, kTen, 5, opening_hook), -1);
    EXPECT_EQ(lib_status, 1);
    ASSERT_EQ(snaps.size(), 1u);
    const Snap& s = snaps[0];
    // The text area starts at column 11. A gap of 2 puts the first item at 13, and each further
    // one is 7 + 2 = 9 columns on: 22, 31, 40.
    const int cols[] = {13, 22, 31, 40};
    for (int i = 0; kTen[i]; ++i) {
        std::string want = kTen[i];
        want.resize(7, ' ');
        // Items run across before they run down: index 5 is row 6 + 5 / 4 = 7 and column cols[1] =
        // 22.
        EXPECT_EQ(s.rows[6 + i / 4].substr(cols[i % 4], 7), want) << i;
        EXPECT_EQ(s.attrs[6 + i / 4][cols[i % 4]], i == 5 ? kBar : kNormal) << i;
    }
    // Blanks fill the places after the last item; the fourth row is empty.
    EXPECT_EQ(s.rows[8].substr(31, 16), std::string(16, ' '));
    EXPECT_EQ(s.rows[9].substr(11, 39), std::string(39, ' '));
    EXPECT_EQ(bar_text(s), "foxtrot");
    EXPECT_EQ(hook_calls, 1);
    // The window is already open when the hook runs, though still blank.
    EXPECT_EQ(hook_windows, 1);
    EXPECT_EQ(hook_saw, std::string(10, ' ')); // the hook runs before the items are drawn
}

TEST_F(PickLists, AFittedListWithoutBorderIsAsWideAsItsLongestItem)
{
    const char* const items[] = {"ab", "cd", "ef", nullptr};
    push({kSnapKey, KEY_DOWN, KEY_ENTER});
    EXPECT_EQ(pick_list(3, 20, 6, PICK_FIT, BOX_NONE, kBorder, kNormal, kBar, items, 0, nullptr), 1);
    EXPECT_EQ(lib_status, 0);
    const Snap& s = snaps[0];
    // The window is exactly columns 20 and 21, so the blanks at 19 and 22 belong to the screen
    // around it.
    EXPECT_EQ(s.rows[3].substr(19, 4), " ab ");
    EXPECT_EQ(s.rows[4].substr(20, 2), "cd");
    EXPECT_EQ(s.rows[5].substr(20, 2), "ef");
    EXPECT_EQ(s.rows[6].substr(20, 2), "  ");
    EXPECT_EQ(s.attrs[6][20], kNormal);
    EXPECT_EQ(s.attrs[3][22], 0x07); // outside the window
    EXPECT_EQ(headless_row(3), std::string(80, ' ')); // closed again
}

TEST_F(PickLists, AFittedListWithBorderLeavesOneColumnEachSide)
{
    const char* const items[] = {"one", "three", nullptr};
    push({kSnapKey, KEY_ENTER});
    EXPECT_EQ(pick_list(3, 20, 8, PICK_FIT, BOX_SINGLE, kBorder, kNormal, kBar, items, 0, nullptr), 0);
    const Snap& s = snaps[0];
    // The text area is as wide as "three", columns 21 to 25, which puts the right border at 26.
    EXPECT_EQ(s.rows[4][26], s.rows[4][20]); // the right border, like the left one
    EXPECT_NE(s.rows[4][26], ' ');
    EXPECT_EQ(s.rows[4].substr(21, 5), "one  ");
    EXPECT_EQ(s.rows[5].substr(21, 5), "three");
    EXPECT_EQ(s.rows[3][27], ' ');
}

TEST_F(PickLists, ListsThatCannotBeShownReturnMinusOneWithTheirStatus)
{
    const char* const wide[] = {"much too long", nullptr};
    const char* const none[] = {nullptr};
    struct Case {
        int top, left, bottom, right, style;
        const char* const* items;
        int status;
        int fail;
    };
    // The first window has 9 text columns for an item of 13 characters. The third reaches row 30
    // on a screen of 25 rows.
    const Case cases[] = {
        {5, 10, 10, 20, BOX_SINGLE, wide, PICK_TOO_WIDE, 0},
        {5, 10, 10, 20, 7, kTen, WIN_BAD_STYLE, 0},
        {20, 10, 30, 30, BOX_SINGLE, kTen, WIN_BAD_POS, 0},
        {5, 10, 6, 30, BOX_SINGLE, kTen, WIN_BAD_POS, 0}, // no text area
        {5, 10, 10, 30, BOX_SINGLE, kTen, WIN_NO_MEMORY, 1},
        {5, 10, 10, 30, BOX_SINGLE, none, PICK_EMPTY, 0},
    };
    for (const Case& c : cases) {
        // Set in every round, so the failure planned for the memory case is cleared again before
        // the next one.
        lib_fail_allocations(c.fail);
        EXPECT_EQ(pick_list(c.top, c.left, c.bottom, c.right, c.style, kBorder, kNormal, kBar, c.items, 0,
                      opening_hook),
            -1);
        EXPECT_EQ(lib_status, c.status);
        EXPECT_EQ(win_count, 0);
        EXPECT_EQ(headless_row(5), std::string(80, ' '));
    }
    // None of the refused lists got as far as calling the hook.
    EXPECT_EQ(hook_calls, 0);
    // A null item array counts as an empty list, just like an array holding only the null pointer.
    EXPECT_EQ(pick_list(0, 0, 5, 5, BOX_SINGLE, 0, 0, 0, nullptr, 0, nullptr), -1);
    EXPECT_EQ(lib_status, PICK_EMPTY);
}

TEST_F(PickLists, MonochromeMappingPutsTheBarInTheReverseOfTheNormalColours)
{
    video.map_mono = 1;
    push({kSnapKey, KEY_ESC});
    EXPECT_EQ(column(0), -1);
    // The bar's expected attribute is the reverse of the mapped normal one, mapped again; the kBar
    // passed in plays no part.
    const Attr normal = scr_map_attr(kNormal);
    EXPECT_EQ(snaps[0].attrs[6][17], scr_map_attr(scr_reverse_attr(normal)));
    EXPECT_EQ(snaps[0].attrs[7][17], normal);
}

// ---------------------------------------------------------------------------
// Keys

TEST_F(PickLists, KeysMoveTheBarAndScrollTheView)
{
    struct Case {
        int initial;
        std::vector<KeyCode> keys;
        int result;
        const char* top_row; // the first item shown
    };
    // An initial item out of range starts at 0. Paging moves view and bar together by four: from
    // item 2, PgDn shows "echo" on top with the bar on 6. The view stops at "golf", so a second
    // PgDn from item 4 reaches only 6. PgUp from 9 moves the top from 6 to 2 and the bar to 5.
    const Case cases[] = {
        {0, {}, 0, "alpha"}, {40, {}, 0, "alpha"}, {-3, {}, 0, "alpha"},
        {0, {KEY_DOWN, KEY_DOWN, KEY_DOWN}, 3, "alpha"},
        {0, {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN}, 4, "bravo"}, {0, {KEY_UP}, 0, "alpha"},
        {0, {KEY_LEFT}, 0, "alpha"}, {9, {KEY_RIGHT}, 9, "golf"}, {9, {KEY_DOWN}, 9, "golf"},
        {7, {}, 7, "golf"}, // near the end the view ends with the last item
        {5, {}, 5, "foxtrot"}, {5, {KEY_UP}, 4, "echo"}, {5, {KEY_LEFT}, 4, "echo"},
        {3, {KEY_RIGHT}, 4, "bravo"}, {0, {KEY_END}, 9, "golf"}, {9, {KEY_HOME}, 0, "alpha"},
        {2, {KEY_HOME}, 0, "alpha"}, {2, {KEY_END}, 9, "golf"}, {0, {KEY_PGDN}, 4, "echo"},
        {2, {KEY_PGDN}, 6, "echo"}, {0, {KEY_PGDN, KEY_PGDN}, 6, "golf"},
        {0, {KEY_PGDN, KEY_PGDN, KEY_PGDN}, 6, "golf"}, {9, {KEY_PGUP}, 5, "charlie"},
        {0, {KEY_PGUP}, 0, "alpha"}, {0, {0x3C00, 0x1E00}, 0, "alpha"}, // extended keys are no letters
    };
    for (const Case& c : cases) {
        snaps.clear();
        for (KeyCode k : c.keys)
            headless_push_key(k);
        // The snapshot has to come before Enter, which closes the window.
        push({kSnapKey, KEY_ENTER});
        EXPECT_EQ(column(c.initial), c.result) << c.initial << " " << c.keys.size();
        EXPECT_EQ(lib_status, 0);
        ASSERT_EQ(snaps.size(), 1u);
        std::string top = c.top_row;
        top.resize(7, ' ');
        EXPECT_EQ(snaps[0].rows[6].substr(17, 7), top) << c.initial << " " << c.keys.size();
        EXPECT_EQ(bar_text(snaps[0]), kTen[c.result]);
    }
}

TEST_F(PickLists, ScrollingARowKeepsTheOtherRowsInOrder)
{
    // Five downs put the bar on "foxtrot" and scroll the view twice, to start at "charlie". Of the
    // four ups, three move inside the view and the last scrolls it back by one, to "bravo".
    push({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, kSnapKey, KEY_UP, KEY_UP, KEY_UP, KEY_UP,
        kSnapKey, KEY_ENTER});
    EXPECT_EQ(column(0), 1);
    const char* const after_down[] = {"charlie", "delta  ", "echo   ", "foxtrot"};
    const char* const after_up[] = {"bravo  ", "charlie", "delta  ", "echo   "};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(snaps[0].rows[6 + r].substr(17, 7), after_down[r]);
        EXPECT_EQ(snaps[1].rows[6 + r].substr(17, 7), after_up[r]);
    }
    EXPECT_EQ(snaps[0].attrs[9][17], kBar);
    EXPECT_EQ(snaps[1].attrs[6][17], kBar);
    EXPECT_EQ(snaps[1].attrs[9][17], kNormal);
}

TEST_F(PickLists, EscLeavesWithMinusOneUnlessEscIsDisabled)
{
    push({KEY_DOWN, KEY_ESC});
    EXPECT_EQ(column(0), -1);
    EXPECT_EQ(lib_status, 1);
    lib_esc_enabled = 0;
    // With Esc disabled the key is passed over and the list goes on, so Down and Enter still
    // choose item 1.
    push({KEY_ESC, KEY_DOWN, KEY_ENTER});
    EXPECT_EQ(column(0), 1);
    EXPECT_EQ(lib_status, 0);
}

TEST_F(PickLists, PagingInColumnsKeepsTheBarsPlaceWhereAnItemStands)
{
    // Inside 12 x 2, items 3 wide: two columns, four items a view, nine
    // items in all, so the last page holds three.
    const char* const items[] = {"a00", "a01", "a02", "a03", "a04", "a05", "a06", "a07", "a08", nullptr};
    struct Case {
        std::vector<KeyCode> keys;
        int result;
    };
    // The rows are 0-1, 2-3, 4-5, 6-7 and 8. In the first case the bar is on 2, the view's second
    // row; PgDn takes it to 6, and the next one, limited to the last two rows, to 8. Starting from
    // 3 the same place would be 9, which does not exist, so the bar ends on 7.
    const Case cases[] = {
        {{KEY_RIGHT, KEY_RIGHT, KEY_PGDN, KEY_PGDN}, 8},
        {{KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_PGDN, KEY_PGDN}, 7}, // no item there: one row up
        {{KEY_END, KEY_DOWN}, 8},
        {{KEY_END, KEY_PGUP}, 4},
        {{KEY_PGDN, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_DOWN}, 7}, // the bar stays on its item
        {{KEY_DOWN, KEY_DOWN}, 4},
        {{KEY_RIGHT, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN}, 7},
        {{KEY_END, KEY_UP, KEY_UP}, 4},
        {{KEY_END, KEY_LEFT, KEY_LEFT, KEY_LEFT}, 5},
    };
    for (const Case& c : cases) {
        for (KeyCode k : c.keys)
            headless_push_key(k);
        headless_push_key(KEY_ENTER);
        EXPECT_EQ(pick_list(5, 10, 8, 23, BOX_SINGLE, kBorder, kNormal, kBar, items, 0, nullptr), c.result)
            << c.keys.size();
    }
}

TEST_F(PickLists, AOneRowViewKeepsTheCurrentItemVisible)
{
    const char* const items[] = {"a00", "a01", "a02", nullptr};
    struct Case {
        std::vector<KeyCode> keys;
        int result;
    };
    // Two columns again, so a02 is alone on the second row. Down from a01 finds no item below it,
    // yet the bar goes to a02, because a01 is not in the view once that row is shown.
    const Case cases[] = {
        {{KEY_DOWN}, 2},
        {{KEY_RIGHT, KEY_DOWN}, 2},
        {{KEY_RIGHT, KEY_RIGHT}, 2},
        {{KEY_END, KEY_LEFT}, 1},
        {{KEY_RIGHT, KEY_PGDN}, 2},
    };
    for (const Case& c : cases) {
        snaps.clear();
        for (KeyCode k : c.keys)
            headless_push_key(k);
        push({kSnapKey, KEY_ENTER});
        EXPECT_EQ(pick_list(5, 10, 7, 23, BOX_SINGLE, kBorder, kNormal, kBar, items, 0, nullptr), c.result);
        EXPECT_EQ(bar_text(snaps[0]), items[c.result]);
    }
}

TEST_F(PickLists, ALetterJumpsToTheNextItemStartingWithItAndWrapsRound)
{
    const char* const items[] = {"apple", "banana", "avocado", "cherry", "apricot", nullptr};
    struct Case {
        int initial;
        const char* typed;
        int result;
    };
    // The search starts after the current item and ignores case. From "apple", three times "a"
    // goes to 2, 4 and round to 0. A letter without a match leaves the bar where it is, and one
    // matching only the current item comes back to it.
    const Case cases[] = {
        {0, "a", 2},
        {0, "aa", 4},
        {0, "aaa", 0},
        {3, "a", 4},
        {4, "A", 0},
        {0, "B", 1},
        {0, "c", 3},
        {0, "z", 0},
        {1, "b", 1},
        {3, "C", 3},
    };
    for (const Case& c : cases) {
        headless_type(c.typed);
        headless_push_key(KEY_ENTER);
        EXPECT_EQ(
            pick_list(2, 2, 12, 20, BOX_SINGLE, kBorder, kNormal, kBar, items, c.initial, nullptr), c.result)
            << c.initial << " " << c.typed;
    }
}

TEST_F(PickLists, TheLetterSearchBringsAHiddenItemIntoView)
{
    // "hotel" is index 7, below the first view. The view can't start later than "golf", so the bar
    // lands on the second row.
    push({'h', kSnapKey, KEY_ENTER});
    EXPECT_EQ(column(0), 7);
    EXPECT_EQ(snaps[0].rows[6].substr(17, 7), "golf   ");
    EXPECT_EQ(bar_text(snaps[0]), "hotel");
}

// ---------------------------------------------------------------------------
// The mouse

class PickMouse : public PickLists {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it resets the host; the mouse is set up on the host
        // as that reset leaves it. The base TearDown switches the mouse mode off again.
        PickLists::SetUp();
        headless_set_mouse_present(true);
        ASSERT_NE(kb_mouse_init(), 0);
        kb_set_mouse_mode(MOUSE_KEYS | MOUSE_POINTER);
    }
};

TEST_F(PickMouse, ArrowsOnTheBorderAndThePointerShow)
{
    push({kSnapKey, KEY_ESC});
    EXPECT_EQ(column(0), -1);
    const Snap& s = snaps[0];
    // In code page 437, 24 and 25 are the up and down arrows. They replace the right border beside
    // the first and last text rows.
    EXPECT_EQ(static_cast<std::uint8_t>(s.rows[6][30]), 24);
    EXPECT_EQ(static_cast<std::uint8_t>(s.rows[9][30]), 25);
    EXPECT_EQ(s.attrs[6][30], kBorder);
    EXPECT_TRUE(s.pointer);
}

TEST_F(PickMouse, NoArrowsWithoutTheRoomOrWithoutThePointerMode)
{
    const char* const items[] = {"a00", "a01", "a02", nullptr};
    push({kSnapKey, KEY_ESC});
    EXPECT_EQ(pick_list(5, 10, 7, 23, BOX_SINGLE, kBorder, kNormal, kBar, items, 0, nullptr), -1);
    // With a single text row, the first and last row are the same, so two arrows have no place to
    // stand.
    EXPECT_EQ(snaps[0].rows[6][23], snaps[0].rows[6][10]); // plain border: no room for arrows
    kb_mouse_mode = MOUSE_KEYS;
    push({kSnapKey, KEY_ESC});
    EXPECT_EQ(column(0), -1);
    EXPECT_EQ(snaps[1].rows[6][30], snaps[1].rows[6][10]);
}

TEST_F(PickMouse, ARightClickAnywhereLeaves)
{
    // The arguments are button, row and column, with 1 for the right button. Row 20, column 70 is
    // well outside the window.
    headless_mouse_click(1, 20, 70);
    EXPECT_EQ(column(3), -1);
    EXPECT_EQ(lib_status, 1);
}

TEST_F(PickMouse, ALeftClickOnAnItemChoosesIt)
{
    // Multi-column layout: "hotel" stands on the second row, fourth column.
    headless_mouse_click(0, 7, 44);
    // The last column covers 40 to 46, so column 44 on the second row is item 1 * 4 + 3 = 7. The
    // click both moves to the item and chooses it, without Enter.
    EXPECT_EQ(pick_list(5, 10, 10, 50, BOX_SINGLE, kBorder, kNormal, kBar, kTen, 0, nullptr), 7);
    EXPECT_EQ(lib_status, 0);
}

TEST_F(PickMouse, AClickBetweenItemsDoesNothing)
{
    headless_mouse_click(0, 7, 20); // the gap between "foxtrot" and "golf"
    headless_mouse_click(0, 9, 30); // an empty row
    // Neither click ends the list or moves the bar, so Enter still takes the initial item 2.
    push({KEY_ENTER});
    EXPECT_EQ(pick_list(5, 10, 10, 50, BOX_SINGLE, kBorder, kNormal, kBar, kTen, 2, nullptr), 2);
}

TEST_F(PickMouse, HoldingTheLeftButtonOnAnArrowScrollsWithoutTheBar)
{
    // Each pass of the mouse watch takes one input event; the extra move
    // lets the press be seen while the button is down.
    headless_mouse_to(9, 30);
    // Row 9, column 30 holds the down arrow and row 6 the up arrow.
    headless_mouse_click(0, 9, 30);
    push({kSnapKey});
    headless_mouse_to(6, 30);
    headless_mouse_click(0, 6, 30);
    push({kSnapKey, KEY_ENTER});
    // The bar keeps its place on the screen, not its item: one row down it stands on "bravo", one
    // row up on "alpha" again, so Enter gives 0.
    EXPECT_EQ(column(0), 0);
    ASSERT_EQ(snaps.size(), 2u);
    EXPECT_EQ(snaps[0].rows[6].substr(17, 7), "bravo  ");
    EXPECT_EQ(bar_text(snaps[0]), "bravo"); // back once the button is let go
    EXPECT_EQ(snaps[1].rows[6].substr(17, 7), "alpha  ");
}

} // namespace
