/*
 * Builds a new user in the shared WorkRecord and appends it, or ready record images, through the
 * core's Add, ending the command with a message when the Add does not fully succeed. For a
 * typed-in user adm_new_user has to fill the WorkRecord before adm_append_user runs; a restore
 * passes its image instead. Both append routines hand their AddResult to fail_unless_added, so a
 * record number is returned only after the result was checked there.
 */
#include "adm/newuser.h"

#include "adm/lockwait.h"
#include "adm/shown.h"
#include "core/addjournal.h"
#include "core/userfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool adm_new_user(const std::vector<AdmAssignment>& values, std::string& why)
{
    // Both buffers are global and may still hold an earlier user, so they are cleared first; a
    // field not given then stays zero.
    std::memset(&work_rec, 0, sizeof work_rec);
    std::memset(&user_rec, 0, sizeof user_rec);
    bool named = false;
    for (const AdmAssignment& a : values) {
        char value[CRIT_VALUE_SIZE];
        std::string problem;
        if (!adm_editor_value(a.field, a.value, value, problem)) {
            why = std::string(FieldLabels[static_cast<std::size_t>(a.field)]) + " '" + adm_shown(a.value)
                + "': " + problem;
            return false;
        }
        // Values go in one by one, so a refusal further on leaves the earlier ones in the buffers;
        // after false these must not be appended.
        rec_set_field(a.field, value);
        named = named || a.field == FLD_NAME;
    }
    if (!named) {
        why = "a new user needs a Name";
        return false;
    }
    return true;
}

namespace {

// Returns when the users are in both files; fails naming the file and the
// reason for anything else; none is what the message ends in when nothing
// was added ("nothing was added").
void fail_unless_added(
    AddResult r, const LockTry* refused, std::uint16_t first, std::size_t count, const std::string& none)
{
    switch (r) {
    case AddResult::added:
        return;
    // Unlike the cases below, the users are in both files here, so the message gives their record
    // numbers and leaves out none.
    case AddResult::added_journal_stands:
        adm_fail(adm_journal_stands_text(std::strerror(errno), first, count));
    case AddResult::replaced:
        adm_fail(std::string(USERS_BBS) + ": " + ADM_REPLACED_TEXT + "; " + none);
    case AddResult::locked:
        adm_fail(refused != nullptr ? adm_lock_message(*refused)
                                    : std::string(USERS_BBS) + ": could not be locked");
    case AddResult::not_added:
        // The ending is added only for a run of several users; for one user the core's text stands
        // alone.
        adm_fail(std::string(USERS_BBS) + ": " + USER_ADD_UNDONE_TEXT + (count > 1 ? "; " + none : ""));
    case AddResult::config_unreadable:
        adm_fail("CONFIG.BBS: cannot be read; " + none);
    case AddResult::config_too_short:
        adm_fail(std::string("CONFIG.BBS: ") + USER_CONFIG_SHORT_TEXT + " So " + none + ".");
    case AddResult::lastread_unopenable:
        adm_fail("LASTREAD.BBS: cannot be opened; " + none);
    case AddResult::no_memory:
        adm_fail("CONFIG.BBS: no memory to read it; " + none);
    }
    adm_fail(std::string(USERS_BBS) + ": " + none);
}

} // namespace

std::uint16_t adm_append_user(
    const AddLockTaker& take, const LockTry* refused, bool follow, const UserRecord* image)
{
    std::uint16_t placed = 0;
    AddResult added = user_append(&placed, take, image);
    // The user was taken back out of the old files; it goes to the end of
    // the files now under the names, as a new Add would.
    for (int tries = 0; follow && added == AddResult::replaced && tries < ADM_REPLACEMENTS; ++tries) {
        std::fprintf(stderr, "zoltadm: %s\n", ADM_REPLACED_NOTE);
        // The open handle still leads to the replaced file, so only closing and opening by name
        // reaches the new one.
        user_close();
        if (!user_open())
            adm_fail(std::string(USERS_BBS) + ": cannot be opened for writing");
        added = user_append(&placed, take, image);
    }
    // Retries may have run out, or follow may be false: a result still at replaced becomes the
    // failure here.
    fail_unless_added(added, refused, placed, 1, "nothing was added");
    return placed;
}

std::uint16_t adm_append_users(
    const std::vector<UserRecord>& images, const AddLockTaker& take, const std::string& none)
{
    std::uint16_t first = 0;
    // No refused try is passed, so a locked result gives the general "could not be locked" words,
    // without a holder.
    fail_unless_added(
        user_append_records(images.data(), images.size(), &first, take), nullptr, first, images.size(), none);
    return first;
}

std::string adm_journal_stands_text(const std::string& reason, std::uint16_t first, std::size_t count)
{
    // The last number is inclusive: first 120 with count 3 reads "records 120 to 122".
    const std::string who = count == 1 ? "the user was added as record " + std::to_string(first)
                                       : std::to_string(count) + " users were added as records "
            + std::to_string(first) + " to " + std::to_string(first + count - 1);
    return std::string(ADD_JOURNAL) + ": cannot be removed: " + reason + "; " + who
        + ", but the journal stands: remove it before the next command";
}
