// Waiting for a lock another program holds, a script's way: the core's
// wait (core/filelock.h, lock_with_wait) with a waiter that shows nothing and
// sleeps between two tries, for as long as --wait says. The commands that
// change the user file take their locks through this one routine.
#pragma once

#include "core/filelock.h"

#include <functional>
#include <string>

// Tries attempt until it takes its locks, fails for another reason than a
// holder, or seconds have passed; between two tries it sleeps about
// LOCK_RETRY_MS (no busy loop). The answer is that of the last try.
LockTry adm_wait_for_lock(const std::function<LockTry()>& attempt, double seconds);

// The whole-file locks (lock_whole_files, LASTREAD.BBS's too when lastread)
// waited for so, or a failure with adm_lock_message's words.
void adm_lock_whole_files(FileLock& lock, bool lastread, double seconds);

// What a command says when its locks were refused: "USERS.BBS is in use by
// another program" (with " (process N)" when the holder's process is
// known), or that the file could not be locked.
std::string adm_lock_message(const LockTry& t);
