// The save of one record beside a running board: Edit's, Delete's and
// Add's locks, the record read again under its lock and merged with what
// another program changed meanwhile (core/recmerge.h), and the window that
// asks when both changed the same field.
//
// An edit keeps the image the record had when the editor opened it (its
// base). At the save the record's 158 bytes of USERS.BBS are locked
// (app_take_lock: a window while another program holds them, Esc gives up,
// 10 s), the record read again and written, and the lock given back: it is
// held from the read to the write only, never while the operator is asked.
// A record whose place still holds the user (the same Name and Password) is
// saved there, merged when another program changed its other fields. One
// whose place holds another user now (another program removed or
// moved users) is found again by its image (user_find_again: the one user
// with its Name and Password); when none or several are, or the file no
// longer reaches its place and the user is nowhere, the save is refused with
// a note: one user is never written over another. A USERS.BBS another
// program put in place of the one held open is opened again at the save too
// (app/reload.h), and the user looked for in it. A save is synced to the disk
// as Add's is, and is done only when, after the write and the sync, the name
// still leads to the file written: a write into a file another program has
// since renamed a new one over is made again in the new file (three times
// at most, then refused with a note).
#pragma once

#include "core/recmerge.h"
#include "core/record.h"
#include "core/userfile.h"

#include <cstdint>

// Help category of the question "This user was changed by another program".
constexpr std::uint16_t REC_HELP_CONFLICT = 52;

inline constexpr const char* REC_CONFLICT_TEXT
    = "This user was changed by another program while you edited it.";
inline constexpr const char* REC_CONFLICT_FIELDS_TEXT = "Changed by both:";
inline constexpr const char* REC_CONFLICT_PROMPT = "[K]eep yours, [T]ake theirs, [E]dit again ";
inline constexpr const char* REC_NOTHING_SAVED_TEXT = "Nothing was saved.";
inline constexpr const char* REC_GONE_TEXT
    = "Another program removed or moved this user: it is no longer found.";
inline constexpr const char* REC_AMBIGUOUS_TEXT
    = "Another program moved users: more than one could be this user.";
inline constexpr const char* REC_UNSETTLED_TEXT = "Another program keeps moving this user.";
// A save whose write the system could not place: it cannot tell the size of
// USERS.BBS.
inline constexpr const char* REC_SIZE_UNKNOWN_TEXT = "The size of USERS.BBS cannot be read.";
inline constexpr const char* REC_KEEPS_REPLACED_TEXT = "Another program keeps replacing USERS.BBS.";
inline constexpr const char* REC_ADD_REPLACED_TEXT
    = "Another program replaced USERS.BBS or LASTREAD.BBS during the save.";

// An edit's save: the record the editor opened (base, at place) with the
// operator's image (ours).
struct EditSave {
    std::uint16_t place = 0;
    UserRecord base{};
    UserRecord ours{};
    // The saved change's id in the change journal (core/journal.h); 0 when
    // nothing was saved or the journal is off.
    std::uint32_t change = 0;
};

enum class SaveResult {
    saved, // written at save.place; the UserRecord buffer holds it as stored
    refused, // nothing written; a note or the critical-error dialog said why
    // Both sides changed the same fields and the operator chose to edit
    // again: save.base is the record as the other program left it, save.ours
    // the merged record (the other program's values in those fields) for the
    // form.
    edit_again,
};

// Writes an edit: at once when the record is as the editor opened it, merged
// when another program changed it, after the question when both changed a
// field (K: the operator's values for those fields, T: the other program's,
// E or Esc: edit again).
SaveResult rec_save_edit(EditSave& save);

// A Delete's mark: the record read again under its lock (found again as an
// edit's is) and only the deletion mark (rec_mark_deleted) set on what the
// disk holds, so that what another program wrote meanwhile stays. The
// buffers then hold the marked record as stored, at *place.
SaveResult rec_save_deletion(std::uint16_t& place, const UserRecord& base, std::uint32_t* change = nullptr);

// Add's save of the WorkRecord, packed over an empty record, at the end of
// the file under its locks (user_append); the new user's number in *placed.
// The AddResult is user_append's.
AddResult rec_save_new_user(std::uint16_t* placed);
