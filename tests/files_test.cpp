// The file services of the platform layer as the user file relies on them:
// names in other letter case, the critical-error hook with Retry, and the
// byte-for-byte copy that replaces its target in one step.
#include "core/record.h"
#include "core/userfile.h"
#include "lib/input/keyboard.h"
#include "platform/filetest/filetest.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tests/scenario.h"
#include "tests/testfiles.h"
#include "tests/testnames.h"
#include "tests/teststate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> directory()
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("."))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct HookLog {
    std::vector<int> codes;
    int answer = PLAT_RETRY;
};
HookLog hook;

int record_hook(int code, bool, int)
{
    hook.codes.push_back(code);
    return hook.answer;
}

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_module_state();
        hook = HookLog{};
        plat_set_critical_handler(record_hook);
    }
    void TearDown() override
    {
        // The user file closes before the directory goes.
        reset_module_state();
    }
    TempDir dir{"files"};

    // A USERS.BBS of ten records (the seed tells one test's bytes from
    // another's), open in f.
    static bool open_users(PlatFile& f, PlatOpen mode, unsigned seed)
    {
        write_file("USERS.BBS", pattern(1580, seed));
        return f.open("USERS.BBS", mode);
    }
};

TEST_F(FilesTest, ANameInOtherLetterCaseIsFound)
{
    write_file("users.bbs", pattern(2 * USER_RECORD_SIZE, 3));
    EXPECT_EQ(plat_file_resolve("USERS.BBS"), "users.bbs");
    EXPECT_TRUE(plat_file_exists("USERS.BBS"));
    user_open();
    EXPECT_EQ(user_record_count(), 2u);
    EXPECT_EQ(user_read(1), 0);

    // The exact name wins when both exist.
    write_file("USERS.BBS", pattern(USER_RECORD_SIZE, 4));
    EXPECT_EQ(plat_file_resolve("USERS.BBS"), "USERS.BBS");

    // A new file gets the name as written.
    PlatFile f;
    ASSERT_TRUE(f.open("New.Txt", PlatOpen::create));
    EXPECT_TRUE(f.write("x", 1));
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(std::filesystem::exists("New.Txt"));
    EXPECT_FALSE(f.open("MISSING.BBS", PlatOpen::update));
    EXPECT_FALSE(std::filesystem::exists("MISSING.BBS"));
}

// The report's output is asked against the BBS's files: "not the same" must
// mean the system said so, never that it could not look.
TEST_F(FilesTest, TwoNamesAreTheSameFileOnlyAsFarAsTheSystemCanTell)
{
    write_file("USERS.BBS", pattern(USER_RECORD_SIZE, 3));
    write_file("OTHER.TXT", pattern(1, 1));
    ASSERT_EQ(link("USERS.BBS", "SECOND.BBS"), 0);
    EXPECT_TRUE(plat_file_same("users.bbs", "USERS.BBS"));
    EXPECT_TRUE(plat_file_same("SECOND.BBS", "USERS.BBS"));
    EXPECT_FALSE(plat_file_same("OTHER.TXT", "USERS.BBS"));
    EXPECT_FALSE(plat_file_same("MISSING.TXT", "USERS.BBS"));
    EXPECT_FALSE(plat_file_same("OTHER.TXT/MISSING", "USERS.BBS"));
    // A name the system cannot look up (longer than a path may be).
    EXPECT_TRUE(plat_file_same(std::string(5000, 'a').c_str(), "USERS.BBS"));
}

TEST_F(FilesTest, InAPathOnlyTheFileNameFallsBackToOtherLetterCase)
{
    std::filesystem::create_directory("Help");
    write_file("Help/zolt.hlp", pattern(10, 1));
    EXPECT_EQ(plat_file_resolve("Help/ZOLT.HLP"), "Help/zolt.hlp");
    EXPECT_TRUE(plat_file_exists("Help/ZOLT.HLP"));
    EXPECT_FALSE(plat_file_exists("HELP/ZOLT.HLP")) << "directories are taken as written";
    const std::string absolute = std::filesystem::current_path().string() + "/Help/ZOLT.HLP";
    PlatFile f;
    EXPECT_TRUE(f.open(absolute.c_str(), PlatOpen::read));
}

// A file set so: a full disk fails its write and its sync at once, without
// the hook; any other error still goes to the hook.
TEST_F(FilesTest, AFullDiskFailsPlainlyWhereTheCallerAskedIt)
{
    const Bytes data = pattern(1000, 9);
    for (const int err : {ENOSPC, EDQUOT, EFBIG}) {
        write_file("DATA.BIN", pattern(1000, 1));
        hook = HookLog{};
        PlatFile f;
        ASSERT_TRUE(f.open("DATA.BIN", PlatOpen::update));
        f.set_full_disk_fails(true);
        plat_file_inject_fault(PlatFileOp::write, 1, err);
        errno = 0;
        EXPECT_FALSE(f.write(data.data(), data.size())) << err;
        EXPECT_EQ(errno, err);
        plat_file_inject_fault(PlatFileOp::sync, 1, err);
        EXPECT_FALSE(f.sync()) << err;
        EXPECT_TRUE(hook.codes.empty()) << err;
        f.close();
    }
    hook = HookLog{};
    PlatFile f;
    ASSERT_TRUE(f.open("DATA.BIN", PlatOpen::update));
    f.set_full_disk_fails(true);
    plat_file_inject_fault(PlatFileOp::write, 1, EIO);
    EXPECT_TRUE(f.write(data.data(), data.size())) << "retried";
    EXPECT_EQ(hook.codes, std::vector<int>{DOS_ERR_WRITE_FAULT});
}

TEST_F(FilesTest, DiskErrorsReachTheHookWithTheirDosCodeAndRetryRepeats)
{
    struct Case {
        PlatFileOp op;
        int err;
        int code;
    };
    const Case cases[] = {
        {PlatFileOp::write, EIO, DOS_ERR_WRITE_FAULT},
        {PlatFileOp::write, ENOSPC, DOS_ERR_WRITE_FAULT},
        {PlatFileOp::write, EROFS, DOS_ERR_WRITE_PROTECT},
        {PlatFileOp::write, ENXIO, DOS_ERR_NOT_READY},
        {PlatFileOp::write, EBADF, DOS_ERR_GENERAL},
        {PlatFileOp::read, EIO, DOS_ERR_READ_FAULT},
    };
    const Bytes data = pattern(1000, 9);
    for (const Case& c : cases) {
        write_file("DATA.BIN", pattern(1000, 1));
        hook = HookLog{};
        PlatFile f;
        ASSERT_TRUE(f.open("DATA.BIN", PlatOpen::update));
        plat_file_inject_fault(c.op, 1, c.err, 3);
        if (c.op == PlatFileOp::write) {
            EXPECT_TRUE(f.write(data.data(), data.size())) << c.err;
            f.close();
            EXPECT_EQ(read_file("DATA.BIN"), data) << c.err;
        } else {
            Bytes got(1000);
            EXPECT_EQ(f.read(got.data(), got.size()), got.size()) << c.err;
            EXPECT_EQ(got, pattern(1000, 1)) << c.err;
        }
        EXPECT_EQ(hook.codes, std::vector<int>(3, c.code)) << "one question per failure, errno " << c.err;
    }
}

TEST_F(FilesTest, AWriteGivenUpIsReportedAsFailed)
{
    write_file("DATA.BIN", pattern(500, 1));
    hook.answer = PLAT_FAIL;
    PlatFile f;
    ASSERT_TRUE(f.open("DATA.BIN", PlatOpen::update));
    plat_file_inject_fault(PlatFileOp::write, 1, EIO);
    const Bytes data = pattern(500, 2);
    EXPECT_FALSE(f.write(data.data(), data.size()));
    EXPECT_EQ(hook.codes, std::vector<int>{DOS_ERR_WRITE_FAULT});
    f.close();
    EXPECT_EQ(read_file("DATA.BIN"), pattern(500, 1));
}

TEST_F(FilesTest, ACopyIsExactAndReplacesAnOlderTarget)
{
    // Larger than the copy's buffer, and not a multiple of it.
    const Bytes source = pattern(3 * 65536 + 1234, 5);
    write_file("USERS.BBS", source);
    write_file("USERS.BAK", pattern(500000, 6));
    EXPECT_TRUE(plat_file_copy("USERS.BBS", "USERS.BAK"));
    EXPECT_EQ(read_file("USERS.BAK"), source);
    EXPECT_EQ(directory(), (std::vector<std::string>{"USERS.BAK", "USERS.BBS"})) << "no work file is left";

    write_file("EMPTY", {});
    EXPECT_TRUE(plat_file_copy("EMPTY", "USERS.BAK"));
    EXPECT_EQ(read_file("USERS.BAK"), Bytes{});
}

TEST_F(FilesTest, ACopyHasThePermissionsOfItsSource)
{
    // The user file's passwords are the operator's alone: its backup must
    // not be readable by anyone else, whatever the umask gives a new file.
    write_file("USERS.BBS", pattern(1000, 7));
    for (mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0444}}) {
        chmod("USERS.BBS", mode);
        ASSERT_TRUE(plat_file_copy("USERS.BBS", "USERS.BAK"));
        struct stat st;
        ASSERT_EQ(stat("USERS.BAK", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
}

TEST_F(FilesTest, AFailedCopyLeavesTheOldTarget)
{
    const Bytes old_backup = pattern(700, 7);
    write_file("USERS.BAK", old_backup);
    EXPECT_FALSE(plat_file_copy("USERS.BBS", "USERS.BAK")) << "no source";
    EXPECT_EQ(read_file("USERS.BAK"), old_backup);

    write_file("USERS.BBS", pattern(200000, 8));
    hook.answer = PLAT_FAIL;
    plat_file_inject_fault(PlatFileOp::read, 2, EIO);
    EXPECT_FALSE(plat_file_copy("USERS.BBS", "USERS.BAK")) << "a read given up midway";
    EXPECT_EQ(read_file("USERS.BAK"), old_backup);
    plat_file_inject_fault(PlatFileOp::write, 1, ENOSPC);
    EXPECT_FALSE(plat_file_copy("USERS.BBS", "USERS.BAK")) << "a full disk";
    EXPECT_EQ(read_file("USERS.BAK"), old_backup);
    EXPECT_EQ(directory(), (std::vector<std::string>{"USERS.BAK", "USERS.BBS"})) << "no work file is left";
}

// What may stand under a work file's name before the program makes it: a
// link planted to an outside file, a link to nowhere, a stale copy. The work
// file is made anew in the directory; nothing outside is written, and the
// file it replaces does not become a link.
struct Planted {
    const char* what;
    bool link; // a symbolic link (else a stale regular file)
    bool target_exists; // what the link names exists
};

void PrintTo(const Planted& p, std::ostream* os) { *os << p.what; }

class WorkFileName : public FilesTest, public ::testing::WithParamInterface<Planted> {
protected:
    // Plants the thing under name; the outside file lies in a directory of
    // its own.
    void plant(const char* name)
    {
        const Planted p = GetParam();
        std::filesystem::create_directory("outside");
        if (p.target_exists)
            write_file("outside/victim", outside_bytes);
        if (p.link)
            std::filesystem::create_symlink("outside/victim", name);
        else
            write_file(name, pattern(300, 9));
    }
    void expect_outside_untouched()
    {
        if (GetParam().target_exists)
            EXPECT_EQ(read_file("outside/victim"), outside_bytes);
        else
            EXPECT_FALSE(std::filesystem::exists("outside/victim")) << "a file was made through the link";
    }
    const Bytes outside_bytes = pattern(4096, 3);
};

TEST_P(WorkFileName, IsMadeAnewAndNeverFollowed)
{
    plant("WORK.$$$");
    PlatFile f;
    ASSERT_TRUE(f.open("WORK.$$$", PlatOpen::create_new));
    const Bytes mine = pattern(100, 4);
    ASSERT_TRUE(f.write(mine.data(), mine.size()));
    ASSERT_TRUE(f.close());
    EXPECT_FALSE(std::filesystem::is_symlink("WORK.$$$"));
    EXPECT_EQ(read_file("WORK.$$$"), mine);
    expect_outside_untouched();
}

TEST_P(WorkFileName, TheBackupCopyIsMadeBesideItsTarget)
{
    const Bytes users = pattern(5000, 5);
    write_file("USERS.BBS", users);
    plant("USERS.BAK.new");
    ASSERT_TRUE(plat_file_copy("USERS.BBS", "USERS.BAK"));
    EXPECT_FALSE(std::filesystem::is_symlink("USERS.BAK"));
    EXPECT_EQ(read_file("USERS.BAK"), users);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("USERS.BAK.new")));
    expect_outside_untouched();
}

INSTANTIATE_TEST_SUITE_P(Planted, WorkFileName,
    ::testing::Values(Planted{"LinkToAFile", true, true}, Planted{"LinkToNowhere", true, false},
        Planted{"StaleCopy", false, false}),
    NameFromPrint{});

// ---------------------------------------------------------------------------
// Names that are no regular files

// An open that waits on a FIFO would hang the suite: the alarm's default
// action ends the test program instead, which fails the test.
class Deadline {
public:
    explicit Deadline(unsigned seconds) { alarm(seconds); }
    ~Deadline() { alarm(0); }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
};

enum class Kind { fifo, directory, device };

const char* kind_name(Kind k)
{
    switch (k) {
    case Kind::fifo:
        return "FIFO";
    case Kind::directory:
        return "directory";
    case Kind::device:
        return "device";
    }
    return "?";
}

// Puts something that is no regular file under the name.
void make_special(const char* name, Kind kind)
{
    switch (kind) {
    case Kind::fifo:
        ASSERT_EQ(mkfifo(name, 0666), 0) << name;
        break;
    case Kind::directory:
        ASSERT_TRUE(std::filesystem::create_directory(name)) << name;
        break;
    case Kind::device:
        std::filesystem::create_symlink("/dev/zero", name);
        break;
    }
}

TEST_F(FilesTest, AFifoADirectoryOrADeviceUnderAFileNameIsRefusedAtOnce)
{
    const Deadline deadline(20);
    hook.answer = PLAT_FAIL;
    for (const char* name : {"USERS.BBS", "LASTREAD.BBS", "CONFIG.BBS", "ZOLT.CFG", "ZOLT.HLP", "zolt.hlp"}) {
        for (const Kind kind : {Kind::fifo, Kind::directory, Kind::device}) {
            std::filesystem::remove_all(name);
            make_special(name, kind);
            for (const PlatOpen mode : {PlatOpen::read, PlatOpen::update, PlatOpen::create}) {
                PlatFile f;
                EXPECT_FALSE(f.open(name, mode))
                    << name << " as a " << kind_name(kind) << ", mode " << static_cast<int>(mode);
                EXPECT_FALSE(f.is_open());
            }
            EXPECT_TRUE(hook.codes.empty()) << "a name that is no file is no disk error";
            const auto type = std::filesystem::symlink_status(name).type();
            EXPECT_EQ(type,
                kind == Kind::fifo            ? std::filesystem::file_type::fifo
                    : kind == Kind::directory ? std::filesystem::file_type::directory
                                              : std::filesystem::file_type::symlink)
                << name << " was replaced";
        }
    }
    // The copy of the user file does not wait on its source either.
    std::filesystem::remove_all("USERS.BBS");
    make_special("USERS.BBS", Kind::fifo);
    EXPECT_FALSE(plat_file_copy("USERS.BBS", "USERS.BAK"));
    EXPECT_FALSE(std::filesystem::exists("USERS.BAK"));
}

TEST_F(FilesTest, AFileOpenedWithoutWaitingStillReadsAndWritesInFull)
{
    // A regular file's descriptor must not stay non-blocking: reads and
    // writes go on as before.
    write_file("DATA.BIN", pattern(300000, 2));
    PlatFile f;
    ASSERT_TRUE(f.open("DATA.BIN", PlatOpen::update));
    Bytes got(300000);
    EXPECT_EQ(f.read(got.data(), got.size()), got.size());
    EXPECT_EQ(got, pattern(300000, 2));
    const Bytes more = pattern(200000, 3);
    ASSERT_TRUE(f.seek(0, SEEK_END));
    EXPECT_TRUE(f.write(more.data(), more.size()));
    EXPECT_TRUE(f.truncate(300000 + 1000));
    EXPECT_EQ(f.size(), 301000);
    f.close();
    Bytes expected = pattern(300000, 2);
    expected.insert(expected.end(), more.begin(), more.begin() + 1000);
    EXPECT_EQ(read_file("DATA.BIN"), expected);
}

TEST_F(FilesTest, TheDeviceNamesStayDevicesWhateverTheDirectoryHolds)
{
    const Deadline deadline(20);
    // A spooler of our own that keeps what it is given.
    const std::filesystem::path bin = std::filesystem::current_path() / "bin";
    std::filesystem::create_directory(bin);
    {
        std::ofstream lp(bin / "lp");
        lp << "#!/bin/sh\ncat >> \"" << (std::filesystem::current_path() / "printed").string() << "\"\n";
    }
    std::filesystem::permissions(bin / "lp", std::filesystem::perms::owner_all);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);

    for (const char* name : {"NUL", "LPT1", "PRN"})
        make_special(name, Kind::fifo);
    PlatFile nul;
    ASSERT_TRUE(nul.open("NUL", PlatOpen::update));
    EXPECT_TRUE(nul.write("gone", 4));
    char c;
    EXPECT_EQ(nul.read(&c, 1), 0u);
    EXPECT_TRUE(nul.close());
    for (const char* name : {"LPT1", "PRN"}) {
        PlatFile printer;
        ASSERT_TRUE(printer.open(name, PlatOpen::create)) << name;
        EXPECT_TRUE(printer.write(name, std::strlen(name))) << name;
        EXPECT_TRUE(printer.close()) << name;
    }
    setenv("PATH", old_path.c_str(), 1);

    const Bytes printed = read_file("printed");
    EXPECT_EQ(std::string(printed.begin(), printed.end()), "LPT1PRN");
    EXPECT_TRUE(hook.codes.empty());
}

// A print spooler of the test's own, `lp` first on PATH for the test's time.
class Spooler {
public:
    explicit Spooler(const std::string& script)
    {
        const std::filesystem::path bin = std::filesystem::current_path() / "bin";
        std::filesystem::create_directory(bin);
        std::ofstream(bin / "lp") << "#!/bin/sh\n" << script << "\n";
        std::filesystem::permissions(bin / "lp", std::filesystem::perms::owner_all);
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (bin.string() + ":" + old_path_).c_str(), 1);
    }
    ~Spooler() { setenv("PATH", old_path_.c_str(), 1); }
    Spooler(const Spooler&) = delete;
    Spooler& operator=(const Spooler&) = delete;

private:
    std::string old_path_;
};

// The ways a printer can be let go without close(): the exit handlers
// destroying a report's output that Abort left open among them.
struct LetGoCase {
    const char* what;
    void (*let_go)(PlatFile& printer);
};
void PrintTo(const LetGoCase& c, std::ostream* os) { *os << c.what; }

class FilesLetGo : public FilesTest, public ::testing::WithParamInterface<LetGoCase> { };

TEST_P(FilesLetGo, APrinterLetGoWithoutCloseAsksNothing)
{
    const Deadline deadline(20);
    // It takes everything, then fails: its verdict would be a device error.
    const Spooler spooler("cat > /dev/null; exit 1");
    {
        PlatFile printer;
        ASSERT_TRUE(printer.open("LPT1", PlatOpen::create));
        ASSERT_TRUE(printer.write("report", 6));
        GetParam().let_go(printer);
    }
    EXPECT_TRUE(hook.codes.empty());
    // close() still gives the verdict.
    PlatFile printer;
    ASSERT_TRUE(printer.open("LPT1", PlatOpen::create));
    EXPECT_FALSE(printer.close());
    EXPECT_EQ(hook.codes, std::vector<int>{DOS_ERR_WRITE_FAULT});
}

INSTANTIATE_TEST_SUITE_P(Ways, FilesLetGo,
    ::testing::Values(LetGoCase{"destroyed", [](PlatFile&) {}},
        LetGoCase{"moved over", [](PlatFile& printer) { printer = PlatFile{}; }},
        LetGoCase{
            "opened again", [](PlatFile& printer) { ASSERT_TRUE(printer.open("NUL", PlatOpen::create)); }}),
    NameFromPrint{});

// A write to a printer that holds it up: the wait hook runs while it waits,
// and may give the write up.
struct WaitCase {
    const char* what;
    int go_at; // the hook's call at which the spooler starts reading (0: never)
    int stop_at; // the hook's call at which it gives up (0: never)
    bool written;
};
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.what; }

int wait_calls = 0;
const WaitCase* waiting = nullptr;

bool wait_hook()
{
    ++wait_calls;
    if (wait_calls == waiting->go_at)
        write_file("go", Bytes{});
    return wait_calls != waiting->stop_at;
}

class FilesDeviceWait : public FilesTest, public ::testing::WithParamInterface<WaitCase> { };

TEST_P(FilesDeviceWait, AWriteThatWaitsForThePrinterCallsTheHook)
{
    const Deadline deadline(30);
    // It reads nothing until told to (or for ten seconds: a write that
    // blocked without the hook would wait that long, and then fail the
    // test rather than hang it).
    const Spooler spooler(
        "i=0; while [ ! -e go ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done; cat > printed");
    wait_calls = 0;
    waiting = &GetParam();
    const Bytes data = pattern(8 * PLAT_DEVICE_BLOCK, 5);
    PlatFile printer;
    ASSERT_TRUE(printer.open("PRN", PlatOpen::create));
    printer.set_wait_hook(wait_hook);
    EXPECT_EQ(printer.write(data.data(), data.size()), GetParam().written);
    EXPECT_EQ(printer.stopped(), !GetParam().written);
    EXPECT_GE(wait_calls, GetParam().stop_at != 0 ? GetParam().stop_at : GetParam().go_at);
    write_file("go", Bytes{});
    EXPECT_TRUE(printer.close());
    EXPECT_TRUE(hook.codes.empty());
    const Bytes printed = read_file("printed");
    if (GetParam().written) {
        EXPECT_EQ(printed, data);
    } else {
        // What the pipe held when the write gave up, no more.
        EXPECT_LE(printed.size(), PLAT_DEVICE_PIPE);
        EXPECT_TRUE(std::equal(printed.begin(), printed.end(), data.begin()));
    }
}

INSTANTIATE_TEST_SUITE_P(Hooks, FilesDeviceWait,
    ::testing::Values(
        WaitCase{"the hook gives up", 0, 3, false}, WaitCase{"the spooler starts reading", 2, 0, true}),
    NameFromPrint{});

// The program started on a BBS directory where one of its files is no
// regular file: it never waits, and goes on or ends as it does when the file
// cannot be opened.
struct StartCase {
    const char* name;
    Kind kind;
    std::vector<KeyCode> keys;
    int code; // -1: still running when the script ended
    const char* out;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name << " as a " << kind_name(c.kind); }

class StartWithSpecialFile : public Scenario, public ::testing::WithParamInterface<StartCase> { };

// Add, a name, F10: the save that needs CONFIG.BBS and LASTREAD.BBS.
const std::vector<KeyCode> add_keys{0x1E61, 0x2C5A, 0x1265, 0x2064, KEY_F10};
const std::vector<KeyCode> quit_keys{KEY_ALT_X, 0x1579};
// F1 on the main bar: the script ends while help, having found no file to
// read, waits for a key.
const std::vector<KeyCode> help_keys{KEY_F1};

TEST_P(StartWithSpecialFile, IsRefusedAsAFileThatCannotBeOpened)
{
    const StartCase c = GetParam();
    const Deadline deadline(20);
    make_bbs(3);
    const Bytes users = read_file("USERS.BBS");
    std::filesystem::remove(c.name);
    make_special(c.name, c.kind);
    for (const KeyCode k : c.keys)
        headless_push_key(k);

    const RunResult r = run_app();

    const bool help = c.keys == help_keys;
    EXPECT_EQ(r.keys_exhausted, help) << screen_dump();
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(headless_keys_left(), 0u);
    if (std::string_view(c.name) != "USERS.BBS") {
        EXPECT_EQ(read_file("USERS.BBS"), users);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFile, StartWithSpecialFile,
    ::testing::Values(StartCase{"USERS.BBS", Kind::fifo, {}, 1, "\rCannot open USERS.BBS\n"},
        StartCase{"USERS.BBS", Kind::directory, {}, 1, "\rCannot open USERS.BBS\n"},
        StartCase{"USERS.BBS", Kind::device, {}, 1, "\rCannot open USERS.BBS\n"},
        StartCase{"CONFIG.BBS", Kind::fifo, add_keys, 1, "\rCannot open CONFIG.BBS\n"},
        StartCase{"CONFIG.BBS", Kind::directory, add_keys, 1, "\rCannot open CONFIG.BBS\n"},
        StartCase{"LASTREAD.BBS", Kind::fifo, add_keys, 1, "\rCannot open LASTREAD.BBS\n"},
        StartCase{"LASTREAD.BBS", Kind::directory, add_keys, 1, "\rCannot open LASTREAD.BBS\n"},
        StartCase{"ZOLT.CFG", Kind::fifo, quit_keys, 0, ""},
        StartCase{"ZOLT.CFG", Kind::directory, quit_keys, 0, ""},
        StartCase{"ZOLT.HLP", Kind::fifo, help_keys, -1, ""},
        StartCase{"ZOLT.HLP", Kind::directory, help_keys, -1, ""}),
    [](const ::testing::TestParamInfo<StartCase>& i) {
        std::string n = std::string(i.param.name) + "_" + kind_name(i.param.kind);
        std::replace(n.begin(), n.end(), '.', '_');
        return n;
    });

} // namespace

// ---------------------------------------------------------------------------
// Record locks: another process holding a range, as a board does while it
// writes USERS.BBS.

namespace {

struct LockCase {
    const char* name;
    bool ofd; // the other process's lock: by open file description, else classic
    off_t held_start, held_length; // what it holds (length 0: to the end and beyond)
    off_t start, length; // what this process tries
    bool conflict;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

const LockCase lock_cases[] = {
    {"ClassicOverlap", false, 100, 50, 120, 10, true},
    {"OfdOverlap", true, 100, 50, 120, 10, true},
    {"ClassicDisjoint", false, 100, 50, 150, 50, false},
    {"OfdDisjoint", true, 100, 50, 0, 100, false},
    {"ClassicWholeFileMeetsAnyRange", false, 0, 0, 4000, 1, true},
    {"OfdWholeFileMeetsAnyRange", true, 0, 0, 4000, 1, true},
    {"WholeFileMeetsAClassicRange", false, 300, 1, 0, 0, true},
    {"WholeFileMeetsAnOfdRangePastTheEnd", true, 9000, 10, 0, 0, true},
};

class FilesLock : public FilesTest, public ::testing::WithParamInterface<LockCase> { };

} // namespace

TEST_P(FilesLock, AnotherProcesssLockIsReportedWithItsHolderWhereKnown)
{
    const LockCase& c = GetParam();
    TempDir dir{"lock"};
    write_file("USERS.BBS", pattern(1580, 3));
    LockHolder other("USERS.BBS", c.held_start, c.held_length, c.ofd);
    ASSERT_TRUE(other.ok());
    PlatFile f;
    ASSERT_TRUE(f.open("USERS.BBS", PlatOpen::update));
    PlatLockHolder holder;
    holder.pid = 12345;
    const PlatLockResult r = f.try_lock(c.start, c.length, &holder);
    if (!c.conflict) {
        EXPECT_EQ(r, PlatLockResult::taken);
        return;
    }
    EXPECT_EQ(r, PlatLockResult::held);
    // A classic lock has its process; an OFD lock has none to name.
    EXPECT_EQ(holder.pid, c.ofd ? -1 : other.pid());
    // Gone with the other process, the range can be taken.
    other.release();
    EXPECT_EQ(f.try_lock(c.start, c.length), PlatLockResult::taken);
}

INSTANTIATE_TEST_SUITE_P(Ranges, FilesLock, ::testing::ValuesIn(lock_cases), NameFromPrint{});

TEST_F(FilesTest, ALockIsHeldAgainstOthersUntilReleased)
{
    PlatFile f;
    ASSERT_TRUE(open_users(f, PlatOpen::update, 4));
    ASSERT_EQ(f.try_lock(0, 0), PlatLockResult::taken);
    EXPECT_FALSE(lockable_from_elsewhere("USERS.BBS", 158, 158));
    // Another descriptor of the file opened and closed in this process
    // leaves the lock in place, as the pack's own reads of the file do.
    {
        PlatFile reader;
        ASSERT_TRUE(reader.open("USERS.BBS", PlatOpen::read));
        reader.close();
    }
    EXPECT_FALSE(lockable_from_elsewhere("USERS.BBS", 158, 158));
    EXPECT_TRUE(f.unlock(0, 0));
    EXPECT_TRUE(lockable_from_elsewhere("USERS.BBS", 158, 158));
    // A part given back frees that part alone.
    ASSERT_EQ(f.try_lock(0, 316), PlatLockResult::taken);
    EXPECT_TRUE(f.unlock(158, 158));
    EXPECT_FALSE(lockable_from_elsewhere("USERS.BBS", 0, 158));
    EXPECT_TRUE(lockable_from_elsewhere("USERS.BBS", 158, 158));
    // Closing the file lets the rest go.
    f.close();
    EXPECT_TRUE(lockable_from_elsewhere("USERS.BBS", 0, 0));
}

TEST_F(FilesTest, AReadLockHeldHereMeetsAnotherProcesssWriteLock)
{
    PlatFile f;
    ASSERT_TRUE(open_users(f, PlatOpen::read, 5));
    EXPECT_EQ(f.try_lock(0, 0), PlatLockResult::failed) << "a write lock wants a file open for writing";
    ASSERT_EQ(f.try_lock(0, 0, nullptr, true), PlatLockResult::taken);
    EXPECT_FALSE(lockable_from_elsewhere("USERS.BBS", 0, 0));
}

TEST_F(FilesTest, AnInjectedLockFailureFailsThatCallAlone)
{
    PlatFile f;
    ASSERT_TRUE(open_users(f, PlatOpen::update, 6));
    plat_file_inject_fault(PlatFileOp::lock, 2, ENOLCK);
    EXPECT_EQ(f.try_lock(0, 10), PlatLockResult::taken);
    EXPECT_EQ(f.try_lock(20, 10), PlatLockResult::failed);
    EXPECT_EQ(errno, ENOLCK);
    EXPECT_TRUE(lockable_from_elsewhere("USERS.BBS", 20, 10)) << "the failed call took nothing";
    EXPECT_EQ(f.try_lock(20, 10), PlatLockResult::taken);
    EXPECT_FALSE(lockable_from_elsewhere("USERS.BBS", 20, 10));
}

// A file held open is told from one another program put under its name.
TEST_F(FilesTest, AFileHeldOpenKnowsWhenItsNameLeadsElsewhere)
{
    write_file("USERS.BBS", {1, 2, 3});
    PlatFile f;
    EXPECT_FALSE(f.is_file_named("USERS.BBS"));
    ASSERT_TRUE(f.open("users.bbs", PlatOpen::update));
    EXPECT_TRUE(f.is_file_named("USERS.BBS"));
    // Written in place: the same file.
    write_file("USERS.BBS", {4, 5});
    EXPECT_TRUE(f.is_file_named("USERS.BBS"));
    // A new file renamed over the name, as a pack does.
    write_file("USERS.$$$", {6});
    ASSERT_EQ(std::rename("USERS.$$$", "USERS.BBS"), 0);
    EXPECT_FALSE(f.is_file_named("USERS.BBS"));
    PlatFile g;
    ASSERT_TRUE(g.open("USERS.BBS", PlatOpen::read));
    EXPECT_TRUE(g.is_file_named("USERS.BBS"));
    // The name removed.
    ASSERT_EQ(std::remove("USERS.BBS"), 0);
    EXPECT_FALSE(g.is_file_named("USERS.BBS"));
}
