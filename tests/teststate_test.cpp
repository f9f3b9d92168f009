// The one reset list: whatever a run of the program leaves behind, the
// reset gives back, and a run after it behaves as the first run did.
#include "app/group/criteria.h"
#include "app/mainscreen.h"
#include "app/recshow.h"
#include "app/reload.h"
#include "core/userfile.h"
#include "lib/input/help.h"
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/input/libreset.h"
#include "lib/input/menu.h"
#include "lib/input/menutable.h"
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winlog.h"
#include "lib/screen/winout.h"
#include "platform/headless/headless.h"
#include "tests/scenario.h"
#include "tests/testscreen.h"

#include <gtest/gtest.h>

namespace {

class StateReset : public Scenario {
protected:
    // Goto record 3, then the Filter dialog left waiting in its field list
    // with a condition half made: windows, menus, hot keys, the help stack
    // and the user file all held when the keys run out.
    RunResult run_until_the_keys_run_out()
    {
        headless_push_keys({'G', '3', KEY_ENTER, 'O', 'F', KEY_DOWN, KEY_ENTER});
        return run_app();
    }
};

TEST_F(StateReset, WhatAnInterruptedRunHoldsIsGivenBack)
{
    make_bbs(5);
    ASSERT_TRUE(run_until_the_keys_run_out().keys_exhausted);
    ASSERT_GT(win_count, 1) << screen_dump();

    reset_program();
    EXPECT_EQ(lib_heap_used(), 0u) << "every window, menu, hot key and list given back";
    EXPECT_EQ(win_count, 0);
    EXPECT_EQ(win_active, nullptr);
    EXPECT_EQ(menu_current(), nullptr);
    EXPECT_FALSE(help_initialised());
    EXPECT_FALSE(kb_stuffed_waiting());
    EXPECT_EQ(crit_filter, nullptr);
    EXPECT_FALSE(user_file.is_open());
    EXPECT_EQ(cur_rec, 0);
}

// What the start wires up between modules is undone: the main screen's
// status line no longer runs the reload check the start handed it, and the
// editor's form is no longer taken to hold the record box.
TEST_F(StateReset, TheStartsWiringAndTheEditorsFormAreForgotten)
{
    make_bbs(5);
    start();
    EXPECT_EQ(app_status_file_check, &app_follow_replaced_file) << "the start hands the check in";
    rec_set_edit_active(true);

    reset_program();
    EXPECT_EQ(app_status_file_check, nullptr);
    EXPECT_FALSE(rec_edit_active());
}

TEST_F(StateReset, ARunAfterTheResetLooksAsTheFirstDid)
{
    make_bbs(5);
    ASSERT_TRUE(run_until_the_keys_run_out().keys_exhausted);
    const Screen first = snapshot();

    reset_program();
    ASSERT_TRUE(run_until_the_keys_run_out().keys_exhausted);
    EXPECT_EQ(snapshot(), first) << screen_dump();
}

// The library's reset alone, without the application's: each module it
// leaves out shows here as something held or remembered afterwards.
class LibraryReset : public ScreenTest {
protected:
    static void open_box() { ASSERT_NE(win_open(2, 10, 9, 31, BOX_SINGLE, 0x07, 0x17), 0); }
    static void nothing() { }
};

TEST_F(LibraryReset, EveryModuleIsSetBack)
{
    const std::size_t heap_at_start = lib_heap_used();
    open_box();
    // A line the window log keeps for the frame to come.
    headless_set_frame_every(1000);
    ASSERT_EQ(win_log("left over\n"), 0);
    win_fill_char = '.';
    win_tab_width = 4;
    lib_esc_enabled = 0;
    ASSERT_EQ(menu_begin(6, 25, 16, 54, BOX_SINGLE, 0x07, 0x07, nullptr), 0);
    menu_table_check(1);
    ASSERT_EQ(kb_on_key(KEY_F2, nothing, 0), 0);
    ASSERT_EQ(kb_stuff_key('x'), 0);
    kb_idle_hook = nothing;
    kb_mouse_mode = MOUSE_KEYS;
    char help_name[] = "zolt.hlp";
    ASSERT_EQ(help_init(help_name, KEY_F1, 0x07, 0x07, 0x07, 0x70, nullptr), 0);
    ASSERT_EQ(help_push(5), 0);
    ASSERT_EQ(help_set_category(9), 0);
    // Video access remembers the shape of a cursor it hides.
    scr_set_cursor_shape(2, 5);
    scr_hide_cursor();
    video.rows = 43;
    lib_fail_allocations(3);

    lib_reset_all();

    EXPECT_EQ(lib_heap_used(), heap_at_start) << "the windows, the menu, the hot keys and the stuffed key";
    EXPECT_EQ(lib_status, 0);
    void* block = lib_alloc(16);
    EXPECT_NE(block, nullptr) << "no allocation is made to fail any more";
    lib_free(block);
    EXPECT_EQ(win_count, 0);
    EXPECT_EQ(win_active, nullptr);
    EXPECT_EQ(win_last_handle, 0);
    EXPECT_EQ(win_fill_char, 0x20);
    EXPECT_EQ(win_tab_width, 8);
    EXPECT_EQ(lib_esc_enabled, 1);
    EXPECT_EQ(menu_current(), nullptr);
    EXPECT_FALSE(menu_table_failed());
    EXPECT_FALSE(kb_stuffed_waiting());
    EXPECT_EQ(kb_idle_hook, nullptr);
    EXPECT_EQ(kb_mouse_mode, 0);
    EXPECT_FALSE(help_initialised());
    EXPECT_EQ(help_stack_depth(), 0);
    EXPECT_EQ(help_current_category(), 0);
    EXPECT_EQ(video.rows, 25);

    // The hidden cursor comes back in the normal shape, not the one hidden
    // before the reset.
    scr_show_cursor();
    int start = 0, end = 0;
    scr_get_cursor_shape(start, end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);
    // The first window after the reset has the old one's handle, and gets
    // none of its kept lines.
    open_box();
    win_log_flush();
    EXPECT_EQ(headless_text(3, 11, 9), std::string(9, ' '));
}

} // namespace
