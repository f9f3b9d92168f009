// Execute and Shell over the headless host: the command dialog, what goes
// to standard output, the hand-over of the screen and its return exactly as
// it was, the last command offered again, and a command that cannot start.
#include "app/mainscreen.h"
#include "app/settings/dos.h"
#include "lib/input/keyboard.h"
#include "lib/screen/window.h"
#include "tests/scenario.h"
#include "tests/testscreen.h"

#include <string>
#include <vector>

namespace {

constexpr KeyCode kSnapKey = 0x4300; // F9: a hook records the screen

struct Shown {
    Screen screen;
    KbHandler idle;
};
std::vector<Shown> shown;

void take_snap() { shown.push_back({snapshot(), kb_idle_hook}); }

class DosServices : public Scenario {
protected:
    void SetUp() override
    {
        Scenario::SetUp();
        make_bbs(3);
        start();
        sys_command[0] = '\0';
        shown.clear();
        kb_on_key(kSnapKey, take_snap, 0);
        before_ = snapshot();
    }

    // Runs Execute with the keys typed into the dialog and, for a command
    // that runs, the key for "Press any key".
    static void execute(const char* typed, std::initializer_list<KeyCode> after = {})
    {
        headless_type(typed);
        headless_push_keys(after);
        sys_execute();
    }

    void expect_screen_as_before() const
    {
        EXPECT_EQ(snapshot(), before_);
        EXPECT_FALSE(headless_cursor_visible());
        EXPECT_EQ(kb_idle_hook, app_status_refresh);
        EXPECT_EQ(win_count, 1);
    }

    Screen before_;
};

TEST_F(DosServices, AnEmptyOrBlankCommandOrEscRunsNothingAndLeavesTheScreen)
{
    for (const char* typed : {"\r", "     \r", "echo hi\x1b"}) {
        execute(typed);
        EXPECT_TRUE(headless_commands().empty()) << typed;
        EXPECT_EQ(headless_stdout(), "");
        expect_screen_as_before();
    }
}

TEST_F(DosServices, TheCommandRunsOnAClearedScreenAndTheScreenComesBack)
{
    execute("  echo hello  \r", {kSnapKey, 'x'});
    EXPECT_EQ(headless_commands(), std::vector<std::string>{"echo hello"});
    EXPECT_EQ(headless_stdout(), "echo hello\n\nPress any key to continue....");
    // While it waited for the key: a blank screen, no status line.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].screen, Screen(25 * 80, cell_of(' ', 0x07)));
    EXPECT_EQ(shown[0].idle, nullptr);
    expect_screen_as_before();
}

TEST_F(DosServices, TheDialogAsksInItsWindowAndOffersTheLastCommandAgain)
{
    execute("ls -l\r", {'x'});
    headless_push_keys({kSnapKey, KEY_ENTER, 'x'});
    sys_execute();
    EXPECT_EQ(headless_commands(), (std::vector<std::string>{"ls -l", "ls -l"}));
    ASSERT_EQ(shown.size(), 1u);
    const Screen& s = shown[0].screen;
    const auto text = [&s](int row, int col, int len) {
        std::string t;
        for (int i = 0; i < len; ++i)
            t += static_cast<char>(s[static_cast<std::size_t>(row * 80 + col + i)] & 0xFF);
        return t;
    };
    // The window from (9, 4) to (13, 74) in Sample Text 3, the field of 49
    // characters in Input Field.
    EXPECT_EQ(s[9 * 80 + 4], cell_of(0xDA, 0x2F));
    EXPECT_EQ(s[13 * 80 + 74], cell_of(0xD9, 0x2F));
    EXPECT_EQ(text(11, 7, 12), "DOS Command:");
    EXPECT_EQ(text(11, 22, 49), std::string("ls -l") + std::string(44, ' '));
    EXPECT_EQ(s[11 * 80 + 22] >> 8, 0x70);
    EXPECT_EQ(s[11 * 80 + 70] >> 8, 0x70);
    EXPECT_EQ(s[14 * 80 + 20] >> 8, 0x08) << "the window's shadow";
}

TEST_F(DosServices, ACommandThatCannotStartSaysSoBeforeTheKeyWait)
{
    headless_set_command_result(-1);
    execute("frobnicate\r", {'x'});
    EXPECT_EQ(
        headless_stdout(), std::string("frobnicate\n") + SYS_NOT_STARTED + "\nPress any key to continue....");
    expect_screen_as_before();
    // A command that ran and failed is not the program's to report.
    headless_set_command_result(1);
    execute("\r", {'x'});
    EXPECT_EQ(headless_stdout(),
        std::string("frobnicate\n") + SYS_NOT_STARTED + "\nPress any key to continue...." + "frobnicate\n"
            + "\nPress any key to continue....");
}

TEST_F(DosServices, TheShellStartsAfterTheBannerAndTheScreenComesBack)
{
    sys_shell();
    EXPECT_EQ(headless_commands(), std::vector<std::string>{""});
    EXPECT_EQ(headless_stdout(), "Type \"EXIT\" to return to ZOLT\n");
    expect_screen_as_before();
}

TEST_F(DosServices, AShellThatCannotStartSaysSoAndWaitsForAKey)
{
    headless_set_command_result(-1);
    headless_push_keys({kSnapKey, 'x'});
    sys_shell();
    EXPECT_EQ(headless_stdout(),
        std::string("Type \"EXIT\" to return to ZOLT\n") + SYS_NOT_STARTED
            + "\nPress any key to continue....");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].idle, nullptr);
    expect_screen_as_before();
}

} // namespace
