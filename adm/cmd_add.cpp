// add: a new user appended as Add appends one.
#include "adm/adm.h"
#include "adm/board.h"
#include "adm/cp437.h"
#include "adm/lockwait.h"
#include "adm/newuser.h"
#include "app/settings/cfgfile.h"

#include <cstdio>

int cmd_add(AdmArgs& args)
{
    AdmChange change;
    std::vector<AdmAssignment> values;
    while (!args.done()) {
        const std::string word = args.next();
        if (adm_change_option(args, word, change))
            continue;
        if (!word.empty() && word[0] == '-')
            adm_usage("add: unknown option '" + word + "'");
        values.push_back(adm_assignment(word));
    }
    std::string why;
    if (!adm_new_user(values, why))
        adm_usage("add: " + why);

    adm_refuse_unsettled();
    const bool lastread = adm_lastread_flag(true) == LastReadFlag::set;
    if (!user_open())
        adm_fail("USERS.BBS: cannot be opened for writing");
    struct Closer {
        ~Closer() { user_close(); }
    } closer;
    const std::uint16_t n = user_new_record_number();
    if (n == USER_NO_ROOM)
        adm_fail(std::string("USERS.BBS: ") + USER_FILE_FULL_TEXT);
    // Add locks only the new record's bytes: a board writing other users
    // goes on meanwhile.
    PlatFile lastread_file;
    if (lastread && !lastread_file.open("LASTREAD.BBS", PlatOpen::update))
        adm_fail("LASTREAD.BBS: cannot be opened for writing");
    const off_t users_at = static_cast<off_t>(n) * static_cast<off_t>(USER_RECORD_SIZE);
    const off_t lastread_at = static_cast<off_t>(n) * static_cast<off_t>(LASTREAD_RECORD_SIZE);
    const LockTry t = adm_wait_for_lock(
        [&] {
            LockTry r = lock_range(user_file, USERS_BBS, users_at, USER_RECORD_SIZE);
            if (!r.taken() || !lastread)
                return r;
            r = lock_range(lastread_file, LASTREAD_BBS, lastread_at, LASTREAD_RECORD_SIZE);
            if (!r.taken())
                user_file.unlock(users_at, USER_RECORD_SIZE);
            return r;
        },
        change.wait);
    if (t.result != PlatLockResult::taken)
        adm_fail(adm_lock_message(t));
    const std::string name = cp437_to_utf8(work_rec.name);
    if (change.dry_run) {
        std::printf("Would add record %u %s.\n", static_cast<unsigned>(n), name.c_str());
        return ADM_DONE;
    }
    if ((change.backup || cfg_file_backups()) && !user_backup(true))
        adm_fail("USERS.BAK: the backup copy of USERS.BBS could not be made");
    adm_append_user(n);
    std::printf("Added record %u %s.\n", static_cast<unsigned>(n), name.c_str());
    return ADM_DONE;
}
