// add: a new user appended as Add appends one.
#include "adm/adm.h"
#include "adm/board.h"
#include "adm/cp437.h"
#include "adm/lockwait.h"
#include "adm/newuser.h"
#include "core/bbsfiles.h"
#include "core/journal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int cmd_add(AdmArgs& args)
{
    const AdmChange change = adm_change(args);
    std::vector<AdmAssignment> values;
    for (const std::string& word : args.operands())
        values.push_back(adm_assignment(word));
    std::string why;
    if (!adm_new_user(values, why))
        adm_usage("add: " + why);

    // A dry run takes no lock to look under.
    if (change.dry_run)
        adm_refuse_unsettled();
    // A CONFIG.BBS that cannot say whether LASTREAD.BBS is kept stops the Add
    // before anything is asked of the files.
    static_cast<void>(adm_lastread_flag(true));
    // A dry run only reads: a file it may not write does for it.
    if (change.dry_run ? !user_file.open(USERS_BBS, PlatOpen::read) : !user_open())
        adm_fail(std::string(USERS_BBS) + ": cannot be opened for "
            + (change.dry_run ? "reading: " : "writing: ") + std::strerror(errno));
    struct Closer {
        ~Closer() { user_close(); }
    } closer;
    const std::uint16_t n = user_new_record_number();
    if (n == USER_NO_ROOM)
        adm_fail(std::string(USERS_BBS) + ": " + USER_FILE_FULL_TEXT);
    const std::string name = cp437_to_utf8(work_rec.name);
    if (change.dry_run) {
        std::printf("Would add record %u %s.\n", static_cast<unsigned>(n), name.c_str());
        return ADM_DONE;
    }
    adm_backup_users(adm_backups_wanted(change));
    // Add locks only the end of USERS.BBS and the new record's bytes of
    // LASTREAD.BBS (user_append): a board writing other users goes on
    // meanwhile, and one that appends a user first gets its place. A pack
    // or an Add under way holds that end while its record stands, so the
    // look for one cut short comes once the lock is taken.
    LockTry refused;
    const double wait = change.wait;
    JrnEntry journal(JrnKind::adm_add, adm_change_words(args));
    struct Own {
        explicit Own(JrnEntry* e) { jrn_use_for_adds(e); }
        ~Own() { jrn_use_for_adds(nullptr); }
    } own(&journal);
    const std::uint16_t placed = adm_append_user(
        [&refused, wait](const std::function<LockTry()>& attempt) {
            refused = adm_wait_for_lock(attempt, wait);
            if (refused.taken())
                adm_refuse_unsettled();
            return refused.taken();
        },
        &refused, true);
    journal.done();
    adm_change_landed();
    std::printf("Added record %u %s.\n", static_cast<unsigned>(placed), name.c_str());
    return ADM_DONE;
}

} // namespace

const AdmCommand adm_cmd_add{"add", "FIELD=VALUE...", "append a user as Add does",
    {ADM_OPT_DRY_RUN, ADM_OPT_BACKUP, ADM_OPT_WAIT}, true, cmd_add};
