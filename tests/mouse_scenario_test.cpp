// The mouse in the whole program over the headless host: a click acts on what
// is drawn under it, on the main bar, the other-options bar, the settings
// pull-down and the Filter dialog's field list; a right click is Esc.
#include "app/group/criteria.h"
#include "app/mainmenu.h"
#include "core/userfile.h"
#include "lib/input/keyboard.h"
#include "lib/screen/libcore.h"
#include "lib/screen/window.h"
#include "tests/scenario.h"

#include <string>
#include <vector>

namespace {

constexpr int kBarRow = 23; // the main menu's bars
constexpr std::uint8_t kMenuBarAttr = 0x74; // the selected item

class MouseScenario : public Scenario {
protected:
    void SetUp() override
    {
        Scenario::SetUp();
        make_bbs(5);
        start();
        headless_set_mouse_present(true);
        ASSERT_NE(kb_mouse_init(), 0);
        kb_set_mouse_mode(MOUSE_KEYS | MOUSE_POINTER);
    }

    // Runs the main menu on the clicks scripted; true when it waits for more
    // (the screen then as the operator sees it).
    static bool menu_waits()
    {
        try {
            app_main_menu();
        } catch (const HeadlessKeysExhausted&) {
            return true;
        }
        return false;
    }

    static bool selected_on_bar(int col, const char* text)
    {
        const int len = static_cast<int>(std::string(text).size());
        return headless_text(kBarRow, col, len) == text && headless_attr(kBarRow, col) == kMenuBarAttr;
    }
};

TEST_F(MouseScenario, AClickOnAMainBarItemSelectsAndRunsIt)
{
    headless_mouse_click(0, kBarRow, 35); // "Last", columns 34 to 37
    ASSERT_TRUE(menu_waits());
    EXPECT_EQ(cur_rec, 4);
    EXPECT_TRUE(selected_on_bar(34, "Last"));

    headless_mouse_click(0, kBarRow, 22); // "First"
    headless_mouse_click(0, kBarRow, 41); // "Next"
    ASSERT_TRUE(menu_waits());
    EXPECT_EQ(cur_rec, 1);
    EXPECT_TRUE(selected_on_bar(40, "Next"));
}

TEST_F(MouseScenario, AClickBesideTheItemsDoesNothingAndARightClickIsEsc)
{
    headless_mouse_click(0, kBarRow, 0); // left of "Add"
    headless_mouse_click(0, 10, 40); // in the record, off the bar
    headless_mouse_click(1, 10, 40);
    EXPECT_EQ(app_main_menu(), -1);
    EXPECT_EQ(lib_status, 1); // left with Esc
    EXPECT_EQ(cur_rec, 0);
}

// What a hot key of the test's own saw of the menus.
struct Look {
    int windows;
    bool config_selected;
    bool other_selected;
};
std::vector<Look> looks;

void look()
{
    looks.push_back(
        {win_count, headless_text(kBarRow, 2, 6) == "Config" && headless_attr(kBarRow, 2) == kMenuBarAttr,
            headless_text(kBarRow, 46, 5) == "Other" && headless_attr(kBarRow, 46) == kMenuBarAttr});
}

TEST_F(MouseScenario, PullDownItemsAndTheParentBarTakeClicks)
{
    looks.clear();
    ASSERT_EQ(kb_on_key(KEY_F9, look, 0), 0);
    headless_mouse_click(0, kBarRow, 47); // "Other"
    headless_mouse_click(0, kBarRow, 3); // "Config": the settings pull-down
    headless_mouse_click(0, 15, 30); // its "Abandon changes": it closes
    // Each look at the input takes one scripted event: a move in place lets
    // the menu see the release before the test's key arrives.
    headless_mouse_to(15, 30);
    headless_push_key(KEY_F9);
    // From the open pull-down a click on the bar below it goes to that item:
    // the pull-down closes and "Quit" brings the main bar back.
    headless_mouse_click(0, kBarRow, 3);
    headless_mouse_click(0, kBarRow, 43); // "Quit" of the other-options bar
    headless_mouse_to(kBarRow, 43);
    headless_push_key(KEY_F9);
    ASSERT_TRUE(menu_waits());
    ASSERT_EQ(looks.size(), 2u);
    EXPECT_EQ(looks[0].windows, 2); // the main screen and the other-options bar
    EXPECT_TRUE(looks[0].config_selected);
    EXPECT_EQ(looks[1].windows, 1);
    EXPECT_TRUE(looks[1].other_selected);
}

TEST_F(MouseScenario, TheBarThatTookTheMainBarsPlaceCoversIt)
{
    // "Previous" of the main bar lies under the other-options bar, which has
    // no item there: the click does nothing.
    looks.clear();
    ASSERT_EQ(kb_on_key(KEY_F9, look, 0), 0);
    headless_mouse_click(0, kBarRow, 47); // "Other"
    headless_mouse_click(0, kBarRow, 58);
    headless_mouse_to(kBarRow, 58);
    headless_push_key(KEY_F9);
    ASSERT_TRUE(menu_waits());
    ASSERT_EQ(looks.size(), 1u);
    EXPECT_EQ(looks[0].windows, 2);
    EXPECT_TRUE(looks[0].config_selected);
    EXPECT_EQ(cur_rec, 0);
}

TEST_F(MouseScenario, TheFieldListTakesAClickOnAnItem)
{
    // The list's rows from 9, three items a row: HomePhone is the fifth.
    headless_mouse_click(0, 10, 36);
    EXPECT_EQ(crit_pick_field(), 4);
}

TEST_F(MouseScenario, TheFieldListScrollsWhileItsDownArrowIsHeld)
{
    // The down arrow on the right border, a row above the bottom: held for
    // the passes of the pointer's moves on it, then let go.
    headless_mouse_to(15, 62);
    headless_mouse_press(0, 15, 62);
    headless_mouse_to(15, 62);
    headless_mouse_to(15, 62);
    headless_mouse_release(0, 15, 62);
    // Scrolled two rows: the top row now holds the seventh to ninth fields.
    headless_mouse_click(0, 9, 22);
    EXPECT_EQ(crit_pick_field(), 6);
}

} // namespace
