// The answers of the user file's routines (core/userfile.h) and of a
// board's (core/board.h), which both speak them: what a follow of a
// replaced file did, where a user was found again, what became of a new
// user, how Add takes its locks, and what CONFIG.BBS says of LASTREAD.BBS.
#pragma once

#include "core/filelock.h"

#include <cstdint>
#include <functional>

// What user_follow_replacement did.
enum class UserReload {
    same, // USERS.BBS is still the file held open
    found, // opened again; the current user found in it
    kept, // opened again; the current number named no record read, and stays
    not_found, // opened again; the current user is not in it: record 0 is current
    unopenable, // the new USERS.BBS cannot be opened: the file is closed
};

// Where a record the editor opened stands now that its place holds another
// image: another program may have removed or moved users, or changed this
// one. The one record of the file (0 to 65,534) that rec_same_user takes for
// it (the same Name and Password) is it; none is not_found, several is
// ambiguous, and neither may be written: one user must never be written over
// another.
struct UserSearch {
    enum class Kind { found, not_found, ambiguous };
    Kind kind = Kind::not_found;
    std::uint16_t place = 0; // where it was found
};

// What became of a new user.
enum class AddResult {
    added, // in both files
    not_added, // a write failed, or the file was full: both files as they were
    // Nothing was written because CONFIG.BBS could not be read, was too
    // short to say whether LASTREAD.BBS is kept, or LASTREAD.BBS could not
    // be opened, or there was no memory to read CONFIG.BBS.
    config_unreadable,
    config_too_short,
    lastread_unopenable,
    no_memory,
    // A lock was not taken (another program held it and the wait ended, or
    // the lock call failed): nothing was written.
    locked,
    // In both files, but the Add's journal could not be removed (errno
    // says why); it was emptied where it could be, which the next start
    // knows for a complete Add's. Whoever added says that it stands.
    added_journal_stands,
    // Another program renamed a new USERS.BBS or LASTREAD.BBS over the one
    // the Add holds open, before or while it wrote: the new user was taken
    // back out of the old files (or never written) and is in neither file
    // under the names. The caller opens the new files and may add again.
    replaced,
};

// How Add takes each of its locks (core/filelock.h): tries attempt until it
// is taken, and says whether it was. The screen program waits with a window
// (app_take_lock); without one each lock is tried once.
using AddLockTaker = std::function<bool(const std::function<LockTry()>& attempt)>;

// What CONFIG.BBS says of LASTREAD.BBS: the byte at offset 805.
enum class LastReadFlag {
    clear, // 0: the BBS keeps no last-read records
    set, // not 0: one last-read record per user, parallel to USERS.BBS
    // The file ends before that byte. It is damaged and says neither: taking
    // it for "no last-read records" would let Add and the pack put USERS.BBS
    // out of step with a LASTREAD.BBS the BBS does keep.
    too_short,
    unreadable, // missing, no regular file, or a read that failed
    no_memory, // no memory for its image
};
