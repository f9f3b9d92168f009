// A new user as Add makes one: the WorkRecord all empty (and the record's
// image zero), each value given put into its field as the editor takes it,
// then appended by the core's Add (user_append: with its LASTREAD.BBS
// record, through the Add journal). add and import share it.
#pragma once

#include "adm/adm.h"
#include "core/userfile.h"

#include <cstdint>
#include <string>
#include <vector>

// The new user's record in the WorkRecord; false, with why naming the field
// and the reason, when the editor would refuse a value or no Name is given.
bool adm_new_user(const std::vector<AdmAssignment>& values, std::string& why);

// Appends the WorkRecord at the end of the file as it is under Add's locks
// (taken through take; refused is the try take last refused, for the
// message), or fails naming the file and the reason. The new user's number.
// When another program renames a new USERS.BBS or LASTREAD.BBS over the one
// written, the user is taken back out of the old files (user_append) and,
// with follow, added again to the new ones (ADM_REPLACEMENTS times at most,
// each said on standard error); without it the Add fails. With image, that
// record is appended as it is (a restore) instead of the WorkRecord.
std::uint16_t adm_append_user(
    const AddLockTaker& take, const LockTry* refused, bool follow, const UserRecord* image = nullptr);
// Appends the images as one Add (user_append_records: one journal, both
// files whole or as they were), or fails naming the file and the reason; a
// file renamed in under the run fails it with the run taken back out. none
// ends the message of a failure that added nothing. The first new user's
// number.
std::uint16_t adm_append_users(
    const std::vector<UserRecord>& images, const AddLockTaker& take, const std::string& none);

// The failure of an Add whose users are in both files but whose journal
// could not be removed: the journal named with the reason, and the records.
std::string adm_journal_stands_text(const std::string& reason, std::uint16_t first, std::size_t count);
