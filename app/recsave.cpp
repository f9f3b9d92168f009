#include "app/recsave.h"

#include "app/dialog.h"
#include "app/exits.h"
#include "app/lockwait.h"
#include "app/reload.h"
#include "app/settings/config.h"
#include "core/filelock.h"
#include "core/journal.h"
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

off_t record_start(std::uint16_t n) { return static_cast<off_t>(n) * static_cast<off_t>(USER_RECORD_SIZE); }

bool same_image(const UserRecord& a, const UserRecord& b)
{
    return std::memcmp(a.bytes, b.bytes, USER_RECORD_SIZE) == 0;
}

// A write lock on record n's 158 bytes of USERS.BBS, waited for with the
// window while another program holds them, on the file under the name. A
// save learns here that the USERS.BBS it holds open is no longer the file
// under the name (another program packed or replaced it): a write now would
// go into the old file and be lost without a word. It is asked with the lock
// taken, so that no replacement slips in between the question and the write
// that follows. The new file is opened (app_follow_replaced_file: the
// operator is told), which drops the locks taken on the old one, and the
// lock is taken again there.
// The save opened a USERS.BBS another program put in place: the
// description line says so, and the way back is not written over it.
bool followed_file = false;

bool lock_record(std::uint16_t n)
{
    const off_t start = record_start(n);
    for (;;) {
        if (!app_take_lock(
                [start] {
                    return lock_range(user_file, USERS_BBS, start, static_cast<off_t>(USER_RECORD_SIZE));
                },
                REC_NOTHING_SAVED_TEXT))
            return false;
        if (!user_file_replaced())
            return true;
        if (!app_follow_replaced_file()) {
            user_file.unlock(start, static_cast<off_t>(USER_RECORD_SIZE));
            app_show_note({USER_REPLACED_TEXT, REC_NOTHING_SAVED_TEXT});
            return false;
        }
        followed_file = true;
    }
}

void unlock_record(std::uint16_t n)
{
    user_file.unlock(record_start(n), static_cast<off_t>(USER_RECORD_SIZE));
}

// The record the editor opened, locked and read again: where it was when
// that place still holds the same user (the Name and Password the editor
// started from, whatever else another program changed there), else where the
// file's one user of its Name and Password stands now. The user in its place
// is never searched for, so a namesake elsewhere in the file cannot refuse
// its save, and the save costs no read of the whole file. The search reads
// without a lock, so the place it names is read again under the lock, and
// searched again (twice more) when it no longer holds that user.
struct Locked {
    bool ok = false;
    std::uint16_t place = 0;
    UserRecord now{};
};

Locked lock_user(std::uint16_t place, const UserRecord& base)
{
    Locked l;
    if (!lock_record(place))
        return l;
    if (user_read_fresh(place, l.now) && rec_same_user(l.now, base)) {
        l.ok = true;
        l.place = place;
        return l;
    }
    unlock_record(place);
    for (int tries = 0; tries < 3; ++tries) {
        const UserSearch found = user_find_again(base);
        if (found.kind != UserSearch::Kind::found) {
            app_show_note({found.kind == UserSearch::Kind::not_found ? REC_GONE_TEXT : REC_AMBIGUOUS_TEXT,
                REC_NOTHING_SAVED_TEXT});
            return l;
        }
        if (!lock_record(found.place))
            return l;
        if (user_read_fresh(found.place, l.now) && rec_same_user(l.now, base)) {
            l.ok = true;
            l.place = found.place;
            return l;
        }
        unlock_record(found.place);
    }
    app_show_note({REC_UNSETTLED_TEXT, REC_NOTHING_SAVED_TEXT});
    return l;
}

// What became of a write at a locked place.
enum class Written {
    saved,
    failed, // a note or the critical-error dialog said why
    // It went into a file another program has since renamed a new one over:
    // the live file does not have it, and the save is made again there.
    replaced,
};

// Writes the image at the locked place, written ahead in the change
// journal, syncs it as Add syncs its user, and gives the lock back. A save is
// reported only when the name still leads to the file it went into. The
// journal's end goes down before the lock: a program that takes the
// whole-file locks finds no change of this one without its end. A write
// that fails leaves the change without one, for the next start to settle
// from what the file holds.
Written write_locked(const Locked& l, const UserRecord& image, JrnKind kind, std::uint32_t* change)
{
    JrnEntry entry(
        kind, std::string(kind == JrnKind::edit ? "edit" : "delete") + " record " + std::to_string(l.place));
    entry.record(l.place, l.now, image);
    if (!entry.write_ahead()) {
        unlock_record(l.place);
        app_show_note({JRN_UNWRITABLE_TEXT, REC_NOTHING_SAVED_TEXT});
        return Written::failed;
    }
    const int failed = user_write_image(l.place, image);
    const bool synced = failed == 0 && user_file.sync();
    const bool replaced = synced && user_file_replaced();
    if (replaced) {
        entry.not_done("written into a USERS.BBS another program replaced: made again in the new one");
    } else if (synced) {
        entry.done();
        if (change != nullptr && !followed_file)
            *change = entry.id();
    }
    unlock_record(l.place);
    if (failed == USER_WRITE_SIZE_UNKNOWN)
        app_show_note({REC_SIZE_UNKNOWN_TEXT, REC_NOTHING_SAVED_TEXT});
    if (replaced)
        return Written::replaced;
    return synced ? Written::saved : Written::failed;
}

// How often a save is made again in a USERS.BBS replaced under its write
// before it gives up: each time another program put a new file in place
// between the lock and the check after the write.
constexpr int SAVE_REPLACEMENTS = 3;

// The outcome of a write for the caller; a write into a replaced file that
// may not be made again is refused with a note.
bool save_again(Written w, int& replacements)
{
    if (w != Written::replaced)
        return false;
    if (++replacements <= SAVE_REPLACEMENTS)
        return true;
    app_show_note({REC_KEEPS_REPLACED_TEXT, REC_NOTHING_SAVED_TEXT});
    return false;
}

SaveResult result_of(Written w) { return w == Written::saved ? SaveResult::saved : SaveResult::refused; }

// "Changed by both:" and the labels of the conflicting items, in lines of
// at most width characters.
std::vector<std::string> conflict_lines(const MergeItems& items, std::size_t width)
{
    std::vector<std::string> lines{std::string(REC_CONFLICT_FIELDS_TEXT)};
    bool first = true;
    for (int item = 0; item < MERGE_ITEMS; ++item) {
        if (!items.test(static_cast<std::size_t>(item)))
            continue;
        const std::string label = rec_item_label(item);
        if (lines.back().size() + 2 + label.size() > width) {
            lines.back() += ',';
            lines.push_back(label);
        } else {
            lines.back() += (first ? " " : ", ") + label;
        }
        first = false;
    }
    return lines;
}

// "This user was changed by another program while you edited it.", the
// fields both changed, and the answer: K, T or E (Esc and Enter give E).
char ask_conflict(const MergeItems& items)
{
    constexpr int width = 62;
    const std::vector<std::string> lines = conflict_lines(items, width);
    const int count = static_cast<int>(lines.size());
    // Inside: a blank row, the words, a blank row, the fields, a blank
    // row, the question, a blank row.
    const int height = count + 8;
    const int top = std::max(1, (25 - height) / 2);
    const int left = (80 - (width + 6)) / 2;
    kb_error_beep();
    if (win_open(top, left, top + height - 1, left + width + 5, BOX_SINGLE, cfg_attr(CLR_TEXT3),
            cfg_attr(CLR_TEXT3))
        == 0)
        app_memory_error();
    app_add_shadow();
    help_set_category(REC_HELP_CONFLICT);
    win_puts_at(1, 2, cfg_attr(CLR_TEXT3), REC_CONFLICT_TEXT);
    int row = 3;
    for (const std::string& line : lines)
        win_puts_at(row++, 2, cfg_attr(CLR_TEXT3), line.c_str());
    win_goto(row + 1, 2);
    // Esc A sets the colour of the default answer that the cursor stands on.
    win_printf("%s\eA%cE\b", REC_CONFLICT_PROMPT, static_cast<char>(cfg_attr(CLR_INPUT_FIELD)));
    kb_flush();
    scr_show_cursor();
    const char answer = win_ask_char("KTE", 'E');
    win_close();
    scr_hide_cursor();
    return answer == 0 ? 'E' : answer;
}

} // namespace

SaveResult rec_save_edit(EditSave& save)
{
    followed_file = false;
    save.change = 0;
    int replacements = 0;
    for (;;) {
        const Locked l = lock_user(save.place, save.base);
        if (!l.ok)
            return SaveResult::refused;
        save.place = l.place;
        // A write into a replaced file is made again: the lock on the next
        // round is taken in the file now under the name (lock_record follows
        // it), and the user found there.
        if (same_image(l.now, save.base)) {
            const Written w = write_locked(l, save.ours, JrnKind::edit, &save.change);
            if (save_again(w, replacements))
                continue;
            return result_of(w);
        }
        const RecMerge m = rec_merge(save.base, save.ours, l.now);
        if (!m.conflict()) {
            const Written w = write_locked(l, m.merged, JrnKind::edit, &save.change);
            if (save_again(w, replacements))
                continue;
            return result_of(w);
        }
        // Nobody waits for the operator: the lock goes before the question,
        // and the answer is saved as a new edit of the record as it now is,
        // read again under the lock and merged again should the other
        // program have changed it once more meanwhile.
        unlock_record(l.place);
        const char answer = ask_conflict(m.conflicts);
        save.base = l.now;
        if (answer == 'K') {
            save.ours = rec_merge_keep_ours(m, save.ours);
            continue;
        }
        save.ours = m.merged;
        if (answer == 'E')
            return SaveResult::edit_again;
    }
}

SaveResult rec_save_deletion(std::uint16_t& place, const UserRecord& base, std::uint32_t* change)
{
    followed_file = false;
    int replacements = 0;
    for (;;) {
        const Locked l = lock_user(place, base);
        if (!l.ok)
            return SaveResult::refused;
        place = l.place;
        // The mark on what the disk holds now, through the WorkRecord as the
        // group delete sets it.
        user_rec = l.now;
        rec_unpack();
        rec_mark_deleted();
        rec_pack();
        const UserRecord marked = user_rec;
        const Written w = write_locked(l, marked, JrnKind::mark_deleted, change);
        if (!save_again(w, replacements))
            return result_of(w);
    }
}

AddResult rec_save_new_user(std::uint16_t* placed)
{
    // A file replaced under Add is opened again (which lets go of the locks
    // on the old one) and the save refused: the form is offered again, and
    // its next save goes to the end of the new file.
    const AddResult added = user_append(placed, [](const std::function<LockTry()>& attempt) {
        if (!app_take_lock(attempt, REC_NOTHING_SAVED_TEXT))
            return false;
        if (!user_file_replaced())
            return true;
        // The refusal answers the operator's F10, so it is said in a note
        // that waits; the reload's own word goes on the description line.
        app_follow_replaced_file();
        app_show_note({USER_REPLACED_TEXT, REC_NOTHING_SAVED_TEXT});
        return false;
    });
    // Replaced while the user was written: taken back out of the old files,
    // and the same as above.
    if (added == AddResult::replaced)
        app_show_note({app_follow_replaced_file() ? USER_REPLACED_TEXT : REC_ADD_REPLACED_TEXT,
            REC_NOTHING_SAVED_TEXT});
    return added;
}
