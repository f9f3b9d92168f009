// An Add cut short at any moment, as a program killed there leaves it: the
// journal written before either file, and the start that takes the Add back
// out of both files, or leaves them alone when they do not fit the journal.
#include "app/settings/config.h"
#include "core/addjournal.h"
#include "core/record.h"
#include "core/userfile.h"
#include "platform/files.h"
#include "platform/filetest/filetest.h"
#include "platform/platform.h"
#include "tests/testfiles.h"
#include "tests/testnames.h"
#include "tests/teststate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace {

// Stands for the program dying where the disk gave trouble: nothing after
// it runs, no undo, no exit handler.
struct Killed { };
int kill_here(int, bool, int) { throw Killed{}; }

Bytes users_of(int count, std::uint8_t seed)
{
    Bytes b = pattern(static_cast<std::size_t>(count) * USER_RECORD_SIZE, seed);
    for (int n = 0; n < count; ++n)
        b[static_cast<std::size_t>(n) * USER_RECORD_SIZE] = 5; // a Name of five characters
    return b;
}

Bytes config(bool flag)
{
    Bytes c(CONFIG_BBS_SIZE, 0);
    c[CONFIG_LASTREAD_FLAG] = flag ? 1 : 0;
    return c;
}

class AddJournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_module_state();
        cfg.backups = 0;
    }
    void TearDown() override { reset_module_state(); }

    // Three users; LASTREAD.BBS with `lastread` records (3 in step, 5 longer
    // than the user file, 1 shorter).
    void make(int lastread)
    {
        users = users_of(3, 1);
        this->lastread = pattern(static_cast<std::size_t>(lastread) * LASTREAD_RECORD_SIZE, 2);
        write_file("USERS.BBS", users);
        write_file("LASTREAD.BBS", this->lastread);
        write_file("CONFIG.BBS", config(true));
    }

    // Runs Add's save of a fourth user and kills the program at the nth
    // operation of kind op; then the program is gone, as after kill -9.
    void add_killed_at(PlatFileOp op, int nth)
    {
        user_open();
        rec_set_field(FLD_NAME, "Ada");
        plat_set_critical_handler(kill_here);
        plat_file_inject_fault(op, nth, EIO);
        bool killed = false;
        try {
            user_append();
        } catch (const Killed&) {
            killed = true;
        }
        ASSERT_TRUE(killed) << "the Add ended before the operation that kills it";
        plat_file_clear_faults();
        plat_set_critical_handler(nullptr);
        reset_module_state(); // a program start: nothing of the Add is carried out
    }

    void expect_as_before()
    {
        EXPECT_EQ(read_file("USERS.BBS"), users);
        EXPECT_EQ(read_file("LASTREAD.BBS"), lastread);
    }

    Bytes users;
    Bytes lastread;
    TempDir dir{"addjournal"};
};

struct KillPoint {
    const char* what;
    PlatFileOp op;
    int nth;
    int lastread_records;
    bool journal; // the journal was in place when the program died
};

void PrintTo(const KillPoint& k, std::ostream* os) { *os << k.what; }

class AddKilled : public AddJournalTest, public ::testing::WithParamInterface<KillPoint> { };

TEST_P(AddKilled, IsTakenBackOutOfBothFilesAtTheNextStart)
{
    const KillPoint k = GetParam();
    make(k.lastread_records);
    add_killed_at(k.op, k.nth);
    EXPECT_EQ(std::filesystem::exists(ADD_JOURNAL), k.journal);

    EXPECT_EQ(add_journal_recover(), k.journal ? AddRecovery::taken_back : AddRecovery::none);
    expect_as_before();
    EXPECT_FALSE(std::filesystem::exists(ADD_JOURNAL));
    EXPECT_FALSE(std::filesystem::exists(ADD_JOURNAL_NEW));

    // The files are in step again: the next Add goes through.
    user_open();
    rec_set_field(FLD_NAME, "Bea");
    EXPECT_EQ(user_append(), AddResult::added);
    EXPECT_EQ(std::filesystem::file_size("USERS.BBS"), 4 * USER_RECORD_SIZE);
}

// The Add's writes are the journal's, the user record's and the last-read
// record's; then LASTREAD.BBS and USERS.BBS are synced (the second and third
// sync: the first puts the journal on the disk) before the journal goes. A file in step, one longer than the
// user file (the record at the new user's place is overwritten, and put back) and one shorter.
INSTANTIATE_TEST_SUITE_P(EveryWrite, AddKilled,
    ::testing::Values(KillPoint{"JournalWrite", PlatFileOp::write, 1, 3, false},
        KillPoint{"UserWrite", PlatFileOp::write, 2, 3, true},
        KillPoint{"LastReadWrite", PlatFileOp::write, 3, 3, true},
        KillPoint{"LastReadSync", PlatFileOp::sync, 2, 3, true},
        KillPoint{"UserSync", PlatFileOp::sync, 3, 3, true},
        KillPoint{"LongerLastReadWrite", PlatFileOp::write, 3, 5, true},
        KillPoint{"LongerUserSync", PlatFileOp::sync, 3, 5, true},
        KillPoint{"ShorterUserSync", PlatFileOp::sync, 3, 1, true}),
    NameFromPrint{});

// The record Add's save of "Ada" writes (the WorkRecord packed into an
// empty image), as the journal names it.
Bytes ada_record()
{
    rec_set_field(FLD_NAME, "Ada");
    rec_pack();
    const Bytes b(user_rec.bytes, user_rec.bytes + USER_RECORD_SIZE);
    reset_module_state();
    return b;
}

// What a kill in the middle of a write leaves, made by hand over the journal
// of an Add killed before its user record: torn records at either end, or
// the whole Add done but the journal not yet gone.
struct Leftover {
    const char* what;
    std::size_t user_bytes; // of the new user's record at the end of USERS.BBS
    std::size_t lastread_bytes; // of its last-read record at the end of LASTREAD.BBS
};

void PrintTo(const Leftover& l, std::ostream* os) { *os << l.what; }

class AddTorn : public AddJournalTest, public ::testing::WithParamInterface<Leftover> { };

TEST_P(AddTorn, LeavesNoPartialRecord)
{
    const Leftover l = GetParam();
    make(3);
    add_killed_at(PlatFileOp::write, 2);
    Bytes u = users;
    const Bytes added = ada_record();
    u.insert(u.end(), added.begin(), added.begin() + static_cast<std::ptrdiff_t>(l.user_bytes));
    write_file("USERS.BBS", u);
    Bytes r = lastread;
    r.insert(r.end(), l.lastread_bytes, 0);
    write_file("LASTREAD.BBS", r);

    EXPECT_EQ(add_journal_recover(), AddRecovery::taken_back);
    expect_as_before();
    EXPECT_FALSE(std::filesystem::exists(ADD_JOURNAL));
}

INSTANTIATE_TEST_SUITE_P(Leftovers, AddTorn,
    ::testing::Values(Leftover{"UserTorn", 80, 0}, Leftover{"UserWhole", USER_RECORD_SIZE, 0},
        Leftover{"LastReadTorn", USER_RECORD_SIZE, 80},
        Leftover{"BothWhole", USER_RECORD_SIZE, LASTREAD_RECORD_SIZE}),
    NameFromPrint{});

// After the program died, a board appended users of its own under its
// locks: what follows the old end is not the Add's, and taking "the Add"
// back would remove the board's user. Nothing is touched, the journal
// stays, and the start names the file that does not fit.
struct Appended {
    const char* what;
    bool ours_first; // the Add's own record was written before it died
    bool lastread_nonzero; // the board's last-read record holds something
    const char* why;
};

void PrintTo(const Appended& a, std::ostream* os) { *os << a.what; }

class AddThenBoard : public AddJournalTest, public ::testing::WithParamInterface<Appended> { };

TEST_P(AddThenBoard, KeepsTheBoardsUser)
{
    const Appended a = GetParam();
    make(3);
    add_killed_at(PlatFileOp::write, a.ours_first ? 3 : 2);
    Bytes caller = users_of(1, 40);
    Bytes u = read_file("USERS.BBS");
    u.insert(u.end(), caller.begin(), caller.end());
    write_file("USERS.BBS", u);
    Bytes r = read_file("LASTREAD.BBS");
    r.resize(u.size() / USER_RECORD_SIZE * LASTREAD_RECORD_SIZE, 0);
    if (a.lastread_nonzero)
        r[r.size() - 1] = 7;
    write_file("LASTREAD.BBS", r);
    const Bytes journal = read_file(ADD_JOURNAL);

    std::string why;
    EXPECT_EQ(add_journal_recover(&why), AddRecovery::left_alone);
    EXPECT_EQ(why, a.why);
    EXPECT_EQ(read_file("USERS.BBS"), u) << "New Caller is kept";
    EXPECT_EQ(read_file("LASTREAD.BBS"), r);
    EXPECT_EQ(read_file(ADD_JOURNAL), journal);
}

INSTANTIATE_TEST_SUITE_P(Boards, AddThenBoard,
    ::testing::Values(Appended{"InsteadOfTheAdd", false, false,
                          "USERS.BBS: record 3 is not the Add's (another program added it)"},
        Appended{
            "AfterTheAdd", true, false, "USERS.BBS: holds more records past its old end than the Add wrote"}),
    NameFromPrint{});

// The Add's record whole, and a last-read record at its place that holds
// what the Add never writes (the new user logged on at the board).
TEST_F(AddJournalTest, ALastReadRecordTheAddDidNotWriteTouchesNothing)
{
    make(3);
    add_killed_at(PlatFileOp::sync, 2); // both records written, LASTREAD.BBS's sync
    Bytes r = read_file("LASTREAD.BBS");
    ASSERT_EQ(r.size(), 4 * LASTREAD_RECORD_SIZE);
    r[3 * LASTREAD_RECORD_SIZE + 10] = 1;
    write_file("LASTREAD.BBS", r);
    const Bytes u = read_file("USERS.BBS");
    std::string why;
    EXPECT_EQ(add_journal_recover(&why), AddRecovery::left_alone);
    EXPECT_EQ(why, "LASTREAD.BBS: the record at byte 1200 is not the Add's");
    EXPECT_EQ(read_file("USERS.BBS"), u);
    EXPECT_EQ(read_file("LASTREAD.BBS"), r);
}

// A journal the ZOLT before this one wrote ("ZOLTADD1": no sum of its
// record). With nothing past USERS.BBS's old end it is acted on as before;
// a record there cannot be told from a board's, and is left alone.
TEST_F(AddJournalTest, AJournalOfTheFirstFormIsActedOnOnlyWhereNothingWasAppended)
{
    for (const bool appended : {false, true}) {
        make(3);
        Bytes j(438, 0);
        const char magic[] = "ZOLTADD1";
        std::copy(magic, magic + 8, j.begin());
        const auto put64 = [&j](std::size_t at, std::uint64_t v) {
            for (int i = 0; i < 8; ++i)
                j[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        put64(8, users.size());
        j[16] = 1;
        put64(17, lastread.size());
        put64(25, 3 * LASTREAD_RECORD_SIZE);
        std::uint32_t h = 2166136261u;
        for (std::size_t i = 0; i < 434; ++i)
            h = (h ^ j[i]) * 16777619u;
        for (int i = 0; i < 4; ++i)
            j[434 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(h >> (8 * i));
        write_file(ADD_JOURNAL, j);
        Bytes u = users;
        if (appended)
            u.insert(u.end(), USER_RECORD_SIZE, 9);
        write_file("USERS.BBS", u);
        Bytes r = lastread;
        r.resize(r.size() + LASTREAD_RECORD_SIZE, 0);
        write_file("LASTREAD.BBS", r);

        std::string why;
        if (!appended) {
            EXPECT_EQ(add_journal_recover(&why), AddRecovery::taken_back);
            expect_as_before();
            EXPECT_FALSE(std::filesystem::exists(ADD_JOURNAL));
        } else {
            EXPECT_EQ(add_journal_recover(&why), AddRecovery::left_alone);
            EXPECT_EQ(why, "USERS.BBS: record 3 may be another program's (an older journal)");
            EXPECT_EQ(read_file("USERS.BBS"), u);
            EXPECT_TRUE(std::filesystem::exists(ADD_JOURNAL));
            std::filesystem::remove(ADD_JOURNAL);
        }
    }
}

// A journal under a second name of a file elsewhere, or behind a symbolic
// link, is nobody's journal: not read, not removed.
TEST_F(AddJournalTest, AJournalWithASecondNameIsLeftAlone)
{
    for (const bool symlink : {false, true}) {
        make(3);
        add_killed_at(PlatFileOp::write, 2);
        std::filesystem::rename(ADD_JOURNAL, "elsewhere");
        if (symlink)
            std::filesystem::create_symlink("elsewhere", ADD_JOURNAL);
        else
            std::filesystem::create_hard_link("elsewhere", ADD_JOURNAL);
        std::string why;
        EXPECT_EQ(add_journal_recover(&why), AddRecovery::left_alone);
        EXPECT_EQ(why, "ZOLTADD.$$$: a link or a second name of another file, not a journal");
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(ADD_JOURNAL)));
        std::filesystem::remove(ADD_JOURNAL);
        std::filesystem::remove("elsewhere");
    }
}

// A look at the journal, or a read of the files, that fails: never taken
// for "no journal" or for files that fit. Nothing is touched, the journal
// stays, and the start after takes the Add back.
TEST_F(AddJournalTest, ALookOrReadThatFailsIsNoAnswer)
{
    struct Case {
        PlatFileOp op;
        int nth;
        const char* why;
    };
    const Case cases[] = {
        {PlatFileOp::stat, 1, "ZOLTADD.$$$: cannot be looked at: Input/output error"},
        {PlatFileOp::open, 2, "ZOLTADD.$$$: cannot be opened: Input/output error"},
        {PlatFileOp::read, 2, "USERS.BBS: cannot be read: Input/output error"},
        {PlatFileOp::read, 3, "LASTREAD.BBS: cannot be read: Input/output error"},
    };
    for (const Case& c : cases) {
        make(3);
        add_killed_at(PlatFileOp::sync, 2); // both records written
        const Bytes u = read_file("USERS.BBS"), r = read_file("LASTREAD.BBS");
        plat_file_inject_fault(c.op, c.nth, EIO);
        std::string why;
        EXPECT_EQ(add_journal_recover(&why), AddRecovery::failed) << c.why;
        plat_file_clear_faults();
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(read_file("USERS.BBS"), u) << c.why;
        EXPECT_EQ(read_file("LASTREAD.BBS"), r) << c.why;
        EXPECT_TRUE(std::filesystem::exists(ADD_JOURNAL)) << c.why;
        EXPECT_EQ(add_journal_recover(), AddRecovery::taken_back) << c.why;
        expect_as_before();
    }
}

// A run of users under one journal (an import): killed at every write and
// sync, or torn inside its second record, the start takes all of them back.
TEST_F(AddJournalTest, ARunKilledAnywhereIsTakenBackWhole)
{
    std::vector<UserRecord> run(3);
    for (std::size_t i = 0; i < run.size(); ++i) {
        const Bytes b = users_of(1, static_cast<std::uint8_t>(20 + i));
        std::copy(b.begin(), b.end(), run[i].bytes);
    }
    for (const PlatFileOp op : {PlatFileOp::write, PlatFileOp::sync}) {
        for (int nth = 1;; ++nth) {
            make(5); // LASTREAD.BBS longer: the run overwrites two records, and they come back
            user_open();
            plat_set_critical_handler(kill_here);
            plat_file_inject_fault(op, nth, EIO);
            bool killed = false;
            try {
                std::uint16_t first = 0;
                EXPECT_EQ(user_append_records(run.data(), run.size(), &first), AddResult::added);
            } catch (const Killed&) {
                killed = true;
            }
            plat_file_clear_faults();
            plat_set_critical_handler(nullptr);
            reset_module_state();
            if (!killed) {
                EXPECT_EQ(std::filesystem::file_size("USERS.BBS"), 6 * USER_RECORD_SIZE);
                EXPECT_EQ(std::filesystem::file_size("LASTREAD.BBS"), 6 * LASTREAD_RECORD_SIZE);
                EXPECT_FALSE(std::filesystem::exists(ADD_JOURNAL));
                break;
            }
            const AddRecovery r = add_journal_recover();
            EXPECT_TRUE(r == AddRecovery::taken_back || r == AddRecovery::none) << nth;
            expect_as_before();
            EXPECT_FALSE(std::filesystem::exists(ADD_JOURNAL)) << nth;
        }
    }
    // Torn inside the second record: the first is proven, the piece is the
    // write cut short.
    make(3);
    add_killed_at(PlatFileOp::write, 2);
    std::filesystem::remove(ADD_JOURNAL);
    user_open();
    plat_set_critical_handler(kill_here);
    plat_file_inject_fault(PlatFileOp::write, 2, EIO);
    EXPECT_THROW(user_append_records(run.data(), run.size(), nullptr), Killed);
    plat_file_clear_faults();
    plat_set_critical_handler(nullptr);
    reset_module_state();
    Bytes u = users;
    u.insert(u.end(), run[0].bytes, run[0].bytes + USER_RECORD_SIZE);
    u.insert(u.end(), run[1].bytes, run[1].bytes + 60);
    write_file("USERS.BBS", u);
    EXPECT_EQ(add_journal_recover(), AddRecovery::taken_back);
    expect_as_before();
}

// A journal that is damaged, or files that something else changed since the
// Add (a BBS that added users of its own, a LASTREAD.BBS gone): the start
// touches nothing, keeps the journal for the operator, and says so.
TEST_F(AddJournalTest, AJournalThatDoesNotFitTheFilesTouchesNothing)
{
    struct Case {
        const char* what;
        void (*spoil)(Bytes& users, Bytes& lastread);
        bool lastread_missing;
    };
    const Case cases[] = {
        {"damaged journal", nullptr, false},
        {"two more users", [](Bytes& u, Bytes&) { u.resize(u.size() + 2 * USER_RECORD_SIZE, 7); }, false},
        {"users fewer than before", [](Bytes& u, Bytes&) { u.resize(u.size() - USER_RECORD_SIZE); }, false},
        {"two more last-read records",
            [](Bytes&, Bytes& r) { r.resize(r.size() + 2 * LASTREAD_RECORD_SIZE); }, false},
        {"no LASTREAD.BBS", nullptr, true},
    };
    for (const Case& c : cases) {
        make(3);
        add_killed_at(PlatFileOp::write, 2);
        Bytes u = users, r = lastread;
        if (c.spoil)
            c.spoil(u, r);
        write_file("USERS.BBS", u);
        write_file("LASTREAD.BBS", r);
        if (c.lastread_missing)
            std::filesystem::remove("LASTREAD.BBS");
        if (!c.spoil && !c.lastread_missing) {
            Bytes j = read_file(ADD_JOURNAL);
            j[10] ^= 0x01;
            write_file(ADD_JOURNAL, j);
        }
        const Bytes journal = read_file(ADD_JOURNAL);

        EXPECT_EQ(add_journal_recover(), AddRecovery::left_alone) << c.what;
        EXPECT_EQ(read_file("USERS.BBS"), u) << c.what;
        if (!c.lastread_missing) {
            EXPECT_EQ(read_file("LASTREAD.BBS"), r) << c.what;
        }
        EXPECT_EQ(read_file(ADD_JOURNAL), journal) << c.what;
        std::filesystem::remove(ADD_JOURNAL);
    }
}

TEST_F(AddJournalTest, WithoutLastReadRecordsOnlyUsersBbsIsTakenBack)
{
    users = users_of(2, 3);
    write_file("USERS.BBS", users);
    write_file("CONFIG.BBS", config(false));
    user_open();
    rec_set_field(FLD_NAME, "Ada");
    plat_set_critical_handler(kill_here);
    plat_file_inject_fault(PlatFileOp::sync, 2, EIO); // the journal's sync is the first
    EXPECT_THROW(user_append(), Killed);
    plat_file_clear_faults();
    plat_set_critical_handler(nullptr);
    reset_module_state();
    EXPECT_EQ(std::filesystem::file_size("USERS.BBS"), 3 * USER_RECORD_SIZE);

    EXPECT_EQ(add_journal_recover(), AddRecovery::taken_back);
    EXPECT_EQ(read_file("USERS.BBS"), users);
    EXPECT_FALSE(std::filesystem::exists("LASTREAD.BBS"));
}

TEST_F(AddJournalTest, ACompletedAddLeavesNoJournal)
{
    make(3);
    user_open();
    rec_set_field(FLD_NAME, "Ada");
    ASSERT_EQ(user_append(), AddResult::added);
    EXPECT_FALSE(std::filesystem::exists(ADD_JOURNAL));
    EXPECT_FALSE(std::filesystem::exists(ADD_JOURNAL_NEW));
    EXPECT_EQ(add_journal_recover(), AddRecovery::none);
    EXPECT_EQ(std::filesystem::file_size("USERS.BBS"), 4 * USER_RECORD_SIZE);
    EXPECT_EQ(std::filesystem::file_size("LASTREAD.BBS"), 4 * LASTREAD_RECORD_SIZE);
}

} // namespace

namespace {

// A journal beside an Add under way in another ZOLT, which holds a lock on
// the end of USERS.BBS while it writes: a start meanwhile must not take that
// Add back.
TEST_F(AddJournalTest, AStartWhileAnotherProgramHoldsUsersLeavesItsJournalAlone)
{
    make(3);
    add_killed_at(PlatFileOp::write, 3); // the journal and the user record written
    const Bytes users_now = read_file("USERS.BBS");
    const Bytes lastread_now = read_file("LASTREAD.BBS");
    const Bytes journal = read_file(ADD_JOURNAL);
    {
        LockHolder other("USERS.BBS", static_cast<off_t>(users.size()), 0, true);
        ASSERT_TRUE(other.ok());
        EXPECT_EQ(add_journal_recover(), AddRecovery::busy);
        EXPECT_EQ(read_file("USERS.BBS"), users_now);
        EXPECT_EQ(read_file("LASTREAD.BBS"), lastread_now);
        EXPECT_EQ(read_file(ADD_JOURNAL), journal);
    }
    // Once it lets go, the journal is a leftover like any other.
    EXPECT_EQ(add_journal_recover(), AddRecovery::taken_back);
    expect_as_before();
}

} // namespace
