// The main menu over the headless host: the three bars and the settings
// pull-down with their texts, letters, columns, descriptions and help
// categories; moving, wrapping, opening and leaving the sub-menus; the items
// that run commands; and the tree's definition when memory is short.
#include "app/app.h"
#include "app/mainmenu.h"
#include "app/mainscreen.h"
#include "app/settings/config.h"
#include "core/userfile.h"
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/input/menu.h"
#include "lib/screen/libcore.h"
#include "lib/screen/window.h"
#include "tests/menuscenario.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// These attributes hold the foreground colour in the low four bits and the background in the next
// three. Text, highlight and description share background 4 and differ only in the foreground, so
// a wrong highlight shows up only in an exact comparison. The selection bar is the one with
// background 7.
constexpr Attr MENU_TEXT = 0x4D;
constexpr Attr MENU_HILITE = 0x4F;
constexpr Attr MENU_INFO = 0x4C;
constexpr Attr MENU_BAR = 0x74;
constexpr Attr SHADOW = 0x08;

// The menu's documented layout: for every bar its items' texts, letters,
// columns, help categories and descriptions, and the settings pull-down's
// texts, letters and help categories, copied row for row from the tables of
// the main menu's layout (not from the program's menu definitions). The
// switch texts show the values they start with.
struct BarItem {
    const char* text;
    // Screen column of the text's first character on row 23, counted from 0.
    int col;
    char letter;
    std::uint16_t help;
    const char* desc;
};

// Where the item's letter stands in its text: the one character highlighted.
std::size_t hot_place(const char* text, char letter)
{
    // The search is case-sensitive and takes the first match, so "pAck" with 'A' gives 1 and "sNow
    // checking" with 'N' also gives 1. A letter missing from its text fails the test, but the
    // function still returns 0 so that the caller can go on comparing.
    const char* at = std::strchr(text, letter);
    EXPECT_NE(at, nullptr) << text << " has no " << letter;
    return at ? static_cast<std::size_t>(at - text) : 0;
}

// The order is the selection order, and tests use the positions as numbers: 2 is Edit, 7 is Other,
// 10 is Search. Each column is the previous one plus the text's length and a gap of two blanks, so
// Delete stands at 2 + 3 + 2 = 7. A longer text moves every column after it.
const std::vector<BarItem> main_bar = {
    {"Add", 2, 'A', 50, " Add a new user record"},
    {"Delete", 7, 'D', 1, " Mark this record for deletion"},
    {"Edit", 15, 'E', 2, " Edit this record"},
    {"First", 21, 'F', 3, " Go to the first record"},
    {"Goto", 28, 'G', 4, " Go to another record"},
    {"Last", 34, 'L', 5, " Go to the last record"},
    {"Next", 40, 'N', 6, " Go to the next record"},
    {"Other", 46, 'O', 7, " Display menu of other options"},
    {"Previous", 53, 'P', 8, " Go to the previous record"},
    {"Quit", 63, 'Q', 9, " Quit ZOLT and return to DOS"},
    {"Search", 69, 'S', 10, " Search for a record"},
};

// The gap here is four blanks: Execute stands at 2 + 6 + 4 = 12. Delete, Edit and other words
// occur on more than one bar with different help categories, so a category also tells which bar is
// active.
const std::vector<BarItem> other_bar = {
    {"Config", 2, 'C', 11, " Configure ZOLT"},
    {"Execute", 12, 'E', 12, " Execute a DOS command"},
    {"Filter", 23, 'F', 13, " Define record filter"},
    {"Group", 33, 'G', 14, " Group record transactions"},
    {"Quit", 42, 'Q', 15, " Quit this menu"},
    {"Shell", 50, 'S', 16, " Shell to DOS"},
};

// The first gap is four blanks and the later ones are five: pAck stands at 2 + 6 + 4 = 12, Print
// at 12 + 4 + 5 = 21.
const std::vector<BarItem> group_bar = {
    {"Delete", 2, 'D', 17, " Mark a group of records for deletion"},
    {"pAck", 12, 'A', 18, " Permanently remove all deleted records"},
    {"Print", 21, 'P', 19, " Print a group of records to a device or file"},
    {"Quit", 31, 'Q', 20, " Quit this menu"},
    {"Update", 40, 'U', 21, " Update a group of records"},
};

struct PullItem {
    const char* text;
    char letter;
    std::uint16_t help;
};

// The position in this table fixes the screen row, 7 plus the index. The five switch texts are all
// 24 characters wide with their values right-aligned, which is why "On " ends in a blank: it takes
// the same three places as "Off".
const std::vector<PullItem> settings = {
    // The switches with the start-up values of a program without a mouse.
    {"Video writes:     Direct", 'V', 29},
    {"sNow checking:       Off", 'N', 30},
    {"Mouse usage:         Off", 'M', 31},
    {"Error beeps:         On ", 'E', 32},
    {"Backup files:        On ", 'B', 33},
    {"Configure colors", 'C', 34},
    {"Write config to disk", 'W', 35},
    {"Save changes and quit", 'S', 36},
    {"Abandon changes", 'A', 37},
};

std::string padded(const char* text, std::size_t width)
{
    std::string s(text);
    // Padding to the full width makes a comparison also catch characters left behind by a longer
    // text. A text longer than the width would be cut.
    s.resize(width, ' ');
    return s;
}

// The usual course of a test is to queue keys, run the menu until it waits for a key that is not
// there, and then read the screen and the program's globals. A test that needs another run from
// the start calls restart() first, since selection, record and open menus would otherwise carry
// over. The five users are records 0 to 4.
class MainMenuTest : public MenuScenario {
protected:
    // Five users.
    MainMenuTest()
        : MenuScenario(5)
    {
    }

    // The bar on screen row 23: every item's text at its column with its
    // letter highlighted, the selected one in Menu Bar, and its description
    // on row 24.
    static void expect_bar(const std::vector<BarItem>& bar, std::size_t selected)
    {
        for (std::size_t i = 0; i < bar.size(); ++i) {
            const BarItem& b = bar[i];
            const int len = static_cast<int>(std::strlen(b.text));
            EXPECT_EQ(headless_text(23, b.col, len), b.text);
            for (int k = 0; k < len; ++k) {
                // The selection is tested first because it covers the letter too: on a selected
                // "Add" the 'A' is in Menu Bar, not highlighted. On the unselected "pAck" only
                // character 1 is highlighted and the other three have the plain text colour.
                const Attr want = i == selected                                  ? MENU_BAR
                    : static_cast<std::size_t>(k) == hot_place(b.text, b.letter) ? MENU_HILITE
                                                                                 : MENU_TEXT;
                EXPECT_EQ(headless_attr(23, b.col + k), want) << b.text << " character " << k;
            }
        }
        const std::string desc = bar[selected].desc;
        EXPECT_EQ(headless_row(24), padded(desc.c_str(), 80));
        EXPECT_EQ(headless_attr(24, 0), MENU_INFO);
        EXPECT_EQ(help_current_category(), bar[selected].help);
    }
};

// ---------------------------------------------------------------------------
// The main bar

TEST_F(MainMenuTest, TheMainBarShowsEveryItemWithAddSelected)
{
    const Run r = run_menu({});
    ASSERT_TRUE(r.waiting);
    expect_bar(main_bar, 0);
    EXPECT_EQ(headless_row(23),
        padded("  Add  Delete  Edit  First  Goto  Last  Next  Other  Previous  Quit  Search", 80));
}

TEST_F(MainMenuTest, RightWalksTheBarAndWraps)
{
    // The last pass takes as many steps as there are items: 11 times Right from Add gives 11 % 11
    // = 0, which is the wrap back to Add.
    for (std::size_t steps = 0; steps <= main_bar.size(); ++steps) {
        restart();
        for (std::size_t i = 0; i < steps; ++i)
            headless_push_key(KEY_RIGHT);
        const Run r = run_menu({});
        ASSERT_TRUE(r.waiting);
        SCOPED_TRACE(steps);
        expect_bar(main_bar, steps % main_bar.size());
    }
}

TEST_F(MainMenuTest, LeftOnAddSelectsSearchAndRightOnSearchAdd)
{
    Run r = run_menu({KEY_LEFT});
    ASSERT_TRUE(r.waiting);
    expect_bar(main_bar, 10);
    restart();
    r = run_menu({KEY_LEFT, KEY_RIGHT});
    ASSERT_TRUE(r.waiting);
    expect_bar(main_bar, 0);
}

TEST_F(MainMenuTest, UpAndDownDoNothingOnABar)
{
    // Right comes first so that the expected item is Delete: a key that sent the selection back to
    // Add would be noticed.
    const Run r = run_menu({KEY_RIGHT, KEY_UP, KEY_DOWN});
    ASSERT_TRUE(r.waiting);
    expect_bar(main_bar, 1);
}

TEST_F(MainMenuTest, LettersRunTheirCommandsAtOnceInEitherCase)
{
    struct Case {
        std::vector<KeyCode> keys;
        std::uint16_t record;
        std::size_t selected;
    };
    // Each run begins on record 0. 'L' goes to the last of the five, record 4, and the 'p' after
    // it to record 3. 'N', 'N', 'F' goes 1, 2 and back to 0. The selection is the position in
    // main_bar of the last command run, so Previous gives 8.
    const std::vector<Case> cases = {
        {{'N'}, 1, 6}, {{'n'}, 1, 6}, {{'L'}, 4, 5}, {{'l', 'p'}, 3, 8}, {{'N', 'N', 'F'}, 0, 3},
        {{'n', KEY_ENTER}, 2, 6}, // Enter runs the selected item again
    };
    for (const Case& c : cases) {
        restart();
        for (KeyCode k : c.keys)
            headless_push_key(k);
        const Run r = run_menu({});
        ASSERT_TRUE(r.waiting);
        SCOPED_TRACE(c.keys[0]);
        EXPECT_EQ(cur_rec, c.record);
        // The bar stays with the command selected and its description shown.
        expect_bar(main_bar, c.selected);
    }
}

TEST_F(MainMenuTest, EOrLowerCaseERunsEditAtOnceAndTheBarComesBackWithEdit)
{
    // A hot key of the test's own looks at the screen while the editor's
    // form waits; the form then gets Esc.
    constexpr KeyCode LOOK = 0x6800; // Alt-F1, which nothing else uses
    // Static, so that the lambda can fill it without a capture.
    static std::string seen;
    for (KeyCode k : {KeyCode{'E'}, KeyCode{'e'}}) {
        restart();
        // Emptied for every round, so that the second letter can't pass on the screen seen with
        // the first.
        seen.clear();
        kb_on_key(
            LOOK, [] { seen = screen_dump(); }, 0);
        const Run r = run_menu({k, LOOK, KEY_ESC});
        ASSERT_TRUE(r.waiting);
        // The form's key line has to be in the picture taken while the form waited and gone from
        // the screen after Esc; together the two checks show that the form was really opened and
        // then closed.
        EXPECT_NE(seen.find(" [Esc]=Abort / [F10]=Save "), std::string::npos) << k << "\n" << seen;
        EXPECT_FALSE(screen_has("[F10]=Save"));
        expect_bar(main_bar, 2);
    }
}

TEST_F(MainMenuTest, EscOnTheMainBarEndsTheRunWithStatusOne)
{
    const Run r = run_menu({KEY_RIGHT, KEY_ESC});
    ASSERT_FALSE(r.waiting);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(win_count, 1) << "the main bar lives in the main screen's window";
}

TEST_F(MainMenuTest, AltXOnABarOpensTheQuitDialogAndNGivesTheBarBack)
{
    Run r = run_menu({KEY_RIGHT, KEY_RIGHT, KEY_ALT_X});
    ASSERT_TRUE(r.waiting);
    EXPECT_TRUE(screen_has("Quit ZOLT, are you sure?"));
    EXPECT_EQ(headless_text(23, 2, 3), "Add") << "the dialog stands over the bar";

    restart();
    r = run_menu({KEY_RIGHT, KEY_RIGHT, KEY_ALT_X, 'N'});
    ASSERT_TRUE(r.waiting);
    EXPECT_FALSE(screen_has("Quit ZOLT"));
    expect_bar(main_bar, 2);

    restart();
    // The same answer one level down: N must give back the bar from which Alt-X was pressed, here
    // the other-options bar on Execute, and not the main bar.
    r = run_menu({'O', KEY_RIGHT, KEY_ALT_X, 'N'});
    ASSERT_TRUE(r.waiting);
    EXPECT_FALSE(screen_has("Quit ZOLT"));
    expect_bar(other_bar, 1);
}

TEST_F(MainMenuTest, QuitOnTheMainBarAsksToQuit)
{
    const Run r = run_menu({'Q'});
    ASSERT_TRUE(r.waiting);
    EXPECT_TRUE(screen_has("Quit ZOLT, are you sure?"));
    EXPECT_EQ(quit_active, 1);
}

// ---------------------------------------------------------------------------
// The other-options bar and the group bar

TEST_F(MainMenuTest, OtherOpensTheOtherOptionsBarWithConfigSelected)
{
    const Run r = run_menu({'O'});
    ASSERT_TRUE(r.waiting);
    expect_bar(other_bar, 0);
    EXPECT_EQ(headless_row(23), padded("  Config    Execute    Filter    Group    Quit    Shell", 80));
    // One window is the main screen's, the second belongs to this bar.
    EXPECT_EQ(win_count, 2);
}

TEST_F(MainMenuTest, EveryItemOfTheOtherBarAndTheGroupBarHasItsDescription)
{
    // Every item is reached from a fresh start with i times Right, so a wrong item doesn't disturb
    // the ones after it. For i = 3 the keys are O and three times Right, which ends on Group with
    // help category 14.
    for (std::size_t i = 0; i < other_bar.size(); ++i) {
        restart();
        headless_push_key('O');
        for (std::size_t k = 0; k < i; ++k)
            headless_push_key(KEY_RIGHT);
        ASSERT_TRUE(run_menu({}).waiting);
        SCOPED_TRACE(other_bar[i].text);
        expect_bar(other_bar, i);
    }
    for (std::size_t i = 0; i < group_bar.size(); ++i) {
        restart();
        headless_push_keys({'O', 'G'});
        for (std::size_t k = 0; k < i; ++k)
            headless_push_key(KEY_RIGHT);
        ASSERT_TRUE(run_menu({}).waiting);
        SCOPED_TRACE(group_bar[i].text);
        expect_bar(group_bar, i);
    }
}

TEST_F(MainMenuTest, OGQReturnsToTheOtherBarWithGroupSelectedAndQToTheMainBar)
{
    Run r = run_menu({'O', 'G'});
    ASSERT_TRUE(r.waiting);
    expect_bar(group_bar, 0);
    EXPECT_EQ(headless_row(23), padded("  Delete    pAck     Print     Quit     Update", 80));

    restart();
    r = run_menu({'O', 'G', 'Q'});
    ASSERT_TRUE(r.waiting);
    expect_bar(other_bar, 3);

    restart();
    // Q only leaves a sub-menu, and the bar above comes back on the item that opened it: the first
    // Q lands on Group (3), the second on Other (7). A third Q would be the main bar's own Quit,
    // which asks.
    r = run_menu({'O', 'G', 'Q', 'Q'});
    ASSERT_TRUE(r.waiting);
    expect_bar(main_bar, 7);
    EXPECT_EQ(win_count, 1);
}

TEST_F(MainMenuTest, EscLeavesOneBarAtATime)
{
    Run r = run_menu({'O', 'G', KEY_ESC});
    ASSERT_TRUE(r.waiting);
    expect_bar(other_bar, 3);
    restart();
    r = run_menu({'O', 'G', KEY_ESC, KEY_ESC});
    ASSERT_TRUE(r.waiting);
    expect_bar(main_bar, 7);
}

// ---------------------------------------------------------------------------
// The settings pull-down

TEST_F(MainMenuTest, ConfigOpensTheSettingsPullDownUnderTheBar)
{
    const Run r = run_menu({'O', 'C'});
    ASSERT_TRUE(r.waiting);
    // A single box from (6, 25) to (16, 54) with its shadow.
    EXPECT_EQ(static_cast<std::uint8_t>(headless_cell(6, 25) & 0xFF), 0xDA);
    // 0xDA and 0xD9 are the top left and bottom right corners of a single line box in the PC
    // character set. Rows 6 to 16 hold two borders and the nine items, columns 25 to 54 two
    // borders and 28 inner columns.
    EXPECT_EQ(static_cast<std::uint8_t>(headless_cell(16, 54) & 0xFF), 0xD9);
    EXPECT_EQ(headless_attr(7, 55), SHADOW);
    EXPECT_EQ(headless_attr(17, 27), SHADOW);
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const int row = 7 + static_cast<int>(i);
        // Each item fills the 28 inner columns: two blanks, then its text.
        EXPECT_EQ(headless_text(row, 26, 28), padded((std::string("  ") + settings[i].text).c_str(), 28))
            << i;
        const Attr want_letter = i == 0 ? MENU_BAR : MENU_HILITE;
        // The texts begin at column 28, after the border at 25 and two blanks, so the 'N' of "sNow
        // checking" is at 29. On the first item the selection bar covers the letter.
        EXPECT_EQ(headless_attr(row, 28 + static_cast<int>(hot_place(settings[i].text, settings[i].letter))),
            want_letter)
            << settings[i].text;
    }
    EXPECT_EQ(headless_attr(7, 26), MENU_BAR) << "the bar covers the whole inner width";
    EXPECT_EQ(headless_attr(7, 53), MENU_BAR);
    EXPECT_EQ(help_current_category(), 29);
    EXPECT_EQ(headless_text(23, 2, 6), "Config") << "under the other-options bar";
    EXPECT_EQ(headless_attr(23, 2), MENU_BAR);
}

TEST_F(MainMenuTest, UpAndDownMoveInThePullDownAndWrap)
{
    struct Case {
        std::vector<KeyCode> keys;
        std::size_t selected;
    };
    const std::vector<Case> cases = {
        {{KEY_DOWN}, 1},
        {{KEY_UP}, 8},
        {{KEY_UP, KEY_DOWN, KEY_DOWN}, 1},
        {{KEY_END}, 8},
        {{KEY_END, KEY_HOME}, 0},
    };
    // Up from the first item wraps to 8; Up, Down, Down goes 8, 0, 1.
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(open_config_with(c.keys));
        for (std::size_t i = 0; i < settings.size(); ++i) {
            // Column 26 is a blank before the text, so no highlighted letter can disturb the test.
            // Looking at all nine rows shows that the old selection was also cleared.
            const Attr at_first_blank = headless_attr(7 + static_cast<int>(i), 26);
            EXPECT_EQ(at_first_blank == MENU_BAR, i == c.selected) << "item " << i;
        }
        EXPECT_EQ(help_current_category(), settings[c.selected].help);
    }
}

TEST_F(MainMenuTest, AbandonOrEscClosesThePullDownAndTheOtherBarStays)
{
    for (KeyCode k : {KeyCode{'A'}, KeyCode{'a'}, KEY_ESC}) {
        restart();
        const Run r = run_menu({'O', 'C', k});
        ASSERT_TRUE(r.waiting);
        EXPECT_EQ(win_count, 2) << k;
        // Both cells lay under the pull-down's border, (6, 40) on its top edge and (16, 25) at its
        // bottom left corner, so they show that the covered screen was put back.
        EXPECT_EQ(static_cast<std::uint8_t>(headless_cell(6, 40) & 0xFF), 0xB0) << "the main screen again";
        EXPECT_EQ(static_cast<std::uint8_t>(headless_cell(16, 25) & 0xFF), '7') << "NumDownloads of user 0";
        expect_bar(other_bar, 0);
    }
}

TEST_F(MainMenuTest, ThePullDownStartsOnTheItemChosenLastWithinARun)
{
    // Abandon, then Config again: the selection comes back to Abandon.
    const Run r = run_menu({'O', 'C', 'A', 'C'});
    ASSERT_TRUE(r.waiting);
    // Row 15 is 7 + 8, Abandon. The first item must be back in the plain text colour.
    EXPECT_EQ(headless_attr(15, 26), MENU_BAR);
    EXPECT_EQ(headless_attr(7, 26), MENU_TEXT);
}

TEST_F(MainMenuTest, TheSwitchTextsAreTheProgramsOwnAndKeepWhatWasWritten)
{
    cfg.video = CFG_VIDEO_BIOS;
    cfg.beeps = 0;
    ASSERT_TRUE(run_menu({'O', 'C'}).waiting);
    EXPECT_EQ(headless_text(7, 28, 24), "Video writes:       BIOS");
    EXPECT_EQ(headless_text(10, 28, 24), "Error beeps:         Off");
    // The texts themselves hold the values after the run.
    menu_discard_all();
    // The indexes are those of the settings table: 0 was shown on row 7 and 3 on row 10.
    EXPECT_STREQ(app_switch_texts[0], "Video writes:       BIOS");
    EXPECT_STREQ(app_switch_texts[3], "Error beeps:         Off");
}

// ---------------------------------------------------------------------------
// Defining the tree

TEST_F(MainMenuTest, ATreeThatCannotBeDefinedEndsTheRunAtOnce)
{
    const std::size_t held = lib_heap_used();
    // The different skips let the failure strike at different depths of the definition, so that
    // the clean-up is tried with little and with much of the tree already built.
    for (int skip : {0, 1, 5, 12, 20, 30}) {
        lib_fail_allocations(1, skip);
        const Run r = run_menu({});
        ASSERT_FALSE(r.waiting) << skip;
        EXPECT_EQ(r.result, -1);
        EXPECT_NE(r.status, 0);
        // Status 1 is what Esc on the main bar gives, so a failed definition must be
        // distinguishable from an ordinary end.
        EXPECT_NE(r.status, 1);
        EXPECT_TRUE(app_menu_definition_failed()) << skip;
        EXPECT_EQ(lib_heap_used(), held) << "the incomplete tree is given back";
    }
    // There is no restart before this run: after failures the same program must be able to define
    // the tree, and the failure flag must go back to false.
    lib_fail_allocations(0);
    ASSERT_TRUE(run_menu({}).waiting);
    EXPECT_FALSE(app_menu_definition_failed());
    expect_bar(main_bar, 0);
}

TEST_F(MainMenuTest, TheTreeIsGivenBackWhenTheRunEnds)
{
    const std::size_t held = lib_heap_used();
    // The keys go down to the group bar, back to Group, into the settings and out by Abandon, then
    // to the main bar, where Esc ends the run. Every menu level has thus been opened and left
    // before the heap is compared.
    const Run r = run_menu({'O', 'G', 'Q', 'C', 'A', 'Q', KEY_ESC});
    ASSERT_FALSE(r.waiting);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lib_heap_used(), held);
    EXPECT_EQ(menu_current(), nullptr);
}

} // namespace
