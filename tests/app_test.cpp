// The program's spine over the headless host: the start-up order, ZOLT.CFG
// and the switches, the main cycle, the quit dialog, Ctrl-Break, the menu
// loop's memory rule, the help set-up and the critical-error dialog.
#include "app/app.h"
#include "app/group/criteria.h"
#include "app/mainmenu.h"
#include "app/mainscreen.h"
#include "app/navigate.h"
#include "app/settings/config.h"
#include "app/settings/dos.h"
#include "core/addjournal.h"
#include "core/userfile.h"
#include "lib/input/help.h"
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/input/menu.h"
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "platform/files.h"
#include "platform/filetest/filetest.h"
#include "platform/process.h"
#include "tests/scenario.h"
#include "tests/testcriteria.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The attribute of the selected item on the main bar. Tests look for it at row 23, column 2, to
// learn whether the bar stands on Add.
constexpr Attr MENU_BAR = 0x74;
constexpr Attr SHADOW = 0x08;

// Gives the settings as the bytes of a ZOLT.CFG. Tests use it both to write that file and to
// compare two settings blocks byte by byte.
std::vector<std::uint8_t> cfg_bytes(const Settings& s)
{
    std::vector<std::uint8_t> bytes(CFG_FILE_SIZE);
    cfg_to_bytes(s, bytes.data());
    return bytes;
}

// A settings block unlike both built-in sets, so that whatever loads over it
// shows.
Settings odd_settings()
{
    // The words count upwards, so a value tells its place: colours start at 0x30 and reserved
    // words at 0x100, which makes reserved[9] 0x109. Tests below rely on these numbers.
    Settings s{};
    s.video = CFG_VIDEO_DIRECT;
    s.snow = 0;
    s.mouse = 0;
    s.beeps = 0;
    s.backups = 0;
    for (int i = 0; i < CFG_COLOURS; ++i)
        s.colours[i] = static_cast<std::uint16_t>(0x30 + i);
    for (int i = 0; i < CFG_RESERVED; ++i)
        s.reserved[i] = static_cast<std::uint16_t>(0x100 + i);
    return s;
}

// Compares the colour words alone; the reserved words that also belong to a set are not looked at.
bool colours_are(const ColourSet& set)
{
    for (int i = 0; i < CFG_COLOURS; ++i)
        if (cfg.colours[i] != set[i])
            return false;
    return true;
}

// Something on the screen before the program starts, as a shell would leave
// it, with the cursor after its prompt.
void shell_screen()
{
    // A cell holds the attribute in its high byte and the character in its low one, so a grey 'C'
    // is 0x0743. The cast to unsigned char keeps a character above 0x7F from spreading its sign
    // into the attribute.
    Cell* cells = plat_screen_cells();
    const char* prompt = "C:\\BBS>zolt";
    for (int i = 0; prompt[i]; ++i)
        cells[5 * 80 + i] = static_cast<Cell>(0x0700 | static_cast<unsigned char>(prompt[i]));
    // The cells were written directly, behind the host's back, so it has to be told.
    plat_screen_changed();
    plat_set_cursor(6, 0);
}

// The counterpart of shell_screen: the prompt, its attribute and the cursor must be back. The
// blank row 23 shows that the main bar has gone.
void expect_shell_screen()
{
    EXPECT_EQ(headless_text(5, 0, 11), "C:\\BBS>zolt");
    EXPECT_EQ(headless_attr(5, 0), 0x07);
    EXPECT_EQ(headless_text(23, 0, 80), std::string(80, ' '));
    int row = -1, col = -1;
    headless_cursor(row, col);
    EXPECT_EQ(row, 6);
    EXPECT_EQ(col, 0);
    EXPECT_TRUE(headless_cursor_visible());
    EXPECT_FALSE(headless_cursor_block());
}

using AppTest = Scenario;

// ---------------------------------------------------------------------------
// Start-up

TEST_F(AppTest, StartUpGivesTheSettingsTheirStartValuesAndInstallsTheHooks)
{
    make_bbs(3);
    // Filled with other values first, so that the defaults found below must have been set by
    // start-up: beeps and backups, for instance, go from 0 to 1.
    cfg = odd_settings();
    start();
    EXPECT_TRUE(colours_are(cfg_default_colour_set));
    EXPECT_EQ(cfg.video, CFG_VIDEO_DIRECT);
    EXPECT_EQ(cfg.snow, 0);
    EXPECT_EQ(cfg.mouse, 0);
    EXPECT_EQ(cfg.beeps, 1);
    EXPECT_EQ(cfg.backups, 1);
    EXPECT_EQ(kb_mouse_mode, 0);
    EXPECT_EQ(kb_idle_hook, &app_status_refresh);
    // The keyboard library holds the address of the word and not a copy, so a later change to
    // cfg.beeps counts at once.
    EXPECT_EQ(kb_error_beep_setting, &cfg.beeps);
    EXPECT_FALSE(headless_cursor_visible());
    EXPECT_TRUE(help_initialised());
    EXPECT_TRUE(user_file.is_open());
    EXPECT_EQ(cur_rec, 0);
    EXPECT_TRUE(screen_has("Sysop")) << screen_dump();
}

TEST_F(AppTest, AMonochromeDisplayGetsTheMonochromeSetWithoutMapping)
{
    make_bbs(1);
    // Clears the program's state and picks a monochrome display; the board files made just before
    // stay on disk for start().
    reset_program(PLAT_MODE_MONO);
    start();
    EXPECT_TRUE(colours_are(cfg_default_mono_set));
    EXPECT_EQ(video.map_mono, 0);
    EXPECT_EQ(headless_attr(2, 1), 0x07) << "the record box in the mono Main Window colour";
}

TEST_F(AppTest, AMouseTurnsMouseUsageOnWithKeysAndPointer)
{
    make_bbs(1);
    // The mouse must be there before start(), since that is when the program looks for one.
    headless_set_mouse_present(true);
    start();
    EXPECT_EQ(cfg.mouse, 1);
    EXPECT_TRUE(cfg_mouse_present);
    EXPECT_EQ(kb_mouse_mode, MOUSE_KEYS | MOUSE_POINTER);
}

TEST_F(AppTest, TheBeepFollowsTheLiveErrorBeepsWord)
{
    make_bbs(1);
    start();
    kb_error_beep();
    EXPECT_EQ(headless_beeps(), 1);
    // No cfg_apply follows: changing the word is enough. The count therefore stays at 1 after the
    // next call and reaches 2 once the word is 1 again.
    cfg.beeps = 0;
    kb_error_beep();
    EXPECT_EQ(headless_beeps(), 1);
    cfg.beeps = 1;
    kb_error_beep();
    EXPECT_EQ(headless_beeps(), 2);
}

TEST_F(AppTest, ZoltCfgReplacesTheStartValuesAndTakesEffect)
{
    make_bbs(2);
    Settings file = odd_settings();
    // Video and beeps are given values that start-up does not choose by itself, so both must come
    // from the file.
    file.video = CFG_VIDEO_BIOS;
    file.beeps = 0;
    write_file(CFG_FILE_NAME, cfg_bytes(file));
    start();
    EXPECT_EQ(cfg.video, CFG_VIDEO_BIOS);
    EXPECT_EQ(video.use_bios, 1) << "cfg_apply chose the BIOS method";
    EXPECT_EQ(cfg.beeps, 0);
    EXPECT_EQ(cfg.colours[CLR_MAIN_WINDOW], 0x30);
    EXPECT_EQ(cfg.reserved[9], 0x109) << "the reserved words are read with the rest";
    EXPECT_EQ(headless_attr(2, 1), 0x30) << "the main screen in the colours of the file";
    kb_error_beep();
    EXPECT_EQ(headless_beeps(), 0);
}

TEST_F(AppTest, SwitchesOverrideZoltCfgWithoutRewritingIt)
{
    struct Case {
        const char* sw;
        const ColourSet* set;
    };
    const Case cases[] = {
        {"-c", &cfg_default_colour_set},
        {"/m", &cfg_default_mono_set},
        {"-M", &cfg_default_mono_set},
    };
    for (const Case& c : cases) {
        // The start of the case before left windows and the user file open, and its settings in
        // place.
        reset_program();
        make_bbs(1);
        // Kept for the comparison after the start: a switch changes the settings in memory and
        // must leave the file's bytes alone.
        const std::vector<std::uint8_t> file = cfg_bytes(odd_settings());
        write_file(CFG_FILE_NAME, file);
        start({c.sw});
        EXPECT_TRUE(colours_are(*c.set)) << c.sw;
        EXPECT_EQ(cfg.beeps, 0) << c.sw << ": the rest of ZOLT.CFG stays";
        EXPECT_EQ(read_file(CFG_FILE_NAME), file) << c.sw;
    }
}

TEST_F(AppTest, TheBiosSwitchOverridesDirectWritesFromZoltCfg)
{
    make_bbs(1);
    write_file(CFG_FILE_NAME, cfg_bytes(odd_settings()));
    start({"-b"});
    EXPECT_EQ(cfg.video, CFG_VIDEO_BIOS);
    EXPECT_EQ(video.use_bios, 1);
}

// ---------------------------------------------------------------------------
// cfg_read and cfg_apply

TEST_F(AppTest, AShortZoltCfgReplacesOnlyTheBytesItHasAndALongOneOnlyTheFirst56)
{
    // The settings before each read. A byte the file does not reach must still have its value from
    // here.
    const Settings before = odd_settings();
    // Longer than the 56 bytes that are read. The values run from 0xA0 to 0xEF without wrapping,
    // so a byte that lands in the wrong place shows.
    std::vector<std::uint8_t> full(80);
    for (std::size_t i = 0; i < full.size(); ++i)
        full[i] = static_cast<std::uint8_t>(0xA0 + i);
    // The words stay 0 for video, snow and mouse so that applying them asks
    // nothing the host cannot do.
    full[0] = full[1] = full[2] = full[3] = full[4] = full[5] = 0;
    // The sizes cover an empty file, files that end in the middle of a word, and both sides of the
    // full length. With 7 bytes, three words and the first byte of the fourth are replaced, and
    // the fourth word's other byte stays.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{11}, std::size_t{55},
             std::size_t{56}, std::size_t{80}}) {
        cfg = before;
        write_file(
            CFG_FILE_NAME, std::vector<std::uint8_t>(full.begin(), full.begin() + static_cast<long>(size)));
        cfg_read();
        const std::vector<std::uint8_t> now = cfg_bytes(cfg);
        const std::vector<std::uint8_t> old = cfg_bytes(before);
        // Byte i comes from the file when i is below its size and from the old settings otherwise.
        // For the 80-byte file the loop ends at byte 55, so the settings must equal the file's
        // first 56 bytes.
        for (std::size_t i = 0; i < CFG_FILE_SIZE; ++i)
            EXPECT_EQ(now[i], i < size ? full[i] : old[i]) << "size " << size << ", byte " << i;
    }
}

TEST_F(AppTest, AMissingZoltCfgLeavesTheSettings)
{
    cfg = odd_settings();
    const std::vector<std::uint8_t> before = cfg_bytes(cfg);
    cfg_read();
    EXPECT_EQ(cfg_bytes(cfg), before);
    EXPECT_FALSE(file_exists(CFG_FILE_NAME)) << "reading creates nothing";
}

TEST_F(AppTest, ApplyChoosesTheVideoMethodAndTheMouseMode)
{
    // The settings words, the mouse and the adapter go in; use_bios, snow_check and mouse_mode are
    // what cfg_apply must make of them.
    struct Case {
        std::uint16_t video_word, snow, mouse;
        bool mouse_present;
        std::uint8_t adapter;
        std::uint8_t use_bios, snow_check;
        std::uint16_t mouse_mode;
    };
    // A setting takes effect only where the hardware allows it. Mouse usage 1 without a mouse
    // gives mode 0, and so does a mouse with usage 0.
    const Case cases[] = {
        {CFG_VIDEO_BIOS, 0, 0, false, ADAPTER_VGA_COLOR, 1, 0, 0},
        {CFG_VIDEO_BIOS, 1, 0, false, ADAPTER_CGA, 1, 0, 0}, // BIOS wins over snow checking
        {CFG_VIDEO_DIRECT, 1, 0, false, ADAPTER_CGA, 0, 1, 0},
        {CFG_VIDEO_DIRECT, 0, 0, false, ADAPTER_CGA, 0, 0, 0},
        {CFG_VIDEO_DIRECT, 0, 1, true, ADAPTER_VGA_COLOR, 0, 0, MOUSE_KEYS | MOUSE_POINTER},
        {CFG_VIDEO_DIRECT, 0, 1, false, ADAPTER_VGA_COLOR, 0, 0, 0}, // no mouse to use
        {CFG_VIDEO_DIRECT, 0, 0, true, ADAPTER_VGA_COLOR, 0, 0, 0}, // usage off
    };
    for (const Case& c : cases) {
        reset_program();
        headless_set_mouse_present(c.mouse_present);
        // The part of start-up that cfg_apply builds on is done by hand. The adapter and
        // cfg_mouse_present are set after the two init calls and before cfg_apply, which depends
        // on both.
        scr_init();
        cfg_mouse_present = kb_mouse_init() != 0;
        video.adapter = c.adapter;
        cfg.video = c.video_word;
        cfg.snow = c.snow;
        cfg.mouse = c.mouse;
        cfg_apply();
        const std::string what = "video " + std::to_string(c.video_word) + " snow " + std::to_string(c.snow)
            + " mouse " + std::to_string(c.mouse) + (c.mouse_present ? " present" : " absent");
        EXPECT_EQ(video.use_bios, c.use_bios) << what;
        EXPECT_EQ(video.snow_check, c.snow_check) << what;
        EXPECT_EQ(kb_mouse_mode, c.mouse_mode) << what;
    }
}

TEST_F(AppTest, AZoltCfgWithSnowCheckingOnStartsWithSnowCheckingOnACga)
{
    // The headless display is no CGA, so the adapter is made one after
    // start-up and the settings file read again, as the next run would.
    make_bbs(1);
    Settings file = odd_settings();
    file.snow = 1;
    write_file(CFG_FILE_NAME, cfg_bytes(file));
    start();
    video.adapter = ADAPTER_CGA;
    // cfg_read also applies what it has read: no cfg_apply is called here, yet snow checking has
    // to come on.
    cfg_read();
    EXPECT_EQ(video.snow_check, 1);
}

// ---------------------------------------------------------------------------
// The whole run

TEST_F(AppTest, AMissingUsersBbsEndsTheProgramBeforeTheMainScreen)
{
    // CONFIG.BBS is supplied, so that the missing USERS.BBS is what ends the program.
    write_file("CONFIG.BBS", std::vector<std::uint8_t>(CONFIG_BBS_SIZE));
    const RunResult r = run_app();
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "\rCannot open USERS.BBS\n");
    EXPECT_FALSE(screen_has(APP_TITLE));
    EXPECT_FALSE(screen_has("Name"));
}

TEST_F(AppTest, ABadSwitchEndsTheProgramAfterZoltCfgAndBeforeUsersBbs)
{
    make_bbs(2);
    write_file(CFG_FILE_NAME, cfg_bytes(odd_settings()));
    // The 'b' is a good switch and the 'x' is not, so the parser ends the program halfway through
    // the argument.
    const RunResult r = run_app({"-bx"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, APP_SYNTAX_TEXT);
    EXPECT_EQ(cfg.beeps, 0) << "the settings file was read first";
    EXPECT_FALSE(user_file.is_open());
    EXPECT_FALSE(screen_has(APP_TITLE));
}

TEST_F(AppTest, ConfirmingTheQuitEndsWithCodeZeroAndTheScreenAsItWas)
{
    // The first key opens the quit dialog and the second answers it. Enter takes the default
    // answer, which is Y.
    const std::vector<std::vector<KeyCode>> answers = {
        {KEY_ESC, 'Y'},
        {KEY_ESC, 'y'},
        {KEY_ESC, KEY_ENTER},
        {KEY_ALT_X, 'Y'},
        {'Q', 'Y'},
    };
    for (const auto& keys : answers) {
        reset_program();
        make_bbs(3);
        // Drawn before the run, because the program must put back the screen it finds when it
        // starts.
        shell_screen();
        for (KeyCode k : keys)
            headless_push_key(k);
        const RunResult r = run_app();
        SCOPED_TRACE("first key " + std::to_string(keys[0]) + ", answer " + std::to_string(keys[1]));
        EXPECT_FALSE(r.keys_exhausted);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(win_count, 0);
        EXPECT_FALSE(user_file.is_open());
        expect_shell_screen();
    }
}

TEST_F(AppTest, DecliningTheQuitReturnsToTheMainBarWithTheMenuRebuilt)
{
    // Two steps to the right take the bar off Add, so finding it on Add again proves that the menu
    // was built anew. Esc inside the dialog counts as No.
    const std::vector<std::vector<KeyCode>> answers = {
        {KEY_RIGHT, KEY_RIGHT, KEY_ESC, 'N'},
        {KEY_RIGHT, KEY_RIGHT, KEY_ESC, 'n'},
        {KEY_RIGHT, KEY_RIGHT, KEY_ESC, KEY_ESC},
    };
    for (const auto& keys : answers) {
        reset_program();
        make_bbs(3);
        for (KeyCode k : keys)
            headless_push_key(k);
        const RunResult r = run_app();
        SCOPED_TRACE("answer " + std::to_string(keys.back()));
        // Running out of scripted keys is how a test sees that the program is still waiting for
        // input; the code stays at -1 because there was no exit.
        EXPECT_TRUE(r.keys_exhausted) << "the program waits on the main bar";
        EXPECT_EQ(r.code, -1);
        EXPECT_FALSE(screen_has("Quit ZOLT")) << screen_dump();
        EXPECT_EQ(quit_active, 0);
        EXPECT_EQ(win_count, 1) << "only the main screen is open";
        // A new tree starts on Add, whatever was selected before the Esc.
        EXPECT_EQ(headless_attr(23, 2), MENU_BAR);
        EXPECT_NE(headless_attr(23, 15), MENU_BAR);
        EXPECT_EQ(headless_text(24, 0, 22), " Add a new user record");
        EXPECT_FALSE(headless_cursor_visible());
        EXPECT_TRUE(user_file.is_open());
    }
}

TEST_F(AppTest, TheQuitDialogAsksWithTheDefaultUnderTheCursorAndAShadow)
{
    make_bbs(3);
    // With no answer in the script the run is cut short while the dialog waits, which leaves the
    // dialog on the screen for the checks below.
    headless_push_key(KEY_ESC);
    const RunResult r = run_app();
    ASSERT_TRUE(r.keys_exhausted);
    EXPECT_EQ(quit_active, 1);
    // The text is 27 characters long and starts in column 27, so the default answer Y falls in
    // column 53, where the attribute and the cursor are checked.
    EXPECT_EQ(headless_text(11, 27, 27), " Quit ZOLT, are you sure? Y");
    EXPECT_EQ(headless_attr(11, 27), 0x2F) << "Sample Text 3";
    EXPECT_EQ(headless_attr(11, 53), 0x70) << "the default answer in Input Field";
    int row = -1, col = -1;
    headless_cursor(row, col);
    EXPECT_EQ(row, 11);
    EXPECT_EQ(col, 53);
    EXPECT_TRUE(headless_cursor_visible());
    EXPECT_EQ(static_cast<std::uint8_t>(headless_cell(9, 26) & 0xFF), 0xDA) << "single box";
    // The shadow is sampled once beside the box and once below it.
    EXPECT_EQ(headless_attr(10, 56), SHADOW);
    EXPECT_EQ(headless_attr(14, 28), SHADOW);
    EXPECT_EQ(help_current_category(), 25);
}

TEST_F(AppTest, AltXWhileTheQuitDialogWaitsOpensNoSecondDialog)
{
    make_bbs(3);
    // The second and third Alt-X arrive while quit_active is 1 and must be swallowed. Had one of
    // them opened another dialog, the single N would leave a dialog on the screen.
    headless_push_keys({KEY_ALT_X, KEY_ALT_X, KEY_ALT_X, 'N'});
    const RunResult r = run_app();
    ASSERT_TRUE(r.keys_exhausted);
    EXPECT_FALSE(screen_has("Quit ZOLT")) << "one N closed the only dialog\n" << screen_dump();
    EXPECT_EQ(win_count, 1);
    EXPECT_EQ(quit_active, 0);
    EXPECT_EQ(headless_attr(23, 2), MENU_BAR);
}

TEST_F(AppTest, CtrlBreakEndsTheProgramInOrderWithCodeZero)
{
    make_bbs(3);
    shell_screen();
    // The request comes while the program waits on the main bar.
    headless_push_keys({KEY_RIGHT});
    plat_raise_break();
    const RunResult r = run_app();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(user_file.is_open());
    // A break must close the windows and restore the screen just as a confirmed quit does.
    EXPECT_EQ(win_count, 0);
    expect_shell_screen();
}

TEST_F(AppTest, CtrlBreakInsideTheQuitDialogEndsTheProgramToo)
{
    make_bbs(3);
    shell_screen();
    headless_push_key(KEY_ESC);
    // When the script runs dry, run_app returns with the dialog's window still open, so the break
    // below meets the program in that state.
    RunResult r = run_app();
    ASSERT_TRUE(r.keys_exhausted);
    // The dialog waits; a break arrives.
    plat_raise_break();
    try {
        // Takes the place of the dialog's wait for a key. The read notices the break and leaves
        // through PlatExit, so the next line is reached only on failure.
        kb_read_key();
        ADD_FAILURE() << "the break did not end the program";
    } catch (const PlatExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(win_count, 0);
    expect_shell_screen();
}

// A filter that every record passes (security level at least 0), so that
// "Filter" stands on the status line and nothing else changes.
void filter_everyone()
{
    Criterion c = make_cond(FLD_SEC_LEVEL, OP_GREATER_EQUAL, "0");
    crit_append(&crit_filter, &c);
}

TEST_F(AppTest, TheCycleEndClosesEverythingAndTheNextScreenShowsTheWholeStatusLine)
{
    make_bbs(3);
    start();
    filter_everyone();
    app_status_refresh();
    ASSERT_EQ(headless_text(1, 60, 6), "Filter");

    // Set by hand, as a settings change would do it. app_cycle_end must then come back here with
    // the user file and the windows closed, because the next cycle opens them again.
    restart_requested = 1;
    app_cycle_end();
    EXPECT_FALSE(user_file.is_open());
    EXPECT_EQ(win_count, 0);

    // The next cycle, as app_main runs it.
    app_help_setup();
    // The file must be open before nav_first can bring up a record, and the main screen must be
    // drawn before the status line is written onto it.
    user_open();
    app_draw_main_screen();
    nav_first();
    app_status_refresh();
    EXPECT_EQ(headless_text(1, 60, 6), "Filter") << "the filter survives a restart and shows again";
    // The record number has to appear as well. A refresh that drew only what had changed since the
    // last cycle would leave parts of the new screen's border bare.
    EXPECT_EQ(headless_text(1, 4, 5), "00000");
    EXPECT_NE(headless_text(22, 10, 5), "     ");
    // Byte 0xCD is the double horizontal line of the border; finding five of them here would mean
    // that this part of the status line was not drawn.
    EXPECT_NE(headless_text(1, 70, 5), "\xCD\xCD\xCD\xCD\xCD");
}

// A menu run ends normally only when an item's routine ends every menu (the
// settings menu's "Save changes and quit" after a colour change). The test
// makes Next such an item from a hot key of its own, pressed on the bar.
constexpr KeyCode END_TREE_ON_NEXT = 0x6800; // Alt-F1, which nothing else uses

void end_tree_on_next()
{
    // Looks the item up in the menu that is currently defined, so this must run while the bar is
    // up. That is why tests call it from a hot key and not before run_app.
    menu_find(TAG_NEXT)->flags |= ITEM_ENDS_TREE;
    // A mark on the main screen that only a new main screen wipes out.
    scr_put_string(2, 1, 0x07, "old screen");
}

TEST_F(AppTest, ANormalEndWithARestartRequestBuildsTheMainCycleAgain)
{
    make_bbs(5);
    // The hot key is installed before the run and the program keeps it, so it works as soon as the
    // main bar waits.
    kb_on_key(
        END_TREE_ON_NEXT,
        [] {
            end_tree_on_next();
            restart_requested = 1;
            filter_everyone();
        },
        0);
    // The first two N go to records 1 and 2, the hot key marks Next as ending the tree, and the
    // last N runs Next and ends it. Record 0 afterwards can only come from the restart.
    headless_push_keys({'N', 'N', END_TREE_ON_NEXT, 'N'});
    const RunResult r = run_app();
    ASSERT_TRUE(r.keys_exhausted) << "the new cycle waits on the main bar; exit code " << r.code;
    EXPECT_EQ(cur_rec, 0) << "a restart goes to the first record";
    EXPECT_EQ(headless_text(1, 3, 7), "[00000]");
    // The mark "old screen" is ten characters long and started at this place; ten shade characters
    // show that the background was painted over it.
    EXPECT_EQ(headless_text(2, 1, 10), std::string(10, '\xB0')) << "a new main screen";
    EXPECT_EQ(headless_text(1, 60, 6), "Filter") << "the whole status line is drawn again";
    EXPECT_EQ(win_count, 1);
    EXPECT_TRUE(user_file.is_open());
    EXPECT_EQ(kb_idle_hook, &app_status_refresh);
    EXPECT_EQ(headless_attr(23, 2), MENU_BAR) << "the new tree starts on Add";
}

TEST_F(AppTest, AConfigBbsTooShortToHoldTheFlagIsSaidOnceAndBrowsingGoesOn)
{
    make_bbs(5);
    // The file exists and can be read but stops short of the flag, so the program gives a note and
    // goes on instead of ending.
    write_file("CONFIG.BBS", std::vector<std::uint8_t>(805, 0xFF));

    // No keys are scripted, so the run stops at the first wait, which must be the note's.
    RunResult r = run_app();
    ASSERT_TRUE(r.keys_exhausted) << "the note waits for a key; exit code " << r.code;
    EXPECT_TRUE(screen_has(USER_CONFIG_SHORT_TEXT)) << screen_dump();
    EXPECT_EQ(headless_beeps(), 1);

    // A key takes the note away; the main bar works as ever, and a new main
    // cycle (after a colour change) does not say it again.
    reset_program();
    // Installed after reset_program, which clears the hot keys along with the other state.
    kb_on_key(
        END_TREE_ON_NEXT,
        [] {
            end_tree_on_next();
            restart_requested = 1;
        },
        0);
    // The space closes the note, N goes to record 1, and the hot key with the next N ends the tree
    // and restarts at record 0. The last N goes to record 1. Were the note shown again, that N
    // would only close it and cur_rec would stay 0.
    headless_push_keys({' ', 'N', END_TREE_ON_NEXT, 'N', 'N'});
    r = run_app();
    ASSERT_TRUE(r.keys_exhausted) << "exit code " << r.code;
    EXPECT_FALSE(screen_has(USER_CONFIG_SHORT_TEXT)) << screen_dump();
    // The reset cleared the count from the first run, so this one beep covers both main cycles of
    // the second run.
    EXPECT_EQ(headless_beeps(), 1);
    EXPECT_EQ(cur_rec, 1) << "Next after the new cycle's first record";
}

TEST_F(AppTest, ANormalEndWithoutARestartRequestEndsTheProgram)
{
    make_bbs(5);
    shell_screen();
    // The same ending as in the restart tests, but restart_requested stays 0, and that alone makes
    // the program end instead of building a new cycle.
    kb_on_key(END_TREE_ON_NEXT, end_tree_on_next, 0);
    headless_push_keys({'N', END_TREE_ON_NEXT, 'N'});
    const RunResult r = run_app();
    EXPECT_FALSE(r.keys_exhausted);
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(user_file.is_open());
    expect_shell_screen();
}

// ---------------------------------------------------------------------------
// The menu loop and memory

TEST_F(AppTest, AMenuTreeThatCannotBeDefinedThreeTimesInARowEndsTheProgram)
{
    make_bbs(2);
    start();
    // Asked for after start(), so that start-up gets its memory and the failures fall on the menu
    // definitions. Each failed definition uses up one of them.
    lib_fail_allocations(APP_MENU_DEFINE_TRIES);
    testing::internal::CaptureStdout();
    // Stays -1 if the loop gets as far as waiting for a key, which then fails the check below.
    int code = -1;
    try {
        app_menu_loop();
    } catch (const PlatExit& e) {
        code = e.code;
    } catch (const HeadlessKeysExhausted&) {
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out, "\nMemory allocation error\n");
    EXPECT_FALSE(user_file.is_open());
}

TEST_F(AppTest, AMenuTreeThatFailsFewerTimesIsDefinedAgain)
{
    make_bbs(2);
    start();
    // One failure fewer than the limit: with three tries the first two definitions fail and the
    // third must succeed, without the program ending.
    lib_fail_allocations(APP_MENU_DEFINE_TRIES - 1);
    bool waiting = false;
    try {
        app_menu_loop();
    } catch (const HeadlessKeysExhausted&) {
        waiting = true;
    }
    EXPECT_TRUE(waiting) << "the third definition worked and the menu waits for a key";
    EXPECT_EQ(headless_text(23, 2, 3), "Add");
    EXPECT_EQ(headless_attr(23, 2), MENU_BAR);
}

// ---------------------------------------------------------------------------
// Help

TEST_F(AppTest, TheHelpWindowGetsItsShadowAndItsBottomLine)
{
    make_bbs(2);
    // A help file of one category: the main bar's Add.
    const std::string body = "Adds a user.\r\n*E\r\n";
    std::string index;
    const std::string first = "*I ZOLT help\r\n";
    // Where the body starts, counted from the beginning of the file: the first line is 14 bytes
    // and the two index records take 72, so the offset is 86.
    const std::size_t offset = first.size() + 2 * 36;
    // Builds one 36-byte index record: the category in two bytes, low byte first, the name from
    // byte 2 padded with zeros, and the text's offset in the last four bytes. Category 50 gives 32
    // 00 and offset 86 gives 56 00 00 00, in hexadecimal.
    auto record = [](std::uint16_t cat, const char* name, std::uint32_t at) {
        std::string r(36, '\0');
        r[0] = static_cast<char>(cat & 0xFF);
        r[1] = static_cast<char>(cat >> 8);
        std::memcpy(&r[2], name, std::strlen(name));
        for (int i = 0; i < 4; ++i)
            r[32 + i] = static_cast<char>((at >> (8 * i)) & 0xFF);
        return r;
    };
    // The second record, with category 0 and an offset of all ones, closes the index.
    index = record(50, "Add", static_cast<std::uint32_t>(offset)) + record(0, "", 0xFFFFFFFFu);
    const std::string file = first + index + body;
    write_file("ZOLT.HLP", std::vector<std::uint8_t>(file.begin(), file.end()));

    start();
    // The help window closes when the wait for a key is cut short, so the
    // screen is looked at from the idle hook while help waits.
    static std::vector<Cell> shot;
    // The vector is static because a lambda without captures, which a plain function pointer
    // needs, can still reach it. It outlives the test body, so it is emptied before use.
    shot.clear();
    // Installed after start(), which sets its own idle hook. Only the first picture is kept; F1 is
    // already queued when the read begins, so the first idle moment comes while help waits for a
    // key.
    kb_idle_hook = [] {
        if (shot.empty())
            shot.assign(plat_screen_cells(), plat_screen_cells() + 25 * 80);
    };
    // Chooses the text that F1 will show; 50 is the category in the index built above.
    help_set_category(50);
    headless_push_key(KEY_F1);
    try {
        // Takes F1 and opens help from inside the read. The script then runs out, and the
        // exception closes the help window on its way here.
        kb_read_key();
    } catch (const HeadlessKeysExhausted&) {
    }
    ASSERT_EQ(shot.size(), 25u * 80u);
    // Reads from the saved picture, since the live screen no longer shows the window.
    auto text = [](int row, int col, int len) {
        std::string t;
        for (int c = col; c < col + len; ++c)
            t += static_cast<char>(shot[static_cast<std::size_t>(row * 80 + c)] & 0xFF);
        return t;
    };
    auto attr = [](int row, int col) {
        return static_cast<Attr>(shot[static_cast<std::size_t>(row * 80 + col)] >> 8);
    };
    // Searches the inside of the frame, rows 4 to 19 and columns 9 to 70, so the test does not
    // depend on the exact line or margin of the text.
    bool found = false;
    for (int row = 4; row < 20; ++row)
        found = found || text(row, 9, 62).find("Adds a user.") != std::string::npos;
    EXPECT_TRUE(found) << "the text of category 50 inside the window";
    EXPECT_EQ(text(20, 28, 26), " Press [Esc] to quit Help ");
    EXPECT_EQ(attr(20, 28), 0x4C) << "Menu Info";
    EXPECT_EQ(text(3, 8, 1), "\xDA") << "rows 3 to 20, columns 8 to 71";
    EXPECT_EQ(text(20, 71, 1), "\xD9");
    // The window ends at row 20 and column 71, so the shadow is looked for one row below and one
    // column to the right.
    EXPECT_EQ(attr(21, 10), SHADOW);
    EXPECT_EQ(attr(10, 72), SHADOW);
    EXPECT_EQ(win_count, 1) << "help closed again";
}

// ---------------------------------------------------------------------------
// The critical-error dialog

TEST_F(AppTest, TheCriticalErrorDialogNamesTheErrorAndWaitsForRetryOrAbort)
{
    // With device set the message leaves the drive out. Otherwise the drive counts from 0, so 0 is
    // A: and 2 is C:.
    struct Case {
        int code;
        bool device;
        int drive;
        const char* text;
    };
    const Case cases[] = {
        {9, true, 0, "  Output device error 9"},
        {2, false, 0, "  Disk error 2 on drive A:"},
        {10, false, 2, "  Disk error 10 on drive C:"},
    };
    for (const Case& c : cases) {
        reset_program();
        make_bbs(2);
        start();
        // Start-up may have beeped already, so the dialog's own beep is measured as a difference.
        const int beeps = headless_beeps();
        bool waiting = false;
        try {
            // No key is scripted, so the dialog waits, the exception cuts it short, and its window
            // is still on the screen for the checks.
            sys_critical_error(c.code, c.device, c.drive);
        } catch (const HeadlessKeysExhausted&) {
            waiting = true;
        }
        ASSERT_TRUE(waiting);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(headless_text(9, 26, static_cast<int>(std::strlen(c.text))), c.text) << screen_dump();
        // The line is 25 characters long and starts in column 26, which puts the default R at 26 +
        // 24, column 50.
        EXPECT_EQ(headless_text(11, 26, 25), "  [R]etry or [A]bort :  R");
        EXPECT_EQ(headless_attr(11, 26 + 24), 0x70) << "the default in Input Field";
        EXPECT_EQ(headless_attr(9, 28), 0x1D) << "inside in Sample Text 1";
        EXPECT_EQ(headless_attr(7, 25), 0x1E) << "border in Sample Text 2";
        EXPECT_EQ(static_cast<std::uint8_t>(headless_cell(7, 25) & 0xFF), 0xDA);
        EXPECT_EQ(static_cast<std::uint8_t>(headless_cell(15, 54) & 0xFF), 0xD9);
        // The box runs from row 7, column 25 to row 15, column 54. The shadow lies in column 55,
        // seen here from row 8, and in row 16, seen here from column 27.
        EXPECT_EQ(headless_attr(8, 55), SHADOW);
        EXPECT_EQ(headless_attr(16, 27), SHADOW);
        EXPECT_EQ(headless_beeps(), beeps + 1);
        EXPECT_EQ(help_current_category(), SYS_HELP_CRITICAL);
    }
}

TEST_F(AppTest, RetryAnswersRetryAndPutsTheScreenBack)
{
    // Enter stands for the default answer, which is R in this dialog.
    for (KeyCode key : {KeyCode{'R'}, KeyCode{'r'}, KEY_ENTER}) {
        reset_program();
        make_bbs(2);
        start();
        // A dump of the whole screen, so that anything the dialog leaves behind shows, its shadow
        // included.
        const std::string before = screen_dump();
        const int windows = win_count;
        headless_push_key(key);
        // Retry is the answer that returns to the caller; Abort leaves through PlatExit, as the
        // next test shows.
        EXPECT_EQ(sys_critical_error(2, false, 2), PLAT_RETRY) << key;
        EXPECT_EQ(screen_dump(), before) << key;
        EXPECT_EQ(win_count, windows);
        EXPECT_TRUE(user_file.is_open());
    }
}

TEST_F(AppTest, AbortEndsTheProgramInOrder)
{
    // Esc counts as Abort here, although Enter would choose Retry.
    for (KeyCode key : {KeyCode{'A'}, KeyCode{'a'}, KEY_ESC}) {
        reset_program();
        make_bbs(2);
        // Must come before start(), which saves the screen that the exit later puts back.
        shell_screen();
        start();
        headless_push_key(key);
        int code = -1;
        try {
            sys_critical_error(9, true, 0);
        } catch (const PlatExit& e) {
            code = e.code;
        }
        // In order, but what was being done was not done: a failure.
        EXPECT_EQ(code, 1) << key;
        EXPECT_FALSE(user_file.is_open());
        EXPECT_EQ(win_count, 0);
        expect_shell_screen();
    }
}

TEST_F(AppTest, ADiskErrorReadingTheUserFileIsRetriedThroughTheDialog)
{
    make_bbs(3);
    start();
    // The next read fails once; Retry reads again and gets the record. The
    // records read at start-up are dropped, so that the read goes to the disk.
    user_forget_cache();
    plat_file_inject_fault(PlatFileOp::read, 1, EIO);
    headless_push_key('R');
    // The call does not return until the dialog has been answered and the read repeated, so 0 here
    // means that the second attempt succeeded and work_rec holds the record.
    EXPECT_EQ(user_load(2), 0);
    EXPECT_EQ(std::string(work_rec.name), "User 2");
    EXPECT_EQ(headless_keys_left(), 0u) << "the dialog took the answer";
    EXPECT_EQ(win_count, 1);
}

TEST_F(AppTest, ADiskErrorAnsweredWithAbortEndsTheProgramAndKeepsTheFile)
{
    make_bbs(3);
    start();
    // Taken before the fault, to show that the way out after Abort writes nothing to the user
    // file.
    const std::vector<std::uint8_t> before = read_file("USERS.BBS");
    // Without this the record could come from the cache, and the injected fault would never be
    // met.
    user_forget_cache();
    plat_file_inject_fault(PlatFileOp::read, 1, EIO);
    headless_push_key('A');
    int code = -1;
    try {
        user_load(1);
    } catch (const PlatExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(read_file("USERS.BBS"), before);
}

} // namespace

namespace {

// Holds the rows of the note for the test. A hot key's function cannot capture a local variable,
// so the string is a static reached through this function, and the returned reference lets the
// lambda assign to it.
std::string& start_note()
{
    static std::string note;
    return note;
}

// ZOLT killed after its Add's journal and before the record, then the board
// appended "New Caller" under its locks: the start keeps New Caller, leaves
// the files and the journal as they are, and its note names the file that
// does not fit.
TEST_F(AppTest, TheStartKeepsAUserTheBoardAppendedAfterAnAddCutShort)
{
    make_bbs(3);
    // The record the interrupted Add was about to write. It never reaches USERS.BBS; only its sum
    // goes into the journal.
    UserRecord ada = scenario_user(40);
    AddJournal journal;
    // The journal describes the files as they were before the Add: three records each, so the new
    // record would have gone in at index 3.
    journal.users_size = 3 * USER_RECORD_SIZE;
    journal.sums.push_back(add_record_sum(ada));
    journal.lastread = true;
    journal.lastread_size = 3 * LASTREAD_RECORD_SIZE;
    // Equal to the old size because the LASTREAD record too would be appended at the end.
    journal.record_at = 3 * LASTREAD_RECORD_SIZE;
    ASSERT_TRUE(add_journal_write(journal));
    const UserRecord caller = scenario_user(41);
    // The caller's record takes the very place the journal gives to the Add. Its sum differs from
    // the one in the journal, which is how the start can tell the two apart.
    Bytes users = read_file("USERS.BBS");
    users.insert(users.end(), caller.bytes, caller.bytes + USER_RECORD_SIZE);
    write_file("USERS.BBS", users);
    Bytes lastread = read_file("LASTREAD.BBS");
    // The board also extends LASTREAD.BBS, by one zeroed record, so both files are one record
    // longer than the journal says.
    lastread.resize(4 * LASTREAD_RECORD_SIZE, 0);
    write_file("LASTREAD.BBS", lastread);
    // Read after the files are in place and before the run, so that the last check can show the
    // start neither removed nor rewrote the journal.
    const Bytes journal_bytes = read_file(ADD_JOURNAL);
    reset_program();
    // F9 copies rows 10 to 12 while the note is still on the screen; after the run the screen
    // would no longer show it.
    kb_on_key(
        KEY_F9, [] { start_note() = headless_row(10) + headless_row(11) + headless_row(12); }, 0);
    // F9 takes the copy, Enter closes the note, and Alt-X with Y quits from the main bar. An exit
    // code of 0 shows that the leftover journal does not stop normal work.
    headless_push_keys({KEY_F9, KEY_ENTER, KEY_ALT_X, 'Y'});
    const RunResult r = run_app({});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(start_note().find(ADD_LEFT_ALONE_TEXT), std::string::npos) << start_note();
    // Records count from 0, so record 3 is the fourth one, the one the board appended.
    EXPECT_NE(start_note().find("USERS.BBS: record 3 is not the Add's (another program added it)"),
        std::string::npos)
        << start_note();
    EXPECT_EQ(read_file("USERS.BBS"), users) << "New Caller is kept";
    EXPECT_EQ(read_file("LASTREAD.BBS"), lastread);
    EXPECT_EQ(read_file(ADD_JOURNAL), journal_bytes);
}

} // namespace
