// The record editor, Add and Delete, run on a BBS directory over the headless
// host: what the operator sees and what the files hold afterwards.
#include "app/editor.h"
#include "app/mainmenu.h"
#include "app/mainscreen.h"
#include "app/recshow.h"
#include "app/settings/config.h"
#include "core/addjournal.h"
#include "core/record.h"
#include "core/userfile.h"
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/screen/libcore.h"
#include "lib/screen/winout.h"
#include "platform/files.h"
#include "platform/filetest/filetest.h"
#include "platform/keymap.h"
#include "tests/scenario.h"
#include "tests/testlayout.h"
#include "tests/testnames.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// A key that the tests bind to a snapshot of the screen, so that they can
// look at the form while it is still open. The editor never sees it.
constexpr KeyCode KEY_PROBE = 0x8500; // F11

struct Snapshot {
    bool taken = false;
    std::vector<std::string> rows;
    int cursor_row = -1;
    int cursor_col = -1;
    int beeps = 0;
    std::uintmax_t users_size = 0; // of USERS.BBS on disk
    Bytes users; // USERS.BBS as the disk holds it
};
// The first snapshot, and every one in the order taken.
Snapshot probe;
std::vector<Snapshot> probes;

void take_snapshot()
{
    // The status line as the idle hook brings it up to date while the
    // operator looks at the screen (scripted keys leave it no pause).
    app_status_refresh();
    Snapshot s;
    s.taken = true;
    for (int r = 0; r < 25; ++r)
        s.rows.push_back(headless_row(r));
    headless_cursor(s.cursor_row, s.cursor_col);
    s.beeps = headless_beeps();
    s.users_size = std::filesystem::file_size("USERS.BBS");
    // A file of billions of records (holes, but for a few) is not read whole.
    if (s.users_size <= 16 * 1024 * 1024)
        s.users = read_file(std::filesystem::path("USERS.BBS"));
    probes.push_back(s);
    probe = probes.front();
}

int answer_fail(int, bool, int) { return PLAT_FAIL; }

void push_repeated(KeyCode key, int times)
{
    for (int i = 0; i < times; ++i)
        headless_push_key(key);
}

// The place of each field on the main screen.
std::string value_on_screen(int field)
{
    const LayoutField& f = layout_field(field);
    return headless_text(f.row, f.value_col, f.width);
}

std::string padded(std::string s, std::size_t width)
{
    s.resize(width, ' ');
    return s;
}

std::string trimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Tab stops of the fields in the editor's order (0 is Name).
constexpr int TAB_TO_CITY = 1;
constexpr int TAB_TO_SEC_LEVEL = 3;
constexpr int TAB_TO_DATA_PHONE = 4;
constexpr int TAB_TO_DATE_LAST_ON = 6;
constexpr int TAB_TO_CREDIT = 17;
constexpr int TAB_TO_SCRN_LEN = 19;
constexpr int TAB_TO_DELETED = 20;

} // namespace

class Editor : public Scenario {
protected:
    void SetUp() override
    {
        Scenario::SetUp();
        probe = Snapshot{};
        probes.clear();
    }

    // Starts the program on a directory of n generated users and makes the
    // probe key take a snapshot.
    void start_with(int users, bool lastread_flag = true)
    {
        make_bbs(users, lastread_flag);
        start();
        ASSERT_EQ(kb_on_key(KEY_PROBE, take_snapshot, 0), 0);
    }

    void start_with(const std::vector<UserRecord>& users)
    {
        make_bbs(users);
        start();
        ASSERT_EQ(kb_on_key(KEY_PROBE, take_snapshot, 0), 0);
    }

    // Every write from here on fails for good, the disk error answered
    // with Fail.
    static void fail_every_write()
    {
        plat_set_critical_handler(answer_fail);
        plat_file_inject_fault(PlatFileOp::write, 1, EIO, 1000);
    }

    // Makes record n current the way the Goto command leaves it.
    static void go_to(std::uint16_t n)
    {
        user_set_current(n);
        ASSERT_EQ(user_load(n), 0);
        rec_show();
    }
};

// ---------------------------------------------------------------------------
// Add

TEST_F(Editor, AddThenEscLeavesBothFilesAndShowsTheOldRecord)
{
    start_with(3);
    go_to(1);
    const Bytes users = read_file("USERS.BBS");
    const Bytes lastread = read_file("LASTREAD.BBS");

    headless_type("Newcomer");
    headless_push_keys({KEY_PROBE, KEY_ESC});
    user_add();

    ASSERT_TRUE(probe.taken);
    EXPECT_EQ(probe.rows[1].substr(4, 5), "00003") << "the new record's number while it is edited";
    EXPECT_EQ(probe.rows[3].substr(25, 8), "Newcomer");
    EXPECT_EQ(read_file("USERS.BBS"), users);
    EXPECT_EQ(read_file("LASTREAD.BBS"), lastread);
    EXPECT_EQ(cur_rec, 1);
    EXPECT_EQ(value_on_screen(FLD_NAME), padded("User 1", 35));
    EXPECT_EQ(value_on_screen(FLD_CITY_STATE), padded(scenario_text(scenario_user(1), FLD_CITY_STATE), 25));
    EXPECT_EQ(headless_text(1, 4, 5), "00001");
    EXPECT_EQ(headless_beeps(), 0);
}

TEST_F(Editor, AddThenF10AtOnceRefusesTheEmptyNameAndKeepsTheFormOpen)
{
    start_with(2);
    const Bytes users = read_file("USERS.BBS");

    headless_push_keys({KEY_F10, KEY_PROBE});
    headless_type("Zed");
    headless_push_key(KEY_F10);
    user_add();

    ASSERT_TRUE(probe.taken);
    EXPECT_EQ(probe.beeps, 1);
    EXPECT_NE(probe.rows[1].find(REC_EDIT_HINT), std::string::npos) << "the form was closed";
    EXPECT_EQ(probe.cursor_row, 3);
    EXPECT_EQ(probe.cursor_col, 25);
    EXPECT_EQ(probe.users_size, users.size()) << "the refused F10 wrote something";
    // Only the F10 after the name saved the record.
    EXPECT_EQ(file_record_count(), 3);
    EXPECT_EQ(scenario_text(file_record(2), FLD_NAME), "Zed");
}

struct LastReadCase {
    bool flag;
    bool lastread_exists;
};

void PrintTo(const LastReadCase& c, std::ostream* os)
{
    *os << (c.flag ? "flag set" : "flag clear") << (c.lastread_exists ? " with" : " without") << " LastRead";
}

class AddSaves : public Editor, public ::testing::WithParamInterface<LastReadCase> { };

TEST_P(AddSaves, AppendsOneRecordAndALastReadRecordOnlyWhenTheBbsKeepsThem)
{
    const LastReadCase c = GetParam();
    start_with(3, c.flag);
    if (!c.lastread_exists)
        std::filesystem::remove(dir() / "LASTREAD.BBS");
    const Bytes users = read_file("USERS.BBS");
    const Bytes lastread = read_file("LASTREAD.BBS");

    headless_type("new user");
    headless_push_key(KEY_F10);
    user_add();

    const Bytes after = read_file("USERS.BBS");
    ASSERT_EQ(after.size(), users.size() + USER_RECORD_SIZE);
    EXPECT_TRUE(std::equal(users.begin(), users.end(), after.begin())) << "the old records changed";
    const UserRecord added = file_record(3);
    EXPECT_EQ(scenario_text(added, FLD_NAME), "New User");
    EXPECT_EQ(scenario_text(added, FLD_CITY_STATE), "");
    for (int i = 0; i < REC_NUMBER_FIELDS; ++i)
        EXPECT_EQ(added.number(i), 0) << "number " << i;
    EXPECT_EQ(added.attr(), 0) << "a new user takes nothing from the record shown before";
    for (std::size_t i = UR_RESERVED; i < USER_RECORD_SIZE; ++i)
        EXPECT_EQ(added.bytes[i], 0) << "byte " << i;

    if (c.flag) {
        const Bytes grown = read_file("LASTREAD.BBS");
        ASSERT_EQ(grown.size(), lastread.size() + LASTREAD_RECORD_SIZE);
        EXPECT_TRUE(std::equal(lastread.begin(), lastread.end(), grown.begin()));
        for (std::size_t i = lastread.size(); i < grown.size(); ++i)
            ASSERT_EQ(grown[i], 0) << "byte " << i;
    } else {
        EXPECT_EQ(file_exists("LASTREAD.BBS"), c.lastread_exists) << "LASTREAD.BBS was opened";
        EXPECT_EQ(read_file("LASTREAD.BBS"), lastread);
    }
    EXPECT_EQ(cur_rec, 3);
    EXPECT_EQ(at_eof, 0);
    EXPECT_EQ(headless_beeps(), 0);
    EXPECT_EQ(value_on_screen(FLD_NAME), padded("New User", 35));
    EXPECT_EQ(headless_row(1).find(REC_EDIT_HINT), std::string::npos) << "the key hint stayed";
}

INSTANTIATE_TEST_SUITE_P(Flag, AddSaves,
    ::testing::Values(LastReadCase{true, true}, LastReadCase{false, true}, LastReadCase{false, false}),
    NameFromPrint{});

TEST_F(Editor, AddWritesOverATrailingPartialRecord)
{
    make_bbs(2);
    Bytes users = read_file("USERS.BBS");
    users.insert(users.end(), 60, 0xEE);
    write_file("USERS.BBS", users);
    start();

    headless_type("Zed");
    headless_push_key(KEY_F10);
    user_add();

    const Bytes after = read_file("USERS.BBS");
    ASSERT_EQ(after.size(), 3 * USER_RECORD_SIZE);
    EXPECT_EQ(cur_rec, 2);
    EXPECT_EQ(scenario_text(file_record(2), FLD_NAME), "Zed");
    EXPECT_EQ(scenario_text(file_record(1), FLD_NAME), "User 1");
}

namespace {

// The first n bytes of a file that may be too large to read whole.
Bytes read_head(const std::filesystem::path& name, std::size_t n)
{
    Bytes bytes(n);
    std::ifstream in(name, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

} // namespace

// Files that hold every record a 16-bit number can name, or more: also the
// sizes whose record count a 32-bit figure would take for a small one.
class AddToAFullFile : public Editor, public ::testing::WithParamInterface<std::uint64_t> { };

TEST_P(AddToAFullFile, IsRefusedAndSaidWithNothingWritten)
{
    const std::uint64_t records = GetParam();
    make_bbs(6);
    const Bytes first_users = read_file("USERS.BBS");
    // The rest of the file is a hole: the size is what counts.
    std::filesystem::resize_file(dir() / "USERS.BBS", records * USER_RECORD_SIZE);
    const Bytes lastread = read_file("LASTREAD.BBS");
    start();
    ASSERT_EQ(kb_on_key(KEY_PROBE, take_snapshot, 0), 0);
    EXPECT_EQ(user_record_count(), records);
    EXPECT_EQ(screen_has("Records past 65534 cannot be shown"), records > USER_MAX_RECORDS) << screen_dump();
    const std::string desc_row = headless_row(MS_DESC_ROW);

    headless_push_keys({KEY_PROBE, KEY_ESC}); // Esc would leave the form, if one opened
    user_add();

    const std::string full = "The user file is full.";
    ASSERT_TRUE(probe.taken) << "the refusal waits for a key";
    EXPECT_EQ(probe.beeps, 1);
    EXPECT_EQ(probe.rows[MS_DESC_ROW].substr(1, full.size()), full);
    EXPECT_EQ(probe.rows[1].find(REC_EDIT_HINT), std::string::npos) << "a form was opened";
    EXPECT_EQ(headless_row(MS_DESC_ROW), desc_row) << "the description line is put back";
    EXPECT_EQ(kb_read_key(), KEY_ESC) << "the key that ended the notice is still the operator's";
    EXPECT_EQ(std::filesystem::file_size(dir() / "USERS.BBS"), records * USER_RECORD_SIZE);
    EXPECT_EQ(read_head(dir() / "USERS.BBS", first_users.size()), first_users);
    EXPECT_EQ(read_file("LASTREAD.BBS"), lastread);
    EXPECT_EQ(cur_rec, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AddToAFullFile,
    ::testing::Values(std::uint64_t{USER_MAX_RECORDS}, std::uint64_t{70000}, std::uint64_t{1} << 32,
        (std::uint64_t{1} << 32) + 5));

TEST_F(Editor, AddWhileConfigBbsIsTooShortIsRefusedBeforeTheForm)
{
    start_with(3);
    write_file("CONFIG.BBS", Bytes(805, 0xFF));
    const Bytes users = read_file("USERS.BBS");
    const Bytes lastread = read_file("LASTREAD.BBS");

    headless_push_keys({KEY_PROBE, KEY_ESC});
    user_add();

    ASSERT_TRUE(probe.taken);
    EXPECT_EQ(probe.beeps, 1);
    EXPECT_EQ(probe.rows[MS_DESC_ROW].substr(1, std::strlen(USER_CONFIG_SHORT_TEXT)), USER_CONFIG_SHORT_TEXT);
    EXPECT_EQ(probe.rows[1].find(REC_EDIT_HINT), std::string::npos) << "a form was opened";
    EXPECT_EQ(read_file("USERS.BBS"), users);
    EXPECT_EQ(read_file("LASTREAD.BBS"), lastread);

    EXPECT_EQ(kb_read_key(), KEY_ESC) << "the key that ended the notice is still the operator's";

    // Editing goes on: the current user can still be changed.
    headless_type("Zed");
    headless_push_key(KEY_F10);
    rec_edit();
    EXPECT_EQ(scenario_text(file_record(0), FLD_NAME).substr(0, 3), "Zed");
}

TEST_F(Editor, AddOnAnEmptyFileMakesRecordZero)
{
    start_with(0);
    headless_type("First Caller");
    headless_push_key(KEY_F10);
    user_add();

    EXPECT_EQ(file_record_count(), 1);
    EXPECT_EQ(scenario_text(file_record(0), FLD_NAME), "First Caller");
    EXPECT_EQ(read_file("LASTREAD.BBS").size(), LASTREAD_RECORD_SIZE);
    EXPECT_EQ(cur_rec, 0);
    EXPECT_EQ(at_eof, 0);
}

// ---------------------------------------------------------------------------
// Edit

TEST_F(Editor, EditSecLevelStoresTheNumberAndKeepsWhatTheProgramDoesNotUse)
{
    UserRecord r = scenario_user(0);
    r.attr() |= 0x80;
    for (std::size_t i = UR_RESERVED; i < USER_RECORD_SIZE; ++i)
        r.bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    start_with({r, scenario_user(1)});
    const Bytes lastread = read_file("LASTREAD.BBS");
    const int depth = help_stack_depth();

    push_repeated(KEY_TAB, TAB_TO_SEC_LEVEL);
    headless_type("200");
    headless_push_key(KEY_F10);
    rec_edit();

    const UserRecord stored = file_record(0);
    EXPECT_EQ(stored.number(FLD_SEC_LEVEL - FLD_CREDIT), 200);
    EXPECT_EQ(stored.attr(), r.attr());
    UserRecord expected = r;
    expected.set_number(FLD_SEC_LEVEL - FLD_CREDIT, 200);
    EXPECT_EQ(std::memcmp(stored.bytes, expected.bytes, USER_RECORD_SIZE), 0) << "other bytes changed";
    EXPECT_EQ(std::memcmp(file_record(1).bytes, scenario_user(1).bytes, USER_RECORD_SIZE), 0);
    EXPECT_EQ(file_record_count(), 2);
    EXPECT_EQ(read_file("LASTREAD.BBS"), lastread);

    EXPECT_EQ(value_on_screen(FLD_SEC_LEVEL), "200  ");
    EXPECT_EQ(value_on_screen(FLD_PASSWORD), padded(std::string(5, '*'), 15)) << "Pass0 is masked again";
    EXPECT_EQ(headless_text(1, 27, 26), std::string(26, '\xCD')) << "the box line is back under the hint";
    EXPECT_FALSE(headless_cursor_visible());
    EXPECT_EQ(help_stack_depth(), depth);
    EXPECT_EQ(headless_beeps(), 0);
}

TEST_F(Editor, EditShowsTheKeyHintAndPutsEveryFieldWhereTheScreenShowsIt)
{
    start_with(2);
    go_to(1);
    headless_push_keys({KEY_PROBE, KEY_ESC});
    rec_edit();

    ASSERT_TRUE(probe.taken);
    EXPECT_EQ(probe.rows[1].substr(27, 26), REC_EDIT_HINT);
    EXPECT_EQ(probe.cursor_row, 3);
    EXPECT_EQ(probe.cursor_col, 25);
    // The password is edited in plain text.
    EXPECT_EQ(probe.rows[5].substr(25, 15), padded("Pass1", 15));
    // A flag byte is one field of eight positions under "12345678".
    EXPECT_EQ(probe.rows[16].substr(54, 8), rec_flags_to_text(scenario_user(1).flags()[0]));
}

TEST_F(Editor, EditThenEscLeavesTheFileAndShowsTheOldName)
{
    start_with(3);
    go_to(2);
    const Bytes users = read_file("USERS.BBS");

    headless_type("Zebedee Q");
    push_repeated(KEY_TAB, 2);
    headless_type("Nowhere");
    headless_push_keys({KEY_PROBE, KEY_ESC});
    rec_edit();

    ASSERT_TRUE(probe.taken);
    EXPECT_EQ(probe.rows[3].substr(25, 9), "Zebedee Q");
    EXPECT_EQ(read_file("USERS.BBS"), users);
    EXPECT_EQ(value_on_screen(FLD_NAME), padded("User 2", 35));
    EXPECT_EQ(value_on_screen(FLD_PASSWORD), padded(std::string(5, '*'), 15));
    EXPECT_EQ(std::string(work_rec.name).substr(0, 6), "User 2");
    EXPECT_EQ(cur_rec, 2);
}

TEST_F(Editor, CtrlYBlanksOnlyTheCurrentField)
{
    start_with(2);
    go_to(1);
    const UserRecord before = file_record(1);

    push_repeated(KEY_TAB, TAB_TO_CITY);
    headless_push_keys({KEY_END, KEY_CTRL_Y, KEY_PROBE});
    headless_type("Reno");
    headless_push_key(KEY_F10);
    rec_edit();

    ASSERT_TRUE(probe.taken);
    EXPECT_EQ(probe.rows[4].substr(25, 25), std::string(25, ' '));
    EXPECT_EQ(probe.rows[3].substr(25, 6), "User 1") << "the field before";
    EXPECT_EQ(probe.rows[5].substr(25, 5), "Pass1") << "the field after";
    EXPECT_EQ(probe.cursor_col, 25) << "the cursor goes to the field's start";

    const UserRecord stored = file_record(1);
    EXPECT_EQ(scenario_text(stored, FLD_CITY_STATE), "Reno");
    EXPECT_EQ(scenario_text(stored, FLD_NAME), "User 1");
    EXPECT_EQ(scenario_text(stored, FLD_PASSWORD), "Pass1");
    EXPECT_EQ(
        std::memcmp(stored.bytes + UR_PASSWORD, before.bytes + UR_PASSWORD, USER_RECORD_SIZE - UR_PASSWORD),
        0);
}

TEST_F(Editor, YesNoFieldsTakeUpperCaseAndFlagsOnlyNoughtsAndOnes)
{
    UserRecord r = scenario_user(1);
    r.attr() = 0;
    r.flags()[3] = 0;
    start_with({r});

    push_repeated(KEY_TAB, TAB_TO_DELETED);
    headless_type("y");
    headless_push_keys({KEY_PROBE, KEY_CTRL_END, KEY_HOME});
    headless_type("2");
    headless_push_key(KEY_RIGHT);
    headless_type("1");
    headless_push_key(KEY_F10);
    rec_edit();

    ASSERT_TRUE(probe.taken);
    EXPECT_EQ(probe.rows[7][65], 'Y');
    const UserRecord stored = file_record(0);
    EXPECT_EQ(stored.attr(), ATTR_DELETED);
    EXPECT_EQ(stored.flags()[3], 0x02) << "the 2 was refused, the 1 went to the second bit";
    EXPECT_EQ(stored.flags()[0], r.flags()[0]);
}

TEST_F(Editor, PgDnOnTheLastRecordSavesAndOpensTheEditorAgainThroughTheMainBar)
{
    start_with(3);
    // Last, Edit; SecLevel 7 and PgDn: saved, then the stuffed N finds no
    // next record (a beep, Eof) and the stuffed E edits the same record, where
    // ScrnLen 9 and F10 save again; Esc ends the main bar's run.
    headless_type("le");
    push_repeated(KEY_TAB, TAB_TO_SEC_LEVEL);
    headless_type("7");
    headless_push_key(KEY_PGDN);
    headless_push_key(KEY_PROBE);
    push_repeated(KEY_TAB, TAB_TO_SCRN_LEN);
    headless_type("9");
    headless_push_keys({KEY_F10, KEY_PROBE, KEY_ESC});
    app_main_menu();

    ASSERT_EQ(probes.size(), 2u) << screen_dump();
    EXPECT_EQ(probe.beeps, 1) << "Next at the end of the file";
    EXPECT_EQ(probe.rows[1].substr(14, 3), "Eof");
    EXPECT_EQ(probe.rows[1].substr(4, 5), "00002");
    EXPECT_EQ(probe.rows[1].substr(27, 26), REC_EDIT_HINT) << "the editor is open again";
    EXPECT_EQ(probe.rows[6].substr(25, 5), "7    ");
    // After the second save the main bar is back, and the description line
    // names the change and the way to take it back (the first save, which
    // went on to the next record, left the line to the menu bar).
    EXPECT_EQ(probes[1].rows[24].substr(0, 42), " Change 2. To take it back: zoltadm undo 2");
    EXPECT_EQ(probes[1].rows[6].substr(65, 5), "9    ");

    EXPECT_EQ(file_record_count(), 3);
    const UserRecord stored = file_record(2);
    EXPECT_EQ(stored.number(FLD_SEC_LEVEL - FLD_CREDIT), 7);
    EXPECT_EQ(stored.number(FLD_SCRN_LEN - FLD_CREDIT), 9);
    EXPECT_EQ(cur_rec, 2);
    EXPECT_EQ(headless_beeps(), 1);
    EXPECT_FALSE(kb_stuffed_waiting());
}

TEST_F(Editor, PgUpSavesAndEditsThePreviousRecord)
{
    start_with(3);
    go_to(2);
    headless_type("e");
    push_repeated(KEY_TAB, TAB_TO_SEC_LEVEL);
    headless_type("12");
    headless_push_key(KEY_PGUP);
    push_repeated(KEY_TAB, TAB_TO_SEC_LEVEL);
    headless_type("34");
    headless_push_keys({KEY_F10, KEY_ESC});
    app_main_menu();

    EXPECT_EQ(file_record(2).number(FLD_SEC_LEVEL - FLD_CREDIT), 12);
    EXPECT_EQ(file_record(1).number(FLD_SEC_LEVEL - FLD_CREDIT), 34);
    EXPECT_EQ(cur_rec, 1);
    EXPECT_EQ(headless_beeps(), 0);
}

class PageKeyOnAFailingField : public Editor, public ::testing::WithParamInterface<KeyCode> { };

TEST_P(PageKeyOnAFailingField, QueuesNoKeys)
{
    start_with(3);
    go_to(1);
    const Bytes users = read_file("USERS.BBS");

    // The blank Name fails its check; the page key must neither save nor
    // leave its command letters for the form to take as typing.
    headless_push_keys({KEY_CTRL_Y, GetParam(), KEY_PROBE});
    headless_type("Zed");
    headless_push_key(KEY_F10);
    rec_edit();

    ASSERT_TRUE(probe.taken);
    EXPECT_EQ(probe.beeps, 1);
    EXPECT_EQ(probe.rows[3].substr(25, 35), std::string(35, ' '));
    EXPECT_EQ(probe.rows[1].substr(27, 26), REC_EDIT_HINT);
    EXPECT_FALSE(kb_stuffed_waiting()) << "the letters were queued after the F10";
    const UserRecord stored = file_record(1);
    EXPECT_EQ(scenario_text(stored, FLD_NAME), "Zed");
    EXPECT_EQ(cur_rec, 1);
    // Only the name changed.
    Bytes expected = users;
    std::memcpy(expected.data() + USER_RECORD_SIZE, stored.bytes, USER_RECORD_SIZE);
    EXPECT_EQ(read_file("USERS.BBS"), expected);
    EXPECT_EQ(scenario_text(stored, FLD_CITY_STATE), scenario_text(scenario_user(1), FLD_CITY_STATE));
}

INSTANTIATE_TEST_SUITE_P(Keys, PageKeyOnAFailingField, ::testing::Values(KEY_PGUP, KEY_PGDN),
    [](const ::testing::TestParamInfo<KeyCode>& info) { return info.param == KEY_PGUP ? "PgUp" : "PgDn"; });

TEST_F(Editor, AnAcceptedPageKeyQueuesItsLettersForTheMainBar)
{
    struct Case {
        KeyCode key;
        KeyCode letter;
    };
    for (const Case c : {Case{KEY_PGUP, 0x1950}, Case{KEY_PGDN, 0x314E}}) {
        reset_program();
        start_with(3);
        go_to(1);
        headless_push_key(c.key);
        rec_edit();
        ASSERT_TRUE(kb_stuffed_waiting());
        EXPECT_EQ(kb_read_key(), c.letter);
        EXPECT_EQ(kb_read_key(), 0x1245);
        EXPECT_FALSE(kb_stuffed_waiting());
    }
}

TEST_F(Editor, TelephoneChecksThroughTheForm)
{
    start_with(2);
    go_to(1);

    // "None" and blanks is accepted; three digits and blanks are refused at
    // the first blank.
    push_repeated(KEY_TAB, TAB_TO_DATA_PHONE);
    headless_push_key(KEY_CTRL_Y);
    headless_type("None");
    headless_push_key(KEY_TAB); // HomePhone
    headless_push_key(KEY_CTRL_Y);
    headless_type("555");
    headless_push_keys({KEY_TAB, KEY_PROBE});
    headless_type("-123-4567");
    headless_push_key(KEY_F10);
    rec_edit();

    ASSERT_TRUE(probe.taken);
    EXPECT_EQ(probe.beeps, 1);
    EXPECT_EQ(probe.cursor_row, 8);
    EXPECT_EQ(probe.cursor_col, 28) << "position 4 of HomePhone";
    const UserRecord stored = file_record(1);
    EXPECT_EQ(scenario_text(stored, FLD_DATA_PHONE), "None");
    EXPECT_EQ(scenario_text(stored, FLD_HOME_PHONE), "555-123-4567");
}

// ---------------------------------------------------------------------------
// Dates of any year

class EditDate : public Editor, public ::testing::WithParamInterface<const char*> { };

TEST_P(EditDate, AnyTwoDigitYearIsTakenAndStoredAsTyped)
{
    const char* date = GetParam();
    start_with(2);
    go_to(1);
    push_repeated(KEY_TAB, TAB_TO_DATE_LAST_ON);
    headless_push_key(KEY_CTRL_Y);
    headless_type(date);
    // Esc would abandon a form that F10 could not save.
    headless_push_keys({KEY_F10, KEY_ESC});
    rec_edit();

    EXPECT_EQ(headless_keys_left(), 1u) << "F10 did not save " << date;
    EXPECT_EQ(scenario_text(file_record(1), FLD_DATE_LAST_ON), date);
    EXPECT_EQ(value_on_screen(FLD_DATE_LAST_ON), date);
    EXPECT_EQ(headless_beeps(), 0);
}

INSTANTIATE_TEST_SUITE_P(Years, EditDate,
    ::testing::Values("12-25-26", "01/01/00", "06-15-79", "12-31-99", "01-01-80"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        std::string name = info.param;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// ---------------------------------------------------------------------------
// Numbers of 16 bits

// A number typed into one of the editor's number fields: accepted and
// stored, or refused where it stands with the range on the description line
// and nothing written.
struct NumberCase {
    const char* what;
    int tabs; // from Name to the field
    int field;
    const char* typed;
    bool accepted;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.what; }

class EditNumber : public Editor, public ::testing::WithParamInterface<NumberCase> { };

TEST_P(EditNumber, OutsideSixteenBitsIsRefusedWhereItIsTyped)
{
    const NumberCase c = GetParam();
    start_with(3);
    go_to(1);
    const Bytes users = read_file("USERS.BBS");
    const std::string description = headless_row(MS_DESC_ROW);
    const LayoutField& def = layout_field(c.field);

    push_repeated(KEY_TAB, c.tabs);
    headless_type(c.typed);
    headless_push_keys({KEY_F10, KEY_PROBE, KEY_ESC});
    rec_edit();

    if (c.accepted) {
        EXPECT_FALSE(probe.taken) << "the form stayed open";
        EXPECT_EQ(file_record(1).number(c.field - FLD_CREDIT), std::stoul(c.typed));
        EXPECT_EQ(trimmed(value_on_screen(c.field)), c.typed);
        EXPECT_EQ(headless_beeps(), 0);
        return;
    }
    ASSERT_TRUE(probe.taken) << "the form was closed";
    EXPECT_EQ(probe.rows[MS_DESC_ROW], padded(REC_NUMBER_NOTICE, 80));
    EXPECT_EQ(probe.rows[1].find(REC_EDIT_HINT), 27u) << "the form is still open";
    EXPECT_EQ(probe.cursor_row, def.row);
    EXPECT_EQ(probe.cursor_col, def.value_col);
    // The fifth digit, which would move on to the next field, is refused
    // once, and F10 once more.
    EXPECT_EQ(probe.beeps, 2);
    EXPECT_EQ(probe.users, users) << "written while refused";
    // Esc leaves the record and the description line as they were.
    EXPECT_EQ(read_file("USERS.BBS"), users);
    EXPECT_EQ(headless_row(MS_DESC_ROW), description);
    EXPECT_EQ(headless_keys_left(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Fields, EditNumber,
    ::testing::Values(NumberCase{"SecLevel65536", TAB_TO_SEC_LEVEL, FLD_SEC_LEVEL, "65536", false},
        NumberCase{"SecLevel70000", TAB_TO_SEC_LEVEL, FLD_SEC_LEVEL, "70000", false},
        NumberCase{"SecLevel99999", TAB_TO_SEC_LEVEL, FLD_SEC_LEVEL, "99999", false},
        NumberCase{"Credit99999", TAB_TO_CREDIT, FLD_CREDIT, "99999", false},
        NumberCase{"ScrnLen65536", TAB_TO_SCRN_LEN, FLD_SCRN_LEN, "65536", false},
        NumberCase{"SecLevel65535", TAB_TO_SEC_LEVEL, FLD_SEC_LEVEL, "65535", true},
        NumberCase{"SecLevel0", TAB_TO_SEC_LEVEL, FLD_SEC_LEVEL, "0", true},
        NumberCase{"Credit65535", TAB_TO_CREDIT, FLD_CREDIT, "65535", true},
        NumberCase{"ScrnLen0", TAB_TO_SCRN_LEN, FLD_SCRN_LEN, "0", true}),
    NameFromPrint{});

// A field left blank refuses to be left, and the description line says what
// it wants; the words come whatever the Error beeps setting, the beep only
// while it is on.
struct WantsCase {
    const char* what;
    int tabs; // from Name to the field
    int field;
    const char* notice;
};

void PrintTo(const WantsCase& c, std::ostream* os) { *os << c.what; }

class EditWants : public Editor, public ::testing::WithParamInterface<WantsCase> { };

TEST_P(EditWants, ABlankFieldSaysWhatItWants)
{
    const WantsCase c = GetParam();
    for (const std::uint16_t beeps : {1, 0}) {
        SCOPED_TRACE(beeps ? "beeps on" : "beeps off");
        reset_program();
        probes.clear();
        probe = Snapshot{};
        start_with(3);
        go_to(1);
        cfg.beeps = beeps;
        const Bytes users = read_file("USERS.BBS");
        push_repeated(KEY_TAB, c.tabs);
        headless_push_keys({KEY_CTRL_Y, KEY_TAB, KEY_PROBE, KEY_ESC});
        rec_edit();
        ASSERT_TRUE(probe.taken) << "the form was closed";
        EXPECT_EQ(probe.rows[MS_DESC_ROW], padded(c.notice, 80));
        EXPECT_EQ(probe.cursor_row, layout_field(c.field).row) << "the field was left";
        EXPECT_EQ(probe.beeps, beeps ? 1 : 0);
        EXPECT_EQ(read_file("USERS.BBS"), users);
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, EditWants,
    ::testing::Values(WantsCase{"Name", 0, FLD_NAME, REC_NAME_NOTICE},
        WantsCase{"CityState", TAB_TO_CITY, FLD_CITY_STATE, REC_CITY_NOTICE},
        WantsCase{"Password", 2, FLD_PASSWORD, REC_PASSWORD_NOTICE},
        WantsCase{"SecLevel", TAB_TO_SEC_LEVEL, FLD_SEC_LEVEL, REC_NUMBER_NOTICE},
        WantsCase{"DataPhone", TAB_TO_DATA_PHONE, FLD_DATA_PHONE, REC_PHONE_NOTICE},
        WantsCase{"DateLastOn", TAB_TO_DATE_LAST_ON, FLD_DATE_LAST_ON, REC_DATE_NOTICE},
        WantsCase{"TimeLastOn", TAB_TO_DATE_LAST_ON + 1, FLD_TIME_LAST_ON, REC_TIME_NOTICE},
        WantsCase{"Credit", TAB_TO_CREDIT, FLD_CREDIT, REC_NUMBER_NOTICE},
        WantsCase{"Deleted", TAB_TO_DELETED, FLD_DELETED, REC_YESNO_NOTICE},
        WantsCase{"FlagA", TAB_TO_DELETED + 7, FLD_FLAG_A1, REC_FLAGS_NOTICE}),
    NameFromPrint{});

// Add's form starts blank: an empty number there refuses with its words.
TEST_F(Editor, AnEmptyNumberInAddSaysWhatItWants)
{
    start_with(2);
    headless_type("New User");
    headless_push_key(KEY_TAB);
    headless_type("Springfield");
    headless_push_key(KEY_TAB);
    headless_type("secret");
    headless_push_keys({KEY_TAB, KEY_TAB, KEY_PROBE, KEY_ESC});
    user_add();
    ASSERT_TRUE(probe.taken);
    EXPECT_EQ(probe.rows[MS_DESC_ROW], padded(REC_NUMBER_NOTICE, 80));
    EXPECT_EQ(probe.cursor_row, layout_field(FLD_SEC_LEVEL).row);
    EXPECT_EQ(file_record_count(), 2);
}

TEST_F(Editor, ARefusedNumberPutRightIsSaved)
{
    start_with(2);
    go_to(1);
    push_repeated(KEY_TAB, TAB_TO_SEC_LEVEL);
    headless_type("70000");
    headless_push_keys({KEY_TAB, KEY_PROBE, KEY_HOME});
    headless_type("6");
    headless_push_keys({KEY_TAB, KEY_PROBE, KEY_F10});
    rec_edit();

    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(probes[0].rows[MS_DESC_ROW], padded(REC_NUMBER_NOTICE, 80));
    EXPECT_EQ(probes[0].cursor_row, layout_field(FLD_SEC_LEVEL).row);
    // 60000 passes: the cursor moves on to DataPhone and the line is given back.
    EXPECT_EQ(probes[1].cursor_row, layout_field(FLD_DATA_PHONE).row);
    EXPECT_EQ(probes[1].rows[MS_DESC_ROW].find(REC_NUMBER_NOTICE), std::string::npos);
    EXPECT_EQ(file_record(1).number(FLD_SEC_LEVEL - FLD_CREDIT), 60000);
}

// Edit and Delete on a file without records: a beep, neither the form nor
// the dialog opened (the key typed for it is still waiting), nothing
// written.
namespace {

struct EmptyFileCase {
    const char* what;
    KeyCode key; // what the form or the dialog would take
    void (*command)();
};

void PrintTo(const EmptyFileCase& c, std::ostream* os) { *os << c.what; }

class EmptyFile : public Editor, public ::testing::WithParamInterface<EmptyFileCase> { };

} // namespace

TEST_P(EmptyFile, TheCommandBeepsAndWritesNothing)
{
    const EmptyFileCase& c = GetParam();
    start_with(0);
    headless_push_key(c.key);
    c.command();
    EXPECT_EQ(headless_beeps(), 1);
    EXPECT_EQ(headless_keys_left(), 1u) << "the form or the dialog was opened";
    EXPECT_TRUE(read_file("USERS.BBS").empty());
    EXPECT_TRUE(read_file("LASTREAD.BBS").empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, EmptyFile,
    ::testing::Values(EmptyFileCase{"Edit", KEY_ESC, rec_edit}, EmptyFileCase{"Delete", 0x1559, rec_delete}),
    NameFromPrint{});

TEST_F(Editor, EditWhoseWriteFailsForGoodIsNotReportedAsDone)
{
    start_with(3);
    go_to(1);
    const Bytes users = read_file("USERS.BBS");
    fail_every_write();

    headless_push_key(KEY_CTRL_Y);
    headless_type("Zed");
    headless_push_key(KEY_PGDN);
    rec_edit();

    EXPECT_EQ(read_file("USERS.BBS"), users);
    EXPECT_GE(headless_beeps(), 1);
    EXPECT_FALSE(kb_stuffed_waiting()) << "PgDn went on to the next record after a failed write";
    EXPECT_EQ(value_on_screen(FLD_NAME), padded("User 1", 35)) << "the screen shows what the disk holds";
    EXPECT_STREQ(work_rec.name, "User 1");
    EXPECT_EQ(cur_rec, 1);
    EXPECT_EQ(headless_row(1).find(REC_EDIT_HINT), std::string::npos);

    // Once the disk works again, Edit offers the same texts and saves them.
    plat_file_clear_faults();
    headless_push_key(KEY_F10);
    rec_edit();
    EXPECT_EQ(scenario_text(file_record(1), FLD_NAME), "Zed");
}

TEST_F(Editor, AddWhoseWriteFailsOffersTheFormAgain)
{
    start_with(2);
    const Bytes users = read_file("USERS.BBS");
    const Bytes lastread = read_file("LASTREAD.BBS");
    fail_every_write();

    headless_type("Zed");
    headless_push_keys({KEY_F10, KEY_PROBE, KEY_ESC});
    user_add();

    ASSERT_TRUE(probe.taken);
    EXPECT_GE(probe.beeps, 1);
    EXPECT_EQ(probe.rows[1].substr(27, 26), REC_EDIT_HINT) << "the form is open again";
    EXPECT_EQ(probe.rows[3].substr(25, 3), "Zed");
    EXPECT_EQ(read_file("USERS.BBS"), users);
    EXPECT_EQ(read_file("LASTREAD.BBS"), lastread);
    EXPECT_EQ(cur_rec, 0);
    EXPECT_EQ(value_on_screen(FLD_NAME), padded("Sysop", 35));
}

// Every open, read and write that Add's save makes, failing: CONFIG.BBS is
// opened and read, LASTREAD.BBS opened, the user record written and read
// back, the last-read record written. Whatever fails, USERS.BBS and
// LASTREAD.BBS end as they were, and the operator learns that the user was
// not added: on the description line when the program goes on, in a line
// after the screen and an exit code of 1 when it ends. Before the form
// opens, Add has opened, read and closed CONFIG.BBS once to see that it is
// whole: the save's operations are counted after that look (CONFIG.BBS,
// only read, is let go without a close that could fail). Before either
// file is written the save writes its journal (opened, written, closed,
// opened again to be synced, closed and renamed into place: the first sync
// and the second close), and it syncs LASTREAD.BBS and then USERS.BBS before
// the journal goes.
enum class Answer { fail, abort };

struct AddFault {
    const char* what;
    PlatFileOp op;
    int nth;
    int err;
    Answer answer;
    int exit_code; // -1: the program goes on with the form
    const char* out; // what it prints when it ends
};

void PrintTo(const AddFault& c, std::ostream* os) { *os << c.what; }

constexpr const char* NOT_ADDED
    = "\rThe new user was not saved: USERS.BBS and LASTREAD.BBS are as they were\n";

class AddFaults : public Editor, public ::testing::WithParamInterface<AddFault> { };

TEST_P(AddFaults, LeaveBothFilesAsTheyWere)
{
    const AddFault c = GetParam();
    start_with(3);
    const Bytes users = read_file("USERS.BBS");
    const Bytes lastread = read_file("LASTREAD.BBS");
    if (c.answer == Answer::fail)
        plat_set_critical_handler(answer_fail);
    win_puts_at(24, 1, cfg_attr(CLR_MENU_INFO), "Add a new user record");
    const std::string description = headless_row(24);

    headless_type("Zed");
    headless_push_key(KEY_F10);
    if (c.answer == Answer::abort)
        headless_type("A");
    headless_push_keys({KEY_PROBE, KEY_ESC});
    plat_file_inject_fault(c.op, c.nth, c.err);
    int code = -1;
    testing::internal::CaptureStdout();
    try {
        user_add();
    } catch (const PlatExit& e) {
        code = e.code;
    }
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(read_file("USERS.BBS"), users);
    EXPECT_EQ(read_file("LASTREAD.BBS"), lastread);
    EXPECT_FALSE(file_exists(ADD_JOURNAL)) << "the Add was taken back whole";
    EXPECT_FALSE(file_exists(ADD_JOURNAL_NEW));
    EXPECT_EQ(code, c.exit_code);
    if (c.exit_code >= 0) {
        EXPECT_EQ(out, c.out);
        return;
    }
    ASSERT_TRUE(probe.taken);
    EXPECT_GE(probe.beeps, 1);
    EXPECT_EQ(probe.rows[24].substr(1, std::strlen(USER_ADD_UNDONE_TEXT)), USER_ADD_UNDONE_TEXT);
    EXPECT_EQ(probe.rows[1].substr(27, 26), REC_EDIT_HINT) << "the form is offered again";
    EXPECT_EQ(probe.rows[3].substr(25, 3), "Zed");
    EXPECT_EQ(cur_rec, 0) << "Esc went back to the record shown before";
    EXPECT_EQ(value_on_screen(FLD_NAME), padded("Sysop", 35));
    EXPECT_EQ(headless_row(24), description) << "the menu's description is back";
}

INSTANTIATE_TEST_SUITE_P(EveryStep, AddFaults,
    ::testing::Values(
        AddFault{"ConfigOpen", PlatFileOp::open, 2, ENOENT, Answer::fail, 1, "\rCannot open CONFIG.BBS\n"},
        AddFault{"ConfigRead", PlatFileOp::read, 2, EIO, Answer::fail, 1, "\rCannot open CONFIG.BBS\n"},
        AddFault{
            "LastReadReadOnly", PlatFileOp::open, 3, EROFS, Answer::fail, 1, "\rCannot open LASTREAD.BBS\n"},
        AddFault{"JournalOpen", PlatFileOp::open, 4, EACCES, Answer::fail, -1, ""},
        AddFault{"JournalWrite", PlatFileOp::write, 1, ENOSPC, Answer::fail, -1, ""},
        AddFault{"JournalClose", PlatFileOp::close, 1, EIO, Answer::fail, -1, ""},
        AddFault{"JournalRename", PlatFileOp::rename, 1, EIO, Answer::fail, -1, ""},
        AddFault{"UserWrite", PlatFileOp::write, 2, ENOSPC, Answer::fail, -1, ""},
        AddFault{"UserReadBack", PlatFileOp::read, 3, EIO, Answer::fail, -1, ""},
        AddFault{"LastReadWrite", PlatFileOp::write, 3, ENOSPC, Answer::fail, -1, ""},
        AddFault{"LastReadSync", PlatFileOp::sync, 2, EIO, Answer::fail, -1, ""},
        AddFault{"UserSync", PlatFileOp::sync, 3, EIO, Answer::fail, -1, ""},
        AddFault{"LastReadClose", PlatFileOp::close, 3, EIO, Answer::fail, -1, ""},
        AddFault{"UserWriteAborted", PlatFileOp::write, 2, ENOSPC, Answer::abort, 1, NOT_ADDED},
        AddFault{"UserReadBackAborted", PlatFileOp::read, 3, EIO, Answer::abort, 1, NOT_ADDED},
        AddFault{"LastReadWriteAborted", PlatFileOp::write, 3, ENOSPC, Answer::abort, 1, NOT_ADDED}),
    NameFromPrint{});

// LASTREAD.BBS out of step with USERS.BBS: the new user's last-read record
// goes at the user's own place, so that no user gets another's.
struct LastReadLength {
    const char* what;
    std::size_t records; // in LASTREAD.BBS, beside 3 users
    bool write_fails; // the last-read record's write fails: all is taken back
};
void PrintTo(const LastReadLength& c, std::ostream* os) { *os << c.what; }

class AddLastReadOutOfStep : public Editor, public ::testing::WithParamInterface<LastReadLength> { };

TEST_P(AddLastReadOutOfStep, TheNewRecordGoesAtTheUsersPlace)
{
    const LastReadLength c = GetParam();
    make_bbs(3);
    Bytes lastread;
    for (std::size_t n = 0; n < c.records; ++n)
        lastread.insert(lastread.end(), LASTREAD_RECORD_SIZE, static_cast<std::uint8_t>(0x10 + n));
    write_file("LASTREAD.BBS", lastread);
    start();
    const Bytes users = read_file("USERS.BBS");
    if (c.write_fails)
        plat_set_critical_handler(answer_fail);

    headless_type("Zed");
    headless_push_key(KEY_F10);
    if (c.write_fails) {
        headless_push_key(KEY_ESC);
        plat_file_inject_fault(PlatFileOp::write, 2, ENOSPC);
    }
    user_add();

    const Bytes after = read_file("LASTREAD.BBS");
    if (c.write_fails) {
        EXPECT_EQ(read_file("USERS.BBS"), users);
        EXPECT_EQ(after, lastread);
        return;
    }
    Bytes expected = lastread;
    expected.resize(std::max<std::size_t>(c.records, 4) * LASTREAD_RECORD_SIZE, 0);
    std::fill_n(expected.begin() + 3 * LASTREAD_RECORD_SIZE, LASTREAD_RECORD_SIZE, 0);
    EXPECT_EQ(after, expected);
    EXPECT_EQ(read_file("USERS.BBS").size(), 4 * USER_RECORD_SIZE);
}

INSTANTIATE_TEST_SUITE_P(Lengths, AddLastReadOutOfStep,
    ::testing::Values(LastReadLength{"longer", 5, false}, LastReadLength{"shorter", 1, false},
        LastReadLength{"longer and the write fails", 5, true},
        LastReadLength{"shorter and the write fails", 1, true}),
    NameFromPrint{});

TEST_F(Editor, AddWithLastReadMissingWritesNothing)
{
    start_with(3);
    const Bytes users = read_file("USERS.BBS");
    std::filesystem::remove("LASTREAD.BBS");

    headless_type("Zed");
    headless_push_key(KEY_F10);
    int code = -1;
    testing::internal::CaptureStdout();
    try {
        user_add();
    } catch (const PlatExit& e) {
        code = e.code;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\rCannot open LASTREAD.BBS\n");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(read_file("USERS.BBS"), users);
    EXPECT_FALSE(file_exists("LASTREAD.BBS"));
}

// A full disk that takes part of a record: the file size limit lets a write
// through up to the limit and refuses the rest, as a disk that fills up does.
struct CutShort {
    const char* what;
    std::size_t room_past_users; // bytes the limit leaves past USERS.BBS's end
    std::size_t room_past_lastread; // or past LASTREAD.BBS's end (0: none)
};

void PrintTo(const CutShort& c, std::ostream* os) { *os << c.what; }

class AddCutShort : public Editor, public ::testing::WithParamInterface<CutShort> { };

TEST_P(AddCutShort, NeverLeavesAPartialRecord)
{
    const CutShort c = GetParam();
    start_with(3);
    const Bytes users = read_file("USERS.BBS");
    const Bytes lastread = read_file("LASTREAD.BBS");
    plat_set_critical_handler(answer_fail);

    headless_type("Zed");
    headless_push_keys({KEY_F10, KEY_ESC});
    const std::size_t limit = c.room_past_lastread != 0 ? lastread.size() + c.room_past_lastread
                                                        : users.size() + c.room_past_users;
    ASSERT_GT(lastread.size(), users.size() + USER_RECORD_SIZE) << "the limit must fall where the case says";
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit cut = old_limit;
    cut.rlim_cur = limit;
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cut), 0);
    user_add();
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(read_file("USERS.BBS"), users);
    EXPECT_EQ(read_file("LASTREAD.BBS"), lastread);
    EXPECT_GE(headless_beeps(), 1);
}

INSTANTIATE_TEST_SUITE_P(FullDisk, AddCutShort,
    ::testing::Values(CutShort{"InTheUserRecord", 100, 0}, CutShort{"InTheLastReadRecord", 0, 150}),
    NameFromPrint{});

// ---------------------------------------------------------------------------
// The screen after a save

// Every save leaves the main screen as showing the stored record afresh
// would: the fields the operator left blank show what the file holds for
// them (N, 0), a number typed with leading zeros shows without them.
struct SaveCase {
    const char* what;
    bool add;
    std::vector<KeyCode> keys; // after the editor opens
    int field; // a field to check by name: its text as stored
    const char* shown;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.what; }

class ScreenAfterSave : public Editor, public ::testing::WithParamInterface<SaveCase> { };

std::vector<KeyCode> typed(std::vector<KeyCode> keys, const char* text, std::vector<KeyCode> after)
{
    for (const char* p = text; *p; ++p)
        keys.push_back(plat_key_for_char(static_cast<unsigned char>(*p)));
    keys.insert(keys.end(), after.begin(), after.end());
    return keys;
}

TEST_P(ScreenAfterSave, ShowsTheRecordAsStored)
{
    const SaveCase c = GetParam();
    start_with(3);
    go_to(1);
    for (const KeyCode k : c.keys)
        headless_push_key(k);
    if (c.add)
        user_add();
    else
        rec_edit();
    ASSERT_EQ(headless_row(1).find(REC_EDIT_HINT), std::string::npos) << "the form is still open";
    // The rows of the record box; the free-memory figure below them counts
    // the keys PgUp and PgDn leave for the main bar.
    std::vector<std::string> after_save;
    for (int r = 0; r < MS_FREE_ROW; ++r)
        after_save.push_back(headless_row(r));

    ASSERT_EQ(user_load(cur_rec), 0);
    rec_show();
    for (int r = 0; r < MS_FREE_ROW; ++r)
        EXPECT_EQ(after_save[static_cast<std::size_t>(r)], headless_row(r)) << "row " << r;
    EXPECT_EQ(value_on_screen(c.field), c.shown);
}

INSTANTIATE_TEST_SUITE_P(EverySave, ScreenAfterSave,
    ::testing::Values(SaveCase{"AddWithF10", true, typed({}, "zed", {KEY_F10}), FLD_DELETED, "N"},
        SaveCase{"AddWithPgDn", true, typed({}, "zed", {KEY_PGDN}), FLD_CREDIT, "0    "},
        SaveCase{"EditWithF10", false,
            typed(std::vector<KeyCode>(TAB_TO_SEC_LEVEL, KEY_TAB), "65535", {KEY_F10}), FLD_SEC_LEVEL,
            "65535"},
        SaveCase{"EditWithPgUp", false,
            typed(std::vector<KeyCode>(TAB_TO_SEC_LEVEL, KEY_TAB), "007", {KEY_PGUP}), FLD_SEC_LEVEL,
            "7    "}),
    NameFromPrint{});

// ---------------------------------------------------------------------------
// Delete

struct DeleteCase {
    const char* name;
    std::vector<KeyCode> keys;
    bool marked;
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class DeleteAnswer : public Editor, public ::testing::WithParamInterface<DeleteCase> { };

TEST_P(DeleteAnswer, MarksTheRecordOnlyAfterYes)
{
    UserRecord r = scenario_user(1);
    r.attr() = ATTR_NO_KILL | ATTR_MORE_PROMPT | 0x80;
    start_with({scenario_user(0), r});
    go_to(1);
    const Bytes users = read_file("USERS.BBS");

    for (const KeyCode k : GetParam().keys)
        headless_push_key(k);
    rec_delete();

    EXPECT_EQ(headless_keys_left(), 0u);
    if (!GetParam().marked) {
        EXPECT_EQ(read_file("USERS.BBS"), users);
        EXPECT_EQ(value_on_screen(FLD_DELETED), "N");
        EXPECT_EQ(value_on_screen(FLD_NO_KILL), "Y");
        return;
    }
    EXPECT_EQ(value_on_screen(FLD_DELETED), "Y");
    EXPECT_EQ(value_on_screen(FLD_NO_KILL), "N");
    EXPECT_EQ(value_on_screen(FLD_SEC_LEVEL), "0    ");
    EXPECT_EQ(value_on_screen(FLD_CREDIT), "0    ");
    UserRecord expected = r;
    expected.attr() = ATTR_DELETED | ATTR_MORE_PROMPT | 0x80;
    expected.set_number(FLD_SEC_LEVEL - FLD_CREDIT, 0);
    expected.set_number(0, 0); // Credit
    const UserRecord stored = file_record(1);
    EXPECT_EQ(std::memcmp(stored.bytes, expected.bytes, USER_RECORD_SIZE), 0);
    EXPECT_EQ(std::memcmp(file_record(0).bytes, scenario_user(0).bytes, USER_RECORD_SIZE), 0);
    EXPECT_EQ(file_record_count(), 2);
}

INSTANTIATE_TEST_SUITE_P(Answers, DeleteAnswer,
    ::testing::Values(DeleteCase{"Enter", {KEY_ENTER}, false}, DeleteCase{"N", {0x316E}, false},
        DeleteCase{"Esc", {KEY_ESC}, false}, DeleteCase{"Y", {0x1579}, true},
        DeleteCase{"OtherKeysThenY", {0x1E61, 0x1559}, true}),
    NameFromPrint{});

TEST_F(Editor, DeleteAsksInItsDialog)
{
    start_with(2);
    go_to(1);
    headless_push_keys({KEY_PROBE, KEY_ESC});
    rec_delete();

    ASSERT_TRUE(probe.taken);
    EXPECT_EQ(probe.rows[11].substr(27, 25), " Delete, are you sure? N ");
    EXPECT_EQ(probe.cursor_row, 11);
    EXPECT_EQ(probe.cursor_col, 50) << "on the default answer";
    // The dialog is gone again.
    EXPECT_EQ(headless_text(11, 27, 25).find("Delete"), std::string::npos);
    EXPECT_FALSE(headless_cursor_visible());
}

TEST_F(Editor, DeleteWhoseWriteFailsShowsTheRecordAsItIs)
{
    start_with(2);
    go_to(1);
    const Bytes users = read_file("USERS.BBS");
    fail_every_write();

    headless_push_key(0x1559);
    rec_delete();

    EXPECT_EQ(read_file("USERS.BBS"), users);
    EXPECT_EQ(headless_beeps(), 1);
    EXPECT_EQ(value_on_screen(FLD_DELETED), "N");
    EXPECT_EQ(value_on_screen(FLD_SEC_LEVEL), padded(std::to_string(scenario_user(1).number(4)), 5));
    EXPECT_EQ(user_rec.attr() & ATTR_DELETED, 0);
}

TEST_F(Editor, MarkDeletedChangesTheBuffersButWritesNothing)
{
    UserRecord r = scenario_user(3);
    r.attr() = ATTR_NO_KILL | ATTR_ANSI_GRAPHICS | 0x80;
    start_with({r});
    const Bytes users = read_file("USERS.BBS");

    rec_mark_deleted();

    EXPECT_STREQ(rec_field_text(FLD_DELETED), "Y");
    EXPECT_STREQ(rec_field_text(FLD_NO_KILL), "N");
    EXPECT_STREQ(rec_field_text(FLD_SEC_LEVEL), "0    ");
    EXPECT_STREQ(rec_field_text(FLD_CREDIT), "0    ");
    EXPECT_EQ(std::string(work_rec.numbers[1]), padded(std::to_string(r.number(1)), 5)) << "Pending stays";
    EXPECT_EQ(user_rec.attr(), ATTR_DELETED | ATTR_ANSI_GRAPHICS | 0x80);
    EXPECT_EQ(user_rec.number(FLD_SEC_LEVEL - FLD_CREDIT), 0);
    EXPECT_EQ(read_file("USERS.BBS"), users);
}

// ---------------------------------------------------------------------------
// The field checks

struct CheckCase {
    int (*check)(char*);
    const char* text;
    int result;
    const char* after; // the text after the check
};

const char* check_kind(const CheckCase& c)
{
    return c.check == rec_valid_phone ? "Phone" : c.check == rec_valid_number ? "Number" : "NonBlank";
}

// The text with its blanks shown, since they are what most cases are about;
// a name holds letters, digits and underscores only.
std::string shown_text(const CheckCase& c, bool for_name)
{
    std::string shown;
    for (const char* p = c.text; *p; ++p) {
        if (*p == '\t')
            shown += "Tab";
        else if (for_name && !std::isalnum(static_cast<unsigned char>(*p)))
            shown += '_';
        else
            shown += *p;
    }
    return shown;
}

std::string check_answer(const CheckCase& c)
{
    return c.result == 0 ? "Accepted" : "RefusedAt" + std::to_string(c.result);
}

void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << check_kind(c) << " '" << shown_text(c, false) << "' " << check_answer(c);
}

// Phone_None________Accepted: one underscore for each blank of the text.
std::string check_case_name(const ::testing::TestParamInfo<CheckCase>& info)
{
    const CheckCase& c = info.param;
    return std::string(check_kind(c)) + "_" + shown_text(c, true) + "_" + check_answer(c);
}

class FieldCheck : public Scenario, public ::testing::WithParamInterface<CheckCase> { };

TEST_P(FieldCheck, AnswersAndBeepsOnRefusal)
{
    const CheckCase c = GetParam();
    char text[40];
    std::snprintf(text, sizeof text, "%s", c.text);
    EXPECT_EQ(c.check(text), c.result) << '"' << c.text << '"';
    EXPECT_STREQ(text, c.after);
    EXPECT_EQ(headless_beeps(), c.result == 0 ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Table, FieldCheck,
    ::testing::Values(CheckCase{rec_valid_phone, "None        ", 0, "None        "},
        CheckCase{rec_valid_phone, "555-123-4567", 0, "555-123-4567"},
        CheckCase{rec_valid_phone, "555         ", 4, "555         "},
        CheckCase{rec_valid_phone, "            ", 1, "            "},
        CheckCase{rec_valid_phone, "None", 1, "None"},
        CheckCase{rec_valid_phone, "Nonesuch    ", 1, "Nonesuch    "},
        CheckCase{rec_valid_phone, "55x-1234", 3, "55x-1234"},
        CheckCase{rec_valid_number, "  42 ", 0, "42   "}, CheckCase{rec_valid_number, "     ", 1, "     "},
        CheckCase{rec_valid_number, "0    ", 0, "0    "}, CheckCase{rec_valid_number, "65535", 0, "65535"},
        CheckCase{rec_valid_number, " 9999", 0, "9999 "}, CheckCase{rec_valid_number, "65536", 1, "65536"},
        CheckCase{rec_valid_number, "99999", 1, "99999"}, CheckCase{rec_valid_number, " 7000", 0, "7000 "},
        CheckCase{rec_valid_nonblank, "  x  ", 0, "  x  "}, CheckCase{rec_valid_nonblank, " \t ", 1, " \t "},
        CheckCase{rec_valid_nonblank, "", 1, ""}),
    check_case_name);

TEST_F(Editor, ChecksAreSilentWithErrorBeepsOff)
{
    const std::uint16_t off = 0;
    kb_error_beep_setting = &off;
    char blank[] = "     ";
    char phone[] = "555         ";
    EXPECT_EQ(rec_valid_number(blank), 1);
    EXPECT_EQ(rec_valid_phone(phone), 4);
    EXPECT_EQ(headless_beeps(), 0);
    kb_error_beep_setting = nullptr;
}

// ---------------------------------------------------------------------------
// Out of memory

TEST_F(Editor, NoMemoryForTheFormOrTheDialogEndsTheProgram)
{
    struct Case {
        const char* what;
        void (*command)();
    };
    for (const Case c : {Case{"the form", rec_edit}, Case{"the dialog", rec_delete}}) {
        SCOPED_TRACE(c.what);
        reset_program();
        start_with(2);
        const Bytes users = read_file("USERS.BBS");
        headless_push_key(KEY_ESC);
        lib_fail_allocations(1000);
        int code = -1;
        testing::internal::CaptureStdout();
        try {
            c.command();
        } catch (const PlatExit& e) {
            code = e.code;
        }
        const std::string out = testing::internal::GetCapturedStdout();
        lib_fail_allocations(0);
        EXPECT_EQ(code, 1);
        EXPECT_NE(out.find("Memory allocation error"), std::string::npos) << out;
        EXPECT_EQ(read_file("USERS.BBS"), users);
    }
}
