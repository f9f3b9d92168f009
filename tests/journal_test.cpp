// The change journal ZOLT.JNL (core/journal.h) and the undo of its changes
// (core/jrnundo.h): what each of ZOLT's commands writes ahead, the reader's
// view of a torn or damaged journal, the size limit, the undo of each kind
// of change with a board writing some of the same users in between, and a
// kill -9 at every file operation of a journalled change.
#include "app/editor.h"
#include "app/group/delete.h"
#include "app/group/pack.h"
#include "app/group/update.h"
#include "app/recsave.h"
#include "core/addjournal.h"
#include "core/filelock.h"
#include "core/journal.h"
#include "core/jrnundo.h"
#include "core/packengine.h"
#include "core/record.h"
#include "core/userfile.h"
#include "platform/files.h"
#include "platform/filetest/filetest.h"
#include "tests/group_scenario.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Drives ZOLT's save, add, delete, group update and pack commands, then compares the journal read
// back from disk with what they did to USERS.BBS and LASTREAD.BBS. Journal holds the helpers for
// tests that run in one process: edit makes a change, board_write plays a second program writing
// the same file, and undo plans and applies a change's way back. JournalKill runs the same
// commands in forked children that die at a chosen file operation, then runs the recoveries in the
// parent. Both start from six users, and change ids count up from 1 in a fresh directory, which is
// why tests can name ids outright. The last test parses a prepared seed file and needs no fixture.
class Journal : public GroupTest {
protected:
    void SetUp() override
    {
        GroupTest::SetUp();
        begin(6);
    }

    // Succeeds for a torn or damaged journal too. Those states come back as flags in the log, so a
    // test has to look at them itself.
    static JrnLog journal()
    {
        JrnLog log;
        EXPECT_TRUE(jrn_read(log));
        return log;
    }
    // Whether a key wait of the command showed the text.
    static bool shown(const std::string& text)
    {
        for (const std::string& screen : waits())
            if (screen.find(text) != std::string::npos)
                return true;
        return false;
    }
    static JrnChange last(const JrnLog& log)
    {
        return log.changes.empty() ? JrnChange{} : log.changes.back();
    }

    // A board that takes no lock writes record n of USERS.BBS.
    void board_write(int n, const UserRecord& rec) const
    {
        // Opens the file directly, past the program's own user file code and its locks. Record n
        // starts at n * 158, so record 2 is at byte 316.
        const int fd = ::open((dir() / "USERS.BBS").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, rec.bytes, USER_RECORD_SIZE, static_cast<off_t>(n) * 158), 158);
        ::close(fd);
        // Without this a later load could be answered from the cache and miss the bytes just
        // written.
        user_forget_cache();
    }

    // What zoltadm undo does, under the whole-file locks.
    static JrnUndoPlan undo(std::uint32_t id, bool apply = true)
    {
        FileLock lock;
        EXPECT_TRUE(lock_whole_files(lock, true).taken());
        const JrnLog log = journal();
        JrnUndoPlan plan = jrn_plan_undo(log, id);
        if (apply && plan.possible) {
            JrnEntry entry(JrnKind::undo, "undo " + std::to_string(id));
            std::string why;
            EXPECT_TRUE(jrn_apply_undo(plan, entry, true, why)) << why;
        }
        user_forget_cache();
        return plan;
    }

    // Looks a field up by the number the record had when the change was made, not by its place
    // now. After a pack these differ: old record 4 may be sitting at 2 and is still found under 4.
    // The pointer leads into the plan, which has to outlive it.
    static const JrnUndoField* field(const JrnUndoPlan& plan, std::uint32_t rec, const char* label)
    {
        for (const JrnUndoUser& u : plan.users)
            if (u.rec_then == rec)
                for (const JrnUndoField& f : u.fields)
                    if (f.label == label)
                        return &f;
        return nullptr;
    }

    // An edit's save of record n as the editor makes it.
    static std::uint32_t edit(int n, int field, const char* value)
    {
        user_load(static_cast<std::uint16_t>(n));
        EditSave save;
        save.place = static_cast<std::uint16_t>(n);
        save.base = user_rec;
        rec_set_field(field, value);
        rec_pack();
        save.ours = user_rec;
        user_rec = save.base;
        EXPECT_EQ(rec_save_edit(save), SaveResult::saved);
        return save.change;
    }
};

TEST_F(Journal, AnEditIsWrittenAheadWithEveryByteThatChanged)
{
    const UserRecord before = file_record(2);
    const std::uint32_t id = edit(2, FLD_SEC_LEVEL, "77");
    ASSERT_EQ(id, 1u);
    // The unnamed bit and the reserved bytes are units of their own.
    UserRecord odd = file_record(3);
    const UserRecord odd_before = odd;
    // XOR flips the bit whatever the test user holds, so before and after are sure to differ. The
    // same goes for the reserved byte below.
    odd.attr() = static_cast<std::uint8_t>(odd.attr() ^ 0x80);
    odd.bytes[UR_RESERVED + 3] ^= 0x5A;
    JrnEntry e(JrnKind::set, "set 3");
    // Only the journal is written here. USERS.BBS never receives the odd record, as the test is
    // about what the entry stores.
    e.record(3, odd_before, odd);
    ASSERT_TRUE(e.write_ahead());
    e.done();

    const JrnLog log = journal();
    EXPECT_FALSE(log.damaged);
    EXPECT_FALSE(log.torn);
    ASSERT_EQ(log.changes.size(), 2u);
    const JrnChange& c = log.changes[0];
    EXPECT_EQ(c.id, 1u);
    EXPECT_EQ(c.status, JrnStatus::done);
    EXPECT_EQ(c.program, "zolt");
    EXPECT_EQ(c.pid, static_cast<std::uint32_t>(getpid()));
    EXPECT_EQ(c.kind, JrnKind::edit);
    EXPECT_EQ(c.command, "edit record 2");
    EXPECT_FALSE(c.login.empty());
    ASSERT_EQ(c.records.size(), 1u);
    EXPECT_EQ(c.records[0].rec, 2u);
    EXPECT_EQ(c.records[0].name, scenario_text(before, FLD_NAME));
    ASSERT_EQ(c.records[0].units.size(), 1u);
    const JrnUnitChange& u = c.records[0].units[0];
    // Number fields have consecutive units counted from FLD_CREDIT, in the order of the field
    // constants. The same difference is the index that number() takes.
    EXPECT_EQ(u.unit, JRN_UNIT_NUMBERS + (FLD_SEC_LEVEL - FLD_CREDIT));
    EXPECT_EQ(
        jrn_piece_value(u.unit, 0, u.before), std::to_string(before.number(FLD_SEC_LEVEL - FLD_CREDIT)));
    EXPECT_EQ(jrn_piece_value(u.unit, 0, u.after), "77");

    const JrnChange& d = log.changes[1];
    EXPECT_EQ(d.id, 2u);
    ASSERT_EQ(d.records.size(), 1u);
    ASSERT_EQ(d.records[0].units.size(), 2u);
    EXPECT_EQ(d.records[0].units[0].unit, JRN_UNIT_ATTR);
    // Piece 7 of the attribute unit is the bit 0x80 flipped above. It has no name of its own, so
    // its label is made from its position.
    EXPECT_EQ(jrn_piece_label(JRN_UNIT_ATTR, 7), "AttrBit7");
    // The byte changed was the one at offset 3 of the reserved area, and it is reported under the
    // unit of the whole area.
    EXPECT_EQ(d.records[0].units[1].unit, JRN_UNIT_RESERVED);
}

TEST_F(Journal, ATornLastFrameIsIgnoredAndCutOffByTheNextWrite)
{
    edit(1, FLD_CREDIT, "5");
    edit(2, FLD_CREDIT, "6");
    Bytes bytes = read_file(JRN_FILE);
    // The last frame (change 2's end) torn by a crash in its write.
    bytes.resize(bytes.size() - 7);
    write_file(JRN_FILE, bytes);
    JrnLog log = journal();
    EXPECT_TRUE(log.torn);
    EXPECT_FALSE(log.damaged);
    ASSERT_EQ(log.changes.size(), 2u);
    // The frame with change 2's beginning is still whole, so the change is listed, but without its
    // end it counts as open.
    EXPECT_EQ(log.changes[1].status, JrnStatus::open);

    // The id is 3 although change 2 never got its end: a number once written ahead is not used
    // again.
    EXPECT_EQ(edit(3, FLD_CREDIT, "7"), 3u);
    log = journal();
    EXPECT_FALSE(log.torn);
    EXPECT_FALSE(log.damaged);
    ASSERT_EQ(log.changes.size(), 3u);
    EXPECT_EQ(log.changes[2].status, JrnStatus::done);
}

TEST_F(Journal, ADamagedJournalIsReportedAndNothingIsTakenBackFromIt)
{
    edit(1, FLD_CREDIT, "5");
    edit(2, FLD_CREDIT, "6");
    // A change cut short that the settling would take back.
    UserRecord now = file_record(4);
    UserRecord changed = now;
    changed.set_number(0, 4242);
    {
        JrnEntry cut(JrnKind::set, "set 4");
        cut.record(4, now, changed);
        // No done() follows before the entry goes out of scope, so the change has a beginning and
        // no end. The board_write below then puts the new bytes on disk, which gives the settling
        // something it could take back.
        ASSERT_TRUE(cut.write_ahead());
    }
    board_write(4, changed);
    Bytes bytes = read_file(JRN_FILE);
    bytes[40] ^= 0x01; // inside the first change's beginning
    write_file(JRN_FILE, bytes);
    // Taken after the damage and after record 4 was changed, so equality further down means that
    // neither the settling nor the undo wrote anything.
    const Bytes users = read_file("USERS.BBS");

    const JrnLog log = journal();
    EXPECT_TRUE(log.damaged);
    EXPECT_FALSE(log.torn);
    // The damage is placed at the start of the frame that fails, not at the bad byte: byte 40 was
    // flipped, 12 bytes into the frame that begins at 28.
    EXPECT_EQ(log.damage_at, 28u) << "the header frame is 28 bytes";
    EXPECT_EQ(jrn_settle_if_free(), 0);
    // Change 2 itself was not touched, yet its undo is refused, because the journal is damaged
    // ahead of it.
    const JrnUndoPlan plan = undo(2);
    EXPECT_FALSE(plan.possible);
    EXPECT_NE(plan.why.find("damaged"), std::string::npos) << plan.why;
    EXPECT_EQ(read_file("USERS.BBS"), users);
    // Writers go on: a new change follows the damage and is read.
    EXPECT_EQ(edit(5, FLD_CREDIT, "8"), 4u);
    EXPECT_EQ(last(journal()).id, 4u);
}

TEST_F(Journal, TheLimitDropsTheOldestChangesFirst)
{
    jrn_set_limit(4096);
    // Spreads 40 edits over the six users. The same record comes up every sixth time with a value
    // 6 higher (100, 106, 112 for record 0), so successive saves really change something.
    for (int i = 0; i < 40; ++i)
        edit(i % 6, FLD_CREDIT, std::to_string(100 + i).c_str());
    const JrnLog log = journal();
    // The limit is not exact to the byte: the file may stand up to 512 bytes above it.
    EXPECT_LE(read_file(JRN_FILE).size(), 4096u + 512u);
    EXPECT_FALSE(log.damaged);
    ASSERT_FALSE(log.changes.empty());
    EXPECT_GT(log.first_id, 1u);
    EXPECT_EQ(log.changes.front().id, log.first_id);
    EXPECT_EQ(log.changes.back().id, 40u);
    // Changes are dropped from the front only, so the ids that remain have no gaps.
    for (std::size_t i = 1; i < log.changes.size(); ++i)
        EXPECT_EQ(log.changes[i].id, log.changes[i - 1].id + 1);
    // A dropped change and one that never existed are told apart by first_id and the newest id: 1
    // lies below the range and 99 above it, and each gets its own reason.
    const JrnUndoPlan dropped = undo(1);
    EXPECT_FALSE(dropped.possible);
    EXPECT_NE(dropped.why.find("dropped"), std::string::npos) << dropped.why;
    const JrnUndoPlan unknown = undo(99);
    EXPECT_FALSE(unknown.possible);
    EXPECT_NE(unknown.why.find("no change 99"), std::string::npos) << unknown.why;
    // The newest stays whatever its size.
    jrn_set_limit(64);
    EXPECT_EQ(edit(0, FLD_CREDIT, "1"), 41u);
    // 64 bytes is too little for even one change, so the 40 earlier edits go and the new one is
    // left alone in the file.
    EXPECT_EQ(journal().changes.size(), 1u);
}

TEST_F(Journal, AnEditTakenBackKeepsWhatTheBoardChangedSince)
{
    const UserRecord original = file_record(2);
    user_load(2);
    EditSave save;
    save.place = 2;
    save.base = user_rec;
    rec_set_field(FLD_SEC_LEVEL, "77");
    rec_set_field(FLD_CITY_STATE, "Oslo");
    // The third flag is bit 0x04 of the first flag byte. The board later sets 0x80 in that byte,
    // so the undo has to work by bits and not by whole bytes.
    rec_set_field(FLD_FLAG_A1 + 2, "1");
    rec_pack();
    save.ours = user_rec;
    user_rec = save.base;
    ASSERT_EQ(rec_save_edit(save), SaveResult::saved);
    // The board sets SecLevel again and another flag of the same byte.
    UserRecord board = file_record(2);
    // An undo restores a field only where it still holds what the change wrote. The edit wrote 77
    // and the file now has 88, so SecLevel is kept while the city goes back.
    board.set_number(FLD_SEC_LEVEL - FLD_CREDIT, 88);
    board.flags()[0] = static_cast<std::uint8_t>(board.flags()[0] | 0x80);
    board_write(2, board);

    const JrnUndoPlan plan = undo(save.change);
    ASSERT_TRUE(plan.possible) << plan.why;
    const UserRecord now = file_record(2);
    EXPECT_EQ(now.number(FLD_SEC_LEVEL - FLD_CREDIT), 88) << "kept";
    EXPECT_EQ(scenario_text(now, FLD_CITY_STATE), scenario_text(original, FLD_CITY_STATE));
    EXPECT_EQ(now.flags()[0] & 0x04, original.flags()[0] & 0x04);
    EXPECT_EQ(now.flags()[0] & 0x80, 0x80) << "the board's bit in the same byte stays";
    const JrnUndoField* kept = field(plan, 2, "SecLevel");
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->kept);
    EXPECT_EQ(kept->now, "88");
    EXPECT_EQ(kept->after, "77");
    // SecLevel alone counts as kept. The board's flag is a separate piece that the edit never
    // changed, so it is no conflict.
    EXPECT_EQ(plan.kept_fields(), 1u);
    // The undo is a change of its own, and taking it back gives the edit again.
    const JrnChange u = last(journal());
    EXPECT_EQ(u.kind, JrnKind::undo);
    EXPECT_EQ(u.status, JrnStatus::done);
    undo(u.id);
    EXPECT_EQ(scenario_text(file_record(2), FLD_CITY_STATE), "Oslo");
}

TEST_F(Journal, AGroupUpdateNamesItsChangeAndIsTakenBackAcrossAPack)
{
    // Users 1 and 3 marked deleted first: the pack after the update moves
    // every user behind them.
    for (int n : {1, 3}) {
        UserRecord r = file_record(n);
        r.attr() |= ATTR_DELETED;
        board_write(n, r);
    }
    // Read after the two users were marked and before the update, so it holds the credits the undo
    // must bring back.
    std::vector<UserRecord> original = records_on_disk();
    update_all(FLD_CREDIT, "20");
    grp_update();
    JrnLog log = journal();
    const JrnChange c = last(log);
    EXPECT_EQ(c.kind, JrnKind::group_update);
    EXPECT_EQ(c.command, "group update: all records on file; Credit to 20");
    EXPECT_EQ(c.records.size(), 6u);
    EXPECT_TRUE(shown(jrn_way_back(c.id))) << last_wait();
    const std::uint32_t update_id = c.id;

    // The answer to the pack's question has to be waiting before grp_pack runs.
    key('Y');
    grp_pack();
    log = journal();
    const JrnChange p = last(log);
    EXPECT_EQ(p.kind, JrnKind::pack);
    EXPECT_EQ(p.status, JrnStatus::done);
    EXPECT_EQ(p.removed.size(), 2u);
    // The index is the new place and the value the old one: kept[2] is 4, so old record 4 is now
    // record 2. Undoing a change older than the pack needs this to find its users.
    EXPECT_EQ(p.kept, (std::vector<std::uint32_t>{0, 2, 4, 5}));
    // The board changes the user that was record 4, now record 2.
    UserRecord board = file_record(2);
    board.set_number(0, 999);
    board_write(2, board);

    const JrnUndoPlan plan = undo(update_id);
    ASSERT_TRUE(plan.possible) << plan.why;
    const std::vector<UserRecord> now = records_on_disk();
    ASSERT_EQ(now.size(), 4u);
    EXPECT_EQ(now[0].number(0), original[0].number(0));
    EXPECT_EQ(now[1].number(0), original[2].number(0));
    EXPECT_EQ(now[2].number(0), 999) << "kept";
    EXPECT_EQ(now[3].number(0), original[5].number(0));
    // Looked up under 4, the number at the time of the update, although the record the board wrote
    // to is now 2.
    const JrnUndoField* kept = field(plan, 4, "Credit");
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->kept);
    int gone = 0;
    for (const JrnUndoUser& u : plan.users)
        gone += u.what == JrnUndoUser::What::gone ? 1 : 0;
    EXPECT_EQ(gone, 2) << "the users the pack removed";
}

TEST_F(Journal, APackTakenBackPutsItsUsersAtTheEndWithTheirLastReadRecords)
{
    // Last-read records of their own for each user.
    Bytes lastread(6 * LASTREAD_RECORD_SIZE);
    // Fills each user's last-read record with its number plus 1, so user 1 has all 2s and user 4
    // all 5s, and a record that ends up with the wrong user is noticed.
    for (std::size_t i = 0; i < lastread.size(); ++i)
        lastread[i] = static_cast<std::uint8_t>(i / LASTREAD_RECORD_SIZE + 1);
    write_file("LASTREAD.BBS", lastread);
    const std::vector<UserRecord> original = records_on_disk();
    for (int n : {1, 4}) {
        UserRecord r = file_record(n);
        r.attr() |= ATTR_DELETED;
        board_write(n, r);
    }
    // Read after the marking, so the image has the Deleted bit set. The undo returns the users as
    // the pack found them, still marked.
    const UserRecord removed1 = file_record(1);
    const UserRecord removed4 = file_record(4);
    key('Y');
    grp_pack();
    const std::uint32_t pack_id = last(journal()).id;
    EXPECT_TRUE(shown(jrn_way_back(pack_id))) << last_wait();
    ASSERT_EQ(file_record_count(), 4);
    // The board gives record 4's old number away, to a new user.
    user_load(0);
    rec_set_field(FLD_NAME, "Newcomer");
    // The newcomer takes place 4, right behind the four users left. The old numbers are therefore
    // no longer free, and the undo appends at 5 and 6, which makes seven records.
    ASSERT_EQ(user_append(), AddResult::added);

    JrnUndoPlan plan = undo(pack_id);
    ASSERT_TRUE(plan.possible) << plan.why;
    const std::vector<UserRecord> now = records_on_disk();
    ASSERT_EQ(now.size(), 7u);
    EXPECT_EQ(scenario_text(now[4], FLD_NAME), "Newcomer");
    EXPECT_EQ(image(now[5]), image(removed1));
    EXPECT_EQ(image(now[6]), image(removed4));
    const Bytes lr = read_file("LASTREAD.BBS");
    ASSERT_EQ(lr.size(), 7 * LASTREAD_RECORD_SIZE);
    // Record 5 is the former user 1 with its 2s, and record 6 the former user 4 with its 5s.
    EXPECT_EQ(lr[5 * LASTREAD_RECORD_SIZE], 2);
    EXPECT_EQ(lr[6 * LASTREAD_RECORD_SIZE + 399], 5);
    // Once back they are not put back twice.
    plan = undo(pack_id);
    ASSERT_TRUE(plan.possible);
    EXPECT_TRUE(plan.appends.empty());
    EXPECT_EQ(file_record_count(), 7);
    (void)original;
}

TEST_F(Journal, AnAddTakenBackIsMarkedForDeletion)
{
    user_load(0);
    rec_set_field(FLD_NAME, "Ada Added");
    rec_set_field(FLD_SEC_LEVEL, "50");
    std::uint16_t placed = 0;
    ASSERT_EQ(user_append(&placed), AddResult::added);
    const JrnChange c = last(journal());
    EXPECT_EQ(c.kind, JrnKind::add);
    ASSERT_EQ(c.added.size(), 1u);
    EXPECT_EQ(c.added[0].rec, placed);
    EXPECT_TRUE(c.added[0].has_lastread);
    undo(c.id);
    const UserRecord now = file_record(placed);
    // The file does not shrink when an add is taken back. The record stays in its place with its
    // name, is marked deleted and loses its security level (50 becomes 0), and a later pack can
    // remove it.
    EXPECT_NE(now.attr() & ATTR_DELETED, 0);
    EXPECT_EQ(now.number(FLD_SEC_LEVEL - FLD_CREDIT), 0);
    EXPECT_EQ(scenario_text(now, FLD_NAME), "Ada Added");
}

TEST_F(Journal, AGroupDeleteAndADeleteAreTakenBackWithTheirClearedFields)
{
    const std::vector<UserRecord> original = records_on_disk();
    matching();
    condition(FLD_SEC_LEVEL, 3, "403"); // users 3 to 5
    key('D');
    proceed();
    grp_delete();
    const JrnChange g = last(journal());
    EXPECT_EQ(g.kind, JrnKind::group_delete);
    EXPECT_EQ(g.command, "group delete: records where SecLevel >= 403");
    EXPECT_EQ(g.records.size(), 3u);
    std::uint16_t place = 1;
    std::uint32_t id = 0;
    ASSERT_EQ(rec_save_deletion(place, file_record(1), &id), SaveResult::saved);
    EXPECT_EQ(last(journal()).kind, JrnKind::mark_deleted);
    // The board undeletes user 4 by itself meanwhile.
    UserRecord board = file_record(4);
    // Clears only the mark. The fields that the group delete emptied stay empty in the file until
    // the undo.
    board.attr() = static_cast<std::uint8_t>(board.attr() & ~ATTR_DELETED);
    board_write(4, board);

    // The group delete is the older of the two changes and is undone first. That works because
    // they touch different users: 3 to 5 here and 1 in the other.
    undo(g.id);
    undo(id);
    const std::vector<UserRecord> now = records_on_disk();
    for (int n : {1, 3, 5})
        EXPECT_EQ(image(now[static_cast<std::size_t>(n)]), image(original[static_cast<std::size_t>(n)])) << n;
    // SecLevel and Credit back, the Deleted bit the board cleared stays clear.
    EXPECT_EQ(image(now[4]), image(original[4]));
}

// ---------------------------------------------------------------------------
// A kill -9 at every file operation of a journalled change

struct KillCase {
    const char* what;
    void (*prepare)(); // before the fork: keys, a change to take back
    void (*command)();
};
// Lets GoogleTest print the case by its name instead of as raw bytes.
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.what; }

void no_prepare() { }
// The same steps as Journal's edit but without expectations, since a failure recorded in a forked
// child would not reach the parent's result.
void edit_save()
{
    user_load(2);
    EditSave save;
    save.place = 2;
    save.base = user_rec;
    rec_set_field(FLD_CITY_STATE, "Killed Town");
    rec_pack();
    save.ours = user_rec;
    user_rec = save.base;
    rec_save_edit(save);
}
void mark_deleted()
{
    // User 3 is not among those that set_up marks as deleted (1 and 4), so the command has
    // something to change.
    std::uint16_t place = 3;
    user_load(3);
    rec_save_deletion(place, user_rec);
}
void add_user()
{
    user_load(0);
    rec_set_field(FLD_NAME, "Ada Added");
    user_append();
}
void update_keys() { GroupTest::update_all(FLD_SEC_LEVEL, "20"); }
void group_update() { grp_update(); }
void delete_keys()
{
    GroupTest::matching();
    GroupTest::condition(FLD_SEC_LEVEL, 3, "403");
    GroupTest::key('D');
    GroupTest::proceed();
}
void group_delete() { grp_delete(); }
void pack_keys() { GroupTest::key('Y'); }
void pack() { grp_pack(); }
// An update to take back, done before the fork.
void update_done()
{
    update_keys();
    grp_update();
}
// Takes back the newest change in the journal. The prepare step must have left one there, as
// back() is not valid on an empty list.
void take_back_last()
{
    FileLock lock;
    lock_whole_files(lock, true);
    JrnLog log;
    jrn_read(log);
    const JrnUndoPlan plan = jrn_plan_undo(log, log.changes.back().id);
    JrnEntry entry(JrnKind::undo, "undo");
    std::string why;
    jrn_apply_undo(plan, entry, true, why);
}
// Users 1 and 4 are marked by set_up, so this pack removes two users and its undo has two to
// append.
void pack_done()
{
    pack_keys();
    grp_pack();
}

class JournalKill : public GroupTest, public ::testing::WithParamInterface<KillCase> {
protected:
    // Separate from GoogleTest's SetUp because the test calls it again before every fork.
    void set_up()
    {
        reset_program();
        // Empties the directory, journal included, so ids start over and the value of high_id
        // taken at the start holds for each round.
        for (const auto& e : std::filesystem::directory_iterator(dir()))
            std::filesystem::remove_all(e.path());
        begin(users_deleted(6, {1, 4}), true);
        GetParam().prepare();
    }
    // Both data files joined into one image, so a single comparison catches a difference in
    // either.
    Bytes files() const
    {
        Bytes all = read_file("USERS.BBS");
        const Bytes lr = read_file("LASTREAD.BBS");
        all.insert(all.end(), lr.begin(), lr.end());
        return all;
    }
    // Gives 0 for a journal without changes, which is below any real id since those start at 1.
    static std::uint32_t high_id()
    {
        JrnLog log;
        jrn_read(log);
        return log.changes.empty() ? 0 : log.changes.back().id;
    }
};

// Runs the command once undisturbed to learn the new files, then repeats it from the same start
// with the kill one file operation later each time. After recovery there are three valid outcomes:
// nothing journalled and old files, a change marked done and new files, or a change not done and
// old files.
TEST_P(JournalKill, TheJournalAndTheFilesAgreeAfterAKillAtEveryStep)
{
    const KillCase& c = GetParam();
    set_up();
    const Bytes old_files = files();
    // Prepare may journal a change itself, as the undo cases do. Ids up to this one belong to it
    // and not to the command.
    const std::uint32_t before = high_id();
    c.command();
    const Bytes new_files = files();
    // If old and new files were the same, the comparisons below could not tell a finished command
    // from one taken back.
    ASSERT_NE(new_files, old_files) << "the command changed nothing";
    ASSERT_GT(high_id(), before);

    bool completed = false;
    int done = 0, not_done = 0;
    // Ends with the first child that outlives its kill point. The cap of 400 only guards against a
    // loop without end, and reaching it fails the check on completed.
    for (int nth = 1; nth <= 400 && !completed; ++nth) {
        SCOPED_TRACE(testing::Message() << "killed at file operation " << nth);
        set_up();
        const pid_t pid = fork();
        if (pid == 0) {
            // Set in the child alone, after the fork, so that the parent's setup and recovery run
            // without a kill.
            plat_kill_at(nth);
            try {
                c.command();
            } catch (...) {
            }
            // _exit skips the exit handlers and stream flushing that the child inherited from the
            // test program.
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        // The child leaves with 0 only if it got past the command, so nth was beyond its last file
        // operation. A kill shows as another exit status, not as a signal. This last round is
        // checked like the others.
        completed = WEXITSTATUS(status) == 0;
        // The next start: the pack's and the Add's recoveries, then the
        // journal's settling.
        user_close();
        grp_pack_recover();
        add_journal_recover();
        ASSERT_TRUE(user_open());
        // Comes last because it judges an open change by the files, which the other two recoveries
        // may still have to put right.
        jrn_settle_if_free();
        const Bytes now = files();
        JrnLog log;
        ASSERT_TRUE(jrn_read(log));
        EXPECT_FALSE(log.damaged);
        // Null means the newest change is no newer than those of prepare: the command died before
        // its own was on disk. With before at 1, a newest id of 1 is the prepared update, not its
        // undo.
        const JrnChange* change
            = log.changes.empty() || log.changes.back().id <= before ? nullptr : &log.changes.back();
        if (change == nullptr) {
            EXPECT_EQ(now, old_files) << "changed with nothing written ahead";
            continue;
        }
        // After a start no change may be left undecided, whichever step the kill hit.
        EXPECT_NE(change->status, JrnStatus::open);
        if (change->status == JrnStatus::done) {
            EXPECT_EQ(now, new_files) << "done, but the files are not the new ones";
            ++done;
        } else {
            EXPECT_EQ(now, old_files) << "not done, but the files are not the old ones: " << change->note;
            ++not_done;
        }
    }
    EXPECT_TRUE(completed);
    // Both outcomes must have come up; otherwise the kills all fell on one side of the point where
    // the change takes hold.
    EXPECT_GT(not_done, 0);
    EXPECT_GT(done, 0);
}

// The names become part of the test names, so they must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Commands, JournalKill,
    ::testing::Values(KillCase{"edit", no_prepare, edit_save}, KillCase{"delete", no_prepare, mark_deleted},
        KillCase{"add", no_prepare, add_user}, KillCase{"group_update", update_keys, group_update},
        KillCase{"group_delete", delete_keys, group_delete}, KillCase{"pack", pack_keys, pack},
        KillCase{"undo_of_update", update_done, take_back_last},
        KillCase{"undo_of_pack", pack_done, take_back_last}),
    [](const ::testing::TestParamInfo<KillCase>& i) { return std::string(i.param.what); });

} // namespace

namespace {

// The format as zoltadm(1) gives it, written by another writer
// (fuzz/seeds.py): a set, a pack and the undo of the pack.
TEST(JournalFormat, FramesWrittenByTheManualPageReadAsTheirChanges)
{
    // Built from the source directory, so the test finds the seed whatever directory it is started
    // in.
    const std::filesystem::path seed
        = std::filesystem::path(ZOLT_SOURCE_DIR) / "fuzz" / "corpus" / "fuzz_journal" / "seed-set-pack-undo";
    std::ifstream in(seed, std::ios::binary);
    const std::vector<std::uint8_t> bytes(
        (std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that can't be opened gives an empty vector and stops the test here, before the
    // changes are indexed.
    ASSERT_FALSE(bytes.empty());
    const JrnLog log = jrn_parse(bytes.data(), bytes.size());
    EXPECT_FALSE(log.damaged);
    EXPECT_FALSE(log.torn);
    ASSERT_EQ(log.changes.size(), 3u);
    const JrnChange& set = log.changes[0];
    EXPECT_EQ(set.command, "set 2 SecLevel=20");
    EXPECT_EQ(set.login, "sysop");
    ASSERT_EQ(set.records.size(), 1u);
    ASSERT_EQ(set.records[0].units.size(), 1u);
    EXPECT_EQ(jrn_piece_label(set.records[0].units[0].unit, 0), "SecLevel");
    EXPECT_EQ(jrn_piece_value(set.records[0].units[0].unit, 0, set.records[0].units[0].after), "20");
    const JrnChange& pack = log.changes[1];
    // Three users before the pack: 0 and 2 stayed and 1 was removed.
    EXPECT_EQ(pack.kept, (std::vector<std::uint32_t>{0, 2}));
    ASSERT_EQ(pack.removed.size(), 1u);
    EXPECT_EQ(pack.removed[0].rec, 1u);
    EXPECT_EQ(pack.removed[0].lastread[255], 255);
    const JrnChange& undo = log.changes[2];
    ASSERT_EQ(undo.added.size(), 1u);
    // A user put back names where it came from: change 2, which is the pack, and record 1 as
    // numbered before it.
    EXPECT_EQ(undo.added[0].origin_id, 2u);
    EXPECT_EQ(undo.added[0].origin_rec, 1u);
    EXPECT_EQ(undo.status, JrnStatus::done);
}

} // namespace
