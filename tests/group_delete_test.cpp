// Group delete over the headless host: by conditions and of all records
// (after "Are you sure?"), the count asked first, what it marks and writes, the
// backup, the record on screen afterwards, leaving at every step, and a
// write that fails.
#include "app/group/delete.h"
#include "app/mainscreen.h"
#include "app/settings/config.h"
#include "core/userfile.h"
#include "lib/screen/window.h"
#include "platform/files.h"
#include "platform/filetest/filetest.h"
#include "tests/group_scenario.h"
#include "tests/testlayout.h"
#include "tests/testnames.h"

#include <cerrno>
#include <ostream>

namespace {

class GroupDelete : public GroupTest {
protected:
    void SetUp() override
    {
        GroupTest::SetUp();
        begin(6);
        before_ = read_file("USERS.BBS");
    }

    // Runs the command with the keys scripted; every window it opened is
    // closed again.
    void run()
    {
        const int windows = win_count;
        grp_delete();
        EXPECT_EQ(win_count, windows);
    }

    static bool marked(const UserRecord& r)
    {
        return (r.attr() & ATTR_DELETED) != 0 && (r.attr() & ATTR_NO_KILL) == 0 && r.number(0) == 0
            && r.number(FLD_SEC_LEVEL - FLD_CREDIT) == 0;
    }

    Bytes before_;
};

TEST_F(GroupDelete, ByConditionsCountsTheMatchesAndMarksOnlyThem)
{
    // Record 4 is current, and the Eof flag stands from a move past the end.
    user_load(4);
    user_set_current(4);
    user_set_eof(1);
    matching();
    condition(FLD_SEC_LEVEL, 3, "403"); // SecLevel >= 403: users 3, 4 and 5
    key('D');
    // Y to the count, seen at the wait it leaves for the first key after it.
    run();
    ASSERT_GE(waits().size(), 1u);
    EXPECT_NE(waits().front().find("3 records match. Proceed? (y/N)"), std::string::npos) << waits().front();
    EXPECT_EQ(read_file("USERS.BBS"), before_) << "the wait's Enter is N";

    reset_program();
    begin(6);
    user_load(4);
    user_set_current(4);
    user_set_eof(1);
    matching();
    condition(FLD_SEC_LEVEL, 3, "403");
    key('D');
    proceed();
    run();

    for (int n = 0; n < 6; ++n) {
        UserRecord expected = scenario_user(n);
        if (n >= 3) {
            EXPECT_TRUE(marked(file_record(n))) << n;
            // Nothing else of the record changes.
            expected.attr() = static_cast<std::uint8_t>((expected.attr() | ATTR_DELETED) & ~ATTR_NO_KILL);
            expected.set_number(0, 0);
            expected.set_number(FLD_SEC_LEVEL - FLD_CREDIT, 0);
        }
        EXPECT_EQ(image(file_record(n)), image(expected)) << n;
    }
    EXPECT_FALSE(waited_with("Are you sure?"));
    EXPECT_TRUE(waited_with("Marked for deletion:  3 User 3"));
    EXPECT_TRUE(waited_with("Marked for deletion:  5 User 5"));
    EXPECT_FALSE(waited_with("Marked for deletion:  2 User 2"));
    EXPECT_TRUE(waited_with("Press any key to continue...."));
    // The same record is current, read afresh, and the screen shows it as
    // stored now; the Eof of the move before is gone, as after any load.
    EXPECT_EQ(cur_rec, 4);
    EXPECT_EQ(at_eof, 0);
    EXPECT_TRUE(marked(user_rec));
    EXPECT_STREQ(work_rec.yesno[0], "Y");
    int row = 0, col = 0;
    ASSERT_TRUE(find_text("Deleted", row, col));
    EXPECT_EQ(headless_text(row, layout_field(FLD_DELETED).value_col, 1), "Y");
}

TEST_F(GroupDelete, AllRecordsAsksFirstAndMarksEveryRecord)
{
    all_records();
    key('Y');
    proceed();
    run();
    for (int n = 0; n < 6; ++n)
        EXPECT_TRUE(marked(file_record(n))) << n;
    ASSERT_GE(waits().size(), 1u);
    EXPECT_NE(waits().front().find("Mark all records for deletion - Are you sure?"), std::string::npos);
    // The whole file is what matches.
    EXPECT_NE(waits().front().find("6 records match. Proceed? (y/N)"), std::string::npos);
    EXPECT_TRUE(waited_with("Marked for deletion:  0 Sysop"));
}

TEST_F(GroupDelete, BackupFilesOnCopiesTheFileFirst)
{
    cfg.backups = 1;
    all_records();
    key('Y');
    proceed();
    run();
    EXPECT_EQ(read_file("USERS.BAK"), before_);
    EXPECT_TRUE(waited_with("Copying USERS.BBS to USERS.BAK"));
}

const LeaveCase leave_cases[] = {
    {"Esc at the match group", [] { headless_push_key(KEY_ESC); }},
    {"Esc at the first field",
        [] {
            GroupTest::matching();
            headless_push_key(KEY_ESC);
        }},
    {"Esc at the operator",
        [] {
            GroupTest::matching();
            GroupTest::pick_field(0);
            headless_push_key(KEY_ESC);
        }},
    {"Esc in the value",
        [] {
            GroupTest::matching();
            GroupTest::pick_field(0);
            GroupTest::pick(0);
            GroupTest::type("us");
            headless_push_key(KEY_ESC);
        }},
    {"Q at the join",
        [] {
            GroupTest::matching();
            GroupTest::condition(0, 0, "user");
            GroupTest::key('Q');
        }},
    {"Esc at the join",
        [] {
            GroupTest::matching();
            GroupTest::condition(0, 0, "user");
            headless_push_key(KEY_ESC);
        }},
    {"N to Are you sure",
        [] {
            GroupTest::all_records();
            GroupTest::key('N');
        }},
    {"Enter to Are you sure",
        [] {
            GroupTest::all_records();
            headless_push_key(KEY_ENTER);
        }},
    {"Esc to Are you sure",
        [] {
            GroupTest::all_records();
            headless_push_key(KEY_ESC);
        }},
    // The count's question after conditions, and after Are you sure.
    {"N to the count",
        [] {
            GroupTest::matching();
            GroupTest::condition(0, 0, "user");
            GroupTest::key('D');
            GroupTest::key('N');
        }},
    {"Enter to the count",
        [] {
            GroupTest::matching();
            GroupTest::condition(0, 0, "user");
            GroupTest::key('D');
            headless_push_key(KEY_ENTER);
        }},
    {"Esc to the count",
        [] {
            GroupTest::matching();
            GroupTest::condition(0, 0, "user");
            GroupTest::key('D');
            headless_push_key(KEY_ESC);
        }},
    {"N to the count of all records",
        [] {
            GroupTest::all_records();
            GroupTest::key('Y');
            GroupTest::key('N');
        }},
};

class GroupDeleteLeave : public GroupDelete, public ::testing::WithParamInterface<LeaveCase> { };

TEST_P(GroupDeleteLeave, LeavesTheFileUntouched)
{
    cfg.backups = 1;
    GetParam().keys();
    run();
    EXPECT_EQ(headless_keys_left(), 0u);
    EXPECT_EQ(read_file("USERS.BBS"), before_);
    EXPECT_FALSE(file_exists("USERS.BAK"));
    // Nothing was waited for after the last question.
    EXPECT_TRUE(waits().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryStep, GroupDeleteLeave, ::testing::ValuesIn(leave_cases), NameFromPrint{});

TEST_F(GroupDelete, AWriteThatFailsStopsAndKeepsWhatWasWritten)
{
    // Records go back in runs of 256; from the second run on every write
    // fails, so the first run is written and the record the second starts
    // with is the one that cannot be.
    reset_program();
    begin(300);
    cfg.backups = 0;
    const Bytes before = read_file("USERS.BBS");
    plat_file_inject_fault(PlatFileOp::write, 2, EIO, 1000);
    all_records();
    key('Y');
    proceed();
    grp_delete();
    const std::vector<UserRecord> after = records_on_disk();
    ASSERT_EQ(after.size() * USER_RECORD_SIZE, before.size());
    for (int n = 0; n < 256; ++n)
        ASSERT_TRUE(marked(after[n])) << n;
    for (int n = 256; n < 300; ++n)
        ASSERT_EQ(image(after[n]), image(scenario_user(n))) << n;
    EXPECT_TRUE(waited_with("Cannot write record 256: the group delete stopped."));
}

TEST_F(GroupDelete, ARunThatFailsOnceIsWrittenRecordByRecord)
{
    cfg.backups = 0;
    plat_file_inject_fault(PlatFileOp::write, 1, EIO);
    all_records();
    key('Y');
    proceed();
    run();
    for (int n = 0; n < 6; ++n)
        EXPECT_TRUE(marked(file_record(n))) << n;
    EXPECT_FALSE(waited_with("Cannot write"));
}

} // namespace
