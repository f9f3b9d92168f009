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

void say_deleting(std::uint32_t n, const UserRecord& rec)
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
    std::memset(lastread_block + valid * LASTREAD_RECORD_SIZE, 0, want - valid * LASTREAD_RECORD_SIZE);
    return true;
}

// The copy loop: every record not marked for deletion, with its last-read
// record, into the work files. Records past the last one a 16-bit number
// names are never shown or removed: they are copied as they are.
bool copy_records(PackFiles& p, PackFailure& f)
{
    std::uint32_t n = 0;
    ScanWatch watch;
    for (;;) {
        const std::size_t bytes = p.users_in.read(users_block, sizeof users_block);
        if (bytes < sizeof users_block && !p.users_in.eof())
            return fail(f, USERS, "read");
        // A piece shorter than a record at the end is not a record.
        const std::size_t count = bytes / USER_RECORD_SIZE;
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
        if (bytes < sizeof users_block)
            return true;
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
// included. Copies, not renames: the old files must stand until the new
// ones take their place.
bool make_backups(const PackFiles& p, PackFailure& f)
{
    if (cfg.backups == 0)
        return true;
    if (!user_backup())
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

// The commit record: the names of the files its work files replace.
bool write_commit(bool lastread)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s\r\n%s%s", USERS, lastread ? LASTREAD : "", lastread ? "\r\n" : "");
    PlatFile commit;
    if (!commit.open(PACK_COMMIT_NEW, PlatOpen::create))
        return false;
    // plat_file_replace pushes the record to the disk before it takes its
    // name, so it is synced there and not twice.
    bool ok = commit.write(text, std::strlen(text));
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

// Whether the commit record names LASTREAD.BBS.
bool commit_names_lastread()
{
    PlatFile commit;
    if (!commit.open(PACK_COMMIT, PlatOpen::read))
        return plat_file_exists(PACK_LASTREAD_WORK);
    char text[65] = {};
    commit.read(text, sizeof text - 1);
    return std::strstr(text, LASTREAD) != nullptr;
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

// A pack stopped before its commit: the old files stay as they are.
void abandon(PackFiles& p, const PackFailure& f)
{
    p.users_in.close();
    p.lastread_in.close();
    p.users_out.close();
    p.lastread_out.close();
    remove_work_files();
    if (!user_file.is_open())
        user_open();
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
    win_printf("\n\eA%cPack complete.  %s", cfg_attr(CLR_TEXT1), GRP_PRESS_ANY_KEY);
    kb_wait_key();
}

// The files of the copy; one that cannot be opened ends the program with
// the old files untouched.
void open_files(PackFiles& p)
{
    // A work file that may be readable by more people than the file it
    // replaces is refused like one that cannot be made.
    if (!p.users_out.open(PACK_USERS_WORK, PlatOpen::create) || !p.users_out.take_mode_of(USERS))
        app_cannot_open(PACK_USERS_WORK);
    p.lastread = user_lastread_flag();
    if (p.lastread) {
        if (!p.lastread_in.open(LASTREAD, PlatOpen::read))
            app_cannot_open(LASTREAD);
        if (!p.lastread_out.open(PACK_LASTREAD_WORK, PlatOpen::create)
            || !p.lastread_out.take_mode_of(LASTREAD))
            app_cannot_open(PACK_LASTREAD_WORK);
    }
    // The copy reads a stream of its own from the start, so the open user
    // file and the record on screen stay as they are until the commit.
    if (!p.users_in.open(USERS, PlatOpen::read))
        app_cannot_open(USERS);
}

} // namespace

void grp_pack()
{
    if (!confirm()) {
        scr_hide_cursor();
        return;
    }
    PackFiles p;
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
        ok = write_commit(p.lastread) || fail(f, PACK_COMMIT, "written");
    }
    if (!ok) {
        abandon(p, f);
        win_close();
        scr_hide_cursor();
        return;
    }
    // From here on the pack is done, now or at the next start.
    if (put_in_place(p.lastread) != nullptr)
        grp_pack_recover();
    user_open();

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
        if (const char* name = put_in_place(commit_names_lastread()))
            app_cannot_open(name);
    }
    remove_work_files();
    remove_backup_work_files();
}
