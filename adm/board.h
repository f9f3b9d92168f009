// The BBS's files held for a command that changes them: CONFIG.BBS's
// last-read flag read once, the write locks on the whole of USERS.BBS (and
// LASTREAD.BBS when the BBS keeps it) taken before the first read and held
// to the commit, no pack or Add cut short left standing (looked for under
// the locks, so that one under way is waited for), and USERS.BBS open for
// update (core/userfile.h). The locks are taken on the files under the
// names and USERS.BBS opened after them: the command goes on only when what
// it locked, what it writes and what the names lead to are the same files,
// so that no rename in between leaves it writing an unlocked file.
#pragma once

#include "adm/adm.h"
#include "core/filelock.h"
#include "core/packengine.h"
#include "core/userfile.h"

class AdmBoard {
public:
    // need_flag: the command writes LASTREAD.BBS (a pack, an import), so a
    // CONFIG.BBS that cannot say whether the BBS keeps it stops it. Other
    // commands lock LASTREAD.BBS only when the flag says it is kept.
    AdmBoard(const AdmChange& change, bool need_flag);
    ~AdmBoard();
    AdmBoard(const AdmBoard&) = delete;
    AdmBoard& operator=(const AdmBoard&) = delete;

    bool lastread() const { return lastread_; }
    // Copies USERS.BBS to USERS.BAK when the backups are wanted (ZOLT.CFG's
    // Backup files, or --backup) and this is no dry run.
    void backup_users();
    bool backups_wanted() const { return backups_; }
    // Lets go of both files and takes them again from their names, as the
    // constructor does: after another program renamed a new USERS.BBS over
    // the one the command wrote, the work is done again in the new one.
    void follow_replacement();
    // Whether the locked files, USERS.BBS open for update and the files
    // under the names are still one and the same.
    bool files_named() const;

    FileLock lock;

private:
    // Takes the locks and opens USERS.BBS until the locked files, the file
    // open for update and the files under the names are one and the same.
    void take();

    bool lastread_ = false;
    bool backups_ = false;
    bool dry_run_ = false;
    double wait_ = 0;
};

// The command's words for the change journal, which keeps code page 437.
std::string adm_change_words(const AdmArgs& args);

// Whether USERS.BAK is wanted: --backup, or ZOLT.CFG's Backup files.
bool adm_backups_wanted(const AdmChange& change);
// Copies USERS.BBS to USERS.BAK when wanted, or fails naming USERS.BAK.
void adm_backup_users(bool wanted);

// The last-read flag, or a failure naming CONFIG.BBS.
LastReadFlag adm_lastread_flag(bool need);
// Refuses to go on while a pack or an Add cut short stands unsettled: to be
// asked under the command's locks, which a pack or an Add under way holds
// while its commit record or journal stands.
void adm_refuse_unsettled();
// Whether a file stands under the name; a look the system could not answer
// fails naming the file and the reason, never taken for "not there".
bool adm_file_stands(const char* name);
