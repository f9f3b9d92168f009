#include "core/opencheck.h"

#include "core/packengine.h"
#include "core/userfile.h"

#include <cstring>

namespace {

// The first process of holders that is no ZOLT, or nullptr.
const PlatOpenHolder* other_program(const PlatOpenHolders& seen)
{
    for (const PlatOpenHolder& h : seen.holders)
        if (!pack_is_zolt(h.program))
            return &h;
    return nullptr;
}

PackOpenCheck check_file(const char* name)
{
    PackOpenCheck c;
    c.name = name;
    int err = 0;
    PlatLeaseResult lease;
    {
        PlatFileLease probe;
        lease = probe.take(name, &err);
    }
    c.leases = lease != PlatLeaseResult::unavailable;
    // A write lease is granted only while no other descriptor of the file is
    // open, in any process: there is nothing for /proc to show. Its look
    // goes through every descriptor of every process, milliseconds on a busy
    // machine, and is kept for when the system cannot say. (One that opens
    // the file after this is met by the leases the pack holds to the renames.)
    if (lease == PlatLeaseResult::granted)
        return c;
    const PlatOpenHolders seen = plat_file_open_holders(name);
    if (const PlatOpenHolder* h = other_program(seen)) {
        c.kind = PackOpenCheck::open_elsewhere;
        c.pid = h->pid;
        c.program = h->program;
        return c;
    }
    const bool all_seen = seen.looked && seen.unseen == 0;
    if (lease == PlatLeaseResult::busy) {
        // Open: by the other ZOLTs /proc shows, or by a process it does not.
        if (!seen.holders.empty() && all_seen)
            return c;
        if (seen.holders.empty() && all_seen) {
            c.kind = PackOpenCheck::open_elsewhere;
            return c;
        }
        c.kind = PackOpenCheck::unknown;
        c.why = "it is open, and the processes of other users cannot be looked at";
        return c;
    }
    if (all_seen)
        return c;
    c.kind = PackOpenCheck::unknown;
    c.why = std::string("the system grants no lease on it (") + std::strerror(err) + ")"
        + (seen.looked ? " and the processes of other users cannot be looked at"
                       : " and /proc cannot be read");
    return c;
}

} // namespace

bool pack_is_zolt(const std::string& program) { return program == "zolt" || program == "zoltadm"; }

PackOpenCheck pack_open_check(bool lastread)
{
    PackOpenCheck users = check_file(USERS_BBS);
    if (users.kind == PackOpenCheck::open_elsewhere || !lastread || !plat_file_exists(LASTREAD_BBS))
        return users;
    PackOpenCheck last = check_file(LASTREAD_BBS);
    last.leases = last.leases && users.leases;
    if (last.kind == PackOpenCheck::open_elsewhere || users.kind == PackOpenCheck::clear)
        return last;
    users.leases = last.leases;
    return users;
}

std::string pack_open_text(const PackOpenCheck& c)
{
    const std::string name = c.name != nullptr ? c.name : USERS_BBS;
    if (c.kind == PackOpenCheck::open_elsewhere) {
        const std::string who = c.pid > 0
            ? "process " + std::to_string(static_cast<long>(c.pid)) + ", " + c.program
            : std::string("one that no process here shows");
        return name + " is open in another program (" + who
            + "): a pack now would lose what it writes after the pack.";
    }
    if (c.kind == PackOpenCheck::unknown)
        return "Could not check whether another program has " + name + " open: " + c.why + ".";
    return std::string();
}

std::string pack_opened_text(const char* name)
{
    return std::string("Another program opened ") + name + " during the pack: nothing was changed.";
}

std::string pack_opened_late_text(const char* name)
{
    return std::string("Another program opened ") + name
        + " while the files were renamed: it may still write the old file.";
}

PackOpenGuard::PackOpenGuard(FileLock& lock, const PackOpenCheck& check, bool forced)
    : lock_(lock)
    , leases_(check.leases)
    , forced_(forced)
{
}

const char* PackOpenGuard::other_holder(bool lastread) const
{
    if (other_program(plat_file_open_holders(USERS_BBS)) != nullptr)
        return USERS_BBS;
    if (lastread && other_program(plat_file_open_holders(LASTREAD_BBS)) != nullptr)
        return LASTREAD_BBS;
    return nullptr;
}

const char* PackOpenGuard::hold(bool lastread)
{
    release();
    if (forced_)
        return nullptr;
    // Without leases the locks stay to the renames, and a program /proc
    // shows with a file open stops the pack: one waiting for the lock might
    // write the old file after the renames.
    if (!leases_)
        return other_holder(lastread);
    // The locks' descriptors are this process's last ones on the files: the
    // leases take their place.
    lock_.release();
    if (users_.take_within(USERS_BBS, PACK_LEASE_WAIT_MS) == PlatLeaseResult::granted
        && (!lastread || lastread_.take_within(LASTREAD_BBS, PACK_LEASE_WAIT_MS) == PlatLeaseResult::granted))
        return nullptr;
    release();
    if (const char* name = other_holder(lastread))
        return name;
    // Held open by other ZOLTs alone (or by what no process here shows, which
    // the operator was told of): the locks again, and on as a pack went
    // before leases.
    return relock(lastread);
}

const char* PackOpenGuard::changed(const PackOldFile& users, const PackOldFile* lastread) const
{
    const auto differs = [](const PlatFileLease& lease, const PackOldFile& old) {
        PlatFileStamp now;
        if (!lease.stamp(now) || now != old.stamp)
            return true;
        static std::uint8_t block[64 * 1024];
        PackSum sum;
        off_t at = 0;
        for (;;) {
            bool failed = false;
            const std::size_t got = lease.read_at(block, sizeof block, at, failed);
            if (failed)
                return true;
            sum.add(block, got);
            at += static_cast<off_t>(got);
            if (got < sizeof block)
                break;
        }
        return at != old.stamp.size || sum.value() != old.sum;
    };
    if (users_.held() && differs(users_, users))
        return USERS_BBS;
    if (lastread != nullptr && lastread_.held() && differs(lastread_, *lastread))
        return LASTREAD_BBS;
    return nullptr;
}

const char* PackOpenGuard::relock(bool lastread)
{
    release();
    const LockTry t = lock_whole_files(lock_, lastread);
    return t.taken() ? nullptr : (t.name != nullptr ? t.name : USERS_BBS);
}

const char* PackOpenGuard::broken() const
{
    if (users_.broken())
        return USERS_BBS;
    if (lastread_.broken())
        return LASTREAD_BBS;
    return nullptr;
}

void PackOpenGuard::release()
{
    users_.release();
    lastread_.release();
}

PackPlace pack_place_guarded(bool lastread, PackOpenGuard& guard, const char*& name)
{
    name = guard.broken();
    // The commit record taken back before any rename: the pack never was.
    if (name != nullptr && plat_file_remove(PACK_COMMIT)) {
        pack_remove_work_files();
        guard.release();
        return PackPlace::opened;
    }
    const char* failed = pack_put_in_place(lastread);
    const char* late = guard.broken();
    guard.release();
    if (failed != nullptr) {
        name = failed;
        return PackPlace::not_replaced;
    }
    name = late != nullptr ? late : name;
    return name != nullptr ? PackPlace::opened_late : PackPlace::done;
}
