#include "core/packengine.h"

#include "core/filelock.h"
#include "core/journal.h"
#include "core/userfile.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* USERS = USERS_BBS;
constexpr const char* LASTREAD = LASTREAD_BBS;

// Records copied at a time.
constexpr std::size_t PACK_BLOCK = 256;

bool fail(PackFailure& f, const char* name, const char* what)
{
    f.name = name;
    f.what = what;
    return false;
}

// The blocks of the copy loop: what was read and what is kept of it.
UserRecord users_block[PACK_BLOCK];
UserRecord kept_users[PACK_BLOCK];
std::uint8_t lastread_block[PACK_BLOCK * LASTREAD_RECORD_SIZE];
std::uint8_t kept_lastread[PACK_BLOCK * LASTREAD_RECORD_SIZE];
// What the check reads the old files again through.
std::uint8_t check_block[PACK_BLOCK * LASTREAD_RECORD_SIZE];

// Reads the last-read records that belong to count users. Past the end of
// the file (or of its last whole record) they are all zero, never a copy of
// another user's; valid says how many are the file's own.
bool read_lastread(PackFiles& p, std::size_t count, std::size_t& valid, PackFailure& f)
{
    const std::size_t want = count * LASTREAD_RECORD_SIZE;
    const std::size_t got = p.lastread_in.read(lastread_block, want);
    if (got < want && !p.lastread_in.eof())
        return fail(f, LASTREAD, "read");
    p.lastread_sum.add(lastread_block, got);
    valid = got / LASTREAD_RECORD_SIZE;
    // Only the last read, which meets the end of the file, can end in part
    // of a record.
    if (got % LASTREAD_RECORD_SIZE != 0)
        p.lastread_partial = got % LASTREAD_RECORD_SIZE;
    std::memset(lastread_block + valid * LASTREAD_RECORD_SIZE, 0, want - valid * LASTREAD_RECORD_SIZE);
    return true;
}

// What LASTREAD.BBS holds past the records of the last user, which the
// copy leaves out: whole records and the piece of one at its end. It is
// read through all the same, for the checksum of the whole file.
bool count_surplus(PackFiles& p, PackFailure& f)
{
    std::uint64_t rest = 0;
    for (;;) {
        const std::size_t got = p.lastread_in.read(lastread_block, sizeof lastread_block);
        if (got < sizeof lastread_block && !p.lastread_in.eof())
            return fail(f, LASTREAD, "read");
        p.lastread_sum.add(lastread_block, got);
        rest += got;
        if (got < sizeof lastread_block)
            break;
    }
    if (rest == 0)
        return true;
    // A piece read with the users' records was no record of theirs either.
    p.lastread_surplus = (rest + p.lastread_partial) / LASTREAD_RECORD_SIZE;
    p.lastread_partial = static_cast<std::size_t>((rest + p.lastread_partial) % LASTREAD_RECORD_SIZE);
    return true;
}

constexpr const char* COMMIT_FORM = "ZOLTPACK 4";
// The form the ZOLT before wrote: the work files by their sizes alone.
constexpr const char* COMMIT_FORM_SIZES = "ZOLTPACK 3";
constexpr const char* COMMIT_FORM_BEFORE = "ZOLTPACK 2";
// The longest record that can be one: the form line, two file lines and two
// OLD lines with their numbers at their widest, and the checksum line.
constexpr std::size_t COMMIT_MAX = 400;

std::uint32_t crc32(const char* data, std::size_t n) { return pack_crc32(0, data, n); }

// The next CR LF line of text from pos on, without its line end; false
// when no whole line is left.
bool next_line(const std::string& text, std::size_t& pos, std::string& line)
{
    const std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos)
        return false;
    line = text.substr(pos, end - pos);
    pos = end + 2;
    return true;
}

// A number of at most max_digits digits, all of the text.
bool parse_number(const std::string& text, std::size_t max_digits, std::uint64_t& out)
{
    if (text.empty() || text.size() > max_digits)
        return false;
    out = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (out > (UINT64_MAX - digit) / 10)
            return false;
        out = out * 10 + digit;
    }
    return true;
}

// Sixteen hex digits (upper case), all of the text.
bool parse_sum(const std::string& text, std::uint64_t& out)
{
    if (text.size() != 16)
        return false;
    out = 0;
    for (char c : text) {
        const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0)
            return false;
        out = out << 4 | static_cast<std::uint64_t>(v);
    }
    return true;
}

// A file line, "WORK NAME BYTES SUM" (sum given) or "WORK NAME BYTES" (the
// form before), for the work file and file given.
bool file_line(
    const std::string& line, const char* work, const char* name, std::uint64_t& bytes, std::uint64_t* sum)
{
    const std::string head = std::string(work) + " " + name + " ";
    if (line.compare(0, head.size(), head) != 0)
        return false;
    const std::string rest = line.substr(head.size());
    if (sum == nullptr)
        return parse_number(rest, 20, bytes);
    const std::size_t space = rest.find(' ');
    return space != std::string::npos && parse_number(rest.substr(0, space), 20, bytes)
        && parse_sum(rest.substr(space + 1), *sum);
}

// An OLD line, "OLD NAME BYTES SECONDS.NANOSECONDS SUM", for the file given.
bool old_line(const std::string& line, const char* name, PackOldFile& old)
{
    const std::string head = std::string("OLD ") + name + " ";
    if (line.compare(0, head.size(), head) != 0)
        return false;
    const std::string rest = line.substr(head.size());
    const std::size_t space1 = rest.find(' ');
    const std::size_t dot = rest.find('.', space1 == std::string::npos ? 0 : space1);
    const std::size_t space2 = rest.find(' ', dot == std::string::npos ? 0 : dot);
    if (space1 == std::string::npos || dot == std::string::npos || space2 == std::string::npos)
        return false;
    std::uint64_t bytes = 0, seconds = 0, nanoseconds = 0;
    const std::string nano = rest.substr(dot + 1, space2 - dot - 1);
    const std::string sum = rest.substr(space2 + 1);
    if (!parse_number(rest.substr(0, space1), 20, bytes)
        || !parse_number(rest.substr(space1 + 1, dot - space1 - 1), 19, seconds) || nano.size() != 9
        || !parse_number(nano, 9, nanoseconds) || sum.size() != 16
        || bytes > static_cast<std::uint64_t>(INT64_MAX) || seconds > static_cast<std::uint64_t>(INT64_MAX))
        return false;
    std::uint64_t contents = 0;
    if (!parse_sum(sum, contents))
        return false;
    old.stamp.size = static_cast<off_t>(bytes);
    old.stamp.mtime_s = static_cast<std::int64_t>(seconds);
    old.stamp.mtime_ns = static_cast<long>(nanoseconds);
    old.sum = contents;
    return true;
}

// Reads the commit record (look: what stands under its name); nullptr when
// it can be trusted, else why not.
// The record of the old form (the replaced files' names alone) has nothing
// to tell it from another file that took the name, a report written there
// say, so it is not trusted either.
const char* read_commit(PackCommit& c, const PlatLook& look)
{
    if (!look.own() || !plat_file_replaceable(PACK_COMMIT))
        return "it is a link, a second name of another file, or a protected file";
    PlatFile file;
    if (!file.open(PACK_COMMIT, PlatOpen::read))
        return "it cannot be read";
    char buffer[COMMIT_MAX + 1];
    const std::size_t got = file.read(buffer, sizeof buffer);
    if (got < sizeof buffer && !file.eof())
        return "it cannot be read";
    if (got > COMMIT_MAX)
        return "it is too long to be one";
    const std::string text(buffer, got);
    std::size_t pos = 0;
    std::string line;
    if (!next_line(text, pos, line))
        return "it is of an older or unknown form, with no checksum";
    // The form before this one was written by a pack that did not note the
    // old files: whether another program wrote them since cannot be told.
    if (line == COMMIT_FORM_BEFORE)
        return "it is of the older form ZOLTPACK 2, which does not say what the old files were";
    if (line != COMMIT_FORM && line != COMMIT_FORM_SIZES)
        return "it is of an older or unknown form, with no checksum";
    c.work_sums = line == COMMIT_FORM;
    if (!next_line(text, pos, line)
        || !file_line(line, PACK_USERS_WORK, USERS, c.users_bytes, c.work_sums ? &c.users_work_sum : nullptr))
        return "it names files that the pack does not write";
    if (!next_line(text, pos, line))
        return "it has no checksum";
    c.lastread = file_line(
        line, PACK_LASTREAD_WORK, LASTREAD, c.lastread_bytes, c.work_sums ? &c.lastread_work_sum : nullptr);
    if (c.lastread && !next_line(text, pos, line))
        return "it has no checksum";
    if (line.compare(0, 4, "CRC ") == 0)
        return "it does not say what the old files were";
    if (!old_line(line, USERS, c.users_old))
        return "it names files that the pack does not write";
    if (c.lastread && (!next_line(text, pos, line) || !old_line(line, LASTREAD, c.lastread_old)))
        return "it does not say what the old files were";
    const std::size_t sum_at = pos;
    if (!next_line(text, pos, line))
        return "it has no checksum";
    char sum[16];
    std::snprintf(sum, sizeof sum, "CRC %08" PRIX32, crc32(text.data(), sum_at));
    if (line.compare(0, 4, "CRC ") != 0 || line.size() != 12)
        return "it has no checksum";
    if (line != sum)
        return "its checksum does not match";
    if (pos != text.size())
        return "it holds more than a commit record";
    if (c.users_bytes % USER_RECORD_SIZE != 0)
        return "USERS.$$$ would not be whole user records";
    if (c.lastread && c.lastread_bytes % LASTREAD_RECORD_SIZE != 0)
        return "LASTREAD.$$$ would not be whole last-read records";
    if (c.lastread && c.lastread_bytes / LASTREAD_RECORD_SIZE != c.users_bytes / USER_RECORD_SIZE)
        return "LASTREAD.$$$ would be out of step with USERS.$$$";
    return nullptr;
}

// Why the last put in place or recovery stopped at a file: its name and the
// system's reason.
std::string last_error;

const char* failed_at(const char* name, const char* what, int err)
{
    last_error = std::string(name) + ": " + what + ": " + std::strerror(err != 0 ? err : EIO);
    return name;
}

// Whether a work file still stands: false with *left when it is gone,
// false with last_error set when the system could not say.
bool look_for_work(const char* name, bool& left)
{
    const PlatLook look = plat_file_look(name);
    if (look.presence == PlatPresence::unknown) {
        failed_at(name, "cannot be looked at", look.err);
        return false;
    }
    left = look.presence == PlatPresence::present;
    return true;
}

// The size of a file found on the disk; -1 when it cannot be opened.
std::int64_t size_of(const char* name)
{
    PlatFile file;
    if (!file.open(name, PlatOpen::read))
        return -1;
    return file.size();
}

// Whether the files on the disk are those the commit record names: each
// work file still there is a file of its own (no link) of the size named;
// while one is still to be renamed, a file already put in place has the
// size named too. nullptr when they are, else why not.
const char* check_work_files(const PackCommit& c, bool& io)
{
    io = false;
    struct Pair {
        const char* work;
        const char* name;
        std::uint64_t bytes;
        std::uint64_t sum;
    };
    const Pair pairs[] = {{PACK_USERS_WORK, USERS, c.users_bytes, c.users_work_sum},
        {PACK_LASTREAD_WORK, LASTREAD, c.lastread_bytes, c.lastread_work_sum}};
    const std::size_t named = c.lastread ? 2 : 1;
    PlatLook looks[2];
    bool left[2] = {false, false};
    for (std::size_t i = 0; i < named; ++i) {
        looks[i] = plat_file_look(pairs[i].work);
        if (looks[i].presence == PlatPresence::unknown) {
            io = true;
            failed_at(pairs[i].work, "cannot be looked at", looks[i].err);
            return last_error.c_str();
        }
        left[i] = looks[i].presence == PlatPresence::present;
    }
    if (!left[0] && !left[1])
        return nullptr;
    static char why[100];
    for (std::size_t i = 0; i < named; ++i) {
        const Pair& pair = pairs[i];
        // A link, or a second name of a file elsewhere, of the size named
        // would be renamed in as the BBS's file, and later writes go to the
        // file it stands for: only a file of its own is the pack's.
        if (left[i] && (!looks[i].own() || !plat_file_replaceable(pair.work))) {
            std::snprintf(why, sizeof why, "%s is a link, a second name of another file, or a protected file",
                pair.work);
            return why;
        }
        const char* on_disk = left[i] ? pair.work : pair.name;
        if (size_of(on_disk) != static_cast<std::int64_t>(pair.bytes)) {
            std::snprintf(why, sizeof why, "%s is not the size it names", on_disk);
            return why;
        }
        // What is renamed in must be what the pack wrote, byte for byte as
        // far as its sum can tell: a file of the same size put under the
        // work name by another program is not.
        if (left[i] && c.work_sums) {
            PackOldFile noted;
            if (!pack_note_file(pair.work, noted)) {
                io = true;
                failed_at(pair.work, "cannot be read", errno);
                return last_error.c_str();
            }
            if (noted.sum != pair.sum) {
                std::snprintf(why, sizeof why, "%s is not the file the pack wrote", pair.work);
                return why;
            }
        }
    }
    return nullptr;
}

} // namespace

const char* pack_open_files(PackFiles& p)
{
    // A work file that may be readable by more people than the file it
    // replaces is refused like one that cannot be made.
    if (!p.users_out.open(PACK_USERS_WORK, PlatOpen::create_new) || !p.users_out.take_mode_of(USERS))
        return PACK_USERS_WORK;
    if (p.lastread) {
        if (!p.lastread_in.open(LASTREAD, PlatOpen::read) || !p.lastread_in.stamp(p.lastread_old.stamp))
            return LASTREAD;
        if (!p.lastread_out.open(PACK_LASTREAD_WORK, PlatOpen::create_new)
            || !p.lastread_out.take_mode_of(LASTREAD))
            return PACK_LASTREAD_WORK;
    }
    // The copy reads a stream of its own from the start, so the open user
    // file and the record on screen stay as they are until the commit.
    // Its stamp is taken before the first read: a write after it shows.
    if (!p.users_in.open(USERS, PlatOpen::read) || !p.users_in.stamp(p.users_old.stamp))
        return USERS;
    return nullptr;
}

bool pack_copy_records(PackFiles& p, PackFailure& f, PackWatch& watch)
{
    // As wide as the file: a count that wrapped would take records past
    // 65,534 for numbered ones again.
    std::uint64_t n = 0;
    for (;;) {
        const std::size_t bytes = p.users_in.read(users_block, sizeof users_block);
        if (bytes < sizeof users_block && !p.users_in.eof())
            return fail(f, USERS, "read");
        p.users_sum.add(users_block, bytes);
        // A piece shorter than a record at the end is not a record.
        const std::size_t count = bytes / USER_RECORD_SIZE;
        p.users_partial = bytes % USER_RECORD_SIZE;
        std::size_t valid = 0;
        if (p.lastread && !read_lastread(p, count, valid, f))
            return false;

        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i, ++n) {
            if (watch.stop())
                return fail(f, nullptr, nullptr);
            const UserRecord& rec = users_block[i];
            if (n < USER_MAX_RECORDS && (rec.attr() & ATTR_DELETED) != 0) {
                watch.deleting(n, rec);
                p.deleted = true;
                if (p.journal != nullptr)
                    p.journal->removed(static_cast<std::uint32_t>(n), rec,
                        p.lastread ? lastread_block + i * LASTREAD_RECORD_SIZE : nullptr);
                continue;
            }
            if (p.journal != nullptr)
                p.journal->kept(static_cast<std::uint32_t>(n));
            kept_users[kept] = rec;
            if (p.lastread) {
                std::memcpy(kept_lastread + kept * LASTREAD_RECORD_SIZE,
                    lastread_block + i * LASTREAD_RECORD_SIZE, LASTREAD_RECORD_SIZE);
                if (i >= valid)
                    ++p.zeroed;
            }
            ++kept;
        }
        if (kept > 0 && !p.users_out.write(kept_users, kept * USER_RECORD_SIZE))
            return fail(f, PACK_USERS_WORK, "written");
        if (kept > 0 && p.lastread && !p.lastread_out.write(kept_lastread, kept * LASTREAD_RECORD_SIZE))
            return fail(f, PACK_LASTREAD_WORK, "written");
        p.users_work_sum.add(kept_users, kept * USER_RECORD_SIZE);
        if (p.lastread)
            p.lastread_work_sum.add(kept_lastread, kept * LASTREAD_RECORD_SIZE);
        p.users_bytes += kept * USER_RECORD_SIZE;
        if (p.lastread)
            p.lastread_bytes += kept * LASTREAD_RECORD_SIZE;
        if (bytes < sizeof users_block) {
            if (p.lastread && !count_surplus(p, f))
                return false;
            if (p.journal != nullptr)
                p.journal->pack_counts(static_cast<std::uint32_t>(n),
                    static_cast<std::uint32_t>(p.users_bytes / USER_RECORD_SIZE));
            p.users_old.sum = p.users_sum.value();
            p.lastread_old.sum = p.lastread_sum.value();
            return true;
        }
    }
}

bool pack_finish_work_files(PackFiles& p, PackFailure& f)
{
    p.users_in.close();
    p.lastread_in.close();
    if (!p.users_out.sync() || !p.users_out.close())
        return fail(f, PACK_USERS_WORK, "written");
    if (p.lastread && (!p.lastread_out.sync() || !p.lastread_out.close()))
        return fail(f, PACK_LASTREAD_WORK, "written");
    return true;
}

bool pack_make_backups(const PackFiles& p, bool wanted, PackFailure& f)
{
    if (!wanted && !p.dropped())
        return true;
    if (!plat_file_copy(USERS, USERS_BAK))
        return fail(f, USERS_BAK, "written");
    if (p.lastread && !plat_file_copy(LASTREAD, LASTREAD_BAK))
        return fail(f, LASTREAD_BAK, "written");
    return true;
}

bool pack_can_replace(const PackFiles& p, PackFailure& f)
{
    if (!plat_file_replaceable(USERS))
        return fail(f, USERS, "replaced");
    if (p.lastread && !plat_file_replaceable(LASTREAD))
        return fail(f, LASTREAD, "replaced");
    return true;
}

bool pack_write_commit(const PackFiles& p)
{
    PackCommit c;
    c.users_bytes = p.users_bytes;
    c.users_work_sum = p.users_work_sum.value();
    c.lastread_work_sum = p.lastread_work_sum.value();
    c.lastread = p.lastread;
    c.lastread_bytes = p.lastread_bytes;
    c.users_old = p.users_old;
    c.lastread_old = p.lastread_old;
    const std::string text = grp_pack_commit_text(c);
    PlatFile commit;
    if (!commit.open(PACK_COMMIT_NEW, PlatOpen::create_new))
        return false;
    // plat_file_replace pushes the record to the disk before it takes its
    // name, so it is synced there and not twice.
    bool ok = commit.write(text.data(), text.size());
    ok = commit.close() && ok;
    ok = ok && plat_file_replace(PACK_COMMIT_NEW, PACK_COMMIT);
    if (!ok)
        plat_file_remove(PACK_COMMIT_NEW);
    return ok;
}

// A work file already gone was put in place before. The work files are on
// the disk before the commit record is written, so the renames need no sync
// of the files (the last goes through plat_file_replace, whose sync of it
// then finds nothing left to write); the directory is synced once, with the
// last rename, before the commit record goes (until then a crash leaves the
// next start to finish the renames).
const char* pack_put_in_place(bool lastread)
{
    last_error.clear();
    // Each work file still standing is opened and locked before it is
    // renamed in. The pack's locks are on the old files, which the renames
    // take out of the directory: a program that opens the names after a
    // rename (another pack waiting for its turn) would find them free while
    // the commit record still stands, and take that for a pack cut short.
    // Held to the end, after the record is gone. And what is renamed in is
    // the file looked at: a file of its own, still under the work name.
    struct Work {
        const char* work;
        const char* name;
        PlatFile held;
    } works[2] = {{PACK_USERS_WORK, USERS, {}}, {PACK_LASTREAD_WORK, LASTREAD, {}}};
    const std::size_t named = lastread ? 2 : 1;
    std::size_t last = named;
    for (std::size_t i = 0; i < named; ++i) {
        Work& w = works[i];
        const PlatLook look = plat_file_look(w.work);
        if (look.presence == PlatPresence::unknown)
            return failed_at(w.work, "cannot be looked at", look.err);
        if (look.presence == PlatPresence::absent)
            continue; // put in place before
        // A second name of a file elsewhere put in its place is never
        // renamed in: later writes to the BBS's file would reach that file.
        if (!look.own())
            return failed_at(w.work, "is not the pack's own file", EPERM);
        if (!w.held.open(w.work, PlatOpen::update))
            return failed_at(w.work, "cannot be opened", errno);
        // Where the system has no locks the renames go on all the same, as
        // the pack's own locks do.
        static_cast<void>(w.held.try_lock(0, 0));
        last = i;
    }
    for (std::size_t i = 0; i < named; ++i) {
        Work& w = works[i];
        if (!w.held.is_open())
            continue;
        if (!w.held.is_file_named(w.work))
            return failed_at(w.work, "was replaced by another file during the pack", EPERM);
        // The last rename syncs the directory, once for both.
        const bool done = i == last ? plat_file_replace(w.work, w.name) : plat_file_rename(w.work, w.name);
        if (!done)
            return failed_at(w.name, "cannot be replaced", errno);
    }
    // The pack is done; the commit record that stands after it would stop
    // every later command, so one that cannot be removed is a failure.
    if (!plat_file_remove(PACK_COMMIT) && errno != ENOENT)
        return failed_at(PACK_COMMIT, "cannot be removed", errno);
    return nullptr;
}

const std::string& pack_last_error() { return last_error; }

// Removed without a look first: a look that failed would leave them.
void pack_remove_work_files()
{
    for (const char* name : {PACK_USERS_WORK, PACK_LASTREAD_WORK, PACK_COMMIT_NEW})
        plat_file_remove(name);
}

void pack_remove_backup_work_files()
{
    for (const char* backup : {USERS_BAK, LASTREAD_BAK})
        plat_file_remove(plat_file_copy_work_name(backup).c_str());
}

std::string grp_pack_commit_text(const PackCommit& c)
{
    char text[COMMIT_MAX + 1];
    std::size_t n = 0;
    const auto add = [&text, &n](const char* format, auto... args) {
        const int wrote = std::snprintf(text + n, sizeof text - n, format, args...);
        if (wrote > 0)
            n = std::min(sizeof text - 1, n + static_cast<std::size_t>(wrote));
    };
    add("%s\r\n%s %s %" PRIu64 " %016" PRIX64 "\r\n", COMMIT_FORM, PACK_USERS_WORK, USERS, c.users_bytes,
        c.users_work_sum);
    if (c.lastread)
        add("%s %s %" PRIu64 " %016" PRIX64 "\r\n", PACK_LASTREAD_WORK, LASTREAD, c.lastread_bytes,
            c.lastread_work_sum);
    const auto old = [&add](const char* name, const PackOldFile& o) {
        add("OLD %s %" PRIu64 " %" PRId64 ".%09ld %016" PRIX64 "\r\n", name,
            static_cast<std::uint64_t>(o.stamp.size), o.stamp.mtime_s, o.stamp.mtime_ns, o.sum);
    };
    old(USERS, c.users_old);
    if (c.lastread)
        old(LASTREAD, c.lastread_old);
    const std::uint32_t sum = crc32(text, n);
    add("CRC %08" PRIX32 "\r\n", sum);
    return std::string(text, n);
}

std::uint32_t pack_crc32(std::uint32_t crc, const void* data, std::size_t n)
{
    // A bit at a time: it checksums the commit record's few lines alone (the
    // old files' contents go through PackSum), so no table pays for itself.
    const auto* b = static_cast<const unsigned char*>(data);
    std::uint32_t c = ~crc;
    for (; n > 0; --n, ++b) {
        c ^= *b;
        for (int bit = 0; bit < 8; ++bit)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

namespace {

// pack_note_file with the name's stamp before the read already taken.
bool note_file_from(const char* name, const PlatFileStamp& before, PackOldFile& out)
{
    PlatFile file;
    if (!file.open(name, PlatOpen::read))
        return false;
    PackSum sum;
    std::uint64_t bytes = 0;
    for (;;) {
        const std::size_t got = file.read(check_block, sizeof check_block);
        if (got < sizeof check_block && !file.eof())
            return false;
        sum.add(check_block, got);
        bytes += got;
        if (got < sizeof check_block)
            break;
    }
    PlatFileStamp after;
    if (!file.stamp(after) || after != before || bytes != static_cast<std::uint64_t>(before.size))
        return false;
    out.stamp = before;
    out.sum = sum.value();
    return true;
}

} // namespace

bool pack_note_file(const char* name, PackOldFile& out)
{
    PlatFileStamp before;
    return plat_file_stamp(name, before) && note_file_from(name, before, out);
}

PackCheck pack_check_old_files(const PackFiles& p, PackFailure& f)
{
    const auto check = [&f](const char* name, const PackOldFile& read) {
        PlatFileStamp now;
        // A look the system could not answer is no answer: a failure.
        if (!plat_file_stamp(name, now) && errno != ENOENT) {
            fail(f, name, "looked at");
            return PackCheck::failed;
        }
        // Gone, or another file under the name: changed, not unreadable.
        if (now.size < 0 || now != read.stamp) {
            fail(f, name, "changed");
            return PackCheck::changed;
        }
        // The stamp just taken is the one the read must end on.
        PackOldFile noted;
        if (!note_file_from(name, now, noted)) {
            // A stamp that moved while it was read is a change; anything
            // else a read that failed.
            PlatFileStamp after;
            const bool moved = !plat_file_stamp(name, after) || after != read.stamp;
            fail(f, name, moved ? "changed" : "read");
            return moved ? PackCheck::changed : PackCheck::failed;
        }
        if (noted.sum != read.sum) {
            fail(f, name, "changed");
            return PackCheck::changed;
        }
        return PackCheck::same;
    };
    const PackCheck users = check(USERS, p.users_old);
    if (users != PackCheck::same || !p.lastread)
        return users;
    return check(LASTREAD, p.lastread_old);
}

namespace {

// The last look, once the commit record is down: the stamps alone.
bool stamps_unchanged(const PackFiles& p, PackFailure& f)
{
    PlatFileStamp now;
    if (!plat_file_stamp(USERS, now) || now != p.users_old.stamp)
        return fail(f, USERS, "changed");
    if (p.lastread && (!plat_file_stamp(LASTREAD, now) || now != p.lastread_old.stamp))
        return fail(f, LASTREAD, "changed");
    return true;
}

} // namespace

namespace {

// pack_run's tries, which may leave the files open and the work files
// standing when they end before the commit.
PackRun run_tries(PackFiles& p, bool backups, PackFailure& f, PackWatch& watch)
{
    const bool lastread = p.lastread;
    PackCommitGuard* const guard = p.guard;
    for (int attempt = 1;; ++attempt) {
        if (attempt > 1) {
            watch.again(f.name, attempt);
            JrnEntry* journal = p.journal;
            p = PackFiles{};
            p.lastread = lastread;
            p.guard = guard;
            p.journal = journal;
            if (journal != nullptr)
                journal->clear_pack();
            f = PackFailure{};
        }
        if (const char* name = pack_open_files(p)) {
            fail(f, name, "opened");
            return PackRun::unopenable;
        }
        if (!pack_copy_records(p, f, watch))
            return PackRun::failed;
        watch.copied();
        if (!pack_finish_work_files(p, f) || !pack_make_backups(p, backups, f) || !pack_can_replace(p, f))
            return PackRun::failed;
        const PackCheck check = pack_check_old_files(p, f);
        if (check == PackCheck::failed)
            return PackRun::failed;
        if (check == PackCheck::same) {
            // The removed users are in the journal before the commit
            // record can put the new files in place.
            if (p.journal != nullptr && !p.journal->write_ahead()) {
                fail(f, JRN_FILE, "written");
                return PackRun::failed;
            }
            user_close();
            if (guard != nullptr) {
                // The system grants a lease only to a file no other
                // descriptor has open, this process's own included.
                p.users_in.close();
                p.lastread_in.close();
                if (const char* name = guard->hold(p.lastread)) {
                    fail(f, name, "opened");
                    return PackRun::opened;
                }
                // A board that waited for the locks wrote while they were
                // let go: the locks again, and the pack again.
                if (const char* name = guard->changed(p.users_old, p.lastread ? &p.lastread_old : nullptr)) {
                    fail(f, name, "changed");
                    if (const char* held = guard->relock(p.lastread)) {
                        fail(f, held, "opened");
                        return PackRun::opened;
                    }
                    if (attempt == PACK_TRIES)
                        return PackRun::changed;
                    pack_remove_work_files();
                    continue;
                }
            }
            if (!pack_write_commit(p)) {
                fail(f, PACK_COMMIT, "written");
                return PackRun::failed;
            }
            const char* opened = guard != nullptr ? guard->broken() : nullptr;
            if (opened == nullptr && stamps_unchanged(p, f))
                return PackRun::committed;
            // A write after the check, while the record went down, or an
            // open the lease held up: the record goes again, or the renames
            // would lose that write.
            if (!plat_file_remove(PACK_COMMIT)) {
                fail(f, PACK_COMMIT, "removed");
                return PackRun::failed;
            }
            if (opened != nullptr) {
                fail(f, opened, "opened");
                return PackRun::opened;
            }
            // The locks were let go for the leases: no try again without.
            if (guard != nullptr && guard->leased())
                return PackRun::changed;
        }
        if (attempt == PACK_TRIES)
            return PackRun::changed;
        pack_remove_work_files();
    }
}

} // namespace

PackRun pack_run(PackFiles& p, bool backups, PackFailure& f, PackWatch& watch)
{
    const PackRun run = run_tries(p, backups, f, watch);
    if (run != PackRun::committed) {
        // A program waiting in its open goes on to the old files.
        if (p.guard != nullptr)
            p.guard->release();
        p.users_in.close();
        p.lastread_in.close();
        p.users_out.close();
        p.lastread_out.close();
        pack_remove_work_files();
    }
    return run;
}

namespace {

// Whether the old files of the work files still standing are what the
// commit record notes; name is the first that is not.
bool old_files_as_noted(const PackCommit& c, const char*& name)
{
    const struct {
        const char* work;
        const char* name;
        const PackOldFile& old;
    } pairs[] = {{PACK_USERS_WORK, USERS, c.users_old}, {PACK_LASTREAD_WORK, LASTREAD, c.lastread_old}};
    const std::size_t named = c.lastread ? 2 : 1;
    for (std::size_t i = 0; i < named; ++i) {
        bool left = false;
        if (look_for_work(pairs[i].work, left) && !left)
            continue;
        PackOldFile now;
        if (!pack_note_file(pairs[i].name, now) || !now.same_as_noted(pairs[i].old)) {
            name = pairs[i].name;
            return false;
        }
    }
    return true;
}

// The start's pack again, over the old files as they are now: nothing to
// show, nothing to stop it.
class Unwatched final : public PackWatch {
public:
    void deleting(std::uint64_t, const UserRecord&) override { }
    bool stop() override { return false; }
};

PackRecovery pack_again(bool lastread, bool backups, const char* changed)
{
    // The dropped pack's files first: its commit record, then its work
    // files (a power cut between leaves work files without a record, which
    // the next start removes).
    if (!plat_file_remove(PACK_COMMIT))
        return PackRecovery{
            PackRecovery::untrusted, "it names old files that changed since, and cannot be removed"};
    pack_remove_work_files();
    PackFiles p;
    p.lastread = lastread;
    PackFailure f;
    Unwatched watch;
    const PackRun run = pack_run(p, backups, f, watch);
    if (run == PackRun::committed) {
        if (const char* name = pack_put_in_place(lastread))
            return PackRecovery{PackRecovery::not_replaced, name};
        pack_remove_backup_work_files();
        return PackRecovery{PackRecovery::repacked, changed};
    }
    pack_remove_backup_work_files();
    if (run == PackRun::changed)
        return PackRecovery{PackRecovery::changed, f.name ? f.name : USERS};
    return PackRecovery{PackRecovery::repack_failed, f.name ? f.name : USERS};
}

} // namespace

PackRecovery pack_recover(bool backups)
{
    FileLock lock;
    PlatLockHolder holder;
    const auto held = [&holder](PlatFile& file, const char* name) {
        const bool writable = file.open(name, PlatOpen::update);
        return (writable || file.open(name, PlatOpen::read))
            && file.try_lock(0, 0, &holder, !writable) == PlatLockResult::held;
    };
    if (held(lock.users, USERS))
        return PackRecovery{PackRecovery::busy, USERS};
    // A pack takes LASTREAD.BBS's lock too, and a board may hold it alone.
    const PlatLook lastread = plat_file_look(LASTREAD);
    if (lastread.presence == PlatPresence::unknown) {
        failed_at(LASTREAD, "cannot be looked at", lastread.err);
        return PackRecovery{PackRecovery::failed, last_error.c_str()};
    }
    if (lastread.presence == PlatPresence::present && held(lock.lastread, LASTREAD))
        return PackRecovery{PackRecovery::busy, LASTREAD};
    // Held until the renames and removals below are done.
    return pack_recover_held(backups);
}

PackRecovery pack_recover_held(bool backups)
{
    last_error.clear();
    const PlatLook look = plat_file_look(PACK_COMMIT);
    if (look.presence == PlatPresence::unknown) {
        failed_at(PACK_COMMIT, "cannot be looked at", look.err);
        return PackRecovery{PackRecovery::failed, last_error.c_str()};
    }
    if (look.presence == PlatPresence::present) {
        PackCommit commit;
        bool io = false;
        const char* why = read_commit(commit, look);
        if (why == nullptr)
            why = check_work_files(commit, io);
        if (io)
            return PackRecovery{PackRecovery::failed, why};
        // Every file as it was: the operator decides, not a guess.
        if (why != nullptr)
            return PackRecovery{PackRecovery::untrusted, why};
        const char* changed = nullptr;
        if (!old_files_as_noted(commit, changed)) {
            bool users_left = false, lastread_left = !commit.lastread;
            if (!look_for_work(PACK_USERS_WORK, users_left)
                || (commit.lastread && !look_for_work(PACK_LASTREAD_WORK, lastread_left)))
                return PackRecovery{PackRecovery::failed, last_error.c_str()};
            if (users_left && lastread_left)
                return pack_again(commit.lastread, backups, changed);
            // USERS.BBS is the packed one already: the old USERS.BBS that
            // said which last-read records belong to whom is gone.
            static char reason[120];
            std::snprintf(reason, sizeof reason, "%s changed after it was written, and %s is packed already",
                changed, USERS);
            return PackRecovery{PackRecovery::untrusted, reason};
        }
        if (const char* name = pack_put_in_place(commit.lastread)) {
            // A file that could not be looked at, or that is not the pack's
            // own, is no rename that failed.
            if (name == PACK_USERS_WORK || name == PACK_LASTREAD_WORK || name == PACK_COMMIT)
                return PackRecovery{PackRecovery::failed, last_error.c_str()};
            return PackRecovery{PackRecovery::not_replaced, name};
        }
    }
    pack_remove_work_files();
    pack_remove_backup_work_files();
    return PackRecovery{PackRecovery::done, nullptr};
}
