// The group commands and the pack beside a running board: a board simulator
// that takes its turns between the program's reads (plat_file_on_read),
// writing users' counters, appending users to both files, with or without
// honouring the locks, over many seeded interleavings. Whatever the board
// wrote must be there afterwards, the files parallel, and no record written
// from an image older than the board's last write.
#include "app/group/delete.h"
#include "app/group/pack.h"
#include "app/group/update.h"
#include "app/group/walk.h"
#include "app/mainscreen.h"
#include "app/reload.h"
#include "app/settings/config.h"
#include "core/userfile.h"
#include "platform/files.h"
#include "platform/filetest/filetest.h"
#include "tests/group_scenario.h"
#include "tests/testfiles.h"
#include "tests/testnames.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int SEC_LEVEL = FLD_SEC_LEVEL - FLD_CREDIT;
// Where the board keeps its counter of each user: four of the bytes
// 150-157 of the user record, which no command of ZOLT changes, and the
// first four bytes of the user's last-read record.
constexpr std::size_t COUNTER_AT = UR_RESERVED;

std::uint32_t counter_of(const std::uint8_t* at)
{
    std::uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

std::string name_of(const std::uint8_t* rec)
{
    const std::size_t len = std::min<std::size_t>(rec[UR_NAME], 35);
    return std::string(reinterpret_cast<const char*>(rec + UR_NAME + 1), len);
}

off_t size_of(const char* name)
{
    struct stat st;
    return stat(name, &st) == 0 ? st.st_size : -1;
}

// The board: at each of its turns, by a seeded plan, it writes a user's
// counter into both files or appends a user to both, through system calls
// of its own. A board that honours the locks first asks whether it could
// lock the bytes it would write (from another process, as a board would);
// while it could not, it keeps the write for later, when it can.
class Board {
public:
    // It acts at one turn in `every` on average.
    Board(unsigned seed, bool honours_locks, bool appends, int every)
        : rng_(seed)
        , honours_(honours_locks)
        , appends_(appends)
        , every_(every)
    {
    }

    void turn()
    {
        ++turns_;
        if (!active_ || std::uniform_int_distribution<int>(1, every_)(rng_) != 1)
            return;
        const off_t users = size_of("USERS.BBS");
        const auto count = static_cast<std::uint32_t>(users / static_cast<off_t>(USER_RECORD_SIZE));
        if (count == 0)
            return;
        Pending w;
        w.append = appends_ && std::uniform_int_distribution<int>(0, 3)(rng_) == 0;
        w.record = std::uniform_int_distribution<std::uint32_t>(0, count - 1)(rng_);
        w.value = ++value_;
        if (honours_ && !could_lock(w)) {
            ++waited_;
            later_.push_back(w);
            return;
        }
        apply(w);
    }

    // The writes the board kept while ZOLT held its locks, made now.
    void catch_up()
    {
        for (const Pending& w : later_)
            apply(w);
        later_.clear();
    }

    void stop() { active_ = false; }

    // The last counter written for each user, by name; the users appended.
    const std::map<std::string, std::uint32_t>& last() const { return last_; }
    const std::vector<std::string>& appended() const { return appended_; }
    int writes() const { return writes_; }
    int waited() const { return waited_; }

private:
    struct Pending {
        bool append = false;
        std::uint32_t record = 0;
        std::uint32_t value = 0;
    };

    bool could_lock(const Pending& w) const
    {
        if (w.append)
            return lockable_from_elsewhere("USERS.BBS", 0, 0)
                && lockable_from_elsewhere("LASTREAD.BBS", 0, 0);
        return lockable_from_elsewhere("USERS.BBS", static_cast<off_t>(w.record * USER_RECORD_SIZE),
                   static_cast<off_t>(USER_RECORD_SIZE))
            && lockable_from_elsewhere("LASTREAD.BBS", static_cast<off_t>(w.record * LASTREAD_RECORD_SIZE),
                static_cast<off_t>(LASTREAD_RECORD_SIZE));
    }

    void apply(const Pending& w)
    {
        const int users = open("USERS.BBS", O_RDWR);
        const int lastread = open("LASTREAD.BBS", O_RDWR);
        ASSERT_GE(users, 0);
        ASSERT_GE(lastread, 0);
        if (w.append) {
            // A new user at the end of both files, each its own record.
            const off_t end = size_of("USERS.BBS") / static_cast<off_t>(USER_RECORD_SIZE);
            UserRecord rec = scenario_user(1000 + static_cast<int>(w.value));
            const std::string name = "Board " + std::to_string(w.value);
            scenario_set_text(rec, FLD_NAME, name);
            std::memcpy(rec.bytes + COUNTER_AT, &w.value, 4);
            std::uint8_t lr[LASTREAD_RECORD_SIZE] = {};
            std::memcpy(lr, &w.value, 4);
            ASSERT_EQ(pwrite(users, rec.bytes, USER_RECORD_SIZE, end * static_cast<off_t>(USER_RECORD_SIZE)),
                static_cast<ssize_t>(USER_RECORD_SIZE));
            ASSERT_EQ(
                pwrite(lastread, lr, LASTREAD_RECORD_SIZE, end * static_cast<off_t>(LASTREAD_RECORD_SIZE)),
                static_cast<ssize_t>(LASTREAD_RECORD_SIZE));
            appended_.push_back(name);
            last_[name] = w.value;
        } else {
            std::uint8_t rec[USER_RECORD_SIZE];
            const off_t at = static_cast<off_t>(w.record) * static_cast<off_t>(USER_RECORD_SIZE);
            if (pread(users, rec, USER_RECORD_SIZE, at) == static_cast<ssize_t>(USER_RECORD_SIZE)) {
                ASSERT_EQ(pwrite(users, &w.value, 4, at + static_cast<off_t>(COUNTER_AT)), 4);
                ASSERT_EQ(
                    pwrite(lastread, &w.value, 4, static_cast<off_t>(w.record) * LASTREAD_RECORD_SIZE), 4);
                last_[name_of(rec)] = w.value;
            }
        }
        ++writes_;
        close(users);
        close(lastread);
    }

    std::mt19937 rng_;
    bool honours_;
    bool appends_;
    int every_;
    bool active_ = true;
    int turns_ = 0;
    int writes_ = 0;
    int waited_ = 0;
    std::uint32_t value_ = 0;
    std::vector<Pending> later_;
    std::map<std::string, std::uint32_t> last_;
    std::vector<std::string> appended_;
};

Board* board = nullptr;
void board_turn()
{
    if (board)
        board->turn();
}

enum class Command { update, remove, pack };

struct LiveCase {
    const char* name;
    Command command;
    bool honours_locks;
    unsigned seeds; // interleavings tried, seeds 1 to seeds
};
void PrintTo(const LiveCase& c, std::ostream* os) { *os << c.name; }

const LiveCase live_cases[] = {
    {"UpdateBesideABoardWithoutLocks", Command::update, false, 12},
    {"UpdateBesideABoardThatLocks", Command::update, true, 4},
    {"DeleteBesideABoardWithoutLocks", Command::remove, false, 12},
    {"DeleteBesideABoardThatLocks", Command::remove, true, 4},
    {"PackBesideABoardWithoutLocks", Command::pack, false, 12},
    {"PackBesideABoardThatLocks", Command::pack, true, 4},
};

class LiveBoard : public GroupTest, public ::testing::WithParamInterface<LiveCase> {
protected:
    void TearDown() override
    {
        plat_file_on_read(nullptr);
        board = nullptr;
        GroupTest::TearDown();
    }

    // Every user of USERS.BBS by name: its record and its last-read record.
    struct Seen {
        std::vector<std::string> names;
        std::map<std::string, std::pair<Bytes, Bytes>> users;
    };
    Seen look() const
    {
        Seen s;
        const Bytes users = read_file("USERS.BBS");
        const Bytes lastread = read_file("LASTREAD.BBS");
        EXPECT_EQ(users.size() % USER_RECORD_SIZE, 0u);
        EXPECT_EQ(users.size() / USER_RECORD_SIZE, lastread.size() / LASTREAD_RECORD_SIZE) << "out of step";
        for (std::size_t i = 0; (i + 1) * USER_RECORD_SIZE <= users.size(); ++i) {
            const std::uint8_t* rec = users.data() + i * USER_RECORD_SIZE;
            const std::string name = name_of(rec);
            Bytes lr;
            if ((i + 1) * LASTREAD_RECORD_SIZE <= lastread.size())
                lr.assign(lastread.begin() + static_cast<std::ptrdiff_t>(i * LASTREAD_RECORD_SIZE),
                    lastread.begin() + static_cast<std::ptrdiff_t>((i + 1) * LASTREAD_RECORD_SIZE));
            s.names.push_back(name);
            s.users[name] = {Bytes(rec, rec + USER_RECORD_SIZE), lr};
        }
        return s;
    }
};

TEST_P(LiveBoard, NoWriteOfTheBoardIsLostAndTheFilesStayParallel)
{
    const LiveCase& c = GetParam();
    int completed = 0;
    int waited = 0;
    int writes = 0;
    for (unsigned seed = 1; seed <= c.seeds; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        reset_program();
        constexpr int USERS = 700; // three blocks of the walk and the pack
        std::vector<int> deleted;
        for (int n = 3; n < USERS; n += 7)
            deleted.push_back(n);
        begin(scenario_users(USERS, 7, 3));
        cfg.backups = seed % 2;
        const Seen before = look();
        // A pack reads each file whole twice, in few reads: a board that
        // wrote at one read in three would leave no pack a chance.
        Board b(seed, c.honours_locks, c.command == Command::pack || seed % 3 == 0,
            c.command == Command::pack ? 12 : 3);
        board = &b;
        plat_file_on_read(board_turn);
        bool pack_done = false;
        switch (c.command) {
        case Command::update:
            update_all(FLD_SEC_LEVEL, "20");
            grp_update();
            break;
        case Command::remove:
            matching();
            condition(FLD_NAME, 0, "user"); // Name $ "User": every original user but the Sysop
            key('D');
            proceed();
            grp_delete();
            break;
        case Command::pack:
            key('Y');
            grp_pack();
            pack_done = waited_with("Pack complete.");
            if (!pack_done) {
                EXPECT_TRUE(waited_with("USERS.BBS changed during the pack: nothing was changed.")
                    || waited_with("LASTREAD.BBS changed during the pack: nothing was changed."));
            }
            break;
        }
        plat_file_on_read(nullptr);
        b.stop();
        b.catch_up();
        waited += b.waited();
        completed += pack_done;
        writes += b.writes();

        const Seen after = look();
        // Every user the board appended is there, once, with its own
        // last-read record.
        for (const std::string& name : b.appended()) {
            ASSERT_EQ(after.users.count(name), 1u) << name << " lost";
            EXPECT_EQ(std::count(after.names.begin(), after.names.end(), name), 1) << name;
        }
        // Every counter the board wrote last is the counter there, in both
        // files; every other user's last-read record is its own.
        for (const auto& [name, user] : after.users) {
            const auto last = b.last().find(name);
            if (last != b.last().end()) {
                EXPECT_EQ(counter_of(user.first.data() + COUNTER_AT), last->second)
                    << name << " lost a write";
                EXPECT_EQ(counter_of(user.second.data()), last->second) << name << "'s last-read record";
            } else {
                ASSERT_EQ(before.users.count(name), 1u) << name;
                EXPECT_EQ(user.second, before.users.at(name).second) << name << "'s last-read record";
            }
        }
        // And the command's own work is done on each record it chose.
        for (const auto& [name, old] : before.users) {
            const bool gone = (old.first[UR_ATTR] & ATTR_DELETED) != 0;
            const auto now = after.users.find(name);
            if (c.command == Command::pack && pack_done) {
                EXPECT_EQ(now == after.users.end(), gone) << name;
                continue;
            }
            ASSERT_NE(now, after.users.end()) << name;
            UserRecord rec;
            std::memcpy(rec.bytes, now->second.first.data(), USER_RECORD_SIZE);
            if (c.command == Command::update) {
                EXPECT_EQ(rec.number(SEC_LEVEL), 20) << name;
            }
            if (c.command == Command::remove) {
                EXPECT_EQ((rec.attr() & ATTR_DELETED) != 0, gone || name != "Sysop") << name;
            }
        }
    }
    EXPECT_GT(writes, static_cast<int>(c.seeds)) << "the board hardly wrote";
    if (c.honours_locks) {
        EXPECT_GT(waited, 0) << "the board never met ZOLT's locks";
    }
    if (c.command == Command::pack) {
        EXPECT_GT(completed, 0) << "no pack got through";
    }
}

INSTANTIATE_TEST_SUITE_P(Interleavings, LiveBoard, ::testing::ValuesIn(live_cases), NameFromPrint{});

// ---------------------------------------------------------------------------
// A record changed between its test and its write

// The board's one change, made at the nth read from now.
struct OneChange {
    int at_read = 0;
    int reads = 0;
    std::uint32_t record = 0;
    void (*change)(UserRecord& r) = nullptr;
};
OneChange one_change;

// Whether the count's question was answered Y: the reads of a group
// command's walk are the ones from then on (the count reads the file
// before). Once seen, for the rest of the command: the walk's lines scroll
// the answer out of the window.
bool answered = false;
bool count_answered()
{
    for (int row = 0; row < 25 && !answered; ++row)
        answered = headless_row(row).find("Proceed? (y/N)  Y") != std::string::npos;
    return answered;
}

void change_once()
{
    if (!count_answered() || ++one_change.reads != one_change.at_read)
        return;
    const int fd = open("USERS.BBS", O_RDWR);
    UserRecord rec;
    const off_t at = static_cast<off_t>(one_change.record) * static_cast<off_t>(USER_RECORD_SIZE);
    if (fd < 0 || pread(fd, rec.bytes, USER_RECORD_SIZE, at) != static_cast<ssize_t>(USER_RECORD_SIZE))
        ADD_FAILURE() << "the board cannot read its record";
    one_change.change(rec);
    if (pwrite(fd, rec.bytes, USER_RECORD_SIZE, at) != static_cast<ssize_t>(USER_RECORD_SIZE))
        ADD_FAILURE() << "the board cannot write its record";
    close(fd);
}

struct ChangeCase {
    const char* name;
    void (*change)(UserRecord& r);
    // The record changed, and the read from the update's start before which
    // the board changes it: the reads are CONFIG.BBS's (the flag), the
    // walk's first block (0-255, queued), its second (256-299, which
    // writes the first run: its read again is the fourth read), and the
    // read again of the second run, at the end of the walk (the fifth).
    std::uint32_t record;
    int at_read;
    // Whether the update is in the fresh image, and the line said.
    bool updated;
    bool said_left_out;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

void more_credit(UserRecord& r) { r.set_number(0, 4242); }
void renamed(UserRecord& r) { scenario_set_text(r, FLD_NAME, "Amy Scott"); }

const ChangeCase change_cases[] = {
    // Still matches: the update applied to what the board wrote.
    {"StillMatchingBeforeTheNextBlock", more_credit, 5, 3, true, false},
    {"StillMatchingBeforeTheRunsRead", more_credit, 5, 4, true, false},
    {"StillMatchingInTheLastRun", more_credit, 290, 5, true, false},
    // No longer matches: left as the board wrote it.
    {"NoLongerMatchingBeforeTheNextBlock", renamed, 5, 3, false, false},
    {"NoLongerMatchingInTheLastRun", renamed, 290, 5, false, true},
};

class GroupChangedUnderTheWalk : public GroupTest, public ::testing::WithParamInterface<ChangeCase> {
protected:
    void TearDown() override
    {
        plat_file_on_read(nullptr);
        GroupTest::TearDown();
    }
};

TEST_P(GroupChangedUnderTheWalk, IsTestedAgainAndNeverWrittenStale)
{
    const ChangeCase& c = GetParam();
    // 300 users: the walk reads records 0-255 and queues them; record 5 is
    // changed at the read of the next block, before its run is written.
    begin(300);
    cfg.backups = 0;
    matching();
    condition(FLD_NAME, 0, "user"); // Name $ "User"
    key('D');
    pick_field(FLD_SEC_LEVEL);
    value("20");
    key('D');
    proceed();
    one_change = OneChange{};
    answered = false;
    one_change.at_read = c.at_read;
    one_change.record = c.record;
    one_change.change = c.change;
    plat_file_on_read(change_once);
    grp_update();
    plat_file_on_read(nullptr);
    ASSERT_GE(one_change.reads, c.at_read);

    const int n = static_cast<int>(c.record);
    UserRecord expected = scenario_user(n);
    c.change(expected);
    if (c.updated)
        expected.set_number(SEC_LEVEL, 20);
    EXPECT_EQ(image(file_record(n)), image(expected));
    for (int other : {n - 1, n + 1, 299})
        if (other != n) {
            EXPECT_EQ(file_record(other).number(SEC_LEVEL), 20) << other;
        }
    EXPECT_EQ(
        waited_with("Changed elsewhere, left out:  " + std::to_string(n) + " Amy Scott"), c.said_left_out);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, GroupChangedUnderTheWalk, ::testing::ValuesIn(change_cases), NameFromPrint{});

// ---------------------------------------------------------------------------
// The whole-file lock of the group commands

struct LockCase {
    const char* name;
    bool update; // else delete
    const char* file; // held by another program, or nullptr: the lock call fails
    bool lastread_flag;
    bool runs; // the command goes ahead
};
void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

const LockCase lock_cases[] = {
    {"UpdateUsersHeld", true, "USERS.BBS", true, false},
    {"DeleteUsersHeld", false, "USERS.BBS", true, false},
    {"UpdateLastReadHeld", true, "LASTREAD.BBS", true, false},
    {"DeleteLastReadHeldFlagClear", false, "LASTREAD.BBS", false, true},
    {"UpdateLockFails", true, nullptr, true, false},
    {"DeleteLockFails", false, nullptr, true, false},
};

class GroupLock : public GroupTest, public ::testing::WithParamInterface<LockCase> {
protected:
    void run_command(bool update)
    {
        if (update) {
            update_all(FLD_SEC_LEVEL, "20");
            grp_update();
        } else {
            matching();
            condition(FLD_NAME, 0, "user");
            key('D');
            proceed();
            grp_delete();
        }
    }
};

TEST_P(GroupLock, AFileThatCannotBeLockedChangesNothing)
{
    const LockCase& c = GetParam();
    begin(5, c.lastread_flag);
    cfg.backups = 1;
    const Bytes users = read_file("USERS.BBS");
    std::unique_ptr<LockHolder> other;
    if (c.file) {
        other = std::make_unique<LockHolder>(c.file, 0, 0, false);
        ASSERT_TRUE(other->ok());
    } else {
        plat_file_inject_fault(PlatFileOp::lock, 1, ENOLCK);
    }
    run_command(c.update);
    if (c.runs) {
        EXPECT_NE(read_file("USERS.BBS"), users);
        EXPECT_TRUE(waited_with(GRP_PRESS_ANY_KEY));
        return;
    }
    EXPECT_EQ(read_file("USERS.BBS"), users);
    EXPECT_FALSE(file_exists("USERS.BAK")) << "read before the lock";
    const std::string first = c.file ? std::string(c.file) + " is in use by another program (process "
            + std::to_string(other->pid()) + ")."
                                     : std::string("USERS.BBS could not be locked.");
    EXPECT_TRUE(waited_with(first)) << last_wait();
    EXPECT_TRUE(waited_with(GRP_NOTHING_CHANGED));
    EXPECT_FALSE(waited_with(GRP_PRESS_ANY_KEY));
}

INSTANTIATE_TEST_SUITE_P(Locks, GroupLock, ::testing::ValuesIn(lock_cases), NameFromPrint{});

// While the walk runs, another program can lock no byte of either file;
// once it is done, every byte. The count before it reads with no lock held,
// since its question waits for the operator: the reads are looked at from
// the answer Y on.
bool locked_throughout = true;
int lock_looks = 0;
void look_at_locks()
{
    if (!count_answered())
        return;
    ++lock_looks;
    // The first read is CONFIG.BBS's, before the lock.
    if (lock_looks > 1
        && (lockable_from_elsewhere("USERS.BBS", 158 * 299, 158)
            || lockable_from_elsewhere("LASTREAD.BBS", 0, 1)))
        locked_throughout = false;
}

TEST_F(GroupTest, AGroupUpdateHoldsBothFilesFromItsFirstReadToItsEnd)
{
    begin(300);
    cfg.backups = 1;
    update_all(FLD_SEC_LEVEL, "20");
    locked_throughout = true;
    lock_looks = 0;
    answered = false;
    plat_file_on_read(look_at_locks);
    grp_update();
    plat_file_on_read(nullptr);
    EXPECT_GT(lock_looks, 3);
    EXPECT_TRUE(locked_throughout);
    EXPECT_TRUE(lockable_from_elsewhere("USERS.BBS", 0, 0));
    EXPECT_TRUE(lockable_from_elsewhere("LASTREAD.BBS", 0, 0));
    EXPECT_EQ(file_record(299).number(SEC_LEVEL), 20);
}

// The first picture sent that showed the reload's note on the description
// line, row by row.
std::string replaced_screen;
void look_for_replaced_note()
{
    if (!replaced_screen.empty() || headless_row(MS_DESC_ROW).find(USER_REPLACED_TEXT) == std::string::npos)
        return;
    for (int row = 0; row < 25; ++row)
        replaced_screen += headless_row(row) + '\n';
}

// Another program's pack renamed a new USERS.BBS over the one the program
// holds open after the last key was read: the update opens the new file and
// writes there, never into the old one.
TEST_F(GroupTest, AGroupUpdateAfterAnotherProgramPackedWritesTheNewFile)
{
    begin(6);
    Bytes packed;
    for (int n = 0; n < 6; ++n)
        if (n != 1) {
            const UserRecord u = scenario_user(n);
            packed.insert(packed.end(), u.bytes, u.bytes + USER_RECORD_SIZE);
        }
    write_file("USERS.NEW", packed);
    ASSERT_EQ(std::rename("USERS.NEW", "USERS.BBS"), 0);
    update_all(FLD_SEC_LEVEL, "20");
    replaced_screen.clear();
    headless_on_present(look_for_replaced_note);
    grp_update();
    headless_on_present(nullptr);
    // The note, on the description line below the update's window, which
    // stays whole; it takes no key, so it stood there when the count's
    // question read its answer, and the count is the new file's.
    ASSERT_FALSE(replaced_screen.empty()) << "not said";
    EXPECT_NE(replaced_screen.find("5 records match. Proceed? (y/N)"), std::string::npos) << replaced_screen;
    // The Name row of the record box, which the dialog covers: the record
    // the reload found is not drawn there over the dialog.
    std::size_t at = 0;
    for (int row = 0; row < 3 && at != std::string::npos; ++row)
        at = replaced_screen.find('\n', at + 1);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(replaced_screen.substr(at + 1, 80).find("Sysop"), std::string::npos)
        << "the record drawn over the dialog";
    ASSERT_EQ(file_record_count(), 5);
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(file_record(n).number(SEC_LEVEL), 20) << n;
    EXPECT_EQ(scenario_text(file_record(1), FLD_NAME), "User 2");
}

// Another program that renames a copy of the old USERS.BBS over it as soon
// as the file first differs from it: right after the walk's first run is
// written, at its next read.
Bytes swap_original;
bool swapped = false;
void swap_when_written()
{
    if (swapped || read_file("USERS.BBS") == swap_original)
        return;
    swapped = true;
    write_file("USERS.NEW", swap_original);
    std::rename("USERS.NEW", "USERS.BBS");
}

// A new file renamed over USERS.BBS while a group update or delete writes:
// the walk finds that its writes go into a file the name no longer leads
// to, stops and says so, leaves the new file as it is and opens it; never
// "Press any key" as if done.
TEST_F(GroupTest, ARenameUnderAGroupCommandStopsItAndSaysSo)
{
    struct Case {
        const char* what;
        void (*keys)();
        void (*command)();
    };
    for (const Case c : {Case{"update", [] { update_all(FLD_SEC_LEVEL, "20"); }, grp_update},
             Case{"delete",
                 [] {
                     all_records();
                     key('Y');
                     proceed();
                 },
                 grp_delete}}) {
        SCOPED_TRACE(c.what);
        reset_program();
        begin(600);
        cfg.backups = 0;
        swap_original = read_file("USERS.BBS");
        swapped = false;
        c.keys();
        plat_file_on_read(swap_when_written);
        c.command();
        plat_file_on_read(nullptr);
        ASSERT_TRUE(swapped) << "the file was never replaced";
        EXPECT_EQ(read_file("USERS.BBS"), swap_original) << "the new file was changed";
        EXPECT_TRUE(waited_with(std::string(GRP_REPLACED_TEXT) + ": the group " + c.what + " stopped."));
        EXPECT_TRUE(waited_with(GRP_REPLACED_UNCHANGED));
        EXPECT_FALSE(user_file_replaced()) << "the old file is still held";
        EXPECT_TRUE(lockable_from_elsewhere("USERS.BBS", 0, 0));
    }
}

} // namespace
