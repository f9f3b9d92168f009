// Whether another program holds the BBS's files open, as the pack must know
// before it renames its new files over them: a board that keeps USERS.BBS or
// LASTREAD.BBS open (a node process while a caller is on) and writes through
// that descriptor would, after the pack, write into the old file, which no
// name leads to any more, and everything it wrote then would be lost.
//
// The system answers where it can: a write lease (PlatFileLease) is granted
// only while no other descriptor of the file is open, so the caller closes
// its own first. /proc names the processes it can see. Another ZOLT or
// zoltadm does not count: each follows a file replaced under its name (the
// main screen reloads, a command opens the name anew), and one is known by
// its program's file's name, zolt or zoltadm.
//
// At the commit the pack looks again, and holds leases on the old files from
// the commit record to the renames (its whole-file locks let go for them: the
// lease keeps out every open, a board's that takes no lock too). A program
// that opens a file then waits in its open until the lease is given back, at
// most the system's lease-break time; the pack sees the break before the
// renames and steps back, so that the waiting program opens the old file
// under its own name.
#pragma once

#include "core/filelock.h"
#include "core/packengine.h"
#include "platform/files.h"

#include <string>

struct PackOpenCheck {
    enum Kind {
        clear, // no other program holds them open (or only other ZOLTs)
        open_elsewhere, // name is open in another program: pid, program
        unknown, // it could not be told: why
    } kind
        = clear;
    const char* name = nullptr;
    pid_t pid = 0; // the platform's process number (platform/files.h); 0: the system says the file is open,
                   // and no process here shows it
    std::string program;
    std::string why;
    // The system grants leases on both files: the pack holds them over its
    // commit and renames.
    bool leases = false;
};

// How long the pack's commit waits for the lease while another program's
// descriptor goes (a board that waited for the pack's lock and now writes).
constexpr int PACK_LEASE_WAIT_MS = 300;

// Whether a program's file's name is ZOLT's or zoltadm's.
bool pack_is_zolt(const std::string& program);

// Looks at USERS.BBS, and at LASTREAD.BBS when lastread and it exists. The
// caller has closed its own descriptors of them (the user file, the locks):
// the system counts every descriptor, its own too. The first file open
// elsewhere is the answer; else the first that could not be told; else clear.
PackOpenCheck pack_open_check(bool lastread);

// "USERS.BBS is open in another program (process N, NAME): a pack now would
// lose what it writes after the pack.", or what could not be checked.
std::string pack_open_text(const PackOpenCheck& c);
inline constexpr const char* PACK_ANYWAY_TEXT = "Pack anyway? (y/N)";
// "Another program opened USERS.BBS during the pack: nothing was changed."
std::string pack_opened_text(const char* name);

// The check again at the commit, and the leases over the commit and the
// renames (see the head of this file). A pack the operator let go on beside a
// program that holds the files open (forced) is not stopped for it at the
// commit: its locks stay, as the pack always held them.
class PackOpenGuard final : public PackCommitGuard {
public:
    PackOpenGuard(FileLock& lock, const PackOpenCheck& check, bool forced);
    ~PackOpenGuard() { release(); }
    PackOpenGuard(const PackOpenGuard&) = delete;
    PackOpenGuard& operator=(const PackOpenGuard&) = delete;

    // At the commit, the pack's own descriptors of the old files closed but
    // for the locks: nullptr when the pack may go on, else the file another
    // program opened (the leases and what locks are left then given back).
    // Where leases work the locks go, and a board that waited for them with
    // its file open gets them, writes and closes: the lease is tried for
    // PACK_LEASE_WAIT_MS, and unchanged() then tells whether it wrote.
    const char* hold(bool lastread) override;
    // Whether the files the leases hold are still what the copy read (their
    // stamps and sums, read through the leases' own descriptors, which an
    // open of the names would break); else the file that changed.
    const char* changed(const PackOldFile& users, const PackOldFile* lastread) const override;
    // The leases given back and the locks taken again, for another try;
    // nullptr, or the file another program holds locked now.
    const char* relock(bool lastread) override;
    // Whether leases hold the files (the locks then were let go).
    bool leased() const override { return users_.held(); }
    // The file whose lease broke since hold: another program waits to open it.
    const char* broken() const override;
    // The leases given back; the waiting opens go on.
    void release() override;

private:
    const char* other_holder(bool lastread) const;
    FileLock& lock_;
    bool leases_;
    bool forced_;
    PlatFileLease users_;
    PlatFileLease lastread_;
};

// The renames of a committed pack (pack_put_in_place) under its guard. A
// break seen before them takes the commit back: the commit record and the
// work files go, the old files stand as they were, and the waiting program
// opens them (opened, name the file). After the renames the leases are given
// back; a break that came while they ran is told (opened_late): that program
// waited in its open for the old file. not_replaced: a rename failed, name
// the file (the commit record stands for the recovery).
enum class PackPlace { done, opened, opened_late, not_replaced };
PackPlace pack_place_guarded(bool lastread, PackOpenGuard& guard, const char*& name);
// "Another program opened USERS.BBS while the files were renamed: ..."
std::string pack_opened_late_text(const char* name);
