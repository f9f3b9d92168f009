// The title row: row 0 of the screen holds the title "ZOLT 1.22" and
// nothing else, on every screen the program shows. A terminal of 24 rows
// leaves that row out (platform/terminal/encoder.h), so a dialog, a menu or
// a list that reached row 0 would be cut off there: these scenarios open
// each kind of screen and look at row 0 in every picture shown on the way.
#include "app/settings/config.h"
#include "lib/input/keyboard.h"
#include "lib/screen/video.h"
#include "platform/screenbuf.h"
#include "tests/scenario.h"
#include "tests/testnames.h"
#include "tools/hlpc/helpcompile.h"

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Whether row 0 is the title row as the main screen draws it: blanks in
// "Menu Text" with the title centred (the blanks on either side differ by one
// at most), and nothing else.
bool row_0_is_the_title()
{
    const std::string title = "ZOLT 1.22";
    const std::string row = headless_row(0);
    const std::size_t at = row.find(title);
    if (at == std::string::npos)
        return false;
    const std::size_t right = SCREEN_COLS - at - title.size();
    if (row != std::string(at, ' ') + title + std::string(right, ' ') || at + 1 < right || right + 1 < at)
        return false;
    for (int c = 0; c < SCREEN_COLS; ++c)
        if (headless_attr(0, c) != cfg_attr(CLR_MENU_TEXT))
            return false;
    return true;
}

// What the present hook saw: the pictures after the main screen first
// showed its title row, and the first of them whose row 0 was something
// else.
struct Watch {
    const char* shows = nullptr; // the text of the screen the case opens
    bool titled = false;
    int pictures = 0;
    bool seen = false; // a picture showed the text
    std::string spoilt; // row 0 of the first picture in which it held more
};
Watch watch;

std::string dump()
{
    std::string s;
    for (int r = 0; r < SCREEN_ROWS; ++r)
        s += headless_row(r) + "\n";
    return s;
}

void look_at_row_0()
{
    const bool same = row_0_is_the_title();
    if (!watch.titled) {
        // Before the main screen is drawn there is no title to keep.
        watch.titled = same;
        return;
    }
    ++watch.pictures;
    if (!same && watch.spoilt.empty())
        watch.spoilt = "[" + headless_row(0) + "]";
    if (watch.shows && dump().find(watch.shows) != std::string::npos)
        watch.seen = true;
}

struct ScreenCase {
    const char* name;
    std::vector<KeyCode> keys; // typed on the main bar
    const char* shows; // a text the screen holds once it is open
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

constexpr KeyCode key(char c) { return static_cast<KeyCode>(static_cast<unsigned char>(c)); }

const std::vector<ScreenCase> screen_cases = {
    {"editor", {key('E')}, "[Esc]=Abort / [F10]=Save"},
    {"add", {key('A')}, "[Esc]=Abort / [F10]=Save"},
    {"delete question", {key('D')}, "Delete, are you sure?"},
    {"goto", {key('G')}, "Enter record number:"},
    {"search", {key('S')}, "Search for:"},
    {"help", {KEY_F1}, "Press [Esc] to quit Help"},
    {"quit dialog", {KEY_ALT_X}, "Quit ZOLT, are you sure?"},
    {"other bar", {key('O')}, "Configure ZOLT"},
    {"filter", {key('O'), key('F')}, "All records on file"},
    {"filter field pick list", {key('O'), key('F'), KEY_DOWN, KEY_ENTER}, "Select field to compare:"},
    {"group delete", {key('O'), key('G'), key('D')}, "All records on file"},
    {"group update", {key('O'), key('G'), key('U')}, "All records on file"},
    {"group print", {key('O'), key('G'), key('P')}, "All records on file"},
    {"group pack", {key('O'), key('G'), key('A')}, "Proceed?"},
    {"settings menu", {key('O'), key('C')}, "Mouse usage:"},
    {"colour setup", {key('O'), key('C'), key('C')}, "Select letter:"},
    {"colour picker", {key('O'), key('C'), key('C'), key('C')}, "XX  XX  XX"},
    {"execute prompt", {key('O'), key('E')}, "DOS Command:"},
    {"help over a dialog", {key('S'), KEY_F1}, "Press [Esc] to quit Help"},
};

class TitleRow : public Scenario, public ::testing::WithParamInterface<ScreenCase> {
protected:
    void SetUp() override
    {
        Scenario::SetUp();
        watch = Watch{};
        make_bbs(8);
        // The help text the program ships, so that F1 opens real pages.
        std::ifstream in(std::string(ZOLT_SOURCE_DIR) + "/help/zolt.hlp.txt", std::ios::binary);
        std::ostringstream source;
        source << in.rdbuf();
        const HelpCompileResult help = help_compile(source.str());
        ASSERT_TRUE(help.ok());
        write_file("ZOLT.HLP", help.bytes);
    }
    void TearDown() override
    {
        headless_on_present(nullptr);
        Scenario::TearDown();
    }
};

TEST_P(TitleRow, HoldsOnlyTheTitleWhileTheScreenIsOpen)
{
    const ScreenCase& c = GetParam();
    watch.shows = c.shows;
    headless_on_present(look_at_row_0);
    for (KeyCode k : c.keys)
        headless_push_key(k);
    const RunResult r = run_app();
    ASSERT_TRUE(r.keys_exhausted) << "the program ended with " << r.code;
    ASSERT_TRUE(watch.titled) << "the main screen never showed its title row";
    // The screen waited for a key: its picture went out and was looked at.
    ASSERT_TRUE(watch.seen) << c.name << " did not open:\n" << dump();
    EXPECT_EQ(watch.spoilt, "") << "row 0 held more than the title";
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfScreen, TitleRow, ::testing::ValuesIn(screen_cases), NameFromPrint{});

// The watch itself: a window opened over row 0 is seen.
TEST_F(Scenario, AWindowOverTheTitleRowIsSeenByTheWatch)
{
    watch = Watch{};
    make_bbs(3);
    start();
    headless_on_present(look_at_row_0);
    plat_present();
    ASSERT_TRUE(watch.titled);
    scr_put_string(0, 2, 0x1F, "Dialog");
    plat_present();
    EXPECT_NE(watch.spoilt, "");
    headless_on_present(nullptr);
}

} // namespace
