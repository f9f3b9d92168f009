#include "adm/lockwait.h"

#include <chrono>
#include <thread>

PackLockTry adm_wait_for_lock(const std::function<PackLockTry()>& attempt, double seconds)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline
        = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        PackLockTry t = attempt();
        if (t.result != PlatLockResult::held)
            return t;
        const auto now = Clock::now();
        if (now >= deadline)
            return t;
        const auto pause = std::chrono::milliseconds(ADM_LOCK_RETRY_MS);
        std::this_thread::sleep_for(deadline - now < pause ? deadline - now : Clock::duration(pause));
    }
}

std::string adm_lock_message(const PackLockTry& t)
{
    const std::string name = t.name != nullptr ? t.name : "USERS.BBS";
    if (t.result == PlatLockResult::held) {
        std::string text = name + " is in use by another program";
        if (t.holder.pid > 0)
            text += " (process " + std::to_string(t.holder.pid) + ")";
        return text;
    }
    return name + ": could not be locked";
}
