#include "app/group/packengine.h"

#include "app/filelock.h"
#include "app/userfile.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* USERS = "USERS.BBS";
constexpr const char* LASTREAD = "LASTREAD.BBS";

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

// Reads the last-read records that belong to count users. Past the end of
// the file (or of its last whole record) they are all zero, never a copy of
// another user's; valid says how many are the file's own.
bool read_lastread(PackFiles& p, std::size_t count, std::size_t& valid, PackFailure& f)
{
    const std::size_t want = count * LASTREAD_RECORD_SIZE;
    const std::size_t got = p.lastread_in.read(lastread_block, want);
    if (got < want && !p.lastread_in.eof())
        return fail(f, LASTREAD, "read");
    valid = got / LASTREAD_RECORD_SIZE;
    // Only the last read, which meets the end of the file, can end in part
    // of a record.
    if (got % LASTREAD_RECORD_SIZE != 0)
        p.lastread_partial = got % LASTREAD_RECORD_SIZE;
    std::memset(lastread_block + valid * LASTREAD_RECORD_SIZE, 0, want - valid * LASTREAD_RECORD_SIZE);
    return true;
}

// What LASTREAD.BBS holds past the records of the last user, which the
// copy leaves out: whole records and the piece of one at its end.
bool count_surplus(PackFiles& p, PackFailure& f)
{
    const off_t size = p.lastread_in.size();
    if (size < 0)
        return fail(f, LASTREAD, "read");
    const off_t read = p.lastread_in.tell();
    if (size <= read)
        return true;
    const auto rest = static_cast<std::uint64_t>(size - read);
    // A piece read with the users' records was no record of theirs either.
    p.lastread_surplus = (rest + p.lastread_partial) / LASTREAD_RECORD_SIZE;
    p.lastread_partial = static_cast<std::size_t>((rest + p.lastread_partial) % LASTREAD_RECORD_SIZE);
    return true;
}

// What a commit record says, once it is found trustworthy.
struct CommitRecord {
    std::uint64_t users_bytes = 0;
    bool lastread = false;
    std::uint64_t lastread_bytes = 0;
};

constexpr const char* COMMIT_FORM = "ZOLTPACK 2";
// The longest record that can be one: the form line, two file lines with
// twenty digits each and the checksum line.
constexpr std::size_t COMMIT_MAX = 160;

std::uint32_t crc32(const char* data, std::size_t n)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= static_cast<unsigned char>(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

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

// A file line, "WORK NAME BYTES", for the work file and file given.
bool file_line(const std::string& line, const char* work, const char* name, std::uint64_t& bytes)
{
    const std::string head = std::string(work) + " " + name + " ";
    if (line.compare(0, head.size(), head) != 0 || line.size() == head.size()
        || line.size() > head.size() + 20)
        return false;
    bytes = 0;
    for (std::size_t i = head.size(); i < line.size(); ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(line[i] - '0');
        if (bytes > (UINT64_MAX - digit) / 10)
            return false;
        bytes = bytes * 10 + digit;
    }
    return true;
}

// Reads the commit record; nullptr when it can be trusted, else why not.
// The record of the old form (the replaced files' names alone) has nothing
// to tell it from another file that took the name, a report written there
// say, so it is not trusted either.
const char* read_commit(CommitRecord& c)
{
    if (!plat_file_replaceable(PACK_COMMIT))
        return "it is a link or a protected file";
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
    if (!next_line(text, pos, line) || line != COMMIT_FORM)
        return "it is of an older or unknown form, with no checksum";
    if (!next_line(text, pos, line) || !file_line(line, PACK_USERS_WORK, USERS, c.users_bytes))
        return "it names files that the pack does not write";
    const std::size_t body = pos;
    if (!next_line(text, pos, line))
        return "it has no checksum";
    c.lastread = file_line(line, PACK_LASTREAD_WORK, LASTREAD, c.lastread_bytes);
    const std::size_t sum_at = c.lastread ? pos : body;
    if (c.lastread && !next_line(text, pos, line))
        return "it has no checksum";
    char sum[16];
    std::snprintf(sum, sizeof sum, "CRC %08" PRIX32, crc32(text.data(), sum_at));
    if (line.compare(0, 4, "CRC ") != 0 || line.size() != 12) {
        // Neither a LASTREAD line nor a checksum where one must be.
        return c.lastread ? "it has no checksum" : "it names files that the pack does not write";
    }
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
const char* check_work_files(const CommitRecord& c)
{
    struct Pair {
        const char* work;
        const char* name;
        std::uint64_t bytes;
    };
    const Pair pairs[]
        = {{PACK_USERS_WORK, USERS, c.users_bytes}, {PACK_LASTREAD_WORK, LASTREAD, c.lastread_bytes}};
    const std::size_t named = c.lastread ? 2 : 1;
    bool any_left = false;
    for (std::size_t i = 0; i < named; ++i)
        any_left = any_left || plat_file_exists(pairs[i].work);
    if (!any_left)
        return nullptr;
    static char why[80];
    for (std::size_t i = 0; i < named; ++i) {
        const Pair& pair = pairs[i];
        const bool left = plat_file_exists(pair.work);
        if (left && !plat_file_replaceable(pair.work)) {
            std::snprintf(why, sizeof why, "%s is a link or a protected file", pair.work);
            return why;
        }
        const char* on_disk = left ? pair.work : pair.name;
        if (size_of(on_disk) != static_cast<std::int64_t>(pair.bytes)) {
            std::snprintf(why, sizeof why, "%s is not the size it names", on_disk);
            return why;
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
        if (!p.lastread_in.open(LASTREAD, PlatOpen::read))
            return LASTREAD;
        if (!p.lastread_out.open(PACK_LASTREAD_WORK, PlatOpen::create_new)
            || !p.lastread_out.take_mode_of(LASTREAD))
            return PACK_LASTREAD_WORK;
    }
    // The copy reads a stream of its own from the start, so the open user
    // file and the record on screen stay as they are until the commit.
    if (!p.users_in.open(USERS, PlatOpen::read))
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
                continue;
            }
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
        p.users_bytes += kept * USER_RECORD_SIZE;
        if (p.lastread)
            p.lastread_bytes += kept * LASTREAD_RECORD_SIZE;
        if (bytes < sizeof users_block)
            return !p.lastread || count_surplus(p, f);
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
    if (!plat_file_copy(USERS, "USERS.BAK"))
        return fail(f, "USERS.BAK", "written");
    if (p.lastread && !plat_file_copy(LASTREAD, "LASTREAD.BAK"))
        return fail(f, "LASTREAD.BAK", "written");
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
    const std::string text = grp_pack_commit_text(p.users_bytes, p.lastread, p.lastread_bytes);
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
    const auto rename_over = [](const char* work, const char* name, bool last) {
        if (!plat_file_exists(work))
            return true;
        return last ? plat_file_replace(work, name) : plat_file_rename(work, name);
    };
    const bool lastread_follows = lastread && plat_file_exists(PACK_LASTREAD_WORK);
    if (!rename_over(PACK_USERS_WORK, USERS, !lastread_follows))
        return USERS;
    if (lastread && !rename_over(PACK_LASTREAD_WORK, LASTREAD, true))
        return LASTREAD;
    plat_file_remove(PACK_COMMIT);
    return nullptr;
}

void pack_remove_work_files()
{
    for (const char* name : {PACK_USERS_WORK, PACK_LASTREAD_WORK, PACK_COMMIT_NEW})
        if (plat_file_exists(name))
            plat_file_remove(name);
}

void pack_remove_backup_work_files()
{
    for (const char* backup : {"USERS.BAK", "LASTREAD.BAK"}) {
        const std::string work = plat_file_copy_work_name(backup);
        if (plat_file_exists(work.c_str()))
            plat_file_remove(work.c_str());
    }
}

std::string grp_pack_commit_text(std::uint64_t users_bytes, bool lastread, std::uint64_t lastread_bytes)
{
    char text[COMMIT_MAX + 1];
    int n = std::snprintf(
        text, sizeof text, "%s\r\n%s %s %" PRIu64 "\r\n", COMMIT_FORM, PACK_USERS_WORK, USERS, users_bytes);
    if (lastread)
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%s %s %" PRIu64 "\r\n",
            PACK_LASTREAD_WORK, LASTREAD, lastread_bytes);
    const std::uint32_t sum = crc32(text, static_cast<std::size_t>(n));
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "CRC %08" PRIX32 "\r\n", sum);
    return text;
}

PackRecovery pack_recover()
{
    FileLock lock;
    PlatLockHolder holder;
    const bool writable = lock.users.open(USERS, PlatOpen::update);
    if ((writable || lock.users.open(USERS, PlatOpen::read))
        && lock.users.try_lock(0, 0, &holder, !writable) == PlatLockResult::held)
        return PackRecovery{PackRecovery::busy, USERS};
    // Held until the renames and removals below are done.
    return pack_recover_held();
}

PackRecovery pack_recover_held()
{
    if (plat_file_exists(PACK_COMMIT)) {
        CommitRecord commit;
        const char* why = read_commit(commit);
        if (why == nullptr)
            why = check_work_files(commit);
        // Every file as it was: the operator decides, not a guess.
        if (why != nullptr)
            return PackRecovery{PackRecovery::untrusted, why};
        if (const char* name = pack_put_in_place(commit.lastread))
            return PackRecovery{PackRecovery::not_replaced, name};
    }
    pack_remove_work_files();
    pack_remove_backup_work_files();
    return PackRecovery{PackRecovery::done, nullptr};
}
