// The power going at every step of the commands that write the BBS's files:
// the pack, Add (one user, and a run of users under one journal, as an
// import appends its rows), an edit, a group update and the settings' write. A kill -9
// leaves what the program wrote in the system's memory, and the disk writes
// it later; a power loss takes everything that was not synced with it. So
// each command runs in a child process over the file services' power-loss
// mode (platform/filetest/filetest.h), which drops at its nth file operation
// every write not yet synced and every name change not yet made durable by a
// directory sync; n goes 1, 2, 3, ... until the command ends before it. Then
// the next start's recovery runs as app_main runs it (grp_pack_recover, then
// add_journal_recover), and USERS.BBS, LASTREAD.BBS and ZOLT.CFG must be all
// old or all new: no torn record, LASTREAD.BBS in step with USERS.BBS, no
// work file left. The power also goes once more right after a run that
// completed, to see whether what the command reported done survives.
#include "app/group/pack.h"
#include "app/group/update.h"
#include "app/settings/config.h"
#include "app/settings/menu.h"
#include "core/addjournal.h"
#include "core/record.h"
#include "core/userfile.h"
#include "platform/files.h"
#include "platform/filetest/filetest.h"
#include "platform/platform.h"
#include "tests/group_scenario.h"
#include "tests/testnames.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What the test compares: the three files, whole.
struct Files {
    Bytes users;
    Bytes lastread;
    Bytes config;
    bool operator==(const Files& o) const
    {
        return users == o.users && lastread == o.lastread && config == o.config;
    }
};

// The child's ends.
constexpr int CHILD_COMPLETED = 0;
constexpr int CHILD_POWER_LOST = 3;
constexpr int CHILD_THREW = 4;

// Runs work in a child over the power-loss mode, the power going at its nth
// file operation (0: only after it ends; what it did must survive a loss
// right after it too); the child's end. first runs in the child before the
// mode begins.
template <typename F, typename G> int in_child(int nth, F work, G first)
{
    const pid_t pid = fork();
    if (pid == 0) {
        first();
        plat_power_loss_begin(nth);
        try {
            work();
        } catch (const PlatPowerLoss&) {
            _exit(CHILD_POWER_LOST);
        } catch (...) {
            _exit(CHILD_THREW);
        }
        plat_power_loss_now();
        _exit(CHILD_COMPLETED);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct PowerCase {
    const char* what;
    bool lastread_flag;
    // The keys and the record the command needs, after the start.
    void (*prepare)();
    void (*command)();
    // Whether what the command completed survives a power loss right after
    // it. The edit and the group update write records in place and leave
    // them to the system to write when it will, as the program always has:
    // a power loss soon after takes the change back, whole (the test holds
    // them to that). Add, the pack and the settings sync what they wrote.
    bool done_survives;
};
void PrintTo(const PowerCase& c, std::ostream* os) { *os << c.what; }

void pack_keys() { GroupTest::key('Y'); }
void pack() { grp_pack(); }

void add_record()
{
    user_load(0);
    rec_set_field(FLD_NAME, "Ada Added");
}
void add() { user_append(); }

// A run of users under one journal, as an import appends its rows.
void nothing() { }
void add_run()
{
    UserRecord run[3];
    for (int i = 0; i < 3; ++i)
        run[i] = scenario_user(10 + i);
    user_append_records(run, 3, nullptr);
}

void edit_record()
{
    user_load(2);
    rec_set_field(FLD_NAME, "Edited Name");
}
void edit() { user_write(2); }

void update_keys() { GroupTest::update_all(FLD_SEC_LEVEL, "20"); }
void update() { grp_update(); }

void config_change()
{
    cfg_edit = cfg;
    cfg_edit.backups = 0;
    cfg_edit.beeps = cfg.beeps == 0 ? 1 : 0;
}
void config_write() { cfg_write(); }

class PowerLoss : public GroupTest, public ::testing::WithParamInterface<PowerCase> {
protected:
    void TearDown() override
    {
        plat_power_loss_end();
        GroupTest::TearDown();
    }

    // The directory and the program as they are before each run: six users,
    // two marked deleted, backups on, ZOLT.CFG on the disk.
    void set_up()
    {
        reset_program();
        for (const auto& e : std::filesystem::directory_iterator(dir()))
            std::filesystem::remove_all(e.path());
        begin(users_deleted(6, {1, 4}), GetParam().lastread_flag);
        cfg.backups = 1;
        std::uint8_t bytes[CFG_FILE_SIZE];
        cfg_to_bytes(cfg, bytes);
        write_file(CFG_FILE_NAME, Bytes(bytes, bytes + CFG_FILE_SIZE));
        GetParam().prepare();
    }

    Files files() const
    {
        return {read_file("USERS.BBS"), read_file("LASTREAD.BBS"), read_file(CFG_FILE_NAME)};
    }

    // Runs the command in a child over the power-loss mode, the power going
    // at its nth file operation (0: only after it ends); the child's end.
    static int run_child(int nth)
    {
        return in_child(nth, GetParam().command, [] {});
    }

    // The next start: the program's recovery in app_main's order, then the
    // files as it leaves them, checked.
    Files restart_and_check()
    {
        user_close();
        AddRecovery add = AddRecovery::none;
        try {
            grp_pack_recover();
            add = add_journal_recover();
        } catch (const PlatExit& e) {
            ADD_FAILURE() << "the start ended with " << e.code;
        }
        EXPECT_NE(add, AddRecovery::left_alone);
        const Files now = files();
        EXPECT_EQ(now.users.size() % USER_RECORD_SIZE, 0u) << "a torn user record";
        if (GetParam().lastread_flag) {
            EXPECT_EQ(now.lastread.size() / LASTREAD_RECORD_SIZE, now.users.size() / USER_RECORD_SIZE)
                << "LASTREAD.BBS out of step";
            EXPECT_EQ(now.lastread.size() % LASTREAD_RECORD_SIZE, 0u) << "a torn last-read record";
        }
        for (const char* work : {PACK_USERS_WORK, PACK_LASTREAD_WORK, PACK_COMMIT, PACK_COMMIT_NEW,
                 ADD_JOURNAL, ADD_JOURNAL_NEW, "ZOLT.CFG.new", "USERS.BAK.new", "LASTREAD.BAK.new"})
            EXPECT_FALSE(file_exists(work)) << work;
        return now;
    }
};

TEST_P(PowerLoss, EveryStepLeavesOldOrNewFiles)
{
    const PowerCase& c = GetParam();
    set_up();
    const Files old_files = files();
    c.command();
    const Files new_files = files();
    ASSERT_FALSE(new_files == old_files) << "the command changed nothing";

    int old_count = 0, new_count = 0;
    bool completed = false;
    int nth = 1;
    for (; nth <= 1000 && !completed; ++nth) {
        SCOPED_TRACE(testing::Message() << "power lost at file operation " << nth);
        set_up();
        const int end = run_child(nth);
        ASSERT_TRUE(end == CHILD_POWER_LOST || end == CHILD_COMPLETED) << "the child ended with " << end;
        completed = end == CHILD_COMPLETED;
        const Files now = restart_and_check();
        const bool was_old = now == old_files;
        const bool was_new = now == new_files;
        EXPECT_TRUE(was_old || was_new) << "neither the old nor the new files";
        if (completed) {
            // The run that met no loss before its end lost the power right
            // after it.
            EXPECT_EQ(was_new, c.done_survives) << "what the command completed, after a power loss";
        } else {
            old_count += was_old;
            new_count += was_new;
        }
    }
    EXPECT_TRUE(completed) << "the command never ended";
    EXPECT_GT(old_count, 0);
    RecordProperty("steps", nth - 1);
}

// The power going again while the next start recovers: for every loss in a
// command that leaves the start something to finish or take back (a pack's
// commit record, an Add's journal), the start loses the power at each of its
// own steps, and the start after must still find old or new files.
class PowerLossInRecovery : public PowerLoss {
protected:
    // Every file of the directory, by name.
    std::map<std::string, Bytes> directory() const
    {
        std::map<std::string, Bytes> all;
        for (const auto& e : std::filesystem::directory_iterator(dir()))
            all[e.path().filename().string()] = read_file(e.path().filename().string().c_str());
        return all;
    }
    // Their modification times: a pack's commit record notes the old
    // files' own, and a start that found them changed would pack again
    // instead of finishing the renames this test means to cut.
    std::map<std::string, timespec> times() const
    {
        std::map<std::string, timespec> all;
        for (const auto& e : std::filesystem::directory_iterator(dir())) {
            struct stat st;
            if (stat(e.path().c_str(), &st) == 0)
                all[e.path().filename().string()] = st.st_mtim;
        }
        return all;
    }
    void put_back(const std::map<std::string, Bytes>& all, const std::map<std::string, timespec>& mtimes)
    {
        for (const auto& e : std::filesystem::directory_iterator(dir()))
            std::filesystem::remove_all(e.path());
        for (const auto& [name, bytes] : all) {
            write_file(name.c_str(), bytes);
            const auto t = mtimes.find(name);
            if (t != mtimes.end()) {
                const timespec set[2] = {{0, UTIME_OMIT}, t->second};
                utimensat(AT_FDCWD, name.c_str(), set, 0);
            }
        }
    }

    // The start in a child, the power going at its nth file operation.
    static int recover_in_child(int nth)
    {
        return in_child(
            nth,
            [] {
                grp_pack_recover();
                add_journal_recover();
            },
            user_close);
    }
};

TEST_P(PowerLossInRecovery, EveryStepOfTheStartLeavesOldOrNewFiles)
{
    set_up();
    const Files old_files = files();
    GetParam().command();
    const Files new_files = files();

    int recoveries = 0;
    std::set<std::map<std::string, Bytes>> seen;
    bool completed = false;
    for (int nth = 1; nth <= 1000 && !completed; ++nth) {
        set_up();
        const int end = run_child(nth);
        ASSERT_TRUE(end == CHILD_POWER_LOST || end == CHILD_COMPLETED) << nth;
        completed = end == CHILD_COMPLETED;
        if (!file_exists(PACK_COMMIT) && !file_exists(ADD_JOURNAL))
            continue;
        // Losses at different steps often leave the same files: each state
        // is recovered from once.
        const auto crashed = directory();
        if (!seen.insert(crashed).second)
            continue;
        const auto crashed_times = times();
        bool recovered = false;
        for (int in_start = 1; in_start <= 1000 && !recovered; ++in_start) {
            SCOPED_TRACE(testing::Message() << "power lost at file operation " << nth << " of the command, "
                                            << in_start << " of the start");
            put_back(crashed, crashed_times);
            const int start_end = recover_in_child(in_start);
            ASSERT_TRUE(start_end == CHILD_POWER_LOST || start_end == CHILD_COMPLETED) << start_end;
            recovered = start_end == CHILD_COMPLETED;
            const Files now = restart_and_check();
            EXPECT_TRUE(now == old_files || now == new_files) << "neither the old nor the new files";
            ++recoveries;
        }
    }
    EXPECT_GT(recoveries, 0) << "no loss left the start anything to do";
}

INSTANTIATE_TEST_SUITE_P(Commands, PowerLossInRecovery,
    ::testing::Values(PowerCase{"Pack", true, pack_keys, pack, true},
        PowerCase{"Add", true, add_record, add, true},
        PowerCase{"AddWithoutLastRead", false, add_record, add, true},
        PowerCase{"AddRun", true, nothing, add_run, true}),
    NameFromPrint{});

// ---------------------------------------------------------------------------
// The power-loss mode itself: what a loss keeps of each kind of change, on a
// directory holding A ("old").

Bytes text(const char* t) { return Bytes(t, t + std::strlen(t)); }

void write_to(const char* name, PlatOpen mode, const char* t, bool sync)
{
    PlatFile f;
    ASSERT_TRUE(f.open(name, mode));
    ASSERT_TRUE(f.write(t, std::strlen(t)));
    if (sync) {
        ASSERT_TRUE(f.sync());
    }
    ASSERT_TRUE(f.close());
}

struct ModeCase {
    const char* what;
    void (*change)();
    std::map<std::string, Bytes> after; // the directory after the loss
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.what; }

class PowerLossMode : public ::testing::TestWithParam<ModeCase> {
protected:
    TempDir dir_{"powerloss"};
};

TEST_P(PowerLossMode, KeepsWhatWasMadeDurable)
{
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    write_file("A", text("old"));
    plat_power_loss_begin();
    GetParam().change();
    plat_power_loss_now();
    plat_power_loss_end();
    std::map<std::string, Bytes> now;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
        now[e.path().filename().string()] = read_file(e.path().filename());
    std::filesystem::current_path(was);
    EXPECT_EQ(now, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Changes, PowerLossMode,
    ::testing::Values(ModeCase{"WriteNotSynced", [] { write_to("A", PlatOpen::update, "new", false); },
                          {{"A", text("old")}}},
        ModeCase{"WriteSynced", [] { write_to("A", PlatOpen::update, "new", true); }, {{"A", text("new")}}},
        ModeCase{
            "EmptiedNotSynced", [] { write_to("A", PlatOpen::create, "", false); }, {{"A", text("old")}}},
        ModeCase{"TruncateNotSynced",
            [] {
                PlatFile f;
                ASSERT_TRUE(f.open("A", PlatOpen::update));
                ASSERT_TRUE(f.truncate(1));
            },
            {{"A", text("old")}}},
        ModeCase{"CreatedAndSyncedNameNot", [] { write_to("B", PlatOpen::create_new, "b", true); },
            {{"A", text("old")}}},
        ModeCase{"CreatedNameDurableContentsNot",
            [] {
                write_to("B", PlatOpen::create_new, "b", false);
                ASSERT_TRUE(plat_file_sync_directory("B"));
            },
            {{"A", text("old")}, {"B", Bytes{}}}},
        ModeCase{"CreatedAllDurable",
            [] {
                write_to("B", PlatOpen::create_new, "b", true);
                ASSERT_TRUE(plat_file_sync_directory("B"));
            },
            {{"A", text("old")}, {"B", text("b")}}},
        ModeCase{"RenameNotDurable", [] { ASSERT_TRUE(plat_file_rename("A", "C")); }, {{"A", text("old")}}},
        ModeCase{"RenameDurable",
            [] {
                ASSERT_TRUE(plat_file_rename("A", "C"));
                ASSERT_TRUE(plat_file_sync_directory("C"));
            },
            {{"C", text("old")}}},
        ModeCase{"Replace",
            [] {
                write_to("B", PlatOpen::create_new, "new", false);
                ASSERT_TRUE(plat_file_replace("B", "A"));
            },
            {{"A", text("new")}}},
        ModeCase{"RemoveNotDurable", [] { ASSERT_TRUE(plat_file_remove("A")); }, {{"A", text("old")}}},
        ModeCase{"RemoveDurable",
            [] {
                ASSERT_TRUE(plat_file_remove("A"));
                ASSERT_TRUE(plat_file_sync_directory("A"));
            },
            {}}),
    NameFromPrint{});

// The loss planned at the nth operation: that operation does not happen,
// the files go back, and nothing after it reaches the disk.
TEST(PowerLossAt, TheNthOperationThrowsAndNothingFollows)
{
    TempDir dir("powerloss");
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    write_file("A", text("old"));
    plat_power_loss_begin(3); // the open, the write, then the sync
    PlatFile f;
    ASSERT_TRUE(f.open("A", PlatOpen::update));
    ASSERT_TRUE(f.write("new", 3));
    EXPECT_THROW(f.sync(), PlatPowerLoss);
    EXPECT_EQ(read_file("A"), text("old"));
    EXPECT_FALSE(plat_file_rename("A", "B"));
    PlatFile g;
    EXPECT_FALSE(g.open("A", PlatOpen::read));
    plat_power_loss_end();
    f.close();
    EXPECT_EQ(read_file("A"), text("old"));
    std::filesystem::current_path(was);
}

INSTANTIATE_TEST_SUITE_P(Commands, PowerLoss,
    ::testing::Values(PowerCase{"Pack", true, pack_keys, pack, true},
        PowerCase{"PackWithoutLastRead", false, pack_keys, pack, true},
        PowerCase{"Add", true, add_record, add, true},
        PowerCase{"AddWithoutLastRead", false, add_record, add, true},
        PowerCase{"AddRun", true, nothing, add_run, true},
        PowerCase{"AddRunWithoutLastRead", false, nothing, add_run, true},
        PowerCase{"Edit", true, edit_record, edit, false},
        PowerCase{"GroupUpdate", true, update_keys, update, false},
        PowerCase{"ConfigWrite", true, config_change, config_write, true}),
    NameFromPrint{});

} // namespace
