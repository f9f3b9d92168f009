// Taking a change of the journal (core/journal.h) back, field by field
// against what the files hold now, and settling the changes a crash left
// without their end.
//
// A record's field whose value is still what the change wrote gets its old
// value back; one changed since (by the board, by ZOLT, by a later command)
// keeps the later value and is listed as kept. A field is a text (its
// length and characters), a number, bytes 150-157, or a single bit of the
// attribute byte (bit 7 included) or of a flag byte, so that a bit the
// board set since in the same byte stays. A user a later pack moved is
// followed through the packs' maps (and through the undo of a pack that
// put it back); a place that holds another Name than the change left there
// is left alone. A user a change added is marked for deletion, as Delete
// marks it (the next pack removes it); a user a pack removed is put back at
// the end of both files, never in its old place.
//
// Everything here runs under the whole-file locks of USERS.BBS (and
// LASTREAD.BBS when the BBS keeps it), with USERS.BBS open (user_open).
#pragma once

#include "core/journal.h"

#include <cstdint>
#include <string>
#include <vector>

// The pieces of a unit that an undo takes back one by one: a text, number
// or the reserved bytes is one piece, the attribute byte and a flag byte
// eight bits.
int jrn_pieces(int unit);
// The piece's name: the field's label, "AttrBit7" for the attribute byte's
// unnamed bit, "Bytes150-157".
std::string jrn_piece_label(int unit, int piece);
// The piece's value in a unit's bytes, as the operator reads it: a text's
// characters (code page 437), a number in decimal, Y or N, 0 or 1, hex.
std::string jrn_piece_value(int unit, int piece, const std::string& bytes);
bool jrn_piece_equal(int unit, int piece, const std::string& a, const std::string& b);

// Where the user that stood at record rec after change id stands now,
// followed through the later packs; false when a later pack removed it and
// nothing put it back.
bool jrn_place_now(const JrnLog& log, std::uint32_t id, std::uint32_t rec, std::uint32_t& now);

// One field's line of an undo.
struct JrnUndoField {
    std::string label;
    std::string before; // what the change found
    std::string after; // what the change wrote
    std::string now; // what the file holds now
    bool kept = false; // changed since: the later value stays
};
// What happens to one user.
struct JrnUndoUser {
    enum class What {
        restored, // fields taken back (fields lists them, kept ones too)
        unchanged, // nothing of it to take back (fields lists the kept ones)
        marked_deleted, // a user the change added, marked for deletion
        put_back, // a user a pack removed, appended again at rec_now
        already_back, // a user a pack removed that an earlier undo put back
        gone, // no longer in the file (a later pack removed it): why
        other_user, // its place holds another user now: left alone
    } what
        = What::unchanged;
    std::uint32_t rec_then = 0;
    std::uint32_t rec_now = 0;
    std::string name;
    std::string why;
    std::vector<JrnUndoField> fields;
};

struct JrnUndoPlan {
    bool possible = false; // false: nothing can be done (why says)
    std::string why;
    std::vector<JrnUndoUser> users;
    // What is written: records in place, users appended.
    struct Write {
        std::uint32_t rec;
        UserRecord before;
        UserRecord after;
    };
    std::vector<Write> writes;
    std::vector<JrnAdded> appends;
    std::size_t kept_fields() const;
};

// What undoing change id would do now. The journal must have been read
// (jrn_read) and USERS.BBS be open.
JrnUndoPlan jrn_plan_undo(const JrnLog& log, std::uint32_t id);
// Carries the plan out, written ahead in entry first: the records in place,
// then the users appended to USERS.BBS and, when lastread, their last-read
// records to LASTREAD.BBS. False, with why, when a write failed.
bool jrn_apply_undo(const JrnUndoPlan& plan, JrnEntry& entry, bool lastread, std::string& why);

// Settles every change without an end: one whose records are in the files
// wholly is marked done; one cut short is taken back out of the files (the
// records it reached given their old bytes again, users it appended cut
// off) and marked not done. Under the whole-file locks no other program is
// in the middle of a change, so a change without an end was cut short. A
// damaged journal is left alone and nothing touched. The count of changes
// settled.
int jrn_settle(bool lastread);
// The start's settling: the whole-file locks taken without waiting (the
// last-read file's too when CONFIG.BBS says the BBS keeps it) and
// jrn_settle under them; nothing when another program holds them (it may be
// in the middle of a change). USERS.BBS must be open.
int jrn_settle_if_free();
