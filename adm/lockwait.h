// Waiting for a lock another program holds. The commands that change the
// user file take their locks through this one routine, so that the way a
// lock is waited for (how often it is tried, how long, what is said when
// the time is up) is decided in one place.
#pragma once

#include "app/group/packengine.h"

#include <functional>
#include <string>

// How often a held lock is tried again.
constexpr int ADM_LOCK_RETRY_MS = 100;

// Tries attempt until it takes its locks, fails for another reason than a
// holder, or seconds have passed: between two tries it sleeps (no busy
// loop). The answer is that of the last try.
PackLockTry adm_wait_for_lock(const std::function<PackLockTry()>& attempt, double seconds);

// What a command says when its locks were refused: "USERS.BBS is in use by
// another program" (with " (process N)" when the holder's process is
// known), or that the file could not be locked.
std::string adm_lock_message(const PackLockTry& t);
