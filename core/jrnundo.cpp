/*
 * Takes journalled changes back out of the user files, on request or after a program was cut
 * short. jrn_plan_undo compares the change's old and new values with what the files hold now and
 * writes nothing; jrn_apply_undo journals that plan as a change of its own before it writes the
 * files. Record numbers in the journal are those of the change's time, so the planning first
 * carries them through later packs and renames. jrn_settle works on changes without an end whose
 * program no longer runs, comparing the files with the journal to choose which end to write.
 */
#include "core/jrnundo.h"

#include "core/filelock.h"
#include "core/userfile.h"
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <unistd.h>

namespace {

// The attribute byte and the four flag bytes: units whose eight bits are compared, shown and put
// back one by one, so that a later change to one bit does not block the undo of another.
bool is_bits(int unit) { return unit >= JRN_UNIT_ATTR && unit < JRN_UNIT_NUMBERS; }

// The unit's raw bytes, in the same form as JrnUnitChange's before and after, so the three can be
// compared directly.
std::string unit_of(const UserRecord& rec, int unit)
{
    const JrnUnit w = jrn_unit(unit);
    return std::string(reinterpret_cast<const char*>(rec.bytes + w.offset), w.size);
}

// A text unit's characters: the length byte read as rec_unpack reads it.
std::string text_value(int unit, const std::string& bytes)
{
    // A length byte beyond the field is cut to its capacity: 200 in a field of 30 places gives 30
    // characters, never bytes of the next field.
    const std::size_t capacity = rec_text_layout[static_cast<std::size_t>(unit)].capacity;
    const std::size_t len = std::min<std::size_t>(static_cast<std::uint8_t>(bytes[0]), capacity);
    return bytes.substr(1, len);
}

// Sets piece of unit in rec from the unit's bytes src.
void set_piece(UserRecord& rec, int unit, int piece, const std::string& src)
{
    // For a bit unit the other seven bits of the byte keep what rec holds: 0x05 with piece 1 taken
    // from a src of 0x02 becomes 0x07.
    const JrnUnit w = jrn_unit(unit);
    if (is_bits(unit)) {
        const auto bit = static_cast<std::uint8_t>(1u << piece);
        std::uint8_t& b = rec.bytes[w.offset];
        b = static_cast<std::uint8_t>((b & ~bit) | (static_cast<std::uint8_t>(src[0]) & bit));
        return;
    }
    // Any other unit is one piece and is copied whole, for a text including the length byte and
    // the places past its length.
    std::memcpy(rec.bytes + w.offset, src.data(), w.size);
}

// Whether another process with this id exists. The process's own id counts as not running, so an
// open change under that number is settled; settling must therefore come before this program
// begins a change of its own.
bool alive(std::uint32_t pid)
{
    if (pid == 0 || static_cast<pid_t>(pid) == getpid())
        return false;
    // Signal 0 sends nothing and merely tests for the process; EPERM means that it exists but
    // belongs to another user.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Where a user that stood at record rec after change `from` stands now:
// followed through every later pack (and every undo of a pack that put it
// back), its Name followed through the later changes to it.
struct Place {
    // When false, rec stays at the number the user had just before the pack that removed it; an
    // undo of that pack names the user by this number.
    bool present = true;
    std::uint32_t rec = 0;
    std::string name;
    std::string why;
};

// Relies on log.changes being in ascending order of id: each step starts from the place the step
// before it left.
Place follow(const JrnLog& log, std::uint32_t from, std::uint32_t rec, std::string name)
{
    Place p;
    p.rec = rec;
    p.name = std::move(name);
    std::uint32_t removed_by = 0;
    for (const JrnChange& c : log.changes) {
        // rec already stands for the state after change from, and a change that never reached the
        // files moved nobody.
        if (c.id <= from || c.status == JrnStatus::not_done)
            continue;
        if (!p.present) {
            // While the user is out of the file, nothing but an addition naming both the removing
            // pack and the old number brings it back; other changes to that number concern
            // somebody else.
            for (const JrnAdded& a : c.added)
                if (a.origin_id == removed_by && a.origin_rec == p.rec) {
                    p.present = true;
                    p.rec = a.rec;
                    break;
                }
            continue;
        }
        if (c.has_map && c.status == JrnStatus::done) {
            // The binary search needs kept in ascending order. With kept {0, 2, 3}, record 2 is
            // found at index 1 and becomes record 1, while the search for record 1 stops at 2 and
            // so shows it was removed.
            const auto it = std::lower_bound(c.kept.begin(), c.kept.end(), p.rec);
            if (it != c.kept.end() && *it == p.rec) {
                p.rec = static_cast<std::uint32_t>(it - c.kept.begin());
            } else {
                p.present = false;
                removed_by = c.id;
                p.why = "removed by the pack of change " + std::to_string(c.id);
            }
            continue;
        }
        // The name moves on only when the change touched the Name unit, so that a user renamed
        // since is still recognised by its present name.
        if (const JrnRecordChange* r = c.record(p.rec)) {
            for (const JrnUnitChange& u : r->units)
                if (u.unit == FLD_NAME)
                    p.name = r->name;
        }
    }
    return p;
}

bool read_now(std::uint32_t rec, UserRecord& out)
{
    // The limit is tested before the cast to 16 bits, which would turn 65,536 into record 0.
    return rec < USER_MAX_RECORDS && user_read_fresh(static_cast<std::uint16_t>(rec), out);
}

// Plans the undo of one record's change as a three-way comparison of old, new and present value. A
// user who is gone or whose place holds another name is reported in the plan and gets no write.
void plan_record(const JrnLog& log, const JrnChange& c, const JrnRecordChange& rc, JrnUndoPlan& plan)
{
    JrnUndoUser u;
    u.rec_then = rc.rec;
    u.name = rc.name;
    const Place p = follow(log, c.id, rc.rec, rc.name);
    UserRecord now{};
    if (!p.present || !read_now(p.rec, now)) {
        u.what = JrnUndoUser::What::gone;
        u.why = p.present ? "record " + std::to_string(p.rec) + " is no longer in the file" : p.why;
        plan.users.push_back(std::move(u));
        return;
    }
    u.rec_now = p.rec;
    // The number alone is not proof of the user, so the present Name must match the one followed
    // through the journal.
    if (jrn_user_name(now) != p.name) {
        u.what = JrnUndoUser::What::other_user;
        u.why = "record " + std::to_string(p.rec) + " holds '" + jrn_user_name(now) + "' now";
        plan.users.push_back(std::move(u));
        return;
    }
    // Starting from the present record keeps everything that later changes did to other fields.
    UserRecord out = now;
    for (const JrnUnitChange& uc : rc.units) {
        const std::string cur = unit_of(now, uc.unit);
        for (int piece = 0; piece < jrn_pieces(uc.unit); ++piece) {
            // A unit is journalled whole though perhaps one of its eight bits changed; the pieces
            // that did not change are passed over.
            if (jrn_piece_equal(uc.unit, piece, uc.before, uc.after))
                continue;
            JrnUndoField f;
            f.label = jrn_piece_label(uc.unit, piece);
            f.before = jrn_piece_value(uc.unit, piece, uc.before);
            f.after = jrn_piece_value(uc.unit, piece, uc.after);
            f.now = jrn_piece_value(uc.unit, piece, cur);
            // Say a number went from 10 to 20. If it is 20 now, 10 is put back; if it is 10,
            // nothing is left to do; if it is 30, a later change set it, and it stays and is
            // listed as kept.
            if (jrn_piece_equal(uc.unit, piece, cur, uc.after)) {
                set_piece(out, uc.unit, piece, uc.before);
            } else if (jrn_piece_equal(uc.unit, piece, cur, uc.before)) {
                continue; // as before the change already
            } else {
                f.kept = true;
            }
            u.fields.push_back(std::move(f));
        }
    }
    if (std::memcmp(out.bytes, now.bytes, USER_RECORD_SIZE) != 0) {
        u.what = JrnUndoUser::What::restored;
        // The present record goes along as the old image, which jrn_apply_undo needs to journal
        // the undo itself.
        plan.writes.push_back({p.rec, now, out});
    }
    plan.users.push_back(std::move(u));
}

// The undo of an addition leaves the record in place and marks it deleted, so no other user's
// record number shifts.
void plan_added(const JrnLog& log, const JrnChange& c, const JrnAdded& a, JrnUndoPlan& plan)
{
    JrnUndoUser u;
    u.rec_then = a.rec;
    u.name = jrn_user_name(a.user);
    const Place p = follow(log, c.id, a.rec, u.name);
    UserRecord now{};
    if (!p.present || !read_now(p.rec, now)) {
        u.what = JrnUndoUser::What::gone;
        u.why = p.present ? "record " + std::to_string(p.rec) + " is no longer in the file" : p.why;
    } else if (jrn_user_name(now) != p.name) {
        u.what = JrnUndoUser::What::other_user;
        u.rec_now = p.rec;
        u.why = "record " + std::to_string(p.rec) + " holds '" + jrn_user_name(now) + "' now";
    } else if ((now.attr() & ATTR_DELETED) != 0) {
        u.rec_now = p.rec;
        u.what = JrnUndoUser::What::unchanged;
        u.why = "already marked for deletion";
    } else {
        // Marked as Delete marks it; the next pack takes it out.
        u.rec_now = p.rec;
        u.what = JrnUndoUser::What::marked_deleted;
        UserRecord out = now;
        // The no-kill bit is cleared along with setting the deleted bit, and the security level
        // and credit below go to 0.
        out.attr() = static_cast<std::uint8_t>((out.attr() | ATTR_DELETED) & ~ATTR_NO_KILL);
        // Numbers are counted from FLD_CREDIT, hence the subtraction here and the plain 0 for
        // credit on the next line.
        out.set_number(FLD_SEC_LEVEL - FLD_CREDIT, 0);
        out.set_number(0, 0);
        plan.writes.push_back({p.rec, now, out});
    }
    plan.users.push_back(std::move(u));
}

// Plans to append the users a pack removed; they do not return to their old numbers, which the
// pack gave to others or cut off. count is the number of records now, and so the first free
// number.
void plan_removed(const JrnLog& log, const JrnChange& c, std::uint64_t count, JrnUndoPlan& plan)
{
    // Users an earlier undo of this pack put back stay where they are.
    std::map<std::uint32_t, std::uint32_t> back;
    for (const JrnChange& later : log.changes)
        if (later.id > c.id && later.status != JrnStatus::not_done)
            for (const JrnAdded& a : later.added)
                if (a.origin_id == c.id)
                    back[a.origin_rec] = a.rec;
    // Advances only for users really put back: with 100 records and three removed users, the
    // second of them already back, the other two get 100 and 101.
    std::uint64_t at = count;
    for (const JrnRemoved& r : c.removed) {
        JrnUndoUser u;
        u.rec_then = r.rec;
        u.name = jrn_user_name(r.user);
        if (const auto it = back.find(r.rec); it != back.end()) {
            u.what = JrnUndoUser::What::already_back;
            u.rec_now = it->second;
        } else if (at >= USER_MAX_RECORDS) {
            u.what = JrnUndoUser::What::gone;
            u.why = "the user file is full";
        } else {
            u.what = JrnUndoUser::What::put_back;
            u.rec_now = static_cast<std::uint32_t>(at++);
            JrnAdded a;
            a.rec = u.rec_now;
            a.user = r.user;
            a.has_lastread = r.has_lastread;
            a.lastread = r.lastread;
            // The pack's id and the old number let follow find the user again, and let a second
            // undo of the same pack see that it is back.
            a.origin_id = c.id;
            a.origin_rec = r.rec;
            plan.appends.push_back(a);
        }
        plan.users.push_back(std::move(u));
    }
}

bool write_lastread(PlatFile& lr, std::uint32_t rec, const std::uint8_t* bytes)
{
    return lr.seek(static_cast<off_t>(rec) * static_cast<off_t>(LASTREAD_RECORD_SIZE), SEEK_SET)
        && lr.write(bytes, LASTREAD_RECORD_SIZE);
}

// Cuts the files back to first user records (and as many last-read
// records), taking back what an append cut short left.
bool cut_back(std::uint32_t first, bool lastread)
{
    // The cache is forgotten after the cut, as it could still hold records past the new end.
    bool ok = user_file.truncate(static_cast<off_t>(first) * static_cast<off_t>(USER_RECORD_SIZE));
    user_forget_cache();
    if (lastread && plat_file_exists(LASTREAD_BBS)) {
        PlatFile lr;
        const off_t end = static_cast<off_t>(first) * static_cast<off_t>(LASTREAD_RECORD_SIZE);
        // A last-read file already short enough is left alone, since truncate could lengthen it.
        // ok stands last so that this file is cut even when cutting the user file failed.
        ok = lr.open(LASTREAD_BBS, PlatOpen::update) && (lr.size() <= end || lr.truncate(end)) && ok;
    }
    return ok;
}

// Settles one change without an end.
void settle(const JrnChange& c, bool lastread)
{
    // Adopting the id makes this writer add an end to the change already in the journal instead of
    // beginning a new one.
    JrnEntry end(c.kind, c.command);
    end.adopt(c.id);
    if (c.has_map) {
        // A pack: its commit and renames are all or nothing (the start's
        // recovery finishes them): the file's count says which.
        const std::uint64_t count = user_record_count();
        // With 100 records before and 97 after, a file of 97 means the pack went through and one
        // of 100 that it did not. When both counts are equal the file cannot tell, and a pack that
        // removed nobody counts as done.
        if (count == c.new_count && c.new_count != c.old_count)
            end.done();
        else if (count == c.old_count && c.new_count != c.old_count)
            end.not_done("cut short before its commit: nothing changed");
        else if (c.removed.empty())
            end.done();
        return;
    }
    // Records changed in place: those the change reached get their old
    // bytes again.
    bool wrote = false;
    // No program is left to finish the change, so the pieces that hold the new value get the old
    // one and the rest stay. Settling again after another crash is harmless: the old values no
    // longer match the new ones.
    for (const JrnRecordChange& rc : c.records) {
        UserRecord now{};
        if (!read_now(rc.rec, now))
            continue;
        UserRecord out = now;
        for (const JrnUnitChange& uc : rc.units) {
            const std::string cur = unit_of(now, uc.unit);
            for (int piece = 0; piece < jrn_pieces(uc.unit); ++piece)
                if (jrn_piece_equal(uc.unit, piece, cur, uc.after))
                    set_piece(out, uc.unit, piece, uc.before);
        }
        if (std::memcmp(out.bytes, now.bytes, USER_RECORD_SIZE) != 0) {
            user_write_block(static_cast<std::uint16_t>(rc.rec), &out, 1);
            wrote = true;
        }
    }
    // The old bytes are synced ahead of the end, because an end that reached the disk first would
    // hide a change still partly in the files.
    if (wrote)
        user_file.sync();
    if (c.added.empty()) {
        end.not_done(
            wrote ? "cut short: taken back out of the files" : "cut short before it reached the files");
        return;
    }
    // Users appended: wholly there, or cut off again.
    std::uint32_t first = c.added.front().rec;
    bool all = true;
    PlatFile lr;
    const bool lr_open = lastread && lr.open(LASTREAD_BBS, PlatOpen::read);
    for (const JrnAdded& a : c.added) {
        // Stands before the comparisons, as first must cover every added user even once all has
        // turned false.
        first = std::min(first, a.rec);
        UserRecord now{};
        all = all && read_now(a.rec, now) && std::memcmp(now.bytes, a.user.bytes, USER_RECORD_SIZE) == 0;
        if (all && a.has_lastread && lastread) {
            std::uint8_t reads[LASTREAD_RECORD_SIZE];
            all = lr_open
                && lr.seek(static_cast<off_t>(a.rec) * static_cast<off_t>(LASTREAD_RECORD_SIZE), SEEK_SET)
                && lr.read(reads, sizeof reads) == sizeof reads
                && std::memcmp(reads, a.lastread.data(), sizeof reads) == 0;
        }
    }
    // Closed here because cut_back opens the same file again for update.
    lr.close();
    // Whole appends are not enough: if changed records were just taken back, the change can no
    // longer count as done.
    if (all && !wrote) {
        end.done();
        return;
    }
    // The highest number the change added. With appends 100 to 102, a count of 103 means that
    // nothing follows them; 104 means that somebody else's record does.
    std::uint32_t last = 0;
    for (const JrnAdded& a : c.added)
        last = std::max(last, a.rec);
    // Only the change's own appends are cut off: nothing after them.
    if (user_record_count() <= std::uint64_t{last} + 1 && c.kind != JrnKind::add && c.kind != JrnKind::adm_add
        && c.kind != JrnKind::import)
        cut_back(first, lastread);
    end.not_done("cut short: taken back out of the files");
}

} // namespace

int jrn_pieces(int unit) { return is_bits(unit) ? 8 : 1; }

// No name is needed where only the place is asked. On false, now holds the last number the user
// had, not a record to read.
bool jrn_place_now(const JrnLog& log, std::uint32_t id, std::uint32_t rec, std::uint32_t& now)
{
    const Place p = follow(log, id, rec, std::string());
    now = p.rec;
    return p.present;
}

// piece must be below jrn_pieces(unit); it picks the bit in bit units and is ignored in the
// others.
std::string jrn_piece_label(int unit, int piece)
{
    if (unit < REC_TEXT_FIELDS)
        return FieldLabels[static_cast<std::size_t>(unit)];
    if (unit == JRN_UNIT_ATTR)
        return piece < REC_YESNO_FIELDS ? FieldLabels[static_cast<std::size_t>(FLD_DELETED + piece)]
                                        : "AttrBit7";
    // Eight labels for each flag byte in a row: the second flag byte's piece 2 is FLD_FLAG_A1 +
    // 10.
    if (unit < JRN_UNIT_NUMBERS)
        return FieldLabels[static_cast<std::size_t>(FLD_FLAG_A1 + 8 * (unit - JRN_UNIT_FLAGS) + piece)];
    if (unit < JRN_UNIT_RESERVED)
        return FieldLabels[static_cast<std::size_t>(FLD_CREDIT + unit - JRN_UNIT_NUMBERS)];
    return "Bytes150-157";
}

std::string jrn_piece_value(int unit, int piece, const std::string& bytes)
{
    if (unit < REC_TEXT_FIELDS)
        return text_value(unit, bytes);
    if (is_bits(unit)) {
        const bool set = (static_cast<std::uint8_t>(bytes[0]) >> piece & 1) != 0;
        if (unit == JRN_UNIT_ATTR && piece < REC_YESNO_FIELDS)
            return set ? "Y" : "N";
        return set ? "1" : "0";
    }
    // Numbers are stored low byte first: 2C 01 is 300.
    if (unit < JRN_UNIT_RESERVED)
        return std::to_string(static_cast<unsigned>(
            static_cast<std::uint8_t>(bytes[0]) | static_cast<std::uint8_t>(bytes[1]) << 8));
    std::string hex;
    char two[3];
    for (char b : bytes) {
        // The cast to an unsigned byte keeps a char of FF from being sign-extended to FFFFFFFF,
        // which would not fit in two digits.
        std::snprintf(two, sizeof two, "%02X", static_cast<unsigned>(static_cast<std::uint8_t>(b)));
        hex += two;
    }
    return hex;
}

// Equal as the user would see it: texts are compared up to their length, so leftover bytes behind
// a shorter text make no difference.
bool jrn_piece_equal(int unit, int piece, const std::string& a, const std::string& b)
{
    if (unit < REC_TEXT_FIELDS)
        return text_value(unit, a) == text_value(unit, b);
    if (is_bits(unit))
        return ((static_cast<std::uint8_t>(a[0]) ^ static_cast<std::uint8_t>(b[0])) >> piece & 1) == 0;
    return a == b;
}

std::size_t JrnUndoPlan::kept_fields() const
{
    std::size_t n = 0;
    for (const JrnUndoUser& u : users)
        for (const JrnUndoField& f : u.fields)
            n += f.kept ? 1 : 0;
    return n;
}

// Builds the plan from the files as they are now. possible says that the change may be undone, not
// that anything is left to write: writes and appends can both be empty.
JrnUndoPlan jrn_plan_undo(const JrnLog& log, std::uint32_t id)
{
    JrnUndoPlan plan;
    // Checked before anything else: a pack lost in the damage would leave follow pointing at the
    // wrong records.
    if (log.damaged) {
        plan.why = "ZOLT.JNL is damaged at byte " + std::to_string(log.damage_at)
            + ": no change is taken back from it ('zoltadm check' reports it)";
        return plan;
    }
    const JrnChange* c = log.find(id);
    if (c == nullptr) {
        plan.why = id < log.first_id && id > 0
            ? "change " + std::to_string(id) + " was dropped from ZOLT.JNL by its size limit"
            : "no change " + std::to_string(id) + " in ZOLT.JNL";
        return plan;
    }
    if (c->status == JrnStatus::not_done) {
        plan.why = "change " + std::to_string(id) + " never reached the files"
            + (c->note.empty() ? std::string() : ": " + c->note);
        return plan;
    }
    if (c->status == JrnStatus::open) {
        plan.why = "change " + std::to_string(id) + " has not ended (its program is still at it)";
        return plan;
    }
    plan.possible = true;
    // A record can be journalled without any differing unit (JrnEntry::record with always set);
    // there is nothing to take back in it.
    for (const JrnRecordChange& rc : c->records)
        if (!rc.units.empty())
            plan_record(log, *c, rc, plan);
    for (const JrnAdded& a : c->added)
        plan_added(log, *c, a, plan);
    if (!c->removed.empty())
        plan_removed(log, *c, std::min<std::uint64_t>(user_record_count(), USER_MAX_RECORDS), plan);
    return plan;
}

// Writes whole records from the plan, so the files must not change between planning and this call,
// or the later change would be overwritten. On false the undo may be partly in the files, and no
// end is given here.
bool jrn_apply_undo(const JrnUndoPlan& plan, JrnEntry& entry, bool lastread, std::string& why)
{
    for (const JrnUndoPlan::Write& w : plan.writes)
        entry.record(w.rec, w.before, w.after);
    for (const JrnAdded& a : plan.appends)
        entry.added(a.rec, a.user, lastread && a.has_lastread ? a.lastread.data() : nullptr, a.origin_id,
            a.origin_rec);
    // Must come before the first write to the files: without the journalled old bytes a crash
    // halfway could not be taken back.
    if (!entry.write_ahead()) {
        why = "ZOLT.JNL: cannot be written: nothing was changed";
        return false;
    }
    for (const JrnUndoPlan::Write& w : plan.writes)
        if (user_write_block(static_cast<std::uint16_t>(w.rec), &w.after, 1) != 0) {
            why = "USERS.BBS: cannot be written at record " + std::to_string(w.rec);
            return false;
        }
    PlatFile lr;
    const bool keep_lr = lastread && !plan.appends.empty();
    if (keep_lr && !lr.open(LASTREAD_BBS, PlatOpen::update)) {
        why = "LASTREAD.BBS: cannot be opened";
        return false;
    }
    // A put-back user without a last-read record gets one of zeros, so that stale or missing bytes
    // do not stand at its number.
    static const std::uint8_t zero[LASTREAD_RECORD_SIZE] = {};
    for (const JrnAdded& a : plan.appends) {
        if (user_write_image(static_cast<std::uint16_t>(a.rec), a.user) != 0) {
            why = "USERS.BBS: cannot be written at record " + std::to_string(a.rec);
            return false;
        }
        if (keep_lr && !write_lastread(lr, a.rec, a.has_lastread ? a.lastread.data() : zero)) {
            why = "LASTREAD.BBS: cannot be written at record " + std::to_string(a.rec);
            return false;
        }
    }
    // Both files must be on the disk before the end is written; an end that says done keeps
    // jrn_settle from looking at the change again.
    if (!user_file.sync() || (keep_lr && !lr.sync())) {
        why = "USERS.BBS: cannot be written to the disk";
        return false;
    }
    entry.done();
    return true;
}

// Needs the whole-file locks held by the caller. Returns the number of changes it worked on; 0
// also stands for a journal that is off, absent, unreadable or damaged.
int jrn_settle(bool lastread)
{
    if (!jrn_enabled() || !plat_file_exists(JRN_FILE))
        return 0;
    // A first look at the beginnings and ends alone: most of the time every
    // change has its end, and the records need not be read.
    JrnLog log;
    if (!jrn_read(log, true) || log.damaged)
        return 0;
    // An open change whose program still runs is work in progress, not a leftover, and is left
    // alone.
    const auto open = [](const JrnChange& c) { return c.status == JrnStatus::open && !alive(c.pid); };
    if (std::none_of(log.changes.begin(), log.changes.end(), open))
        return 0;
    // The first reading passed over the records and users, which settle needs, so the journal is
    // read again in full.
    if (!jrn_read(log) || log.damaged)
        return 0;
    int settled = 0;
    // log is a copy in memory, so the ends that settle appends to the journal do not disturb this
    // loop.
    for (const JrnChange& c : log.changes) {
        if (c.status != JrnStatus::open || alive(c.pid))
            continue;
        settle(c, lastread);
        ++settled;
    }
    return settled;
}

// For callers without the locks: when they cannot be taken, it returns 0 and the open changes wait
// for a later call.
int jrn_settle_if_free()
{
    if (!jrn_enabled() || !plat_file_exists(JRN_FILE))
        return 0;
    // The last-read file takes part only if the flag is set and the file exists; the same answer
    // decides what is locked and what is settled.
    const bool lastread = user_read_lastread_flag() == LastReadFlag::set && plat_file_exists(LASTREAD_BBS);
    // Declared outside the test so that the lock lives until jrn_settle has finished.
    FileLock lock;
    if (!lock_whole_files(lock, lastread).taken())
        return 0;
    return jrn_settle(lastread);
}
