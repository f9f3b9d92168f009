// The wait for a lock another program holds, apart from any screen: how often
// it tries, how long it waits and what ends it.
#include "core/filelock.h"
#include "tests/testfiles.h"
#include "tests/testnames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A waiter that lets a set time pass at every pause and gives up at a set
// pause; it notes the time it was told had passed before each pause.
class CountingWaiter final : public LockWaiter {
public:
    CountingWaiter(int step_ms, int give_up_at)
        : step_ms_(step_ms)
        , give_up_at_(give_up_at)
    {
    }

    int pause(const LockTry&, int waited_ms) override
    {
        waited_.push_back(waited_ms);
        return static_cast<int>(waited_.size()) == give_up_at_ ? -1 : step_ms_;
    }

    std::vector<int> waited_;

private:
    int step_ms_;
    int give_up_at_;
};

LockTry answer(PlatLockResult r)
{
    LockTry t;
    t.result = r;
    t.name = "USERS.BBS";
    return t;
}

struct WaitCase {
    const char* name;
    int held_tries; // tries that find the lock held before the outcome below
    PlatLockResult then; // what the try after them finds
    int step_ms; // what each pause lets pass
    int give_up_at; // the pause at which the operator gives up (0: never)
    PlatLockResult result;
    bool gave_up;
    bool timed_out;
    int tries;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

const WaitCase wait_cases[] = {
    {"TakenAtOnce", 0, PlatLockResult::taken, 100, 0, PlatLockResult::taken, false, false, 1},
    {"TakenAfterThreePauses", 3, PlatLockResult::taken, 100, 0, PlatLockResult::taken, false, false, 4},
    {"FailedIsNotWaitedFor", 0, PlatLockResult::failed, 100, 0, PlatLockResult::failed, false, false, 1},
    {"FailedAfterAWait", 2, PlatLockResult::failed, 100, 0, PlatLockResult::failed, false, false, 3},
    // Tries at 0, 100, ... 10,000 ms: the last one at the limit itself.
    {"HeldForTenSeconds", 1000, PlatLockResult::taken, 100, 0, PlatLockResult::held, false, true, 101},
    {"TakenAtTheLastTry", 100, PlatLockResult::taken, 100, 0, PlatLockResult::taken, false, false, 101},
    {"GivenUpAtTheThirdPause", 1000, PlatLockResult::taken, 100, 3, PlatLockResult::held, true, false, 3},
    // A waiter that lets no time pass still comes to the end.
    {"AWaiterThatTakesNoTime", 1000000, PlatLockResult::taken, 0, 0, PlatLockResult::held, false, true,
        10001},
};

class LockWait : public ::testing::TestWithParam<WaitCase> { };

TEST_P(LockWait, TriesUntilTakenFailedGivenUpOrTenSecondsPassed)
{
    const WaitCase& c = GetParam();
    int tries = 0;
    CountingWaiter waiter(c.step_ms, c.give_up_at);
    const LockWaitEnd end = lock_with_wait(
        [&] { return answer(tries++ < c.held_tries ? PlatLockResult::held : c.then); }, waiter);
    EXPECT_EQ(end.last.result, c.result);
    EXPECT_EQ(end.gave_up, c.gave_up);
    EXPECT_EQ(end.timed_out(), c.timed_out);
    EXPECT_EQ(tries, c.tries);
    // A pause between every two tries, and none after the last.
    EXPECT_EQ(waiter.waited_.size(), static_cast<std::size_t>(c.gave_up ? c.tries : c.tries - 1));
    for (std::size_t i = 0; i < waiter.waited_.size() && c.step_ms > 0; ++i)
        EXPECT_EQ(waiter.waited_[i], static_cast<int>(i) * c.step_ms);
}

INSTANTIATE_TEST_SUITE_P(Cases, LockWait, ::testing::ValuesIn(wait_cases), NameFromPrint{});

TEST(LockText, NamesTheFileAndTheHolderWhenKnown)
{
    LockTry t = answer(PlatLockResult::held);
    EXPECT_EQ(lock_held_text(t), "USERS.BBS is in use by another program");
    t.holder.pid = 4242;
    t.name = "LASTREAD.BBS";
    EXPECT_EQ(lock_held_text(t), "LASTREAD.BBS is in use by another program (process 4242)");
}

// The whole-file locks against a holder in another process, on a real file.
class WholeFileLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_file("USERS.BBS", Bytes(158 * 3, 1));
        write_file("LASTREAD.BBS", Bytes(400 * 3, 0));
    }
    TempDir dir_{"lock"};
};

TEST_F(WholeFileLock, TakesBothOrNeither)
{
    {
        LockHolder board("LASTREAD.BBS", 400, 400, false);
        ASSERT_TRUE(board.ok());
        FileLock lock;
        const LockTry t = lock_whole_files(lock, true);
        EXPECT_EQ(t.result, PlatLockResult::held);
        EXPECT_STREQ(t.name, "LASTREAD.BBS");
        EXPECT_EQ(t.holder.pid, board.pid());
        // USERS.BBS was given back with it.
        EXPECT_FALSE(lock.users.is_open());
        EXPECT_TRUE(lockable_from_elsewhere("USERS.BBS", 0, 0));
    }
    FileLock lock;
    EXPECT_TRUE(lock_whole_files(lock, true).taken());
    EXPECT_FALSE(lockable_from_elsewhere("USERS.BBS", 0, 0));
    EXPECT_FALSE(lockable_from_elsewhere("LASTREAD.BBS", 800, 1));
}

TEST_F(WholeFileLock, ARecordLockMeetsAHolderOfThatRecordOnly)
{
    LockHolder board("USERS.BBS", 158, 158, true);
    ASSERT_TRUE(board.ok());
    PlatFile users;
    ASSERT_TRUE(users.open("USERS.BBS", PlatOpen::update));
    EXPECT_EQ(lock_range(users, "USERS.BBS", 0, 158).result, PlatLockResult::taken);
    EXPECT_EQ(lock_range(users, "USERS.BBS", 158, 158).result, PlatLockResult::held);
    EXPECT_EQ(lock_range(users, "USERS.BBS", 316, 158).result, PlatLockResult::taken);
}

} // namespace
