#include "core/userfile.h"

#include "core/addjournal.h"
#include "core/board.h"
#include "core/journal.h"
#include "core/recmerge.h"
#include "core/record.h"
#include "lib/screen/libcore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {
Board default_board;
} // namespace

Board& board_default() { return default_board; }

PlatFile& user_file = default_board.user_file;
const std::uint16_t& cur_rec = default_board.current.rec;
const std::uint16_t& at_bof = default_board.current.bof;
const std::uint16_t& at_eof = default_board.current.eof;

void Board::set_current(std::uint16_t n)
{
    current.rec = n;
    current.lost = false;
}

namespace {

// Byte offset of record n; the product needs more than 16 bits.
off_t record_offset(std::uint32_t n) { return static_cast<off_t>(n) * static_cast<off_t>(USER_RECORD_SIZE); }

} // namespace

// Reads the block that holds record n: the records from n on, or, when the
// reads go toward the start of the file, the records up to n. Never a record
// past the last one a 16-bit number names. A read cut short by the end of the
// file or by a disk error keeps the whole records it got.
void Board::fill(std::uint32_t n)
{
    const bool backward = n < ahead.last;
    ahead.first = backward && n >= READ_AHEAD_RECORDS ? n - (READ_AHEAD_RECORDS - 1) : backward ? 0 : n;
    std::uint32_t want = USER_MAX_RECORDS - ahead.first;
    if (want > READ_AHEAD_RECORDS)
        want = READ_AHEAD_RECORDS;
    std::size_t got = 0;
    if (user_file.seek(record_offset(ahead.first), SEEK_SET))
        got = user_file.read(ahead.records, static_cast<std::size_t>(want) * USER_RECORD_SIZE);
    ahead.count = static_cast<std::uint32_t>(got / USER_RECORD_SIZE);
}

// Copies record n into out; false when there is no record n, leaving out
// alone. Records past 65,534 are never read, so that no scan runs into
// numbers that wrap back to record 0.
bool Board::fetch(std::uint16_t n, std::uint8_t* out)
{
    if (!user_file.is_open() || n >= USER_MAX_RECORDS)
        return false;
    if (!ahead.holds(n))
        fill(n);
    ahead.last = n;
    if (!ahead.holds(n))
        return false;
    std::memcpy(out, ahead.record(n), USER_RECORD_SIZE);
    // Where a record-by-record read would have left the file: no system
    // call, the position is only remembered.
    user_file.seek(record_offset(n + 1u), SEEK_SET);
    return true;
}

// Opens LASTREAD.BBS for a new user's record when the BBS keeps them, and
// notes its length; AddResult::added when the Add may go on.
AddResult Board::open_lastread(PendingAdd& add)
{
    const LastReadFlag flag = read_lastread_flag();
    add.journal.lastread = flag == LastReadFlag::set;
    switch (flag) {
    case LastReadFlag::clear:
        return AddResult::added;
    case LastReadFlag::too_short:
        return AddResult::config_too_short;
    case LastReadFlag::unreadable:
        return AddResult::config_unreadable;
    case LastReadFlag::no_memory:
        return AddResult::no_memory;
    case LastReadFlag::set:
        break;
    }
    if (!add.lastread.open(LASTREAD_BBS, PlatOpen::update))
        return AddResult::lastread_unopenable;
    return AddResult::added;
}

namespace {

bool take_lock(const AddLockTaker& take, const std::function<LockTry()>& attempt)
{
    if (take)
        return take(attempt);
    return attempt().taken();
}

} // namespace

// The end of USERS.BBS under a write lock from its end to beyond, read again
// under it: a file that grew meanwhile has its new end inside the lock, one
// that shrank (another program removed users) is locked again from its new
// end. taken puts the new user's number in *n (USER_MAX_RECORDS when the
// file is full) and where the lock starts in *end_locked. A size the system
// cannot tell is no end: taking it for an empty file would write the new
// user over record 0.
Board::EndLock Board::lock_users_end(const AddLockTaker& take, off_t* end_locked, std::uint16_t* n)
{
    *end_locked = -1;
    for (int tries = 0; tries < 8; ++tries) {
        if (user_file.size() < 0)
            return EndLock::size_unknown;
        const std::uint64_t count = record_count();
        const off_t end = record_offset(
            static_cast<std::uint32_t>(count < USER_MAX_RECORDS ? count : std::uint64_t{USER_MAX_RECORDS}));
        if (!take_lock(take, [this, end] { return lock_range(user_file, USERS_BBS, end, 0); })) {
            // A taker may refuse after taking (the file was replaced).
            user_file.unlock(end, 0);
            return EndLock::refused;
        }
        const off_t size_now = user_file.size();
        const std::uint64_t now = record_count();
        if (size_now < 0) {
            user_file.unlock(end, 0);
            return EndLock::size_unknown;
        }
        if (now >= count) {
            *end_locked = end;
            *n = now >= USER_MAX_RECORDS ? USER_MAX_RECORDS : static_cast<std::uint16_t>(now);
            return EndLock::taken;
        }
        user_file.unlock(end, 0);
    }
    return EndLock::refused;
}

namespace {

// Notes where the run's last-read records go, from new user n's place on,
// and keeps what a file longer than the user file already holds there, to
// be put back. The records go at the users' places, which are the file's end
// while the two files are in step; a file that is longer keeps its surplus
// records after them, one that is shorter gets zeroed records for the users
// before them (never another user's), as a pack gives them.
bool prepare_lastread(Board::PendingAdd& add, std::uint16_t n)
{
    AddJournal& j = add.journal;
    j.record_at = std::uint64_t{n} * LASTREAD_RECORD_SIZE;
    j.old_bytes.clear();
    if (!add.lastread.is_open() || j.lastread_size <= j.record_at)
        return true;
    const std::uint64_t end = j.record_at + j.count() * LASTREAD_RECORD_SIZE;
    j.old_bytes.resize(static_cast<std::size_t>(std::min(end, j.lastread_size) - j.record_at));
    return add.lastread.seek(static_cast<off_t>(j.record_at), SEEK_SET)
        && add.lastread.read(j.old_bytes.data(), j.old_bytes.size()) == j.old_bytes.size();
}

// LASTREAD.BBS as it was before the Add, through its open stream: what
// stood at the new users' places put back, and the file cut back to its
// old length.
bool take_back_lastread(Board::PendingAdd& add)
{
    const AddJournal& j = add.journal;
    if (!j.old_bytes.empty()
        && (!add.lastread.seek(static_cast<off_t>(j.record_at), SEEK_SET)
            || !add.lastread.write(j.old_bytes.data(), j.old_bytes.size())))
        return false;
    return add.lastread.truncate(static_cast<off_t>(j.lastread_size));
}

} // namespace

// Whether both files under their names are still the ones the Add holds
// open: a file another program renamed over one of them would not have the
// new user, whatever was written into the old one.
bool Board::add_files_named(const PendingAdd& add) const
{
    return user_file.is_file_named(USERS_BBS)
        && (!add.lastread.is_open() || add.lastread.is_file_named(LASTREAD_BBS));
}

namespace {

// Writes the all-zero last-read records of the new users when LASTREAD.BBS
// was opened for them, pushes them to the disk and closes the file. A close
// that fails reports a write that did not reach the file whole. The file is
// not closed when the name no longer leads to it (*replaced), so that the
// Add is taken back out of the file it went into.
bool write_lastread(Board::PendingAdd& add, bool* replaced)
{
    if (!add.lastread.is_open())
        return true;
    // Written from a block of zeros a piece at a time, so that a long run
    // needs no buffer as long as itself.
    static constexpr std::uint8_t zeros[64 * LASTREAD_RECORD_SIZE] = {};
    if (!add.lastread.seek(static_cast<off_t>(add.journal.record_at), SEEK_SET))
        return false;
    for (std::uint64_t left = add.journal.count() * LASTREAD_RECORD_SIZE; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof zeros));
        if (!add.lastread.write(zeros, n))
            return false;
        left -= n;
    }
    if (!add.lastread.sync())
        return false;
    if (!add.lastread.is_file_named(LASTREAD_BBS)) {
        *replaced = true;
        return false;
    }
    return add.lastread.close();
}

} // namespace

// Takes an Add that was not completed back out of both files. Cleared first:
// a disk error while cutting raises the critical-error dialog, whose Abort
// closes the user file and would come back here. The journal goes only when
// both files are back; otherwise the next start takes the Add back.
void Board::undo_pending_add()
{
    if (!pending_add.active)
        return;
    pending_add.active = false;
    // The read-ahead may hold the record that is being taken out.
    forget_cache();
    // LASTREAD.BBS may have been let go already (a close that failed, a
    // sync of USERS.BBS that failed after it): it is opened again, or the
    // user taken out of USERS.BBS would leave a last-read record behind.
    bool back = true;
    if (pending_add.journal.lastread) {
        PlatFile& lastread = pending_add.lastread;
        if (!lastread.is_open())
            lastread.open(LASTREAD_BBS, PlatOpen::update);
        back = lastread.is_open() && take_back_lastread(pending_add) && lastread.sync();
        lastread.close();
    }
    back = user_file.truncate(static_cast<off_t>(pending_add.journal.users_size)) && back;
    // One that cannot be removed is emptied, and the next start removes it.
    if (back)
        static_cast<void>(add_journal_remove());
}

bool Board::open()
{
    const PlatDirScope in(dir_);
    add_undone_at_close = false;
    forget_cache();
    return user_file.open(USERS_BBS, PlatOpen::update);
}

bool Board::file_replaced()
{
    const PlatDirScope in(dir_);
    return user_file.is_open() && !user_file.is_file_named(USERS_BBS);
}

bool Board::lock_is_named(const FileLock& lock, bool lastread)
{
    const PlatDirScope in(dir_);
    PlatFileStamp locked, held;
    return user_file.is_file_named(USERS_BBS) && lock.users.stamp(locked) && user_file.stamp(held)
        && locked.dev == held.dev && locked.ino == held.ino
        && (!lastread || lock.lastread.is_file_named(LASTREAD_BBS));
}

UserReload Board::follow_replacement()
{
    const PlatDirScope in(dir_);
    if (!file_replaced())
        return UserReload::same;
    const bool known = current.image_valid && current.image_rec == current.rec;
    const UserRecord image = current.image;
    forget_cache();
    user_file.close();
    current.image_valid = false;
    if (!user_file.open(USERS_BBS, PlatOpen::update))
        return UserReload::unopenable;
    // A current number that was never read (Add's new user, a move past the
    // end) names no user to look for.
    if (!known)
        return UserReload::kept;
    // By the rule a save finds its user again by: none, or several, is no
    // user to show as this one.
    const UserSearch found = find_again(image);
    current.lost = found.kind != UserSearch::Kind::found;
    current.rec = current.lost ? 0 : found.place;
    return current.lost ? UserReload::not_found : UserReload::found;
}

void Board::close()
{
    const PlatDirScope in(dir_);
    if (pending_add.active) {
        undo_pending_add();
        add_undone_at_close = true;
        std::printf("\r%s\n", USER_ADD_UNDONE_TEXT);
        std::fflush(stdout);
    }
    forget_cache();
    user_file.close();
}

int Board::read(std::uint16_t n)
{
    current.bof = 0;
    current.eof = fetch(n, user_rec.bytes) ? 0 : 1;
    if (current.eof == 0) {
        current.image_valid = true;
        current.image_rec = n;
        current.image = user_rec;
    }
    return current.eof;
}

const UserRecord* Board::peek(std::uint16_t n)
{
    if (!user_file.is_open() || n >= USER_MAX_RECORDS || !ahead.holds(n))
        return nullptr;
    return &ahead.records[n - ahead.first];
}

int Board::load(std::uint16_t n)
{
    if (read(n) != 0)
        return 1;
    rec_unpack();
    return 0;
}

int Board::write(std::uint16_t n)
{
    rec_pack();
    const UserRecord image = user_rec;
    return write_image(n, image);
}

int Board::write_image(std::uint16_t n, const UserRecord& image)
{
    // A record past the end would leave a gap of zero bytes that read as
    // users; records past 65,534, which no 16-bit number can name, are never
    // written.
    if (user_file.is_open() && user_file.size() < 0)
        return USER_WRITE_SIZE_UNKNOWN;
    const std::uint64_t count = record_count();
    if (!user_file.is_open() || n >= USER_MAX_RECORDS || n > count)
        return 1;
    if (!user_file.seek(record_offset(n), SEEK_SET) || !user_file.write(image.bytes, USER_RECORD_SIZE)) {
        // What the disk holds for record n is no longer known.
        forget_cache();
        // An append cut short (a full disk) would leave a torn record at the
        // end that the next Add would build on: back to whole records.
        if (n == count)
            user_file.truncate(record_offset(n));
        return 1;
    }
    // The read-ahead keeps what was written, so that the read back below and
    // every later read give the record as it is now on disk.
    if (ahead.holds(n))
        std::memcpy(ahead.record(n), image.bytes, USER_RECORD_SIZE);
    return read(n);
}

// The records of the run as the disk holds them, read back before the
// last-read records are written: a write the disk did not keep is taken
// back like one that failed.
bool Board::read_back(std::uint16_t n, const UserRecord* images, std::size_t count)
{
    // A block at a time, static as the read-ahead is.
    static UserRecord got[256];
    if (!user_file.seek(record_offset(n), SEEK_SET))
        return false;
    for (std::size_t done = 0; done < count;) {
        const std::size_t k = std::min(count - done, std::size(got));
        if (user_file.read(got, k * USER_RECORD_SIZE) != k * USER_RECORD_SIZE
            || std::memcmp(got, images + done, k * USER_RECORD_SIZE) != 0)
            return false;
        done += k;
    }
    return true;
}

// What read(n) leaves after it read rec: the buffer, the flags, the
// image the current user is found again by, the position.
void Board::took_read(std::uint16_t n, const UserRecord& rec)
{
    user_rec = rec;
    current.bof = 0;
    current.eof = 0;
    current.image_valid = true;
    current.image_rec = n;
    current.image = rec;
    user_file.seek(record_offset(n + 1u), SEEK_SET);
}

AddResult Board::append(const UserRecord& record, std::uint16_t* placed, const AddLockTaker& take)
{
    std::uint16_t n = 0;
    const AddResult r = append_records(&record, 1, &n, take);
    if (r != AddResult::added && r != AddResult::added_journal_stands)
        return r;
    // The buffer holds the record as the disk does (read back), as after
    // user_write.
    took_read(n, record);
    if (placed)
        *placed = n;
    return r;
}

AddResult Board::append_records(
    const UserRecord* images, std::size_t count, std::uint16_t* first, const AddLockTaker& take)
{
    const PlatDirScope in(dir_);
    // CONFIG.BBS and LASTREAD.BBS are made sure of before the user records
    // are written, so that their failing leaves both files as they were.
    pending_add.journal = AddJournal{};
    if (count == 0)
        return AddResult::not_added;
    if (const AddResult ready = open_lastread(pending_add); ready != AddResult::added)
        return ready;
    off_t users_end = -1;
    std::uint16_t n = USER_MAX_RECORDS;
    const EndLock end = lock_users_end(take, &users_end, &n);
    const auto give_up = [this, users_end](AddResult why) {
        if (users_end >= 0)
            user_file.unlock(users_end, 0);
        pending_add.lastread.close();
        return why;
    };
    if (end != EndLock::taken)
        return give_up(end == EndLock::refused ? AddResult::locked : AddResult::not_added);
    if (n >= USER_MAX_RECORDS || count > std::size_t{USER_MAX_RECORDS} - n)
        return give_up(AddResult::not_added);
    AddJournal& journal = pending_add.journal;
    journal.sums.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        journal.sums.push_back(add_record_sum(images[i]));
    if (pending_add.lastread.is_open()) {
        const off_t at = static_cast<off_t>(n) * static_cast<off_t>(LASTREAD_RECORD_SIZE);
        PlatFile& lastread = pending_add.lastread;
        const off_t length = static_cast<off_t>(count * LASTREAD_RECORD_SIZE);
        if (!take_lock(
                take, [&lastread, at, length] { return lock_range(lastread, LASTREAD_BBS, at, length); }))
            return give_up(AddResult::locked);
        // Its length as it is under the lock; one the system cannot tell is
        // no length to cut back to.
        const off_t size = lastread.size();
        if (size < 0)
            return give_up(AddResult::not_added);
        journal.lastread_size = static_cast<std::uint64_t>(size);
    }
    journal.users_size = static_cast<std::uint64_t>(record_offset(n));
    // The locks are on the files the Add holds open: they must be the ones
    // under the names, or the new users would go into a file nobody reads.
    if (!add_files_named(pending_add))
        return give_up(AddResult::replaced);
    // The new users in the change journal before either file is written.
    JrnEntry own(JrnKind::add, "add record " + std::to_string(n));
    JrnEntry& change = jrn_adds_entry() != nullptr ? *jrn_adds_entry() : own;
    static const std::uint8_t no_reads[LASTREAD_RECORD_SIZE] = {};
    for (std::size_t i = 0; i < count; ++i)
        change.added(static_cast<std::uint32_t>(n + i), images[i],
            pending_add.lastread.is_open() ? no_reads : nullptr);
    if (!change.write_ahead())
        return give_up(AddResult::not_added);
    // What both files looked like, and what is appended, is on the disk
    // before either is written.
    if (!prepare_lastread(pending_add, n) || !add_journal_write(journal)) {
        own.not_done("nothing was written");
        return give_up(AddResult::not_added);
    }
    pending_add.active = true;
    // The read-ahead holds no record past the old end; it is dropped all the
    // same, as the file is about to change under it.
    forget_cache();
    static_assert(sizeof(UserRecord) == USER_RECORD_SIZE, "the images are written as they lie");
    bool replaced = false;
    if (!user_file.seek(record_offset(n), SEEK_SET) || !user_file.write(images, count * USER_RECORD_SIZE)
        || !read_back(n, images, count) || !write_lastread(pending_add, &replaced) || !user_file.sync()
        || (replaced = !user_file.is_file_named(USERS_BBS))) {
        // Taken back out of the files it went into, even when another
        // program has put new ones under their names since.
        undo_pending_add();
        own.not_done("a write failed: both files as they were");
        return give_up(replaced ? AddResult::replaced : AddResult::not_added);
    }
    pending_add.active = false;
    const bool removed = add_journal_remove();
    own.done();
    give_up(AddResult::added);
    if (first)
        *first = n;
    return removed ? AddResult::added : AddResult::added_journal_stands;
}

bool Board::read_fresh(std::uint16_t n, UserRecord& out)
{
    return n < USER_MAX_RECORDS && read_block(n, &out, 1) == 1;
}

UserSearch Board::find_again(const UserRecord& base)
{
    // A block at a time, as the group commands' walks read: static, so that
    // it does not count against the program's heap.
    static UserRecord block[256];
    UserSearch found;
    int seen = 0;
    // A second user of the name and password settles it: the rest of the
    // file need not be read.
    for (std::uint32_t n = 0; n < USER_MAX_RECORDS && seen < 2;) {
        const std::size_t want = std::min<std::uint32_t>(256, USER_MAX_RECORDS - n);
        const std::size_t got = read_block(static_cast<std::uint16_t>(n), block, want);
        for (std::size_t i = 0; i < got && seen < 2; ++i) {
            if (rec_same_user(block[i], base) && ++seen == 1)
                found.place = static_cast<std::uint16_t>(n + i);
        }
        if (got < want)
            break;
        n += static_cast<std::uint32_t>(got);
    }
    found.kind = seen == 1 ? UserSearch::Kind::found
        : seen == 0        ? UserSearch::Kind::not_found
                           : UserSearch::Kind::ambiguous;
    return found;
}

std::size_t Board::read_block(std::uint16_t first, UserRecord* out, std::size_t count)
{
    if (!user_file.is_open() || count == 0)
        return 0;
    PlatFile& f = user_file;
    const off_t at = f.tell();
    std::size_t got = 0;
    if (f.seek(record_offset(first), SEEK_SET))
        got = f.read(out, count * USER_RECORD_SIZE) / USER_RECORD_SIZE;
    // The stream's position is the current record's business, not the scan's.
    f.seek(at, SEEK_SET);
    return got;
}

int Board::write_block(std::uint16_t first, const UserRecord* records, std::size_t count)
{
    const std::uint64_t end = std::uint64_t{first} + std::uint64_t{count};
    if (!user_file.is_open() || end > USER_MAX_RECORDS || end > record_count())
        return 1;
    const off_t at = user_file.tell();
    const bool ok = user_file.seek(record_offset(first), SEEK_SET)
        && user_file.write(records, count * USER_RECORD_SIZE);
    user_file.seek(at, SEEK_SET);
    // The block may overlap what the read-ahead holds.
    forget_cache();
    return ok ? 0 : 1;
}

std::uint64_t Board::record_count()
{
    if (!user_file.is_open())
        return 0;
    const off_t size = user_file.size();
    if (size <= 0)
        return 0;
    return static_cast<std::uint64_t>(size) / USER_RECORD_SIZE;
}

std::uint16_t Board::new_record_number()
{
    const std::uint64_t count = record_count();
    return count >= USER_MAX_RECORDS ? USER_NO_ROOM : static_cast<std::uint16_t>(count);
}

LastReadFlag Board::read_lastread_flag()
{
    const PlatDirScope in(dir_);
    PlatFile config;
    if (!config.open(CONFIG_BBS, PlatOpen::read))
        return LastReadFlag::unreadable;
    std::unique_ptr<void, void (*)(void*)> image(lib_alloc(CONFIG_BBS_SIZE), lib_free);
    if (!image)
        return LastReadFlag::no_memory;
    const std::size_t got = config.read(image.get(), CONFIG_BBS_SIZE);
    // A read that failed says nothing about the flag; taking it as clear
    // would let USERS.BBS grow without LASTREAD.BBS.
    if (got < CONFIG_BBS_SIZE && !config.eof())
        return LastReadFlag::unreadable;
    if (got <= CONFIG_LASTREAD_FLAG)
        return LastReadFlag::too_short;
    return static_cast<const std::uint8_t*>(image.get())[CONFIG_LASTREAD_FLAG] != 0 ? LastReadFlag::set
                                                                                    : LastReadFlag::clear;
}

bool Board::config_too_short() { return read_lastread_flag() == LastReadFlag::too_short; }

bool Board::backup(bool wanted)
{
    const PlatDirScope in(dir_);
    return !wanted || plat_file_copy(USERS_BBS, USERS_BAK);
}

void Board::reset()
{
    const PlatDirScope in(dir_);
    // No Add is under way at a program start: nothing is taken back out.
    pending_add.active = false;
    pending_add.lastread.close();
    close();
    add_undone_at_close = false;
    ahead.last = 0;
    current = Current{};
}

// The routines of the default board, by the names the front ends call them.
void user_set_current(std::uint16_t n) { default_board.set_current(n); }
void user_set_bof(std::uint16_t on) { default_board.set_bof(on); }
void user_set_eof(std::uint16_t on) { default_board.set_eof(on); }
bool user_open() { return default_board.open(); }
bool user_file_replaced() { return default_board.file_replaced(); }
bool user_lock_is_named(const FileLock& lock, bool lastread)
{
    return default_board.lock_is_named(lock, lastread);
}
UserReload user_follow_replacement() { return default_board.follow_replacement(); }
bool user_current_lost() { return default_board.current_lost(); }
void user_close() { default_board.close(); }
bool user_add_undone() { return default_board.add_undone(); }
void user_reset() { default_board.reset(); }
int user_read(std::uint16_t n) { return default_board.read(n); }
const UserRecord* user_peek(std::uint16_t n) { return default_board.peek(n); }
int user_load(std::uint16_t n) { return default_board.load(n); }
int user_write(std::uint16_t n) { return default_board.write(n); }
int user_write_image(std::uint16_t n, const UserRecord& image) { return default_board.write_image(n, image); }
bool user_read_fresh(std::uint16_t n, UserRecord& out) { return default_board.read_fresh(n, out); }
UserSearch user_find_again(const UserRecord& base) { return default_board.find_again(base); }
AddResult user_append(std::uint16_t* placed, const AddLockTaker& take, const UserRecord* image)
{
    // The WorkRecord packed, or the image given as it is.
    if (image != nullptr)
        return default_board.append(*image, placed, take);
    rec_pack();
    const UserRecord record = user_rec;
    return default_board.append(record, placed, take);
}
AddResult user_append_records(
    const UserRecord* images, std::size_t count, std::uint16_t* first, const AddLockTaker& take)
{
    return default_board.append_records(images, count, first, take);
}
std::size_t user_read_block(std::uint16_t first, UserRecord* out, std::size_t count)
{
    return default_board.read_block(first, out, count);
}
int user_write_block(std::uint16_t first, const UserRecord* records, std::size_t count)
{
    return default_board.write_block(first, records, count);
}
void user_forget_cache() { default_board.forget_cache(); }
std::uint64_t user_record_count() { return default_board.record_count(); }
std::uint16_t user_new_record_number() { return default_board.new_record_number(); }
LastReadFlag user_read_lastread_flag() { return default_board.read_lastread_flag(); }
bool user_config_too_short() { return default_board.config_too_short(); }
bool user_backup(bool wanted) { return default_board.backup(wanted); }
