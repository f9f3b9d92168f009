// The pack's check before its commit and the start's recovery over old
// files changed since: another program's writes between the copy and the
// commit make the pack begin again, three make it stop with the files as
// that program left them, and a start that finds the old files of a commit
// record changed packs again rather than throw what was written away.
#include "core/packengine.h"
#include "core/record.h"
#include "core/userfile.h"
#include "platform/files.h"
#include "platform/filetest/filetest.h"
#include "tests/testfiles.h"
#include "tests/testnames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int USERS = 600;

UserRecord user(int n)
{
    UserRecord r{};
    const std::string name = "User " + std::to_string(n);
    r.text(FLD_NAME)[0] = static_cast<std::uint8_t>(name.size());
    std::memcpy(r.text(FLD_NAME) + 1, name.data(), name.size());
    if (n % 5 == 2)
        r.attr() |= ATTR_DELETED;
    return r;
}

// A board's write as the tests play it, through system calls of its own.
void board_write(const char* name, off_t at, const void* bytes, std::size_t n)
{
    const int fd = open(name, O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes, n, at), static_cast<ssize_t>(n));
    close(fd);
}

// The changes a board can make to the old files.
struct Change {
    const char* name;
    void (*make)();
};

void append_user()
{
    UserRecord rec = user(9000);
    board_write("USERS.BBS", std::filesystem::file_size("USERS.BBS"), rec.bytes, USER_RECORD_SIZE);
    const Bytes lr(LASTREAD_RECORD_SIZE, 0x42);
    board_write("LASTREAD.BBS", std::filesystem::file_size("LASTREAD.BBS"), lr.data(), lr.size());
}

// Each time another value, so that every write changes the contents.
void write_last_read()
{
    static std::uint32_t value = 0x01020304;
    ++value;
    board_write("LASTREAD.BBS", 7 * LASTREAD_RECORD_SIZE, &value, 4);
}

// The bytes change; size and modification time are put back as they were:
// only the contents show it.
void same_stamp_other_contents()
{
    struct stat st;
    ASSERT_EQ(stat("USERS.BBS", &st), 0);
    const Bytes users = read_file("USERS.BBS");
    const std::uint8_t b = static_cast<std::uint8_t>(users[3 * USER_RECORD_SIZE + UR_RESERVED] ^ 0x5A);
    board_write("USERS.BBS", 3 * USER_RECORD_SIZE + UR_RESERVED, &b, 1);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, "USERS.BBS", times, 0), 0);
}

// The contents as they were, a new modification time: written all the same.
void touched()
{
    struct stat st;
    ASSERT_EQ(stat("USERS.BBS", &st), 0);
    timespec later = st.st_mtim;
    later.tv_nsec = (later.tv_nsec + 1) % 1000000000;
    const timespec set[2] = {{0, UTIME_OMIT}, later};
    ASSERT_EQ(utimensat(AT_FDCWD, "USERS.BBS", set, 0), 0);
}

const Change changes[] = {
    {"AUserAppended", append_user},
    {"ALastReadRecordWritten", write_last_read},
    {"TheSameStampOtherContents", same_stamp_other_contents},
    {"TheSameContentsAnotherTime", touched},
};
void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

// Changes the files at the first `times` copies, and counts the tries.
class Meddler final : public PackWatch {
public:
    Meddler(const Change& change, int times)
        : change_(change)
        , times_(times)
    {
    }
    void deleting(std::uint64_t, const UserRecord&) override { }
    bool stop() override { return false; }
    void copied() override
    {
        if (copies_++ < times_)
            change_.make();
    }
    void again(const char* name, int attempt) override
    {
        changed_names_.push_back(name);
        attempts_.push_back(attempt);
    }
    int copies_ = 0;
    std::vector<std::string> changed_names_;
    std::vector<int> attempts_;

private:
    const Change& change_;
    int times_;
};

class PackCheck : public ::testing::TestWithParam<Change> {
protected:
    void SetUp() override
    {
        Bytes users, lastread;
        for (int n = 0; n < USERS; ++n) {
            const UserRecord r = user(n);
            users.insert(users.end(), r.bytes, r.bytes + USER_RECORD_SIZE);
            lastread.insert(lastread.end(), LASTREAD_RECORD_SIZE, static_cast<std::uint8_t>(n));
        }
        write_file("USERS.BBS", users);
        write_file("LASTREAD.BBS", lastread);
    }
    void TearDown() override { user_reset(); }

    // The pack of the files as they are now: what a pack must give.
    static void packed_of(const Bytes& users, const Bytes& lastread, Bytes& out_users, Bytes& out_lastread)
    {
        for (std::size_t i = 0; (i + 1) * USER_RECORD_SIZE <= users.size(); ++i) {
            if (users[i * USER_RECORD_SIZE + UR_ATTR] & ATTR_DELETED)
                continue;
            out_users.insert(out_users.end(),
                users.begin() + static_cast<std::ptrdiff_t>(i * USER_RECORD_SIZE),
                users.begin() + static_cast<std::ptrdiff_t>((i + 1) * USER_RECORD_SIZE));
            out_lastread.insert(out_lastread.end(),
                lastread.begin() + static_cast<std::ptrdiff_t>(i * LASTREAD_RECORD_SIZE),
                lastread.begin() + static_cast<std::ptrdiff_t>((i + 1) * LASTREAD_RECORD_SIZE));
        }
    }

    // A pack of both files under watch, as the commands run it.
    static PackRun pack_both(PackFailure& f, PackWatch& watch)
    {
        PackFiles p;
        p.lastread = true;
        return pack_run(p, false, f, watch);
    }

    // The files hold the pack of users and lastread.
    static void expect_packed_from(const Bytes& users, const Bytes& lastread)
    {
        Bytes want_users, want_lastread;
        packed_of(users, lastread, want_users, want_lastread);
        EXPECT_EQ(read_file("USERS.BBS"), want_users);
        EXPECT_EQ(read_file("LASTREAD.BBS"), want_lastread);
    }

    static bool no_work_files()
    {
        for (const char* work : {PACK_USERS_WORK, PACK_LASTREAD_WORK, PACK_COMMIT, PACK_COMMIT_NEW})
            if (std::filesystem::exists(work))
                return false;
        return true;
    }

    TempDir dir{"packcheck"};
};

TEST_P(PackCheck, AChangeBeforeTheCommitPacksAgainFromTheStart)
{
    for (int times = 0; times < PACK_TRIES; ++times) {
        SCOPED_TRACE(testing::Message() << times << " changes");
        SetUp();
        Meddler watch(GetParam(), times);
        PackFailure f;
        ASSERT_EQ(pack_both(f, watch), PackRun::committed);
        EXPECT_EQ(watch.copies_, times + 1);
        ASSERT_EQ(static_cast<int>(watch.attempts_.size()), times);
        for (int i = 0; i < times; ++i)
            EXPECT_EQ(watch.attempts_[static_cast<std::size_t>(i)], i + 2);
        // What the pack is to write is the files as the last change left
        // them.
        const Bytes users = read_file("USERS.BBS");
        const Bytes lastread = read_file("LASTREAD.BBS");
        ASSERT_EQ(pack_put_in_place(true), nullptr);
        expect_packed_from(users, lastread);
        EXPECT_TRUE(no_work_files());
    }
}

TEST_P(PackCheck, ThreeChangesStopItWithEveryFileAsTheBoardLeftIt)
{
    Meddler watch(GetParam(), PACK_TRIES);
    PackFailure f;
    EXPECT_EQ(pack_both(f, watch), PackRun::changed);
    EXPECT_EQ(watch.copies_, PACK_TRIES);
    ASSERT_NE(f.name, nullptr);
    const bool users_changed = std::string(GetParam().name) != "ALastReadRecordWritten";
    EXPECT_STREQ(f.name, users_changed ? "USERS.BBS" : "LASTREAD.BBS");
    EXPECT_STREQ(f.what, "changed");
    EXPECT_TRUE(no_work_files());
    // The old files as they are: nothing renamed over them.
    EXPECT_EQ(std::filesystem::file_size("USERS.BBS") % USER_RECORD_SIZE, 0u);
    EXPECT_GE(std::filesystem::file_size("USERS.BBS"), USERS * USER_RECORD_SIZE);
}

// A commit record laid down by a pack, then the old files changed before
// the renames (the pack was killed there, and the board wrote meanwhile).
TEST_P(PackCheck, TheStartPacksAgainOverOldFilesChangedSinceTheCommit)
{
    Meddler none(GetParam(), 0);
    PackFailure f;
    ASSERT_EQ(pack_both(f, none), PackRun::committed);
    GetParam().make();
    const Bytes users = read_file("USERS.BBS");
    const Bytes lastread = read_file("LASTREAD.BBS");
    const PackRecovery r = pack_recover(false);
    EXPECT_EQ(r.kind, PackRecovery::repacked) << (r.what ? r.what : "");
    expect_packed_from(users, lastread);
    EXPECT_TRUE(no_work_files());
}

INSTANTIATE_TEST_SUITE_P(Changes, PackCheck, ::testing::ValuesIn(changes), NameFromPrint{});

TEST_F(PackCheck, AStartOverUnchangedOldFilesFinishesThePackAsCommitted)
{
    Meddler none(changes[0], 0);
    PackFailure f;
    const Bytes users = read_file("USERS.BBS");
    const Bytes lastread = read_file("LASTREAD.BBS");
    ASSERT_EQ(pack_both(f, none), PackRun::committed);
    const Bytes work = read_file(PACK_USERS_WORK);
    EXPECT_EQ(pack_recover(false).kind, PackRecovery::done);
    EXPECT_EQ(read_file("USERS.BBS"), work);
    expect_packed_from(users, lastread);
}

TEST_F(PackCheck, LastReadChangedAfterUsersWasRenamedIsRefusedWithEveryFileAsItIs)
{
    Meddler none(changes[0], 0);
    PackFailure f;
    ASSERT_EQ(pack_both(f, none), PackRun::committed);
    // Killed between the two renames; the board writes the old LASTREAD.BBS.
    std::filesystem::rename(PACK_USERS_WORK, "USERS.BBS");
    write_last_read();
    const Bytes users = read_file("USERS.BBS");
    const Bytes lastread = read_file("LASTREAD.BBS");
    const Bytes work = read_file(PACK_LASTREAD_WORK);
    const PackRecovery r = pack_recover(false);
    EXPECT_EQ(r.kind, PackRecovery::untrusted);
    ASSERT_NE(r.what, nullptr);
    EXPECT_NE(std::string(r.what).find("LASTREAD.BBS changed"), std::string::npos) << r.what;
    EXPECT_EQ(read_file("USERS.BBS"), users);
    EXPECT_EQ(read_file("LASTREAD.BBS"), lastread);
    EXPECT_EQ(read_file(PACK_LASTREAD_WORK), work);
    EXPECT_TRUE(std::filesystem::exists(PACK_COMMIT));
}

// A look at a work file that fails while the renames go (EIO at its lstat)
// is no rename done already: the renames stop there, naming the file, and
// the recovery finishes them. At every look in turn; whatever stopped, the
// files end packed, both of them, and no work file is left.
TEST_F(PackCheck, AFailedLookWhileTheFilesGoInPlaceIsNoRenameDone)
{
    for (int nth = 1; nth <= 6; ++nth) {
        SCOPED_TRACE(testing::Message() << "look " << nth);
        SetUp();
        Meddler none(changes[0], 0);
        PackFailure f;
        const Bytes users = read_file("USERS.BBS");
        const Bytes lastread = read_file("LASTREAD.BBS");
        ASSERT_EQ(pack_both(f, none), PackRun::committed);
        plat_file_inject_fault(PlatFileOp::stat, nth, EIO);
        const char* stopped = pack_put_in_place(true);
        plat_file_clear_faults();
        if (stopped != nullptr) {
            EXPECT_NE(pack_last_error().find("cannot be looked at: Input/output error"), std::string::npos)
                << pack_last_error();
            EXPECT_TRUE(std::filesystem::exists(PACK_COMMIT)) << "the record stands for the recovery";
            EXPECT_EQ(pack_recover(false).kind, PackRecovery::done);
        }
        expect_packed_from(users, lastread);
        EXPECT_TRUE(no_work_files());
    }
}

// The same failed look at the recovery: the recovery stops with the file
// and the reason, every file as it was, and the next one finishes.
TEST_F(PackCheck, AFailedLookAtTheRecoveryTouchesNothing)
{
    Meddler none(changes[0], 0);
    PackFailure f;
    ASSERT_EQ(pack_both(f, none), PackRun::committed);
    const Bytes users = read_file("USERS.BBS");
    const Bytes work = read_file(PACK_USERS_WORK);
    plat_file_inject_fault(PlatFileOp::stat, 1, EIO);
    const PackRecovery r = pack_recover(false);
    plat_file_clear_faults();
    EXPECT_EQ(r.kind, PackRecovery::failed);
    EXPECT_STREQ(r.what, "LASTREAD.BBS: cannot be looked at: Input/output error");
    EXPECT_EQ(read_file("USERS.BBS"), users);
    EXPECT_EQ(read_file(PACK_USERS_WORK), work);
    EXPECT_EQ(pack_recover(false).kind, PackRecovery::done);
    EXPECT_EQ(read_file("USERS.BBS"), work);
}

// A work file, or the commit record, replaced by a second name (a hard
// link) of a file elsewhere of the size the record names: never renamed
// in, so no later write reaches the file outside; every file as it was.
TEST_F(PackCheck, AFileWithASecondNameIsNeverRenamedIn)
{
    for (const char* planted : {PACK_USERS_WORK, PACK_LASTREAD_WORK, PACK_COMMIT}) {
        SCOPED_TRACE(planted);
        SetUp();
        std::filesystem::remove_all("outside");
        Meddler none(changes[0], 0);
        PackFailure f;
        ASSERT_EQ(pack_both(f, none), PackRun::committed);
        std::filesystem::create_directory("outside");
        std::filesystem::copy_file(planted, "outside/file");
        std::filesystem::remove(planted);
        std::filesystem::create_hard_link("outside/file", planted);
        const Bytes users = read_file("USERS.BBS");
        const Bytes lastread = read_file("LASTREAD.BBS");
        const PackRecovery r = pack_recover(false);
        EXPECT_EQ(r.kind, PackRecovery::untrusted);
        ASSERT_NE(r.what, nullptr);
        EXPECT_NE(std::string(r.what).find("a second name of another file"), std::string::npos) << r.what;
        EXPECT_EQ(read_file("USERS.BBS"), users);
        EXPECT_EQ(read_file("LASTREAD.BBS"), lastread);
        EXPECT_EQ(std::filesystem::hard_link_count("outside/file"), 2u) << "still where it was";
        // The pack's own renames refuse it too.
        if (planted != PACK_COMMIT) {
            EXPECT_STREQ(pack_put_in_place(true), planted);
            EXPECT_EQ(pack_last_error(),
                std::string(planted) + ": is not the pack's own file: Operation not permitted");
            EXPECT_EQ(std::filesystem::hard_link_count("outside/file"), 2u);
        }
        std::filesystem::remove(PACK_COMMIT);
        std::filesystem::remove(PACK_USERS_WORK);
        std::filesystem::remove(PACK_LASTREAD_WORK);
    }
}

// A work file of the size the commit record names but other contents (a
// file another program put under the name, or wrote into): the record's sum
// of what the pack wrote tells it, and it is never renamed in.
TEST_F(PackCheck, AWorkFileThePackDidNotWriteIsNeverRenamedIn)
{
    for (const char* work : {PACK_USERS_WORK, PACK_LASTREAD_WORK}) {
        SCOPED_TRACE(work);
        SetUp();
        Meddler none(changes[0], 0);
        PackFailure f;
        ASSERT_EQ(pack_both(f, none), PackRun::committed);
        const std::uint8_t other = 0xA5;
        board_write(work, 10, &other, 1);
        const Bytes users = read_file("USERS.BBS");
        const Bytes lastread = read_file("LASTREAD.BBS");
        const PackRecovery r = pack_recover(false);
        EXPECT_EQ(r.kind, PackRecovery::untrusted);
        EXPECT_EQ(std::string(r.what != nullptr ? r.what : ""),
            std::string(work) + " is not the file the pack wrote");
        EXPECT_EQ(read_file("USERS.BBS"), users);
        EXPECT_EQ(read_file("LASTREAD.BBS"), lastread);
        EXPECT_TRUE(std::filesystem::exists(work));
        std::filesystem::remove(PACK_COMMIT);
        std::filesystem::remove(PACK_USERS_WORK);
        std::filesystem::remove(PACK_LASTREAD_WORK);
    }
}

// A commit record of the form the ZOLT before wrote ("ZOLTPACK 3": the work
// files by their sizes alone) is still finished.
TEST_F(PackCheck, ARecordOfTheFormBeforeIsStillFinished)
{
    Meddler none(changes[0], 0);
    PackFailure f;
    ASSERT_EQ(pack_both(f, none), PackRun::committed);
    const Bytes work = read_file(PACK_USERS_WORK);
    const Bytes text = read_file(PACK_COMMIT);
    std::string body(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(text.size()));
    body = body.substr(0, body.find("CRC "));
    body.replace(0, 10, "ZOLTPACK 3");
    for (const char* line : {"USERS.$$$ USERS.BBS ", "LASTREAD.$$$ LASTREAD.BBS "}) {
        const std::size_t at = body.find(line);
        const std::size_t space = body.find(' ', at + std::strlen(line));
        body.erase(space, 17); // the blank and the sum
    }
    char crc[16];
    std::snprintf(crc, sizeof crc, "CRC %08X\r\n", pack_crc32(0, body.data(), body.size()));
    write_file(PACK_COMMIT, Bytes(body.begin(), body.end()));
    {
        std::FILE* out = std::fopen(PACK_COMMIT, "ab");
        ASSERT_NE(out, nullptr);
        std::fputs(crc, out);
        std::fclose(out);
    }
    EXPECT_EQ(pack_recover(false).kind, PackRecovery::done);
    EXPECT_EQ(read_file("USERS.BBS"), work);
    EXPECT_TRUE(no_work_files());
}

TEST_F(PackCheck, AFileNotedIsItsSizeTimeAndSum)
{
    PackOldFile noted;
    ASSERT_TRUE(pack_note_file("USERS.BBS", noted));
    const Bytes users = read_file("USERS.BBS");
    EXPECT_EQ(noted.stamp.size, static_cast<off_t>(users.size()));
    PackSum sum;
    sum.add(users.data(), users.size());
    EXPECT_EQ(noted.sum, sum.value());
    struct stat st;
    ASSERT_EQ(stat("USERS.BBS", &st), 0);
    EXPECT_EQ(noted.stamp.mtime_s, st.st_mtim.tv_sec);
    EXPECT_EQ(noted.stamp.mtime_ns, st.st_mtim.tv_nsec);
    EXPECT_FALSE(pack_note_file("NOSUCH.BBS", noted));
}

// The sum tells the bytes as they are: in pieces of any size the same as
// whole, and different for a byte changed anywhere, two words swapped, a
// byte more of zeros, the same bytes in another order.
TEST(PackSumOf, PiecesGiveTheWholeAndEveryKindOfChangeShows)
{
    Bytes bytes = pattern(5000, 7);
    const auto sum_of = [](const Bytes& b, std::vector<std::size_t> cuts) {
        PackSum s;
        std::size_t at = 0;
        cuts.push_back(b.size());
        for (std::size_t cut : cuts) {
            s.add(b.data() + at, cut - at);
            at = cut;
        }
        return s.value();
    };
    const std::uint64_t whole = sum_of(bytes, {});
    for (const std::vector<std::size_t>& cuts : std::vector<std::vector<std::size_t>>{
             {0}, {1}, {31}, {32}, {33}, {158, 316, 474}, {1, 2, 3, 4, 4999}, {4000, 4001}})
        EXPECT_EQ(sum_of(bytes, cuts), whole) << cuts.front();
    std::vector<std::uint64_t> seen{whole};
    const auto differs = [&seen, &sum_of](const Bytes& changed, const char* what) {
        const std::uint64_t s = sum_of(changed, {100});
        for (std::uint64_t other : seen)
            EXPECT_NE(s, other) << what;
        seen.push_back(s);
    };
    for (std::size_t at : {0u, 7u, 8u, 31u, 32u, 2500u, 4999u}) {
        Bytes b = bytes;
        ++b[at];
        differs(b, "a byte changed");
    }
    Bytes swapped = bytes;
    std::swap_ranges(swapped.begin() + 64, swapped.begin() + 72, swapped.begin() + 96);
    differs(swapped, "two words of one lane swapped");
    Bytes longer = bytes;
    longer.push_back(0);
    differs(longer, "a zero byte more");
    Bytes reversed(bytes.rbegin(), bytes.rend());
    differs(reversed, "the bytes reversed");
    // A counter a board raises by one in one record and lowers by one in
    // another 16 records on (2,528 bytes: the same lane, the same byte of its
    // word): the lane's sum of words is as it was, its sum of sums is not.
    Bytes moved = bytes;
    ++moved[158 * 3 + 132];
    --moved[158 * 19 + 132];
    differs(moved, "one more here, one less there");
}

} // namespace
