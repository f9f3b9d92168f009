// Group update over the headless host: the assignments it asks and shows,
// what it stores for each kind of field (a later assignment winning, flags
// and yes/no fields, numbers past 16 bits, mixed case), the records it
// chooses, leaving at every step, and a write that fails.
#include "app/group/update.h"
#include "app/group/walk.h"
#include "app/settings/config.h"
#include "core/userfile.h"
#include "lib/screen/window.h"
#include "platform/files.h"
#include "platform/filetest/filetest.h"
#include "platform/process.h"
#include "tests/group_scenario.h"
#include "tests/testlayout.h"
#include "tests/testnames.h"

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>

namespace {

constexpr int SEC_LEVEL = FLD_SEC_LEVEL - FLD_CREDIT;

class GroupUpdate : public GroupTest {
protected:
    void run()
    {
        const int windows = win_count;
        grp_update();
        EXPECT_EQ(win_count, windows);
    }

    // The generated users after an update to security level 20 that stopped
    // part way: every record whole, either updated or as it was, some of
    // each; in_order, the updated ones are the first.
    void expect_stopped_part_way(int users, bool in_order) const
    {
        const std::vector<UserRecord> after = records_on_disk();
        ASSERT_EQ(after.size(), static_cast<std::size_t>(users));
        int updated = 0;
        for (int n = 0; n < users; ++n) {
            const UserRecord& now = after[static_cast<std::size_t>(n)];
            UserRecord expected = scenario_user(n);
            if ((!in_order || n == updated) && now.number(SEC_LEVEL) == 20) {
                expected.set_number(SEC_LEVEL, 20);
                ++updated;
            }
            ASSERT_EQ(image(now), image(expected)) << n;
        }
        EXPECT_GT(updated, 0);
        EXPECT_LT(updated, users);
    }

public:
    // One assignment: the field from the list and its value.
    static void assign(int field, const char* v)
    {
        pick_field(field);
        value(v);
    }
};

TEST_F(GroupUpdate, AllRecordsGetTheValueDeletedOnesToo)
{
    std::vector<UserRecord> users = users_deleted(4, {2});
    begin(users);
    user_load(1);
    user_set_current(1);
    update_all(FLD_SEC_LEVEL, "20");
    run();
    for (int n = 0; n < 4; ++n) {
        UserRecord expected = users[static_cast<std::size_t>(n)];
        expected.set_number(SEC_LEVEL, 20);
        EXPECT_EQ(image(file_record(n)), image(expected)) << n;
    }
    EXPECT_TRUE(waited_with("Updating:  2 User 2"));
    EXPECT_TRUE(waited_with("Press any key to continue...."));
    // The record on screen is the current one as now stored.
    EXPECT_EQ(cur_rec, 1);
    EXPECT_EQ(user_rec.number(SEC_LEVEL), 20);
    int row = 0, col = 0;
    ASSERT_TRUE(find_text("SecLevel", row, col));
    EXPECT_EQ(headless_text(row, layout_field(FLD_SEC_LEVEL).value_col, 5), "20   ");
}

// The screen when the key F11 was read.
std::string screen_at_look;
void look_at_screen()
{
    screen_at_look.clear();
    for (int r = 0; r < 25; ++r)
        screen_at_look += headless_row(r) + '\n';
}

TEST_F(GroupUpdate, TheListShowsTheSelectionAboveTheUpdates)
{
    begin(3);
    ASSERT_EQ(kb_on_key(KEY_F11, look_at_screen, 0), 0);
    all_records();
    assign(FLD_SEC_LEVEL, "20");
    key('A');
    assign(FLD_SEC_LEVEL, "30");
    // Snapshot of the screen at the prompt after the second assignment;
    // Enter there is Done, and Y goes on past the count.
    headless_push_keys({KEY_F11, KEY_ENTER});
    proceed();
    run();
    const std::string& prompt = screen_at_look;
    const std::size_t all = prompt.find("Select all records on file");
    const std::size_t info = prompt.find("Update information so far:");
    ASSERT_NE(all, std::string::npos);
    ASSERT_NE(info, std::string::npos);
    EXPECT_LT(all, info);
    EXPECT_NE(prompt.find("Update SecLevel to 20 and SecLevel to 30"), std::string::npos);
    EXPECT_NE(prompt.find("[D]one, [A]nd, [Q]uit"), std::string::npos);
    // Enter at the prompt is Done; the later assignment is what is stored.
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(file_record(n).number(SEC_LEVEL), 30) << n;
}

TEST_F(GroupUpdate, ByConditionsOnlyTheMatches)
{
    begin(5);
    matching();
    condition(FLD_NAME, 0, "user 3"); // Name $ "User 3"
    key('D');
    assign(FLD_CITY_STATE, "new york");
    key('D');
    proceed();
    run();
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(scenario_text(file_record(n), FLD_CITY_STATE),
            n == 3 ? "New York" : scenario_text(scenario_user(n), FLD_CITY_STATE))
            << n;
}

// One assignment and what it does to the stored record.
struct ValueCase {
    const char* what;
    int field;
    const char* value;
    void (*expect)(UserRecord& r); // turns the old record into the new one
};
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.what; }

const ValueCase value_cases[] = {
    {"Deleted Y sets only the Deleted bit", FLD_DELETED, "Y",
        [](UserRecord& r) { r.attr() |= ATTR_DELETED; }},
    {"NoKill N clears its bit", FLD_NO_KILL, "N",
        [](UserRecord& r) { r.attr() = static_cast<std::uint8_t>(r.attr() & ~ATTR_NO_KILL); }},
    {"FlagA3 empty clears it", FLD_FLAG_A1 + 2, "",
        [](UserRecord& r) { r.flags()[0] = static_cast<std::uint8_t>(r.flags()[0] & ~0x04); }},
    {"FlagA3 1 sets it", FLD_FLAG_A1 + 2, "1", [](UserRecord& r) { r.flags()[0] |= 0x04; }},
    {"FlagD8 1 sets it", FLD_FLAG_D8, "1", [](UserRecord& r) { r.flags()[3] |= 0x80; }},
    {"the largest number", FLD_SEC_LEVEL, "65535", [](UserRecord& r) { r.set_number(SEC_LEVEL, 65535); }},
    {"an empty number is 0", FLD_CREDIT, "", [](UserRecord& r) { r.set_number(0, 0); }},
    {"a password in mixed case", FLD_PASSWORD, "secret",
        [](UserRecord& r) { scenario_set_text(r, FLD_PASSWORD, "Secret"); }},
    {"a date as typed", FLD_DATE_LAST_ON, "xx",
        [](UserRecord& r) { scenario_set_text(r, FLD_DATE_LAST_ON, "Xx"); }},
};

class GroupUpdateValue : public GroupUpdate, public ::testing::WithParamInterface<ValueCase> { };

TEST_P(GroupUpdateValue, StoresWhatTheFieldMakesOfIt)
{
    // A record with every yes/no bit and flag set, so that a clear shows,
    // and one with none, so that a set shows.
    UserRecord all = scenario_user(1);
    all.attr() = 0x7F;
    for (int g = 0; g < REC_FLAG_BYTES; ++g)
        all.flags()[g] = 0xFF;
    UserRecord none = scenario_user(2);
    none.attr() = 0;
    for (int g = 0; g < REC_FLAG_BYTES; ++g)
        none.flags()[g] = 0;
    begin(std::vector<UserRecord>{all, none});

    update_all(GetParam().field, GetParam().value);
    run();
    for (UserRecord* r : {&all, &none})
        GetParam().expect(*r);
    EXPECT_EQ(image(file_record(0)), image(all));
    EXPECT_EQ(image(file_record(1)), image(none));
}

INSTANTIATE_TEST_SUITE_P(Fields, GroupUpdateValue, ::testing::ValuesIn(value_cases), NameFromPrint{});

// The screen's description line and USERS.BBS as they stood when the probe
// key was read, while the value field was still being edited.
constexpr KeyCode KEY_PROBE = 0x4300; // F9, which the program leaves alone
struct ValueProbe {
    bool taken = false;
    std::string description;
    std::string screen;
    Bytes users;
};
ValueProbe value_probe;

void take_value_probe()
{
    value_probe.taken = true;
    value_probe.description = headless_row(24);
    value_probe.screen.clear();
    for (int r = 0; r < 25; ++r)
        value_probe.screen += headless_row(r);
    value_probe.users = read_file(std::filesystem::path("USERS.BBS"));
}

// An update value for a number field: a number of 16 bits is stored, one
// outside them is refused in the value field, and nothing is written.
struct NumberUpdateCase {
    const char* typed;
    bool accepted;
};

void PrintTo(const NumberUpdateCase& c, std::ostream* os)
{
    *os << '"' << c.typed << '"' << (c.accepted ? " accepted" : " refused");
}

class GroupUpdateNumber : public GroupUpdate, public ::testing::WithParamInterface<NumberUpdateCase> { };

TEST_P(GroupUpdateNumber, OutsideSixteenBitsIsRefusedAndNothingIsWritten)
{
    const NumberUpdateCase c = GetParam();
    begin(3);
    value_probe = ValueProbe{};
    ASSERT_EQ(kb_on_key(KEY_PROBE, take_value_probe, 0), 0);
    const Bytes users = read_file("USERS.BBS");
    const std::string description = headless_row(24);
    all_records();
    pick_field(FLD_SEC_LEVEL);
    value(c.typed);
    // An accepted value is answered at the prompt by the fixture's Enter,
    // which is Done, and then Y to the count.
    if (!c.accepted)
        headless_push_keys({KEY_PROBE, KEY_ESC});
    else
        key('D');
    if (c.accepted)
        proceed();
    run();
    if (c.accepted) {
        EXPECT_FALSE(value_probe.taken);
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(file_record(n).number(SEC_LEVEL), std::stoul(c.typed)) << n;
        ASSERT_GE(waits().size(), 1u);
        EXPECT_NE(waits().front().find("Update SecLevel to " + std::string(c.typed)), std::string::npos);
        return;
    }
    ASSERT_TRUE(value_probe.taken);
    EXPECT_EQ(value_probe.description, (std::string(REC_NUMBER_NOTICE) + std::string(80, ' ')).substr(0, 80));
    EXPECT_NE(value_probe.screen.find("Enter value to update field to:  " + std::string(c.typed)),
        std::string::npos)
        << "the value is still being edited";
    EXPECT_EQ(value_probe.users, users) << "written while refused";
    EXPECT_EQ(read_file("USERS.BBS"), users);
    EXPECT_EQ(headless_row(24), description);
    EXPECT_TRUE(waits().empty()) << "the update went on to a question";
}

INSTANTIATE_TEST_SUITE_P(Values, GroupUpdateNumber,
    ::testing::Values(NumberUpdateCase{"65536", false}, NumberUpdateCase{"70000", false},
        NumberUpdateCase{"99999", false}, NumberUpdateCase{"65535", true}, NumberUpdateCase{"0", true}),
    [](const ::testing::TestParamInfo<NumberUpdateCase>& info) {
        return std::string(info.param.accepted ? "Takes" : "Refuses") + "_" + info.param.typed;
    });

TEST_F(GroupUpdate, LinesDrawnAFrameAtATimeEndAsLinesDrawnEachAtOnce)
{
    // A terminal takes a picture a frame; the lines of the records that went
    // by in between are drawn together, and the dialog must end the same.
    std::vector<std::string> dialogs;
    for (int frame_every : {1, 7, 1000}) {
        reset_program();
        begin(40);
        headless_set_frame_every(frame_every);
        update_all(FLD_SEC_LEVEL, "20");
        run();
        const std::string& screen = last_wait();
        const std::size_t from = screen.find("Updating:");
        dialogs.push_back(screen.substr(from, screen.find(GRP_PRESS_ANY_KEY) - from));
    }
    EXPECT_NE(dialogs[0].find("Updating:  22 User 22"), std::string::npos);
    EXPECT_NE(dialogs[0].find("Updating:  39 User 39"), std::string::npos);
    EXPECT_EQ(dialogs[1], dialogs[0]);
    EXPECT_EQ(dialogs[2], dialogs[0]);
}

TEST_F(GroupUpdate, UpdatingShowsTheNameBeforeTheUpdate)
{
    begin(2);
    update_all(FLD_NAME, "new name");
    run();
    EXPECT_TRUE(waited_with("Updating:  1 User 1"));
    EXPECT_EQ(scenario_text(file_record(1), FLD_NAME), "New Name");
}

const LeaveCase leave_cases[] = {
    {"Esc at the match group", [] { headless_push_key(KEY_ESC); }},
    {"Esc in a condition",
        [] {
            GroupTest::matching();
            headless_push_key(KEY_ESC);
        }},
    {"Q at the condition's join",
        [] {
            GroupTest::matching();
            GroupTest::condition(0, 0, "user");
            GroupTest::key('Q');
        }},
    {"Esc at the field to update",
        [] {
            GroupTest::all_records();
            headless_push_key(KEY_ESC);
        }},
    {"Esc in the value",
        [] {
            GroupTest::all_records();
            GroupTest::pick_field(FLD_SEC_LEVEL);
            GroupTest::type("12");
            headless_push_key(KEY_ESC);
        }},
    {"Q after an assignment",
        [] {
            GroupTest::all_records();
            GroupUpdate::assign(FLD_SEC_LEVEL, "12");
            GroupTest::key('Q');
        }},
    {"Esc after two assignments",
        [] {
            GroupTest::all_records();
            GroupUpdate::assign(FLD_SEC_LEVEL, "12");
            GroupTest::key('A');
            GroupUpdate::assign(FLD_CREDIT, "12");
            headless_push_key(KEY_ESC);
        }},
    {"N to the count",
        [] {
            GroupTest::all_records();
            GroupUpdate::assign(FLD_SEC_LEVEL, "12");
            GroupTest::key('D');
            GroupTest::key('N');
        }},
    {"Enter to the count",
        [] {
            GroupTest::matching();
            GroupTest::condition(FLD_NAME, 0, "user");
            GroupTest::key('D');
            GroupUpdate::assign(FLD_SEC_LEVEL, "12");
            GroupTest::key('D');
            headless_push_key(KEY_ENTER);
        }},
    {"Esc to the count",
        [] {
            GroupTest::all_records();
            GroupUpdate::assign(FLD_SEC_LEVEL, "12");
            GroupTest::key('D');
            headless_push_key(KEY_ESC);
        }},
};

class GroupUpdateLeave : public GroupUpdate, public ::testing::WithParamInterface<LeaveCase> { };

TEST_P(GroupUpdateLeave, LeavesTheFileUntouched)
{
    begin(4);
    cfg.backups = 1;
    const Bytes before = read_file("USERS.BBS");
    GetParam().keys();
    run();
    EXPECT_EQ(headless_keys_left(), 0u);
    EXPECT_EQ(read_file("USERS.BBS"), before);
    EXPECT_FALSE(file_exists("USERS.BAK"));
    EXPECT_TRUE(waits().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryStep, GroupUpdateLeave, ::testing::ValuesIn(leave_cases), NameFromPrint{});

TEST_F(GroupUpdate, AWriteThatFailsStopsAndKeepsWhatWasWritten)
{
    // Records go back in runs of 256; from the second run on every write
    // fails.
    begin(300);
    cfg.backups = 0;
    const Bytes before = read_file("USERS.BBS");
    plat_file_inject_fault(PlatFileOp::write, 2, EIO, 1000);
    update_all(FLD_SEC_LEVEL, "20");
    run();
    const std::vector<UserRecord> after = records_on_disk();
    ASSERT_EQ(after.size() * USER_RECORD_SIZE, before.size());
    for (int n = 0; n < 256; ++n)
        ASSERT_EQ(after[n].number(SEC_LEVEL), 20) << n;
    for (int n = 256; n < 300; ++n)
        ASSERT_EQ(image(after[n]), image(scenario_user(n))) << n;
    EXPECT_TRUE(waited_with("Cannot write record 256: the group update stopped."));
}

TEST_F(GroupUpdate, EscStopsBetweenRecordsWithTheEarlierOnesWritten)
{
    begin(600);
    cfg.backups = 0;
    update_all(FLD_SEC_LEVEL, "20");
    headless_push_key(KEY_ESC); // typed while the update runs
    run();
    EXPECT_TRUE(waited_with(">> Group update stopped <<"));
    // The records before the stop are updated, the others untouched.
    expect_stopped_part_way(600, true);
}

TEST_F(GroupUpdate, CtrlBreakEndsTheProgramWithEveryRecordWhole)
{
    begin(600);
    cfg.backups = 0;
    update_all(FLD_SEC_LEVEL, "20");
    // The request arrives in the middle of the walk: the first write back
    // meets a disk error, and the operator presses Ctrl-Break while the
    // error is answered with Retry.
    plat_file_inject_fault(PlatFileOp::write, 1, EIO);
    plat_set_critical_handler([](int, bool, int) {
        plat_raise_break();
        return PLAT_RETRY;
    });
    int code = -1;
    try {
        grp_update();
    } catch (const PlatExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 0);
    expect_stopped_part_way(600, false);
}

std::string screen_after;

TEST_F(GroupUpdate, FromTheGroupBarTheMainScreenShowsTheRecordAsStored)
{
    make_bbs(3);
    // The whole program: Other, Group, Update, every record, SecLevel 20,
    // Done, the closing key; then a look at the screen back on the bar.
    headless_push_keys({'O', 'G', 'U', KEY_ENTER});
    pick_field(FLD_SEC_LEVEL);
    value("20");
    key('D');
    proceed();
    headless_push_key(KEY_ENTER);
    constexpr KeyCode KEY_LOOK = 0x4300; // F9, which the program leaves alone
    kb_on_key(
        KEY_LOOK, [] { screen_after = screen_dump(); }, 0);
    headless_push_keys({KEY_LOOK, KEY_ALT_X, 'Y'});
    const RunResult r = run_app({});
    EXPECT_EQ(r.code, 0);
    const int row = layout_field(FLD_SEC_LEVEL).row;
    const std::string line = screen_after.substr(static_cast<std::size_t>(row) * 81, 80);
    EXPECT_EQ(line.substr(static_cast<std::size_t>(layout_field(FLD_SEC_LEVEL).value_col), 5), "20   ")
        << screen_after;
    EXPECT_EQ(file_record(0).number(SEC_LEVEL), 20);
}

TEST_F(GroupUpdate, OnlyTheMatchingRecordsAreWritten)
{
    // Records 1 and 3 match; a write of any other record would show as a
    // changed byte in it, here its bits past the attribute's seven.
    std::vector<UserRecord> users;
    for (int n = 0; n < 5; ++n)
        users.push_back(scenario_user(n));
    begin(users);
    cfg.backups = 0;
    matching();
    condition(FLD_NAME, 6, "user 1"); // Name = "User 1"
    key('O');
    condition(FLD_NAME, 6, "user 3");
    key('D');
    assign(FLD_CREDIT, "7");
    key('D');
    proceed();
    run();
    for (int n = 0; n < 5; ++n) {
        UserRecord expected = scenario_user(n);
        if (n == 1 || n == 3)
            expected.set_number(0, 7);
        EXPECT_EQ(image(file_record(n)), image(expected)) << n;
    }
}

TEST_F(GroupUpdate, BackupFilesOnCopiesTheFileFirst)
{
    begin(3);
    cfg.backups = 1;
    const Bytes before = read_file("USERS.BBS");
    update_all(FLD_SEC_LEVEL, "20");
    run();
    EXPECT_EQ(read_file("USERS.BAK"), before);
    EXPECT_TRUE(waited_with("Copying USERS.BBS to USERS.BAK"));
}

} // namespace
