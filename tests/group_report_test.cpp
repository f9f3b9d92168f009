// Report printing over the headless host: the bytes each kind of item
// writes (sizes, blanks, line breaks, flags), the form feeds by the page
// length, a report over no record, Esc while printing, an output that
// cannot be opened or written, the names of the program's work files never
// taken, and the output settings kept for the next report.
#include "app/group/pack.h"
#include "app/group/report.h"
#include "core/userfile.h"
#include "lib/screen/window.h"
#include "platform/files.h"
#include "platform/filetest/filetest.h"
#include "tests/group_scenario.h"
#include "tests/testnames.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

class GroupReport : public GroupTest {
protected:
    void SetUp() override
    {
        GroupTest::SetUp();
        rpt_reset();
    }
    void TearDown() override
    {
        rpt_reset();
        GroupTest::TearDown();
    }

    void run()
    {
        const int windows = win_count;
        rpt_print();
        EXPECT_EQ(win_count, windows);
    }

    std::string output(const char* name = "OUT.TXT") const
    {
        const Bytes bytes = read_file(name);
        return std::string(bytes.begin(), bytes.end());
    }

public:
    // Report items.
    static void field(int index, const char* size)
    {
        key('F');
        pick_field(index);
        value(size);
    }
    static void spaces(const char* count)
    {
        key('S');
        value(count);
    }
    // The output form: the device typed over the one offered, then the lines
    // per page (nullptr keeps the one offered), then F10.
    static void to(const char* device, const char* lines = nullptr)
    {
        type(device);
        headless_push_key(KEY_TAB);
        if (lines)
            type(lines);
        headless_push_key(KEY_F10);
    }
};

// A format and what it writes for the first three generated users.
struct FormatCase {
    const char* what;
    void (*items)();
    std::string expected;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.what; }

std::string padded(const std::string& s, std::size_t n) { return (s + std::string(n, ' ')).substr(0, n); }

const std::string names[3] = {"Sysop", "User 1", "User 2"};

std::string per_user(std::string (*line)(int)) { return line(0) + line(1) + line(2) + "\f"; }

const FormatCase format_cases[] = {
    {"a size of 3 cuts the name",
        [] {
            GroupReport::field(FLD_NAME, "3");
            GroupReport::key('D');
        },
        per_user([](int n) { return names[n].substr(0, 3) + "\r\n"; })},
    {"Enter gives the field's width",
        [] {
            GroupReport::field(FLD_NAME, "");
            GroupReport::key('D');
        },
        per_user([](int n) { return padded(names[n], 35) + "\r\n"; })},
    {"sizes 0, letters and too large give the width",
        [] {
            GroupReport::field(FLD_CITY_STATE, "0");
            GroupReport::field(FLD_CITY_STATE, "ab");
            GroupReport::field(FLD_CITY_STATE, "26");
            GroupReport::key('D');
        },
        per_user([](int n) {
            const std::string city = padded(scenario_text(scenario_user(n), FLD_CITY_STATE), 25);
            return city + city + city + "\r\n";
        })},
    {"spaces 0 write one blank, 5 write five",
        [] {
            GroupReport::field(FLD_NAME, "1");
            GroupReport::spaces("0");
            GroupReport::field(FLD_NAME, "1");
            GroupReport::spaces("5");
            GroupReport::field(FLD_NAME, "1");
            GroupReport::key('D');
        },
        per_user([](int n) {
            const std::string c = names[n].substr(0, 1);
            return c + " " + c + "     " + c + "\r\n";
        })},
    {"Done alone writes an empty line per record", [] { GroupReport::key('D'); },
        per_user([](int) { return std::string("\r\n"); })},
    {"the same field at two sizes",
        [] {
            GroupReport::field(FLD_NAME, "10");
            GroupReport::field(FLD_NAME, "35");
            GroupReport::key('D');
        },
        per_user([](int n) { return padded(names[n], 10) + padded(names[n], 35) + "\r\n"; })},
    {"eight flags of group A side by side",
        [] {
            for (int i = 0; i < 8; ++i)
                GroupReport::field(FLD_FLAG_A1 + i, "1");
            GroupReport::key('D');
        },
        per_user([](int n) {
            std::string bits;
            for (int i = 0; i < 8; ++i)
                bits += (scenario_user(n).flags()[0] >> i & 1) ? '1' : '0';
            return bits + "\r\n";
        })},
    {"yes/no and number fields, line breaks inside a record",
        [] {
            GroupReport::field(FLD_DELETED, "");
            GroupReport::key('C');
            GroupReport::field(FLD_SEC_LEVEL, "");
            GroupReport::field(FLD_SEC_LEVEL, "2");
            GroupReport::key('D');
        },
        per_user([](int n) {
            const std::string level = std::to_string(400 + n);
            return std::string("N\r\n") + padded(level, 5) + level.substr(0, 2) + "\r\n";
        })},
};

class GroupReportFormat : public GroupReport, public ::testing::WithParamInterface<FormatCase> { };

TEST_P(GroupReportFormat, WritesTheItemsOfEveryRecord)
{
    begin(3);
    all_records();
    GetParam().items();
    to("out.txt");
    run();
    EXPECT_EQ(output(), GetParam().expected);
    EXPECT_TRUE(waited_with("Printing:  2 User 2"));
    EXPECT_TRUE(waited_with("Press any key to continue...."));
}

INSTANTIATE_TEST_SUITE_P(Items, GroupReportFormat, ::testing::ValuesIn(format_cases), NameFromPrint{});

TEST_F(GroupReport, PageLengthTwoFeedsAfterEverySecondLine)
{
    begin(5);
    all_records();
    field(FLD_NAME, "4");
    key('D');
    to("out.txt", "2");
    run();
    EXPECT_EQ(output(), "Syso\r\nUser\r\n\fUser\r\nUser\r\n\fUser\r\n\f");
}

TEST_F(GroupReport, PageLengthZeroFeedsAfterEveryItem)
{
    begin(2);
    all_records();
    field(FLD_NAME, "4");
    key('D');
    to("out.txt", "0");
    run();
    EXPECT_EQ(output(), "Syso\f\r\n\fUser\f\r\n\f\f");
}

TEST_F(GroupReport, NoMatchingRecordWritesOneFormFeed)
{
    begin(3);
    matching();
    condition(FLD_NAME, 0, "nobody");
    key('D');
    field(FLD_NAME, "4");
    key('D');
    to("out.txt");
    run();
    EXPECT_EQ(output(), "\f");
}

TEST_F(GroupReport, ConditionsChooseTheRecords)
{
    begin(4);
    matching();
    condition(FLD_NAME, 0, "user");
    key('D');
    field(FLD_NAME, "6");
    key('D');
    to("out.txt");
    run();
    EXPECT_EQ(output(), "User 1\r\nUser 2\r\nUser 3\r\n\f");
    EXPECT_FALSE(waited_with("Printing:  0 Sysop"));
}

TEST_F(GroupReport, EscWhilePrintingStopsBetweenRecords)
{
    begin(600);
    user_load(2);
    user_set_current(2);
    all_records();
    field(FLD_NAME, "4");
    key('D');
    to("out.txt", "999");
    headless_push_key(KEY_ESC); // typed while the report runs
    run();
    const std::string out = output();
    // Whole lines, as many as were printed before Esc was seen, and no
    // closing form feed.
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.rfind("\r\n"), out.size() - 2);
    EXPECT_EQ(out.find('\f'), std::string::npos);
    EXPECT_LT(out.size(), 600u * 6);
    EXPECT_EQ(out.substr(0, 12), "Syso\r\nUser\r\n");
    EXPECT_TRUE(waited_with(">> Printing aborted <<"));
    EXPECT_FALSE(waited_with("Printing:  599"));
    EXPECT_EQ(cur_rec, 2);
    EXPECT_EQ(scenario_text(user_rec, FLD_NAME), "User 2");
}

TEST_F(GroupReport, AnOutputThatCannotBeOpenedReadsNoRecord)
{
    begin(3);
    std::filesystem::create_directory(dir() / "OUT.TXT");
    user_load(1);
    user_set_current(1);
    all_records();
    field(FLD_NAME, "4");
    key('D');
    to("out.txt");
    run();
    EXPECT_TRUE(waited_with("Error opening output device:   OUT.TXT"));
    EXPECT_FALSE(waited_with("Printing:"));
    EXPECT_EQ(cur_rec, 1);
    EXPECT_GE(headless_beeps(), 1);
}

TEST_F(GroupReport, TheBbsFilesAreNeverTheOutput)
{
    begin(3);
    // In lower case, as a directory copied from DOS may hold them, and the
    // user file reached through a second name too.
    for (const char* name : {"USERS.BBS", "LASTREAD.BBS", "CONFIG.BBS"}) {
        std::string lower = name;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::filesystem::rename(dir() / name, dir() / lower);
    }
    std::filesystem::create_symlink("users.bbs", dir() / "ALIAS.TXT");
    const Bytes users = read_file("users.bbs");
    const Bytes lastread = read_file("lastread.bbs");
    const Bytes config = read_file("config.bbs");
    for (const char* device : {"users.bbs", "lastread.bbs", "config.bbs", "alias.txt"}) {
        answer_waits();
        all_records();
        field(FLD_NAME, "4");
        key('D');
        to(device);
        run();
        EXPECT_NE(last_wait().find("Error opening output device:"), std::string::npos) << device;
        EXPECT_EQ(last_wait().find("Printing:"), std::string::npos) << device;
        EXPECT_EQ(read_file("users.bbs"), users) << device;
        EXPECT_EQ(read_file("lastread.bbs"), lastread) << device;
        EXPECT_EQ(read_file("config.bbs"), config) << device;
    }
}

// The names of the program's work files and commit records, which a report
// never takes, whether a file of that name is there or not: a report under
// one of them would be taken for it by the next start.
struct RefusedCase {
    const char* what;
    const char* typed; // into the device field (which takes upper case)
    const char* existing; // a file already there under this name, or nullptr
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }

class GroupReportRefused : public GroupReport, public ::testing::WithParamInterface<RefusedCase> { };

std::vector<std::string> listing()
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("."))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_P(GroupReportRefused, AWorkFileNameIsNeverTheOutput)
{
    begin(3);
    if (GetParam().existing)
        write_text(GetParam().existing, "kept");
    const auto before = listing();
    all_records();
    field(FLD_NAME, "");
    key('D');
    to(GetParam().typed);
    run();
    EXPECT_TRUE(waited_with("Error opening output device:")) << last_wait();
    EXPECT_FALSE(waited_with("Printing:"));
    EXPECT_EQ(listing(), before);
    if (GetParam().existing) {
        EXPECT_EQ(output(GetParam().existing), "kept");
    }
}

INSTANTIATE_TEST_SUITE_P(Names, GroupReportRefused,
    ::testing::Values(RefusedCase{"the packed user file", "USERS.$$$", nullptr},
        RefusedCase{"the packed user file in lower case", "users.$$$", nullptr},
        RefusedCase{"the packed last-read file", "LastRead.$$$", nullptr},
        RefusedCase{"the commit record", "ZOLTPACK.$$$", nullptr},
        RefusedCase{"the file the commit record is written beside", "zoltpack.new", nullptr},
        RefusedCase{"the settings file's new copy", "ZOLT.CFG.new", nullptr},
        RefusedCase{"the new settings in lower case, there already", "ZOLT.CFG.NEW", "zolt.cfg.new"},
        RefusedCase{"the Add command's journal", "ZOLTADD.$$$", nullptr},
        RefusedCase{"the file the journal is written beside", "zoltadd.new", nullptr},
        RefusedCase{"the change journal, there already", "zolt.jnl", "ZOLT.JNL"},
        RefusedCase{"the change journal's copy", "ZOLTJNL.NEW", nullptr},
        RefusedCase{"the packed user file there already", "USERS.$$$", "users.$$$"}),
    NameFromPrint{});

TEST_F(GroupReport, ALinkToAWorkFileNameIsNeverTheOutput)
{
    // The link leads to a name no file has yet, so only the open finds out.
    begin(3);
    std::filesystem::create_symlink("USERS.$$$", "LINK.TXT");
    all_records();
    field(FLD_NAME, "");
    key('D');
    to("LINK.TXT");
    run();
    EXPECT_TRUE(waited_with("Error opening output device:")) << last_wait();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("USERS.$$$")));
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status("LINK.TXT")));
}

TEST_F(GroupReport, ReportsUnderThePacksNamesNeverBecomeTheUserFile)
{
    // A report of the names under USERS.$$$, then one under the commit
    // record's name, then the next start.
    begin(300);
    const Bytes users = read_file("USERS.BBS");
    for (const char* device : {"USERS.$$$", "ZOLTPACK.$$$"}) {
        answer_waits();
        all_records();
        field(FLD_NAME, "9");
        key('D');
        to(device);
        run();
    }
    user_close();
    try {
        grp_pack_recover();
    } catch (const PlatExit&) {
        ADD_FAILURE() << "the start ended";
    }
    EXPECT_EQ(read_file("USERS.BBS"), users);
}

TEST_F(GroupReport, APrinterWithoutASpoolerCannotBeOpened)
{
    begin(2);
    // No print spooler can be found.
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    setenv("PATH", dir().c_str(), 1);
    all_records();
    field(FLD_NAME, "4");
    key('D');
    to("lpt1");
    run();
    setenv("PATH", saved.c_str(), 1);
    EXPECT_TRUE(waited_with("Error opening output device:   LPT1"));
    EXPECT_FALSE(waited_with("Printing:"));
}

// A printer that holds the report up: its spooler reads nothing for a
// second. Esc typed meanwhile stops the report while it waits, long before
// the walk's own look at the keyboard (every 256 records), and nothing more
// is handed to the spooler.
TEST_F(GroupReport, EscStopsAReportThatThePrinterHoldsUp)
{
    begin(200);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::filesystem::path bin = dir() / "bin";
    std::filesystem::create_directory(bin);
    std::ofstream(bin / "lp") << "#!/bin/sh\nsleep 1; cat > '" << (dir() / "printed").string() << "'\n";
    std::filesystem::permissions(bin / "lp", std::filesystem::perms::owner_all);
    setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
    // About 1 KB a record: a printer's block holds 16 of them.
    all_records();
    spaces("999");
    field(FLD_NAME, "4");
    key('D');
    to("lpt1");
    headless_push_key(KEY_ESC);
    run();
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_TRUE(waited_with(">> Printing aborted <<"));
    EXPECT_FALSE(waited_with("Error writing"));
    EXPECT_FALSE(waited_with("Printing:  199"));
    const std::string printed = output("printed");
    EXPECT_LE(printed.size(), PLAT_DEVICE_BLOCK);
    EXPECT_EQ(printed.find('\f'), std::string::npos);
}

// A stored name's control bytes never reach the printer: ESC would start a
// printer's or a terminal's escape sequence, CR, LF and FF would break the
// report's lines and pages. Each is written as the ASCII form of its glyph;
// the report's own line ends and form feeds are its only control bytes,
// and the letters above 127 stay the code page's.
TEST_F(GroupReport, ControlBytesOfStoredTextsAreWrittenAsTheirGlyphs)
{
    std::vector<UserRecord> users{scenario_user(0), scenario_user(1)};
    scenario_set_text(users[0], FLD_NAME, "Jos\x82\x1B[2J\x1B]0;x\x07");
    scenario_set_text(users[1], FLD_NAME, "A\rB\nC\fD\tE\x01\x7F");
    scenario_set_text(users[1], FLD_CITY_STATE, "\x1B\x1B");
    begin(users);
    all_records();
    field(FLD_NAME, "14");
    field(FLD_CITY_STATE, "3");
    key('D');
    to("out.txt", "1");
    run();
    const std::string out = output();
    EXPECT_EQ(out,
        "Jos\x82<[2J<]0;x*" + padded(scenario_text(scenario_user(0), FLD_CITY_STATE), 3) + "\r\n\f"
            + "AdB#CfDoEo^   << \r\n\f\f");
    std::string controls;
    for (const char c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            controls.push_back(c);
    EXPECT_EQ(controls, "\r\n\f\r\n\f\f");
}

TEST_F(GroupReport, AWriteThatFailsIsReported)
{
    begin(3);
    plat_file_inject_fault(PlatFileOp::write, 1, ENOSPC, 100);
    all_records();
    field(FLD_NAME, "4");
    key('D');
    to("out.txt");
    run();
    EXPECT_TRUE(waited_with("Error writing to output device:   OUT.TXT"));
    EXPECT_EQ(output(), "");
}

// A report file on a full disk stops with the word of every failed write,
// never through the disk-error dialog, whose Abort ends the program.
int dialogs_asked = 0;
int count_and_retry(int, bool, int)
{
    ++dialogs_asked;
    return PLAT_RETRY;
}

TEST_F(GroupReport, AFullDiskIsAWriteErrorWithoutTheDiskErrorDialog)
{
    begin(3);
    dialogs_asked = 0;
    plat_set_critical_handler(count_and_retry);
    plat_file_inject_fault(PlatFileOp::write, 1, ENOSPC, 100);
    all_records();
    field(FLD_NAME, "4");
    key('D');
    to("out.txt");
    run();
    EXPECT_EQ(dialogs_asked, 0);
    EXPECT_TRUE(waited_with("Error writing to output device:   OUT.TXT")) << last_wait();
    EXPECT_TRUE(waited_with("Press any key to continue...."));
}

TEST_F(GroupReport, NulTakesTheReportAndWritesNoFile)
{
    begin(2);
    all_records();
    field(FLD_NAME, "4");
    key('D');
    to("nul");
    run();
    EXPECT_TRUE(waited_with("Printing:  1 User 1"));
    EXPECT_FALSE(waited_with("Error"));
    EXPECT_FALSE(file_exists("NUL"));
}

TEST_F(GroupReport, TheOutputSettingsAreOfferedAgain)
{
    begin(2);
    all_records();
    field(FLD_NAME, "4");
    key('D');
    to("out.txt", "1");
    run();
    EXPECT_STREQ(rpt_device, "OUT.TXT");
    std::filesystem::remove(dir() / "OUT.TXT");
    // The second report takes the form as offered.
    all_records();
    field(FLD_NAME, "4");
    key('D');
    headless_push_key(KEY_F10);
    run();
    EXPECT_EQ(output(), "Syso\r\n\fUser\r\n\f\f");
}

} // namespace
