// The one reset list: whatever a run of the program leaves behind, the
// reset gives back, and a run after it behaves as the first run did.
#include "app/group/criteria.h"
#include "app/userfile.h"
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/input/menu.h"
#include "lib/screen/libcore.h"
#include "lib/screen/window.h"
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

TEST_F(StateReset, ARunAfterTheResetLooksAsTheFirstDid)
{
    make_bbs(5);
    ASSERT_TRUE(run_until_the_keys_run_out().keys_exhausted);
    const Screen first = snapshot();

    reset_program();
    ASSERT_TRUE(run_until_the_keys_run_out().keys_exhausted);
    EXPECT_EQ(snapshot(), first) << screen_dump();
}

} // namespace
