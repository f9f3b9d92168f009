#include "core/filelock.h"

#include "core/bbsfiles.h"

#include <cerrno>

LockTry lock_range(PlatFile& file, const char* name, off_t start, off_t length)
{
    LockTry t;
    t.name = name;
    t.result = file.try_lock(start, length, &t.holder);
    return t;
}

LockTry lock_whole_files(FileLock& lock, bool lastread)
{
    LockTry t;
    const auto take = [&t](PlatFile& file, const char* name) {
        t.name = name;
        // A write lock needs a descriptor open for writing; nothing is
        // written through it. A file this process may not write (read-only,
        // immutable) is held with a read lock, which a board's write lock
        // meets just the same; the command then finds for itself whether
        // the file can be written or replaced.
        bool shared = false;
        if (!file.is_open() && !file.open(name, PlatOpen::update)) {
            shared = true;
            if (!file.open(name, PlatOpen::read)) {
                // An open held back by another program's lease (a pack at
                // its commit) is a file in use, waited for as a lock is.
                t.result
                    = errno == EWOULDBLOCK || errno == EAGAIN ? PlatLockResult::held : PlatLockResult::failed;
                return false;
            }
        }
        t.result = file.try_lock(0, 0, &t.holder, shared);
        return t.result == PlatLockResult::taken;
    };
    if (take(lock.users, USERS_BBS) && (!lastread || take(lock.lastread, LASTREAD_BBS))) {
        t.name = nullptr;
        return t;
    }
    // Closing gives back whatever was taken; a second try opens afresh, so
    // that a file replaced meanwhile is the one locked.
    lock.users.close();
    lock.lastread.close();
    return t;
}

LockWaitEnd lock_with_wait(const std::function<LockTry()>& attempt, LockWaiter& waiter, int limit_ms)
{
    LockWaitEnd end;
    int waited = 0;
    for (;;) {
        end.last = attempt();
        if (end.last.result != PlatLockResult::held || waited >= limit_ms)
            return end;
        const int passed = waiter.pause(end.last, waited);
        if (passed < 0) {
            end.gave_up = true;
            return end;
        }
        // A waiter that lets no time pass must still end the wait.
        waited += passed > 0 ? passed : 1;
    }
}

std::string lock_holder_text(const LockTry& t)
{
    if (t.holder.pid <= 0)
        return {};
    return " (process " + std::to_string(t.holder.pid) + ")";
}

std::string lock_held_text(const LockTry& t)
{
    return std::string(t.name) + " is in use by another program" + lock_holder_text(t);
}
