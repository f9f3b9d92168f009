// The command-line switches and the program's exits: the syntax text, the
// messages on standard output and the exit codes.
#include "app/app.h"
#include "app/settings/config.h"
#include "core/record.h"
#include "core/userfile.h"
#include "lib/input/help.h"
#include "lib/input/keyboard.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "platform/headless/headless.h"
#include "tests/testfiles.h"
#include "tests/teststate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The result of one run. A code still at -1 means that no PlatExit was caught, which keeps a
// normal return apart from an exit with code 0.
struct Outcome {
    int code = -1; // -1: the program did not end
    std::string out;
};

// The headless host turns a program exit into a PlatExit exception, so the test process lives on
// and the exit code can be read here. The capture ends after the handlers, so the text is
// collected whether f returned or exited.
template <typename F> Outcome run(F f)
{
    Outcome o;
    testing::internal::CaptureStdout();
    try {
        f();
    } catch (const PlatExit& e) {
        o.code = e.code;
    } catch (const HeadlessKeysExhausted&) {
        ADD_FAILURE() << "the program waited for a key the script did not hold";
    }
    o.out = testing::internal::GetCapturedStdout();
    return o;
}

// Runs the switches of one command line (the program name comes first).
Outcome parse(std::vector<std::string> args)
{
    // The vector is a copy, so the caller's table keeps its arguments. With the name in front,
    // args.size() is already the argc value.
    args.insert(args.begin(), "zolt");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // A C argument list ends with a null pointer that argc does not count: for "-c" argc is 2 and
    // argv holds three entries. The pointers lead into the strings of args, which must not change
    // before the parse is over.
    argv.push_back(nullptr);
    return run([&] { app_parse_switches(static_cast<int>(args.size()), argv.data()); });
}

bool colours_are(const ColourSet& set)
{
    for (int i = 0; i < CFG_COLOURS; ++i)
        if (cfg.colours[i] != set[i])
            return false;
    for (int i = CFG_COLOURS; i < CFG_SET_WORDS; ++i)
        if (cfg.reserved[i - CFG_COLOURS] != set[i])
            return false;
    return true;
}

// Gives each test cleared module state and marker settings. The table-driven tests also call SetUp
// themselves before each case, so it must be fit to run repeatedly within one test.
class AppExitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_module_state();
        cfg = Settings{};
        // A colour set of neither kind, so that loading either one shows.
        for (int i = 0; i < CFG_COLOURS; ++i)
            cfg.colours[i] = 0x42;
        for (int i = 0; i < CFG_RESERVED; ++i)
            cfg.reserved[i] = 0x99;
    }
    void TearDown() override
    {
        // app_main leaves what start-up installed (hot keys, the help
        // system, the idle hook, windows) and the user file open, which
        // must be closed before the directory goes.
        reset_module_state();
    }
    TempDir dir{"app"};
};

TEST_F(AppExitTest, ColourSwitchesLoadTheirSetInTheOrderGiven)
{
    struct Case {
        std::vector<std::string> args;
        const ColourSet* set;
    };
    // The last letter wins, within one argument and across several: "-cm" loads the colour set and
    // then the monochrome one over it, while "-m" followed by "/c" ends in colour.
    const Case cases[] = {
        {{"-c"}, &cfg_default_colour_set},
        {{"/c"}, &cfg_default_colour_set},
        {{"-C"}, &cfg_default_colour_set},
        {{"-m"}, &cfg_default_mono_set},
        {{"/M"}, &cfg_default_mono_set},
        {{"-cm"}, &cfg_default_mono_set},
        {{"-mc"}, &cfg_default_colour_set},
        {{"-m", "/c"}, &cfg_default_colour_set},
    };
    for (const Case& c : cases) {
        // Brings the markers back, so that a switch that does nothing cannot pass on the set
        // loaded by the case before.
        SetUp();
        const Outcome o = parse(c.args);
        EXPECT_EQ(o.code, -1) << c.args[0];
        EXPECT_EQ(o.out, "") << c.args[0];
        EXPECT_TRUE(colours_are(*c.set)) << c.args[0];
        EXPECT_EQ(cfg.reserved[5], 0x99) << "only five reserved words belong to a colour set";
        EXPECT_EQ(cfg.video, 0);
        EXPECT_EQ(cfg.snow, 0);
    }
}

TEST_F(AppExitTest, AnArgumentWithoutDashOrSlashOrWithAnotherLetterPrintsTheSyntax)
{
    // One good argument does not excuse a bad one after it, as "-c" with "m" or with an empty
    // string shows. In "--c" the second dash stands where a switch letter is expected.
    const std::vector<std::vector<std::string>> cases = {
        {"-x"},
        {"-bx"},
        {"foo"},
        {"c"},
        {"-c", "m"},
        {"-?"},
        {"--c"},
        {"-c", ""},
        {"\\c"},
    };
    for (const auto& args : cases) {
        SetUp();
        const Outcome o = parse(args);
        EXPECT_EQ(o.code, 1) << args.back();
        // The text is spelled out here, so that a change to APP_SYNTAX_TEXT shows; the other tests
        // compare with the constant itself.
        EXPECT_EQ(o.out,
            "\nSyntax:  ZOLT [-switches]\n\n\t -b   BIOS video writes\n\t -c   Default color setup\n"
            "\t -m   Default monochrome setup\n\t -s   CGA snow suppression\n\n")
            << args.back();
    }
    // Letters before the bad one have been applied when the syntax text ends
    // the program.
    SetUp();
    EXPECT_EQ(parse({"-cx"}).code, 1);
    EXPECT_TRUE(colours_are(cfg_default_colour_set));
}

TEST_F(AppExitTest, TheSyntaxTextLeavesTheCursorNormal)
{
    // Hidden first, so that a visible cursor afterwards must be the work of app_usage.
    scr_hide_cursor();
    ASSERT_FALSE(headless_cursor_visible());
    const Outcome o = run([] { app_usage(); });
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, APP_SYNTAX_TEXT);
    EXPECT_TRUE(headless_cursor_visible());
    EXPECT_FALSE(headless_cursor_block());
}

TEST_F(AppExitTest, TheFatalExitEndsWithCodeOneAndANormalCursor)
{
    scr_hide_cursor();
    const Outcome o = run([] { app_fatal_exit(); });
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(headless_cursor_visible());
    EXPECT_FALSE(headless_cursor_block());
}

TEST_F(AppExitTest, WithoutUsersBbsTheProgramCannotOpenIt)
{
    // The entries of argv are plain char pointers, so the name needs a writable array and not a
    // literal.
    char name[] = "zolt";
    char* argv[] = {name, nullptr};
    const Outcome o = run([&] { app_main(1, argv); });
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "\rCannot open USERS.BBS\n");
}

TEST_F(AppExitTest, BadSwitchesEndTheProgramBeforeTheUserFileIsOpened)
{
    char name[] = "zolt";
    char bad[] = "-x";
    char* argv[] = {name, bad, nullptr};
    // There is no USERS.BBS in this directory either, so getting the syntax text and not the
    // "Cannot open" message proves which check comes first.
    const Outcome o = run([&] { app_main(2, argv); });
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, APP_SYNTAX_TEXT);
}

TEST_F(AppExitTest, WithUsersBbsTheProgramRunsUntilTheOperatorQuits)
{
    // Three whole records and 20 bytes of a fourth: start-up must accept the ragged end, and must
    // find the file under its lower-case name.
    write_file("users.bbs", Bytes(3 * USER_RECORD_SIZE + 20, 0));
    headless_push_keys({KEY_ALT_X, 'Y'});
    char name[] = "zolt";
    char sw[] = "/m";
    char* argv[] = {name, sw, nullptr};
    const Outcome o = run([&] { app_main(2, argv); });
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(colours_are(cfg_default_mono_set));
    EXPECT_FALSE(user_file.is_open());
}

TEST_F(AppExitTest, CannotOpenNamesTheFile)
{
    const Outcome o = run([] { app_cannot_open("LASTREAD.BBS"); });
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "\rCannot open LASTREAD.BBS\n");
}

TEST_F(AppExitTest, TheMemoryExitHidesThePointerAndClosesTheUserFile)
{
    write_file("USERS.BBS", {});
    // As the start-up hands them the user file's closer.
    app_set_exit_closer(user_close, user_add_undone);
    user_open();
    headless_set_mouse_present(true);
    kb_mouse_init();
    kb_mouse_mode = MOUSE_KEYS | MOUSE_POINTER;
    kb_mouse_show();
    // The pointer has to be showing before the exit, or finding it hidden afterwards would prove
    // nothing.
    ASSERT_TRUE(headless_mouse_visible());
    scr_hide_cursor();
    const Outcome o = run([] { app_memory_error(); });
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "\nMemory allocation error\n");
    EXPECT_FALSE(headless_mouse_visible());
    EXPECT_FALSE(user_file.is_open());
    EXPECT_TRUE(headless_cursor_visible());
}

// The video switches change the screen library's output method.
TEST_F(AppExitTest, VideoSwitchesSetTheMethodAndTheSettings)
{
    struct Case {
        std::vector<std::string> args;
        std::uint8_t adapter;
        std::uint16_t video_setting;
        std::uint16_t snow_setting;
        std::uint8_t use_bios;
        std::uint8_t snow_check;
    };
    // Both letters leave use_bios and snow_check at 1 together on a CGA. This is the parser's own
    // result; cfg_apply, given the same two settings, leaves snow checking off.
    const Case cases[] = {
        {{"-b"}, ADAPTER_VGA_COLOR, CFG_VIDEO_BIOS, 0, 1, 0},
        {{"-s"}, ADAPTER_CGA, 0, 1, 0, 1},
        {{"-s"}, ADAPTER_VGA_COLOR, 0, 0, 0, 0}, // not a CGA: nothing happens
        {{"-S"}, ADAPTER_MDA, 0, 0, 0, 0},
        {{"-bs"}, ADAPTER_CGA, CFG_VIDEO_BIOS, 1, 1, 1},
        {{"-BS"}, ADAPTER_CGA, CFG_VIDEO_BIOS, 1, 1, 1},
        {{"/b", "-s"}, ADAPTER_EGA_COLOR, CFG_VIDEO_BIOS, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        // Set after SetUp, so that the reset cannot replace it. The reset itself is needed: the
        // second case expects use_bios 0 after the first one set it to 1.
        video.adapter = c.adapter;
        const Outcome o = parse(c.args);
        EXPECT_EQ(o.code, -1) << c.args[0];
        EXPECT_EQ(cfg.video, c.video_setting) << c.args[0];
        EXPECT_EQ(cfg.snow, c.snow_setting) << c.args[0];
        EXPECT_EQ(video.use_bios, c.use_bios) << c.args[0];
        EXPECT_EQ(video.snow_check, c.snow_check) << c.args[0];
        EXPECT_EQ(cfg.colours[0], 0x42) << "the colours stay as they were";
    }
}

} // namespace
