// The Config pull-down over the headless host: the switches and their texts,
// the refusals, "Write config to disk" (the file's bytes, its atomic
// replacement, a failure reported), "Save changes and quit" with and without
// a colour change, and the restart of the main cycle that follows the
// latter.
#include "app/app.h"
#include "app/mainmenu.h"
#include "app/mainscreen.h"
#include "app/settings/config.h"
#include "app/settings/menu.h"
#include "lib/input/keyboard.h"
#include "lib/input/menu.h"
#include "lib/screen/libcore.h"
#include "lib/screen/window.h"
#include "platform/files.h"
#include "platform/filetest/filetest.h"
#include "platform/platform.h"
#include "tests/menuscenario.h"

#include <cerrno>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Background 7 with foreground 4, the colour of the highlighted item. selected() knows the
// selection by this value alone, so it holds only while the menu is drawn in the default colours.
constexpr Attr MENU_BAR = 0x74;
// The pull-down's items stand on screen rows 7 to 15, their texts from
// column 28.
constexpr int kFirstItemRow = 7;
constexpr int kTextCol = 28;

// The scripts given to run_menu() are hot keys: 'O' leads to the other bar, 'C' to its Config
// menu, and the letters after that choose items there. In the result, waiting tells a program that
// still wants a key from one whose run has ended.
class SettingsMenu : public MenuScenario {
protected:
    // Three users.
    SettingsMenu()
        : MenuScenario(3)
    {
    }

    // Reads exactly 24 characters, so expected texts must be padded to that width: "On " carries a
    // trailing blank to line up with "Off".
    static std::string item_text(int index) { return headless_text(kFirstItemRow + index, kTextCol, 24); }
    // Looks at column 26, two to the left of the text, where the bar also reaches.
    static bool selected(int index) { return headless_attr(kFirstItemRow + index, 26) == MENU_BAR; }

    // Uses the program's own conversion, so comparisons with it show which settings were written
    // but not that the layout is right. The test of the default colour set checks the layout byte
    // by byte.
    static std::vector<std::uint8_t> bytes_of(const Settings& s)
    {
        std::vector<std::uint8_t> b(CFG_FILE_SIZE);
        cfg_to_bytes(s, b.data());
        return b;
    }
};

TEST_F(SettingsMenu, TheSwitchesToggleTheEditCopyAndShowTheirValues)
{
    struct Case {
        std::vector<KeyCode> keys;
        int item;
        const char* text;
    };
    // Hot keys work in either letter case, and Enter toggles again because the selection stays on
    // the switch just used.
    const std::vector<Case> cases = {
        {{}, 0, "Video writes:     Direct"},
        {{'V'}, 0, "Video writes:       BIOS"},
        {{'V', 'v'}, 0, "Video writes:     Direct"},
        {{'E'}, 3, "Error beeps:         Off"},
        {{'E', 'E'}, 3, "Error beeps:         On "},
        {{'B'}, 4, "Backup files:        Off"},
        {{'B', KEY_ENTER}, 4, "Backup files:        On "},
    };
    // Each case has to open the menu with a fresh edit copy. If the "Off" of the single 'E'
    // survived, the next case with two presses would end at "Off" and not at "On".
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(open_config_with(c.keys));
        EXPECT_EQ(item_text(c.item), c.text);
        EXPECT_TRUE(c.keys.empty() || selected(c.item)) << "the selection stays on the switch";
        EXPECT_EQ(headless_beeps(), 0);
        // Only the edit copy changes.
        EXPECT_EQ(cfg.video, CFG_VIDEO_DIRECT);
        EXPECT_EQ(cfg.beeps, 1);
        EXPECT_EQ(cfg.backups, 1);
    }
    EXPECT_EQ(cfg_edit.backups, 1);
    EXPECT_EQ(cfg_edit.beeps, 1);
}

TEST_F(SettingsMenu, SnowWithoutACgaAndMouseWithoutAMouseRefuseWithABeep)
{
    // 'N' and 'M' are each refused with one beep, which makes two, and the menu stays open.
    ASSERT_TRUE(run_menu({'O', 'C', 'N', 'M'}).waiting);
    EXPECT_EQ(headless_beeps(), 2);
    EXPECT_EQ(item_text(1), "sNow checking:       Off");
    EXPECT_EQ(item_text(2), "Mouse usage:         Off");
    EXPECT_EQ(cfg_edit.snow, 0);
    EXPECT_EQ(cfg_edit.mouse, 0);
}

TEST_F(SettingsMenu, WithAMouseItsUsageToggles)
{
    // Both are set before the menu opens, because the edit copy is taken from the live settings.
    // Usage therefore starts as on, and a single 'M' turns it off.
    cfg_mouse_present = true;
    cfg.mouse = 1;
    ASSERT_TRUE(run_menu({'O', 'C', 'M'}).waiting);
    EXPECT_EQ(item_text(2), "Mouse usage:         Off");
    EXPECT_EQ(cfg_edit.mouse, 0);
    EXPECT_EQ(headless_beeps(), 0);
}

TEST_F(SettingsMenu, OnACgaBiosTurnsSnowOffAndSnowTurnsVideoToDirect)
{
    // Gives each of the three runs the same start, with snow checking on, so that the scripts
    // differ only in their last keys.
    const auto on_a_cga = [this] {
        restart();
        video.adapter = ADAPTER_CGA;
        cfg.snow = 1;
    };
    on_a_cga();
    ASSERT_TRUE(run_menu({'O', 'C'}).waiting);
    EXPECT_EQ(item_text(1), "sNow checking:       On ");
    on_a_cga();
    ASSERT_TRUE(run_menu({'O', 'C', 'V'}).waiting);
    EXPECT_EQ(item_text(0), "Video writes:       BIOS");
    EXPECT_EQ(item_text(1), "sNow checking:       Off");
    on_a_cga();
    // 'V' goes to BIOS and drops snow checking; 'N' then turns snow checking on and pulls video
    // back to Direct. Neither step is a refusal, hence no beep.
    ASSERT_TRUE(run_menu({'O', 'C', 'V', 'N'}).waiting);
    EXPECT_EQ(item_text(0), "Video writes:     Direct");
    EXPECT_EQ(item_text(1), "sNow checking:       On ");
    EXPECT_EQ(headless_beeps(), 0);
    EXPECT_EQ(cfg_edit.video, CFG_VIDEO_DIRECT);
    EXPECT_EQ(cfg_edit.snow, 1);
}

TEST_F(SettingsMenu, WriteThenAbandonPutsTheNewValuesInTheFileOnly)
{
    ASSERT_TRUE(run_menu({'O', 'C', 'E', 'B', 'W'}).waiting);
    EXPECT_TRUE(selected(7)) << "Write moves on to Save changes and quit";
    // The live settings still have both switches on, since 'W' writes the edit copy without taking
    // it over. The expected file is therefore cfg with the two switches cleared.
    Settings want = cfg;
    want.beeps = 0;
    want.backups = 0;
    EXPECT_EQ(read_file(CFG_FILE_NAME), bytes_of(want));
    EXPECT_FALSE(file_exists("ZOLT.CFG.new"));

    // With the first file gone, the comparison further down can only be met by what the second run
    // writes itself.
    std::filesystem::remove(dir() / CFG_FILE_NAME);
    restart();
    ASSERT_TRUE(run_menu({'O', 'C', 'E', 'B', 'W', 'A'}).waiting);
    EXPECT_EQ(win_count, 2) << "the Config menu closed, the other bar stays";
    EXPECT_EQ(cfg.beeps, 1);
    EXPECT_EQ(cfg.backups, 1);
    EXPECT_EQ(read_file(CFG_FILE_NAME), bytes_of(want));
    // The next start reads what was written.
    reset_program();
    // Start-up reads ZOLT.CFG into the live settings, so the values abandoned in the menu come
    // back from the file.
    start();
    EXPECT_EQ(cfg.beeps, 0);
    EXPECT_EQ(cfg.backups, 0);
}

TEST_F(SettingsMenu, WriteReplacesAnOldFileOfAnyLength)
{
    // The old file is longer than the 56 bytes of a new one, and the whole contents are compared,
    // so a leftover tail would show.
    write_file("zolt.cfg", std::vector<std::uint8_t>(100, 0xAA));
    ASSERT_TRUE(run_menu({'O', 'C', 'W'}).waiting);
    EXPECT_EQ(read_file("zolt.cfg"), bytes_of(cfg)) << "the file as it was found, in its own letter case";
    EXPECT_FALSE(file_exists("ZOLT.CFG.new"));
}

TEST_F(SettingsMenu, AWriteThatFailsIsReportedAndTheOldFileStays)
{
    // The two cases stop the write at different points: a directory named ZOLT.CFG.new keeps the
    // new file from being made, and one named ZOLT.CFG keeps the finished file from taking its
    // place.
    struct Case {
        const char* blocker; // a directory where a file must go
        bool old_file;
    };
    for (const Case& c : {Case{"ZOLT.CFG.new", true}, Case{"ZOLT.CFG", false}}) {
        Settings marked = cfg;
        // The mark in a reserved word is part of the bytes compared after the failed write.
        marked.reserved[9] = 0x7777;
        const std::vector<std::uint8_t> old = bytes_of(marked);
        const auto blocked = [&] {
            // Either name may be a file or a directory left by the previous pass, so both are
            // cleared before the scene is built. restart() comes last, so the program starts with
            // the blocker already there.
            std::filesystem::remove_all(dir() / "ZOLT.CFG");
            std::filesystem::remove_all(dir() / "ZOLT.CFG.new");
            if (c.old_file)
                write_file(CFG_FILE_NAME, old);
            std::filesystem::create_directory(dir() / c.blocker);
            restart();
        };
        blocked();
        ASSERT_TRUE(run_menu({'O', 'C', 'W'}).waiting) << c.blocker;
        EXPECT_EQ(headless_beeps(), 1);
        EXPECT_TRUE(screen_has(CFG_WRITE_FAILED)) << screen_dump();
        if (c.old_file) {
            EXPECT_EQ(read_file(CFG_FILE_NAME), old);
        }
        // A key takes the note away; the selection stays on Write.
        blocked();
        // The same failure once more with one extra key. The scene is rebuilt first because the
        // run before ended with the note still on the screen.
        ASSERT_TRUE(run_menu({'O', 'C', 'W', ' '}).waiting);
        EXPECT_FALSE(screen_has(CFG_WRITE_FAILED));
        EXPECT_TRUE(selected(6));
        // Cleaning up after a failed write must not take away a directory that merely has the
        // file's name.
        EXPECT_TRUE(std::filesystem::is_directory(dir() / c.blocker));
    }
}

// A full disk: the same word as any failed write, no disk-error dialog
// (whose Abort would end the program), and no work file left behind.
int disk_dialogs = 0;
// Takes the place of the disk-error dialog and counts its calls. It answers Retry, so an unwanted
// call shows up in the count and does not end the program.
int count_disk_dialog(int, bool, int)
{
    ++disk_dialogs;
    return PLAT_RETRY;
}

TEST_F(SettingsMenu, AFullDiskIsReportedAsAFailedWriteAndLeavesNoWorkFile)
{
    // A full disk can be reported by the write itself or only when the data is forced out to the
    // disk; both must end the same way.
    for (const PlatFileOp op : {PlatFileOp::write, PlatFileOp::sync}) {
        Settings marked = cfg;
        marked.reserved[9] = 0x7777;
        const std::vector<std::uint8_t> old = bytes_of(marked);
        write_file(CFG_FILE_NAME, old);
        restart();
        disk_dialogs = 0;
        plat_set_critical_handler(count_disk_dialog);
        // Set after restart(), so that the fault cannot strike the file work of the restart.
        plat_file_inject_fault(op, 1, ENOSPC, 100);
        ASSERT_TRUE(run_menu({'O', 'C', 'W'}).waiting);
        // Cleared before the next pass, whose restart needs working files.
        plat_file_clear_faults();
        EXPECT_EQ(disk_dialogs, 0);
        EXPECT_TRUE(screen_has(CFG_WRITE_FAILED)) << screen_dump();
        EXPECT_EQ(read_file(CFG_FILE_NAME), old);
        EXPECT_FALSE(file_exists("ZOLT.CFG.new"));
    }
}

TEST_F(SettingsMenu, WriteNeverGoesThroughALinkPlantedAsItsNewFile)
{
    // A link where the new file is made would have the settings cut an
    // outside file and leave ZOLT.CFG a link to it.
    std::filesystem::create_directory(dir() / "outside");
    // Longer than a settings file and filled with one value, so that both overwriting and cutting
    // it short would be noticed.
    const std::vector<std::uint8_t> victim(4096, 0x5A);
    write_file("outside/victim", victim);
    std::filesystem::create_symlink(dir() / "outside" / "victim", dir() / "ZOLT.CFG.new");
    ASSERT_TRUE(run_menu({'O', 'C', 'W'}).waiting);
    // The link is no reason to refuse: the write succeeds, and ZOLT.CFG ends up as a file of its
    // own.
    EXPECT_EQ(headless_beeps(), 0);
    EXPECT_EQ(read_file("outside/victim"), victim);
    EXPECT_FALSE(std::filesystem::is_symlink(dir() / "ZOLT.CFG"));
    EXPECT_EQ(read_file(CFG_FILE_NAME), bytes_of(cfg_edit));
}

TEST_F(SettingsMenu, TheStartRemovesANewFileLeftByAWriteCutShort)
{
    std::filesystem::create_directory(dir() / "outside");
    const std::vector<std::uint8_t> victim(100, 0x5A);
    write_file("outside/victim", victim);
    // The leftover is first a plain file and then a link. Creating the link needs the name to be
    // free, so the second pass depends on the removal in the first.
    for (bool link : {false, true}) {
        if (link)
            std::filesystem::create_symlink(dir() / "outside" / "victim", dir() / "ZOLT.CFG.new");
        else
            write_file("ZOLT.CFG.new", std::vector<std::uint8_t>(20, 1));
        reset_program();
        // No keys are scripted, so the run gets through start-up and stops at its first wait for a
        // key.
        run_app();
        // symlink_status() looks at the link itself. A plain exists() would follow it and answer
        // for the target.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir() / "ZOLT.CFG.new")))
            << link;
        EXPECT_EQ(read_file("outside/victim"), victim);
    }
}

TEST_F(SettingsMenu, SaveWithoutAColourChangeClosesOnlyTheConfigMenu)
{
    // 'S' copies the edit copy to the live settings, so the single 'E' shows up in cfg.beeps,
    // while no file is made.
    const Run r = run_menu({'O', 'C', 'E', 'S'});
    ASSERT_TRUE(r.waiting);
    EXPECT_EQ(cfg.beeps, 0);
    EXPECT_EQ(win_count, 2) << "the other bar is still up";
    // This place holds the first entry of the bar: "Config" on the other bar, "Add" on the main
    // bar.
    EXPECT_EQ(headless_text(23, 2, 6), "Config");
    EXPECT_EQ(restart_requested, 0);
    EXPECT_EQ(kb_idle_hook, app_status_refresh);
    EXPECT_FALSE(file_exists(CFG_FILE_NAME)) << "saving is not writing";
}

TEST_F(SettingsMenu, SaveAfterAColourChangeEndsEveryMenuForARestart)
{
    // Configure colors, Main Window, one step right in the picker, Enter,
    // Quit the setup, Save.
    const Run r = run_menu({'O', 'C', 'C', 'C', KEY_RIGHT, KEY_ENTER, 'Q', 'S'});
    ASSERT_FALSE(r.waiting);
    EXPECT_EQ(r.status, 0) << "a normal end of the run";
    EXPECT_EQ(restart_requested, 1);
    EXPECT_EQ(kb_idle_hook, nullptr) << "no status line over the screen that goes";
    // One step right in the picker raises the foreground by one, from the default 0x19 to 0x1A,
    // and keeps background 1.
    EXPECT_EQ(cfg.colours[CLR_MAIN_WINDOW], 0x1A);
}

TEST_F(SettingsMenu, AbandonAfterAColourChangeKeepsTheLiveColours)
{
    // The colour setup changes the edit copy, so leaving with 'A' has nothing to undo in cfg and
    // asks for no restart.
    ASSERT_TRUE(run_menu({'O', 'C', 'C', 'B', 'Q', 'A'}).waiting);
    EXPECT_EQ(cfg.colours[CLR_MAIN_WINDOW], 0x19);
    EXPECT_EQ(restart_requested, 0);
}

TEST_F(SettingsMenu, TheDefaultColourSetIsWrittenWithZerosAfterTheColours)
{
    // Starts from another colour set and from filled reserved words, so the expected colours and
    // zeros can only come from choosing the default set.
    cfg_load_default_mono(cfg);
    for (std::uint16_t& w : cfg.reserved)
        w = 0xBEEF;
    ASSERT_TRUE(run_menu({'O', 'C', 'C', 'A', 'Q', 'W'}).waiting);
    const std::vector<std::uint8_t> file = read_file(CFG_FILE_NAME);
    // The 56 bytes are 10 before the colours, 26 for thirteen colour words, 10 that must be zero
    // and 10 that must be kept.
    ASSERT_EQ(file.size(), 56u);
    const std::vector<std::uint8_t> colours(file.begin() + 10, file.begin() + 36);
    // Each colour is a 16-bit word stored low byte first, so every second byte is 0.
    const std::vector<std::uint8_t> want_colours = {0x19, 0, 0x1D, 0, 0x1E, 0, 0x1B, 0, 0x4D, 0, 0x4F, 0,
        0x4C, 0, 0x74, 0, 0x70, 0, 0x2F, 0, 0x2E, 0, 0x08, 0, 0x5B, 0};
    EXPECT_EQ(colours, want_colours);
    EXPECT_EQ(
        std::vector<std::uint8_t>(file.begin() + 36, file.begin() + 46), std::vector<std::uint8_t>(10, 0));
    // Steps by whole words over bytes 46 to 55; 0xBEEF stands in the file as EF BE.
    for (std::size_t i = 46; i < 56; i += 2) {
        EXPECT_EQ(file[i], 0xEF) << "the last five reserved words are kept";
        EXPECT_EQ(file[i + 1], 0xBE);
    }
}

TEST_F(SettingsMenu, TheRestartBuildsTheMainScreenInTheNewColours)
{
    // run_app() goes through start-up itself, so the program is first put back to its beginning.
    // The keys are scripted after that, because the reset covers the host as well.
    reset_program();
    make_bbs(3);
    headless_push_keys({'O', 'C', 'C', 'C', KEY_RIGHT, KEY_ENTER, 'Q', 'S'});
    const RunResult r = run_app();
    // 'S' is the last key scripted, so running out of keys means the program came up again and
    // waited at its menu.
    ASSERT_TRUE(r.keys_exhausted) << "the program goes on after the restart";
    EXPECT_EQ(restart_requested, 1);
    EXPECT_EQ(headless_attr(2, 40), 0x1A) << screen_dump();
    EXPECT_EQ(headless_text(23, 2, 3), "Add") << "the main bar, not the other bar";
    EXPECT_EQ(kb_idle_hook, app_status_refresh);
    // Saving without a colour change leaves two windows; here the other bar is gone too and only
    // one is left.
    EXPECT_EQ(win_count, 1);
}

} // namespace
