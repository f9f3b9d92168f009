// The pack beside a program that holds the BBS's files open: the look
// before the question names it, the look at the commit stops a pack that
// such a program joined meanwhile, and an open held up by the lease over the
// commit takes the commit back, so that what that program writes lands in
// the file under the name. The tests that need the system's leases skip
// where it grants none (not the file's owner, no CAP_LEASE, a file system
// without them); the ones through /proc run everywhere.
#include "core/filelock.h"
#include "core/opencheck.h"
#include "core/packengine.h"
#include "core/record.h"
#include "core/userfile.h"
#include "platform/files.h"
#include "tests/testfiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int USERS = 40;
// The test program's own file's name, which /proc gives its forked boards.
constexpr const char* SELF = "zolt_core_tests";

UserRecord user(int n)
{
    UserRecord r{};
    const std::string name = "User " + std::to_string(n);
    r.text(FLD_NAME)[0] = static_cast<std::uint8_t>(name.size());
    std::memcpy(r.text(FLD_NAME) + 1, name.data(), name.size());
    if (n % 4 == 1)
        r.attr() |= ATTR_DELETED;
    return r;
}

class Quiet final : public PackWatch {
public:
    void deleting(std::uint64_t, const UserRecord&) override { }
    bool stop() override { return false; }
};

// A program that opens a file once the copy is done, and holds it.
class Joiner final : public PackWatch {
public:
    explicit Joiner(const char* name)
        : name_(name)
    {
    }
    void deleting(std::uint64_t, const UserRecord&) override { }
    bool stop() override { return false; }
    void copied() override { holder_ = std::make_unique<OpenHolder>(name_); }
    std::unique_ptr<OpenHolder> holder_;

private:
    const char* name_;
};

// A pack of both files behind the guard, as the commands run it.
PackRun pack_guarded(PackOpenGuard& guard, PackWatch& watch, PackFailure& f)
{
    PackFiles p;
    p.lastread = true;
    p.guard = &guard;
    return pack_run(p, false, f, watch);
}

PackRun pack_guarded(PackOpenGuard& guard)
{
    PackFailure f;
    Quiet watch;
    return pack_guarded(guard, watch, f);
}

bool leases_granted()
{
    PlatFileLease probe;
    return probe.take(USERS_BBS) == PlatLeaseResult::granted;
}

class OpenCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int n = 0; n < USERS; ++n) {
            const UserRecord r = user(n);
            users_.insert(users_.end(), r.bytes, r.bytes + USER_RECORD_SIZE);
            lastread_.insert(lastread_.end(), LASTREAD_RECORD_SIZE, static_cast<std::uint8_t>(n));
        }
        write_file(USERS_BBS, users_);
        write_file(LASTREAD_BBS, lastread_);
    }
    void TearDown() override { user_reset(); }

    bool as_they_were() const
    {
        return read_file(USERS_BBS) == users_ && read_file(LASTREAD_BBS) == lastread_;
    }
    static bool no_work_files()
    {
        for (const char* work : {PACK_USERS_WORK, PACK_LASTREAD_WORK, PACK_COMMIT, PACK_COMMIT_NEW})
            if (std::filesystem::exists(work))
                return false;
        return true;
    }
    std::size_t kept() const { return static_cast<std::size_t>(USERS - USERS / 4); }

    TempDir dir_{"opencheck"};
    Bytes users_;
    Bytes lastread_;
};

TEST_F(OpenCheck, FilesNoOtherProgramHoldsAreClear)
{
    const PackOpenCheck c = pack_open_check(true);
    EXPECT_EQ(c.kind, PackOpenCheck::clear);
    EXPECT_EQ(pack_open_text(c), "");
}

TEST_F(OpenCheck, AProgramHoldingEitherFileIsNamed)
{
    for (const char* name : {USERS_BBS, LASTREAD_BBS}) {
        SCOPED_TRACE(name);
        OpenHolder board(name);
        ASSERT_TRUE(board.ok());
        const PackOpenCheck c = pack_open_check(true);
        ASSERT_EQ(c.kind, PackOpenCheck::open_elsewhere);
        EXPECT_STREQ(c.name, name);
        EXPECT_EQ(c.pid, board.pid());
        EXPECT_EQ(c.program, SELF);
        EXPECT_EQ(pack_open_text(c),
            std::string(name) + " is open in another program (process " + std::to_string(board.pid()) + ", "
                + SELF + "): a pack now would lose what it writes after the pack.");
    }
    // Without the flag LASTREAD.BBS is no file of the pack's.
    OpenHolder board(LASTREAD_BBS);
    EXPECT_EQ(pack_open_check(false).kind, PackOpenCheck::clear);
}

TEST_F(OpenCheck, ZoltAndZoltadmDoNotCount)
{
    EXPECT_TRUE(pack_is_zolt("zolt"));
    EXPECT_TRUE(pack_is_zolt("zoltadm"));
    EXPECT_FALSE(pack_is_zolt(SELF));
    EXPECT_FALSE(pack_is_zolt("zolt.sh"));
    EXPECT_FALSE(pack_is_zolt(""));
}

TEST_F(OpenCheck, AProgramThatOpensAFileDuringThePackStopsItBeforeTheCommit)
{
    for (const char* name : {USERS_BBS, LASTREAD_BBS}) {
        SCOPED_TRACE(name);
        const PackOpenCheck check = pack_open_check(true);
        ASSERT_EQ(check.kind, PackOpenCheck::clear);
        FileLock lock;
        ASSERT_TRUE(lock_whole_files(lock, true).taken());
        PackOpenGuard guard(lock, check, false);
        PackFailure f;
        Joiner watch(name);
        ASSERT_EQ(pack_guarded(guard, watch, f), PackRun::opened);
        EXPECT_STREQ(f.name, name);
        EXPECT_EQ(pack_opened_text(f.name),
            std::string("Another program opened ") + name + " during the pack: nothing was changed.");
        EXPECT_TRUE(as_they_were());
        EXPECT_TRUE(no_work_files());
        // The program that joined writes what it came for into the file
        // under the name.
        ASSERT_TRUE(watch.holder_->append(Bytes(10, 0x33)));
        EXPECT_EQ(std::filesystem::file_size(name), (name == USERS_BBS ? users_ : lastread_).size() + 10);
        watch.holder_.reset();
        SetUp();
    }
}

TEST_F(OpenCheck, ABoardWaitingForTheLockWritesWhenTheCommitLetsItGoAndThePackGoesAgain)
{
    if (!leases_granted())
        GTEST_SKIP() << "the system grants no lease on a file here";
    const PackOpenCheck check = pack_open_check(true);
    FileLock lock;
    ASSERT_TRUE(lock_whole_files(lock, true).taken());
    // The board opened USERS.BBS and waits for its lock on user 0's counter
    // (F_SETLKW); once it has it, it writes there and closes.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t board = fork();
    if (board == 0) {
        // Another program: none of this one's descriptors (its locks').
        for (int d = 3; d < 1024; ++d)
            if (d != ready[1])
                close(d);
        const int fd = open(USERS_BBS, O_RDWR);
        if (write(ready[1], "o", 1) != 1)
            _exit(1);
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        fl.l_len = USER_RECORD_SIZE;
        const std::uint32_t v = 0xB0A2D;
        const bool done = fd >= 0 && fcntl(fd, F_SETLKW, &fl) == 0
            && pwrite(fd, &v, 4, static_cast<off_t>(UR_RESERVED)) == 4;
        close(fd);
        _exit(done ? 0 : 1);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);
    // Time for its lock call to be made.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PackOpenGuard guard(lock, check, false);
    ASSERT_EQ(pack_guarded(guard), PackRun::committed);
    int status = 0;
    ASSERT_EQ(waitpid(board, &status, 0), board);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const char* name = nullptr;
    ASSERT_EQ(pack_place_guarded(true, guard, name), PackPlace::done);
    // The packed file holds what the board wrote: user 0 is kept first.
    const Bytes users = read_file(USERS_BBS);
    ASSERT_EQ(users.size(), kept() * USER_RECORD_SIZE);
    std::uint32_t v = 0;
    std::memcpy(&v, users.data() + UR_RESERVED, 4);
    EXPECT_EQ(v, 0xB0A2Du);
}

TEST_F(OpenCheck, AForcedPackGoesOnBesideTheProgramAndItsAppendIsLost)
{
    // What the check is for: a board that keeps USERS.BBS open appends to
    // the old file after the pack.
    OpenHolder board(USERS_BBS);
    ASSERT_TRUE(board.ok());
    const PackOpenCheck check = pack_open_check(true);
    ASSERT_EQ(check.kind, PackOpenCheck::open_elsewhere);
    FileLock lock;
    ASSERT_TRUE(lock_whole_files(lock, true).taken());
    PackOpenGuard guard(lock, check, true);
    ASSERT_EQ(pack_guarded(guard), PackRun::committed);
    const char* name = nullptr;
    ASSERT_EQ(pack_place_guarded(true, guard, name), PackPlace::done);
    EXPECT_EQ(std::filesystem::file_size(USERS_BBS), kept() * USER_RECORD_SIZE);
    ASSERT_TRUE(board.append(Bytes(USER_RECORD_SIZE, 0x44)));
    EXPECT_EQ(std::filesystem::file_size(USERS_BBS), kept() * USER_RECORD_SIZE);
}

TEST_F(OpenCheck, AnOpenHeldUpByTheLeaseTakesTheCommitBack)
{
    if (!leases_granted())
        GTEST_SKIP() << "the system grants no lease on a file here";
    const PackOpenCheck check = pack_open_check(true);
    ASSERT_EQ(check.kind, PackOpenCheck::clear);
    ASSERT_TRUE(check.leases);
    FileLock lock;
    ASSERT_TRUE(lock_whole_files(lock, true).taken());
    PackOpenGuard guard(lock, check, false);
    ASSERT_EQ(pack_guarded(guard), PackRun::committed);
    ASSERT_TRUE(guard.leased());
    // The locks went for the leases.
    EXPECT_FALSE(lock.users.is_open());
    EXPECT_TRUE(std::filesystem::exists(PACK_COMMIT));
    // A board opens LASTREAD.BBS now: its open waits for the lease.
    OpenHolder* board = nullptr;
    std::thread opener([&board] { board = new OpenHolder(LASTREAD_BBS); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (guard.broken() == nullptr && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_STREQ(guard.broken(), LASTREAD_BBS);
    const char* name = nullptr;
    EXPECT_EQ(pack_place_guarded(true, guard, name), PackPlace::opened);
    EXPECT_STREQ(name, LASTREAD_BBS);
    opener.join();
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(board->ok());
    EXPECT_TRUE(as_they_were());
    EXPECT_TRUE(no_work_files());
    // What it writes is in the file under the name.
    ASSERT_TRUE(board->append(Bytes(LASTREAD_RECORD_SIZE, 0x55)));
    EXPECT_EQ(std::filesystem::file_size(LASTREAD_BBS), lastread_.size() + LASTREAD_RECORD_SIZE);
    delete board;
}

TEST_F(OpenCheck, TheLeasesGoWithTheRenames)
{
    if (!leases_granted())
        GTEST_SKIP() << "the system grants no lease on a file here";
    const PackOpenCheck check = pack_open_check(true);
    FileLock lock;
    ASSERT_TRUE(lock_whole_files(lock, true).taken());
    PackOpenGuard guard(lock, check, false);
    ASSERT_EQ(pack_guarded(guard), PackRun::committed);
    const char* name = nullptr;
    ASSERT_EQ(pack_place_guarded(true, guard, name), PackPlace::done);
    EXPECT_FALSE(guard.leased());
    EXPECT_EQ(std::filesystem::file_size(USERS_BBS), kept() * USER_RECORD_SIZE);
    EXPECT_EQ(std::filesystem::file_size(LASTREAD_BBS), kept() * LASTREAD_RECORD_SIZE);
    EXPECT_TRUE(no_work_files());
    // Nothing of this process holds the new files: a board opens them at once.
    EXPECT_EQ(pack_open_check(true).kind, PackOpenCheck::clear);
}

} // namespace
