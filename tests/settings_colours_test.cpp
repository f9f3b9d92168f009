// "Configure colors" over the headless host: the choice list in the live
// colours, the preview in the edit copy's at its places, the two built-in
// sets, the picker for one colour, and the way out.
#include "app/mainmenu.h"
#include "app/mainscreen.h"
#include "app/settings/colours.h"
#include "app/settings/config.h"
#include "app/settings/menu.h"
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/screen/window.h"
#include "tests/scenario.h"
#include "tests/testscreen.h"

#include <string>
#include <vector>

namespace {

constexpr KeyCode kSnapKey = 0x4300; // F9: a hook records the screen
constexpr Attr MENU_BAR = 0x74;

// One picture of the dialog while it waited for a key, with the help category and the cursor as
// they were at that moment.
struct Shown {
    Screen screen;
    std::uint16_t help;
    bool cursor;
    int row, col;
};
// Filled from inside the menu's run, since setup returns only after the script has run out and the
// screen may have changed by then. SetUp empties it, so shown[0] is the test's own first picture.
std::vector<Shown> shown;

void take_snap()
{
    int row = 0, col = 0;
    headless_cursor(row, col);
    shown.push_back({snapshot(), help_current_category(), headless_cursor_visible(), row, col});
}

// The dialog lies at screen (2, 1) without a border.
constexpr int kRow0 = 2, kCol0 = 1;

class ColourSetup : public Scenario {
protected:
    // The snap key is set last because the reset in Scenario::SetUp clears the hot keys.
    void SetUp() override
    {
        Scenario::SetUp();
        make_bbs(3);
        start();
        shown.clear();
        kb_on_key(kSnapKey, take_snap, 0);
    }

    // Opens the Config menu and the setup, takes the keys (the snap key
    // among them), and lets the menu wait.
    static void setup(std::initializer_list<KeyCode> keys)
    {
        headless_push_keys({'O', 'C', 'C'});
        headless_push_keys(keys);
        // Running out of keys is the expected end: the menu is waiting for a key again. If
        // app_main_menu returns instead, the script has left the menu, and that is a failure.
        try {
            app_main_menu();
            ADD_FAILURE() << "the menu ended";
        } catch (const HeadlessKeysExhausted&) {
        }
    }

    // Turns a place in the dialog into an index of the 80-column screen: window row 18, column 17
    // is screen row 20, column 18, so cell 1618.
    static Cell at(const Shown& s, int window_row, int window_col)
    {
        return s.screen[static_cast<std::size_t>((kRow0 + window_row) * 80 + kCol0 + window_col)];
    }
    // The low byte of a cell is the character and the high byte the attribute, which attr_at
    // reads.
    static std::string text_at(const Shown& s, int window_row, int window_col, int len)
    {
        std::string t;
        for (int i = 0; i < len; ++i)
            t += static_cast<char>(at(s, window_row, window_col + i) & 0xFF);
        return t;
    }
    static Attr attr_at(const Shown& s, int window_row, int window_col)
    {
        return static_cast<Attr>(at(s, window_row, window_col) >> 8);
    }
};

TEST_F(ColourSetup, TheListStandsInTheLiveColoursWithThePromptAndTheDivider)
{
    setup({kSnapKey});
    ASSERT_EQ(shown.size(), 1u);
    const Shown& s = shown[0];
    const std::vector<std::string> names = {"Default Color", "Default Mono", "Main Window", "Sample Text 1",
        "Sample Text 2", "Status Line", "Menu Text", "Menu Hilite", "Menu Info", "Menu Bar", "Input Field",
        "Sample Text 3", "Sample Text 4", "Shadow", "Pick List"};
    // Entry i stands in row i + 1 behind the letter 'A' + i, so the last, Pick List, is (O) in row
    // 15 and the Quit line follows in row 16.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        const std::string letter = std::string("(") + static_cast<char>('A' + i) + ") ";
        EXPECT_EQ(text_at(s, row, 1, 4), letter);
        EXPECT_EQ(attr_at(s, row, 1), 0x1E);
        EXPECT_EQ(text_at(s, row, 5, static_cast<int>(names[i].size())), names[i]);
        EXPECT_EQ(attr_at(s, row, 5), 0x1D);
    }
    EXPECT_EQ(text_at(s, 16, 1, 18), "(Q) Quit this menu");
    EXPECT_EQ(attr_at(s, 16, 1), 0x1E);
    EXPECT_EQ(attr_at(s, 16, 4), 0x1D);
    EXPECT_EQ(text_at(s, 18, 1, 18), "Select letter: [ ]");
    EXPECT_EQ(attr_at(s, 18, 1), 0x1B);
    // The prompt starts in column 1 and the blank between its brackets is its 17th character,
    // which gives column 17. The cursor checked below stands on the same cell.
    EXPECT_EQ(attr_at(s, 18, 17), 0x1D) << "the answer's place";
    for (int row = 0; row <= 19; ++row)
        EXPECT_EQ(at(s, row, 22), cell_of(178, 0x19)) << row;
    EXPECT_TRUE(s.cursor);
    EXPECT_EQ(s.row, kRow0 + 18);
    EXPECT_EQ(s.col, kCol0 + 17);
    EXPECT_EQ(s.help, CFG_HELP_COLOURS);
}

TEST_F(ColourSetup, ThePreviewStandsInItsPlacesAndColours)
{
    setup({kSnapKey});
    ASSERT_EQ(shown.size(), 1u);
    const Shown& s = shown[0];
    // A text expected in the preview, with its place in window coordinates, not screen ones.
    struct Spot {
        int row, col;
        const char* text;
        Attr attr;
    };
    // Some entries split one word or line by colour. At row 8 the shadow covers columns 68 and 69,
    // so "Re" is 0x08 while "cord" from column 70 keeps 0x1D.
    const std::vector<Spot> spots = {
        {1, 25, "\xD5", 0x19}, // the main window's corner, double tops
        {13, 75, "\xBE", 0x19},
        {2, 26, "\xB0", 0x19},
        {12, 74, "\xB0", 0x19},
        {1, 28, "[00123]", 0x19},
        {1, 29, "00123", 0x1B},
        {1, 66, "12:00p", 0x1B},
        {3, 27, "Sample text 1", 0x1D},
        {4, 27, "Sample text 2", 0x1E},
        {14, 25, "  Delete  Edit   ", 0x4D},
        {14, 27, "D", 0x4F},
        {14, 69, "O", 0x4F},
        {14, 42, "First", 0x74},
        {15, 25, " Go to the first record", 0x4C},
        {6, 27, "\xDA", 0x5B},
        {12, 39, "\xD9", 0x5B},
        {7, 29, "Name", 0x5B},
        {11, 29, "HomePhone", 0x5B},
        {8, 28, " CityState ", 0x74},
        {5, 41, "\xDA", 0x2F},
        {6, 43, "Sample text 3", 0x2F},
        {7, 43, "Sample text 4", 0x2E},
        {9, 51, "Input data   ", 0x70},
        {6, 68, "\xB0\xB0", 0x08},
        {11, 43, "\xB0", 0x08},
        {11, 69, "\xB0", 0x08},
        {8, 68, "Re", 0x08},
        {8, 70, "cord", 0x1D},
    };
    for (const Spot& p : spots) {
        const int len = static_cast<int>(std::string(p.text).size());
        EXPECT_EQ(text_at(s, p.row, p.col, len), p.text) << p.row << "," << p.col;
        // Only the last character's attribute is compared, as a text may change colour on the way:
        // "[00123]" ends on a bracket in 0x19 at column 34, while its digits are 0x1B and have an
        // entry of their own.
        EXPECT_EQ(attr_at(s, p.row, p.col + len - 1), p.attr) << p.row << "," << p.col;
    }
}

TEST_F(ColourSetup, APickedColourShowsInThePreviewAndNotInTheList)
{
    // Sample Text 1 (letter D): from 0x1D one step down gives 0x2D.
    setup({'D', KEY_DOWN, KEY_ENTER, kSnapKey});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(cfg_edit.colours[CLR_TEXT1], 0x2D);
    EXPECT_EQ(cfg.colours[CLR_TEXT1], 0x1D) << "the live settings wait for Save";
    EXPECT_TRUE(cfg_colours_changed);
    EXPECT_EQ(attr_at(shown[0], 3, 27), 0x2D) << "Sample text 1 in the preview";
    // A second place drawn in the same colour, the part of "Record" beside the shadow, must follow
    // the change too.
    EXPECT_EQ(attr_at(shown[0], 8, 70), 0x2D);
    EXPECT_EQ(attr_at(shown[0], 1, 5), 0x1D) << "the list keeps the live colour";
}

TEST_F(ColourSetup, ThePickerOpensAtItsPlaceOnTheColourWithItsHelp)
{
    // The snap key comes while the picker is still open, so the picture holds the picker and not
    // the list.
    setup({'E', kSnapKey});
    ASSERT_EQ(shown.size(), 1u);
    const Screen& s = shown[0].screen;
    // These indexes are screen places, without the dialog's offset. The frame runs from row 2,
    // column 5 to row 20, column 72, and the shadow is looked for one row below and two columns
    // right of that last corner.
    EXPECT_EQ(s[2 * 80 + 5], cell_of(0xDA, 0x07));
    EXPECT_EQ(s[20 * 80 + 72], cell_of(0xD9, 0x07));
    EXPECT_EQ(s[21 * 80 + 74] >> 8, 0x08) << "the picker has its shadow";
    // Sample Text 2 is 0x1E: background 1, foreground 14, framed.
    EXPECT_EQ(s[(3 + 2) * 80 + 6 + 57], cell_of(0xDA, 0x0F));
    EXPECT_EQ(shown[0].help, CFG_HELP_PICKER);
}

TEST_F(ColourSetup, EscInThePickerChangesNothing)
{
    // The step to the right moves the picker off the stored colour before Esc, so a choice kept by
    // mistake would show in the edit copy.
    setup({'C', KEY_RIGHT, KEY_ESC, kSnapKey});
    EXPECT_EQ(cfg_edit.colours[CLR_MAIN_WINDOW], 0x19);
    EXPECT_FALSE(cfg_colours_changed);
}

TEST_F(ColourSetup, TheBuiltInSetsGoIntoTheEditCopyWithZerosAfterThem)
{
    // Filled with a value that is not zero before the setup opens, so that zeros found afterwards
    // must come from choosing the set.
    for (std::uint16_t& w : cfg.reserved)
        w = 0x5555;
    setup({'B', kSnapKey});
    for (int i = 0; i < CFG_COLOURS; ++i)
        EXPECT_EQ(cfg_edit.colours[i], cfg_default_mono_set[static_cast<std::size_t>(i)]) << i;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(cfg_edit.reserved[i], 0) << i;
    // The sixth word still has the live value, which shows that the zeros stop after the fifth.
    EXPECT_EQ(cfg_edit.reserved[5], 0x5555);
    EXPECT_TRUE(cfg_colours_changed);
    ASSERT_EQ(shown.size(), 1u);
    // Input Field is 0x70 in the starting colours as well, so it is the Status Line below, 0x1B
    // before, that shows the preview has changed sets.
    EXPECT_EQ(attr_at(shown[0], 9, 51), 0x70);
    EXPECT_EQ(attr_at(shown[0], 1, 29), 0x0F) << "Status Line of the mono set";
}

TEST_F(ColourSetup, QuitClosesTheSetupAndMovesToWrite)
{
    // Either case of the letter, Enter and Esc must all leave the setup in the same state.
    for (KeyCode k : {KeyCode{'Q'}, KeyCode{'q'}, KEY_ENTER, KEY_ESC}) {
        // The round before ended with the menu still waiting and its windows open, so each key
        // needs a fresh program start; otherwise win_count would include the old windows.
        reset_program();
        make_bbs(3);
        start();
        setup({k});
        EXPECT_EQ(win_count, 3) << "main screen, other bar, Config menu";
        // Screen coordinates again: the bar has to be on the Config menu's next entry, not on the
        // one that opened the setup.
        EXPECT_EQ(headless_attr(13, 26), MENU_BAR) << "Write config to disk";
        EXPECT_FALSE(headless_cursor_visible());
        // start put app_status_refresh into the hook, so the same function must be there again
        // once the setup has closed.
        EXPECT_EQ(kb_idle_hook, app_status_refresh) << "the status line runs again";
    }
}

} // namespace
