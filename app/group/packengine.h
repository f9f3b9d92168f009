// The pack's engine: the copy of the records kept into work files beside
// the old ones, the commit record that names them, the renames that put them
// in place, and the start's recovery of a pack cut short. It asks nothing
// and ends nothing: what it meets it returns, and the pack's dialog
// (pack.h) or another front end decides. Why the files are never left
// missing, short, half written or out of step is pack.h's head comment.
#pragma once

#include "app/record.h"
#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Names of the pack's own files.
inline constexpr const char* PACK_USERS_WORK = "USERS.$$$";
inline constexpr const char* PACK_LASTREAD_WORK = "LASTREAD.$$$";
inline constexpr const char* PACK_COMMIT = "ZOLTPACK.$$$";
inline constexpr const char* PACK_COMMIT_NEW = "ZOLTPACK.NEW";

// The files of one pack and what it found on the way.
struct PackFiles {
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

    bool dropped() const { return users_partial > 0 || lastread_partial > 0 || lastread_surplus > 0; }
};

// What stopped a pack: the file and whether reading or writing it failed;
// no file when the operator stopped it.
struct PackFailure {
    const char* name = nullptr;
    const char* what = nullptr;
};

// The copy's view of the operator: told of each record it leaves out, and
// asked at each record whether to stop.
class PackWatch {
public:
    virtual void deleting(std::uint64_t n, const UserRecord& rec) = 0;
    virtual bool stop() = 0;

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
// The commit record: the work files, the files they replace and their sizes.
bool pack_write_commit(const PackFiles& p);
// Renames the work files that the commit record names over their files;
// nullptr when done, else the name of the file that could not be replaced.
const char* pack_put_in_place(bool lastread);
// The work files and the commit record's new copy, removed.
void pack_remove_work_files();
// The backup copies of a command cut short (the program killed while it
// copied): at the start no copy is under way.
void pack_remove_backup_work_files();

// The commit record's text for work files of these sizes in bytes, with its
// checksum; without LASTREAD.BBS when lastread is false:
//
//   ZOLTPACK 2
//   USERS.$$$ USERS.BBS <bytes>
//   LASTREAD.$$$ LASTREAD.BBS <bytes>
//   CRC <CRC-32 of the lines above, 8 hex digits>
//
// every line ending in CR LF.
std::string grp_pack_commit_text(std::uint64_t users_bytes, bool lastread, std::uint64_t lastread_bytes);

// What the start's recovery did.
struct PackRecovery {
    enum Kind {
        done, // nothing was cut short, or the pack it found is finished
        untrusted, // a commit record not to act on: every file as it was; what says why
        not_replaced, // the renames failed; what names the file
        busy, // another program holds USERS.BBS locked (another ZOLT packing): nothing touched
    } kind;
    const char* what;
};
// Before USERS.BBS is opened: finishes a pack that its commit record says is
// committed, when the record can be trusted, and removes the work files of
// one cut short before its commit. It acts only under the pack's lock on
// the whole of USERS.BBS: while another program holds a lock there (another
// ZOLT packing, whose work files are no leftovers) it touches nothing and
// says busy. Where the lock cannot be taken for another reason (no
// USERS.BBS, a file system without locks) it acts as it always has.
PackRecovery pack_recover();
// The same for a caller that holds the lock itself (the pack retrying its
// renames): a lock taken again here would conflict with the caller's own.
PackRecovery pack_recover_held();
