// The status line after a group command: the record shown is loaded again
// when the command ends, and the status says what that load says. An Eof or
// Bof from a move before the command does not stand over it.
#include "app/group/delete.h"
#include "app/group/report.h"
#include "app/group/update.h"
#include "app/mainscreen.h"
#include "core/userfile.h"
#include "tests/group_scenario.h"
#include "tests/testnames.h"

#include <ostream>
#include <string>

namespace {

// Unlike a LeaveCase, which only queues keys, command queues its keys and then runs the group
// command itself, so the keys must come first.
struct StatusCase {
    const char* what;
    void (*command)();
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.what; }

class GroupStatus : public GroupTest, public ::testing::WithParamInterface<StatusCase> { };

const StatusCase status_cases[] = {
    {"Delete",
        [] {
            // Among the four users, Name $ "User 1" matches record 1 alone, so the record on
            // screen, 2, is not one of those deleted.
            GroupTest::matching();
            GroupTest::condition(FLD_NAME, 0, "user 1");
            GroupTest::key('D');
            GroupTest::proceed();
            grp_delete();
        }},
    {"Update",
        [] {
            GroupTest::update_all(FLD_SEC_LEVEL, "20");
            grp_update();
        }},
    {"Print",
        [] {
            GroupTest::all_records();
            GroupTest::key('F');
            GroupTest::pick_field(FLD_NAME);
            GroupTest::value("");
            GroupTest::key('D');
            GroupTest::type("out.txt");
            headless_push_key(KEY_F10);
            rpt_print();
        }},
};

TEST_P(GroupStatus, AfterTheCommandTheStatusShowsWhatALoadShows)
{
    // Each pass starts the program over a new directory, so what Delete or Update wrote in the Eof
    // pass does not reach the Bof pass.
    for (const bool eof : {true, false}) {
        SCOPED_TRACE(eof ? "Eof before" : "Bof before");
        reset_program();
        begin(4);
        rpt_reset();
        user_set_current(2);
        ASSERT_EQ(user_load(2), 0);
        // Set after the load, whose own result would otherwise replace them.
        user_set_eof(eof ? 1 : 0);
        user_set_bof(eof ? 0 : 1);
        app_status_refresh();
        // Proves the old word really is on screen; without it the last check could pass though the
        // command reloaded nothing.
        ASSERT_EQ(headless_text(MS_STATUS_ROW, MS_EOFBOF_COL, 3), eof ? "Eof" : "Bof");
        GetParam().command();
        app_status_refresh();
        EXPECT_EQ(cur_rec, 2);
        EXPECT_EQ(at_eof, 0);
        EXPECT_EQ(at_bof, 0);
        // 0xCD is the double horizontal line of code page 437: plain border, with neither Eof nor
        // Bof over it.
        EXPECT_EQ(headless_text(MS_STATUS_ROW, MS_EOFBOF_COL, 3), "\xCD\xCD\xCD") << screen_dump();
        // Shows that the command ran to its final wait and did not leave early.
        EXPECT_TRUE(waited_with("Press any key to continue....")) << last_wait();
        rpt_reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, GroupStatus, ::testing::ValuesIn(status_cases), NameFromPrint{});

} // namespace
