// The user file USERS.BBS: the open stream, the current record number and
// the two position flags of the status line, reading and writing records by
// number, the last-read flag of CONFIG.BBS, the LASTREAD.BBS record of a new
// user, and the backup copy taken before group transactions.
//
// USERS.BBS is a plain sequence of 158-byte records with no header; record n
// (from 0) starts at byte n x 158. A trailing piece shorter than a record is
// not a record.
//
// Records are read from the disk in blocks (a read-ahead), so that a scan
// over the whole file runs near the disk's speed. user_write keeps the block
// true; whatever changes the file in any other way (a pack that puts a new
// file in its place, a record taken back out) must call user_forget_cache.
//
// A file may hold more records than 16-bit numbers can name (a BBS can grow
// one): the program sees records 0 to 65,534 only, reads nothing past them
// and writes nothing there, so every scan ends at record 65,534.
#pragma once

#include "core/bbsfiles.h"
#include "core/filelock.h"
#include "core/useranswers.h"
#include "platform/files.h"

struct UserRecord;

#include <cstddef>
#include <cstdint>
#include <functional>

// What user_new_record_number answers when the file has no room for another
// record.
constexpr std::uint16_t USER_NO_ROOM = 0xFFFF;

// The default board's (core/board.h): USERS.BBS for update, open during a main cycle.
extern PlatFile& user_file;
// The current record and its position flags have one owner, the user file:
// everyone reads them here and changes them only through the setters, so
// that no command leaves them half set.
extern const std::uint16_t& cur_rec; // number of the current record, from 0
extern const std::uint16_t& at_bof; // a move toward the start found no record
extern const std::uint16_t& at_eof; // the last read, or a forward move, found no record
void user_set_current(std::uint16_t n);
void user_set_bof(std::uint16_t on);
void user_set_eof(std::uint16_t on);

// Opens USERS.BBS for update; false when it cannot be opened (it must exist).
bool user_open();
// Whether USERS.BBS under its name is no longer the file held open: another
// program (a board, another ZOLT's pack) renamed a new one over it or
// removed it. Writes into the old file would be lost without a word.
bool user_file_replaced();
// Whether the whole-file locks (lastread: LASTREAD.BBS's too) are on the
// files under the names and USERS.BBS's on the file held open: a rename
// between taking the locks and opening the file would leave the command
// writing a file it holds no lock on, or one nobody reads.
bool user_lock_is_named(const FileLock& lock, bool lastread);
// When another program replaced USERS.BBS, opens the new one and finds the
// current user in it from the image the record had when it was read last,
// as a save finds its user (user_find_again: the one user with its Name and
// Password), else makes record 0 current and says so (user_current_lost
// until a command sets the current record). Nothing is written to either
// file.
UserReload user_follow_replacement();
// Whether the last reopen did not find the current user, and no record has
// been made current since: a save of the record on screen would go to the
// wrong user.
bool user_current_lost();
// Closes USERS.BBS. When the program ends in the middle of user_append (Abort
// in the critical-error dialog, no memory), the new user is taken back out of
// both files first and a line says so on standard output.
void user_close();
// Whether the last user_close had to take a new user back out: the program's
// end then reports a failure. Cleared by user_open.
bool user_add_undone();
// The file closed and the record number and both flags 0, as at a program
// start: for tests.
void user_reset();

// Reads record n into the UserRecord buffer; clears at_bof and sets at_eof
// to whether record n is missing or incomplete, which is also the result
// (non-zero: no record n). A missing record leaves the buffer as it was;
// record 65535 is always missing, whatever the size of the file. After a
// read the file position is at the start of record n + 1.
int user_read(std::uint16_t n);
// Record n as the read-ahead holds it, without reading it: nullptr when the
// read-ahead does not hold it (user_read then reads its block, or finds that
// there is no record n). Nothing changes: not the UserRecord buffer, not the
// flags, not the file position. The record stays until the next read or
// write. For the scans, which test the records they pass where they lie
// (app/scan.h, ScanReader).
const UserRecord* user_peek(std::uint16_t n);
// user_read, then rec_unpack when a record was read.
int user_load(std::uint16_t n);
// Packs the WorkRecord into the buffer, writes it as record n and reads it
// back. n equal to the record count appends a record; an append that fails
// part way cuts the file back to its whole records. Returns 0 when the
// record was written; non-zero when it was not: a disk error that the
// critical-error hook did not retry, a number past the end of the file, or
// 65535 (no room for another record, or a file with more records than the
// program can name), and USER_WRITE_SIZE_UNKNOWN when the system could not
// tell the file's size (no dialog has then said a word). A record that was
// not written is not read back: the buffers keep what the caller packed.
int user_write(std::uint16_t n);
constexpr int USER_WRITE_SIZE_UNKNOWN = 2;

// Writes the image as record n as user_write writes the packed WorkRecord
// (n equal to the record count appends), then reads it back into the
// UserRecord buffer. A record that was not written leaves the buffer alone.
int user_write_image(std::uint16_t n, const UserRecord& image);

// Record n as the disk holds it now, read past the read-ahead (which another
// program's writes do not reach) and leaving the buffer, the flags and the
// read-ahead alone: a save reads its record again under its lock. False when
// there is no record n.
bool user_read_fresh(std::uint16_t n, UserRecord& out);

// Where the record the editor opened (base) stands now (core/useranswers.h,
// UserSearch).
UserSearch user_find_again(const UserRecord& base);

// The Add command's write of a new user: the record appended to USERS.BBS
// and, when the last-read flag is set, an all-zero record to LASTREAD.BBS,
// the two files kept parallel whatever fails. CONFIG.BBS is read and
// LASTREAD.BBS opened before the user record is written.
//
// Beside a running board the end of the file is taken under a lock: a write
// lock on USERS.BBS from its end (as many whole records as it holds) to
// beyond, the size read again under it, and on the new user's 400 bytes of
// LASTREAD.BBS. So a user another program appended meanwhile is never
// written over, and the new user goes after it, at *placed: the number the
// form showed is only what the file held then. A lock not taken is
// AddResult::locked, with nothing written.
//
// When a write fails the user record is taken back out (USERS.BBS cut back
// to its whole records from before, LASTREAD.BBS to its old length). Under
// the locks, and again once both files are synced and before the Add is
// reported done, both names must still lead to the files written
// (AddResult::replaced otherwise). A USERS.BBS whose size the system cannot
// tell is not_added, with nothing written.
//
// With image, that record image is appended as it is instead of the
// WorkRecord packed (a restore keeps every byte of a record).
AddResult user_append(
    std::uint16_t* placed = nullptr, const AddLockTaker& take = nullptr, const UserRecord* image = nullptr);
// count user records (the images as they are) appended as one Add, each
// with an all-zero last-read record when the flag is set: one journal for
// the whole run, one write and one sync of each file, so that the run is in
// both files whole or not at all whenever the program is killed or the
// power goes. The first new user's number in *first. The UserRecord buffer
// and the WorkRecord are left alone.
AddResult user_append_records(
    const UserRecord* images, std::size_t count, std::uint16_t* first, const AddLockTaker& take = nullptr);
// What the operator is told when a new user was taken back out.
inline constexpr const char* USER_ADD_UNDONE_TEXT
    = "The new user was not saved: USERS.BBS and LASTREAD.BBS are as they were";
// What Add says when the new user was saved but its journal stands.
inline constexpr const char* USER_JOURNAL_STANDS_TEXT
    = "The new user was saved, but ZOLTADD.$$$ could not be removed:";
inline constexpr const char* USER_JOURNAL_STANDS_TEXT2 = "remove it before ZOLT or zoltadm is started again.";
// What Add says when the file already holds every record a number can name.
inline constexpr const char* USER_FILE_FULL_TEXT = "The user file is full.";

// Reads up to count whole records from record first on into the caller's
// array, touching neither the UserRecord buffer nor the position flags, so a
// scan over the file leaves the record on screen alone. Returns how many
// were read: fewer at the end of the file (a trailing partial record is not
// a record) or when the read failed.
std::size_t user_read_block(std::uint16_t first, UserRecord* out, std::size_t count);

// Writes count records from the caller's array in place over records first
// on, in one write: every one of them must already be in the file and
// numbered 65,534 at most. The read-ahead is dropped, so that later reads
// see what was written. 0 when all were
// written; non-zero when not, and then any of them may have been written
// in part.
int user_write_block(std::uint16_t first, const UserRecord* records, std::size_t count);

// Drops the read-ahead, so that the next read goes to the disk. The key
// reader's idle hook calls it whenever the program waits for the operator:
// while the operator reads the screen the BBS may change records, and the
// next command must see them, however long the wait was.
void user_forget_cache();

// The complete records in the file (its size div 158), also those past
// 65,534 that the program cannot reach; 0 when it is not open. The count is
// as wide as a file size: a file of 2^32 + 5 records is no file of 5.
std::uint64_t user_record_count();
// The number a new record gets: the record count, which writes over a
// trailing partial record. USER_NO_ROOM when the file is full.
std::uint16_t user_new_record_number();

// Read afresh at every call.
LastReadFlag user_read_lastread_flag();
// Whether CONFIG.BBS can be read and is too short to hold the flag: the
// start asks it to warn the operator; a file that cannot be read at all is
// reported when a command needs it.
bool user_config_too_short();
// What Add and the pack say when CONFIG.BBS is too short; they change nothing.
inline constexpr const char* USER_CONFIG_SHORT_TEXT = "CONFIG.BBS is too short to hold the last-read flag.";

// When wanted (the Backup files setting), copies USERS.BBS byte for byte to
// USERS.BAK, replacing an older copy in one step. True when the copy was
// made or none was wanted.
bool user_backup(bool wanted);
