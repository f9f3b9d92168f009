// Two BBS directories held at once by one program, each through a Board of
// its own (core/board.h): every file of a board is named relative to its
// directory, so neither board, nor the program's own directory, sees the
// other's files, and a user moves from one to the other under both boards'
// whole-file locks.
#include "core/board.h"
#include "core/boardstart.h"
#include "core/filelock.h"
#include "core/packengine.h"
#include "core/record.h"
#include "core/userfile.h"
#include "platform/files.h"
#include "tests/testfiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <vector>

namespace {

UserRecord named_user(const char* name)
{
    UserRecord r{};
    std::uint8_t* at = r.text(FLD_NAME);
    at[0] = static_cast<std::uint8_t>(std::strlen(name));
    std::memcpy(at + 1, name, at[0]);
    return r;
}

// A board in dir: the users, LASTREAD.BBS with a record of its own pattern
// for each, and CONFIG.BBS saying the BBS keeps them.
void make_board(const std::string& dir, const std::vector<const char*>& names, unsigned seed)
{
    std::filesystem::create_directory(dir);
    Bytes users;
    for (const char* n : names) {
        const UserRecord r = named_user(n);
        users.insert(users.end(), r.bytes, r.bytes + USER_RECORD_SIZE);
    }
    write_file(dir + "/USERS.BBS", users);
    write_file(dir + "/LASTREAD.BBS", pattern(names.size() * LASTREAD_RECORD_SIZE, seed));
    Bytes config(CONFIG_BBS_SIZE, 0);
    config[CONFIG_LASTREAD_FLAG] = 1;
    write_file(dir + "/CONFIG.BBS", config);
}

std::string name_of(const UserRecord& r)
{
    const std::uint8_t* t = r.text(FLD_NAME);
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
}

// Whether another program could take a write lock on the whole of the file.
bool lockable(const char* name)
{
    LockHolder other(name, 0, 0, true);
    return other.ok();
}

TEST(TwoBoards, AUserMovesFromOneBoardToTheOtherUnderBothBoardsLocks)
{
    TempDir home{"twoboards"};
    // The program's own directory holds a board too, which neither of the
    // two may touch.
    make_board(".", {"HOME ONE"}, 1);
    const Bytes home_users = read_file("USERS.BBS");
    const Bytes home_lastread = read_file("LASTREAD.BBS");
    make_board("east", {"EAST ONE", "EAST TWO", "EAST THREE"}, 2);
    make_board("west", {"WEST ONE", "WEST TWO"}, 3);
    const Bytes east_lastread = read_file("east/LASTREAD.BBS");
    const Bytes west_lastread = read_file("west/LASTREAD.BBS");

    Board east, west;
    ASSERT_TRUE(east.open_directory("east"));
    ASSERT_TRUE(west.open_directory("west"));
    ASSERT_TRUE(east.open());
    ASSERT_TRUE(west.open());
    EXPECT_EQ(east.record_count(), 3u);
    EXPECT_EQ(west.record_count(), 2u);

    FileLock east_lock, west_lock;
    {
        const PlatDirScope in = east.enter();
        ASSERT_TRUE(lock_whole_files(east_lock, true).taken());
    }
    {
        const PlatDirScope in = west.enter();
        ASSERT_TRUE(lock_whole_files(west_lock, true).taken());
    }
    // Each lock is on its own board's files, and on nothing of the
    // program's directory.
    EXPECT_FALSE(lockable("east/USERS.BBS"));
    EXPECT_FALSE(lockable("east/LASTREAD.BBS"));
    EXPECT_FALSE(lockable("west/USERS.BBS"));
    EXPECT_FALSE(lockable("west/LASTREAD.BBS"));
    EXPECT_TRUE(lockable("USERS.BBS"));

    UserRecord moved{};
    ASSERT_TRUE(east.read_fresh(1, moved));
    ASSERT_EQ(name_of(moved), "EAST TWO");
    // West's whole-file lock already covers the end its Add would lock.
    const AddLockTaker covered = [](const std::function<LockTry()>&) { return true; };
    std::uint16_t placed = 0;
    ASSERT_EQ(west.append(moved, &placed, covered), AddResult::added);
    EXPECT_EQ(placed, 2u);
    UserRecord gone = moved;
    gone.attr() |= ATTR_DELETED;
    ASSERT_EQ(east.write_image(1, gone), 0);
    east_lock.release();
    west_lock.release();
    EXPECT_TRUE(lockable("east/USERS.BBS"));
    EXPECT_TRUE(lockable("west/USERS.BBS"));

    // West holds the user after its own, with an all-zero last-read record
    // after its own two; its Add left no journal behind anywhere.
    ASSERT_EQ(west.record_count(), 3u);
    UserRecord got{};
    ASSERT_TRUE(west.read_fresh(0, got));
    EXPECT_EQ(name_of(got), "WEST ONE");
    ASSERT_TRUE(west.read_fresh(2, got));
    EXPECT_EQ(std::memcmp(got.bytes, moved.bytes, USER_RECORD_SIZE), 0);
    Bytes west_after = west_lastread;
    west_after.resize(west_after.size() + LASTREAD_RECORD_SIZE, 0);
    EXPECT_EQ(read_file("west/LASTREAD.BBS"), west_after);
    EXPECT_EQ(west.read_lastread_flag(), LastReadFlag::set);
    for (const char* j : {"west/ZOLTADD.$$$", "east/ZOLTADD.$$$", "ZOLTADD.$$$"})
        EXPECT_FALSE(std::filesystem::exists(j)) << j;

    // East keeps its three records, the moved one marked deleted in place.
    ASSERT_EQ(east.record_count(), 3u);
    ASSERT_TRUE(east.read_fresh(1, got));
    EXPECT_EQ(name_of(got), "EAST TWO");
    EXPECT_NE(got.attr() & ATTR_DELETED, 0);
    ASSERT_TRUE(east.read_fresh(2, got));
    EXPECT_EQ(name_of(got), "EAST THREE");
    EXPECT_EQ(read_file("east/LASTREAD.BBS"), east_lastread);

    // The program's own board: not opened, not written.
    EXPECT_EQ(user_record_count(), 0u);
    EXPECT_EQ(read_file("USERS.BBS"), home_users);
    EXPECT_EQ(read_file("LASTREAD.BBS"), home_lastread);
    east.close();
    west.close();
}

// A board's start runs the recoveries in its own directory: the work file
// of a pack cut short there goes, the program's own stays.
TEST(TwoBoards, ABoardsStartRecoversInItsOwnDirectory)
{
    TempDir home{"twoboards"};
    make_board(".", {"HOME ONE"}, 1);
    make_board("east", {"EAST ONE", "EAST TWO"}, 2);
    write_file("east/USERS.$$$", pattern(USER_RECORD_SIZE, 4));
    write_file("USERS.$$$", pattern(USER_RECORD_SIZE, 5));

    Board east;
    ASSERT_TRUE(east.open_directory("east"));
    int met = 0;
    const BoardStart start = board_open_for_changes(east, false, [&met](const PackRecovery& r) {
        EXPECT_EQ(r.kind, PackRecovery::done);
        // Before the Add journal is looked at or USERS.BBS opened.
        EXPECT_EQ(met++, 0);
    });
    EXPECT_EQ(met, 1);
    EXPECT_EQ(start.pack.kind, PackRecovery::done);
    EXPECT_EQ(start.add, AddRecovery::none);
    ASSERT_TRUE(start.opened);
    EXPECT_EQ(east.record_count(), 2u);
    EXPECT_FALSE(std::filesystem::exists("east/USERS.$$$"));
    EXPECT_EQ(read_file("USERS.$$$"), pattern(USER_RECORD_SIZE, 5));
    east.close();
}

// Each board finds its files by its directory alone, by the DOS names'
// letter-case rule too, and a board whose directory holds no USERS.BBS does
// not open the program's instead.
TEST(TwoBoards, EachBoardNamesItsFilesInItsOwnDirectory)
{
    TempDir home{"twoboards"};
    make_board(".", {"HOME ONE"}, 1);
    make_board("lower", {"LOW ONE", "LOW TWO"}, 2);
    std::filesystem::rename("lower/USERS.BBS", "lower/users.bbs");
    std::filesystem::create_directory("empty");

    Board lower, empty, missing;
    ASSERT_TRUE(lower.open_directory("lower"));
    ASSERT_TRUE(lower.open());
    EXPECT_EQ(lower.record_count(), 2u);
    ASSERT_TRUE(empty.open_directory("empty"));
    EXPECT_FALSE(empty.open());
    EXPECT_EQ(empty.read_lastread_flag(), LastReadFlag::unreadable);
    EXPECT_FALSE(missing.open_directory("nowhere"));
    // The scope of a board ends with it: the program's directory is the
    // active one again.
    {
        const PlatDirScope in = lower.enter();
        EXPECT_TRUE(plat_file_exists("USERS.BBS"));
        EXPECT_EQ(plat_directory_path("USERS.BBS"), "lower/USERS.BBS");
    }
    EXPECT_EQ(plat_directory_fd(), AT_FDCWD);
    ASSERT_TRUE(user_open());
    EXPECT_EQ(user_record_count(), 1u);
    user_close();
    lower.close();
}

} // namespace
