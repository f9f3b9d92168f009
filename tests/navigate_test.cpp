// Record navigation and search over a BBS directory: First, Last, Next,
// Previous, Goto and Search, with and without a record filter, as the
// operator sees them on the main screen and in the buffers.
#include "app/group/criteria.h"
#include "app/mainscreen.h"
#include "app/navigate.h"
#include "app/recshow.h"
#include "app/settings/config.h"
#include "core/match.h"
#include "core/record.h"
#include "core/userfile.h"
#include "lib/input/keyboard.h"
#include "platform/filetest/filetest.h"
#include "platform/process.h"
#include "tests/scenario.h"
#include "tests/testcriteria.h"
#include "tests/testnames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

void set_filter(const std::vector<Criterion>& conds)
{
    crit_free_list(&crit_filter);
    for (const Criterion& c : conds)
        crit_append(&crit_filter, &c);
}

// The generated users' SecLevel is 400 + their number.
Criterion sec_level(CompareOp op, int value, Join join = JOIN_END)
{
    return make_cond(FLD_SEC_LEVEL, op, std::to_string(value).c_str(), join);
}

std::string trimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

class Navigate : public Scenario {
protected:
    // What the status line and the record box show once the status line has
    // caught up, as it does at the next key wait.
    static std::string recno()
    {
        app_status_refresh();
        return headless_text(MS_STATUS_ROW, MS_RECNO_COL, 5);
    }
    static std::string flag_item()
    {
        app_status_refresh();
        return headless_text(MS_STATUS_ROW, MS_EOFBOF_COL, 3);
    }
    static std::string shown_name() { return trimmed(headless_text(3, 25, 35)); }

    static constexpr const char* BOX_LINE3 = "\xCD\xCD\xCD";

    // Users whose names the search tests look for.
    void make_named(const std::vector<const char*>& names)
    {
        std::vector<UserRecord> users;
        for (std::size_t i = 0; i < names.size(); ++i) {
            UserRecord r = scenario_user(static_cast<int>(i));
            scenario_set_text(r, FLD_NAME, names[i]);
            users.push_back(r);
        }
        make_bbs(users);
    }

    // The screen as it stood when the snapshot key was read: pushed between
    // the keys of a dialog, it shows the dialog as the operator sees it.
    static void snapshot_at_key() { kb_on_key(KEY_SNAPSHOT, take_snapshot, 0); }
    static void take_snapshot()
    {
        snapshot_screen = screen_dump();
        snapshot_cursor = headless_cursor_visible();
    }
    static constexpr KeyCode KEY_SNAPSHOT = 0x4300; // F9, which the program leaves alone
    static inline std::string snapshot_screen;
    static inline bool snapshot_cursor = false;
    static std::string snapshot_row(int row)
    {
        return snapshot_screen.substr(static_cast<std::size_t>(row) * 81, 80);
    }
};

TEST_F(Navigate, NextAndPreviousAtTheEndsBeepAndSetEofAndBof)
{
    make_bbs(3);
    start();
    ASSERT_EQ(recno(), "00000");
    ASSERT_EQ(shown_name(), "Sysop");

    nav_previous();
    EXPECT_EQ(headless_beeps(), 1);
    EXPECT_EQ(flag_item(), "Bof");
    EXPECT_EQ(recno(), "00000");

    nav_next();
    EXPECT_EQ(flag_item(), BOX_LINE3) << "the next move clears Bof";
    EXPECT_EQ(shown_name(), "User 1");
    nav_next();
    EXPECT_EQ(recno(), "00002");

    nav_next();
    EXPECT_EQ(headless_beeps(), 2);
    EXPECT_EQ(flag_item(), "Eof");
    EXPECT_EQ(recno(), "00002");
    EXPECT_EQ(shown_name(), "User 2");
    EXPECT_STREQ(work_rec.name, "User 2") << "a failed read leaves the buffers as they were";
    EXPECT_EQ(scenario_text(user_rec, FLD_NAME), "User 2");

    nav_previous();
    EXPECT_EQ(flag_item(), BOX_LINE3) << "the next move clears Eof";
    EXPECT_EQ(recno(), "00001");
    EXPECT_EQ(headless_beeps(), 2);
}

TEST_F(Navigate, FirstAndLast)
{
    make_bbs(5);
    start();
    nav_last();
    EXPECT_EQ(recno(), "00004");
    EXPECT_EQ(shown_name(), "User 4");
    EXPECT_EQ(cur_rec, 4);
    nav_first();
    EXPECT_EQ(recno(), "00000");
    EXPECT_EQ(shown_name(), "Sysop");
    EXPECT_EQ(headless_beeps(), 0);
}

TEST_F(Navigate, LastIgnoresATrailingPartialRecord)
{
    make_bbs(3);
    std::vector<std::uint8_t> bytes = read_file("USERS.BBS");
    bytes.resize(bytes.size() + 100, 'x');
    write_file("USERS.BBS", bytes);
    start();
    nav_last();
    EXPECT_EQ(cur_rec, 2);
    EXPECT_EQ(shown_name(), "User 2");
    nav_next();
    EXPECT_EQ(flag_item(), "Eof");
    EXPECT_EQ(cur_rec, 2);
}

struct NavCommand {
    const char* name;
    void (*run)();
};

void PrintTo(const NavCommand& c, std::ostream* os) { *os << c.name; }

class NavigateEmpty : public Navigate, public ::testing::WithParamInterface<NavCommand> { };

TEST_P(NavigateEmpty, ChangesNothingOnTheScreen)
{
    make_bbs(0);
    start();
    ASSERT_EQ(recno(), "00000");
    ASSERT_EQ(flag_item(), "Eof");
    const std::string before = screen_dump();
    GetParam().run();
    EXPECT_EQ(flag_item(), "Eof");
    EXPECT_EQ(screen_dump(), before);
    EXPECT_EQ(cur_rec, 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, NavigateEmpty,
    ::testing::Values(NavCommand{"First", nav_first}, NavCommand{"Last", nav_last},
        NavCommand{"Next", nav_next}, NavCommand{"Previous", nav_previous}),
    NameFromPrint{});

// A filter, and the records of a ten-user file that it lets through.
struct FilterCase {
    const char* what;
    std::vector<Criterion> conds;
    std::vector<int> passing;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.what; }

class NavigateFiltered : public Navigate, public ::testing::WithParamInterface<FilterCase> { };

TEST_P(NavigateFiltered, MovesOnlyOverMatchingRecords)
{
    const FilterCase& t = GetParam();
    make_bbs(10);
    start();
    set_filter(t.conds);

    // From record 0, which none of the filters let through, First and then
    // Next walk the passing records in order; Next after the last of them
    // beeps and keeps it.
    nav_first();
    EXPECT_EQ(cur_rec, t.passing.front());
    for (std::size_t i = 1; i < t.passing.size(); ++i) {
        nav_next();
        EXPECT_EQ(cur_rec, t.passing[i]);
        EXPECT_EQ(shown_name(), "User " + std::to_string(t.passing[i]));
    }
    const int beeps = headless_beeps();
    nav_next();
    EXPECT_EQ(cur_rec, t.passing.back());
    EXPECT_EQ(headless_beeps(), beeps + 1);
    EXPECT_EQ(flag_item(), "Eof");
    EXPECT_EQ(shown_name(), "User " + std::to_string(t.passing.back()));
    EXPECT_EQ(scenario_text(user_rec, FLD_NAME), "User " + std::to_string(t.passing.back()));

    // Last and Previous walk them backwards; Previous before the first of
    // them beeps and keeps it with Bof.
    nav_last();
    EXPECT_EQ(cur_rec, t.passing.back());
    for (std::size_t i = t.passing.size() - 1; i-- > 0;) {
        nav_previous();
        EXPECT_EQ(cur_rec, t.passing[i]);
    }
    nav_previous();
    EXPECT_EQ(cur_rec, t.passing.front());
    EXPECT_EQ(headless_beeps(), beeps + 2);
    EXPECT_EQ(flag_item(), "Bof");
    EXPECT_STREQ(work_rec.name, ("User " + std::to_string(t.passing.front())).c_str());
}

INSTANTIATE_TEST_SUITE_P(Chains, NavigateFiltered,
    ::testing::Values(FilterCase{"single", {sec_level(OP_GREATER_EQUAL, 407)}, {7, 8, 9}},
        FilterCase{
            "and", {sec_level(OP_GREATER_EQUAL, 403, JOIN_AND), sec_level(OP_LESS_EQUAL, 406)}, {3, 4, 5, 6}},
        FilterCase{"or",
            {make_cond(FLD_NAME, OP_EQUAL, "user 2", JOIN_OR), make_cond(FLD_NAME, OP_CONTAINS, "R 7")},
            {2, 7}},
        // P and Q or R is P and (Q or R): below 406, and either 402 or
        // above 403.
        FilterCase{"and-or",
            {sec_level(OP_LESS, 406, JOIN_AND), sec_level(OP_EQUAL, 402, JOIN_OR),
                sec_level(OP_GREATER, 403)},
            {2, 4, 5}},
        // P or Q and R is P or (Q and R).
        FilterCase{"or-and",
            {sec_level(OP_EQUAL, 401, JOIN_OR), sec_level(OP_GREATER, 405, JOIN_AND),
                sec_level(OP_LESS, 408)},
            {1, 6, 7}}),
    NameFromPrint{});

TEST_F(Navigate, FilteredNextFromARejectedRecordFindsTheNextMatch)
{
    make_bbs(6);
    start();
    nav_next(); // record 1
    set_filter({sec_level(OP_GREATER, 403)});
    nav_next();
    EXPECT_EQ(cur_rec, 4);
    EXPECT_EQ(headless_beeps(), 0);
}

TEST_F(Navigate, FirstAndLastWithNoMatchKeepTheCurrentRecord)
{
    make_bbs(4);
    start();
    nav_next();
    nav_next(); // record 2
    set_filter({make_cond(FLD_NAME, OP_CONTAINS, "nobody")});
    nav_first();
    EXPECT_EQ(cur_rec, 2);
    EXPECT_EQ(flag_item(), "Eof");
    EXPECT_STREQ(work_rec.name, "User 2");
    nav_last();
    EXPECT_EQ(cur_rec, 2);
    EXPECT_EQ(flag_item(), "Bof");
    EXPECT_EQ(scenario_text(user_rec, FLD_NAME), "User 2");
    EXPECT_EQ(headless_beeps(), 2);
}

// What row 1 shows in the middle of a long scan: the scans look for
// Ctrl-Break every few hundred records, and this handler takes a snapshot
// of the box's top line each time, asking again so that it is called again.
std::vector<std::string> snapshots;
std::vector<std::uint8_t> snapshot_attrs;
void snapshot_handler()
{
    snapshots.push_back(headless_text(1, 36, 9));
    snapshot_attrs.push_back(headless_attr(1, 36));
    plat_raise_break();
}

TEST_F(Navigate, FilteredNextShowsSearchingWhileItScansThenKeepsTheRecord)
{
    make_bbs(600);
    start();
    set_filter({make_cond(FLD_NAME, OP_EQUAL, "Sysop")});
    snapshots.clear();
    snapshot_attrs.clear();
    plat_set_break_handler(snapshot_handler);
    plat_raise_break();
    nav_next();
    plat_set_break_handler(nullptr);

    ASSERT_GE(snapshots.size(), 2u);
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        EXPECT_EQ(snapshots[i], "Searching");
        EXPECT_EQ(snapshot_attrs[i], static_cast<std::uint8_t>(cfg_attr(CLR_STATUS_LINE) | 0x80))
            << "blinking";
    }
    EXPECT_EQ(headless_text(1, 36, 9), std::string(9, '\xCD')) << "the box line comes back";
    EXPECT_EQ(headless_attr(1, 36), cfg_attr(CLR_MAIN_WINDOW));
    EXPECT_EQ(cur_rec, 0);
    EXPECT_EQ(flag_item(), "Eof");
    EXPECT_EQ(headless_beeps(), 1);
    EXPECT_STREQ(work_rec.name, "Sysop");
}

TEST_F(Navigate, CtrlBreakEndsALongScan)
{
    make_bbs(600);
    start();
    set_filter({make_cond(FLD_NAME, OP_EQUAL, "nobody")});
    plat_raise_break();
    try {
        nav_next();
        ADD_FAILURE() << "the scan did not act on Ctrl-Break";
    } catch (const PlatExit& e) {
        EXPECT_EQ(e.code, 0) << "the orderly exit";
    }
}

TEST_F(Navigate, GotoMovesToTheRecordAndKeepsTheNumber)
{
    make_bbs(5);
    start();
    headless_type("3");
    headless_push_key(KEY_ENTER);
    nav_goto();
    EXPECT_EQ(cur_rec, 3);
    EXPECT_EQ(shown_name(), "User 3");
    EXPECT_EQ(std::string(nav_goto_text), "3    ");

    // The dialog offers the number again.
    snapshot_at_key();
    headless_push_keys({KEY_SNAPSHOT, KEY_ESC});
    nav_goto();
    EXPECT_EQ(snapshot_row(11).substr(27, 20), "Enter record number:");
    EXPECT_EQ(snapshot_row(11).substr(48, 5), "3    ");
    EXPECT_EQ(cur_rec, 3);
}

TEST_F(Navigate, GotoPastTheEndBeepsAndKeepsTheRecord)
{
    make_bbs(5);
    start();
    nav_next(); // record 1
    for (const char* number : {"5", "65534"}) {
        headless_type(number);
        headless_push_key(KEY_ENTER);
        const int beeps = headless_beeps();
        nav_goto();
        EXPECT_EQ(headless_beeps(), beeps + 1) << number;
        EXPECT_EQ(cur_rec, 1) << number;
        EXPECT_EQ(flag_item(), "Eof") << number;
        EXPECT_EQ(shown_name(), "User 1") << number;
        EXPECT_STREQ(work_rec.name, "User 1") << number;
    }
}

TEST_F(Navigate, GotoIntoARecordTheFilterRejectsBeeps)
{
    make_bbs(5);
    start();
    set_filter({sec_level(OP_NOT_EQUAL, 403)});
    nav_next(); // record 1
    headless_type("3");
    headless_push_key(KEY_ENTER);
    nav_goto();
    EXPECT_EQ(headless_beeps(), 1);
    EXPECT_EQ(cur_rec, 1);
    EXPECT_EQ(flag_item(), "Eof");
    EXPECT_STREQ(work_rec.name, "User 1");
    EXPECT_EQ(scenario_text(user_rec, FLD_NAME), "User 1");

    headless_type("4");
    headless_push_key(KEY_ENTER);
    nav_goto();
    EXPECT_EQ(cur_rec, 4);
    EXPECT_EQ(flag_item(), BOX_LINE3);
}

TEST_F(Navigate, GotoBlankRedrawsTheCurrentRecordAndEscDoesNothing)
{
    make_bbs(5);
    start();
    nav_next();
    // Spoil the value area; a blank number shows the record again.
    scr_put_string(3, 25, cfg_attr(CLR_TEXT2), "XXXXXX");
    headless_push_keys({KEY_ESC});
    nav_goto();
    EXPECT_EQ(headless_text(3, 25, 6), "XXXXXX") << "Esc: nothing is redrawn";
    EXPECT_EQ(cur_rec, 1);

    headless_type(" ");
    headless_push_key(KEY_ENTER);
    nav_goto();
    EXPECT_EQ(shown_name(), "User 1");
    EXPECT_EQ(cur_rec, 1);
    EXPECT_EQ(headless_beeps(), 0);
}

TEST_F(Navigate, SearchFindsLaterNamesOnlyForwardIgnoringCase)
{
    make_named({"Sysop", "John Smith", "Mary Jones", "JANE SMITHERS", "Bob Smith", "Al Smi"});
    start();
    nav_next(); // record 1 holds a match itself, and is never tested

    headless_type("smi");
    headless_push_key(KEY_ENTER);
    nav_search();
    EXPECT_EQ(cur_rec, 3);
    EXPECT_EQ(shown_name(), "JANE SMITHERS");
    EXPECT_STREQ(nav_search_text, "smi");

    // Enter keeps the text.
    headless_push_key(KEY_ENTER);
    nav_search();
    EXPECT_EQ(cur_rec, 4);
    headless_push_key(KEY_ENTER);
    nav_search();
    EXPECT_EQ(cur_rec, 5);

    // Nothing after the last match: the search does not wrap.
    headless_push_key(KEY_ENTER);
    nav_search();
    EXPECT_EQ(cur_rec, 5);
    EXPECT_EQ(headless_beeps(), 1);
    EXPECT_EQ(flag_item(), "Eof");
    EXPECT_STREQ(work_rec.name, "Al Smi");
    EXPECT_EQ(scenario_text(user_rec, FLD_NAME), "Al Smi");
}

TEST_F(Navigate, SearchFromTheLastMatchDoesNotFindEarlierNames)
{
    make_named({"Sysop", "John Smith", "Mary Jones"});
    start();
    nav_last();
    headless_type("  smith ");
    headless_push_key(KEY_ENTER);
    nav_search();
    EXPECT_EQ(cur_rec, 2);
    EXPECT_EQ(headless_beeps(), 1);
    EXPECT_STREQ(nav_search_text, "smith") << "kept trimmed";
}

TEST_F(Navigate, SearchSkipsRecordsTheFilterRejects)
{
    make_named({"Sysop", "John Smith", "Mary Jones", "Jane Smithers", "Bob Smith"});
    start();
    set_filter({sec_level(OP_NOT_EQUAL, 401, JOIN_AND), sec_level(OP_NOT_EQUAL, 403)});
    headless_type("smi");
    headless_push_key(KEY_ENTER);
    nav_search();
    EXPECT_EQ(cur_rec, 4);
    EXPECT_EQ(shown_name(), "Bob Smith");
}

TEST_F(Navigate, SearchWithABlankTextOrEscDoesNothing)
{
    make_named({"Sysop", "John Smith"});
    start();
    const std::string before = screen_dump();
    headless_push_key(KEY_ESC);
    nav_search();
    headless_type(" ");
    headless_push_key(KEY_ENTER);
    nav_search();
    EXPECT_EQ(cur_rec, 0);
    EXPECT_EQ(headless_beeps(), 0);
    EXPECT_EQ(screen_dump(), before);
}

TEST_F(Navigate, SearchDialogOffersTheLastText)
{
    make_named({"Sysop", "John Smith"});
    start();
    headless_type("john");
    headless_push_key(KEY_ENTER);
    nav_search();
    ASSERT_EQ(cur_rec, 1);
    snapshot_at_key();
    headless_push_keys({KEY_SNAPSHOT, KEY_ESC});
    nav_search();
    EXPECT_EQ(snapshot_row(11).substr(8, 11), "Search for:");
    EXPECT_EQ(snapshot_row(11).substr(21, 6), "john  ");
    EXPECT_TRUE(snapshot_cursor);
    EXPECT_EQ(cur_rec, 1);
}

TEST_F(Navigate, SearchShowsSearchingWhileItScans)
{
    std::vector<const char*> names(600, "Somebody");
    names[0] = "Sysop";
    names[599] = "Last One";
    make_named(names);
    start();
    headless_type("last");
    headless_push_key(KEY_ENTER);
    snapshots.clear();
    snapshot_attrs.clear();
    // The handler runs at the dialog's key waits too; the snapshots that
    // count are those taken after the dialog closed.
    plat_set_break_handler(snapshot_handler);
    plat_raise_break();
    nav_search();
    plat_set_break_handler(nullptr);
    EXPECT_EQ(cur_rec, 599);
    EXPECT_EQ(std::count(snapshots.begin(), snapshots.end(), "Searching"), 2);
    EXPECT_EQ(headless_text(1, 36, 9), std::string(9, '\xCD'));
}

// ---------------------------------------------------------------------------
// Files of more records than 16-bit numbers name

// The SecLevel of the records that only a scan past record 65,534 would find,
// and of record 65,534 itself.
constexpr int BEYOND_LEVEL = 7;
constexpr int LAST_LEVEL = 5;

// Search for text, typed into the dialog.
void search_for(const char* text)
{
    headless_type(text);
    headless_push_key(KEY_ENTER);
    nav_search();
}

class NavigateBigFile : public Navigate {
protected:
    // USERS.BBS of `records` records, written sparse: all-zero records but
    // for Sysop at 0, "Last Reachable" at 65,534 and a "Needle" at 65,535 and
    // at the end, which no scan may reach.
    void make_big_bbs(int records = 70000)
    {
        make_bbs(1);
        std::ofstream out("USERS.BBS", std::ios::binary | std::ios::trunc);
        const auto put = [&out](int n, const char* name, int level) {
            UserRecord r = scenario_user(n);
            scenario_set_text(r, FLD_NAME, name);
            r.set_number(FLD_SEC_LEVEL - FLD_CREDIT, static_cast<std::uint16_t>(level));
            out.seekp(static_cast<std::streamoff>(n) * static_cast<std::streamoff>(USER_RECORD_SIZE));
            out.write(reinterpret_cast<const char*>(r.bytes), sizeof r.bytes);
        };
        put(0, "Sysop", 400);
        put(65534, "Last Reachable", LAST_LEVEL);
        for (int n : {65535, records - 1})
            if (n > 65534 && n < records)
                put(n, "Needle", BEYOND_LEVEL);
    }

    // Goes to record n the way Goto does.
    static void go_to(std::uint16_t n)
    {
        user_set_current(n);
        ASSERT_EQ(user_load(n), 0);
        rec_show();
    }
};

struct CapCase {
    int records;
    bool notice;
};

void PrintTo(const CapCase& c, std::ostream* os)
{
    *os << c.records << " records " << (c.notice ? "with" : "without") << " the notice";
}

class NavigateCapNotice : public NavigateBigFile, public ::testing::WithParamInterface<CapCase> { };

TEST_P(NavigateCapNotice, TheMainScreenSaysWhenRecordsCannotBeShown)
{
    make_big_bbs(GetParam().records);
    start();
    EXPECT_EQ(screen_has("Records past 65534 cannot be shown"), GetParam().notice) << screen_dump();
    EXPECT_TRUE(screen_has("[F1]=Help"));
}

INSTANTIATE_TEST_SUITE_P(Files, NavigateCapNotice,
    ::testing::Values(CapCase{65535, false}, CapCase{70000, true}), NameFromPrint{});

// A scan that would find its record only past 65,534, from the record it
// starts on.
struct BeyondCase {
    const char* what;
    std::uint16_t from;
    bool filtered; // by SecLevel = BEYOND_LEVEL
    void (*command)();
    const char* flag;
};

void PrintTo(const BeyondCase& c, std::ostream* os) { *os << c.what; }

class NavigateBeyond : public NavigateBigFile, public ::testing::WithParamInterface<BeyondCase> { };

TEST_P(NavigateBeyond, EndsAtRecord65534AndKeepsTheCurrentRecord)
{
    const BeyondCase& t = GetParam();
    make_big_bbs();
    start();
    go_to(t.from);
    const std::string name = work_rec.name;
    if (t.filtered)
        set_filter({sec_level(OP_EQUAL, BEYOND_LEVEL)});
    t.command();
    EXPECT_EQ(cur_rec, t.from);
    EXPECT_EQ(std::string(work_rec.name), name);
    EXPECT_EQ(headless_beeps(), 1);
    EXPECT_EQ(flag_item(), t.flag);
    EXPECT_EQ(recno(), t.from == 0 ? "00000" : "65534");
}

void search_needle() { search_for("needle"); }

INSTANTIATE_TEST_SUITE_P(Scans, NavigateBeyond,
    ::testing::Values(BeyondCase{"Search", 0, false, search_needle, "Eof"},
        BeyondCase{"FilteredSearch", 0, true, search_needle, "Eof"},
        BeyondCase{"FilteredNext", 0, true, nav_next, "Eof"},
        BeyondCase{"FilteredFirst", 0, true, nav_first, "Eof"},
        BeyondCase{"FilteredLast", 0, true, nav_last, "Bof"},
        BeyondCase{"NextFromTheLastNumber", 65534, false, nav_next, "Eof"},
        BeyondCase{"FilteredNextFromTheLastNumber", 65534, true, nav_next, "Eof"}),
    [](const ::testing::TestParamInfo<BeyondCase>& info) { return std::string(info.param.what); });

TEST_F(NavigateBigFile, ScansReachRecord65534)
{
    make_big_bbs();
    start();
    nav_last();
    EXPECT_EQ(cur_rec, 65534);
    nav_first();
    search_for("reachable");
    EXPECT_EQ(cur_rec, 65534);
    nav_first();
    set_filter({sec_level(OP_EQUAL, LAST_LEVEL)});
    nav_next();
    EXPECT_EQ(cur_rec, 65534);
    EXPECT_EQ(shown_name(), "Last Reachable");
    EXPECT_EQ(headless_beeps(), 0);
}

// Goto on a file that holds records past 65,534: a number that no record can
// have is refused in the dialog, with the range on the description line,
// instead of being cut to 16 bits (70000 went to record 4464, 99999 to
// 34463) or reaching record 65535.
struct GotoCase {
    const char* typed;
    bool accepted;
    std::uint16_t record; // where an accepted number goes
    const char* name;
};

void PrintTo(const GotoCase& c, std::ostream* os)
{
    *os << '"' << c.typed << '"' << (c.accepted ? " accepted" : " refused");
}

class NavigateGotoRange : public NavigateBigFile, public ::testing::WithParamInterface<GotoCase> { };

TEST_P(NavigateGotoRange, ANumberNoRecordCanHaveIsRefusedInTheDialog)
{
    const GotoCase c = GetParam();
    make_big_bbs();
    start();
    go_to(1);
    snapshot_at_key();
    snapshot_screen.clear();
    const std::string description = headless_row(MS_DESC_ROW);
    headless_type(c.typed);
    headless_push_keys({KEY_ENTER, KEY_SNAPSHOT, KEY_ESC});
    nav_goto();
    if (c.accepted) {
        EXPECT_EQ(headless_keys_left(), 2u) << "the dialog stayed open";
        EXPECT_EQ(cur_rec, c.record);
        EXPECT_EQ(shown_name(), c.name);
        EXPECT_EQ(headless_beeps(), 0);
        return;
    }
    ASSERT_FALSE(snapshot_screen.empty()) << "the dialog was closed";
    EXPECT_EQ(snapshot_row(MS_DESC_ROW), (std::string(NAV_GOTO_NOTICE) + std::string(80, ' ')).substr(0, 80));
    EXPECT_EQ(snapshot_row(11).substr(27, 20), "Enter record number:");
    EXPECT_EQ(snapshot_row(11).substr(48, 5), c.typed);
    EXPECT_EQ(headless_beeps(), 1);
    // Esc: the record, the number offered next time and the line stay.
    EXPECT_EQ(cur_rec, 1);
    EXPECT_STREQ(work_rec.name, "");
    EXPECT_EQ(std::string(nav_goto_text), "     ");
    EXPECT_EQ(flag_item(), BOX_LINE3);
    EXPECT_EQ(headless_row(MS_DESC_ROW), description);
    EXPECT_EQ(headless_keys_left(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Numbers, NavigateGotoRange,
    ::testing::Values(GotoCase{"65535", false, 0, ""}, GotoCase{"65536", false, 0, ""},
        GotoCase{"70000", false, 0, ""}, GotoCase{"99999", false, 0, ""}, GotoCase{"0", true, 0, "Sysop"},
        GotoCase{"65534", true, 65534, "Last Reachable"}),
    [](const ::testing::TestParamInfo<GotoCase>& info) {
        return std::string(info.param.accepted ? "Takes" : "Refuses") + "_" + info.param.typed;
    });

// ---------------------------------------------------------------------------
// Stopping a long scan

// The operator types Esc while the scan runs: the headless host takes one
// queued mouse movement each time the program looks at the input, so an Esc
// queued behind n movements is seen at the scan's n-th look, some hundreds
// of records into it.
void type_esc_after(int looks)
{
    for (int i = 0; i < looks; ++i)
        headless_mouse_to(12, 40);
    headless_push_key(KEY_ESC);
}

// A Ctrl-Break request that arrives in the middle of the scan: the disk read
// that it comes with fails once, and the error hook raises the request and
// has the read done again.
int break_during_read(int /*code*/, bool /*device*/, int /*drive*/)
{
    plat_raise_break();
    return PLAT_RETRY;
}

// A move over a 2,000-record file that has one record to find, far from
// where it starts.
struct StopCase {
    const char* what;
    std::uint16_t from;
    int target;
    void (*command)(); // with the filter SecLevel = 400 + target, or a search for the target
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.what; }

constexpr int STOP_FILE_RECORDS = 2000;

void search_user_1999() { search_for("User 1999"); }

class NavigateStop : public Navigate, public ::testing::WithParamInterface<StopCase> {
protected:
    void SetUp() override
    {
        Navigate::SetUp();
        make_bbs(STOP_FILE_RECORDS);
        start();
        user_set_current(GetParam().from);
        ASSERT_EQ(user_load(cur_rec), 0);
        rec_show();
        if (GetParam().command != search_user_1999)
            set_filter({sec_level(OP_EQUAL, 400 + GetParam().target)});
        start_name = work_rec.name;
        app_status_refresh();
        start_screen = screen_dump();
    }

    // The scripted keys of the search dialog come first.
    static void run_with(void (*arrival)())
    {
        const StopCase& t = GetParam();
        if (t.command == search_user_1999) {
            headless_type("User 1999");
            headless_push_key(KEY_ENTER);
            arrival();
            nav_search();
        } else {
            arrival();
            t.command();
        }
    }

    std::string start_name;
    std::string start_screen;
};

TEST_P(NavigateStop, EscStopsTheScanAndKeepsTheRecordOnScreen)
{
    const StopCase& t = GetParam();
    run_with([] { type_esc_after(2); });
    EXPECT_EQ(cur_rec, t.from);
    EXPECT_EQ(std::string(work_rec.name), start_name);
    EXPECT_EQ(scenario_text(user_rec, FLD_NAME), start_name);
    EXPECT_EQ(headless_keys_left(), 0u) << "the Esc was taken";
    EXPECT_EQ(headless_beeps(), 0) << "a stop is no refusal";
    app_status_refresh();
    EXPECT_EQ(screen_dump(), start_screen);

    // An Esc that comes after the scan is over does not stop it.
    run_with([] { type_esc_after(STOP_FILE_RECORDS); });
    EXPECT_EQ(cur_rec, t.target);
    EXPECT_GT(headless_keys_left(), 0u);
}

TEST_P(NavigateStop, CtrlBreakArrivingMidScanEndsTheProgramInOrder)
{
    const std::vector<std::uint8_t> before = read_file("USERS.BBS");
    user_forget_cache();
    plat_set_critical_handler(break_during_read);
    plat_file_inject_fault(PlatFileOp::read, 2, EIO);
    int code = -1;
    try {
        run_with([] {});
        ADD_FAILURE() << "the scan ran to its end";
    } catch (const PlatExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 0) << "the orderly exit";
    EXPECT_FALSE(user_file.is_open());
    EXPECT_EQ(read_file("USERS.BBS"), before);
}

INSTANTIATE_TEST_SUITE_P(Commands, NavigateStop,
    ::testing::Values(StopCase{"FilteredNext", 0, 1999, nav_next},
        StopCase{"FilteredPrevious", 1999, 0, nav_previous}, StopCase{"FilteredFirst", 1000, 1999, nav_first},
        StopCase{"FilteredLast", 1000, 0, nav_last}, StopCase{"Search", 0, 1999, search_user_1999}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.what); });

} // namespace

namespace {

// A filtered scan as the records were first read: every record passed read
// into the UserRecord buffer with user_read and tested there, and the
// current record read again when none passes.
std::uint16_t plain_find(std::uint16_t s, int step, void (*set_flag)(std::uint16_t))
{
    for (auto n = static_cast<std::uint16_t>(s + step);; n = static_cast<std::uint16_t>(n + step)) {
        if (user_read(n) != 0) {
            user_load(cur_rec);
            set_flag(1);
            return cur_rec;
        }
        if (crit_match_record(crit_filter)) {
            rec_unpack();
            return n;
        }
    }
}

// What a scan leaves that the rest of the program reads.
struct ScanState {
    std::uint16_t found;
    std::vector<std::uint8_t> user;
    std::vector<std::uint8_t> work;
    std::uint16_t eof, bof;
    bool operator==(const ScanState&) const = default;
};

ScanState scan_state(std::uint16_t found)
{
    const auto* work = reinterpret_cast<const std::uint8_t*>(&work_rec);
    return ScanState{found, std::vector<std::uint8_t>(user_rec.bytes, user_rec.bytes + USER_RECORD_SIZE),
        std::vector<std::uint8_t>(work, work + sizeof work_rec), at_eof, at_bof};
}

} // namespace

// The scans test the records they pass where the read-ahead holds them and
// read only the one they end on: from any record, in both directions, over
// the read-ahead's blocks, they must end with the same record and the same
// buffers and flags as a scan that read every record.
TEST_F(Navigate, AFilteredScanEndsAsOneThatReadEveryRecord)
{
    constexpr int kUsers = 1300; // two blocks of the read-ahead and a part
    make_bbs(kUsers);
    start();
    std::mt19937 random(1213);
    std::uniform_int_distribution<int> record(0, kUsers - 1);
    for (int round = 0; round < 300; ++round) {
        const auto from = static_cast<std::uint16_t>(record(random));
        // The generated users' SecLevel is 400 + their number: one user, or
        // none, passes.
        const int target = round % 5 == 0 ? kUsers + 10 : record(random);
        set_filter({sec_level(OP_EQUAL, 400 + target)});
        const bool forward = round % 2 == 0;
        ScanState states[2];
        for (int way = 0; way < 2; ++way) {
            user_forget_cache();
            user_set_current(from);
            user_load(from);
            user_set_eof(0);
            user_set_bof(0);
            std::uint16_t found = 0;
            if (way == 0)
                found = forward ? nav_find_forward(from) : nav_find_backward(from);
            else
                found = plain_find(from, forward ? 1 : -1, forward ? user_set_eof : user_set_bof);
            states[way] = scan_state(found);
        }
        ASSERT_TRUE(states[0] == states[1])
            << "from " << from << " to " << target << (forward ? " forward" : " backward") << ": found "
            << states[0].found << " against " << states[1].found;
    }
    crit_free_list(&crit_filter);
}
