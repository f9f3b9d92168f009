// The screen's side of a lock another program holds (core/filelock.h): while
// the board, or another ZOLT, holds USERS.BBS or LASTREAD.BBS, a window
// says "Waiting for USERS.BBS: in use by another program" (with the
// holder's process id when the system tells it) and the lock is tried again
// every LOCK_RETRY_MS. Esc gives up; after LOCK_WAIT_MS the command stops
// with "USERS.BBS is in use by another program". A lock taken at the first
// try shows nothing.
#pragma once

#include "core/filelock.h"

#include <functional>

// Tries attempt until it takes its lock. True when taken. Otherwise nothing
// was changed, and unless the operator gave up a note said why, with
// nothing_done ("Nothing was packed.") as its second line.
bool app_take_lock(const std::function<LockTry()>& attempt, const char* nothing_done);

// The window's first line for a try that found the lock held.
std::string app_lock_waiting_text(const LockTry& t);
