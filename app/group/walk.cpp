#include "app/group/walk.h"

#include "app/critdialog.h"
#include "app/dialog.h"
#include "app/lockwait.h"
#include "app/mainscreen.h"
#include "app/recshow.h"
#include "app/reload.h"
#include "app/scan.h"
#include "app/settings/config.h"
#include "core/filelock.h"
#include "core/journal.h"
#include "core/jrnwords.h"
#include "core/match.h"
#include "core/userfile.h"
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/input/txt.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winlog.h"
#include "lib/screen/winout.h"
#include "platform/files.h"

#include <algorithm>
#include <cstring>

namespace {

// Records read at a time: large enough that the file goes by at the disk's
// pace, small enough to sit on the stack of any host.
constexpr std::size_t WALK_BLOCK = 256;
// Records the walk changes ahead of itself, for the change journal: their
// changes are written ahead with one sync for all of them, so that a whole
// file takes a handful of syncs, not one before each block's write.
constexpr std::size_t AHEAD_RECORDS = 8192;

// The records a rewrite queued for writing, as one state: count of them
// from record first on, each as the walk tested it and as it is to be
// written, and the record that could not be written, or -1. What a record
// found changed is tested and changed again by: the group, its list and the
// command's rewriter. Each rewrite starts it afresh.
struct WriteQueue {
    UserRecord tested[WALK_BLOCK];
    UserRecord records[WALK_BLOCK];
    UserRecord fresh[WALK_BLOCK];
    bool skip[WALK_BLOCK];
    std::uint16_t first = 0;
    std::size_t count = 0;
    int failed = -1;
    // The name no longer leads to the file written: another program renamed
    // a new one over it, which has none of the changes.
    bool replaced = false;
    int group = CRIT_ALL_RECORDS;
    CriteriaList list = nullptr;
    GrpRewriter* rewriter = nullptr;
    JrnEntry* journal = nullptr; // the change, written ahead of each write
    bool journal_failed = false;
    std::uint32_t written_end = 0; // the records before it are written
};
WriteQueue queue;

// The records from first on as the walk will find them, and as the
// rewriter changes those the group takes: written ahead in the journal
// before the walk reaches them. A record the walk finds otherwise is changed
// and written ahead again when it is queued.
struct Ahead {
    UserRecord tested[AHEAD_RECORDS];
    UserRecord changed[AHEAD_RECORDS];
    bool chosen[AHEAD_RECORDS];
    std::uint32_t first = 0;
    std::size_t count = 0;
};
Ahead ahead;

bool look_ahead(std::uint16_t n)
{
    ahead.first = n;
    ahead.count
        = user_read_block(n, ahead.tested, std::min<std::size_t>(AHEAD_RECORDS, GRP_LAST_RECORD + 1u - n));
    for (std::size_t i = 0; i < ahead.count; ++i) {
        ahead.chosen[i] = queue.group == CRIT_ALL_RECORDS || crit_match(ahead.tested[i], queue.list);
        if (!ahead.chosen[i])
            continue;
        ahead.changed[i] = ahead.tested[i];
        queue.rewriter->change(ahead.changed[i]);
        queue.journal->record(static_cast<std::uint32_t>(n + i), ahead.tested[i], ahead.changed[i]);
    }
    return queue.journal->write_ahead();
}

// The change of record n, the walk's image of it: the one worked out ahead
// when the image is the same.
bool change_of(std::uint16_t n, const UserRecord& rec, UserRecord& changed)
{
    if (n < ahead.first || n >= ahead.first + ahead.count) {
        if (!look_ahead(n)) {
            queue.journal_failed = true;
            return false;
        }
    }
    const std::size_t i = n - ahead.first;
    if (i < ahead.count && ahead.chosen[i]
        && std::memcmp(ahead.tested[i].bytes, rec.bytes, USER_RECORD_SIZE) == 0) {
        changed = ahead.changed[i];
        return true;
    }
    changed = rec;
    queue.rewriter->change(changed);
    queue.journal->record(n, rec, changed, true);
    return true;
}

// What was written ahead of records the walk never wrote (Esc, a write that
// failed) is said again as no change.
void take_back_ahead()
{
    for (std::size_t i = 0; i < ahead.count; ++i) {
        const std::uint32_t n = ahead.first + static_cast<std::uint32_t>(i);
        if (ahead.chosen[i] && n >= queue.written_end)
            queue.journal->record(n, ahead.tested[i], ahead.tested[i], true);
    }
    ahead.count = 0;
}

// Writes records [from, to) of the queue as one run; false when one could
// not be written.
bool write_run(std::size_t from, std::size_t to)
{
    if (from == to)
        return true;
    const auto first = static_cast<std::uint16_t>(queue.first + from);
    if (user_write_block(first, &queue.records[from], to - from) == 0)
        return true;
    for (std::size_t i = from; i < to; ++i) {
        const auto n = static_cast<std::uint16_t>(queue.first + i);
        if (user_write_block(n, &queue.records[i], 1) != 0) {
            queue.failed = n;
            return false;
        }
    }
    return true;
}

// Reads the queued records again, just before they are written: a record
// that another program wrote since the walk tested it is tested again and
// changed from what it is now, or left out of the write.
// What the journal holds of a record found changed is said again: the
// later word takes the place of the first.
void refresh_queue()
{
    const std::size_t got = user_read_block(queue.first, queue.fresh, queue.count);
    for (std::size_t i = 0; i < queue.count; ++i) {
        queue.skip[i] = i >= got;
        const auto n = static_cast<std::uint16_t>(queue.first + i);
        if (i >= got) {
            queue.journal->record(n, queue.tested[i], queue.tested[i], true);
            continue;
        }
        if (std::memcmp(queue.fresh[i].bytes, queue.tested[i].bytes, USER_RECORD_SIZE) == 0)
            continue;
        const UserRecord& now = queue.fresh[i];
        if (queue.group == CRIT_ALL_RECORDS || crit_match(now, queue.list)) {
            queue.records[i] = now;
            queue.rewriter->change(queue.records[i]);
            queue.journal->record(n, now, queue.records[i], true);
        } else {
            queue.journal->record(n, now, now, true);
            queue.skip[i] = true;
            char name[sizeof work_rec.name];
            grp_stored_name(now, name);
            grp_say_record(cfg_attr(CLR_TEXT2), GRP_CHANGED_ELSEWHERE, cfg_attr(CLR_TEXT1),
                static_cast<std::uint16_t>(queue.first + i), name);
        }
    }
}

bool queue_stopped() { return queue.failed >= 0 || queue.journal_failed; }

// Writes what is queued; false when a record could not be written.
bool flush_writes()
{
    if (queue.count > 0) {
        // What the walk found otherwise than the look ahead is written
        // ahead before the read again, which stays just before the write;
        // what that finds changed is said again.
        if (queue.journal->pending() && !queue.journal->write_ahead()) {
            queue.journal_failed = true;
            queue.count = 0;
            return false;
        }
        refresh_queue();
        if (queue.journal->pending() && !queue.journal->write_ahead()) {
            queue.journal_failed = true;
            queue.count = 0;
            return false;
        }
        std::size_t from = 0;
        for (std::size_t i = 0; i <= queue.count && !queue_stopped(); ++i) {
            if (i < queue.count && !queue.skip[i])
                continue;
            write_run(from, i);
            from = i + 1;
        }
        queue.written_end = queue.failed >= 0 ? static_cast<std::uint32_t>(queue.failed)
                                              : static_cast<std::uint32_t>(queue.first + queue.count);
        queue.replaced = queue.replaced || user_file_replaced();
    }
    queue.count = 0;
    return queue.failed < 0 && !queue.replaced;
}

// Queues record n as tested and as changed; false when a record could not
// be written.
bool queue_write(std::uint16_t n, const UserRecord& tested, const UserRecord& rec)
{
    if (queue.count > 0 && (n != queue.first + queue.count || queue.count == WALK_BLOCK) && !flush_writes())
        return false;
    if (queue.count == 0)
        queue.first = n;
    queue.tested[queue.count] = tested;
    queue.records[queue.count++] = rec;
    return true;
}

// The walk's visit for a rewrite: the record changed by the queue's
// rewriter, queued and said.
class Rewrite final : public GrpVisitor {
public:
    bool visit(std::uint16_t n, UserRecord& rec) override
    {
        UserRecord changed;
        if (!change_of(n, rec, changed))
            return false;
        queue.rewriter->say(n, rec);
        return queue_write(n, rec, changed);
    }
};

// With Backup files on, the copy of the user file before its records
// change; false when it could not be made (and said so).
bool make_backup()
{
    if (cfg.backups == 0)
        return true;
    win_printf("\eA%cCopying %s to %s\n\n", cfg_attr(CLR_TEXT2), USERS_BBS, USERS_BAK);
    if (user_backup(true))
        return true;
    // Changing records without the copy the operator asked for would leave
    // nothing to go back to.
    kb_error_beep();
    win_printf("\eA%cCannot make %s: no record was changed.\n", cfg_attr(CLR_TEXT2), USERS_BAK);
    return false;
}

} // namespace

int grp_ask_records(CriteriaList* list)
{
    const int group = crit_ask_match_group();
    if (group == CRIT_MATCHING && crit_run_dialog(list) != CRIT_DIALOG_DONE)
        return -1;
    return group;
}

void grp_show_selection(CriteriaList list)
{
    if (list == nullptr) {
        crit_clear_dialog();
        win_printf("\eA%c\nSelect all records on file", cfg_attr(CLR_TEXT1));
    } else {
        crit_show_criteria(list);
    }
}

void grp_press_any_key()
{
    win_printf("\n\eA%c%s", cfg_attr(CLR_TEXT1), GRP_PRESS_ANY_KEY);
    scr_show_cursor();
    kb_wait_key();
    scr_hide_cursor();
}

GrpPlace grp_remember() { return GrpPlace{cur_rec}; }

void grp_return(const GrpPlace& place)
{
    user_set_current(place.rec);
    user_load(cur_rec);
}

namespace {

// watched: between records the walk looks at the operator (ScanWatch),
// which takes the keys typed meanwhile. The count before a change is not
// watched: it is over in milliseconds, and leaves the keys for its question.
GrpWalkEnd walk_records(int group, CriteriaList list, GrpVisitor& visitor, bool watched = true)
{
    UserRecord block[WALK_BLOCK];
    std::uint32_t n = 0;
    ScanWatch watch;
    while (n <= GRP_LAST_RECORD) {
        const std::size_t want = std::min<std::size_t>(WALK_BLOCK, GRP_LAST_RECORD + 1 - n);
        const std::size_t got = user_read_block(static_cast<std::uint16_t>(n), block, want);
        for (std::size_t i = 0; i < got; ++i, ++n) {
            if (watched && watch.stop_requested())
                return GrpWalkEnd::esc;
            if (group == CRIT_ALL_RECORDS || crit_match(block[i], list)) {
                if (!visitor.visit(static_cast<std::uint16_t>(n), block[i]))
                    return GrpWalkEnd::stopped;
            }
        }
        if (got < want)
            break;
    }
    return GrpWalkEnd::done;
}

} // namespace

GrpWalkEnd grp_walk(int group, CriteriaList list, GrpVisitor& visitor)
{
    const GrpWalkEnd end = walk_records(group, list, visitor);
    win_log_flush();
    return end;
}

namespace {

// The records a walk's group takes, counted.
class Count final : public GrpVisitor {
public:
    bool visit(std::uint16_t, UserRecord&) override
    {
        ++records;
        return true;
    }
    std::uint32_t records = 0;
};

// The count and the question before records change: true for Y. Nothing is
// locked while the operator is asked; the rewrite tests each record again
// under its lock, so a record a board changes meanwhile is still judged by
// what it then holds.
bool confirm_count(int group, CriteriaList list)
{
    app_follow_replaced_file();
    Count count;
    walk_records(group, list, count, false);
    win_printf("\n\eA%c%u %s. %s  \eA%cN\b", cfg_attr(CLR_TEXT2), static_cast<unsigned>(count.records),
        count.records == 1 ? "record matches" : "records match", GRP_PROCEED_QUESTION,
        cfg_attr(CLR_INPUT_FIELD));
    const bool pushed = help_push_category(GRP_HELP_COUNT) == 0;
    // Only a key pressed once the count stands answers it.
    kb_flush();
    scr_show_cursor();
    const char answer = win_ask_char("YN", 'N');
    scr_hide_cursor();
    if (pushed)
        help_pop();
    win_printf("\n");
    return answer == 'Y';
}

// The whole-file locks, on the files the walk reads and writes. The lock is
// on the file under the name; another program may have put a new one there
// since the last key (its pack): the walk must read and write that one,
// never the old file the program still holds open. A rename between the
// lock and the reopen would leave the lock on the old file: the locks are
// taken again until they, the file open and the names agree.
bool lock_named_files(FileLock& lock, bool lastread)
{
    for (int tries = 0; tries < 3; ++tries) {
        if (!app_take_lock(
                [&lock, lastread] { return lock_whole_files(lock, lastread); }, GRP_NOTHING_CHANGED))
            return false;
        app_follow_replaced_file();
        if (user_lock_is_named(lock, lastread))
            return true;
        lock.users.close();
        lock.lastread.close();
    }
    app_show_note({GRP_REPLACED_TEXT, GRP_NOTHING_CHANGED});
    return false;
}

} // namespace

bool grp_rewrite(int group, CriteriaList list, GrpRewriter& rewriter, const char* what)
{
    if (!confirm_count(group, list))
        return false;
    // Before the first read (the backup's too) and to the end: a board that
    // honours the lock waits instead of writing under the walk. The flag is
    // not asked to say more than whether a LASTREAD.BBS may be kept. A look
    // that cannot tell is no "absent": the lock then tries the file and, if
    // it cannot be had, the command stops.
    const LastReadFlag flag = user_read_lastread_flag();
    const bool lastread
        = flag != LastReadFlag::clear && plat_file_look(LASTREAD_BBS).presence != PlatPresence::absent;
    FileLock lock;
    if (!lock_named_files(lock, lastread))
        return false;
    const bool backed_up = make_backup();
    if (backed_up) {
        GrpPlace place = grp_remember();
        queue.failed = -1;
        queue.replaced = false;
        queue.count = 0;
        queue.group = group;
        queue.list = list;
        queue.rewriter = &rewriter;
        const bool update = std::strcmp(what, "update") == 0;
        std::string words = std::string("group ") + what + ": " + jrn_selection_words(group, list);
        if (const std::string values = rewriter.words(); !values.empty())
            words += "; " + values;
        JrnEntry journal(update ? JrnKind::group_update : JrnKind::group_delete, words);
        queue.journal = &journal;
        queue.journal_failed = false;
        queue.written_end = 0;
        ahead.count = 0;
        Rewrite visit;
        const GrpWalkEnd end = walk_records(group, list, visit);
        if (end != GrpWalkEnd::stopped)
            flush_writes();
        // Once more before the command says how it ended.
        queue.replaced = queue.replaced || user_file_replaced();
        win_log_flush();
        queue.count = 0;
        take_back_ahead();
        queue.rewriter = nullptr;
        queue.list = nullptr;
        queue.journal = nullptr;
        if (queue.replaced)
            journal.not_done("USERS.BBS was replaced by another program: the new one is unchanged");
        else
            journal.done();
        if (queue.journal_failed) {
            kb_error_beep();
            win_printf("\eA%c%s The group %s stopped.\n", cfg_attr(CLR_TEXT2), JRN_UNWRITABLE_TEXT, what);
        } else if (queue.replaced) {
            // Stopped, not made again: the new file may hold other users
            // (a board's pack), and the operator chooses anew on it.
            kb_error_beep();
            win_printf("\eA%c%s: the group %s stopped.\n%s\n", cfg_attr(CLR_TEXT2), GRP_REPLACED_TEXT, what,
                GRP_REPLACED_UNCHANGED);
        } else if (queue.failed >= 0) {
            kb_error_beep();
            win_printf("\eA%cCannot write record %u: the group %s stopped.\n", cfg_attr(CLR_TEXT2),
                static_cast<unsigned>(queue.failed), what);
        } else if (end == GrpWalkEnd::esc) {
            win_printf("\n\eA%c>> Group %s stopped <<\n", cfg_attr(CLR_TEXT2), what);
        }
        if (queue.replaced && app_follow_replaced_file())
            place = grp_remember(); // the current user as found in the new file
        grp_return(place);
        if (journal.written())
            // In the blank line above "Press any key": the dialog keeps its lines.
            win_printf("\eA%c%s", cfg_attr(CLR_TEXT2), jrn_way_back(journal.id()).c_str());
    }
    // The board waits no longer than the walk: not over the key.
    lock.release();
    grp_press_any_key();
    return backed_up;
}

void grp_close_dialog(bool changed)
{
    win_close();
    // The dialog gave back the screen as it was before; the current record
    // may have been changed since.
    if (changed)
        rec_show_on_main_window();
}

void grp_say_record(Attr label_attr, const char* label, Attr rest_attr, std::uint16_t n, const char* name)
{
    // Built by hand: a walk prints this for every record, and formatting it
    // through win_printf cost more than the rest of the line's drawing.
    char head[96];
    std::size_t at = 0;
    const auto put = [&](char c) {
        if (at < sizeof head - 1)
            head[at++] = c;
    };
    const auto append = [&](const char* text) {
        for (; *text; ++text)
            put(*text);
    };
    append("\eA");
    put(static_cast<char>(label_attr));
    append(label);
    append("  \eA");
    put(static_cast<char>(rest_attr));
    append(rec_format_number(n));
    append(" ");
    head[at] = '\0';
    // The name is the record's, so it is written as it is stored, every byte
    // a cell: an Esc or a line feed in it is shown, never obeyed.
    const WinLogPart line[] = {{head, false}, {name, true}, {"\n", false}};
    // An attribute of 0 ends the text there, as it would a formatted one:
    // nothing after it is written.
    const bool cut = std::strlen(head) < at;
    win_log_parts(line, cut ? 1 : 3);
}

void grp_load_image(const UserRecord& rec)
{
    user_rec = rec;
    rec_unpack();
}

namespace {

void copy_stored(const UserRecord& rec, int field, char* out)
{
    const std::size_t capacity = rec_text_layout[field].capacity;
    const std::uint8_t* stored = rec.text(field);
    const std::size_t len = std::min<std::size_t>(stored[0], capacity);
    std::memcpy(out, stored + 1, len);
    out[len] = '\0';
}

} // namespace

void grp_stored_text(const UserRecord& rec, int field, char* out)
{
    copy_stored(rec, field, out);
    txt_trim_left(out);
    txt_trim_right(out);
}

void grp_stored_name(const UserRecord& rec, char* out)
{
    copy_stored(rec, FLD_NAME, out);
    txt_trim_right(out);
}

void grp_walk_reset() { queue = WriteQueue{}; }
