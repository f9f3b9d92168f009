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
    const Bytes added = pattern(USER_RECORD_SIZE, 9);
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
