// What the group commands share: choosing the records (the match group and
// the criteria dialog), the lines their dialogs print alike, the backup
// before records change, keeping the current record across a command, and
// the walk over every record of the user file.
//
// A walk reads the file in blocks of its own and touches neither cur_rec,
// the position flags, the read-ahead nor the buffers. The commands pass each
// record through the UserRecord buffer and the WorkRecord (grp_load_image),
// since the record's conversions work there, and at their end put the
// current record back with grp_return.
#pragma once

#include "app/group/criteria.h"
#include "core/record.h"
#include "lib/screen/video.h"

#include <cstdint>
#include <string>

// The last record a walk looks at: record numbers are 16 bits, and 65535 is
// the number one step back from record 0, never a record of its own.
constexpr std::uint16_t GRP_LAST_RECORD = 65534;

inline constexpr const char* GRP_PRESS_ANY_KEY = "Press any key to continue....";
// The second line of the note of a group delete or update that could not
// take its lock.
inline constexpr const char* GRP_NOTHING_CHANGED = "No record was changed.";
// What a group delete or update says when another program renamed a new
// USERS.BBS over the one it was writing.
inline constexpr const char* GRP_REPLACED_TEXT = "USERS.BBS was replaced by another program";
inline constexpr const char* GRP_REPLACED_UNCHANGED = "No record of the new USERS.BBS was changed.";

// "Select match group:" and, for "Records matching condition", the criteria
// dialog into the command's list. CRIT_ALL_RECORDS, CRIT_MATCHING, or -1
// when the operator left at any step (the list may then hold conditions,
// which the caller frees as always).
int grp_ask_records(CriteriaList* list);

// The records chosen, above the command's own question: "Select all records
// on file" for an empty list, the criteria otherwise.
void grp_show_selection(CriteriaList list);

// "Press any key to continue...." and the wait for the key.
void grp_press_any_key();

// The record on screen while a command runs: its number.
struct GrpPlace {
    std::uint16_t rec;
};
GrpPlace grp_remember();
// Makes the remembered record current again, freshly read (a command may
// have rewritten it), with the position flags as that load leaves them: the
// record shown was loaded again, so an Eof or Bof from a move before the
// command no longer stands (Eof does when the record is no longer there).
void grp_return(const GrpPlace& place);

// What a walk does with each chosen record: visit gets its number and its
// image, which it may change; false stops the walk. A command's visitor
// holds what the visits need (the update's list, the report's output), so
// nothing of it is left in module state when the walk unwinds.
class GrpVisitor {
public:
    virtual bool visit(std::uint16_t n, UserRecord& rec) = 0;

protected:
    ~GrpVisitor() = default;
};

// How a walk ended.
enum class GrpWalkEnd {
    done, // at the end of the file
    stopped, // a visit said so
    esc, // the operator pressed Esc
};

// Goes through records 0 to the last (GRP_LAST_RECORD at most) and calls
// visit for each one the match group takes: every record, or those the list
// matches. Between records it looks at the operator as every long scan does
// (ScanWatch, app/scan.h): a Ctrl-Break request ends the program in order,
// Esc stops the walk before the next record. The lines the visits logged
// are all drawn when it returns.
GrpWalkEnd grp_walk(int group, CriteriaList list, GrpVisitor& visitor);

// What group delete or update does to each record it chose: change turns
// the record's image into the one to be written, say prints its line.
// change must depend on nothing but the image: it is called again on the
// fresh image of a record that another program changed since it was tested.
class GrpRewriter {
public:
    virtual void change(UserRecord& rec) = 0;
    virtual void say(std::uint16_t n, const UserRecord& rec) = 0;
    // The values it sets, in words for the change journal; none by default.
    virtual std::string words() const { return {}; }

protected:
    ~GrpRewriter() = default;
};

// Help category of "N records match. Proceed? (y/N)".
constexpr std::uint16_t GRP_HELP_COUNT = 53;

// The count that group delete and update give before they change anything:
// "N records match. Proceed? (y/N)", "1 record matches. ..." for one.
inline constexpr const char* GRP_PROCEED_QUESTION = "Proceed? (y/N)";

// What group delete and update do once their questions are answered. First
// the count: the file under the name (another program may have put a new
// one there since the last key) walked once, with no lock held, for the
// records the group takes, and "N records match. Proceed? (y/N)"; only Y
// goes on (Enter, Esc and N change nothing and end the command with no
// further wait). Then the whole-file lock (core/filelock.h): a write lock on all of USERS.BBS,
// and of LASTREAD.BBS when the last-read flag is not clear and the file is
// there, taken before the first read (app_take_lock: a lock another
// program holds is waited for, Esc gives up, after 10 s a note says so and
// nothing is read or written) and held to the end of the walk, let go
// before "Press any key" waits for the operator. When Backup files is
// on, "Copying USERS.BBS to USERS.BAK" and the copy; a copy that cannot be
// made is said and leaves every record alone. Then a walk: each chosen
// record is said, changed and queued. The records are written back in place
// in runs of neighbours, one write for up to a block of them rather than
// one a record: what is queued goes to the file when a block is full, when
// a record that does not follow the queued ones comes, and at the end of
// the walk. Just before a run is written it is read again in one read: a
// board that takes no lock may have written a record since it was tested,
// and such a record is tested again and, when the group still takes it,
// changed from its fresh image; one the group no longer takes is left as
// the board wrote it ("Changed elsewhere, left out:"), and one the file no
// longer reaches is not written. No record is written from an image older
// than that read. When a run cannot be written, its records are written
// one at a time up to the first that fails, so that every record before it
// is whole; the walk stops there with "Cannot write record n: the group
// <what> stopped." Esc stops it before a record, the records before it done
// and written. After every run written, and once more at the end, the name
// must still lead to the file written: when another program has renamed a
// new USERS.BBS over it, the walk stops with "USERS.BBS was replaced by
// another program: the group <what> stopped." (the new file has none of it,
// and is not changed), and the new file is opened (app/reload.h). The current record is read again afterwards
// (grp_return), and "Press any key" ends it. True when the walk ran, so records may
// have changed; false when the answer to the count was not Y.
bool grp_rewrite(int group, CriteriaList list, GrpRewriter& rewriter, const char* what);
// The end of a command's dialog: the dialog closes and, when records may
// have changed, the main screen shows the current record as now stored.
void grp_close_dialog(bool changed);

// The line of a record that another program changed under the walk so that
// the group no longer takes it.
inline constexpr const char* GRP_CHANGED_ELSEWHERE = "Changed elsewhere, left out:";

// Makes the record image the buffers' content, as a read of it would: the
// UserRecord buffer and, unpacked, the WorkRecord.
void grp_load_image(const UserRecord& rec);

// A command's line for one record, "<label>  <n> <name>" and a line break:
// the label in label_attr, the rest in rest_attr, written as win_printf
// would write "\eA%c<label>  \eA%c%u " and then the name as win_puts_literal
// writes it, every byte of it a cell (a stored Esc, line feed or backspace
// shows as its glyph and moves nothing), and the line break. It goes
// through the window's log (lib/screen/winlog.h), which
// draws such lines a frame at a time: grp_walk flushes it as it returns, and
// a loop of its own, or a message in the middle of a walk, must flush it
// before anything else is written.
void grp_say_record(Attr label_attr, const char* label, Attr rest_attr, std::uint16_t n, const char* name);

// A stored text (field 0 to 6) without the white space around it, into out
// (at least 36 bytes).
void grp_stored_text(const UserRecord& rec, int field, char* out);
// The stored name as the WorkRecord holds it, without trailing blanks: what
// the commands' per-record lines show. out holds at least 36 bytes.
void grp_stored_name(const UserRecord& rec, char* out);

// As at a program start: the write queue empty, no list or rewriter held
// (a walk ended by the program's end keeps them). For tests.
void grp_walk_reset();
