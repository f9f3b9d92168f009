#include "adm/newuser.h"

#include "adm/lockwait.h"
#include "adm/shown.h"
#include "core/userfile.h"

#include <cstdio>
#include <cstring>

bool adm_new_user(const std::vector<AdmAssignment>& values, std::string& why)
{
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
        rec_set_field(a.field, value);
        named = named || a.field == FLD_NAME;
    }
    if (!named) {
        why = "a new user needs a Name";
        return false;
    }
    return true;
}

std::uint16_t adm_append_user(
    const AddLockTaker& take, const LockTry* refused, bool follow, const UserRecord* image)
{
    std::uint16_t placed = 0;
    AddResult added = user_append(&placed, take, image);
    // The user was taken back out of the old files; it goes to the end of
    // the files now under the names, as a new Add would.
    for (int tries = 0; follow && added == AddResult::replaced && tries < ADM_REPLACEMENTS; ++tries) {
        std::fprintf(stderr, "zoltadm: %s\n", ADM_REPLACED_NOTE);
        user_close();
        if (!user_open())
            adm_fail(std::string(USERS_BBS) + ": cannot be opened for writing");
        added = user_append(&placed, take, image);
    }
    switch (added) {
    case AddResult::added:
        return placed;
    case AddResult::replaced:
        adm_fail(std::string(USERS_BBS) + ": " + ADM_REPLACED_TEXT + "; nothing was added");
    case AddResult::locked:
        adm_fail(refused != nullptr ? adm_lock_message(*refused)
                                    : std::string(USERS_BBS) + ": could not be locked");
    case AddResult::not_added:
        adm_fail(std::string(USERS_BBS) + ": " + USER_ADD_UNDONE_TEXT);
    case AddResult::config_unreadable:
        adm_fail("CONFIG.BBS: cannot be read; nothing was added");
    case AddResult::config_too_short:
        adm_fail(std::string("CONFIG.BBS: ") + USER_CONFIG_SHORT_TEXT + " Nothing was added.");
    case AddResult::lastread_unopenable:
        adm_fail("LASTREAD.BBS: cannot be opened; nothing was added");
    case AddResult::no_memory:
        adm_fail("CONFIG.BBS: no memory to read it; nothing was added");
    }
    adm_fail(std::string(USERS_BBS) + ": the user was not added");
}
