// The journal of an Add under way. Add writes two files, the user records to
// USERS.BBS and the new users' last-read records to LASTREAD.BBS; a program
// killed between the two, or in the middle of either, would leave them out
// of step or with a torn record at the end. So before the first byte of
// either is written, what each file looked like is made durable in a
// journal beside them, with what identifies the records the Add appends,
// and the journal goes only when both writes are on the disk. One journal
// covers a run of any number of users (an import writes all its rows under
// one), so that the run is in both files whole or not at all.
//
// A start that finds a journal takes the Add back, but only what it can
// prove is the Add's own: past the old end of USERS.BBS nothing but the
// records the journal names (each by its sum), the last perhaps torn; in
// LASTREAD.BBS nothing but the zeroed records the Add writes. A board that
// appended a user after the program died left a record the journal does
// not name: then nothing is touched, the journal stays, and the start says
// which file does not fit.
#pragma once

#include "core/bbsfiles.h"
#include "core/record.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* ADD_JOURNAL = "ZOLTADD.$$$";
// The journal is written under this name and renamed into place, so that a
// journal is either whole or not there.
inline constexpr const char* ADD_JOURNAL_NEW = "ZOLTADD.new";

struct AddJournal {
    std::uint64_t users_size = 0; // USERS.BBS's whole records before the Add, in bytes
    // The PackSum of each user record the Add appends, in order (their
    // count is the run's length). A journal of the first form names none.
    std::vector<std::uint64_t> sums;
    bool lastread = false; // the Add writes last-read records
    std::uint64_t lastread_size = 0; // LASTREAD.BBS's length before the Add
    std::uint64_t record_at = 0; // where the first new user's last-read record goes
    // What LASTREAD.BBS held where the new last-read records go (a file
    // longer than the user file): the bytes from record_at to the old end
    // or the run's end, whichever comes first, put back at a take-back.
    std::vector<std::uint8_t> old_bytes;
    // Read from a journal of the first form (one user, no sum of its
    // record): acted on only where USERS.BBS holds nothing past its old end.
    bool first_form = false;

    std::uint64_t count() const { return sums.size(); }
};

// The PackSum of one user record, as the journal notes it.
std::uint64_t add_record_sum(const UserRecord& rec);

// Writes the journal durably (beside, synced, renamed in, the directory
// synced). False when it could not be: the Add must then write nothing.
bool add_journal_write(const AddJournal& journal);
// Removes the journal once the Add is complete or taken back, and syncs the
// directory, so that no power loss brings it back. False when it could not
// be removed (errno says why): it is then emptied, so that no start takes a
// complete Add back, and the caller says that it stands.
bool add_journal_remove();

enum class AddRecovery {
    none, // no journal: no Add was cut short
    taken_back, // an Add cut short was taken out of both files
    // A journal that is damaged, or files that hold what the Add did not
    // write (a user a board appended since): nothing touched.
    left_alone,
    // Another program holds a lock on USERS.BBS: the journal may be another
    // ZOLT's, whose Add is under way. Nothing touched, nothing said.
    busy,
    // A file could not be looked at, read or written: the journal stays
    // and the files are as they were, or taken back in part (taking back
    // again finishes it).
    failed,
};
// What the start does before USERS.BBS is opened, under a write lock on the
// whole of USERS.BBS (an Add holds a lock on the file's end while its
// journal stands). Never ends the program. For left_alone and failed, *why
// (when given) names the file and says what is wrong with it.
AddRecovery add_journal_recover(std::string* why = nullptr);

// What the start says for each outcome.
inline constexpr const char* ADD_TAKEN_BACK_TEXT = "An Add that was cut short has been taken back:";
inline constexpr const char* ADD_TAKEN_BACK_TEXT2 = "USERS.BBS and LASTREAD.BBS are as they were before it.";
inline constexpr const char* ADD_LEFT_ALONE_TEXT = "ZOLTADD.$$$ does not fit USERS.BBS and LASTREAD.BBS:";
inline constexpr const char* ADD_LEFT_ALONE_TEXT2 = "nothing was changed. Check the files, then remove it.";
