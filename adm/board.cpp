#include "adm/board.h"

#include "adm/cp437.h"
#include "adm/lockwait.h"
#include "core/addjournal.h"
#include "core/bbsfiles.h"
#include "core/cfgfile.h"
#include "core/journal.h"
#include "core/jrnundo.h"
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

LastReadFlag adm_lastread_flag(bool need)
{
    const LastReadFlag flag = user_read_lastread_flag();
    if (!need)
        return flag == LastReadFlag::set ? flag : LastReadFlag::clear;
    if (flag == LastReadFlag::unreadable)
        adm_fail("CONFIG.BBS: cannot be read (it says whether LASTREAD.BBS is kept)");
    if (flag == LastReadFlag::too_short)
        adm_fail(std::string("CONFIG.BBS: ") + USER_CONFIG_SHORT_TEXT);
    if (flag == LastReadFlag::no_memory)
        adm_fail("CONFIG.BBS: no memory to read it");
    return flag;
}

bool adm_backups_wanted(const AdmChange& change) { return change.backup || cfg_file_backups(); }

void adm_backup_users(bool wanted)
{
    if (!user_backup(wanted))
        adm_fail("USERS.BAK: the backup copy of USERS.BBS could not be made");
}

bool adm_file_stands(const char* name)
{
    const PlatLook look = plat_file_look(name);
    if (look.presence == PlatPresence::unknown)
        adm_fail(std::string(name) + ": cannot be looked at: " + std::strerror(look.err));
    return look.presence == PlatPresence::present;
}

void adm_refuse_unsettled()
{
    // A commit record or an Add journal belongs to work that the next start
    // finishes or takes back; a change made before would be undone by it,
    // or be renamed over. Looked at under the command's locks: a pack or an
    // Add under way holds them while its record stands.
    if (adm_file_stands(PACK_COMMIT))
        adm_fail(std::string(PACK_COMMIT) + ": a pack was cut short; run 'zoltadm check --repair' first");
    if (adm_file_stands(ADD_JOURNAL))
        adm_fail(std::string(ADD_JOURNAL) + ": an Add was cut short; run 'zoltadm check --repair' first");
}

AdmBoard::AdmBoard(const AdmChange& change, bool need_flag)
    : dry_run_(change.dry_run)
    , wait_(change.wait)
{
    if (!adm_file_stands(USERS_BBS))
        adm_fail(std::string(USERS_BBS) + ": no such file in this directory");
    lastread_ = adm_lastread_flag(need_flag) == LastReadFlag::set;
    backups_ = adm_backups_wanted(change);
    take();
}

AdmBoard::~AdmBoard() { user_close(); }

void AdmBoard::take()
{
    for (int tries = 0; tries <= ADM_REPLACEMENTS; ++tries) {
        adm_lock_whole_files(lock, lastread_, wait_);
        adm_refuse_unsettled();
        // A read-only file can still be listed through the lock's read-only
        // descriptor, but a change needs it open for update. A dry run writes
        // nothing: a file it may only read does for it.
        if (dry_run_) {
            if (!user_file.open(USERS_BBS, PlatOpen::read))
                adm_fail(std::string(USERS_BBS) + ": cannot be opened for reading: " + std::strerror(errno));
        } else if (!user_open()) {
            adm_fail(std::string(USERS_BBS) + ": cannot be opened for writing: " + std::strerror(errno));
        }
        if (files_named()) {
            // Under the locks no other program is in the middle of a
            // change: one the journal holds without its end was cut short.
            if (!dry_run_)
                jrn_settle(lastread_);
            return;
        }
        user_close();
        lock.users.close();
        lock.lastread.close();
    }
    adm_fail(std::string(USERS_BBS) + ": another program keeps replacing it; nothing was changed");
}

bool AdmBoard::files_named() const { return user_lock_is_named(lock, lastread_); }

void AdmBoard::follow_replacement()
{
    user_close();
    lock.users.close();
    lock.lastread.close();
    take();
}

std::string adm_change_words(const AdmArgs& args)
{
    std::string out;
    std::string why;
    return cp437_from_utf8(args.line(), out, why) ? out : args.line();
}

void AdmBoard::backup_users()
{
    if (!dry_run_)
        adm_backup_users(backups_);
}
