// The menu engine, with trees defined the way the program defines its main
// menu: a bar on the bottom rows of a full-screen window, bars that replace
// it, a settings pull-down, and bars with pull-downs.
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/input/menu.h"
#include "lib/screen/libcore.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/headless/headless.h"
#include "platform/keymap.h"
#include "tests/testscreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr Attr MAIN = 0x17;
constexpr Attr TEXT = 0x30;
constexpr Attr HOT = 0x3E;
constexpr Attr INFO = 0x1F;
constexpr Attr BAR = 0x0F;
constexpr Attr GREY = 0x38;

std::vector<int> ran; // the routines that ran, by the tag they stand for

template <int N> void routine() { ran.push_back(N); }

KeyCode key(char c) { return plat_key_for_char(static_cast<unsigned char>(c)); }

// ---------------------------------------------------------------------------
// The main menu tree, as the program defines it.

struct ItemDef {
    const char* text;
    char letter;
    int tag;
    int help;
    int col;
    MenuRoutine select;
    const char* desc;
};

constexpr ItemDef main_first[] = {
    {"Add", 'A', 99, 50, 2, routine<99>, " Add a new user record"},
    {"Delete", 'D', 1, 1, 7, routine<1>, " Mark this record for deletion"},
    {"Edit", 'E', 2, 2, 15, routine<2>, " Edit this record"},
    {"First", 'F', 3, 3, 21, routine<3>, " Go to the first record"},
    {"Goto", 'G', 4, 4, 28, routine<4>, " Go to another record"},
    {"Last", 'L', 5, 5, 34, routine<5>, " Go to the last record"},
    {"Next", 'N', 6, 6, 40, routine<6>, " Go to the next record"},
    {"Other", 'O', 7, 7, 46, nullptr, " Display menu of other options"},
};
constexpr ItemDef main_last[] = {
    {"Previous", 'P', 8, 8, 53, routine<8>, " Go to the previous record"},
    {"Quit", 'Q', 9, 9, 63, routine<9>, " Quit ZOLT and return to DOS"},
    {"Search", 'S', 10, 10, 69, routine<10>, " Search for a record"},
};
constexpr ItemDef other_config = {"Config", 'C', 11, 11, 2, nullptr, " Configure ZOLT"};
constexpr ItemDef other_middle[] = {
    {"Execute", 'E', 12, 12, 12, routine<12>, " Execute a DOS command"},
    {"Filter", 'F', 13, 13, 23, routine<13>, " Define record filter"},
    {"Group", 'G', 14, 14, 33, nullptr, " Group record transactions"},
};
constexpr ItemDef other_last[] = {
    {"Quit", 'Q', 15, 15, 42, nullptr, " Quit this menu"},
    {"Shell", 'S', 16, 16, 50, routine<16>, " Shell to DOS"},
};
constexpr ItemDef group_items[] = {
    {"Delete", 'D', 17, 17, 2, routine<17>, " Mark a group of records for deletion"},
    {"pAck", 'A', 18, 18, 12, routine<18>, " Permanently remove all deleted records"},
    {"Print", 'P', 19, 19, 21, routine<19>, " Print a group of records to a device or file"},
    {"Quit", 'Q', 20, 20, 31, nullptr, " Quit this menu"},
    {"Update", 'U', 21, 21, 40, routine<21>, " Update a group of records"},
};

// The settings texts are writable: the settings code writes values into
// their last characters.
char setting_texts[5][25] = {"Video writes:           ", "sNow checking:          ",
    "Mouse usage:            ", "Error beeps:            ", "Backup files:           "};

struct SettingDef {
    const char* text;
    char letter;
    int tag;
    MenuRoutine select;
};

const SettingDef settings_items[] = {
    {setting_texts[0], 'V', 22, routine<22>},
    {setting_texts[1], 'N', 23, routine<23>},
    {setting_texts[2], 'M', 24, routine<24>},
    {setting_texts[3], 'E', 25, routine<25>},
    {setting_texts[4], 'B', 26, routine<26>},
    {"Configure colors", 'C', 27, routine<27>},
    {"Write config to disk", 'W', 28, routine<28>},
    {"Save changes and quit", 'S', 29, routine<29>},
    {"Abandon changes", 'A', 30, nullptr},
};

int settings_opened = 0;
void settings_open() { ++settings_opened; }

// Definition calls must succeed, except where a test makes memory run out:
// then they go on regardless, as the program's own definition does.
bool strict = true;
void ok(int status)
{
    if (strict) {
        ASSERT_EQ(status, 0);
    }
}

void bar_item(const ItemDef& d, int row)
{
    ok(menu_item(row, d.col, d.text, d.letter, d.tag, 0, d.select, 0, static_cast<std::uint16_t>(d.help)));
    ok(menu_item_text(row + 1, 0, INFO, d.desc));
}

void end_bar(int initial) { ok(menu_end(initial, MENU_HORIZONTAL, 0, 0, TEXT, HOT, 0, BAR)); }

void define_main_tree(bool must_succeed = true)
{
    strict = must_succeed;
    ok(menu_begin_here());
    for (const ItemDef& d : main_first)
        bar_item(d, 23);
    ok(menu_begin(23, 0, 24, 79, BOX_NONE, TEXT, TEXT, nullptr));
    bar_item(other_config, 0);
    ok(menu_begin(6, 25, 16, 54, BOX_SINGLE, TEXT, TEXT, settings_open));
    int row = 0;
    for (const SettingDef& s : settings_items) {
        ok(menu_item(row, 0, s.text, s.letter, s.tag, 0, s.select, 0, static_cast<std::uint16_t>(row + 29)));
        ++row;
    }
    ok(menu_end(22, MENU_VERTICAL | MENU_RESUME, 28, 2, TEXT, HOT, 0, BAR));
    for (const ItemDef& d : other_middle)
        bar_item(d, 0);
    ok(menu_begin(23, 0, 24, 79, BOX_NONE, TEXT, TEXT, nullptr));
    for (const ItemDef& d : group_items)
        bar_item(d, 0);
    end_bar(17);
    for (const ItemDef& d : other_last)
        bar_item(d, 0);
    end_bar(11);
    for (const ItemDef& d : main_last)
        bar_item(d, 23);
    end_bar(99);
    strict = true;
}

// ---------------------------------------------------------------------------
// A bar of pull-downs: three bar items, each opening a pull-down window
// below it, and a plain item between them.

std::vector<int> opened;
template <int N> void pulldown_open() { opened.push_back(N); }

constexpr int kPullRow = 1; // the bar is screen row 1 (window row 0 of a bordered bar window)

void define_pulldown_tree(bool plain_middle = false)
{
    ASSERT_EQ(menu_begin(0, 0, 2, 79, BOX_SINGLE, TEXT, TEXT, nullptr), 0);
    struct Pull {
        const char* text;
        char letter;
        int tag;
        int col;
        MenuRoutine open;
    } const pulls[] = {
        {"File", 'F', 100, 1, pulldown_open<1>},
        {"Edit", 'E', 200, 10, pulldown_open<2>},
        {"View", 'V', 300, 20, pulldown_open<3>},
    };
    for (const Pull& p : pulls) {
        const bool pulls_down = !(plain_middle && p.tag == 200);
        ASSERT_EQ(menu_item(0, p.col, p.text, p.letter, p.tag, pulls_down ? ITEM_PULLDOWN : 0,
                      pulls_down ? nullptr : routine<200>, 0, 0),
            0);
        if (!pulls_down)
            continue;
        ASSERT_EQ(menu_begin(3, p.col, 6, p.col + 12, BOX_SINGLE, TEXT, TEXT, p.open), 0);
        ASSERT_EQ(menu_item(0, 0, "One", 'O', p.tag + 1, 0, routine<1>, 0, 0), 0);
        ASSERT_EQ(menu_item(1, 0, "Two", 'T', p.tag + 2, 0, routine<2>, 0, 0), 0);
        ASSERT_EQ(menu_end(p.tag + 1, MENU_PULLDOWN, 11, 1, TEXT, HOT, GREY, BAR), 0);
    }
    ASSERT_EQ(menu_end(100, MENU_HORIZONTAL, 0, 0, TEXT, HOT, GREY, BAR), 0);
}

class MenuEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_reset();
        scr_init();
        menu_discard_all();
        reset_key_reader();
        was_initialised = help_initialised();
        help_set_initialised(true);
        help_clear();
        ran.clear();
        opened.clear();
        settings_opened = 0;
        heap_before = lib_heap_used();
        win_fill_char = 0xB0;
        main_window = win_open(0, 0, 24, 79, BOX_NONE, MAIN, MAIN);
        win_fill_char = ' ';
        ASSERT_NE(main_window, 0);
        win_fill(23, 0, 23, 79, ' ', TEXT);
        win_fill(24, 0, 24, 79, ' ', INFO);
        heap_with_main = lib_heap_used();
    }
    void TearDown() override
    {
        menu_discard_all();
        win_close_all();
        reset_key_reader();
        lib_fail_allocations(0);
        help_clear();
        help_set_initialised(was_initialised);
        EXPECT_EQ(lib_heap_used(), heap_before); // every tree and window given back
    }

    int run_main(std::initializer_list<KeyCode> keys)
    {
        define_main_tree();
        headless_push_keys(keys);
        return menu_run();
    }

    bool was_initialised = false;
    std::size_t heap_before = 0;
    std::size_t heap_with_main = 0;
    int main_window = 0;
};

// ---------------------------------------------------------------------------
// Definition

TEST_F(MenuEngine, DefinitionCallsOutOfOrderAreRefusedAndChangeNothing)
{
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(lib_status, MENU_NO_MENU);
    EXPECT_EQ(menu_find(1), nullptr);
    EXPECT_EQ(lib_status, MENU_NO_MENU);
    EXPECT_EQ(menu_item(0, 0, "X", 'X', 1, 0, nullptr, 0, 0), MENU_NOT_DEFINING);
    EXPECT_EQ(menu_item_text(1, 0, INFO, "x"), MENU_OUT_OF_ORDER);
    EXPECT_EQ(menu_end(1, MENU_HORIZONTAL, 0, 0, TEXT, HOT, 0, BAR), MENU_OUT_OF_ORDER);

    ASSERT_EQ(menu_begin(0, 0, 2, 40, BOX_SINGLE, TEXT, TEXT, nullptr), 0);
    EXPECT_EQ(menu_begin(3, 0, 5, 40, BOX_SINGLE, TEXT, TEXT, nullptr), MENU_OUT_OF_ORDER);
    EXPECT_EQ(menu_item_text(1, 0, INFO, "x"), MENU_OUT_OF_ORDER);
    EXPECT_EQ(menu_end(1, MENU_HORIZONTAL, 0, 0, TEXT, HOT, 0, BAR), MENU_OUT_OF_ORDER);
    ASSERT_EQ(menu_item(0, 0, "One", 'O', 1, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(lib_status, MENU_STILL_OPEN);
    EXPECT_EQ(menu_end(2, MENU_HORIZONTAL, 0, 0, TEXT, HOT, 0, BAR), MENU_BAD_INITIAL);
    // A second sub-menu for one item would lose the first.
    ASSERT_EQ(menu_begin(3, 0, 5, 40, BOX_SINGLE, TEXT, TEXT, nullptr), 0);
    ASSERT_EQ(menu_item(0, 0, "Sub", 'S', 5, 0, nullptr, 0, 0), 0);
    ASSERT_EQ(menu_end(5, MENU_VERTICAL, 0, 0, TEXT, HOT, 0, BAR), 0);
    EXPECT_EQ(menu_begin(3, 0, 5, 40, BOX_SINGLE, TEXT, TEXT, nullptr), MENU_OUT_OF_ORDER);
    ASSERT_EQ(menu_end(1, MENU_HORIZONTAL, 0, 0, TEXT, HOT, 0, BAR), 0);

    ASSERT_NE(menu_find(5), nullptr);
    EXPECT_EQ(lib_status, 0);
    EXPECT_EQ(menu_find(5)->text, std::string("Sub"));
    EXPECT_EQ(menu_find(77), nullptr);
    EXPECT_EQ(lib_status, MENU_NO_TAG);
    EXPECT_EQ(menu_goto_tag(77), MENU_NO_TAG);
}

TEST_F(MenuEngine, ItsKeyReadIsAMenuReadAndTheEarlierMarkComesBack)
{
    const MenuReadMarks marks = menu_read_marks([] {
        define_main_tree();
        EXPECT_EQ(menu_run(), -1);
        EXPECT_EQ(lib_status, MENU_ESC);
    });
    EXPECT_EQ(marks.seen, (std::vector<int>{1, 1}));
    EXPECT_EQ(marks.left, (std::vector<int>{0, 1}));
}

TEST_F(MenuEngine, BarWidthIsCutToTheWindowAndTextPositionNeedsABar)
{
    ASSERT_EQ(menu_begin(5, 10, 10, 29, BOX_SINGLE, TEXT, TEXT, nullptr), 0); // 18 inside
    ASSERT_EQ(menu_item(0, 0, "Long", 'L', 1, 0, nullptr, 0, 0), 0);
    ASSERT_EQ(menu_end(1, MENU_VERTICAL, 40, 3, TEXT, HOT, 0, BAR), 0);
    Menu* m = menu_current();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->bar_width, 18);
    EXPECT_EQ(m->text_pos, 3);
    menu_discard_all();

    ASSERT_EQ(menu_begin(5, 10, 10, 29, BOX_NONE, TEXT, TEXT, nullptr), 0); // 20 inside
    ASSERT_EQ(menu_item(0, 0, "Long", 'L', 1, 0, nullptr, 0, 0), 0);
    ASSERT_EQ(menu_end(1, MENU_VERTICAL, 40, 3, TEXT, HOT, 0, BAR), 0);
    EXPECT_EQ(menu_current()->bar_width, 20);
    menu_discard_all();

    ASSERT_EQ(menu_begin(5, 10, 10, 29, BOX_SINGLE, TEXT, TEXT, nullptr), 0);
    ASSERT_EQ(menu_item(0, 0, "Long", 'L', 1, 0, nullptr, 0, 0), 0);
    ASSERT_EQ(menu_end(1, MENU_VERTICAL, 0, 3, TEXT, HOT, 0, BAR), 0);
    EXPECT_EQ(menu_current()->text_pos, 0);
}

TEST_F(MenuEngine, MonochromeBarIsTheReversedTextColour)
{
    video.map_mono = 1;
    ASSERT_EQ(menu_begin(5, 10, 10, 29, BOX_SINGLE, TEXT, TEXT, nullptr), 0);
    ASSERT_EQ(menu_item(0, 0, "One", 'O', 1, 0, nullptr, 0, 0), 0);
    ASSERT_EQ(menu_end(1, MENU_VERTICAL, 0, 0, 0x07, HOT, 0, 0x4E), 0);
    EXPECT_EQ(menu_current()->bar_attr, scr_reverse_attr(scr_map_attr(0x07)));
    video.map_mono = 0;
}

// ---------------------------------------------------------------------------
// What the operator sees

TEST_F(MenuEngine, BarShowsItemsHotKeysSelectionAndDescription)
{
    EXPECT_EQ(run_main({KEY_RIGHT, KEY_ESC}), -1);
    EXPECT_EQ(lib_status, MENU_ESC);
    // The main bar stays on the main window after it ends, as it was drawn.
    for (const ItemDef& d : main_first) {
        const int len = static_cast<int>(std::strlen(d.text));
        EXPECT_EQ(headless_text(23, d.col, len), d.text);
        EXPECT_EQ(headless_attr(23, d.col), HOT) << d.text;
        for (int i = 1; i < len; ++i)
            EXPECT_EQ(headless_attr(23, d.col + i), TEXT) << d.text << i;
    }
    // Right moved to Delete: its description is on the row below, and the
    // rest of that row is cleared in the description's colour.
    const std::string desc = " Mark this record for deletion";
    EXPECT_EQ(headless_text(24, 0, static_cast<int>(desc.size())), desc);
    EXPECT_EQ(headless_text(24, static_cast<int>(desc.size()), 5), "     ");
    EXPECT_EQ(headless_attr(24, 0), INFO);
    EXPECT_EQ(headless_attr(24, 79), INFO);
}

std::string captured_row23;
std::string captured_row24;
std::vector<Attr> captured_attrs;
void capture_edit()
{
    ran.push_back(2);
    captured_row23 = headless_text(23, 15, 4);
    captured_row24 = headless_row(24);
    captured_attrs.clear();
    for (int c = 14; c <= 19; ++c)
        captured_attrs.push_back(headless_attr(23, c));
}

TEST_F(MenuEngine, SelectedItemIsInTheBarColourWhileItsRoutineRuns)
{
    ASSERT_EQ(menu_begin_here(), 0);
    ASSERT_EQ(menu_item(23, 2, "Add", 'A', 99, 0, routine<99>, 0, 50), 0);
    ASSERT_EQ(menu_item_text(24, 0, INFO, " Add a new user record"), 0);
    ASSERT_EQ(menu_item(23, 15, "Edit", 'E', 2, 0, capture_edit, 0, 2), 0);
    ASSERT_EQ(menu_item_text(24, 0, INFO, " Edit this record"), 0);
    end_bar(99);
    headless_push_keys({key('e'), KEY_ESC});
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(captured_row23, "Edit");
    EXPECT_EQ(captured_row24.substr(0, 18), " Edit this record ");
    // Column 14 is the bar row's background, 15 to 18 the selected Edit.
    EXPECT_EQ(captured_attrs, (std::vector<Attr>{TEXT, BAR, BAR, BAR, BAR, TEXT}));
}

std::vector<std::vector<Attr>> hot_rows;
void look_at_hot_rows()
{
    hot_rows.clear();
    for (int r = 4; r < 9; ++r) { // items 1 to 5 of a bordered window from row 2
        std::vector<Attr> attrs;
        for (int c = 1; c < 1 + 13; ++c)
            attrs.push_back(headless_attr(r, c));
        hot_rows.push_back(attrs);
    }
}

TEST_F(MenuEngine, OnlyTheFirstHotKeyLetterOfTheSameCaseIsHighlighted)
{
    struct Case {
        const char* text;
        char letter;
        int hot_index; // -1: none
    } const cases[] = {
        {"aBcab", 'a', 0},
        {"xAxA", 'A', 1},
        {"Xax", 'A', -1},
        {"sNow checking", 'N', 1},
        {"pAck", 'A', 1},
    };
    ASSERT_EQ(menu_begin(2, 0, 12, 40, BOX_SINGLE, TEXT, TEXT, nullptr), 0);
    ASSERT_EQ(menu_item(0, 0, "Top", 'T', 1, 0, nullptr, 0, 0), 0);
    int row = 1;
    for (const Case& c : cases) {
        ASSERT_EQ(menu_item(row, 0, c.text, c.letter, 10 + row, 0, nullptr, 0, 0), 0);
        ++row;
    }
    ASSERT_EQ(menu_end(1, MENU_VERTICAL, 0, 0, TEXT, HOT, 0, BAR), 0);
    // Look at the screen from inside the menu: an on-key hook runs while the
    // menu waits for a key.
    ASSERT_EQ(kb_on_key(KEY_F10, look_at_hot_rows, 0), 0);
    headless_push_keys({KEY_F10, KEY_ESC});
    EXPECT_EQ(menu_run(), -1);
    ASSERT_EQ(hot_rows.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const int len = static_cast<int>(std::strlen(cases[i].text));
        for (int c = 0; c < len; ++c)
            EXPECT_EQ(hot_rows[i][static_cast<std::size_t>(c)], c == cases[i].hot_index ? HOT : TEXT)
                << cases[i].text << " cell " << c;
    }
}

std::vector<std::string> pulldown_rows;
std::vector<Attr> pulldown_attrs;
void look_at_settings()
{
    ran.push_back(26);
    pulldown_rows.clear();
    pulldown_attrs.clear();
    for (int r = 7; r <= 15; ++r)
        pulldown_rows.push_back(headless_text(r, 26, 28));
    for (int c = 26; c < 54; ++c)
        pulldown_attrs.push_back(headless_attr(11, c)); // Backup files, the selected one
}

TEST_F(MenuEngine, SettingsPullDownShowsPaddedItemsAndTheSelectedBar)
{
    define_main_tree();
    menu_find(26)->select = look_at_settings;
    headless_push_keys({key('o'), key('c'), key('b'), KEY_ESC, KEY_ESC, KEY_ESC});
    EXPECT_EQ(menu_run(), -1);
    ASSERT_EQ(pulldown_rows.size(), 9u);
    EXPECT_EQ(pulldown_rows[0], "  Video writes:             ");
    EXPECT_EQ(pulldown_rows[5], "  Configure colors          ");
    EXPECT_EQ(pulldown_rows[8], "  Abandon changes           ");
    for (Attr a : pulldown_attrs)
        EXPECT_EQ(a, BAR);
}

// ---------------------------------------------------------------------------
// Moving

TEST_F(MenuEngine, BarIgnoresUpAndDownAndWrapsAtItsEnds)
{
    // Up and Down do nothing; Left from Add wraps to Search, Right from Search
    // wraps to Add.
    EXPECT_EQ(run_main({KEY_UP, KEY_DOWN, KEY_ENTER, KEY_LEFT, KEY_ENTER, KEY_RIGHT, KEY_ENTER, KEY_END,
                  KEY_ENTER, KEY_HOME, KEY_ENTER, KEY_ESC}),
        -1);
    EXPECT_EQ(ran, (std::vector<int>{99, 10, 99, 10, 99}));
}

TEST_F(MenuEngine, VerticalMenuIgnoresLeftAndRightAndWraps)
{
    // In the settings pull-down: Left and Right do nothing, Up from the first
    // item wraps to the last, Down from the last to the first.
    EXPECT_EQ(run_main({key('o'), key('c'), KEY_LEFT, KEY_RIGHT, KEY_ENTER, KEY_UP, KEY_UP, KEY_ENTER,
                  KEY_DOWN, KEY_DOWN, KEY_ENTER, KEY_ESC, KEY_ESC, KEY_ESC}),
        -1);
    EXPECT_EQ(ran, (std::vector<int>{22, 29, 22}));
}

TEST_F(MenuEngine, HotKeysInEitherCaseAndUnknownLettersIgnored)
{
    EXPECT_EQ(run_main({key('e'), key('E'), key('z'), key('a'), key('A'), KEY_TAB, KEY_ENTER, KEY_ESC}), -1);
    // 'a' on the selected Add selects it again; z and Tab match nothing.
    EXPECT_EQ(ran, (std::vector<int>{2, 2, 99, 99, 99}));
}

TEST_F(MenuEngine, HotKeySearchStartsAfterTheCurrentItemAndSkipsUnavailableOnes)
{
    ASSERT_EQ(menu_begin(2, 0, 8, 40, BOX_SINGLE, TEXT, TEXT, nullptr), 0);
    ASSERT_EQ(menu_item(0, 0, "Sa", 'S', 1, 0, routine<1>, 0, 0), 0);
    ASSERT_EQ(menu_item(1, 0, "Sb", 'S', 2, ITEM_UNAVAILABLE, routine<2>, 0, 0), 0);
    ASSERT_EQ(menu_item(2, 0, "Sc", 'S', 3, 0, routine<3>, 0, 0), 0);
    ASSERT_EQ(menu_item(3, 0, "Quit", 'Q', 4, 0, nullptr, 0, 0), 0);
    ASSERT_EQ(menu_end(1, MENU_VERTICAL, 0, 0, TEXT, HOT, GREY, BAR), 0);
    headless_push_keys({key('s'), key('s'), key('s'), KEY_HOME, KEY_DOWN, KEY_ENTER, key('q')});
    EXPECT_EQ(menu_run(), 4);
    EXPECT_EQ(lib_status, 0);
    // From Sa the next S is Sc (Sb cannot be selected), then Sa again, then
    // Sc; Down from Sa passes over Sb to Sc.
    EXPECT_EQ(ran, (std::vector<int>{3, 1, 3, 3}));
}

TEST_F(MenuEngine, HotKeyOnlyMovesInAType0x10Menu)
{
    ASSERT_EQ(menu_begin(2, 0, 8, 40, BOX_SINGLE, TEXT, TEXT, nullptr), 0);
    ASSERT_EQ(menu_item(0, 0, "Alpha", 'A', 1, 0, routine<1>, 0, 0), 0);
    ASSERT_EQ(menu_item(1, 0, "Beta", 'B', 2, 0, routine<2>, 0, 0), 0);
    ASSERT_EQ(menu_end(1, MENU_VERTICAL | MENU_HOTKEY_MOVES, 0, 0, TEXT, HOT, 0, BAR), 0);
    headless_push_keys({key('b'), KEY_ENTER, KEY_ESC});
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(ran, (std::vector<int>{2}));
}

TEST_F(MenuEngine, UpAndDownFindTheNearestRowAndClosestCentre)
{
    // Two columns of items; Down from the right column stays on the right.
    ASSERT_EQ(menu_begin(2, 0, 10, 60, BOX_SINGLE, TEXT, TEXT, nullptr), 0);
    ASSERT_EQ(menu_item(0, 0, "Left0", 'A', 1, 0, routine<1>, 0, 0), 0);
    ASSERT_EQ(menu_item(0, 30, "Right0", 'B', 2, 0, routine<2>, 0, 0), 0);
    // Right2 is defined before Left2, so the newest-first search meets Left2
    // first: only the distance of the centres can choose Right2.
    ASSERT_EQ(menu_item(2, 30, "Right2", 'D', 4, 0, routine<4>, 0, 0), 0);
    ASSERT_EQ(menu_item(2, 0, "Left2", 'C', 3, 0, routine<3>, 0, 0), 0);
    ASSERT_EQ(menu_item(5, 28, "Far5", 'E', 5, 0, routine<5>, 0, 0), 0);
    ASSERT_EQ(menu_end(2, MENU_VERTICAL, 0, 0, TEXT, HOT, 0, BAR), 0);
    headless_push_keys({KEY_DOWN, KEY_ENTER, KEY_DOWN, KEY_ENTER, KEY_DOWN, KEY_ENTER, KEY_UP, KEY_ENTER,
        KEY_LEFT, KEY_ENTER, KEY_ESC});
    EXPECT_EQ(menu_run(), -1);
    // Right0 -> Right2 -> Far5 -> (wraps) Right0 -> (wraps up) Far5; Left is no
    // move in a vertical menu.
    EXPECT_EQ(ran, (std::vector<int>{4, 5, 2, 5, 5}));
}

// ---------------------------------------------------------------------------
// Sub-menus and the end of menus

TEST_F(MenuEngine, EscClosesOnlyTheSubMenuAndTheParentKeepsItsItem)
{
    // O opens the other-options bar; Esc closes it; Enter on the still
    // selected Other opens it again, where E runs Execute.
    EXPECT_EQ(run_main({key('o'), KEY_ESC, KEY_ENTER, key('e'), KEY_ESC, KEY_ESC}), -1);
    EXPECT_EQ(lib_status, MENU_ESC);
    EXPECT_EQ(ran, (std::vector<int>{12}));
    // The bar's window is gone and the main bar shows again.
    EXPECT_EQ(headless_text(23, 2, 3), "Add");
    EXPECT_EQ(win_count, 1);
    EXPECT_EQ(headless_text(24, 0, 31), " Display menu of other options ");
}

TEST_F(MenuEngine, QuitItemsWithoutRoutineEndTheirBarOnly)
{
    // O G Q returns to the other bar with Group selected (Enter opens the
    // group bar again and U runs Update); Q Q returns to the main bar with
    // Other selected (Enter opens the other bar, whose Shell S runs).
    EXPECT_EQ(run_main({key('o'), key('g'), key('q'), KEY_ENTER, key('u'), key('q'), key('q'), KEY_ENTER,
                  key('s'), KEY_ESC, KEY_ESC}),
        -1);
    EXPECT_EQ(ran, (std::vector<int>{21, 16}));
}

TEST_F(MenuEngine, ItemWithoutRoutineEndsATopLevelMenuWithItsTag)
{
    ASSERT_EQ(menu_begin(5, 5, 9, 30, BOX_DOUBLE, TEXT, TEXT, nullptr), 0);
    ASSERT_EQ(menu_item(0, 0, "Yes", 'Y', 41, 0, nullptr, 0, 0), 0);
    ASSERT_EQ(menu_item(1, 0, "No", 'N', 42, 0, nullptr, 0, 0), 0);
    ASSERT_EQ(menu_end(41, MENU_VERTICAL, 0, 0, TEXT, HOT, 0, BAR), 0);
    headless_push_key(key('n'));
    EXPECT_EQ(menu_run(), 42);
    EXPECT_EQ(lib_status, 0);
    EXPECT_EQ(win_count, 1); // its window is closed
    EXPECT_EQ(menu_current(), nullptr);
}

void end_everything()
{
    ran.push_back(21);
    menu_find(21)->flags |= ITEM_ENDS_TREE;
}

TEST_F(MenuEngine, RoutineSettingFlag0x08EndsEveryMenuWithItsTag)
{
    define_main_tree();
    menu_find(21)->select = end_everything;
    headless_push_keys({key('o'), key('g'), key('u')});
    EXPECT_EQ(menu_run(), 21);
    EXPECT_EQ(lib_status, 0);
    EXPECT_EQ(ran, (std::vector<int>{21}));
    EXPECT_EQ(win_count, 1); // both bars closed
    EXPECT_EQ(headless_text(23, 46, 5), "Other");
    EXPECT_EQ(headless_keys_left(), 0u);
}

void end_this_menu()
{
    ran.push_back(12);
    menu_find(12)->flags |= ITEM_ENDS_MENU;
}

TEST_F(MenuEngine, RoutineSettingFlag0x04EndsItsMenuOnly)
{
    define_main_tree();
    menu_find(12)->select = end_this_menu;
    headless_push_keys({key('o'), key('e'), key('e'), KEY_ESC});
    EXPECT_EQ(menu_run(), -1);
    // The other bar ended after Execute; E on the main bar is Edit.
    EXPECT_EQ(ran, (std::vector<int>{12, 2}));
}

int windows_during_routine = -1;
void count_windows()
{
    ran.push_back(7);
    windows_during_routine = win_count;
}

TEST_F(MenuEngine, Flag0x10ClosesTheWindowBeforeTheRoutineAndEndsTheMenu)
{
    ASSERT_EQ(menu_begin(5, 5, 9, 30, BOX_SINGLE, TEXT, TEXT, nullptr), 0);
    ASSERT_EQ(menu_item(0, 0, "Go", 'G', 7, ITEM_CLOSES_FIRST, count_windows, 0, 0), 0);
    ASSERT_EQ(menu_end(7, MENU_VERTICAL, 0, 0, TEXT, HOT, 0, BAR), 0);
    headless_push_key(KEY_ENTER);
    EXPECT_EQ(menu_run(), 7);
    EXPECT_EQ(lib_status, 0);
    EXPECT_EQ(windows_during_routine, 1);
    EXPECT_EQ(win_count, 1);
}

TEST_F(MenuEngine, SettingsPullDownStartsAtTheItemSelectedLastTime)
{
    // Down twice to Mouse usage, Esc; C again starts there: Enter runs it.
    EXPECT_EQ(run_main({key('o'), key('c'), KEY_DOWN, KEY_DOWN, KEY_ESC, key('c'), KEY_ENTER, KEY_ESC,
                  KEY_ESC, KEY_ESC}),
        -1);
    EXPECT_EQ(ran, (std::vector<int>{24}));
    EXPECT_EQ(settings_opened, 2);
}

void write_then_next()
{
    ran.push_back(28);
    EXPECT_EQ(menu_goto_tag(29), 0);
}

char toggle_text[] = "Error beeps:         Off";
void toggle_beeps()
{
    ran.push_back(25);
    std::memcpy(toggle_text + 21, "On ", 3);
    menu_find(25)->redraw = 1;
}

TEST_F(MenuEngine, GotoTagAndRedrawRequestsAfterARoutine)
{
    define_main_tree();
    menu_find(28)->select = write_then_next;
    menu_find(25)->text = toggle_text;
    menu_find(25)->select = toggle_beeps;
    static std::string seen;
    static Attr seen_attr = 0;
    struct Look {
        static void at()
        {
            seen = headless_text(10, 26, 28); // row 3 of the pull-down: Error beeps
            seen_attr = headless_attr(10, 28);
        }
    };
    ASSERT_EQ(kb_on_key(KEY_F10, Look::at, 0), 0);
    headless_push_keys(
        {key('o'), key('c'), key('w'), KEY_ENTER, key('e'), KEY_F10, KEY_ESC, KEY_ESC, KEY_ESC});
    EXPECT_EQ(menu_run(), -1);
    // W moved the selection to Save changes, which Enter then ran.
    EXPECT_EQ(ran, (std::vector<int>{28, 29, 25}));
    EXPECT_EQ(seen, "  Error beeps:         On   ");
    EXPECT_EQ(seen_attr, BAR);
    EXPECT_EQ(menu_find(25), nullptr); // the tree is gone
}

TEST_F(MenuEngine, EscOnTheTopLevelIsIgnoredWhileEscIsDisabled)
{
    lib_esc_enabled = 0;
    // Esc in the other bar still closes it; on the main bar it does nothing,
    // so the run ends only through the script running out.
    EXPECT_THROW(run_main({key('o'), KEY_ESC, KEY_ESC, key('f')}), HeadlessKeysExhausted);
    EXPECT_EQ(ran, (std::vector<int>{3}));
}

// ---------------------------------------------------------------------------
// Routines run with the window, help category and menu put back

int help_seen = -1;
int newest_tag_seen = 0;
void open_and_leave_window()
{
    ran.push_back(13);
    help_seen = help_current_category();
    newest_tag_seen = menu_current() ? menu_current()->items->tag : 0;
    ASSERT_NE(win_open(3, 3, 10, 40, BOX_SINGLE, 0x07, 0x07), 0);
    help_set_category(77);
}

TEST_F(MenuEngine, RoutineRunsWithWindowHelpAndMenuPutBack)
{
    define_main_tree();
    menu_find(13)->select = open_and_leave_window;
    static int active_after = 0;
    static int help_after = 0;
    struct Look {
        static void at()
        {
            active_after = win_handle();
            help_after = help_current_category();
        }
    };
    ASSERT_EQ(kb_on_key(KEY_F10, Look::at, 0), 0);
    headless_push_keys({key('o'), key('f'), KEY_F10, KEY_ESC, KEY_ESC});
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(help_seen, 13); // the item's category is current while its routine runs
    EXPECT_EQ(newest_tag_seen, 16); // the current menu is the other bar, whose newest item is Shell
    // After the routine the other bar's window is on top again (the routine's
    // window stays below it) and the help category is the item's again.
    EXPECT_EQ(active_after, static_cast<int>(win_last_handle) - 1);
    EXPECT_EQ(help_after, 13);
    EXPECT_EQ(win_count, 2); // the main window and the routine's window
    win_close_all();
}

void nested_menu()
{
    ran.push_back(3);
    Menu* outer = menu_current();
    ASSERT_EQ(menu_begin(5, 5, 9, 30, BOX_SINGLE, TEXT, TEXT, nullptr), 0);
    ASSERT_EQ(menu_item(0, 0, "Inner", 'I', 500, 0, nullptr, 0, 0), 0);
    ASSERT_EQ(menu_end(500, MENU_VERTICAL, 0, 0, TEXT, HOT, 0, BAR), 0);
    EXPECT_NE(menu_find(500), nullptr); // the newest tree is the routine's
    EXPECT_EQ(menu_run(), 500);
    EXPECT_EQ(menu_find(500), nullptr); // given back; the outer tree is the newest again
    EXPECT_NE(menu_find(3), nullptr);
    // The newest top-level menu is current now; the engine makes the menu
    // that runs this routine current again when it returns.
    EXPECT_NE(menu_current(), nullptr);
    EXPECT_NE(outer, nullptr);
}

TEST_F(MenuEngine, RoutineMayDefineAndRunATreeOfItsOwn)
{
    define_main_tree();
    menu_find(3)->select = nested_menu;
    headless_push_keys({key('f'), KEY_ENTER, key('e'), KEY_ESC});
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(ran, (std::vector<int>{3, 2}));
}

void goto_shell()
{
    ran.push_back(13);
    EXPECT_EQ(menu_goto_tag(16), 0);
}

TEST_F(MenuEngine, AfterANestedTreeTheSubMenuIsCurrentAgainForItsRoutines)
{
    define_main_tree();
    menu_find(12)->select = nested_menu; // Execute runs a tree of its own
    menu_find(13)->select = goto_shell; // Filter asks for Shell
    // O E runs the nested tree (Enter ends it); F asks for Shell, which the
    // other bar then selects, so Enter runs Shell.
    headless_push_keys({key('o'), key('e'), KEY_ENTER, key('f'), KEY_ENTER, KEY_ESC, KEY_ESC});
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(ran, (std::vector<int>{3, 13, 16}));
}

// ---------------------------------------------------------------------------
// Pull-downs

TEST_F(MenuEngine, PullDownLeftAndRightOpenTheNeighbour)
{
    define_pulldown_tree();
    // Enter opens File's pull-down; Right closes it and opens Edit's; Left
    // goes back to File's, Left again wraps to View's; Down runs Two there;
    // Esc closes the pull-down only; Down on View opens it again.
    headless_push_keys(
        {KEY_ENTER, KEY_RIGHT, KEY_LEFT, KEY_LEFT, KEY_DOWN, KEY_ENTER, KEY_ESC, KEY_DOWN, KEY_ESC, KEY_ESC});
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(lib_status, MENU_ESC);
    EXPECT_EQ(opened, (std::vector<int>{1, 2, 1, 3, 3}));
    EXPECT_EQ(ran, (std::vector<int>{2}));
    EXPECT_EQ(win_count, 1);
}

TEST_F(MenuEngine, LeavingAPullDownTowardAPlainItemReturnsToTheBar)
{
    define_pulldown_tree(true);
    // Right from File's pull-down lands on the plain Edit item, which is not
    // opened; Enter then runs its routine.
    headless_push_keys({KEY_ENTER, KEY_RIGHT, KEY_ENTER, KEY_ESC});
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(opened, (std::vector<int>{1}));
    EXPECT_EQ(ran, (std::vector<int>{200}));
}

// ---------------------------------------------------------------------------
// The mouse

class MenuMouse : public MenuEngine {
protected:
    void SetUp() override
    {
        MenuEngine::SetUp();
        headless_set_mouse_present(true);
        ASSERT_NE(kb_mouse_init(), 0);
        kb_set_mouse_mode(MOUSE_KEYS | MOUSE_POINTER);
    }
};

bool pointer_seen = false;
void edit_sees_pointer()
{
    ran.push_back(2);
    pointer_seen = headless_mouse_visible();
}

TEST_F(MenuMouse, ClickOnAnItemSelectsItAndRightClickIsEsc)
{
    define_main_tree();
    pointer_seen = true;
    menu_find(2)->select = edit_sees_pointer;
    headless_mouse_click(0, 23, 17); // "Edit" spans columns 15 to 18
    headless_mouse_click(0, 23, 0); // no item there
    headless_mouse_click(0, 23, 62); // none between Previous and Quit
    headless_mouse_click(0, 23, 63); // Quit
    headless_mouse_click(1, 10, 10); // right button: Esc
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(lib_status, MENU_ESC);
    EXPECT_EQ(ran, (std::vector<int>{2, 9}));
    EXPECT_FALSE(pointer_seen); // routines run with the pointer hidden
}

TEST_F(MenuMouse, PointerIsShownWhileTheMenuWaits)
{
    define_main_tree();
    static bool visible = false;
    struct Look {
        static void at() { visible = headless_mouse_visible(); }
    };
    ASSERT_EQ(kb_on_key(KEY_F10, Look::at, 0), 0);
    headless_push_keys({KEY_F10});
    headless_mouse_click(1, 0, 0);
    EXPECT_EQ(menu_run(), -1);
    EXPECT_TRUE(visible);
}

TEST_F(MenuMouse, ClickOnTheParentBarFromAPullDownOpensThatPullDown)
{
    define_pulldown_tree();
    headless_push_key(KEY_ENTER); // File's pull-down
    headless_mouse_click(0, 4, 2); // "One" in File's pull-down (window row 0)
    headless_mouse_click(0, kPullRow, 22); // "View" on the bar
    headless_mouse_click(0, 5, 22); // "Two" in View's pull-down
    headless_mouse_click(1, 20, 20); // Esc: closes View's pull-down
    headless_mouse_click(1, 20, 20); // Esc: ends the bar
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(opened, (std::vector<int>{1, 3}));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_FALSE(kb_stuffed_waiting());
}

TEST_F(MenuMouse, HotKeyHookInsideAMenuMakesTheReaderComeBack)
{
    define_main_tree();
    ASSERT_EQ(kb_on_key(KEY_F10, routine<55>, 0), 0);
    headless_push_key(KEY_F10);
    headless_mouse_click(0, 23, 3); // Add
    headless_mouse_click(1, 0, 0);
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(ran, (std::vector<int>{55, 99}));
}

// ---------------------------------------------------------------------------
// Accelerators

TEST_F(MenuEngine, AcceleratorRunsItsRoutineFromAnywhereInTheTree)
{
    ASSERT_EQ(menu_begin(5, 5, 12, 30, BOX_SINGLE, TEXT, TEXT, nullptr), 0);
    ASSERT_EQ(menu_item(0, 0, "Top", 'T', 1, 0, routine<1>, 0, 0), 0);
    ASSERT_EQ(menu_begin(6, 10, 9, 30, BOX_SINGLE, TEXT, TEXT, nullptr), 0);
    ASSERT_EQ(menu_item(0, 0, "Deep", 'D', 2, 0, routine<2>, KEY_CTRL_T, 0), 0);
    ASSERT_EQ(menu_item(1, 0, "Off", 'O', 3, ITEM_UNAVAILABLE, routine<3>, KEY_CTRL_U, 0), 0);
    ASSERT_EQ(menu_end(2, MENU_VERTICAL, 0, 0, TEXT, HOT, 0, BAR), 0);
    ASSERT_EQ(menu_end(1, MENU_VERTICAL, 0, 0, TEXT, HOT, 0, BAR), 0);
    // Ctrl-T runs Deep's routine at once; Ctrl-U's item cannot be selected,
    // so the key reaches the menu, which has no use for it.
    headless_push_keys({KEY_CTRL_T, KEY_CTRL_U, KEY_ESC});
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(ran, (std::vector<int>{2}));
    // Without a tree the key reader passes the key on.
    headless_push_key(KEY_CTRL_T);
    EXPECT_EQ(kb_read_key(), KEY_CTRL_T);
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(MenuEngine, NoSelectableItemAndAWindowThatCannotOpen)
{
    ASSERT_EQ(menu_begin(5, 5, 9, 30, BOX_SINGLE, TEXT, TEXT, nullptr), 0);
    ASSERT_EQ(menu_item(0, 0, "Off", 'O', 1, ITEM_UNAVAILABLE, nullptr, 0, 0), 0);
    ASSERT_EQ(menu_end(1, MENU_VERTICAL, 0, 0, TEXT, HOT, GREY, BAR), 0);
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(lib_status, MENU_NONE_SELECTABLE);
    EXPECT_EQ(win_count, 1);

    ASSERT_EQ(menu_begin(20, 5, 30, 30, BOX_SINGLE, TEXT, TEXT, nullptr), 0); // off the screen
    ASSERT_EQ(menu_item(0, 0, "On", 'O', 1, 0, nullptr, 0, 0), 0);
    ASSERT_EQ(menu_end(1, MENU_VERTICAL, 0, 0, TEXT, HOT, GREY, BAR), 0);
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(lib_status, WIN_BAD_POS);
    EXPECT_EQ(menu_current(), nullptr); // the tree is given back
}

TEST_F(MenuEngine, SubMenuWindowErrorEndsTheWholeTree)
{
    ASSERT_EQ(menu_begin_here(), 0);
    ASSERT_EQ(menu_item(23, 2, "Bad", 'B', 1, 0, nullptr, 0, 0), 0);
    ASSERT_EQ(menu_begin(20, 70, 24, 90, BOX_SINGLE, TEXT, TEXT, nullptr), 0);
    ASSERT_EQ(menu_item(0, 0, "X", 'X', 2, 0, nullptr, 0, 0), 0);
    ASSERT_EQ(menu_end(2, MENU_VERTICAL, 0, 0, TEXT, HOT, 0, BAR), 0);
    end_bar(1);
    headless_push_key(KEY_ENTER);
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(lib_status, WIN_BAD_POS);
    EXPECT_EQ(menu_current(), nullptr);
}

class MenuOutOfMemory : public MenuEngine, public ::testing::WithParamInterface<int> { };

TEST_P(MenuOutOfMemory, FailedDefinitionReportsStatus2AndCanBeDefinedAgain)
{
    lib_fail_allocations(1, GetParam());
    define_main_tree(false); // as the program does: on through every failure
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(lib_status, MENU_NO_MEMORY);
    EXPECT_EQ(lib_heap_used(), heap_with_main); // the unfinished tree is given back
    // Memory is back: the next definition is whole and runs.
    lib_fail_allocations(0);
    EXPECT_EQ(run_main({key('o'), key('g'), key('u'), KEY_ESC, KEY_ESC, KEY_ESC}), -1);
    EXPECT_EQ(lib_status, MENU_ESC);
    EXPECT_EQ(ran, (std::vector<int>{21}));
}

// The main tree takes 35 blocks: 4 menus and 31 items. Failing the first, a
// bar's, the settings pull-down's, an item that has a sub-menu, a sub-menu's
// item and the last item.
INSTANTIATE_TEST_SUITE_P(
    EachKindOfBlock, MenuOutOfMemory, ::testing::Values(0, 1, 8, 9, 10, 11, 12, 20, 21, 23, 24, 29, 31, 34));

} // namespace
