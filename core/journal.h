// The change journal ZOLT.JNL: every change ZOLT or zoltadm makes to
// USERS.BBS or LASTREAD.BBS, written ahead of it.
//
// A change is written as frames appended to the journal: a beginning (the
// change's id, the time, the program and its process id, the login name and
// the command in words), the records it changes (for each its number, the
// user's Name and the old and new bytes of every stored field that changed),
// the users a change adds (Add, import, the undo of a pack: whole, with
// their last-read records), the users a pack removes (whole, both records)
// with the map from old record numbers to new ones, and an end that says
// whether the change reached the files. Each frame carries a CRC-32 and its
// own length at its end, so the last frame is found from the end of the
// file and a frame torn by a crash is seen as such and ignored.
//
// The writer syncs what it appended before the change reaches the files
// (JrnEntry::write_ahead) and writes the end without a sync: a change whose
// end is missing is settled by the next program that holds the whole-file
// locks (core/jrnundo.h, jrn_settle): taken back out of the files, or found
// wholly in them.
//
// The journal keeps to JRN_LIMIT bytes: when an end takes it past that, the
// oldest changes are dropped (the file rewritten beside and renamed in) down
// to half of it; the newest change always stays, however large.
//
// The format (little-endian), frame by frame:
//   "ZJ", type (1 byte), 0, payload length (4), change id (4), payload,
//   CRC-32 of all before (4), the highest id given so far (4), the frame's
//   whole length (4: 24 + payload length).
// Payloads: see journal.cpp (jrn_parse), and zoltadm(1).
#pragma once

#include "core/bbsfiles.h"
#include "core/record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* JRN_FILE = "ZOLT.JNL";
// The journal's copy while its oldest changes are dropped.
inline constexpr const char* JRN_FILE_NEW = "ZOLTJNL.NEW";

// The size the journal keeps to: 16 MB. A group update of every one of
// 65,535 records changing one number takes about 2 MB; a pack keeps 558
// bytes of every user it removes.
constexpr std::uint64_t JRN_LIMIT = 16u * 1024u * 1024u;

// What made a change.
enum class JrnKind : std::uint8_t {
    edit = 1, // an edit's save
    mark_deleted = 2, // ZOLT's Delete
    add = 3, // ZOLT's Add
    group_delete = 4,
    group_update = 5,
    pack = 6,
    import = 7,
    set = 8,
    adm_delete = 9,
    undelete = 10,
    repair = 11, // check --repair
    undo = 12,
    adm_add = 13,
};
const char* jrn_kind_name(JrnKind kind);

// A Name as the journal keeps and compares it: without the blanks before
// and after it (code page 437).
std::string jrn_trimmed(const std::string& text);
// The record's Name as rec_unpack reads it, trimmed.
std::string jrn_user_name(const UserRecord& rec);

// The stored units of a record the journal keeps old and new bytes of: the
// seven texts (length byte and every character place), the attribute byte
// (bit 7 with the named bits), the four flag bytes, the thirteen numbers and
// bytes 150 to 157.
constexpr int JRN_UNITS = REC_TEXT_FIELDS + 1 + REC_FLAG_BYTES + REC_NUMBER_FIELDS + 1;
constexpr int JRN_UNIT_ATTR = REC_TEXT_FIELDS;
constexpr int JRN_UNIT_FLAGS = JRN_UNIT_ATTR + 1;
constexpr int JRN_UNIT_NUMBERS = JRN_UNIT_FLAGS + REC_FLAG_BYTES;
constexpr int JRN_UNIT_RESERVED = JRN_UNIT_NUMBERS + REC_NUMBER_FIELDS;
struct JrnUnit {
    std::size_t offset;
    std::size_t size;
};
JrnUnit jrn_unit(int unit);

// One unit's change.
struct JrnUnitChange {
    std::uint8_t unit = 0;
    std::string before; // the unit's bytes
    std::string after;
};
// One record's change.
struct JrnRecordChange {
    std::uint32_t rec = 0;
    std::string name; // the user's Name after the change, trimmed (code page 437)
    std::vector<JrnUnitChange> units;
};
// A user a change added at the end of the files.
struct JrnAdded {
    std::uint32_t rec = 0;
    UserRecord user{};
    bool has_lastread = false;
    std::array<std::uint8_t, LASTREAD_RECORD_SIZE> lastread{};
    // The undo of a pack puts its users back: the pack and the number the
    // user had before it; 0 for a new user.
    std::uint32_t origin_id = 0;
    std::uint32_t origin_rec = 0;
};
// A user a pack removed.
struct JrnRemoved {
    std::uint32_t rec = 0;
    UserRecord user{};
    bool has_lastread = false;
    std::array<std::uint8_t, LASTREAD_RECORD_SIZE> lastread{};
};

// How a change ended.
enum class JrnStatus : std::uint8_t {
    open = 0, // no end: the program was cut short, or is still at it
    done = 1, // the change is in the files
    not_done = 2, // the change did not reach the files (or was taken back out)
};

struct JrnChange {
    std::uint32_t id = 0;
    std::int64_t time = 0; // seconds since 1970
    std::uint32_t pid = 0;
    JrnKind kind = JrnKind::edit;
    std::string program;
    std::string login;
    std::string command;
    std::vector<JrnRecordChange> records; // one per record, the last frame's word for it
    std::vector<JrnAdded> added;
    std::vector<JrnRemoved> removed;
    bool has_map = false;
    std::uint32_t old_count = 0; // a pack's records before and after
    std::uint32_t new_count = 0;
    std::vector<std::uint32_t> kept; // kept[new number] = old number
    JrnStatus status = JrnStatus::open;
    std::string note; // what the end says
    bool has_begin = false;
    std::uint64_t begin_at = 0; // where its beginning stands in the journal
    // The count of records the change touched: changed, added and removed.
    std::size_t record_count() const { return records.size() + added.size() + removed.size(); }
    // The change's record of user n (nullptr when it has none).
    const JrnRecordChange* record(std::uint32_t n) const;
};

struct JrnLog {
    bool exists = false;
    std::uint64_t size = 0;
    std::uint32_t first_id = 1; // the ids below it were dropped by the limit
    std::uint32_t high_id = 0; // the highest id given
    bool torn = false; // the last frame was torn (a crash while it was written): ignored
    bool damaged = false; // a frame before the end is damaged
    std::uint64_t damage_at = 0; // where the first damage begins
    std::uint64_t good_end = 0; // the end of the last whole frame
    std::vector<JrnChange> changes; // by id, ascending; only those with their beginning
    const JrnChange* find(std::uint32_t id) const;
};

// Reads the journal's bytes (the fuzz target's entry). Never fails: what
// cannot be read is damage.
// With heads_only the records, users and maps are passed over (their
// frames' checksums still checked): what the settling needs to find the
// changes without an end, at a fraction of the cost.
JrnLog jrn_parse(const std::uint8_t* data, std::size_t size, bool heads_only = false);
// Reads ZOLT.JNL; false when it exists and cannot be read.
bool jrn_read(JrnLog& out, bool heads_only = false);

// Who makes the changes: "zolt" or "zoltadm", set once at the start.
void jrn_set_program(const char* program);

// The writer of one change.
class JrnEntry {
public:
    JrnEntry(JrnKind kind, std::string command);
    ~JrnEntry();
    JrnEntry(const JrnEntry&) = delete;
    JrnEntry& operator=(const JrnEntry&) = delete;

    // Record n goes from before to after: the units that differ are kept
    // (nothing when none do). A later word for the same record in the same
    // change takes the place of an earlier one.
    // always: said even when nothing differs (a record the write leaves
    // out after all).
    void record(std::uint32_t n, const UserRecord& before, const UserRecord& after, bool always = false);
    // A user added as record n, with its last-read record (nullptr: none).
    void added(std::uint32_t n, const UserRecord& user, const std::uint8_t* lastread,
        std::uint32_t origin_id = 0, std::uint32_t origin_rec = 0);
    // A pack: a user removed, a user kept (in order, so the new numbers
    // follow), the counts; clear_pack forgets them (the pack begins again).
    void removed(std::uint32_t n, const UserRecord& user, const std::uint8_t* lastread);
    void kept(std::uint32_t old_n);
    void pack_counts(std::uint32_t old_count, std::uint32_t new_count);
    void clear_pack();

    // Appends what was given since the last call and syncs the journal: the
    // change may reach the files once it answers true. False when the
    // journal could not be written: the change must not be made.
    bool write_ahead();
    // The end: the change is in the files. Written without a sync.
    void done();
    // The end: nothing of the change reached the files; why is said.
    void not_done(const std::string& why);

    // Takes up a change already in the journal, to write its end.
    void adopt(std::uint32_t id)
    {
        id_ = id;
        written_begin_ = true;
    }

    std::uint32_t id() const { return id_; }
    // Whether a frame of it is in the journal.
    bool written() const { return id_ != 0; }
    // Whether something is given but not yet written ahead.
    bool pending() const { return buffered_ > 0 || added_count_ > 0 || removed_count_ > 0 || has_counts_; }

private:
    bool append(const std::string& frames);
    void end(JrnStatus status, const std::string& why);

    JrnKind kind_;
    std::string command_;
    std::uint32_t id_ = 0;
    bool ended_ = false;
    bool written_begin_ = false;
    std::string buffer_; // record and added frames' payload items, not yet written
    std::uint32_t buffered_ = 0; // records in buffer_
    std::string added_; // added items
    std::uint32_t added_count_ = 0;
    std::string pack_; // the pack's removed users
    std::uint32_t removed_count_ = 0;
    std::vector<std::uint32_t> kept_;
    std::uint32_t old_count_ = 0;
    std::uint32_t new_count_ = 0;
    bool has_counts_ = false;
};

// What a change that could not be written ahead says: it is not made.
inline constexpr const char* JRN_UNWRITABLE_TEXT = "The change journal ZOLT.JNL cannot be written.";

// The change the core's Add (user_append) adds its users to: an import's,
// whose users are one change. nullptr (the default): each Add is a change
// of its own.
void jrn_use_for_adds(JrnEntry* entry);
JrnEntry* jrn_adds_entry();
// The id of the last change this program ended as done; 0 when none.
std::uint32_t jrn_last_done();

// The words of the last line a change leaves the operator:
// "Change 42. To take it back: zoltadm undo 42".
std::string jrn_way_back(std::uint32_t id);

// Test and benchmark seams: the limit (JRN_LIMIT unless set), and the
// journal off altogether (a benchmark's time without it).
void jrn_set_limit(std::uint64_t bytes);
void jrn_set_enabled(bool on);
bool jrn_enabled();
// The journal's state as at a program start: for tests.
void jrn_reset();
// CRC-32 (the polynomial of zip and PNG) of n bytes, going on from crc.
std::uint32_t jrn_crc32(std::uint32_t crc, const void* data, std::size_t n);
