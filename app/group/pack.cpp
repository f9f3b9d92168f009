#include "app/group/pack.h"

#include "app/dialog.h"
#include "app/exits.h"
#include "app/group/walk.h"
#include "app/mainscreen.h"
#include "app/record.h"
#include "app/scan.h"
#include "app/settings/config.h"
#include "app/userfile.h"
#include "lib/input/keyboard.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winlog.h"
#include "lib/screen/winout.h"
#include "platform/files.h"
#include "platform/platform.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* USERS = "USERS.BBS";
constexpr const char* LASTREAD = "LASTREAD.BBS";

// Records copied at a time.
constexpr std::size_t PACK_BLOCK = 256;

// The keys queued after a pack that removed records: Q and Q leave the Group
// and Other menus, F shows the first record.
constexpr KeyCode KEY_LETTER_Q = 0x1051;
constexpr KeyCode KEY_LETTER_F = 0x2146;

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
// no file when the operator pressed Esc.
struct PackFailure {
    const char* name = nullptr;
    const char* what = nullptr;
};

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

bool confirm()
{
    if (win_open(8, 12, 15, 66, BOX_SINGLE, cfg_attr(CLR_TEXT3), cfg_attr(CLR_TEXT3)) == 0)
        app_memory_error();
    app_add_shadow();
    win_printf("\n  Packing the user file will physically delete all\n"
               "  user records which have been marked for deletion.\n\n"
               "\t\t     \eA%cProceed?  \eA%cN\b",
        cfg_attr(CLR_TEXT4), cfg_attr(CLR_INPUT_FIELD));
    kb_flush();
    scr_show_cursor();
    const char answer = win_ask_char("YN", 'N');
    win_close();
    return answer == 'Y';
}

void say_deleting(std::uint64_t n, const UserRecord& rec)
{
    char name[sizeof WorkRecord::name];
    grp_stored_text(rec, FLD_NAME, name);
    grp_say_record(
        cfg_attr(CLR_TEXT1), "Deleting:", cfg_attr(CLR_TEXT2), static_cast<std::uint16_t>(n), name);
}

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

// The copy loop: every record not marked for deletion, with its last-read
// record, into the work files. Records past the last one a 16-bit number
// names are never shown or removed: they are copied as they are.
bool copy_records(PackFiles& p, PackFailure& f)
{
    // As wide as the file: a count that wrapped would take records past
    // 65,534 for numbered ones again.
    std::uint64_t n = 0;
    ScanWatch watch;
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
            if (watch.stop_requested())
                return fail(f, nullptr, nullptr);
            const UserRecord& rec = users_block[i];
            if (n <= GRP_LAST_RECORD && (rec.attr() & ATTR_DELETED) != 0) {
                say_deleting(n, rec);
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

// The work files complete and on the disk.
bool finish_work_files(PackFiles& p, PackFailure& f)
{
    p.users_in.close();
    p.lastread_in.close();
    if (!p.users_out.sync() || !p.users_out.close())
        return fail(f, PACK_USERS_WORK, "written");
    if (p.lastread && (!p.lastread_out.sync() || !p.lastread_out.close()))
        return fail(f, PACK_LASTREAD_WORK, "written");
    return true;
}

// With Backup files on, the old files as they are, deleted records
// included; with it off too when the pack drops what no deletion mark asked
// for, which the backups are then the only place of (both files, so that
// the two backups stay in step with each other). Copies, not renames: the
// old files must stand until the new ones take their place.
bool make_backups(const PackFiles& p, PackFailure& f)
{
    if (cfg.backups == 0 && !p.dropped())
        return true;
    if (!plat_file_copy(USERS, "USERS.BAK"))
        return fail(f, "USERS.BAK", "written");
    if (p.lastread && !plat_file_copy(LASTREAD, "LASTREAD.BAK"))
        return fail(f, "LASTREAD.BAK", "written");
    return true;
}

// Whether the old files can be replaced, looked at before the commit record
// says that they will be: once the first rename is done, a second that fails
// would leave the two files out of step until it can be done.
bool can_replace(const PackFiles& p, PackFailure& f)
{
    if (!plat_file_replaceable(USERS))
        return fail(f, USERS, "replaced");
    if (p.lastread && !plat_file_replaceable(LASTREAD))
        return fail(f, LASTREAD, "replaced");
    return true;
}

// The commit record: the work files, the files they replace and their sizes.
bool write_commit(const PackFiles& p)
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

// Renames the work files that the commit record names over their files;
// nullptr when done, else the name of the file that could not be replaced.
// A work file already gone was put in place before. The work files are on
// the disk before the commit record is written, so the renames need no sync
// of the files (the last goes through plat_file_replace, whose sync of it
// then finds nothing left to write); the directory is synced once, with the
// last rename, before the commit record goes (until then a crash leaves the
// next start to finish the renames).
const char* put_in_place(bool lastread)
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

void remove_work_files()
{
    for (const char* name : {PACK_USERS_WORK, PACK_LASTREAD_WORK, PACK_COMMIT_NEW})
        if (plat_file_exists(name))
            plat_file_remove(name);
}

// The backup copies of a command cut short (the program killed while it
// copied): at the start no copy is under way.
void remove_backup_work_files()
{
    for (const char* backup : {"USERS.BAK", "LASTREAD.BAK"}) {
        const std::string work = plat_file_copy_work_name(backup);
        if (plat_file_exists(work.c_str()))
            plat_file_remove(work.c_str());
    }
}

// Marks the pack under way for the program's end, from the question until
// its files are settled, old or new: a Ctrl-Break request in between ends
// the program with exit code 1.
class UnderWay {
public:
    UnderWay() { app_exit_command_under_way(true); }
    ~UnderWay() { app_exit_command_under_way(false); }
    UnderWay(const UnderWay&) = delete;
    UnderWay& operator=(const UnderWay&) = delete;

    // The files are settled. A request that came while the pack could not
    // look (the syncs, the renames) is acted on here, while the pack still
    // counts as under way, and not at the key wait of its last line, which
    // comes after the pack.
    void settled()
    {
        plat_check_break();
        app_exit_command_under_way(false);
    }
};

// A pack stopped before its commit: the old files stay as they are.
void abandon(PackFiles& p, const PackFailure& f, UnderWay& under_way)
{
    p.users_in.close();
    p.lastread_in.close();
    p.users_out.close();
    p.lastread_out.close();
    remove_work_files();
    if (!user_file.is_open() && !user_open())
        app_cannot_open(USERS);
    under_way.settled();
    if (f.name != nullptr) {
        kb_error_beep();
        win_printf("\n\eA%cPack stopped: %s could not be %s.\n", cfg_attr(CLR_TEXT2), f.name, f.what);
    } else {
        win_printf("\n\eA%c>> Pack stopped <<\n", cfg_attr(CLR_TEXT2));
    }
    win_printf("\eA%c%s%s %s unchanged.\n", cfg_attr(CLR_TEXT2), USERS, p.lastread ? " and LASTREAD.BBS" : "",
        p.lastread ? "are" : "is");
    win_printf("\n\eA%c%s", cfg_attr(CLR_TEXT1), GRP_PRESS_ANY_KEY);
    kb_wait_key();
}

void say_done(const PackFiles& p)
{
    if (!p.deleted)
        win_printf("\eA%cNo deleted records found.\n", cfg_attr(CLR_TEXT2));
    if (p.zeroed > 0)
        win_printf("\eA%c%s was short: %lu users got empty last-read records.\n", cfg_attr(CLR_TEXT2),
            LASTREAD, static_cast<unsigned long>(p.zeroed));
    // What went that no deletion mark asked for, and where it is kept.
    if (p.users_partial > 0)
        win_printf("\eA%cDropped from %s: a partial record of %lu bytes.\n", cfg_attr(CLR_TEXT2), USERS,
            static_cast<unsigned long>(p.users_partial));
    if (p.lastread_surplus > 0)
        win_printf("\eA%cDropped from %s: %llu records past the last user.\n", cfg_attr(CLR_TEXT2), LASTREAD,
            static_cast<unsigned long long>(p.lastread_surplus));
    if (p.lastread_partial > 0)
        win_printf("\eA%cDropped from %s: a partial record of %lu bytes.\n", cfg_attr(CLR_TEXT2), LASTREAD,
            static_cast<unsigned long>(p.lastread_partial));
    if (p.dropped())
        win_printf("\eA%cThe old %s kept in USERS.BAK%s.\n", cfg_attr(CLR_TEXT2),
            p.lastread ? "files are" : "file is", p.lastread ? " and LASTREAD.BAK" : "");
    win_printf("\n\eA%cPack complete.  %s", cfg_attr(CLR_TEXT1), GRP_PRESS_ANY_KEY);
    kb_wait_key();
}

// The files of the copy; one that cannot be opened ends the program with
// the old files untouched. p.lastread is set: the flag read once, before the
// question.
void open_files(PackFiles& p)
{
    // A work file that may be readable by more people than the file it
    // replaces is refused like one that cannot be made.
    if (!p.users_out.open(PACK_USERS_WORK, PlatOpen::create_new) || !p.users_out.take_mode_of(USERS))
        app_cannot_open(PACK_USERS_WORK);
    if (p.lastread) {
        if (!p.lastread_in.open(LASTREAD, PlatOpen::read))
            app_cannot_open(LASTREAD);
        if (!p.lastread_out.open(PACK_LASTREAD_WORK, PlatOpen::create_new)
            || !p.lastread_out.take_mode_of(LASTREAD))
            app_cannot_open(PACK_LASTREAD_WORK);
    }
    // The copy reads a stream of its own from the start, so the open user
    // file and the record on screen stay as they are until the commit.
    if (!p.users_in.open(USERS, PlatOpen::read))
        app_cannot_open(USERS);
}

} // namespace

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

void grp_pack()
{
    // Read once: the copy, the commit and the check agree on it.
    const LastReadFlag flag = user_read_lastread_flag();
    if (flag == LastReadFlag::unreadable)
        app_cannot_open("CONFIG.BBS");
    if (flag == LastReadFlag::no_memory)
        app_memory_error();
    if (flag == LastReadFlag::too_short) {
        // Taken as clear it would pack USERS.BBS alone, out of step with the
        // LASTREAD.BBS the BBS may keep.
        app_show_note({USER_CONFIG_SHORT_TEXT, "Nothing was packed."});
        return;
    }
    // A commit record that stands (one a pack could not remove) would be
    // taken by the next start for this pack's, and its work files, half
    // written should this pack be cut short, renamed in.
    if (plat_file_exists(PACK_COMMIT)) {
        app_show_note({PACK_COMMIT_STANDS_TEXT, "Nothing was packed."});
        return;
    }
    if (!confirm()) {
        scr_hide_cursor();
        return;
    }
    UnderWay under_way;
    PackFiles p;
    p.lastread = flag == LastReadFlag::set;
    open_files(p);
    crit_open_dialog();
    win_printf("\n\n\eA%cNow packing user file.  Please wait.\n\n", cfg_attr(CLR_TEXT2));
    // The terminal gets a frame when the next change comes after its time,
    // or at a key wait; the copy of a small file, the syncs and the backups
    // change nothing for most of the pack, so it is sent here, and again
    // before the syncs.
    plat_present();

    PackFailure f;
    bool ok = copy_records(p, f);
    win_log_flush();
    if (ok) {
        win_printf("\n\eA%c%s\n", cfg_attr(CLR_TEXT2), PACK_SAVING);
        plat_present();
    }
    ok = ok && finish_work_files(p, f) && make_backups(p, f) && can_replace(p, f);
    if (ok) {
        user_close();
        ok = write_commit(p) || fail(f, PACK_COMMIT, "written");
    }
    if (!ok) {
        abandon(p, f, under_way);
        win_close();
        scr_hide_cursor();
        return;
    }
    // From here on the pack is done, now or at the next start.
    if (put_in_place(p.lastread) != nullptr)
        grp_pack_recover();
    if (!user_open())
        app_cannot_open(USERS);

    under_way.settled();
    say_done(p);
    if (p.deleted) {
        kb_stuff_key(KEY_LETTER_Q);
        kb_stuff_key(KEY_LETTER_Q);
        kb_stuff_key(KEY_LETTER_F);
    }
    win_close();
    // The file may have held more records than can be shown and hold no
    // more: the main screen's notice follows the packed file.
    app_show_capacity_notice();
    scr_hide_cursor();
}

void grp_pack_recover()
{
    if (plat_file_exists(PACK_COMMIT)) {
        CommitRecord commit;
        const char* why = read_commit(commit);
        if (why == nullptr)
            why = check_work_files(commit);
        if (why != nullptr) {
            // Every file as it was: the operator decides, not a guess.
            char text[400];
            std::snprintf(text, sizeof text, "%s\n%s.\n%s", PACK_UNTRUSTED_TEXT, why, PACK_UNTRUSTED_ADVICE);
            app_fatal_message(text);
        }
        if (const char* name = put_in_place(commit.lastread))
            app_cannot_open(name);
    }
    remove_work_files();
    remove_backup_work_files();
}
