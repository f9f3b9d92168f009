// The pack's engine: the copy of the records kept into work files beside
// the old ones, the commit record that names them, the renames that put them
// in place, and the start's recovery of a pack cut short. It asks nothing
// and ends nothing: what it meets it returns, and the pack's dialog
// (pack.h) or another front end decides. Why the files are never left
// missing, short, half written or out of step is pack.h's head comment.
#pragma once

#include "core/packsum.h"
#include "core/record.h"
#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Names of the pack's own files.
inline constexpr const char* PACK_USERS_WORK = "USERS.$$$";
inline constexpr const char* PACK_LASTREAD_WORK = "LASTREAD.$$$";
inline constexpr const char* PACK_COMMIT = "ZOLTPACK.$$$";
inline constexpr const char* PACK_COMMIT_NEW = "ZOLTPACK.NEW";

// What an old file was as a pack read it: its stamp (size, modification
// time, device and inode) and the PackSum of its whole contents.
struct PackOldFile {
    PlatFileStamp stamp;
    std::uint64_t sum = 0;
    // The same file by what a commit record can say of it (a device and an
    // inode need not be the same after the machine starts again).
    bool same_as_noted(const PackOldFile& o) const
    {
        return stamp.size == o.stamp.size && stamp.mtime_s == o.stamp.mtime_s
            && stamp.mtime_ns == o.stamp.mtime_ns && sum == o.sum;
    }
};

// Reads the file named through and notes what it is: the stamp of the name
// before the read must be the stamp of the file read after it, so that a
// write or a rename while it was read does not go unseen. False when it
// could not be opened or read, or changed while it was read.
bool pack_note_file(const char* name, PackOldFile& out);

// The CRC-32 (the ZIP and PNG one) of n more bytes after crc (0 to begin):
// pack_crc32(pack_crc32(0, a), b) is the CRC of a then b.
std::uint32_t pack_crc32(std::uint32_t crc, const void* data, std::size_t n);

// The front end's look again at the commit at who else holds the old files
// open, and its leases over the commit and the renames: the engine asks it
// through this face alone, so that the engine needs nothing of how it is
// told. PackOpenGuard (core/opencheck.h) is the one there is; each call is
// described there.
class PackCommitGuard {
public:
    virtual const char* hold(bool lastread) = 0;
    virtual const char* changed(const PackOldFile& users, const PackOldFile* lastread) const = 0;
    virtual const char* relock(bool lastread) = 0;
    virtual bool leased() const = 0;
    virtual const char* broken() const = 0;
    virtual void release() = 0;

protected:
    ~PackCommitGuard() = default;
};

// The files of one pack and what it found on the way.
class JrnEntry;

struct PackFiles {
    // The pack's change in the change journal (core/journal.h): every user
    // it removes and the map of the ones it keeps, written ahead of the
    // commit record. nullptr: not journalled (the start's pack again).
    JrnEntry* journal = nullptr;
    PlatFile users_in;
    PlatFile lastread_in;
    PlatFile users_out;
    PlatFile lastread_out;
    bool lastread = false; // the BBS keeps LASTREAD.BBS parallel
    bool deleted = false; // a record was left out
    std::uint32_t zeroed = 0; // kept users given an empty last-read record
    std::uint64_t users_bytes = 0; // written to USERS.$$$
    std::uint64_t lastread_bytes = 0; // written to LASTREAD.$$$
    // Dropped though no deletion mark asked for it: the piece of a record at
    // the end of USERS.BBS, and of LASTREAD.BBS, and the last-read records
    // past the last user.
    std::size_t users_partial = 0;
    std::size_t lastread_partial = 0;
    std::uint64_t lastread_surplus = 0;
    // What the old files were when the copy opened them, and the sum of
    // everything it read of them (all of each, the last-read records past
    // the last user too): what the check before the commit compares with.
    PackOldFile users_old;
    PackOldFile lastread_old;
    PackSum users_sum; // taken as the copy reads, into users_old.sum at its end
    PackSum lastread_sum;
    // Of what the copy writes to USERS.$$$ and LASTREAD.$$$, for the commit
    // record: the recovery renames in only the files the pack wrote.
    PackSum users_work_sum;
    PackSum lastread_work_sum;
    // The front end's look at who else holds the old files open, again at
    // the commit (core/opencheck.h); none for the start's recovery.
    PackCommitGuard* guard = nullptr;

    bool dropped() const { return users_partial > 0 || lastread_partial > 0 || lastread_surplus > 0; }
};

// What stopped a pack: the file and whether reading or writing it failed;
// no file when the operator stopped it.
struct PackFailure {
    const char* name = nullptr;
    const char* what = nullptr;
};

// The copy's view of the operator: told of each record it leaves out, and
// asked at each record whether to stop; told when the records are copied
// (before the work files are pushed to the disk, checked and committed),
// and when a try found the old files changed and the pack begins again.
class PackWatch {
public:
    virtual void deleting(std::uint64_t n, const UserRecord& rec) = 0;
    virtual bool stop() = 0;
    virtual void copied() { }
    // name is the file that changed; attempt the try about to begin (2, 3).
    virtual void again(const char* name, int attempt)
    {
        (void)name;
        (void)attempt;
    }

protected:
    ~PackWatch() = default;
};

// Opens the files of the copy (p.lastread set beforehand: the flag is read
// once); nullptr, or the name of the file that could not be opened (a work
// file, also one that could not be given the permissions of the file it
// replaces) with the old files untouched.
const char* pack_open_files(PackFiles& p);
// The copy loop: every record not marked for deletion, with its last-read
// record, into the work files. Records past the last one a 16-bit number
// names are never left out: they are copied as they are.
bool pack_copy_records(PackFiles& p, PackFailure& f, PackWatch& watch);
// The work files complete and on the disk.
bool pack_finish_work_files(PackFiles& p, PackFailure& f);
// When wanted (Backup files on), the old files as they are, deleted records
// included; when not wanted too if the pack drops what no deletion mark
// asked for, which the backups are then the only place of (both files, so
// that the two backups stay in step with each other). Copies, not renames:
// the old files must stand until the new ones take their place.
bool pack_make_backups(const PackFiles& p, bool wanted, PackFailure& f);
// Whether the old files can be replaced, looked at before the commit record
// says that they will be: once the first rename is done, a second that fails
// would leave the two files out of step until it can be done.
bool pack_can_replace(const PackFiles& p, PackFailure& f);
// Whether the old files are still what the copy read: the stamp of each
// name, then each read again through and checksummed, against what the
// copy noted. On changed f names the file that changed; on failed, the one
// that could not be read.
enum class PackCheck { same, changed, failed };
PackCheck pack_check_old_files(const PackFiles& p, PackFailure& f);
// The commit record: the work files, the files they replace and their
// sizes, and what the old files were.
bool pack_write_commit(const PackFiles& p);

// How a whole pack went, from the opening of its files to its commit.
enum class PackRun {
    committed, // the commit record is down: the renames are next
    changed, // the old files changed at each of PACK_TRIES tries: nothing changed
    failed, // a file could not be read, written or replaced: f says which
    unopenable, // a file could not be opened: f.name
    opened, // another program opened f.name (its guard saw it): nothing changed
};
constexpr int PACK_TRIES = 3;
// After the file's name: a pack that found the old files changed before its
// commit (another program that takes no lock wrote them) and begins again,
// and one that found them changed at every one of its PACK_TRIES tries.
inline constexpr const char* PACK_AGAIN_TEXT = " changed during the pack: packing again.";
inline constexpr const char* PACK_CHANGED_TEXT = " changed during the pack: nothing was changed.";
// Opens, copies, finishes the work files, makes the backups, looks that the
// old files can be replaced and are still what was read, and writes the
// commit record (the user file is closed before it, as the renames will
// replace it); a stamp taken after the commit record went down that differs
// takes the record back. When the old files changed (another program that
// takes no lock wrote them) the work files go and it begins again from
// the start, up to PACK_TRIES times in all. p.lastread is set beforehand.
// On anything but committed it closes the files and removes the work
// files before it returns: the old files stand as they were.
PackRun pack_run(PackFiles& p, bool backups, PackFailure& f, PackWatch& watch);
// Renames the work files that the commit record names over their files,
// then removes the commit record; nullptr when done, else the name of the
// file it stopped at: one that could not be replaced, a work file that
// could not be looked at (never taken for one renamed already) or is not
// the pack's own (a link, a second name of a file elsewhere), or the commit
// record that could not be removed. pack_last_error() then says why.
const char* pack_put_in_place(bool lastread);
// The file and the system's reason for the last stop of pack_put_in_place
// or of the recovery ("USERS.$$$: cannot be looked at: Input/output
// error"); empty when they did not stop at a file.
const std::string& pack_last_error();
// The work files and the commit record's new copy, removed.
void pack_remove_work_files();
// The backup copies of a command cut short (the program killed while it
// copied): at the start no copy is under way.
void pack_remove_backup_work_files();

// What a commit record says: the work files' sizes, whether LASTREAD.BBS is
// packed, and what the old files were when the pack last read them.
struct PackCommit {
    std::uint64_t users_bytes = 0;
    bool lastread = false;
    std::uint64_t lastread_bytes = 0;
    // The PackSum of each work file's contents (a record of the form before,
    // ZOLTPACK 3, names none: work_sums false).
    bool work_sums = true;
    std::uint64_t users_work_sum = 0;
    std::uint64_t lastread_work_sum = 0;
    PackOldFile users_old;
    PackOldFile lastread_old;
};

// The commit record's text, with its checksum; without LASTREAD.BBS when
// lastread is false:
//
//   ZOLTPACK 4
//   USERS.$$$ USERS.BBS <bytes> <PackSum of USERS.$$$, 16 hex digits>
//   LASTREAD.$$$ LASTREAD.BBS <bytes> <PackSum of LASTREAD.$$$>
//   OLD USERS.BBS <bytes> <seconds>.<nanoseconds, 9 digits> <PackSum, 16 hex digits>
//   OLD LASTREAD.BBS <bytes> <seconds>.<nanoseconds> <PackSum>
//   CRC <CRC-32 of the lines above, 8 hex digits>
//
// every line ending in CR LF. The OLD lines are the old files' size,
// modification time and contents as the pack checked them before it wrote
// the record; the sums on the file lines are of the work files, so that the
// recovery renames in only what the pack wrote. A record of the form the
// ZOLT before wrote ("ZOLTPACK 3", the file lines without sums) is acted on
// with its work files proven by their sizes and their single names alone.
// One of the form before that ("ZOLTPACK 2", without the OLD lines) is not
// acted on: nothing in it can tell whether another program wrote the old
// files after it, and acting on it could throw those writes away.
std::string grp_pack_commit_text(const PackCommit& c);

// What the start's recovery did.
struct PackRecovery {
    enum Kind {
        done, // nothing was cut short, or the pack it found is finished
        untrusted, // a commit record not to act on: every file as it was; what says why
        not_replaced, // the renames failed; what names the file
        busy, // another program holds USERS.BBS locked (another ZOLT packing): nothing touched
        // The old files had changed since the commit record (a board that
        // takes no lock wrote them): the pack it names was dropped and
        // done again from the start.
        repacked,
        // ...and they changed at every try of the new pack too: the work
        // files removed, the old files as they are; what names the file.
        changed,
        // ...and the new pack stopped at a file (what names it): the old
        // files as they are.
        repack_failed,
        // A file could not be looked at, or the commit record removed: what
        // names it and says why (pack_last_error). The files are as they
        // were, or the pack wholly done with its commit record standing.
        failed,
    } kind;
    const char* what;
};
// Before USERS.BBS is opened: finishes a pack that its commit record says is
// committed, when the record can be trusted, and removes the work files of
// one cut short before its commit. It acts only under the pack's lock on
// the whole of USERS.BBS: while another program holds a lock there (another
// ZOLT packing, whose work files are no leftovers) it touches nothing and
// says busy; so too while another holds LASTREAD.BBS. Where the lock cannot
// be taken for another reason (no USERS.BBS, a file system without locks)
// it acts as it always has.
//
// A commit record whose old files, where their work files still stand, are
// no longer what it notes (size, modification time, contents) is not
// finished: what another program wrote to them since would be thrown away.
// When no rename was done yet, the pack is done again from the start over
// the files as they are now (backups as wanted); when one was (USERS.BBS is
// packed, LASTREAD.BBS changed) nothing can be done again without the old
// USERS.BBS, and the record is untrusted, every file as it is.
PackRecovery pack_recover(bool backups);
// The same for a caller that holds the lock itself (the pack retrying its
// renames): a lock taken again here would conflict with the caller's own.
PackRecovery pack_recover_held(bool backups);
