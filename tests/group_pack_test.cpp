// The pack over the headless host: what it removes and keeps in both files,
// the last-read flag, the backups, a short LASTREAD.BBS, the keys it queues,
// leaving without packing, and the commit: every write and rename made to
// fail in turn, and the recovery of a pack cut short. Links planted under
// the work names, commit records the start must not act on, a CONFIG.BBS
// too short to hold the flag, what a pack drops unasked, and a Ctrl-Break
// request in the middle of one.
#include "app/app.h"
#include "app/group/pack.h"
#include "app/group/walk.h"
#include "app/settings/config.h"
#include "core/userfile.h"
#include "lib/input/keyboard.h"
#include "lib/screen/window.h"
#include "platform/files.h"
#include "platform/filetest/filetest.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "tests/group_scenario.h"
#include "tests/testnames.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/fs.h>
#include <map>
#include <memory>
#include <ostream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class GroupPack : public GroupTest {
protected:
    void run()
    {
        const int windows = win_count;
        grp_pack();
        EXPECT_EQ(win_count, windows);
    }

    // Starts over n users with these marked deleted, and keeps the files as
    // they were.
    void begin_deleted(int users, std::initializer_list<int> deleted, bool lastread_flag = true)
    {
        begin(users_deleted(users, deleted), lastread_flag);
        old_users_ = read_file("USERS.BBS");
        old_lastread_ = read_file("LASTREAD.BBS");
    }

    // The files a pack of the old ones must give: the records not marked
    // deleted, each with its own last-read record.
    void expected_files(Bytes& users, Bytes& lastread) const
    {
        users.clear();
        lastread.clear();
        const std::size_t count = old_users_.size() / USER_RECORD_SIZE;
        for (std::size_t n = 0; n < count; ++n) {
            const auto* rec = old_users_.data() + n * USER_RECORD_SIZE;
            if (rec[UR_ATTR] & ATTR_DELETED)
                continue;
            users.insert(users.end(), rec, rec + USER_RECORD_SIZE);
            const auto* lr = old_lastread_.data() + n * LASTREAD_RECORD_SIZE;
            lastread.insert(lastread.end(), lr, lr + LASTREAD_RECORD_SIZE);
        }
    }

    bool old_files() const
    {
        return read_file("USERS.BBS") == old_users_ && read_file("LASTREAD.BBS") == old_lastread_;
    }
    bool new_files() const
    {
        Bytes users, lastread;
        expected_files(users, lastread);
        return read_file("USERS.BBS") == users && read_file("LASTREAD.BBS") == lastread;
    }
    bool no_work_files() const
    {
        return !file_exists(PACK_USERS_WORK) && !file_exists(PACK_LASTREAD_WORK) && !file_exists(PACK_COMMIT)
            && !file_exists(PACK_COMMIT_NEW);
    }

    // A pack that stopped before it changed anything: the old files, no
    // work file, the message among the screens it waited on, and no "Pack
    // complete.".
    void expect_stopped_unchanged(const char* message) const
    {
        EXPECT_TRUE(old_files());
        EXPECT_TRUE(no_work_files());
        EXPECT_TRUE(waited_with(message)) << last_wait();
        EXPECT_FALSE(waited_with("Pack complete."));
    }

    // A file read in one piece: these files are large for a test, too large
    // to go by byte.
    static Bytes whole_file(const char* name)
    {
        std::ifstream in(name, std::ios::binary | std::ios::ate);
        Bytes bytes(in ? static_cast<std::size_t>(in.tellg()) : 0);
        in.seekg(0);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }

    // What a pack notes in its commit record for work files of these
    // contents over the old files as they are now.
    static PackCommit commit_for(const Bytes& users, const Bytes* lastread)
    {
        PackCommit c;
        c.users_bytes = users.size();
        c.lastread = lastread != nullptr;
        c.lastread_bytes = lastread ? lastread->size() : 0;
        const auto sum_of = [](const Bytes& b) {
            PackSum sum;
            sum.add(b.data(), b.size());
            return sum.value();
        };
        c.users_work_sum = sum_of(users);
        c.lastread_work_sum = lastread ? sum_of(*lastread) : 0;
        EXPECT_TRUE(pack_note_file("USERS.BBS", c.users_old));
        if (lastread) {
            EXPECT_TRUE(pack_note_file("LASTREAD.BBS", c.lastread_old));
        }
        return c;
    }

    // The commit record a pack lays down for work files of these contents.
    static void write_commit(const Bytes& users, const Bytes* lastread)
    {
        write_text(PACK_COMMIT, grp_pack_commit_text(commit_for(users, lastread)));
    }

    // What a pack leaves once its commit record is down, over the old files
    // with the user file closed: the work files of the packed records
    // (their contents in users and lastread) and the record naming them.
    void write_committed_pack(Bytes& users, Bytes& lastread)
    {
        user_close();
        expected_files(users, lastread);
        write_file(PACK_USERS_WORK, users);
        write_file(PACK_LASTREAD_WORK, lastread);
        write_commit(users, &lastread);
    }

    // The keys queued, in order.
    static std::vector<KeyCode> stuffed()
    {
        std::vector<KeyCode> keys;
        while (kb_stuffed_waiting())
            keys.push_back(kb_read_key());
        return keys;
    }

    Bytes old_users_;
    Bytes old_lastread_;
};

TEST_F(GroupPack, RemovesTheDeletedRecordsFromBothFiles)
{
    begin_deleted(10, {2, 5});
    user_load(7);
    user_set_current(7);
    key('Y');
    run();
    EXPECT_EQ(file_record_count(), 8);
    EXPECT_TRUE(new_files());
    // Record 2 of both new files is old record 3.
    EXPECT_EQ(image(file_record(2)), image(scenario_user(3)));
    const Bytes lastread = read_file("LASTREAD.BBS");
    EXPECT_EQ(Bytes(lastread.begin() + 2 * LASTREAD_RECORD_SIZE, lastread.begin() + 3 * LASTREAD_RECORD_SIZE),
        Bytes(old_lastread_.begin() + 3 * LASTREAD_RECORD_SIZE,
            old_lastread_.begin() + 4 * LASTREAD_RECORD_SIZE));
    // The numbers are those of the old file.
    EXPECT_TRUE(waited_with("Deleting:  2 User 2"));
    EXPECT_TRUE(waited_with("Deleting:  5 User 5"));
    EXPECT_FALSE(waited_with("No deleted records found."));
    EXPECT_TRUE(waited_with("Pack complete.  Press any key to continue...."));
    EXPECT_TRUE(no_work_files());
    EXPECT_EQ(stuffed(), (std::vector<KeyCode>{0x1051, 0x1051, 0x2146}));
    EXPECT_EQ(cur_rec, 7);
    EXPECT_TRUE(user_file.is_open());
    EXPECT_EQ(user_record_count(), 8u);
}

TEST_F(GroupPack, WithoutDeletedRecordsTheFilesStayTheSame)
{
    begin_deleted(4, {});
    cfg.backups = 1;
    write_file("USERS.BAK", {1, 2, 3});
    write_file("LASTREAD.BAK", {4, 5, 6});
    key('Y');
    run();
    EXPECT_TRUE(old_files());
    EXPECT_TRUE(waited_with("No deleted records found."));
    EXPECT_TRUE(waited_with("Pack complete."));
    EXPECT_TRUE(stuffed().empty());
    // The backups are refreshed all the same.
    EXPECT_EQ(read_file("USERS.BAK"), old_users_);
    EXPECT_EQ(read_file("LASTREAD.BAK"), old_lastread_);
}

TEST_F(GroupPack, BackupFilesOnKeepsTheOldFiles)
{
    begin_deleted(5, {0, 4});
    cfg.backups = 1;
    key('Y');
    run();
    EXPECT_TRUE(new_files());
    EXPECT_EQ(read_file("USERS.BAK"), old_users_);
    EXPECT_EQ(read_file("LASTREAD.BAK"), old_lastread_);
}

TEST_F(GroupPack, TheNewFilesAndTheBackupsKeepTheOldPermissions)
{
    begin_deleted(5, {0, 4});
    chmod("USERS.BBS", 0600);
    chmod("LASTREAD.BBS", 0640);
    cfg.backups = 1;
    key('Y');
    run();
    EXPECT_TRUE(new_files());
    const auto mode = [](const char* name) {
        struct stat st;
        return stat(name, &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    EXPECT_EQ(mode("USERS.BBS"), 0600u);
    EXPECT_EQ(mode("USERS.BAK"), 0600u);
    EXPECT_EQ(mode("LASTREAD.BBS"), 0640u);
    EXPECT_EQ(mode("LASTREAD.BAK"), 0640u);
}

TEST_F(GroupPack, BackupFilesOffMakesNoBackup)
{
    begin_deleted(5, {1});
    cfg.backups = 0;
    key('Y');
    run();
    EXPECT_TRUE(new_files());
    EXPECT_FALSE(file_exists("USERS.BAK"));
    EXPECT_FALSE(file_exists("LASTREAD.BAK"));
}

TEST_F(GroupPack, WithTheLastReadFlagOffLastReadIsLeftAlone)
{
    begin_deleted(6, {1, 3}, false);
    cfg.backups = 1;
    key('Y');
    run();
    EXPECT_EQ(file_record_count(), 4);
    EXPECT_EQ(image(file_record(1)), image(scenario_user(2)));
    EXPECT_EQ(read_file("LASTREAD.BBS"), old_lastread_);
    EXPECT_FALSE(file_exists("LASTREAD.BAK"));
    EXPECT_TRUE(no_work_files());
}

TEST_F(GroupPack, AShortLastReadGivesTheUsersPastItsEndEmptyRecords)
{
    begin_deleted(10, {2});
    cfg.backups = 0;
    // Six whole last-read records and part of a seventh.
    Bytes lastread(old_lastread_.begin(), old_lastread_.begin() + 6 * LASTREAD_RECORD_SIZE + 100);
    write_file("LASTREAD.BBS", lastread);
    key('Y');
    run();
    const Bytes packed = read_file("LASTREAD.BBS");
    ASSERT_EQ(packed.size(), 9 * LASTREAD_RECORD_SIZE);
    // Users 0, 1, 3, 4, 5 keep their own; 6 to 9 (new 5 to 8) get zeros.
    for (int kept : {0, 1, 3, 4, 5}) {
        const int now = kept < 2 ? kept : kept - 1;
        EXPECT_EQ(Bytes(packed.begin() + now * LASTREAD_RECORD_SIZE,
                      packed.begin() + (now + 1) * LASTREAD_RECORD_SIZE),
            Bytes(lastread.begin() + kept * LASTREAD_RECORD_SIZE,
                lastread.begin() + (kept + 1) * LASTREAD_RECORD_SIZE))
            << kept;
    }
    EXPECT_EQ(
        Bytes(packed.begin() + 5 * LASTREAD_RECORD_SIZE, packed.end()), Bytes(4 * LASTREAD_RECORD_SIZE, 0));
    EXPECT_TRUE(waited_with("LASTREAD.BBS was short: 4 users got empty last-read records."));
}

TEST_F(GroupPack, EscWhileCopyingLeavesTheOldFiles)
{
    begin_deleted(600, {1, 400});
    key('Y');
    headless_push_key(KEY_ESC);
    run();
    expect_stopped_unchanged(">> Pack stopped <<");
    EXPECT_TRUE(waited_with("USERS.BBS and LASTREAD.BBS are unchanged."));
    EXPECT_TRUE(stuffed().empty());
}

// What the operator could see when a disk operation of the pack failed: the
// displays brought up to date so far, and the screen.
struct Moment {
    int presents;
    std::string screen;
};
std::vector<Moment> moments;

int note_and_retry(int, bool, int)
{
    std::string screen;
    for (int r = 0; r < plat_screen_rows(); ++r)
        screen += headless_row(r) + '\n';
    moments.push_back(Moment{headless_presents(), screen});
    return PLAT_RETRY;
}

TEST_F(GroupPack, ItsLinesReachTheScreenBeforeTheFilesAreSynced)
{
    begin_deleted(10, {2, 5});
    cfg.backups = 0;
    key('Y');
    moments.clear();
    plat_set_critical_handler(note_and_retry);
    // The copy's first write, then the first sync of a work file: each
    // fails once and is retried.
    plat_file_inject_fault(PlatFileOp::write, 1, EIO);
    plat_file_inject_fault(PlatFileOp::sync, 1, EIO);
    run();
    ASSERT_EQ(moments.size(), 2u);
    const Moment& copying = moments[0];
    const Moment& syncing = moments[1];
    EXPECT_NE(copying.screen.find("Now packing user file."), std::string::npos) << copying.screen;
    // By the sync the lines of the copy are drawn, with the line that says
    // what the pack does now, and the display has been brought up to date
    // since the copy.
    for (const char* text : {"Deleting:  2", "Deleting:  5", PACK_SAVING})
        EXPECT_NE(syncing.screen.find(text), std::string::npos) << text << "\n" << syncing.screen;
    EXPECT_GT(syncing.presents, copying.presents);
    EXPECT_TRUE(new_files());
    EXPECT_TRUE(waited_with("Pack complete."));
}

// A file made immutable for the length of a test; cleared again however the
// test ends, or its directory could not be removed.
class ImmutableFile {
public:
    explicit ImmutableFile(const char* name)
        : fd_(open(name, O_RDONLY))
    {
        ok_ = fd_ >= 0 && set(FS_IMMUTABLE_FL);
    }
    ~ImmutableFile()
    {
        if (ok_)
            set(0);
        if (fd_ >= 0)
            close(fd_);
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool ok() const { return ok_; }

private:
    bool set(int flag)
    {
        int flags = 0;
        if (ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0)
            return false;
        flags = (flags & ~FS_IMMUTABLE_FL) | flag;
        return ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }
    int fd_;
    bool ok_ = false;
};

TEST_F(GroupPack, AFileThatCannotBeReplacedStopsThePackBeforeAnyRename)
{
    // USERS.BBS put in place and LASTREAD.BBS refused would leave the two
    // out of step; the pack looks first.
    begin_deleted(5, {1});
    const ImmutableFile kept("LASTREAD.BBS");
    if (!kept.ok())
        GTEST_SKIP() << "no immutable files here (it takes root and a file system that has them)";
    key('Y');
    run();
    expect_stopped_unchanged("Pack stopped: LASTREAD.BBS could not be replaced.");
}

TEST_F(GroupPack, AUserFileThatIsALinkStopsThePackBeforeAnyRename)
{
    // A rename would replace the link and leave the file it names, which
    // the BBS reads, unpacked beside a packed LASTREAD.BBS.
    begin_deleted(5, {1});
    user_close();
    std::filesystem::rename("USERS.BBS", "REAL.BBS");
    std::filesystem::create_symlink("REAL.BBS", "USERS.BBS");
    user_open();
    key('Y');
    run();
    EXPECT_TRUE(std::filesystem::is_symlink("USERS.BBS"));
    EXPECT_EQ(read_file("REAL.BBS"), old_users_);
    EXPECT_EQ(read_file("LASTREAD.BBS"), old_lastread_);
    EXPECT_TRUE(no_work_files());
    EXPECT_TRUE(waited_with("Pack stopped: USERS.BBS could not be replaced."));
}

TEST_F(GroupPack, APartialRecordAtTheEndIsDropped)
{
    begin_deleted(3, {});
    Bytes users = old_users_;
    users.resize(users.size() + 50, 7);
    write_file("USERS.BBS", users);
    key('Y');
    run();
    EXPECT_EQ(read_file("USERS.BBS"), old_users_);
}

struct AnswerCase {
    const char* what;
    KeyCode key;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.what; }

class GroupPackAnswer : public GroupPack, public ::testing::WithParamInterface<AnswerCase> { };

TEST_P(GroupPackAnswer, AnythingButYesLeavesTheFiles)
{
    begin_deleted(4, {1});
    headless_push_key(GetParam().key);
    run();
    EXPECT_TRUE(old_files());
    EXPECT_TRUE(no_work_files());
    EXPECT_TRUE(waits().empty());
    EXPECT_FALSE(headless_cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(Answers, GroupPackAnswer,
    ::testing::Values(AnswerCase{"N", 0x314E}, AnswerCase{"Enter", KEY_ENTER}, AnswerCase{"Esc", KEY_ESC}),
    NameFromPrint{});

// ---------------------------------------------------------------------------
// Failures and the commit

// Makes the nth write (or rename) of a pack fail, for n = 1, 2, ... until a
// pack runs through without meeting the fault. After each, the files must be
// entirely old (and the pack said it stopped) or entirely new (and it said
// it was complete), with no work file left.
struct FaultCase {
    const char* what;
    PlatFileOp op;
    int err;
    int times;
    bool abort; // the operator answers the disk error with Abort, not Retry
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }

class GroupPackFault : public GroupPack, public ::testing::WithParamInterface<FaultCase> { };

TEST_P(GroupPackFault, EveryFailureLeavesOldOrNewFiles)
{
    int failed = 0;
    bool met = true; // the last pack met its fault
    // A pack of this directory makes fewer than 14 operations of each kind,
    // so the last turns find no operation to fail.
    for (int nth = 1; nth <= 14; ++nth) {
        met = true;
        reset_program();
        begin_deleted(6, {1, 4});
        cfg.backups = 1;
        key('Y');
        if (GetParam().abort)
            plat_set_critical_handler([](int, bool, int) -> int { app_exit(); });
        plat_file_inject_fault(GetParam().op, nth, GetParam().err, GetParam().times);
        const int code = exit_code_of([this] { run(); });
        plat_file_clear_faults();
        SCOPED_TRACE(nth);
        if (code >= 0) {
            // Abort in the error dialog ends the program in order before
            // the commit, renames that go on failing after it end it with
            // the name of the file: either way with 1, the pack not done.
            // The next start leaves the files whole and in step.
            // (A read of CONFIG.BBS that fails before the question is no
            // pack under way: 0.)
            const bool committed = file_exists(PACK_COMMIT);
            const bool asked = headless_keys_left() == 0;
            EXPECT_EQ(code, asked ? 1 : 0);
            if (!committed) {
                EXPECT_TRUE(old_files());
            }
            user_close();
            grp_pack_recover();
            EXPECT_TRUE(committed ? new_files() : old_files());
            EXPECT_TRUE(no_work_files());
            ++failed;
            continue;
        }
        EXPECT_TRUE(no_work_files());
        EXPECT_TRUE(user_file.is_open());
        if (waited_with("Pack complete.")) {
            EXPECT_TRUE(new_files());
            EXPECT_FALSE(waited_with("Pack stopped"));
            met = false;
        } else {
            EXPECT_TRUE(old_files());
            EXPECT_TRUE(waited_with("Pack stopped:"));
            EXPECT_TRUE(stuffed().empty());
            ++failed;
        }
    }
    EXPECT_GE(failed, 3);
    EXPECT_FALSE(met);
}

INSTANTIATE_TEST_SUITE_P(Faults, GroupPackFault,
    ::testing::Values(FaultCase{"a write fails (full disk)", PlatFileOp::write, ENOSPC, 1, false},
        FaultCase{"a write fails (I/O error)", PlatFileOp::write, EIO, 1, false},
        FaultCase{"a write fails and the operator aborts", PlatFileOp::write, ENOSPC, 1, true},
        FaultCase{"a read fails and the operator aborts", PlatFileOp::read, EIO, 1, true},
        FaultCase{"a rename fails once", PlatFileOp::rename, EIO, 1, false},
        FaultCase{"renames go on failing", PlatFileOp::rename, EIO, 1000, false}),
    NameFromPrint{});

TEST_F(GroupPack, RecoveryRemovesTheWorkFilesOfAnUnfinishedPack)
{
    begin_deleted(3, {1});
    user_close();
    write_file(PACK_USERS_WORK, {1, 2, 3});
    write_file(PACK_LASTREAD_WORK, {4, 5});
    write_file(PACK_COMMIT_NEW, {6});
    write_file("USERS.BAK.new", {7});
    write_file("LASTREAD.BAK.new", {8});
    write_file("USERS.BAK", {9});
    grp_pack_recover();
    EXPECT_TRUE(old_files());
    EXPECT_TRUE(no_work_files());
    EXPECT_FALSE(file_exists("USERS.BAK.new"));
    EXPECT_FALSE(file_exists("LASTREAD.BAK.new"));
    EXPECT_EQ(read_file("USERS.BAK"), Bytes{9}) << "a finished backup stays";
}

TEST_F(GroupPack, RecoveryFinishesACommittedPack)
{
    begin_deleted(3, {1});
    Bytes users, lastread;
    write_committed_pack(users, lastread);
    grp_pack_recover();
    EXPECT_TRUE(new_files());
    EXPECT_TRUE(no_work_files());
}

TEST_F(GroupPack, RecoveryFinishesAPackCutBetweenTheRenames)
{
    begin_deleted(3, {1});
    user_close();
    Bytes users, lastread;
    expected_files(users, lastread);
    write_file("USERS.BBS", users);
    write_file(PACK_LASTREAD_WORK, lastread);
    write_commit(users, &lastread);
    grp_pack_recover();
    EXPECT_TRUE(new_files());
    EXPECT_TRUE(no_work_files());
}

TEST_F(GroupPack, RecoveryLeavesLastReadAloneWhenTheCommitDoesNotNameIt)
{
    begin_deleted(3, {1}, false);
    user_close();
    Bytes users, lastread;
    expected_files(users, lastread);
    write_file(PACK_USERS_WORK, users);
    write_file(PACK_LASTREAD_WORK, {9, 9});
    write_commit(users, nullptr);
    grp_pack_recover();
    EXPECT_EQ(read_file("USERS.BBS"), users);
    EXPECT_EQ(read_file("LASTREAD.BBS"), old_lastread_);
    EXPECT_TRUE(no_work_files());
}

TEST_F(GroupPack, TheProgramFinishesACommittedPackBeforeOpeningTheUserFile)
{
    begin_deleted(4, {0});
    Bytes users, lastread;
    write_committed_pack(users, lastread);
    reset_program();
    headless_push_keys({KEY_ALT_X, 'Y'});
    const RunResult r = run_app({});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(new_files());
    EXPECT_TRUE(no_work_files());
}

std::string& board_note()
{
    static std::string note;
    return note;
}

// A board that takes no lock and writes USERS.BBS at every read of the
// pack: each try finds the old files changed.
int board_value = 0;
void board_writes_users()
{
    const int fd = ::open("USERS.BBS", O_RDWR);
    ++board_value;
    if (fd < 0 || pwrite(fd, &board_value, sizeof board_value, UR_RESERVED) != sizeof board_value)
        ADD_FAILURE() << "the board cannot write";
    ::close(fd);
}

TEST_F(GroupPack, ABoardThatWritesAtEveryTryStopsThePackWithNothingChanged)
{
    begin_deleted(5, {1, 3});
    key('Y');
    board_value = 0;
    plat_file_on_read(board_writes_users);
    run();
    plat_file_on_read(nullptr);
    EXPECT_TRUE(waited_with("USERS.BBS changed during the pack: nothing was changed.")) << last_wait();
    EXPECT_TRUE(waited_with("USERS.BBS changed during the pack: packing again."));
    EXPECT_FALSE(waited_with("Pack complete."));
    EXPECT_TRUE(no_work_files());
    EXPECT_TRUE(user_file.is_open());
    // The old files as the board left them: its last write there.
    Bytes users = old_users_;
    std::memcpy(users.data() + UR_RESERVED, &board_value, sizeof board_value);
    EXPECT_EQ(read_file("USERS.BBS"), users);
    EXPECT_EQ(read_file("LASTREAD.BBS"), old_lastread_);
}

TEST_F(GroupPack, AStartOverOldFilesChangedSinceTheCommitPacksThemAgainAndSaysSo)
{
    begin_deleted(4, {0});
    Bytes users, lastread;
    write_committed_pack(users, lastread);
    // The board appends a user to both files after the commit record.
    UserRecord added = scenario_user(77);
    Bytes more_users = old_users_;
    more_users.insert(more_users.end(), added.bytes, added.bytes + USER_RECORD_SIZE);
    Bytes more_lastread = old_lastread_;
    more_lastread.insert(more_lastread.end(), LASTREAD_RECORD_SIZE, 0x77);
    write_file("USERS.BBS", more_users);
    write_file("LASTREAD.BBS", more_lastread);
    old_users_ = more_users;
    old_lastread_ = more_lastread;
    reset_program();
    kb_on_key(
        KEY_F9, [] { board_note() = headless_row(10) + headless_row(11) + headless_row(12); }, 0);
    headless_push_keys({KEY_F9, KEY_ENTER, KEY_ALT_X, 'Y'});
    const RunResult r = run_app({});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(new_files()) << "the appended user kept, the deleted one gone";
    EXPECT_TRUE(no_work_files());
    EXPECT_NE(board_note().find("USERS.BBS changed after an unfinished pack: it was done again."),
        std::string::npos)
        << board_note();
}

// Another program holding a lock on the BBS's files: a board writing them,
// or another ZOLT packing.
struct HeldCase {
    const char* name;
    const char* file; // the file the other process holds locked
    bool ofd; // its lock by open file description, else classic (fcntl, lockf)
    off_t start, length; // the range it holds
    bool lastread_flag;
    bool packs; // the pack goes ahead (a lock on a file it does not write)
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

const HeldCase held_cases[] = {
    {"UsersWholeClassic", "USERS.BBS", false, 0, 0, true, false},
    {"UsersWholeOfd", "USERS.BBS", true, 0, 0, true, false},
    {"UsersOneRecordClassic", "USERS.BBS", false, 158, 158, true, false},
    {"UsersPastTheEndOfd", "USERS.BBS", true, 100000, 1, false, false},
    {"LastReadClassic", "LASTREAD.BBS", false, 0, 400, true, false},
    {"LastReadOfd", "LASTREAD.BBS", true, 0, 0, true, false},
    {"LastReadWithTheFlagClear", "LASTREAD.BBS", false, 0, 0, false, true},
};

class GroupPackHeld : public GroupPack, public ::testing::WithParamInterface<HeldCase> { };

TEST_P(GroupPackHeld, ALockHeldElsewhereStopsThePackBeforeAnythingIsWritten)
{
    const HeldCase& c = GetParam();
    begin_deleted(5, {1, 3}, c.lastread_flag);
    // Another pack's work file, which a refused pack must leave alone.
    write_file(PACK_USERS_WORK, {1, 2, 3});
    LockHolder other(c.file, c.start, c.length, c.ofd);
    ASSERT_TRUE(other.ok());
    key('Y');
    run();
    if (c.packs) {
        EXPECT_TRUE(waited_with("Pack complete."));
        EXPECT_EQ(read_file("LASTREAD.BBS"), old_lastread_);
        return;
    }
    EXPECT_TRUE(old_files());
    EXPECT_EQ(read_file(PACK_USERS_WORK), (Bytes{1, 2, 3}));
    EXPECT_FALSE(file_exists(PACK_LASTREAD_WORK));
    EXPECT_FALSE(file_exists(PACK_COMMIT));
    const std::string line = std::string(c.file) + " is in use by another program";
    EXPECT_TRUE(waited_with(line.c_str()));
    if (!c.ofd) {
        const std::string pid = "(process " + std::to_string(other.pid()) + ")";
        EXPECT_TRUE(waited_with(pid.c_str()));
    }
    EXPECT_TRUE(waited_with("Nothing was packed."));
    EXPECT_FALSE(waited_with("Pack complete."));
    // Once the other program lets go, the pack goes ahead.
    other.release();
    key('Y');
    run();
    EXPECT_TRUE(new_files() || !c.lastread_flag);
    EXPECT_TRUE(waited_with("Pack complete."));
}

INSTANTIATE_TEST_SUITE_P(Locks, GroupPackHeld, ::testing::ValuesIn(held_cases), NameFromPrint{});

// What the waiting window showed: its two lines, at every picture sent to
// the terminal while it stood, and the clock then.
struct WaitSeen {
    std::vector<std::string> lines;
    std::vector<std::uint32_t> ticks;
    LockHolder* release_after_three = nullptr;
};
WaitSeen wait_seen;

void look_for_waiting_window()
{
    const std::string row = headless_row(11);
    if (row.find("Waiting for ") == std::string::npos)
        return;
    wait_seen.lines.push_back(row + headless_row(12));
    wait_seen.ticks.push_back(plat_ticks());
    if (wait_seen.release_after_three && wait_seen.lines.size() == 3)
        wait_seen.release_after_three->release();
}

class GroupPackWaits : public GroupPack {
protected:
    // Five users, two marked deleted, the pictures watched from the
    // program's start on (which resets the host), another program holding
    // a lock on the range, and the pack asked for.
    void pack_beside(const char* file, off_t start, off_t length, bool ofd)
    {
        begin_deleted(5, {1, 3});
        wait_seen = WaitSeen{};
        headless_on_present(look_for_waiting_window);
        board = std::make_unique<LockHolder>(file, start, length, ofd);
        ASSERT_TRUE(board->ok());
        key('Y');
    }
    void TearDown() override
    {
        headless_on_present(nullptr);
        board.reset();
        GroupPack::TearDown();
    }
    std::unique_ptr<LockHolder> board;
};

TEST_F(GroupPackWaits, AHeldLockIsWaitedForTenSecondsWithTheHolderNamed)
{
    pack_beside("USERS.BBS", 0, 0, false);
    const std::string pid = std::to_string(board->pid());
    run();
    ASSERT_FALSE(wait_seen.lines.empty());
    EXPECT_NE(wait_seen.lines.front().find(
                  "Waiting for USERS.BBS: in use by another program (process " + pid + ")"),
        std::string::npos);
    EXPECT_NE(wait_seen.lines.front().find("Esc: give up"), std::string::npos);
    // Tries every 0.1 s from 0 to 10 s: the window is first drawn after the
    // first and last after the try at 9.9 s, 180 ticks of 18.2 a second on.
    EXPECT_GE(wait_seen.ticks.back() - wait_seen.ticks.front(), 179u);
    EXPECT_LE(wait_seen.ticks.back() - wait_seen.ticks.front(), 181u);
    EXPECT_TRUE(waited_with("USERS.BBS is in use by another program (process " + pid + ")."));
    EXPECT_TRUE(waited_with("Nothing was packed."));
    EXPECT_TRUE(old_files());
}

TEST_F(GroupPackWaits, ALockLetGoDuringTheWaitLetsThePackGoOn)
{
    pack_beside("LASTREAD.BBS", 0, 0, true);
    wait_seen.release_after_three = board.get();
    run();
    EXPECT_GE(wait_seen.lines.size(), 3u);
    EXPECT_NE(wait_seen.lines.front().find("Waiting for LASTREAD.BBS: in use by another program"),
        std::string::npos);
    EXPECT_TRUE(waited_with("Pack complete."));
    EXPECT_FALSE(waited_with("in use by another program"));
    EXPECT_TRUE(new_files());
}

TEST_F(GroupPackWaits, EscGivesUpTheWaitWithNothingChanged)
{
    pack_beside("USERS.BBS", 158, 158, true);
    headless_push_key(KEY_ESC);
    run();
    // The first pause took the Esc: the window stood for one try's time.
    ASSERT_FALSE(wait_seen.lines.empty());
    EXPECT_LE(wait_seen.ticks.back() - wait_seen.ticks.front(), 2u);
    EXPECT_FALSE(waited_with("Nothing was packed."));
    EXPECT_FALSE(waited_with("Pack complete."));
    EXPECT_TRUE(old_files());
    EXPECT_TRUE(no_work_files());
}

TEST_F(GroupPack, ItsLocksGoWithThePack)
{
    begin_deleted(5, {1});
    key('Y');
    run();
    EXPECT_TRUE(new_files());
    EXPECT_TRUE(lockable_from_elsewhere("USERS.BBS", 0, 0));
    EXPECT_TRUE(lockable_from_elsewhere("LASTREAD.BBS", 0, 0));
}

TEST_F(GroupPack, AFileThatCannotBeLockedStopsThePack)
{
    begin_deleted(5, {1});
    plat_file_inject_fault(PlatFileOp::lock, 1, ENOLCK);
    key('Y');
    run();
    expect_stopped_unchanged("USERS.BBS could not be locked.");
}

// The start's recovery while another ZOLT packs: the files it finds are that
// pack's, not leftovers, whether it has written its commit record yet or not.
class GroupPackRecoveryHeld : public GroupPack, public ::testing::WithParamInterface<bool> { };

TEST_P(GroupPackRecoveryHeld, TouchesNothingWhileUsersIsLockedElsewhere)
{
    const bool committed = GetParam();
    begin_deleted(3, {1});
    user_close();
    Bytes users, lastread;
    expected_files(users, lastread);
    write_file(PACK_USERS_WORK, users);
    write_file(PACK_LASTREAD_WORK, lastread);
    write_file("USERS.BAK.new", {7});
    if (committed)
        write_commit(users, &lastread);
    else
        write_file(PACK_COMMIT_NEW, {6});
    LockHolder other("USERS.BBS", 0, 0, true);
    ASSERT_TRUE(other.ok());
    grp_pack_recover();
    EXPECT_TRUE(old_files());
    EXPECT_EQ(read_file(PACK_USERS_WORK), users);
    EXPECT_EQ(read_file(PACK_LASTREAD_WORK), lastread);
    EXPECT_TRUE(file_exists("USERS.BAK.new"));
    EXPECT_EQ(file_exists(PACK_COMMIT), committed);
    EXPECT_EQ(file_exists(PACK_COMMIT_NEW), !committed);
    // And the start goes on over the old files.
    reset_program();
    headless_push_keys({KEY_ALT_X, 'Y'});
    EXPECT_EQ(run_app({}).code, 0);
    EXPECT_TRUE(old_files());
    EXPECT_EQ(file_exists(PACK_COMMIT), committed);
    EXPECT_TRUE(file_exists(PACK_USERS_WORK));
    // Let go, the next start acts as it always has.
    other.release();
    grp_pack_recover();
    EXPECT_TRUE(committed ? new_files() : old_files());
    EXPECT_TRUE(no_work_files());
    EXPECT_FALSE(file_exists("USERS.BAK.new"));
}

INSTANTIATE_TEST_SUITE_P(Commit, GroupPackRecoveryHeld, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Committed" : "BeforeItsCommit"; });

} // namespace

// ---------------------------------------------------------------------------
// A pack killed at any moment

class GroupPackCrash : public GroupPack {
protected:
    void SetUp() override
    {
        GroupPack::SetUp();
        begin(scenario_users(USERS, 3, 0));
        cfg.backups = 1;
        old_users_ = read_file("USERS.BBS");
        old_lastread_ = read_file("LASTREAD.BBS");
        expected_files(new_users_, new_lastread_);
    }

    // Runs a pack in a child process, which ends when the pack is done or
    // when it is killed. With crash_at_write, the child dies at once at
    // that write, as if the power went.
    static pid_t start_pack(int crash_at_write = 0)
    {
        const pid_t pid = fork();
        if (pid != 0)
            return pid;
        if (crash_at_write > 0) {
            plat_set_critical_handler([](int, bool, int) -> int { _exit(9); });
            plat_file_inject_fault(PlatFileOp::write, crash_at_write, EIO);
        }
        key('Y');
        try {
            grp_pack();
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }

    static int wait_for(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    // What the next start makes of the directory: whole files, in step,
    // old or new. Then the old files again for the next round.
    void restart_and_check(int& old_count, int& new_count)
    {
        user_close();
        grp_pack_recover();
        const Bytes users = whole_file("USERS.BBS");
        const Bytes lastread = whole_file("LASTREAD.BBS");
        const bool was_old = users == old_users_ && lastread == old_lastread_;
        const bool was_new = users == new_users_ && lastread == new_lastread_;
        EXPECT_TRUE(was_old || was_new);
        EXPECT_TRUE(no_work_files());
        old_count += was_old;
        new_count += was_new;
        write_file("USERS.BBS", old_users_);
        write_file("LASTREAD.BBS", old_lastread_);
        user_open();
    }

    static constexpr int USERS = 1500;
    Bytes new_users_;
    Bytes new_lastread_;
};

TEST_F(GroupPackCrash, KilledAtAnyMomentTheNextStartFindsOldOrNewFiles)
{
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    ASSERT_EQ(wait_for(start_pack()), 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - t0).count();
    int old_count = 0, new_count = 0;
    restart_and_check(old_count, new_count);
    ASSERT_EQ(new_count, 1);

    constexpr int ROUNDS = 40;
    for (int i = 0; i < ROUNDS; ++i) {
        SCOPED_TRACE(i);
        const pid_t pid = start_pack();
        std::this_thread::sleep_for(std::chrono::microseconds(whole * i / ROUNDS));
        kill(pid, SIGKILL);
        wait_for(pid);
        restart_and_check(old_count, new_count);
    }
    // Kills before and after the commit both happened.
    EXPECT_GT(old_count, 0);
    EXPECT_GT(new_count, 1);
}

TEST_F(GroupPackCrash, DyingAtEachWriteLeavesOldOrNewFiles)
{
    int old_count = 0, new_count = 0;
    for (int nth = 1; nth <= 60; ++nth) {
        SCOPED_TRACE(nth);
        const int status = wait_for(start_pack(nth));
        restart_and_check(old_count, new_count);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            break; // the pack made fewer writes than nth
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
    }
    EXPECT_GE(old_count, 5);
    EXPECT_EQ(new_count, 1);
}

// ---------------------------------------------------------------------------
// Files of more than 65,535 records

class GroupPastTheLast : public GroupPack {
protected:
    // Records of zeros, the ones named deleted; written in one piece, as a
    // file this large would take long to build user by user.
    void begin_large(std::uint32_t records, const std::vector<std::uint32_t>& deleted)
    {
        Bytes users(static_cast<std::size_t>(records) * USER_RECORD_SIZE, 0);
        for (std::uint32_t n : deleted)
            users[static_cast<std::size_t>(n) * USER_RECORD_SIZE + UR_ATTR] = ATTR_DELETED;
        make_bbs(0, false);
        write_file("USERS.BBS", users);
        old_users_ = users;
        start();
        answer_waits();
    }
};

TEST_F(GroupPastTheLast, AWalkEndsAtRecord65534)
{
    begin_large(65537, {});
    struct Count final : GrpVisitor {
        std::uint32_t visits = 0;
        std::uint32_t last = 0;
        bool visit(std::uint16_t n, UserRecord&) override
        {
            ++visits;
            last = n;
            return true;
        }
    } count;
    ASSERT_EQ(grp_walk(CRIT_ALL_RECORDS, nullptr, count), GrpWalkEnd::done);
    EXPECT_EQ(count.visits, 65535u);
    EXPECT_EQ(count.last, 65534u);
}

// A pack of a file past the records 16-bit numbers name: the main screen's
// notice follows the packed file.
struct NoticeCase {
    const char* what;
    std::uint32_t records;
    std::vector<std::uint32_t> deleted;
    bool notice_after;
};
void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.what; }

class GroupPackNotice : public GroupPastTheLast, public ::testing::WithParamInterface<NoticeCase> { };

TEST_P(GroupPackNotice, TheNoticeOfRecordsPast65534FollowsThePack)
{
    constexpr const char* notice = " Records past 65534 cannot be shown ";
    begin_large(GetParam().records, GetParam().deleted);
    ASSERT_TRUE(screen_has(notice)) << screen_dump();
    cfg.backups = 0;
    key('Y');
    run();
    EXPECT_EQ(screen_has(notice), GetParam().notice_after) << screen_dump();
    if (!GetParam().notice_after) {
        // The box's bottom line stands whole again where the notice was.
        for (int col = 1; col < 66; ++col)
            EXPECT_EQ(
                headless_cell(22, col) & 0xFF, col >= 4 && col < 15 ? headless_cell(22, col) & 0xFF : 0xCD)
                << "column " << col << "\n"
                << screen_dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, GroupPackNotice,
    ::testing::Values(NoticeCase{"packed to 65535 records", 65537, {0, 1}, false},
        NoticeCase{"still past the last", 65538, {0}, true}),
    NameFromPrint{});

TEST_F(GroupPastTheLast, APackKeepsTheRecordsItCannotNumber)
{
    // Record 65535 and 65536 are marked deleted but no number reaches them:
    // the pack copies them as they are, so nothing is lost.
    begin_large(65537, {0, 65534, 65535, 65536});
    cfg.backups = 0;
    key('Y');
    grp_pack();
    const Bytes packed = whole_file("USERS.BBS");
    ASSERT_EQ(packed.size(), static_cast<std::size_t>(65535) * USER_RECORD_SIZE);
    EXPECT_EQ(packed[65533u * USER_RECORD_SIZE + UR_ATTR], ATTR_DELETED);
    EXPECT_EQ(packed[65534u * USER_RECORD_SIZE + UR_ATTR], ATTR_DELETED);
}

// ---------------------------------------------------------------------------
// Links planted under the pack's own names

namespace {

struct PlantCase {
    const char* what;
    const char* name; // the work name the link is planted under
    bool dangling; // the link leads nowhere
};
void PrintTo(const PlantCase& c, std::ostream* os) { *os << c.what; }

class GroupPackPlanted : public GroupPack, public ::testing::WithParamInterface<PlantCase> { };

TEST_P(GroupPackPlanted, NothingIsWrittenThroughALink)
{
    begin_deleted(8, {2, 6});
    cfg.backups = 0;
    std::filesystem::create_directory("outside");
    const Bytes outside = pattern(300, 4);
    if (!GetParam().dangling)
        write_file("outside/file", outside);
    std::filesystem::create_symlink("outside/file", GetParam().name);
    key('Y');
    run();
    EXPECT_TRUE(waited_with("Pack complete."));
    if (GetParam().dangling)
        EXPECT_FALSE(std::filesystem::exists("outside/file"));
    else
        EXPECT_EQ(read_file("outside/file"), outside);
    for (const char* name : {"USERS.BBS", "LASTREAD.BBS"})
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(name))) << name;
    EXPECT_TRUE(new_files());
    EXPECT_TRUE(no_work_files());
    EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(GetParam().name)));
}

INSTANTIATE_TEST_SUITE_P(Names, GroupPackPlanted,
    ::testing::Values(PlantCase{"USERS.$$$ to a file", PACK_USERS_WORK, false},
        PlantCase{"USERS.$$$ to nowhere", PACK_USERS_WORK, true},
        PlantCase{"LASTREAD.$$$ to a file", PACK_LASTREAD_WORK, false},
        PlantCase{"LASTREAD.$$$ to nowhere", PACK_LASTREAD_WORK, true},
        PlantCase{"ZOLTPACK.NEW to a file", PACK_COMMIT_NEW, false},
        PlantCase{"ZOLTPACK.NEW to nowhere", PACK_COMMIT_NEW, true}),
    NameFromPrint{});

// Anything standing as the commit record when a pack would begin (a link,
// or the record of an earlier pack that could not be removed) would be
// taken by the next start for this pack's: the pack refuses and writes
// nothing.
TEST_F(GroupPack, AStandingCommitRecordIsRefusedBeforeAnythingIsWritten)
{
    for (const bool dangling : {false, true}) {
        begin_deleted(8, {2, 6});
        std::filesystem::create_directory("outside");
        const Bytes outside = pattern(300, 4);
        if (!dangling)
            write_file("outside/file", outside);
        std::filesystem::create_symlink("outside/file", PACK_COMMIT);
        run();
        EXPECT_TRUE(waited_with(PACK_COMMIT_STANDS_TEXT)) << dangling;
        EXPECT_TRUE(old_files()) << dangling;
        EXPECT_FALSE(file_exists(PACK_USERS_WORK) || file_exists(PACK_LASTREAD_WORK)) << dangling;
        if (dangling)
            EXPECT_FALSE(std::filesystem::exists("outside/file"));
        else
            EXPECT_EQ(read_file("outside/file"), outside);
        EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(PACK_COMMIT)));
        std::filesystem::remove(PACK_COMMIT);
        std::filesystem::remove_all("outside");
    }
}

// ---------------------------------------------------------------------------
// Commit records the start does not act on

// CRC-32 (the polynomial of zip and PNG), worked out here on its own to
// check the record's checksum and to make records with a right one.
std::uint32_t test_crc32(const std::string& text)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : text) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1u ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

std::string with_crc(const std::string& body)
{
    char sum[16];
    std::snprintf(sum, sizeof sum, "CRC %08X\r\n", static_cast<unsigned>(test_crc32(body)));
    return body + sum;
}

// The directory a pack of 3 users (user 1 deleted) leaves when it is cut
// short after its commit, which each case then spoils in one way.
struct Committed {
    Bytes users; // USERS.$$$ as the pack wrote it
    Bytes lastread; // LASTREAD.$$$
    std::string commit; // ZOLTPACK.$$$
};

struct UntrustedCase {
    const char* what;
    void (*spoil)(Committed& c); // changes what is laid down
    const char* reason; // what the message says of it
    // Also done after the files are laid down (a link, a file removed).
    void (*after)() = nullptr;
};
void PrintTo(const UntrustedCase& c, std::ostream* os) { *os << c.what; }

// The work files' lines of a record.
std::string work_lines(std::uint64_t users, std::uint64_t lastread)
{
    return "USERS.$$$ USERS.BBS " + std::to_string(users) + "\r\nLASTREAD.$$$ LASTREAD.BBS "
        + std::to_string(lastread) + "\r\n";
}

// The OLD lines a pack writes for the old files as they are now.
std::string old_lines()
{
    PackCommit c;
    c.lastread = true;
    EXPECT_TRUE(pack_note_file("USERS.BBS", c.users_old));
    EXPECT_TRUE(pack_note_file("LASTREAD.BBS", c.lastread_old));
    const std::string text = grp_pack_commit_text(c);
    const std::size_t from = text.find("OLD ");
    return text.substr(from, text.find("CRC ") - from);
}

std::string body_of(std::uint64_t users, std::uint64_t lastread)
{
    return "ZOLTPACK 3\r\n" + work_lines(users, lastread) + old_lines();
}

const UntrustedCase untrusted_cases[] = {
    {"the old form without a checksum", [](Committed& c) { c.commit = "USERS.BBS\r\nLASTREAD.BBS\r\n"; },
        "older or unknown form"},
    // Whole and checked, but without what the old files were: whether a
    // board wrote them after it cannot be told.
    {"the form before, ZOLTPACK 2",
        [](Committed& c) {
            c.commit = with_crc("ZOLTPACK 2\r\n" + work_lines(c.users.size(), c.lastread.size()));
        },
        "older form ZOLTPACK 2, which does not say what the old files were"},
    {"no OLD lines",
        [](Committed& c) {
            c.commit = with_crc("ZOLTPACK 3\r\n" + work_lines(c.users.size(), c.lastread.size()));
        },
        "does not say what the old files were"},
    {"no OLD line for LASTREAD.BBS",
        [](Committed& c) {
            const std::string all = body_of(c.users.size(), c.lastread.size());
            c.commit = with_crc(all.substr(0, all.find("OLD LASTREAD.BBS")));
        },
        "does not say what the old files were"},
    {"an OLD line of another form",
        [](Committed& c) {
            std::string all = body_of(c.users.size(), c.lastread.size());
            const std::size_t dot = all.find('.', all.find("OLD USERS.BBS ") + 14);
            all.erase(dot + 1, 1); // eight digits of nanoseconds
            c.commit = with_crc(all);
        },
        "names files that the pack does not write"},
    {"a report written under its name",
        [](Committed& c) {
            c.commit = "USERS.BBS  Sysop\r\nUSERS.BBS  User 2\r\n\f";
            c.users = Bytes(3006, 'x');
        },
        "older or unknown form"},
    {"a size changed, the checksum not",
        [](Committed& c) {
            const std::string right = "USERS.$$$ USERS.BBS " + std::to_string(c.users.size());
            c.commit.replace(c.commit.find(right), right.size(),
                "USERS.$$$ USERS.BBS " + std::to_string(c.users.size() + USER_RECORD_SIZE));
            c.users.resize(c.users.size() + USER_RECORD_SIZE);
        },
        "checksum does not match"},
    {"no checksum line", [](Committed& c) { c.commit.erase(c.commit.find("CRC ")); }, "no checksum"},
    {"more after the checksum", [](Committed& c) { c.commit += "USERS.$$$ USERS.BBS 0\r\n"; },
        "more than a commit record"},
    {"a file the pack does not write",
        [](Committed& c) {
            c.commit
                = with_crc("ZOLTPACK 3\r\nUSERS.$$$ CONFIG.BBS " + std::to_string(c.users.size()) + "\r\n");
        },
        "names files that the pack does not write"},
    {"user work file of no whole records",
        [](Committed& c) {
            c.users.resize(3006);
            c.commit = with_crc(body_of(3006, c.lastread.size()));
        },
        "USERS.$$$ would not be whole user records"},
    {"last-read work file of no whole records",
        [](Committed& c) {
            c.lastread.resize(c.lastread.size() - 1);
            c.commit = with_crc(body_of(c.users.size(), c.lastread.size()));
        },
        "LASTREAD.$$$ would not be whole last-read records"},
    {"work files out of step",
        [](Committed& c) {
            c.lastread.resize(c.lastread.size() - LASTREAD_RECORD_SIZE);
            c.commit = with_crc(body_of(c.users.size(), c.lastread.size()));
        },
        "LASTREAD.$$$ would be out of step with USERS.$$$"},
    {"a work file of another size than named",
        [](Committed& c) { c.users.resize(c.users.size() + USER_RECORD_SIZE); },
        "USERS.$$$ is not the size it names"},
    {"a work file that is a link", [](Committed&) {}, "LASTREAD.$$$ is a link",
        [] {
            std::filesystem::rename(PACK_LASTREAD_WORK, "ELSEWHERE");
            std::filesystem::create_symlink("ELSEWHERE", PACK_LASTREAD_WORK);
        }},
    {"a file put in place that is not the one named", [](Committed&) {}, "USERS.BBS is not the size it names",
        [] { std::filesystem::remove(PACK_USERS_WORK); }},
};

class GroupPackUntrusted : public GroupPack, public ::testing::WithParamInterface<UntrustedCase> {
protected:
    // Every file of the directory by name, links as links.
    std::map<std::string, std::string> snapshot() const
    {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(".")) {
            const std::string name = e.path().filename().string();
            if (e.is_symlink())
                files[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
            else {
                const Bytes bytes = read_file(name.c_str());
                files[name] = std::string(bytes.begin(), bytes.end());
            }
        }
        return files;
    }

    void lay_down()
    {
        begin_deleted(3, {1});
        user_close();
        Committed c;
        expected_files(c.users, c.lastread);
        c.commit = grp_pack_commit_text(commit_for(c.users, &c.lastread));
        GetParam().spoil(c);
        write_file(PACK_USERS_WORK, c.users);
        write_file(PACK_LASTREAD_WORK, c.lastread);
        write_text(PACK_COMMIT, c.commit);
        write_file("USERS.BAK.new", {7});
        if (GetParam().after)
            GetParam().after();
    }
};

TEST_P(GroupPackUntrusted, TheRecoveryTouchesNothingAndSaysWhy)
{
    lay_down();
    const auto before = snapshot();
    std::string out;
    EXPECT_EQ(exit_code_of(grp_pack_recover, &out), 1);
    EXPECT_NE(out.find(PACK_UNTRUSTED_TEXT), std::string::npos) << out;
    EXPECT_NE(out.find(GetParam().reason), std::string::npos) << out;
    EXPECT_NE(out.find("Nothing was changed."), std::string::npos) << out;
    EXPECT_EQ(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Records, GroupPackUntrusted, ::testing::ValuesIn(untrusted_cases), NameFromPrint{});

TEST_F(GroupPack, TheRecordsChecksumIsTheCrc32OfItsLines)
{
    PackCommit c;
    c.users_bytes = 474;
    c.lastread = true;
    c.lastread_bytes = 1200;
    c.users_old.stamp.size = 632;
    c.users_old.stamp.mtime_s = 1700000000;
    c.users_old.stamp.mtime_ns = 123;
    c.users_old.sum = 0xDEADBEEF00C0FFEEull;
    c.lastread_old.stamp.size = 1600;
    c.lastread_old.stamp.mtime_s = 5;
    c.lastread_old.stamp.mtime_ns = 999999999;
    c.lastread_old.sum = 0x000000000000ABCDull;
    c.users_work_sum = 0x0123456789ABCDEFull;
    c.lastread_work_sum = 0xFEDCBA9876543210ull;
    const std::string body = "ZOLTPACK 4\r\nUSERS.$$$ USERS.BBS 474 0123456789ABCDEF\r\n"
                             "LASTREAD.$$$ LASTREAD.BBS 1200 FEDCBA9876543210\r\n"
                             "OLD USERS.BBS 632 1700000000.000000123 DEADBEEF00C0FFEE\r\n"
                             "OLD LASTREAD.BBS 1600 5.999999999 000000000000ABCD\r\n";
    EXPECT_EQ(grp_pack_commit_text(c), with_crc(body));
    c.lastread = false;
    EXPECT_EQ(grp_pack_commit_text(c),
        with_crc("ZOLTPACK 4\r\nUSERS.$$$ USERS.BBS 474 0123456789ABCDEF\r\nOLD USERS.BBS 632 "
                 "1700000000.000000123 DEADBEEF00C0FFEE\r\n"));
    // The record's checksum is the CRC-32 of its lines, taken in pieces of
    // any size as of the whole.
    const std::string text = "The quick brown fox jumps over the lazy dog, and again, and again.";
    for (std::size_t cut : {0u, 1u, 7u, 8u, 9u, 30u}) {
        const std::uint32_t head = pack_crc32(0, text.data(), cut);
        EXPECT_EQ(pack_crc32(head, text.data() + cut, text.size() - cut), test_crc32(text)) << cut;
    }
}

TEST_F(GroupPack, AStartOverAnUntrustedRecordEndsWithTheMessageAndChangesNothing)
{
    begin_deleted(4, {0});
    user_close();
    write_file(PACK_USERS_WORK, Bytes(3006, 'x'));
    write_text(PACK_COMMIT, "USERS.BBS\r\n");
    reset_program();
    headless_push_keys({KEY_ALT_X, 'Y'});
    const RunResult r = run_app({});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find(PACK_UNTRUSTED_TEXT), std::string::npos) << r.out;
    EXPECT_TRUE(old_files());
    EXPECT_EQ(read_file(PACK_USERS_WORK), Bytes(3006, 'x'));
    EXPECT_TRUE(file_exists(PACK_COMMIT));
}

// ---------------------------------------------------------------------------
// CONFIG.BBS too short to hold the flag

// Every wait answered with Y, the screens kept: the pack goes on wherever
// it asks, so that whatever it does without asking shows.
std::vector<std::string> yes_screens;
void answer_yes()
{
    if (headless_keys_left() != 0 || yes_screens.size() >= 5)
        return;
    std::string screen;
    for (int r = 0; r < plat_screen_rows(); ++r)
        screen += headless_row(r) + '\n';
    yes_screens.push_back(screen);
    headless_push_key('Y');
}

TEST_F(GroupPack, ACutConfigIsRefusedAndNothingChanges)
{
    begin_deleted(300, {5, 77, 200});
    cfg.backups = 1;
    Bytes config = read_file("CONFIG.BBS");
    config.resize(CONFIG_LASTREAD_FLAG);
    write_file("CONFIG.BBS", config);
    yes_screens.clear();
    kb_idle_hook = answer_yes;
    run();
    ASSERT_FALSE(yes_screens.empty());
    EXPECT_NE(yes_screens.front().find(USER_CONFIG_SHORT_TEXT), std::string::npos) << yes_screens.front();
    EXPECT_EQ(yes_screens.size(), 1u) << yes_screens.back();
    EXPECT_TRUE(old_files());
    EXPECT_TRUE(no_work_files());
    EXPECT_FALSE(file_exists("USERS.BAK"));
    EXPECT_FALSE(file_exists("LASTREAD.BAK"));
}

// ---------------------------------------------------------------------------
// What a pack drops unasked

struct DropCase {
    const char* what;
    std::size_t users_extra; // bytes of a partial user record added
    std::size_t lastread_records; // last-read records given to the 6 users
    std::size_t lastread_extra; // bytes past them
    std::vector<std::string> lines; // what the pack says
};
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.what; }

class GroupPackDrop : public GroupPack, public ::testing::WithParamInterface<DropCase> { };

TEST_P(GroupPackDrop, ThePackSaysWhatItDropsAndKeepsItInTheBackups)
{
    const DropCase& c = GetParam();
    begin_deleted(6, {2});
    cfg.backups = 0;
    Bytes users = old_users_;
    users.resize(users.size() + c.users_extra, 0x5A);
    write_file("USERS.BBS", users);
    const Bytes lastread = pattern(c.lastread_records * LASTREAD_RECORD_SIZE + c.lastread_extra, 9);
    write_file("LASTREAD.BBS", lastread);
    key('Y');
    run();
    ASSERT_TRUE(waited_with("Pack complete."));
    for (const std::string& line : c.lines)
        EXPECT_TRUE(waited_with(line)) << line << "\n" << last_wait();
    EXPECT_EQ(waited_with("Dropped from"), !c.lines.empty()) << last_wait();
    // The backups hold what was dropped whatever the setting; with nothing
    // dropped the setting stands.
    EXPECT_EQ(file_exists("USERS.BAK"), !c.lines.empty());
    EXPECT_EQ(file_exists("LASTREAD.BAK"), !c.lines.empty());
    if (!c.lines.empty()) {
        EXPECT_EQ(read_file("USERS.BAK"), users);
        EXPECT_EQ(read_file("LASTREAD.BAK"), lastread);
        EXPECT_TRUE(waited_with("The old files are kept in USERS.BAK and LASTREAD.BAK."));
    }
    EXPECT_EQ(read_file("USERS.BBS").size(), 5 * USER_RECORD_SIZE);
    EXPECT_EQ(read_file("LASTREAD.BBS").size(), 5 * LASTREAD_RECORD_SIZE);
}

INSTANTIATE_TEST_SUITE_P(Drops, GroupPackDrop,
    ::testing::Values(DropCase{"nothing", 0, 6, 0, {}},
        DropCase{
            "a partial user record", 50, 6, 0, {"Dropped from USERS.BBS: a partial record of 50 bytes."}},
        DropCase{"surplus last-read records", 0, 9, 0,
            {"Dropped from LASTREAD.BBS: 3 records past the last user."}},
        DropCase{"surplus last-read records and a piece", 0, 8, 100,
            {"Dropped from LASTREAD.BBS: 2 records past the last user.",
                "Dropped from LASTREAD.BBS: a partial record of 100 bytes."}},
        DropCase{"a short last-read file ending in a piece", 0, 4, 10,
            {"Dropped from LASTREAD.BBS: a partial record of 10 bytes."}},
        DropCase{"a piece of each", 157, 6, 399,
            {"Dropped from USERS.BBS: a partial record of 157 bytes.",
                "Dropped from LASTREAD.BBS: a partial record of 399 bytes."}}),
    NameFromPrint{});

// ---------------------------------------------------------------------------
// A Ctrl-Break request in the middle of a pack

struct BreakCase {
    const char* what;
    void (*arrange)(); // how the request comes
    bool ends_new; // the pack's files are the new ones afterwards
};
void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.what; }

class GroupPackBreak : public GroupPack, public ::testing::WithParamInterface<BreakCase> { };

TEST_P(GroupPackBreak, EndsTheProgramWithExitCodeOne)
{
    begin_deleted(600, {1, 400});
    cfg.backups = 0;
    key('Y');
    GetParam().arrange();
    EXPECT_EQ(exit_code_of(grp_pack), 1);
    user_close();
    grp_pack_recover();
    EXPECT_TRUE(GetParam().ends_new ? new_files() : old_files());
    EXPECT_TRUE(no_work_files());
}

INSTANTIATE_TEST_SUITE_P(Moments, GroupPackBreak,
    ::testing::Values(BreakCase{"Ctrl-C typed while it copies", [] { headless_push_key(KEY_CTRL_C); }, false},
        BreakCase{"a request while the work file is synced",
            [] {
                // The sync meets a disk error, and the request comes while it
                // is answered with Retry; nothing looks at it before the pack
                // has put its files in place.
                plat_file_inject_fault(PlatFileOp::sync, 1, EIO);
                plat_set_critical_handler([](int, bool, int) {
                    plat_raise_break();
                    return PLAT_RETRY;
                });
            },
            true},
        BreakCase{"a request while a write fails and the pack stops",
            [] {
                plat_file_inject_fault(PlatFileOp::write, 1, ENOSPC);
                plat_set_critical_handler([](int, bool, int) {
                    plat_raise_break();
                    return PLAT_FAIL;
                });
            },
            false}),
    NameFromPrint{});

// Ctrl-C typed at the pack's last line, once the pack is over: the
// ordinary end.
void break_at_the_last_line()
{
    if (headless_keys_left() == 0)
        headless_push_key(KEY_CTRL_C);
}

TEST_F(GroupPack, ABreakAtItsLastLineEndsTheProgramWithExitCodeZero)
{
    begin_deleted(5, {1});
    key('Y');
    kb_idle_hook = break_at_the_last_line;
    EXPECT_EQ(exit_code_of(grp_pack), 0);
    EXPECT_TRUE(new_files());
    EXPECT_TRUE(no_work_files());
}

} // namespace

// ---------------------------------------------------------------------------
// Beside a program that keeps the files open

namespace {

struct HeldOpenCase {
    const char* what;
    const char* file;
    KeyCode answer; // 0: none, the fixture's Enter
    bool packs;
};
void PrintTo(const HeldOpenCase& c, std::ostream* os) { *os << c.what; }

class GroupPackHeldOpen : public GroupPack, public ::testing::WithParamInterface<HeldOpenCase> { };

} // namespace

TEST_P(GroupPackHeldOpen, AFileOpenInAnotherProgramAsksPackAnyway)
{
    begin_deleted(6, {2});
    OpenHolder board(GetParam().file);
    ASSERT_TRUE(board.ok());
    if (GetParam().answer != 0)
        headless_push_key(GetParam().answer);
    run();
    EXPECT_EQ(new_files(), GetParam().packs);
    EXPECT_EQ(old_files(), !GetParam().packs);
    EXPECT_TRUE(no_work_files());
    EXPECT_TRUE(user_file.is_open());
    if (GetParam().answer == 0) {
        // The question's window, as the fixture saw it before its Enter.
        ASSERT_FALSE(waits().empty());
        // The window's inside: past its left border, before its right.
        const std::string text = joined_rows(waits().front(), 14, 51);
        EXPECT_NE(text.find(std::string(GetParam().file) + " is open in another program (process "
                      + std::to_string(board.pid()) + ", zolt_tests): a pack now would lose what it writes"
                      + " after the pack."),
            std::string::npos)
            << waits().front();
        EXPECT_NE(text.find("Pack anyway? (y/N)"), std::string::npos) << waits().front();
        EXPECT_EQ(text.find("Proceed?"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, GroupPackHeldOpen,
    ::testing::Values(HeldOpenCase{"UsersEnter", "USERS.BBS", 0, false},
        HeldOpenCase{"LastReadEnter", "LASTREAD.BBS", 0, false},
        HeldOpenCase{"UsersN", "USERS.BBS", 0x314E, false},
        HeldOpenCase{"UsersEsc", "USERS.BBS", KEY_ESC, false},
        HeldOpenCase{"UsersY", "USERS.BBS", 0x1559, true}),
    NameFromPrint{});

TEST_F(GroupPack, NoOtherProgramAsksProceedAsBefore)
{
    begin_deleted(6, {2});
    run();
    EXPECT_TRUE(old_files());
    ASSERT_FALSE(waits().empty());
    EXPECT_NE(waits().front().find("Proceed?"), std::string::npos) << waits().front();
    EXPECT_EQ(waits().front().find("open in another program"), std::string::npos);
}

namespace {

// At each wait for a key: whether another program could lock both files,
// then the fixture's own answer.
// A board that opened USERS.BBS before the pack asks for its lock on the
// file it holds, the old one after a pack.
KbHandler fixture_answer = nullptr;
std::vector<bool> lockable_at_wait;
OpenHolder* board_with_old_file = nullptr;
void look_at_locks()
{
    if (headless_keys_left() == 0)
        lockable_at_wait.push_back(lockable_from_elsewhere("USERS.BBS", 0, 0)
            && lockable_from_elsewhere("LASTREAD.BBS", 0, 0)
            && (board_with_old_file == nullptr || board_with_old_file->could_lock()));
    fixture_answer();
}

} // namespace

TEST_F(GroupPack, NoLockIsHeldOverPackComplete)
{
    // As the pack goes by itself, and forced beside a board that keeps
    // USERS.BBS open (the locks then stay to the renames).
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "forced" : "alone");
        begin_deleted(6, {2});
        std::unique_ptr<OpenHolder> board;
        if (forced)
            board = std::make_unique<OpenHolder>("USERS.BBS");
        board_with_old_file = board.get();
        fixture_answer = kb_idle_hook;
        kb_idle_hook = look_at_locks;
        lockable_at_wait.clear();
        key('Y');
        run();
        kb_idle_hook = fixture_answer;
        board_with_old_file = nullptr;
        EXPECT_TRUE(new_files());
        ASSERT_TRUE(waited_with("Pack complete."));
        ASSERT_FALSE(lockable_at_wait.empty());
        EXPECT_TRUE(lockable_at_wait.back());
        reset_program();
    }
}

TEST_F(GroupPack, NoLockIsHeldOverAStoppedPacksKey)
{
    // A board that opens LASTREAD.BBS during the copy, and one that writes
    // USERS.BBS at every try: the pack stops before its commit and waits
    // for a key with the locks let go.
    std::unique_ptr<OpenHolder> board;
    static std::unique_ptr<OpenHolder>* joining = nullptr;
    joining = &board;
    const struct {
        const char* message;
        PlatReadHook hook;
    } cases[] = {
        {"Another program opened LASTREAD.BBS during the pack: nothing was changed.",
            [] {
                // Once the copy is under way: its work file stands.
                if (!*joining && std::filesystem::exists(PACK_USERS_WORK))
                    *joining = std::make_unique<OpenHolder>("LASTREAD.BBS");
            }},
        {"USERS.BBS changed during the pack: nothing was changed.", board_writes_users},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        begin_deleted(6, {2});
        fixture_answer = kb_idle_hook;
        kb_idle_hook = look_at_locks;
        lockable_at_wait.clear();
        board_value = 0;
        key('Y');
        plat_file_on_read(c.hook);
        run();
        plat_file_on_read(nullptr);
        kb_idle_hook = fixture_answer;
        EXPECT_TRUE(waited_with(c.message)) << last_wait();
        EXPECT_FALSE(waited_with("Pack complete."));
        EXPECT_TRUE(no_work_files());
        ASSERT_FALSE(lockable_at_wait.empty());
        EXPECT_TRUE(lockable_at_wait.back());
        board.reset();
        reset_program();
    }
}

TEST_F(GroupPack, TheListStandsOnTheWindowsColourNotOnThePattern)
{
    begin_deleted(4, {1});
    key('Y');
    run();
    ASSERT_TRUE(waited_with("Pack complete."));
    // The dialog's rows (2 to 21, columns 1 to 78), as code page 437 bytes:
    // none is the pattern, byte 176.
    const std::string& screen = last_wait();
    std::size_t row_start = 0;
    for (int row = 0; row <= 21; ++row) {
        const std::size_t end = screen.find('\n', row_start);
        ASSERT_NE(end, std::string::npos);
        if (row >= 2) {
            EXPECT_EQ(screen.substr(row_start + 1, 78).find('\xB0'), std::string::npos)
                << "row " << row << "\n"
                << screen;
        }
        row_start = end + 1;
    }
}
