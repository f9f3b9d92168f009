// The file services of the platform layer as the user file relies on them:
// names in other letter case, the critical-error hook with Retry, and the
// byte-for-byte copy that replaces its target in one step.
#include "app/record.h"
#include "app/userfile.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tests/testfiles.h"
#include "tests/teststate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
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

} // namespace
