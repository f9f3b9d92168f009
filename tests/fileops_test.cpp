// The table of file operations: a table put in place of the default one
// sees every operation the file services make on a file, in the order they
// make them, and what it answers is what the file services act on.
#include "platform/fileops.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "tests/testfiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Each wrapper below adds its name before it acts, so a refused operation is listed too. The list
// is shared by the tests, and SetUp empties it.
std::vector<std::string> calls;
int fail_write = 0; // the errno the table's write answers with; 0: none
int fail_rename = 0;

// The wrappers pass on to the default table by name. plat_file_ops() would give back the logging
// table while a test runs, and each wrapper would call itself without end.
const PlatFileOps& sys() { return plat_file_default_ops(); }

int log_open(const char* p, int f, mode_t m)
{
    calls.push_back("open");
    return sys().open(p, f, m);
}
int log_close(int fd)
{
    calls.push_back("close");
    return sys().close(fd);
}
int log_release(int fd)
{
    calls.push_back("release");
    return sys().release(fd);
}
void log_begin_read(int fd)
{
    calls.push_back("begin_read");
    sys().begin_read(fd);
}
ssize_t log_read(int fd, void* b, std::size_t n, off_t at)
{
    calls.push_back("read");
    return sys().read(fd, b, n, at);
}
ssize_t log_write(int fd, const void* b, std::size_t n, off_t at)
{
    calls.push_back("write");
    // A refusal never reaches the default table, so the file keeps its bytes. The caller sees what
    // a failed system call gives: -1, with the reason in errno.
    if (fail_write != 0) {
        errno = fail_write;
        return -1;
    }
    return sys().write(fd, b, n, at);
}
int log_sync(int fd)
{
    calls.push_back("sync");
    return sys().sync(fd);
}
int log_sync_dir(const char* d)
{
    calls.push_back("sync_dir");
    return sys().sync_dir(d);
}
int log_rename(const char* a, const char* b)
{
    calls.push_back("rename");
    if (fail_rename != 0) {
        errno = fail_rename;
        return -1;
    }
    return sys().rename(a, b);
}
int log_remove(const char* p)
{
    calls.push_back("remove");
    return sys().remove(p);
}
int log_discard(const char* p)
{
    calls.push_back("discard");
    return sys().discard(p);
}
int log_truncate(int fd, off_t n)
{
    calls.push_back("truncate");
    return sys().truncate(fd, n);
}
int log_chmod(int fd, mode_t m)
{
    calls.push_back("chmod");
    return sys().chmod(fd, m);
}
int log_chown(int fd, uid_t u, gid_t g)
{
    calls.push_back("chown");
    return sys().chown(fd, u, g);
}
int log_fstat(int fd, struct stat* st)
{
    calls.push_back("fstat");
    return sys().fstat(fd, st);
}
int log_lstat(const char* p, struct stat* st)
{
    calls.push_back("lstat");
    return sys().lstat(p, st);
}
int log_stat(const char* p, struct stat* st)
{
    calls.push_back("stat");
    return sys().stat(p, st);
}
int log_lock(int fd, int cmd, struct flock* range)
{
    // Taking and releasing a lock share one entry of the table; only the range's type tells them
    // apart.
    calls.push_back(range->l_type == F_UNLCK ? "unlock" : "lock");
    return sys().lock(fd, cmd, range);
}

// The entries are matched to the table's members by position. Some neighbours, such as remove and
// discard, have the same signature, so swapping them would still compile and log the wrong names.
constexpr PlatFileOps logging_ops{
    log_open,
    log_close,
    log_release,
    log_begin_read,
    log_read,
    log_write,
    log_sync,
    log_sync_dir,
    log_rename,
    log_remove,
    log_discard,
    log_truncate,
    log_chmod,
    log_chown,
    log_fstat,
    log_lstat,
    log_stat,
    log_lock,
};

// -1 stands until answer_fail is called, so a code left by an earlier test can't satisfy a check.
int hook_code = -1;
int answer_fail(int code, bool, int)
{
    hook_code = code;
    return PLAT_FAIL;
}

class FileOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls.clear();
        fail_write = 0;
        fail_rename = 0;
        hook_code = -1;
        // The table in force is noted before it is replaced; the other way round, TearDown would
        // put the logging table back.
        before_ = &plat_file_ops();
        plat_file_set_ops(&logging_ops);
    }
    void TearDown() override
    {
        plat_file_set_ops(before_);
        plat_set_critical_handler(nullptr);
    }

    // Being a member, the directory is made before SetUp and destroyed after TearDown, when the
    // earlier table is back in force.
    TempDir dir_{"fileops"};
    const PlatFileOps* before_ = nullptr;
};

TEST_F(FileOps, EveryOperationOnAFileGoesThroughTheTableInOrder)
{
    {
        PlatFile f;
        ASSERT_TRUE(f.open("A.DAT", PlatOpen::create));
        ASSERT_TRUE(f.write("abc", 3));
        ASSERT_TRUE(f.sync());
        EXPECT_EQ(f.size(), 3);
        EXPECT_EQ(f.try_lock(0, 0), PlatLockResult::taken);
        EXPECT_TRUE(f.unlock(0, 0));
        ASSERT_TRUE(f.truncate(1));
        ASSERT_TRUE(f.take_mode_of("A.DAT"));
        // This explicit close is logged as "close". The two files below that just go out of scope
        // are logged as "release".
        ASSERT_TRUE(f.close());
    }
    {
        PlatFile f;
        ASSERT_TRUE(f.open("A.DAT", PlatOpen::read));
        char buffer[8];
        // truncate(1) left one byte. The first read yields it, the second yields 0 for the end,
        // hence "read" twice in the list.
        EXPECT_EQ(f.read(buffer, sizeof buffer), 1u); // one byte, then the end
    }
    ASSERT_TRUE(plat_file_rename("A.DAT", "B.DAT"));
    ASSERT_TRUE(plat_file_sync_directory("B.DAT"));
    ASSERT_TRUE(plat_file_remove("B.DAT"));
    EXPECT_EQ(plat_file_look("B.DAT").presence, PlatPresence::absent);
    {
        PlatFile f;
        // create_new logs a "discard" of the name before its "open"; plain create above logs
        // "open" alone.
        ASSERT_TRUE(f.open("C.NEW", PlatOpen::create_new));
    }
    PlatFileStamp stamp;
    EXPECT_TRUE(plat_file_stamp("C.NEW", stamp));
    // The whole list is compared, so an extra, missing or reordered call fails the test.
    const std::vector<std::string> expected{
        "open",
        "write",
        "sync",
        "fstat",
        "lock",
        "unlock",
        "truncate",
        "chown",
        "chmod",
        "close",
        "open",
        "begin_read",
        "read",
        "read",
        "release",
        "rename",
        "sync_dir",
        "remove",
        "lstat",
        "discard",
        "open",
        "release",
        "stat",
    };
    EXPECT_EQ(calls, expected);
    EXPECT_FALSE(std::filesystem::exists("B.DAT"));
    EXPECT_TRUE(std::filesystem::exists("C.NEW"));
}

TEST_F(FileOps, TheTablesAnswerIsWhatTheFileServicesActOn)
{
    write_text("A.DAT", "old");
    write_text("A.NEW", "new");
    plat_set_critical_handler(answer_fail);

    // A write the table refuses for a full disk: reported to the
    // critical-error hook as a write fault, and never as done.
    fail_write = ENOSPC;
    PlatFile f;
    ASSERT_TRUE(f.open("A.DAT", PlatOpen::update));
    EXPECT_FALSE(f.write("xyz", 3));
    EXPECT_EQ(hook_code, DOS_ERR_WRITE_FAULT);
    f.close();
    EXPECT_EQ(read_file("A.DAT"), (Bytes{'o', 'l', 'd'}));

    // A rename the table refuses: the replace fails and leaves both files.
    fail_rename = EACCES;
    EXPECT_FALSE(plat_file_replace("A.NEW", "A.DAT"));
    // fail_write is still ENOSPC here, so EACCES shows that the rename's refusal ended the
    // replace, and that errno outlives the call.
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(read_file("A.DAT"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(read_file("A.NEW"), (Bytes{'n', 'e', 'w'}));
}

TEST_F(FileOps, NoTablePutsTheDefaultBack)
{
    plat_file_set_ops(nullptr);
    EXPECT_EQ(&plat_file_ops(), &plat_file_default_ops());
    PlatFile f;
    ASSERT_TRUE(f.open("A.DAT", PlatOpen::create));
    // SetUp emptied the list, so one logged name would mean the open still went through the
    // logging table.
    EXPECT_TRUE(calls.empty());
}

} // namespace
