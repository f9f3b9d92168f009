// The user file: reading and writing records by number, the last-read
// record of a new user, CONFIG.BBS's flag, the backup copy, and disk errors.
#include "app/mainscreen.h"
#include "app/settings/config.h"
#include "core/record.h"
#include "core/userfile.h"
#include "lib/screen/libcore.h"
#include "platform/filetest/filetest.h"
#include "platform/headless/headless.h"
#include "tests/testfiles.h"
#include "tests/testnames.h"
#include "tests/teststate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Drives the user file functions against real files in a temporary directory and compares three
// views of a record: the bytes on disk, the raw buffer user_rec, and the text fields in work_rec.
// A typical test builds its files with the byte helpers, calls user_open, then loads, edits
// work_rec and writes. All this state is global, so the fixture resets it before and after a test.
// Disk errors are injected through the platform layer and observed through record_hook, which logs
// into the global hook. The last test runs the separate sample generator and reads its output
// through the same functions.
extern char** environ;

namespace {

// A record whose bytes tell which user it is.
Bytes record_bytes(int n)
{
    // Starting from zeros fixes the bytes not set below, so whole records can be compared with ==.
    Bytes r(USER_RECORD_SIZE, 0);
    const std::string name = "User " + std::to_string(n);
    // The name is stored as a length byte followed by its characters: for n = 12 that is 7, then
    // "User 12".
    r[UR_NAME] = static_cast<std::uint8_t>(name.size());
    std::memcpy(r.data() + UR_NAME + 1, name.data(), name.size());
    // The top attribute bit is set so that a load and write which dropped it would show up in a
    // comparison.
    r[UR_ATTR] = 0x80;
    // Only the low byte of n is kept, so record 300 gets 44 here. The name still carries the full
    // number and tells such records apart.
    r[UR_NUMBERS + 8] = static_cast<std::uint8_t>(n); // SecLevel
    // The reserved bytes count up from n, giving 7, 8, 9 and so on for record 7, so a write that
    // cleared or shifted them would be noticed.
    for (std::size_t i = 0; i < UR_RESERVED_SIZE; ++i)
        r[UR_RESERVED + i] = static_cast<std::uint8_t>(n + i);
    return r;
}

// Builds count whole records, numbered from 0, then the first partial bytes of the next one:
// users_file(3, 100) is records 0 to 2 and 100 bytes of record 3. partial must not exceed
// USER_RECORD_SIZE, because it is used as an offset into a single record.
Bytes users_file(int count, std::size_t partial = 0)
{
    Bytes all;
    for (int n = 0; n < count; ++n) {
        Bytes r = record_bytes(n);
        all.insert(all.end(), r.begin(), r.end());
    }
    Bytes tail = record_bytes(count);
    all.insert(all.end(), tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(partial));
    return all;
}

// Gives a zeroed CONFIG.BBS image of any size. When the image is too short to hold the flag byte,
// the flag argument is ignored rather than written past the end.
Bytes config_bbs(std::size_t size, std::uint8_t flag)
{
    Bytes c(size, 0);
    if (size > CONFIG_LASTREAD_FLAG)
        c[CONFIG_LASTREAD_FLAG] = flag;
    return c;
}

// Copies n bytes from offset at without a bounds check, so the tests assert the file's size before
// they slice it.
Bytes slice(const Bytes& b, std::size_t at, std::size_t n)
{
    return Bytes(
        b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// Takes a copy of the raw record, which is separate from the unpacked text in work_rec; user_read
// is checked against this one.
Bytes buffer_bytes() { return Bytes(user_rec.bytes, user_rec.bytes + USER_RECORD_SIZE); }

// The Name in the WorkRecord, as the last load unpacked it.
std::string loaded_name() { return work_rec.name; }

// What the critical-error hook was asked, and how it answers.
struct HookLog {
    int calls = 0;
    int code = -1;
    // Starts as true so that a test expecting false also proves that the hook filled it in.
    bool device = true;
    int drive = -1;
    // Retry is the default, so a test that wants the operation given up must set PLAT_FAIL after
    // resetting the log.
    int answer = PLAT_RETRY;
};
// Global because the hook is a plain function with no context argument through which a log could
// be passed.
HookLog hook;

// Gives the same answer on each call. With PLAT_RETRY an operation is therefore tried until the
// injected faults run out, and calls ends up as the number of failures seen.
int record_hook(int code, bool device, int drive)
{
    ++hook.calls;
    hook.code = code;
    hook.device = device;
    hook.drive = drive;
    return hook.answer;
}

// googletest constructs the fixture before SetUp and destroys it after TearDown, so dir exists for
// the whole test and is removed only once the reset has run.
class UserFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_module_state();
        // Set after the reset, so the reset cannot undo it.
        cfg.backups = 1;
        hook = HookLog{};
    }
    // The user file closes before the directory goes.
    void TearDown() override { reset_module_state(); }

    // Runs f, which must end the program; gives what it printed and checks
    // the exit code.
    template <typename F> std::string expect_exit(F f, int code)
    {
        testing::internal::CaptureStdout();
        int got = -1;
        try {
            f();
        } catch (const PlatExit& e) {
            got = e.code;
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(got, code);
        return out;
    }

    // Each test runs in a directory of its own, as the program runs in a BBS
    // directory.
    TempDir dir{"userfile"};
};

TEST_F(UserFileTest, AnEmptyFileOpensAndHasNoRecordZero)
{
    write_file("USERS.BBS", {});
    user_open();
    EXPECT_TRUE(user_file.is_open());
    EXPECT_EQ(user_record_count(), 0u);
    // The next free number equals the count of whole records, so the first user of an empty file
    // becomes record 0.
    EXPECT_EQ(user_new_record_number(), 0);
    // A non-zero pattern tells an untouched buffer from one that was cleared or partly filled.
    std::memset(user_rec.bytes, 0x5A, USER_RECORD_SIZE);
    EXPECT_NE(user_read(0), 0);
    EXPECT_EQ(at_eof, 1);
    EXPECT_EQ(buffer_bytes(), Bytes(USER_RECORD_SIZE, 0x5A)) << "a missing record leaves the buffer";
    EXPECT_NE(user_load(0), 0);
}

TEST_F(UserFileTest, ReadsRecordsByNumberAndLeavesThePositionAfterThem)
{
    write_file("USERS.BBS", users_file(3));
    user_open();
    for (std::uint16_t n = 0; n < 3; ++n) {
        // Raised before each load so that the 0 checked afterwards must come from the read itself.
        user_set_bof(1);
        EXPECT_EQ(user_load(n), 0);
        EXPECT_EQ(at_eof, 0);
        EXPECT_EQ(at_bof, 0) << "every read clears Bof";
        EXPECT_EQ(buffer_bytes(), record_bytes(n));
        EXPECT_EQ(work_rec.name, "User " + std::to_string(n));
        // The position has to follow the record asked for, however much was read from disk to get
        // it: after record 0 it is one record size, after record 2 it is three.
        EXPECT_EQ(user_file.tell(), static_cast<off_t>((n + 1) * USER_RECORD_SIZE));
    }
}

TEST_F(UserFileTest, NumbersPastTheEndReadAsMissing)
{
    // The 100 extra bytes sit where record 3 would begin, so number 3 tests the partial record and
    // the larger numbers test offsets beyond the file's end.
    write_file("USERS.BBS", users_file(3, 100));
    user_open();
    EXPECT_EQ(user_record_count(), 3u) << "a trailing partial record is not a record";
    for (std::uint16_t n : {std::uint16_t{3}, std::uint16_t{4}, std::uint16_t{1000}, std::uint16_t{65535}}) {
        // Reloading record 1 on each pass gives the buffer and work_rec known contents, which the
        // failed load must then leave alone.
        ASSERT_EQ(user_load(1), 0);
        user_set_bof(1);
        EXPECT_NE(user_load(n), 0) << n;
        EXPECT_EQ(at_eof, 1) << n;
        EXPECT_EQ(at_bof, 0) << n;
        EXPECT_EQ(buffer_bytes(), record_bytes(1)) << "record " << n << " left the buffer alone";
        EXPECT_STREQ(work_rec.name, "User 1") << n;
    }
}

TEST_F(UserFileTest, WritesARecordInPlaceAndReadsItBack)
{
    write_file("USERS.BBS", users_file(3));
    user_open();
    ASSERT_EQ(user_load(1), 0);
    // The three trailing spaces must not reach the disk: the text is 15 characters long but the
    // stored length is 12.
    std::strcpy(work_rec.name, "Changed Name   ");
    // The numbers array starts at the credit field, so a field's index is its id minus FLD_CREDIT.
    // The padded text "200  " must come out as the byte 200.
    std::strcpy(work_rec.numbers[FLD_SEC_LEVEL - FLD_CREDIT], "200  ");
    // Both flags are raised first, so finding them at 0 shows that a successful write clears them.
    user_set_eof(1);
    user_set_bof(1);
    EXPECT_EQ(user_write(1), 0);
    EXPECT_EQ(at_eof, 0);
    EXPECT_EQ(at_bof, 0);

    const Bytes disk = read_file("USERS.BBS");
    ASSERT_EQ(disk.size(), 3 * USER_RECORD_SIZE);
    // Built from the original record, so anything the edit did not touch is expected back
    // unchanged. The new name is longer than "User 1" and covers all of its characters.
    Bytes expected = record_bytes(1);
    expected[UR_NAME] = 12;
    std::memcpy(expected.data() + UR_NAME + 1, "Changed Name", 12);
    expected[UR_NUMBERS + 8] = 200;
    EXPECT_EQ(slice(disk, USER_RECORD_SIZE, USER_RECORD_SIZE), expected)
        << "bit 7 and bytes 150 to 157 are written back as found";
    // The neighbours on both sides are compared too, which catches a write at a wrong offset or of
    // a wrong length.
    EXPECT_EQ(slice(disk, 0, USER_RECORD_SIZE), record_bytes(0));
    EXPECT_EQ(slice(disk, 2 * USER_RECORD_SIZE, USER_RECORD_SIZE), record_bytes(2));
    EXPECT_EQ(buffer_bytes(), expected) << "the buffer holds the record as read back";
}

TEST_F(UserFileTest, ANewRecordTakesThePlaceOfAPartialOne)
{
    write_file("USERS.BBS", users_file(2, 50));
    user_open();
    // Two whole records and 50 stray bytes still give 2 as the next number, since only whole
    // records count.
    ASSERT_EQ(user_new_record_number(), 2);
    std::strcpy(work_rec.name, "New User");
    EXPECT_EQ(user_write(2), 0);
    const Bytes disk = read_file("USERS.BBS");
    // Exactly three records: the new one starts on top of the 50 bytes. Appending at the physical
    // end would leave the file 50 bytes too long and the record misaligned.
    ASSERT_EQ(disk.size(), 3 * USER_RECORD_SIZE);
    EXPECT_EQ(disk[2 * USER_RECORD_SIZE + UR_NAME], 8);
    EXPECT_EQ(user_record_count(), 3u);
    EXPECT_EQ(user_new_record_number(), 3);
}

TEST_F(UserFileTest, AWriteFarPastTheEndIsRefused)
{
    const Bytes before = users_file(2);
    write_file("USERS.BBS", before);
    user_open();
    std::strcpy(work_rec.name, "Nobody");
    // With two records, number 2 would be a normal append. Number 3 is the first that would leave
    // a hole, so it is the lowest number to be refused.
    EXPECT_NE(user_write(3), 0);
    EXPECT_NE(user_write(65535), 0);
    EXPECT_EQ(read_file("USERS.BBS"), before) << "no gap of zero bytes was written";
}

TEST_F(UserFileTest, AFullFileHasNoRoomForRecord65535)
{
    // 65,535 records, the last one recognisable; the rest are holes.
    {
        std::ofstream out("USERS.BBS", std::ios::binary);
        const Bytes last = record_bytes(7);
        // Seeking before writing leaves a hole that reads as zeros, so a file of full size is made
        // by writing one record.
        out.seekp(static_cast<std::streamoff>(65534 * USER_RECORD_SIZE));
        out.write(reinterpret_cast<const char*>(last.data()), static_cast<std::streamsize>(last.size()));
    }
    user_open();
    EXPECT_EQ(user_record_count(), 65535u);
    EXPECT_EQ(user_load(65534), 0);
    EXPECT_STREQ(work_rec.name, "User 7");
    EXPECT_NE(user_read(65535), 0);
    // The count is 65,535, so the next record would need that number, but the highest number in
    // use is 65534. The special value is returned instead, and a direct write to 65535 is refused
    // below.
    EXPECT_EQ(user_new_record_number(), USER_NO_ROOM);
    EXPECT_NE(user_write(65535), 0);
    EXPECT_EQ(std::filesystem::file_size("USERS.BBS"), 65535 * USER_RECORD_SIZE);
    // Records already there can still be written.
    std::strcpy(work_rec.name, "Last User");
    EXPECT_EQ(user_write(65534), 0);
    EXPECT_EQ(user_load(65534), 0);
    EXPECT_STREQ(work_rec.name, "Last User");
}

// ---------------------------------------------------------------------------
// Reading in blocks

// The orders a scan reads in: forward and backward over more records than
// one block holds, and jumps that land inside, before and after the block
// read last.
struct ReadOrder {
    // Used directly as the test's name suffix, so it may hold only letters, digits and
    // underscores.
    const char* what;
    // Plain ints, so a list can run down to 0 and also name records beyond the end; the test
    // narrows them when it calls user_read.
    std::vector<int> numbers;
};

// Counts from one number to the other in either direction, both ends included: counting(0, 1300)
// gives 1301 numbers and counting(1299, 0) gives 1300. The loop variable must be signed, because
// counting down to 0 stops only when it reaches -1.
std::vector<int> counting(int from, int to)
{
    std::vector<int> v;
    for (int n = from; from <= to ? n <= to : n >= to; n += from <= to ? 1 : -1)
        v.push_back(n);
    return v;
}

// googletest finds this overload by argument type and prints the label instead of the object's
// bytes.
void PrintTo(const ReadOrder& o, std::ostream* os) { *os << o.what; }

// The parameter interface is added beside the fixture. Using TestWithParam here would bring in a
// second ::testing::Test base.
class UserFileReadOrder : public UserFileTest, public ::testing::WithParamInterface<ReadOrder> { };

TEST_P(UserFileReadOrder, EveryReadGivesItsRecordAndLeavesThePositionAfterIt)
{
    write_file("USERS.BBS", users_file(1300, 60));
    user_open();
    for (int n : GetParam().numbers) {
        // Record 1300 exists only as 60 bytes, so it must give 1, the value for a missing record.
        ASSERT_EQ(user_read(static_cast<std::uint16_t>(n)), n < 1300 ? 0 : 1) << n;
        // A missing record has no contents or position to check, but the loop goes on, so the next
        // read shows that a miss does not spoil later ones.
        if (n >= 1300)
            continue;
        ASSERT_EQ(buffer_bytes(), record_bytes(n)) << n;
        ASSERT_EQ(user_file.tell(), static_cast<off_t>((n + 1) * USER_RECORD_SIZE)) << n;
    }
}

// In the jumps, 699 and 701 fall on either side of the earlier 700, and 1300 is a miss in the
// middle of the list, followed by reads that must succeed.
INSTANTIATE_TEST_SUITE_P(Orders, UserFileReadOrder,
    ::testing::Values(ReadOrder{"forward", counting(0, 1300)}, ReadOrder{"backward", counting(1299, 0)},
        ReadOrder{"jumps", {700, 0, 1299, 1300, 699, 701, 5, 1200, 4, 650, 1298, 3}}),
    [](const ::testing::TestParamInfo<ReadOrder>& info) { return std::string(info.param.what); });

TEST_F(UserFileTest, AScanAfterAWriteReadsWhatWasWritten)
{
    write_file("USERS.BBS", users_file(20));
    user_open();
    // Loading the records in order first gives any block kept in memory a chance to hold the old
    // record 7, which the write must not leave stale.
    for (std::uint16_t n = 0; n < 20; ++n)
        ASSERT_EQ(user_load(n), 0);
    // After the loop work_rec holds record 19. Record 7 must be loaded again, or the write would
    // store user 19's fields under number 7.
    ASSERT_EQ(user_load(7), 0);
    std::strcpy(work_rec.name, "Written");
    ASSERT_EQ(user_write(7), 0);
    EXPECT_EQ(loaded_name(), "Written") << "the read back";
    std::strcpy(work_rec.name, "Added");
    // Number 20 equals the current count, so this write appends. The fields other than the name
    // are those of record 7, still in work_rec from the read back.
    ASSERT_EQ(user_write(20), 0);

    for (std::uint16_t n = 0; n <= 20; ++n) {
        ASSERT_EQ(user_load(n), 0) << n;
        EXPECT_EQ(loaded_name(), n == 7 ? "Written" : n == 20 ? "Added" : "User " + std::to_string(n)) << n;
    }
    EXPECT_NE(user_read(21), 0);
}

TEST_F(UserFileTest, AChangeMadeBesideTheProgramIsReadOnceTheBlockIsDropped)
{
    write_file("USERS.BBS", users_file(10));
    user_open();
    ASSERT_EQ(user_load(2), 0);
    // Another program (the BBS, a pack) writes record 3 and adds record 10.
    Bytes changed = users_file(11);
    // The first byte of the name field is its length, so the offset of 1 changes the first letter:
    // "User 3" becomes "Xser 3".
    changed[3 * USER_RECORD_SIZE + UR_NAME + 1] = 'X';
    write_file("USERS.BBS", changed);

    // Without this call the loads below could be served from the block read for record 2, which
    // predates the other program's change.
    user_forget_cache();
    ASSERT_EQ(user_load(3), 0);
    EXPECT_EQ(loaded_name(), "Xser 3");
    EXPECT_EQ(user_load(10), 0);

    // Dropped by the wait for the operator: the status line's refresh,
    // which the key reader runs while it waits, lets the block go.
    changed[4 * USER_RECORD_SIZE + UR_NAME + 1] = 'Y';
    write_file("USERS.BBS", changed);
    // Nothing here drops the block explicitly; the refresh has to do it, or record 4 would still
    // load with its old name.
    app_status_refresh();
    ASSERT_EQ(user_load(4), 0);
    EXPECT_EQ(loaded_name(), "Yser 4");
}

// A file bigger than 16-bit numbers can name: 70,000 records, made sparse
// (all-zero records) but for a few recognisable ones on both sides of the
// last record a number names.
void write_big_users_file()
{
    // The seeks leave holes between the records, and the write of record 69999 fixes the size at
    // 70,000 records.
    std::ofstream out("USERS.BBS", std::ios::binary);
    for (int n : {65533, 65534, 65535, 65536, 69999}) {
        const Bytes r = record_bytes(n);
        out.seekp(static_cast<std::streamoff>(n) * static_cast<std::streamoff>(USER_RECORD_SIZE));
        out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
    }
}

// Part of a file: n bytes from offset at.
Bytes read_range(const char* name, std::size_t at, std::size_t n)
{
    std::ifstream in(name, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(at));
    Bytes b(n);
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n));
    // Cut to what was really read, so a file that is too short gives a shorter result and fails
    // the comparison instead of passing as zeros.
    b.resize(static_cast<std::size_t>(in.gcount()));
    return b;
}

TEST_F(UserFileTest, RecordsPast65534AreNeitherReadNorWritten)
{
    write_big_users_file();
    // The bytes of records 0 to 65534, the ones a number may name. Beyond this offset lie 4,465
    // more records, copied before the file is opened for comparison at the end.
    const std::size_t cap = 65535 * USER_RECORD_SIZE;
    const std::size_t size = 70000 * USER_RECORD_SIZE;
    const Bytes beyond = read_range("USERS.BBS", cap, size - cap);
    user_open();
    // The count must not be narrowed to 16 bits: 70,000 would turn into 4,464 and make the file
    // look as if it had plenty of room.
    EXPECT_EQ(user_record_count(), 70000u);
    EXPECT_EQ(user_new_record_number(), USER_NO_ROOM);
    for (std::uint16_t n : {std::uint16_t{65000}, std::uint16_t{65533}, std::uint16_t{65534}}) {
        ASSERT_EQ(user_load(n), 0) << n;
        EXPECT_EQ(buffer_bytes(), n == 65000 ? Bytes(USER_RECORD_SIZE, 0) : record_bytes(n)) << n;
    }
    // Stepping a 16-bit number back from 0 gives 65535. The file does hold a record there, but it
    // must still read as missing and leave record 65534 in the buffer.
    EXPECT_NE(user_read(65535), 0) << "one step back from record 0";
    EXPECT_EQ(at_eof, 1);
    EXPECT_EQ(buffer_bytes(), record_bytes(65534));

    std::strcpy(work_rec.name, "Nobody");
    EXPECT_NE(user_write(65535), 0);
    std::strcpy(work_rec.name, "Last One");
    ASSERT_EQ(user_write(65534), 0);
    user_close();

    EXPECT_EQ(std::filesystem::file_size("USERS.BBS"), size);
    // The last record that can be named, checked as a length byte of 8 and the eight letters of
    // "Last One".
    EXPECT_EQ(read_range("USERS.BBS", cap - USER_RECORD_SIZE + UR_NAME, 9),
        Bytes({8, 'L', 'a', 's', 't', ' ', 'O', 'n', 'e'}));
    EXPECT_EQ(read_range("USERS.BBS", cap - 2 * USER_RECORD_SIZE, USER_RECORD_SIZE), record_bytes(65533));
    EXPECT_TRUE(read_range("USERS.BBS", cap, size - cap) == beyond)
        << "nothing past record 65534 was touched";
}

TEST_F(UserFileTest, AMissingUserFileIsReported)
{
    // A failed open must leave the file closed and must not stop a later open from succeeding once
    // USERS.BBS exists.
    EXPECT_FALSE(user_open());
    EXPECT_FALSE(user_file.is_open());
    write_file("USERS.BBS", users_file(1));
    EXPECT_TRUE(user_open());
}

// ---------------------------------------------------------------------------
// CONFIG.BBS and LASTREAD.BBS

TEST_F(UserFileTest, TheLastReadFlagIsByte805)
{
    struct Case {
        std::size_t size;
        std::uint8_t flag;
        LastReadFlag expected;
    };
    // Any non-zero flag counts as set. 806 bytes is the smallest size that holds offset 805,
    // counted from 0, and a longer file is read at that same offset.
    const Case cases[] = {
        {CONFIG_BBS_SIZE, 1, LastReadFlag::set},
        {CONFIG_BBS_SIZE, 0, LastReadFlag::clear},
        {CONFIG_BBS_SIZE, 0xFF, LastReadFlag::set},
        {806, 7, LastReadFlag::set},
        {806, 0, LastReadFlag::clear},
        {805, 0, LastReadFlag::too_short},
        {0, 0, LastReadFlag::too_short},
        {20000, 1, LastReadFlag::set},
    };
    for (const Case& c : cases) {
        Bytes config = config_bbs(c.size, c.flag);
        // With 0xFF throughout, a reader that took the last byte it has for the flag would answer
        // set instead of too_short.
        if (c.size == 805)
            std::fill(config.begin(), config.end(), 0xFF); // every byte it has is set
        write_file("CONFIG.BBS", config);
        EXPECT_EQ(user_read_lastread_flag(), c.expected) << c.size << " bytes, flag " << int(c.flag);
        EXPECT_EQ(user_config_too_short(), c.expected == LastReadFlag::too_short) << c.size << " bytes";
    }
    // A file that cannot be read is not called short: the command that
    // needs it says it cannot be opened.
    std::filesystem::remove("CONFIG.BBS");
    EXPECT_EQ(user_read_lastread_flag(), LastReadFlag::unreadable);
    EXPECT_FALSE(user_config_too_short());
}

TEST_F(UserFileTest, NoUserIsAddedWhileConfigIsTooShortToSay)
{
    // Filled with 0x55 so that an added record of zeros would stand out from the existing ones.
    const Bytes lastread(2 * LASTREAD_RECORD_SIZE, 0x55);
    write_file("USERS.BBS", users_file(2));
    write_file("LASTREAD.BBS", lastread);
    write_file("CONFIG.BBS", config_bbs(805, 0));
    user_open();
    rec_set_field(FLD_NAME, "New");
    // The refusal has to come before anything is written: if the user were added first,
    // LASTREAD.BBS might be left one record behind USERS.BBS.
    EXPECT_EQ(user_append(), AddResult::config_too_short);
    user_close();
    EXPECT_EQ(read_file("USERS.BBS"), users_file(2));
    EXPECT_EQ(read_file("LASTREAD.BBS"), lastread);
}

TEST_F(UserFileTest, ANewUserGetsAZeroLastReadRecordOnlyWhenTheFlagIsSet)
{
    Bytes lastread(2 * LASTREAD_RECORD_SIZE, 0x55);
    // The three files are written afresh on each pass, so the user added with the flag clear does
    // not count towards the pass with it set.
    for (std::uint8_t flag : {std::uint8_t{0}, std::uint8_t{1}}) {
        write_file("USERS.BBS", users_file(2));
        write_file("CONFIG.BBS", config_bbs(CONFIG_BBS_SIZE, flag));
        write_file("LASTREAD.BBS", lastread);
        user_open();
        rec_set_field(FLD_NAME, "New");
        EXPECT_EQ(user_append(), AddResult::added);
        user_close();
        const Bytes users = read_file("USERS.BBS");
        ASSERT_EQ(users.size(), 3 * USER_RECORD_SIZE);
        EXPECT_EQ(slice(users, 0, 2 * USER_RECORD_SIZE), users_file(2));
        EXPECT_EQ(users[2 * USER_RECORD_SIZE + UR_NAME], 3) << "the new user's Name";
        const Bytes after = read_file("LASTREAD.BBS");
        if (flag == 0) {
            EXPECT_EQ(after, lastread);
        } else {
            ASSERT_EQ(after.size(), 3 * LASTREAD_RECORD_SIZE);
            EXPECT_EQ(slice(after, 0, 2 * LASTREAD_RECORD_SIZE), lastread);
            EXPECT_EQ(
                slice(after, 2 * LASTREAD_RECORD_SIZE, LASTREAD_RECORD_SIZE), Bytes(LASTREAD_RECORD_SIZE, 0));
        }
    }
}

// Another program appends or removes users while the form is open: the new
// user goes at the end of the file as it is at the save, never over a user
// appended meanwhile, and LASTREAD.BBS keeps step.
struct EndCase {
    const char* what;
    int users_at_save; // USERS.BBS's records when the save begins (2 at the open)
    // The number the new user must be given, which is the count of records at the save and not the
    // count at the open.
    std::uint16_t placed;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.what; }

class UserAppendEnd : public UserFileTest, public ::testing::WithParamInterface<EndCase> { };

TEST_P(UserAppendEnd, TheNewUserGoesAtTheEndAsItIsAtTheSave)
{
    const EndCase& c = GetParam();
    write_file("USERS.BBS", users_file(2));
    write_file("CONFIG.BBS", config_bbs(CONFIG_BBS_SIZE, 1));
    write_file("LASTREAD.BBS", Bytes(2 * LASTREAD_RECORD_SIZE, 0x11));
    user_open();
    // The board, meanwhile.
    write_file("USERS.BBS", users_file(c.users_at_save));
    write_file("LASTREAD.BBS", Bytes(static_cast<std::size_t>(c.users_at_save) * LASTREAD_RECORD_SIZE, 0x11));
    // None of the cases expects 0, so a number that was never filled in fails the check.
    std::uint16_t placed = 0;
    ASSERT_EQ(user_append(&placed), AddResult::added);
    user_close();
    EXPECT_EQ(placed, c.placed);
    const Bytes users = read_file("USERS.BBS");
    ASSERT_EQ(users.size(), (c.placed + 1u) * USER_RECORD_SIZE);
    EXPECT_EQ(slice(users, 0, c.placed * USER_RECORD_SIZE), users_file(c.users_at_save));
    const Bytes lastread = read_file("LASTREAD.BBS");
    ASSERT_EQ(lastread.size(), (c.placed + 1u) * LASTREAD_RECORD_SIZE);
    // The new user's last-read record must sit at the same number as the user record, since the
    // two files are matched by position.
    EXPECT_EQ(slice(lastread, c.placed * LASTREAD_RECORD_SIZE, LASTREAD_RECORD_SIZE),
        Bytes(LASTREAD_RECORD_SIZE, 0));
}

INSTANTIATE_TEST_SUITE_P(Board, UserAppendEnd,
    ::testing::Values(EndCase{"Nobody changed the file", 2, 2},
        EndCase{"The board appended three users", 5, 5}, EndCase{"The board removed a user", 1, 1}),
    NameFromPrint{});

TEST_F(UserFileTest, WithTheFlagClearLastReadIsNotOpened)
{
    write_file("USERS.BBS", users_file(1));
    write_file("CONFIG.BBS", config_bbs(CONFIG_BBS_SIZE, 0));
    user_open();
    EXPECT_EQ(user_append(), AddResult::added) << "no LASTREAD.BBS is needed";
    EXPECT_FALSE(std::filesystem::exists("LASTREAD.BBS"));

    write_file("CONFIG.BBS", config_bbs(CONFIG_BBS_SIZE, 1));
    // CONFIG.BBS was rewritten between the two calls, so the flag must be read at each append and
    // not remembered from the first.
    EXPECT_EQ(user_append(), AddResult::lastread_unopenable);
    // One record from the start plus the one added with the flag clear. The failed append adds
    // none, so LASTREAD.BBS must be opened before the user is written.
    EXPECT_EQ(std::filesystem::file_size("USERS.BBS"), 2 * USER_RECORD_SIZE) << "the user came before";
}

TEST_F(UserFileTest, AMissingConfigOrNoMemoryForItIsReported)
{
    // The user file's layer never ends the program: it says what went
    // wrong, and its caller decides.
    EXPECT_EQ(user_read_lastread_flag(), LastReadFlag::unreadable);

    write_file("USERS.BBS", users_file(1));
    write_file("CONFIG.BBS", config_bbs(CONFIG_BBS_SIZE, 1));
    write_file("LASTREAD.BBS", Bytes(LASTREAD_RECORD_SIZE));
    user_open();
    // The baseline shows that the failed attempt gives back whatever it had taken.
    const std::size_t held = lib_heap_used();
    lib_fail_allocations(1);
    EXPECT_EQ(user_read_lastread_flag(), LastReadFlag::no_memory);
    EXPECT_EQ(lib_heap_used(), held);
    // The failure is armed again because user_append reads the flag for itself and has to pass the
    // shortage on as its own result.
    lib_fail_allocations(1);
    EXPECT_EQ(user_append(), AddResult::no_memory);
    EXPECT_EQ(read_file("USERS.BBS"), users_file(1)) << "nothing written";
    EXPECT_TRUE(user_file.is_open());
}

TEST_F(UserFileTest, AddingManyUsersLeavesNoFileOpen)
{
    write_file("USERS.BBS", {});
    write_file("CONFIG.BBS", config_bbs(CONFIG_BBS_SIZE, 1));
    write_file("LASTREAD.BBS", {});
    user_open();
    // Taken after the open, so memory held for the open user file is not mistaken for a leak.
    const std::size_t held = lib_heap_used();
    // More than a process may have open at once, were any of them kept.
    for (std::uint16_t i = 0; i < 1500; ++i)
        ASSERT_EQ(user_append(), AddResult::added) << i;
    EXPECT_EQ(user_record_count(), 1500u);
    EXPECT_EQ(std::filesystem::file_size("LASTREAD.BBS"), 1500 * LASTREAD_RECORD_SIZE);
    EXPECT_EQ(lib_heap_used(), held) << "the CONFIG.BBS image is given back";
}

// ---------------------------------------------------------------------------
// Disk errors

TEST_F(UserFileTest, AFailedWriteReachesTheHookAndRetryWritesIt)
{
    // A device error and a full disk both have to reach the hook as the same write fault code.
    for (int err : {EIO, ENOSPC}) {
        write_file("USERS.BBS", users_file(2));
        user_open();
        plat_set_critical_handler(record_hook);
        hook = HookLog{};
        ASSERT_EQ(user_load(1), 0);
        std::strcpy(work_rec.name, "Retried");
        // Only the first write fails, so the retry the hook asks for succeeds and user_write
        // reports success after a single call.
        plat_file_inject_fault(PlatFileOp::write, 1, err);
        EXPECT_EQ(user_write(1), 0) << err;
        EXPECT_EQ(hook.calls, 1) << err;
        EXPECT_EQ(hook.code, DOS_ERR_WRITE_FAULT) << err;
        EXPECT_FALSE(hook.device);
        EXPECT_EQ(hook.drive, PLAT_CURRENT_DRIVE);
        const Bytes disk = read_file("USERS.BBS");
        EXPECT_EQ(disk[USER_RECORD_SIZE + UR_NAME], 7) << err;
        EXPECT_EQ(std::memcmp(disk.data() + USER_RECORD_SIZE + UR_NAME + 1, "Retried", 7), 0) << err;
        user_close();
    }
}

TEST_F(UserFileTest, AWriteThatFailsForGoodIsNotReportedAsDone)
{
    // Without a handler the write must fail by itself; with one, it fails because the hook answers
    // PLAT_FAIL.
    for (bool with_hook : {true, false}) {
        const Bytes before = users_file(2);
        write_file("USERS.BBS", before);
        user_open();
        plat_set_critical_handler(with_hook ? record_hook : nullptr);
        hook = HookLog{};
        hook.answer = PLAT_FAIL;
        ASSERT_EQ(user_load(1), 0);
        std::strcpy(work_rec.name, "Lost Edit");
        user_set_eof(0);
        // A long run of faults keeps the disk failing however often the write is attempted; the
        // faults left over are cleared before the second save.
        plat_file_inject_fault(PlatFileOp::write, 1, ENOSPC, 100);
        EXPECT_NE(user_write(1), 0);
        EXPECT_EQ(hook.calls, with_hook ? 1 : 0);
        EXPECT_EQ(read_file("USERS.BBS"), before);
        // Not read back: the operator's text is still there to be saved again.
        EXPECT_STREQ(work_rec.name, "Lost Edit");
        plat_file_clear_faults();
        // Nothing is loaded in between, so this succeeds with the right name only if the failed
        // write left work_rec untouched. "Lost Edit" gives the length 9 below.
        EXPECT_EQ(user_write(1), 0) << "once the disk has room the same record goes out";
        EXPECT_EQ(read_file("USERS.BBS")[USER_RECORD_SIZE + UR_NAME], 9);
        user_close();
    }
}

TEST_F(UserFileTest, AFailedReadIsRetried)
{
    write_file("USERS.BBS", users_file(2));
    user_open();
    plat_set_critical_handler(record_hook);
    // Two failures in a row: the hook is asked twice, and the third attempt reads the record.
    plat_file_inject_fault(PlatFileOp::read, 1, EIO, 2);
    EXPECT_EQ(user_load(1), 0);
    EXPECT_EQ(hook.calls, 2);
    EXPECT_EQ(hook.code, DOS_ERR_READ_FAULT);
    EXPECT_STREQ(work_rec.name, "User 1");

    hook = HookLog{};
    hook.answer = PLAT_FAIL;
    plat_file_inject_fault(PlatFileOp::read, 1, EIO);
    // The fault matters only if this load goes to the disk, so the block held after loading record
    // 1 must not supply record 0.
    EXPECT_NE(user_load(0), 0) << "a read given up reads as no record";
    EXPECT_STREQ(work_rec.name, "User 1");
}

// ---------------------------------------------------------------------------
// Backup

TEST_F(UserFileTest, TheBackupIsAnExactCopyThatReplacesTheOldOne)
{
    // The 17 stray bytes must be copied as well: the backup is of the file's bytes, not of its
    // whole records.
    const Bytes users = users_file(5, 17);
    write_file("USERS.BBS", users);
    write_file("USERS.BAK", Bytes(10000, 0xEE));
    user_open();
    EXPECT_TRUE(user_backup(true));
    EXPECT_EQ(read_file("USERS.BAK"), users);

    // A lower-case backup left by DOS is the one replaced.
    std::filesystem::rename("USERS.BAK", "users.bak");
    // Refilled with other contents, so the match below proves that this file was replaced and not
    // merely left over from the first backup.
    write_file("users.bak", Bytes(3, 1));
    EXPECT_TRUE(user_backup(true));
    EXPECT_EQ(read_file("users.bak"), users);
    EXPECT_FALSE(std::filesystem::exists("USERS.BAK"));

    // Also catches a temporary file left over from the copying.
    for (const auto& e : std::filesystem::directory_iterator("."))
        EXPECT_TRUE(e.path().filename() == "USERS.BBS" || e.path().filename() == "users.bak")
            << "left behind: " << e.path();
}

TEST_F(UserFileTest, WithBackupsOffNoCopyIsMade)
{
    write_file("USERS.BBS", users_file(2));
    // Having backups off counts as success, so a caller that checks the result can carry on. The
    // user file has not been opened here, and the backup does not need it.
    EXPECT_TRUE(user_backup(false));
    EXPECT_FALSE(std::filesystem::exists("USERS.BAK"));
    EXPECT_TRUE(user_backup(true));
    EXPECT_EQ(read_file("USERS.BAK"), users_file(2));
}

// ---------------------------------------------------------------------------
// The sample-data generator

// Runs the generator built beside the tests; its exit status, or -1 when it
// could not be started.
int run_mkbbs(std::vector<std::string> args)
{
    const std::string program = std::string(ZOLT_BINARY_DIR) + "/tools/mkbbs";
    args.insert(args.begin(), program);
    // These pointers refer to the strings inside args, which must not be changed or resized until
    // the program has been started.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // The argument list must end with a null pointer.
    argv.push_back(nullptr);
    pid_t pid;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the child's standard output is discarded; its error output still appears with the
    // test's own.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number directly, and on failure there is no child to wait for.
    if (started != 0)
        return -1;
    int status = 0;
    // Waiting also reaps the child. One ended by a signal has no exit status and is reported as
    // -1.
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST_F(UserFileTest, TheSampleGeneratorMakesADirectoryTheProgramReads)
{
    if (!std::filesystem::exists(std::string(ZOLT_BINARY_DIR) + "/tools/mkbbs"))
        GTEST_SKIP() << "the generator is not built";
    // Runs a and b have equal arguments and must give equal files; c differs in its seed, has no
    // partial record, and leaves the flag at the generator's default.
    ASSERT_EQ(run_mkbbs({"a", "--users", "300", "--seed", "7", "--lastread-flag", "0", "--partial"}), 0);
    ASSERT_EQ(run_mkbbs({"b", "--users", "300", "--seed", "7", "--lastread-flag", "0", "--partial"}), 0);
    ASSERT_EQ(run_mkbbs({"c", "--users", "300", "--seed", "8"}), 0);
    for (const char* f : {"USERS.BBS", "LASTREAD.BBS", "CONFIG.BBS"})
        EXPECT_EQ(read_file((std::string("a/") + f).c_str()), read_file((std::string("b/") + f).c_str()))
            << f << " is the same for the same seed";
    EXPECT_NE(read_file("a/USERS.BBS"), read_file("c/USERS.BBS"));
    EXPECT_NE(run_mkbbs({"d", "--users", "65536"}), 0);
    EXPECT_NE(run_mkbbs({"d", "--lastread-flag", "2"}), 0);
    EXPECT_NE(run_mkbbs({}), 0);

    const auto size = std::filesystem::file_size("a/USERS.BBS");
    EXPECT_GT(size, 300 * USER_RECORD_SIZE) << "a piece of a record at the end";
    EXPECT_LT(size, 301 * USER_RECORD_SIZE);
    EXPECT_EQ(std::filesystem::file_size("c/USERS.BBS"), 300 * USER_RECORD_SIZE);
    EXPECT_EQ(std::filesystem::file_size("a/LASTREAD.BBS"), 300 * LASTREAD_RECORD_SIZE);
    EXPECT_EQ(std::filesystem::file_size("a/CONFIG.BBS"), CONFIG_BBS_SIZE);

    // The user file functions look for fixed names in the current directory, so the test moves
    // into each sample in turn and stays in a for the remaining checks.
    std::filesystem::current_path("c");
    EXPECT_EQ(user_read_lastread_flag(), LastReadFlag::set);
    std::filesystem::current_path("../a");
    EXPECT_EQ(user_read_lastread_flag(), LastReadFlag::clear);

    // Each LASTREAD.BBS record names its user.
    const Bytes lastread = read_file("LASTREAD.BBS");
    for (std::size_t n = 0; n < 300; ++n)
        for (std::size_t i = 0; i < LASTREAD_RECORD_SIZE; i += 2) {
            const std::size_t at = n * LASTREAD_RECORD_SIZE + i;
            // Two bytes, low one first, hold the user's number counted from 1: record 0 repeats 1,
            // 0 and record 299 repeats 44, 1, which is 300.
            ASSERT_EQ(lastread[at] | (lastread[at + 1] << 8), static_cast<int>(n + 1)) << "record " << n;
        }

    // Every kind of value the editor meets is there.
    user_open();
    ASSERT_EQ(user_record_count(), 300u);
    int deleted = 0, no_kill = 0, bit7 = 0, reserved = 0, slash = 0, dash = 0, none = 0, zero = 0, top = 0;
    for (std::uint16_t n = 0; n < 300; ++n) {
        ASSERT_EQ(user_load(n), 0);
        const std::uint8_t attr = user_rec.attr();
        deleted += (attr & ATTR_DELETED) != 0;
        no_kill += (attr & ATTR_NO_KILL) != 0;
        bit7 += (attr & 0x80) != 0;
        for (std::size_t i = 0; i < UR_RESERVED_SIZE; ++i)
            if (user_rec.bytes[UR_RESERVED + i] != 0) {
                ++reserved;
                // Stops at the first non-zero byte, so this counts users with reserved data and
                // not the bytes.
                break;
            }
        const std::string date = work_rec.date_last_on;
        ASSERT_EQ(date.size(), 8u) << n;
        slash += date[2] == '/' && date[5] == '/';
        dash += date[2] == '-' && date[5] == '-';
        EXPECT_EQ(std::strlen(work_rec.time_last_on), 5u);
        EXPECT_EQ(work_rec.time_last_on[2], ':');
        none += std::strcmp(work_rec.data_phone, "None") == 0;
        for (int i = 0; i < REC_NUMBER_FIELDS; ++i) {
            // These two count fields, not users, so one record can add several.
            zero += user_rec.number(i) == 0;
            top += user_rec.number(i) == 65535;
        }
        EXPECT_GT(std::strlen(work_rec.name), 0u);
        EXPECT_GT(std::strlen(work_rec.city_state), 0u);
        EXPECT_GT(std::strlen(work_rec.password), 0u);
    }
    EXPECT_GT(deleted, 0);
    EXPECT_GT(no_kill, 0);
    EXPECT_GT(bit7, 0);
    EXPECT_GT(reserved, 0);
    EXPECT_GT(slash, 0);
    EXPECT_GT(dash, 0);
    // Each date must use one separator in both places; a mixed one would count for neither and
    // bring the sum below 300.
    EXPECT_EQ(slash + dash, 300);
    EXPECT_GT(none, 0);
    EXPECT_GT(zero, 0);
    EXPECT_GT(top, 0);
    // Back to the test's own directory before the fixture cleans up.
    std::filesystem::current_path("..");
}

} // namespace
