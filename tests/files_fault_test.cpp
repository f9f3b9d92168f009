// Faults at the file services' less common system calls, each made to fail
// where the program writes the BBS's files: the permissions and the group a
// new copy takes (take_mode_of), the directory's sync after a replace, the
// file's sync inside plat_file_replace, a remove and a truncate. For each
// operation a table of the places that meet it, and what they must make of
// the failure: never a file in place that more people may read than the one
// it replaces, never a replaced file reported as not replaced when the
// caller would then remove or redo the wrong files, never a completed Add
// taken back.
#include "app/group/pack.h"
#include "app/settings/config.h"
#include "app/settings/menu.h"
#include "core/addjournal.h"
#include "core/journal.h"
#include "core/record.h"
#include "core/userfile.h"
#include "platform/files.h"
#include "platform/filetest/filetest.h"
#include "platform/platform.h"
#include "tests/group_scenario.h"
#include "tests/testnames.h"

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <sys/stat.h>

namespace {

mode_t mode_of(const std::filesystem::path& name)
{
    struct stat st;
    return stat(name.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

int asked = 0; // how often the critical-error hook was asked
int retry_once(int, bool, int) { return ++asked == 1 ? PLAT_RETRY : PLAT_FAIL; }
int fail_counted(int, bool, int)
{
    ++asked;
    return PLAT_FAIL;
}

// Six users, two marked deleted, backups on, USERS.BBS and LASTREAD.BBS
// readable by their owner only; umask 022 makes every new file 0644 until
// take_mode_of narrows it.
class FileFault : public GroupTest {
protected:
    void SetUp() override
    {
        GroupTest::SetUp();
        old_umask_ = umask(022);
        begin(users_deleted(6, {1, 4}));
        cfg.backups = 1;
        chmod("USERS.BBS", 0600);
        chmod("LASTREAD.BBS", 0600);
        users_ = read_file("USERS.BBS");
        lastread_ = read_file("LASTREAD.BBS");
        names_ = names();
        asked = 0;
    }
    void TearDown() override
    {
        umask(old_umask_);
        GroupTest::TearDown();
    }

    std::set<std::string> names() const
    {
        std::set<std::string> n;
        for (const auto& e : std::filesystem::directory_iterator(dir()))
            n.insert(e.path().filename().string());
        return n;
    }
    bool files_as_before() const
    {
        return read_file("USERS.BBS") == users_ && read_file("LASTREAD.BBS") == lastread_;
    }
    // The next start's recovery, as app_main runs it.
    static AddRecovery restart()
    {
        plat_file_clear_faults();
        user_close();
        grp_pack_recover();
        return add_journal_recover();
    }
    // The packed files: four users, four last-read records, nothing left over.
    bool packed() const
    {
        return file_record_count() == 4 && read_file("LASTREAD.BBS").size() == 4 * LASTREAD_RECORD_SIZE
            && !file_exists(PACK_COMMIT) && !file_exists(PACK_USERS_WORK) && !file_exists(PACK_LASTREAD_WORK);
    }
    static void add_record()
    {
        user_load(0);
        rec_set_field(FLD_NAME, "Ada Added");
    }

    Bytes users_;
    Bytes lastread_;
    std::set<std::string> names_;

private:
    mode_t old_umask_ = 022;
};

class FileFaultCase;

// A case of a table: the fault, and what the program does with it.
struct FaultCase {
    const char* what;
    PlatFileOp op;
    int nth;
    int err;
    void (*run)(FileFaultCase& t); // the command and its checks
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }

class FileFaultCase : public FileFault, public ::testing::WithParamInterface<FaultCase> {
public:
    // The fixture's checks, for the cases' functions.
    using FileFault::add_record;
    using FileFault::files_as_before;
    using FileFault::names;
    using FileFault::names_;
    using FileFault::packed;
    using FileFault::restart;
    using GroupTest::waited_with;
    using Scenario::file_record_count;

protected:
    void run_case()
    {
        plat_file_inject_fault(GetParam().op, GetParam().nth, GetParam().err);
        GetParam().run(*this);
    }
};

// ---------------------------------------------------------------------------
// The permissions (fchmod) cannot be given: no such copy is put in place,
// and the next start leaves the directory as it was.

// made: a copy made before the fault, complete and with its permissions.
void refused_everywhere(FileFaultCase& t, const char* made = nullptr)
{
    EXPECT_TRUE(t.files_as_before());
    EXPECT_NE(t.restart(), AddRecovery::left_alone);
    EXPECT_TRUE(t.files_as_before());
    std::set<std::string> expected = t.names_;
    if (made != nullptr)
        expected.insert(made);
    // The change journal, made before the Add's own journal, is the BBS's:
    // it takes the user file's permissions.
    if (t.names().count(JRN_FILE) != 0) {
        expected.insert(JRN_FILE);
        EXPECT_EQ(mode_of(JRN_FILE), mode_of("USERS.BBS"));
    }
    EXPECT_EQ(t.names(), expected) << "a file was left that may be readable by more people";
    for (const std::string& name : t.names())
        if (t.names_.count(name) == 0 && name != JRN_FILE) {
            EXPECT_EQ(mode_of(name), 0600u) << name;
        }
}

class Chmod : public FileFaultCase { };
TEST_P(Chmod, NoCopyTakesThePlaceOfItsFile) { run_case(); }

INSTANTIATE_TEST_SUITE_P(Callers, Chmod,
    ::testing::Values(FaultCase{"BackupOfTheUserFile", PlatFileOp::chmod, 1, EPERM,
                          [](FileFaultCase& t) {
                              EXPECT_FALSE(user_backup(true));
                              refused_everywhere(t);
                          }},
        FaultCase{"CopyOfLastRead", PlatFileOp::chmod, 1, EPERM,
            [](FileFaultCase& t) {
                EXPECT_FALSE(plat_file_copy("LASTREAD.BBS", "LASTREAD.BAK"));
                refused_everywhere(t);
            }},
        FaultCase{"AddJournal", PlatFileOp::chmod, 1, EPERM,
            [](FileFaultCase& t) {
                FileFaultCase::add_record();
                EXPECT_EQ(user_append(), AddResult::not_added);
                refused_everywhere(t);
            }},
        // The work files: the program ends as when they cannot be made.
        FaultCase{"PackUsersWorkFile", PlatFileOp::chmod, 1, EPERM,
            [](FileFaultCase& t) {
                GroupTest::key('Y');
                EXPECT_EQ(exit_code_of(grp_pack), 1);
                refused_everywhere(t);
            }},
        FaultCase{"PackLastReadWorkFile", PlatFileOp::chmod, 2, EPERM,
            [](FileFaultCase& t) {
                GroupTest::key('Y');
                EXPECT_EQ(exit_code_of(grp_pack), 1);
                refused_everywhere(t);
            }},
        // The backups: the pack stops.
        FaultCase{"PackBackupOfUsers", PlatFileOp::chmod, 3, EPERM,
            [](FileFaultCase& t) {
                GroupTest::key('Y');
                EXPECT_EQ(exit_code_of(grp_pack), -1);
                EXPECT_TRUE(FileFaultCase::waited_with("Pack stopped: USERS.BAK could not be written."));
                refused_everywhere(t);
            }},
        FaultCase{"PackBackupOfLastRead", PlatFileOp::chmod, 4, EPERM,
            [](FileFaultCase& t) {
                GroupTest::key('Y');
                EXPECT_EQ(exit_code_of(grp_pack), -1);
                EXPECT_TRUE(FileFaultCase::waited_with("Pack stopped: LASTREAD.BAK could not be written."));
                refused_everywhere(t, "USERS.BAK");
            }}),
    NameFromPrint{});

// ---------------------------------------------------------------------------
// The group cannot be given (fchown): the copy stays in the group it was
// made in, and that group gets none of the source's group permissions.

struct GroupCase {
    const char* what;
    mode_t source;
    mode_t copy;
};
void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.what; }

class Chown : public FileFault, public ::testing::WithParamInterface<GroupCase> { };

TEST_P(Chown, TheCopysGroupCannotReadWhatTheSourcesGroupMay)
{
    chmod("USERS.BBS", GetParam().source);
    plat_file_inject_fault(PlatFileOp::chown, 1, EPERM);
    ASSERT_TRUE(plat_file_copy("USERS.BBS", "USERS.BAK"));
    EXPECT_EQ(read_file("USERS.BAK"), users_);
    EXPECT_EQ(mode_of("USERS.BAK"), GetParam().copy);
}

INSTANTIATE_TEST_SUITE_P(Modes, Chown,
    ::testing::Values(GroupCase{"GroupReads", 0640, 0600}, GroupCase{"GroupWrites", 0660, 0600},
        GroupCase{"OthersRead", 0644, 0604}, GroupCase{"OwnerOnly", 0600, 0600}),
    NameFromPrint{});

// ---------------------------------------------------------------------------
// The directory's sync after a replace fails (answered fail): the rename is
// done and reported done; Add, whose journal must survive a power loss,
// writes nothing.

class DirSync : public FileFaultCase { };
TEST_P(DirSync, TheRenameStandsAndIsReportedDone) { run_case(); }

INSTANTIATE_TEST_SUITE_P(Callers, DirSync,
    ::testing::Values(FaultCase{"Replace", PlatFileOp::dir_sync, 1, EIO,
                          [](FileFaultCase&) {
                              plat_set_critical_handler(fail_counted);
                              write_file("A.NEW", {1, 2, 3});
                              write_file("A", {9});
                              bool durable = true;
                              EXPECT_TRUE(plat_file_replace("A.NEW", "A", &durable));
                              EXPECT_FALSE(durable);
                              EXPECT_EQ(read_file("A"), (Bytes{1, 2, 3}));
                              EXPECT_FALSE(std::filesystem::exists("A.NEW"));
                              EXPECT_EQ(asked, 1) << "the operator was asked";
                          }},
        FaultCase{"ReplaceRetried", PlatFileOp::dir_sync, 1, EIO,
            [](FileFaultCase&) {
                plat_set_critical_handler(retry_once);
                write_file("A.NEW", {1, 2, 3});
                bool durable = false;
                EXPECT_TRUE(plat_file_replace("A.NEW", "A", &durable));
                EXPECT_TRUE(durable);
                EXPECT_EQ(asked, 1);
            }},
        FaultCase{"AddJournal", PlatFileOp::dir_sync, 1, EIO,
            [](FileFaultCase& t) {
                FileFaultCase::add_record();
                EXPECT_EQ(user_append(), AddResult::not_added);
                EXPECT_FALSE(std::filesystem::exists(ADD_JOURNAL));
                refused_everywhere(t);
            }},
        FaultCase{"ConfigWrite", PlatFileOp::dir_sync, 1, EIO,
            [](FileFaultCase&) {
                cfg_edit = cfg;
                cfg_edit.backups = 0;
                cfg_write();
                Bytes want(CFG_FILE_SIZE);
                cfg_to_bytes(cfg_edit, want.data());
                EXPECT_EQ(read_file(CFG_FILE_NAME), want);
                EXPECT_FALSE(std::filesystem::exists("ZOLT.CFG.new"));
            }},
        // The pack's replaces: the two backups, the commit record, the last
        // rename. Had a replace whose rename was done been reported as
        // failed, the pack would stop and leave its commit record standing,
        // which a later pack's work files would meet.
        FaultCase{"PackBackupOfUsers", PlatFileOp::dir_sync, 1, EIO,
            [](FileFaultCase& t) {
                GroupTest::key('Y');
                EXPECT_EQ(exit_code_of(grp_pack), -1);
                EXPECT_TRUE(FileFaultCase::waited_with("Pack complete."));
                EXPECT_TRUE(t.packed());
            }},
        FaultCase{"PackBackupOfLastRead", PlatFileOp::dir_sync, 2, EIO,
            [](FileFaultCase& t) {
                GroupTest::key('Y');
                EXPECT_EQ(exit_code_of(grp_pack), -1);
                EXPECT_TRUE(t.packed());
            }},
        FaultCase{"PackCommitRecord", PlatFileOp::dir_sync, 3, EIO,
            [](FileFaultCase& t) {
                GroupTest::key('Y');
                EXPECT_EQ(exit_code_of(grp_pack), -1);
                EXPECT_TRUE(FileFaultCase::waited_with("Pack complete."));
                EXPECT_TRUE(t.packed());
            }},
        FaultCase{"PackLastRename", PlatFileOp::dir_sync, 4, EIO,
            [](FileFaultCase& t) {
                GroupTest::key('Y');
                EXPECT_EQ(exit_code_of(grp_pack), -1);
                EXPECT_TRUE(t.packed());
            }}),
    NameFromPrint{});

// ---------------------------------------------------------------------------
// plat_file_replace's own sync of the new file fails: nothing is renamed.

class ReplaceSync : public FileFaultCase { };
TEST_P(ReplaceSync, NothingIsRenamed) { run_case(); }

INSTANTIATE_TEST_SUITE_P(Callers, ReplaceSync,
    ::testing::Values(FaultCase{"Replace", PlatFileOp::sync, 1, EIO,
                          [](FileFaultCase&) {
                              write_file("A.NEW", {1, 2, 3});
                              write_file("A", {9});
                              EXPECT_FALSE(plat_file_replace("A.NEW", "A"));
                              EXPECT_EQ(read_file("A"), (Bytes{9}));
                              EXPECT_EQ(read_file("A.NEW"), (Bytes{1, 2, 3}));
                          }},
        // The settings sync their file, then plat_file_replace does.
        FaultCase{"ConfigWrite", PlatFileOp::sync, 2, EIO,
            [](FileFaultCase&) {
                write_file(CFG_FILE_NAME, Bytes(CFG_FILE_SIZE, 0));
                cfg_edit = cfg;
                cfg_write();
                EXPECT_EQ(read_file(CFG_FILE_NAME), Bytes(CFG_FILE_SIZE, 0));
                EXPECT_FALSE(std::filesystem::exists("ZOLT.CFG.new"));
            }},
        FaultCase{"AddJournal", PlatFileOp::sync, 1, EIO,
            [](FileFaultCase& t) {
                FileFaultCase::add_record();
                EXPECT_EQ(user_append(), AddResult::not_added);
                refused_everywhere(t);
            }},
        // The two work files, USERS.BAK's copy and its replace, LASTREAD.BAK's
        // copy and its replace, then the commit record's.
        FaultCase{"PackCommitRecord", PlatFileOp::sync, 7, EIO,
            [](FileFaultCase& t) {
                GroupTest::key('Y');
                EXPECT_EQ(exit_code_of(grp_pack), -1);
                EXPECT_TRUE(FileFaultCase::waited_with("Pack stopped: ZOLTPACK.$$$ could not be written."));
                EXPECT_TRUE(t.files_as_before());
                t.restart();
                EXPECT_TRUE(t.files_as_before());
                EXPECT_FALSE(std::filesystem::exists(PACK_COMMIT));
            }},
        // The last rename's: the commit record stands, and the pack finishes
        // at once through its recovery.
        FaultCase{"PackLastRename", PlatFileOp::sync, 8, EIO,
            [](FileFaultCase& t) {
                GroupTest::key('Y');
                EXPECT_EQ(exit_code_of(grp_pack), -1);
                EXPECT_TRUE(t.packed());
            }}),
    NameFromPrint{});

// ---------------------------------------------------------------------------
// A remove fails.

class Remove : public FileFaultCase { };
TEST_P(Remove, LeavesNothingTheStartWouldMisread) { run_case(); }

INSTANTIATE_TEST_SUITE_P(Callers, Remove,
    ::testing::Values(
        // A journal that outlived its Add would have the start take the
        // complete Add out of both files: it is emptied, the Add says that
        // it stands, and the next start removes it and changes nothing.
        FaultCase{"AddJournal", PlatFileOp::remove, 1, EACCES,
            [](FileFaultCase& t) {
                FileFaultCase::add_record();
                ASSERT_EQ(user_append(), AddResult::added_journal_stands);
                EXPECT_EQ(errno, EACCES);
                EXPECT_EQ(std::filesystem::file_size(ADD_JOURNAL), 0u);
                EXPECT_EQ(t.restart(), AddRecovery::none);
                EXPECT_FALSE(std::filesystem::exists(ADD_JOURNAL));
                EXPECT_EQ(t.file_record_count(), 7);
                EXPECT_EQ(read_file("LASTREAD.BBS").size(), 7 * LASTREAD_RECORD_SIZE);
            }},
        // The pack's commit record cannot be removed, nor at the pack's
        // second try: the pack says so with the reason, the record stays,
        // and the next start finds nothing left to rename and removes it.
        FaultCase{"PackCommitRecord", PlatFileOp::remove, 1, EACCES,
            [](FileFaultCase& t) {
                plat_file_inject_fault(PlatFileOp::remove, 1, EACCES, 2);
                GroupTest::key('Y');
                EXPECT_EQ(exit_code_of(grp_pack), -1);
                EXPECT_TRUE(std::filesystem::exists(PACK_COMMIT));
                EXPECT_TRUE(FileFaultCase::waited_with("ZOLTPACK.$$$: cannot be removed: Permission denied"));
                EXPECT_TRUE(FileFaultCase::waited_with(PACK_COMMIT_LEFT_TEXT));
                t.restart();
                EXPECT_TRUE(t.packed());
            }},
        // Once only: the pack's own second try removes it.
        FaultCase{"PackCommitRecordOnce", PlatFileOp::remove, 1, EACCES,
            [](FileFaultCase& t) {
                GroupTest::key('Y');
                EXPECT_EQ(exit_code_of(grp_pack), -1);
                EXPECT_TRUE(t.packed());
            }},
        // The same commit record still standing when a second pack in the
        // same run would begin: taken by the next start for the second
        // pack's, it would have that pack's half-written work files renamed
        // in, were it cut short. The second pack refuses, and nothing of the
        // first pack's result is lost.
        FaultCase{"PackCommitRecordThenAPackRefused", PlatFileOp::remove, 1, EACCES,
            [](FileFaultCase& t) {
                plat_file_inject_fault(PlatFileOp::remove, 1, EACCES, 2);
                GroupTest::key('Y');
                EXPECT_EQ(exit_code_of(grp_pack), -1);
                ASSERT_TRUE(std::filesystem::exists(PACK_COMMIT));
                const auto users = read_file("USERS.BBS");
                GroupTest::key(' '); // the refusal's note
                EXPECT_EQ(exit_code_of(grp_pack), -1);
                EXPECT_EQ(read_file("USERS.BBS"), users) << "the second pack wrote nothing";
                EXPECT_FALSE(std::filesystem::exists(PACK_USERS_WORK));
                t.restart();
                EXPECT_TRUE(t.packed());
            }}),
    NameFromPrint{});

// ---------------------------------------------------------------------------
// A truncate fails: the journal stays, and the next start takes the Add back.

class Truncate : public FileFaultCase { };
TEST_P(Truncate, KeepsTheJournalForTheNextStart) { run_case(); }

INSTANTIATE_TEST_SUITE_P(Callers, Truncate,
    ::testing::Values(
        // USERS.BBS's sync fails after both records are written; the undo
        // cannot cut LASTREAD.BBS back.
        FaultCase{"AddUndo", PlatFileOp::truncate, 1, EIO,
            [](FileFaultCase& t) {
                plat_file_inject_fault(PlatFileOp::sync, 3, EIO);
                FileFaultCase::add_record();
                EXPECT_EQ(user_append(), AddResult::not_added);
                EXPECT_TRUE(std::filesystem::exists(ADD_JOURNAL));
                EXPECT_EQ(t.restart(), AddRecovery::taken_back);
                EXPECT_TRUE(t.files_as_before());
            }},
        // The start itself cannot cut the files back: it leaves them and
        // the journal, and the start after takes the Add back.
        FaultCase{"Recovery", PlatFileOp::truncate, 1, EIO,
            [](FileFaultCase& t) {
                plat_file_clear_faults();
                plat_file_inject_fault(PlatFileOp::sync, 3, EIO);
                plat_file_inject_fault(PlatFileOp::truncate, 1, EIO, 2);
                FileFaultCase::add_record();
                EXPECT_EQ(user_append(), AddResult::not_added);
                user_close();
                plat_file_inject_fault(PlatFileOp::truncate, 1, EIO);
                std::string why;
                EXPECT_EQ(add_journal_recover(&why), AddRecovery::failed);
                EXPECT_EQ(why, "LASTREAD.BBS: cannot be written: Input/output error");
                EXPECT_TRUE(std::filesystem::exists(ADD_JOURNAL));
                EXPECT_EQ(t.restart(), AddRecovery::taken_back);
                EXPECT_TRUE(t.files_as_before());
            }}),
    NameFromPrint{});

} // namespace
