// The locks ZOLT takes on the BBS's files, and the wait for one that another
// program holds. POSIX advisory record locks (PlatFile::try_lock): a board
// that honours them and ZOLT never write the same bytes at once.
//
// - One record written (an edit's save, a deletion mark, Add): a write lock
//   on its 158 bytes of USERS.BBS (and its 400 of LASTREAD.BBS for Add),
//   from reading it again to writing it.
// - A group delete, a group update, a pack and the start's recovery of a
//   pack: a write lock on the whole of USERS.BBS, and of LASTREAD.BBS when
//   the BBS keeps it, from the first read to the commit.
// - Browsing, searching and filtering take none: they never hold the board up.
//
// A lock another program holds is tried again every LOCK_RETRY_MS for
// LOCK_WAIT_MS; what the waiting looks like is the caller's (a window of the
// screen program, a script's silence), given as a LockWaiter.
#pragma once

#include "platform/files.h"

#include <functional>
#include <string>

// What a try at a lock found: taken, held by another program (with the
// holder where the system tells it), or failed (the file could not be opened
// or locked at all); name is the file the try ended on.
struct LockTry {
    PlatLockResult result = PlatLockResult::taken;
    const char* name = nullptr;
    PlatLockHolder holder;
    bool taken() const { return result == PlatLockResult::taken; }
};

// The whole-file hold on the BBS's files: a write lock on the whole of
// USERS.BBS, and of LASTREAD.BBS when the BBS keeps it, each on a descriptor
// of its own that stays open as long as the hold. The descriptors of copies
// and work files may be opened and closed meanwhile: an
// open-file-description lock (where the system has them) survives that, a
// classic process lock would not (the system drops it at the close of any
// descriptor of the file), see PlatFile::try_lock. A rename over a name
// leaves the lock on the old file, which is the one a board that opened the
// name before the rename still writes and locks. The locks go when the
// FileLock goes.
struct FileLock {
    PlatFile users;
    PlatFile lastread;
    // The locks given back before the FileLock goes (before a wait for the
    // operator, which must never hold a board up).
    void release()
    {
        users.close();
        lastread.close();
    }
};
// Takes the whole-file locks (LASTREAD.BBS's too when lastread), once; on
// anything but taken none is kept.
LockTry lock_whole_files(FileLock& lock, bool lastread);

// A write lock on length bytes from start of a file this process holds open
// for update (name is what the answer names).
LockTry lock_range(PlatFile& file, const char* name, off_t start, off_t length);

// How long a lock another program holds is waited for, and how often it is
// tried meanwhile.
constexpr int LOCK_WAIT_MS = 10000;
constexpr int LOCK_RETRY_MS = 100;

// What the caller does between two tries: shows that it waits, and waits
// about LOCK_RETRY_MS. It answers how many milliseconds passed (the core has
// no clock of its own: a test's waiter counts simulated time), or a negative
// number when the operator gave up (Esc).
class LockWaiter {
public:
    virtual int pause(const LockTry& last, int waited_ms) = 0;

protected:
    ~LockWaiter() = default;
};

// Tries attempt until it takes the lock, fails outright, the waiter gives up
// or limit_ms have passed; the waiter is asked only while another program
// holds the lock. The answer is the last try, and gave_up says whether the
// waiter ended the wait (the try then says held).
struct LockWaitEnd {
    LockTry last;
    bool gave_up = false;
    bool timed_out() const { return last.result == PlatLockResult::held && !gave_up; }
};
LockWaitEnd lock_with_wait(
    const std::function<LockTry()>& attempt, LockWaiter& waiter, int limit_ms = LOCK_WAIT_MS);

// " (process N)" when the holder of a lock is known, else nothing.
std::string lock_holder_text(const LockTry& t);
// "USERS.BBS is in use by another program" and the holder: the words for a
// lock that stayed held.
std::string lock_held_text(const LockTry& t);
