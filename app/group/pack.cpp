#include "app/group/pack.h"

#include "app/critdialog.h"
#include "app/dialog.h"
#include "app/exits.h"
#include "app/group/walk.h"
#include "app/lockwait.h"
#include "app/mainscreen.h"
#include "app/scan.h"
#include "app/settings/config.h"
#include "core/journal.h"
#include "core/opencheck.h"
#include "core/record.h"
#include "core/userfile.h"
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
#include <string>
#include <vector>

namespace {

constexpr const char* USERS = USERS_BBS;
constexpr const char* LASTREAD = LASTREAD_BBS;

// The keys queued after a pack that removed records: Q and Q leave the Group
// and Other menus, F shows the first record.
constexpr KeyCode KEY_LETTER_Q = 0x1051;
constexpr KeyCode KEY_LETTER_F = 0x2146;

// The text cut into lines of at most width characters, at spaces.
std::vector<std::string> wrap(const std::string& text, std::size_t width)
{
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        const std::string word = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? text.size() : space + 1;
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// The pack's first window: what it does, what the look at the other
// programs found, and the question. A file open in another program asks
// "Pack anyway? (y/N)" instead of "Proceed?"; Enter, Esc and N answer no.
bool confirm(const PackOpenCheck& check)
{
    constexpr int WIDTH = 49;
    const std::vector<std::string> found = check.kind == PackOpenCheck::clear
        ? std::vector<std::string>{}
        : wrap(pack_open_text(check), WIDTH);
    const int extra = found.empty() ? 0 : static_cast<int>(found.size()) + 1;
    if (win_open(8 - extra / 2, 12, 15 - extra / 2 + extra, 66, BOX_SINGLE, cfg_attr(CLR_TEXT3),
            cfg_attr(CLR_TEXT3))
        == 0)
        app_memory_error();
    app_add_shadow();
    win_printf("\n");
    for (const std::string& line : found)
        win_printf("  %s\n", line.c_str());
    if (!found.empty())
        win_printf("\n");
    win_printf("  Packing the user file will physically delete all\n"
               "  user records which have been marked for deletion.\n\n");
    if (check.kind == PackOpenCheck::open_elsewhere)
        win_printf(
            "\t\t  \eA%c%s  \eA%cN\b", cfg_attr(CLR_TEXT4), PACK_ANYWAY_TEXT, cfg_attr(CLR_INPUT_FIELD));
    else
        win_printf("\t\t     \eA%cProceed?  \eA%cN\b", cfg_attr(CLR_TEXT4), cfg_attr(CLR_INPUT_FIELD));
    kb_flush();
    scr_show_cursor();
    const char answer = win_ask_char("YN", 'N');
    win_close();
    return answer == 'Y';
}

// The copy as the operator sees it: a line for each record left out, and
// Esc (or a Ctrl-Break request) looked for as every long scan looks; the
// line before the syncs, and the line of a pack that begins again.
class ScreenWatch final : public PackWatch {
public:
    void deleting(std::uint64_t n, const UserRecord& rec) override
    {
        char name[sizeof WorkRecord::name];
        grp_stored_text(rec, FLD_NAME, name);
        grp_say_record(
            cfg_attr(CLR_TEXT1), "Deleting:", cfg_attr(CLR_TEXT2), static_cast<std::uint16_t>(n), name);
    }
    bool stop() override { return scan_.stop_requested(); }
    void copied() override
    {
        win_log_flush();
        win_printf("\n\eA%c%s\n", cfg_attr(CLR_TEXT2), PACK_SAVING);
        plat_present();
    }
    void again(const char* name, int) override
    {
        win_printf("\n\eA%c%s%s\n\n", cfg_attr(CLR_TEXT2), name, PACK_AGAIN_TEXT);
        plat_present();
    }

private:
    ScanWatch scan_;
};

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

// A pack stopped before its commit: the old files stay as they are. The
// locks go before the wait for a key.
void abandon(const PackFiles& p, const PackFailure& f, PackRun run, FileLock& lock, UnderWay& under_way)
{
    const bool changed = run == PackRun::changed;
    lock.release();
    if (!user_file.is_open() && !user_open())
        app_cannot_open(USERS);
    under_way.settled();
    if (run == PackRun::opened) {
        // The program that opened it waited for the pack and writes the
        // old files, which stay.
        kb_error_beep();
        win_printf("\n\eA%c%s\n", cfg_attr(CLR_TEXT2), pack_opened_text(f.name).c_str());
    } else if (changed) {
        // The board wrote the files at every try: what it wrote is all
        // there, and the deletion marks with it for another pack.
        kb_error_beep();
        win_printf("\n\eA%c%s%s\n", cfg_attr(CLR_TEXT2), f.name, PACK_CHANGED_TEXT);
    } else if (f.name != nullptr) {
        kb_error_beep();
        win_printf("\n\eA%cPack stopped: %s could not be %s.\n", cfg_attr(CLR_TEXT2), f.name, f.what);
    } else {
        win_printf("\n\eA%c>> Pack stopped <<\n", cfg_attr(CLR_TEXT2));
    }
    if (!changed && run != PackRun::opened)
        win_printf("\eA%c%s%s %s unchanged.\n", cfg_attr(CLR_TEXT2), USERS,
            p.lastread ? " and LASTREAD.BBS" : "", p.lastread ? "are" : "is");
    win_printf("\n\eA%c%s", cfg_attr(CLR_TEXT1), GRP_PRESS_ANY_KEY);
    kb_wait_key();
}

// The start's note of a pack it did again or could not: shown once the
// main screen stands (grp_pack_recovery_note).
std::string recovery_note[2];

// What the start does with the recovery's answer; the pack's own retry of
// its renames meets the same.
void act_on(const PackRecovery& r)
{
    if (r.kind == PackRecovery::repacked) {
        recovery_note[0] = std::string(r.what) + PACK_REPACKED_TEXT;
        recovery_note[1] = PACK_REPACKED_TEXT2;
    } else if (r.kind == PackRecovery::changed) {
        recovery_note[0] = std::string(r.what) + PACK_CHANGED_TEXT;
        recovery_note[1] = PACK_NOT_FINISHED_TEXT;
    } else if (r.kind == PackRecovery::repack_failed) {
        recovery_note[0]
            = std::string("The unfinished pack stopped: ") + r.what + " could not be packed again.";
        recovery_note[1] = PACK_NOT_FINISHED_TEXT;
    }
    if (r.kind == PackRecovery::untrusted) {
        char text[400];
        std::snprintf(text, sizeof text, "%s\n%s.\n%s", PACK_UNTRUSTED_TEXT, r.what, PACK_UNTRUSTED_ADVICE);
        app_fatal_message(text);
    }
    if (r.kind == PackRecovery::not_replaced)
        app_cannot_open(r.what);
    // The commit record of a pack done that could not be removed: the files
    // are whole, so the program goes on, says so, and refuses the next pack
    // while it stands. A file that could not be looked at ends it in the
    // error's own words: nothing can be shown of files whose state is not
    // known.
    if (r.kind == PackRecovery::failed
        && pack_last_error().rfind(std::string(PACK_COMMIT) + ": cannot be removed", 0) == 0) {
        recovery_note[0] = pack_last_error();
        recovery_note[1] = PACK_COMMIT_LEFT_TEXT;
    } else if (r.kind == PackRecovery::failed) {
        app_fatal_message(r.what);
    }
    // busy: another ZOLT packs; its files are its own, and the start goes on.
}

void say_done(const PackFiles& p, const JrnEntry& journal)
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
    if (journal.written())
        win_printf("\eA%c%s\n", cfg_attr(CLR_TEXT2), jrn_way_back(journal.id()).c_str());
    win_printf("\n\eA%cPack complete.  %s", cfg_attr(CLR_TEXT1), GRP_PRESS_ANY_KEY);
    kb_wait_key();
}

} // namespace

void grp_pack()
{
    // Read once: the copy, the commit and the check agree on it.
    const LastReadFlag flag = user_read_lastread_flag();
    if (flag == LastReadFlag::unreadable)
        app_cannot_open(CONFIG_BBS);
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
    const PlatLook commit = plat_file_look(PACK_COMMIT);
    if (commit.presence == PlatPresence::unknown) {
        const std::string why
            = std::string(PACK_COMMIT) + ": cannot be looked at: " + std::strerror(commit.err);
        app_show_note({why.c_str(), "Nothing was packed."});
        return;
    }
    if (commit.presence == PlatPresence::present) {
        app_show_note({PACK_COMMIT_STANDS_TEXT, "Nothing was packed."});
        return;
    }
    const bool lastread = flag == LastReadFlag::set;
    // Whether another program holds the files open, which the system can
    // tell only once this program's own descriptor is closed.
    user_close();
    const PackOpenCheck check = pack_open_check(lastread);
    if (!user_open())
        app_cannot_open(USERS);
    if (!confirm(check)) {
        scr_hide_cursor();
        return;
    }
    UnderWay under_way;
    // Held from before the first read of the files to the commit, where the
    // guard looks again and holds the files by leases over the renames.
    FileLock lock;
    PackOpenGuard guard(lock, check, check.kind == PackOpenCheck::open_elsewhere);
    // While another program holds them the pack waits; when it gives up
    // nothing has been read or written, and nothing is removed: the work
    // files that stand may be another ZOLT's pack's.
    if (!app_take_lock(
            [&lock, lastread] { return lock_whole_files(lock, lastread); }, "Nothing was packed.")) {
        scr_hide_cursor();
        return;
    }
    crit_open_dialog();
    // The list's lines stand on the window's own colour, not on the
    // dialog's pattern, however few they are.
    win_clear(win_active->attr);
    win_printf("\n\n\eA%cNow packing user file.  Please wait.\n\n", cfg_attr(CLR_TEXT2));
    // The terminal gets a frame when the next change comes after its time,
    // or at a key wait; the copy of a small file, the syncs and the backups
    // change nothing for most of the pack, so it is sent here, and again
    // before the syncs.
    plat_present();

    PackFiles p;
    p.lastread = lastread;
    JrnEntry journal(JrnKind::pack, "pack");
    p.journal = &journal;
    p.guard = &guard;
    PackFailure f;
    ScreenWatch watch;
    const PackRun run = pack_run(p, cfg.backups != 0, f, watch);
    win_log_flush();
    if (run != PackRun::committed)
        journal.not_done("stopped before its commit: nothing changed");
    if (run == PackRun::unopenable)
        app_cannot_open(f.name);
    if (run != PackRun::committed) {
        abandon(p, f, run, lock, under_way);
        win_close();
        scr_hide_cursor();
        return;
    }
    // From here on the pack is done, now or at the next start, unless a
    // program that opened a file meanwhile takes it back.
    const char* name = nullptr;
    const PackPlace placed = pack_place_guarded(p.lastread, guard, name);
    if (placed == PackPlace::opened) {
        journal.not_done("another program held a file open: nothing changed");
        f.name = name;
        abandon(p, f, PackRun::opened, lock, under_way);
        win_close();
        scr_hide_cursor();
        return;
    }
    if (placed == PackPlace::not_replaced)
        act_on(pack_recover_held(cfg.backups != 0));
    else
        journal.done();
    // No lock and no replaced file held over the wait for a key.
    lock.release();
    p.users_in.close();
    p.lastread_in.close();
    if (!user_open())
        app_cannot_open(USERS);

    under_way.settled();
    if (placed == PackPlace::opened_late) {
        kb_error_beep();
        win_printf("\eA%c%s\n", cfg_attr(CLR_TEXT2), pack_opened_late_text(name).c_str());
    }
    say_done(p, journal);
    // What the second try of the renames met (a commit record that stands).
    grp_pack_recovery_note();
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

void grp_pack_recover() { grp_pack_recovered(pack_recover(cfg.backups != 0)); }

void grp_pack_recovered(const PackRecovery& r) { act_on(r); }

void grp_pack_reset()
{
    recovery_note[0].clear();
    recovery_note[1].clear();
}

void grp_pack_recovery_note()
{
    if (recovery_note[0].empty())
        return;
    app_show_note({recovery_note[0].c_str(), recovery_note[1].c_str()});
    recovery_note[0].clear();
    recovery_note[1].clear();
}
