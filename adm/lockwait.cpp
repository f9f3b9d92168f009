#include "adm/lockwait.h"

#include "adm/adm.h"
#include "core/userfile.h"

#include <chrono>
#include <thread>

namespace {

// Sleeps to the next try, or to the end of the wait when that comes first,
// and says how long it slept: the core counts the time by it.
class Sleeper final : public LockWaiter {
public:
    explicit Sleeper(int limit_ms)
        : limit_ms_(limit_ms)
    {
    }
    int pause(const LockTry&, int waited_ms) override
    {
        using Clock = std::chrono::steady_clock;
        const int left = limit_ms_ - waited_ms;
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(left < LOCK_RETRY_MS ? left : LOCK_RETRY_MS));
        const auto slept
            = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        return static_cast<int>(slept);
    }

private:
    int limit_ms_;
};

} // namespace

LockTry adm_wait_for_lock(const std::function<LockTry()>& attempt, double seconds)
{
    const int limit_ms = static_cast<int>(seconds * 1000 + 0.5);
    Sleeper sleeper(limit_ms);
    return lock_with_wait(attempt, sleeper, limit_ms).last;
}

void adm_lock_whole_files(FileLock& lock, bool lastread, double seconds)
{
    const LockTry t = adm_wait_for_lock([&] { return lock_whole_files(lock, lastread); }, seconds);
    if (!t.taken())
        adm_fail(adm_lock_message(t));
}

std::string adm_lock_message(const LockTry& t)
{
    if (t.result == PlatLockResult::held)
        return lock_held_text(t);
    return std::string(t.name != nullptr ? t.name : USERS_BBS) + ": could not be locked";
}
