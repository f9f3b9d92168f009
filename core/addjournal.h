// The journal of an Add under way. Add writes two files, the user record to
// USERS.BBS and the new user's last-read record to LASTREAD.BBS; a program
// killed between the two, or in the middle of either, would leave them out
// of step or with a torn record at the end. So before the first byte of
// either is written, what each file looked like is made durable in a
// journal beside them, and the journal goes only when both writes are on
// the disk. A start that finds a journal takes the Add back: both files go
// back to what the journal says, if what they hold now can only have come
// from that Add; anything else is left as it is, and the start says so.
#pragma once

#include "core/bbsfiles.h"

#include <cstdint>

inline constexpr const char* ADD_JOURNAL = "ZOLTADD.$$$";
// The journal is written under this name and renamed into place, so that a
// journal is either whole or not there.
inline constexpr const char* ADD_JOURNAL_NEW = "ZOLTADD.new";

struct AddJournal {
    std::uint64_t users_size = 0; // USERS.BBS's whole records before the Add, in bytes
    bool lastread = false; // the Add writes a last-read record
    std::uint64_t lastread_size = 0; // LASTREAD.BBS's length before the Add
    std::uint64_t record_at = 0; // where the new user's last-read record goes
    // The record stood inside the file already (a LASTREAD.BBS longer than
    // the user file): it is overwritten, and put back from old_record.
    bool replaced = false;
    std::uint8_t old_record[LASTREAD_RECORD_SIZE] = {};
};

// Writes the journal durably (beside, synced, renamed in, the directory
// synced). False when it could not be: the Add must then write nothing.
bool add_journal_write(const AddJournal& journal);
// Removes the journal once the Add is complete or taken back, and syncs the
// directory, so that no power loss brings it back; one that cannot be
// removed is emptied, so that no start takes a complete Add back.
void add_journal_remove();

enum class AddRecovery {
    none, // no journal: no Add was cut short
    taken_back, // an Add cut short was taken out of both files
    left_alone, // a journal that is damaged or does not fit the files: nothing touched
    // Another program holds a lock on USERS.BBS: the journal may be another
    // ZOLT's, whose Add is under way. Nothing touched, nothing said.
    busy,
};
// What the start does before USERS.BBS is opened, under a write lock on the
// whole of USERS.BBS (an Add holds a lock on the file's end while its
// journal stands). Never ends the program.
AddRecovery add_journal_recover();

// What the start says for each outcome.
inline constexpr const char* ADD_TAKEN_BACK_TEXT = "An Add that was cut short has been taken back:";
inline constexpr const char* ADD_TAKEN_BACK_TEXT2 = "USERS.BBS and LASTREAD.BBS are as they were before it.";
inline constexpr const char* ADD_LEFT_ALONE_TEXT = "ZOLTADD.$$$ does not fit USERS.BBS and LASTREAD.BBS:";
inline constexpr const char* ADD_LEFT_ALONE_TEXT2 = "nothing was changed. Check the files, then remove it.";
