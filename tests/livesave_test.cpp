// Edit, Delete and Add beside a running board: the board writes USERS.BBS
// and LASTREAD.BBS while the form is open (a hot key stands for it, so that
// it writes exactly between two of the operator's keys), holds locks, or
// replaces the file; the save keeps what the board wrote, asks when both
// changed a field, and never writes one user over another.
#include "app/editor.h"
#include "app/recsave.h"
#include "app/recshow.h"
#include "app/reload.h"
#include "core/record.h"
#include "core/userfile.h"
#include "lib/input/keyboard.h"
#include "platform/files.h"
#include "platform/filetest/filetest.h"
#include "platform/keycodes.h"
#include "platform/platform.h"
#include "tests/scenario.h"
#include "tests/testlayout.h"
#include "tests/testnames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr KeyCode KEY_BOARD = KEY_F12; // the board writes now
constexpr KeyCode KEY_LOOK = KEY_F11; // the screen is kept as it is now
constexpr int TAB_TO_SEC_LEVEL = 3;
constexpr int SEC_LEVEL = FLD_SEC_LEVEL - FLD_CREDIT;
constexpr int NUM_TIMES_ON = FLD_NUM_TIMES_ON - FLD_CREDIT;

std::function<void()> board;
void board_writes()
{
    if (board)
        board();
}

// The screens the operator saw: at every KEY_LOOK, and at every wait for a
// key the script no longer held (a note), which Enter then answers.
std::vector<std::string> looks;
std::vector<std::string> notes;

std::string screen_now()
{
    std::string s;
    for (int r = 0; r < 25; ++r)
        s += headless_row(r) + '\n';
    return s;
}

void look() { looks.push_back(screen_now()); }

// A note (it says that nothing was saved) is answered with Enter and kept;
// anything else that waits (the form offered again) with Esc.
int answers = 0;
void answer_note()
{
    if (headless_keys_left() != 0 || answers >= 8)
        return;
    ++answers;
    const std::string screen = screen_now();
    if (screen.find("Nothing was saved.") == std::string::npos
        && screen.find("replaced by another program") == std::string::npos) {
        headless_push_key(KEY_ESC);
        return;
    }
    notes.push_back(screen);
    headless_push_key(KEY_ENTER);
}

// What the waiting window showed, at every picture sent while it stood;
// the lock holder is let go at the third when asked.
std::vector<std::string> waits;
LockHolder* release_at_third = nullptr;
void watch_waiting_window()
{
    const std::string row = headless_row(11);
    if (row.find("Waiting for ") == std::string::npos)
        return;
    waits.push_back(row);
    if (release_at_third && waits.size() == 3)
        release_at_third->release();
}

// USERS.BBS and LASTREAD.BBS as the board writes them: in place, as a
// board that keeps them open does (the same files, not new ones).
void put_bytes(const char* name, std::size_t at, const void* bytes, std::size_t n)
{
    std::fstream f(name, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    f.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(n));
}

void resize(const char* name, std::size_t size) { std::filesystem::resize_file(name, size); }

UserRecord record_on_disk(int n)
{
    UserRecord r{};
    std::ifstream f("USERS.BBS", std::ios::binary);
    f.seekg(static_cast<std::streamoff>(n) * USER_RECORD_SIZE);
    f.read(reinterpret_cast<char*>(r.bytes), USER_RECORD_SIZE);
    return r;
}

void board_put(int n, const UserRecord& r)
{
    put_bytes("USERS.BBS", static_cast<std::size_t>(n) * USER_RECORD_SIZE, r.bytes, USER_RECORD_SIZE);
}

// The board changes user n where it stands.
void board_change(int n, const std::function<void(UserRecord&)>& change)
{
    UserRecord r = record_on_disk(n);
    change(r);
    board_put(n, r);
}

// The board removes user n from both files, as its own pack does: the users
// after it move down one place.
void board_remove(int n)
{
    for (const auto& [name, size] : {std::pair<const char*, std::size_t>{"USERS.BBS", USER_RECORD_SIZE},
             std::pair<const char*, std::size_t>{"LASTREAD.BBS", LASTREAD_RECORD_SIZE}}) {
        Bytes b = read_file(std::filesystem::path(name));
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(n * size),
            b.begin() + static_cast<std::ptrdiff_t>((n + 1) * size));
        put_bytes(name, 0, b.data(), b.size());
        resize(name, b.size());
    }
}

// The board signs up a user: a record at the end of both files.
void board_append(const UserRecord& r)
{
    const std::size_t users = std::filesystem::file_size("USERS.BBS") / USER_RECORD_SIZE;
    board_put(static_cast<int>(users), r);
    const Bytes lastread(LASTREAD_RECORD_SIZE, 0x5B);
    put_bytes("LASTREAD.BBS", users * LASTREAD_RECORD_SIZE, lastread.data(), lastread.size());
}

void set_text(UserRecord& r, int field, const std::string& text) { scenario_set_text(r, field, text); }

bool same(const UserRecord& a, const UserRecord& b)
{
    return std::memcmp(a.bytes, b.bytes, USER_RECORD_SIZE) == 0;
}

std::string trimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string value_on_screen(int field)
{
    const LayoutField& f = layout_field(field);
    return trimmed(headless_text(f.row, f.value_col, f.width));
}

bool has(const std::vector<std::string>& screens, const std::string& text)
{
    for (const std::string& s : screens)
        if (s.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

class LiveSave : public Scenario {
protected:
    void begin(int users, bool lastread_flag = true)
    {
        make_bbs(users, lastread_flag);
        start();
        ASSERT_EQ(kb_on_key(KEY_BOARD, board_writes, 0), 0);
        ASSERT_EQ(kb_on_key(KEY_LOOK, look, 0), 0);
        kb_idle_hook = answer_note;
        board = nullptr;
        looks.clear();
        notes.clear();
        answers = 0;
        waits.clear();
        release_at_third = nullptr;
        headless_on_present(watch_waiting_window);
    }

    void TearDown() override
    {
        headless_on_present(nullptr);
        board = nullptr;
        Scenario::TearDown();
    }

    static void go_to(std::uint16_t n)
    {
        user_set_current(n);
        ASSERT_EQ(user_load(n), 0);
        rec_show();
    }

    // The operator types SecLevel value, the board writes, then F10.
    static void edit_sec_level(const char* value, std::initializer_list<KeyCode> after_f10 = {})
    {
        for (int i = 0; i < TAB_TO_SEC_LEVEL; ++i)
            headless_push_key(KEY_TAB);
        headless_type(value);
        headless_push_keys({KEY_BOARD, KEY_F10});
        for (const KeyCode k : after_f10)
            headless_push_key(k);
    }

    // USERS.BBS as it should be: the board's file with record n as given.
    static Bytes users_with(const Bytes& board_file, int n, const UserRecord& r)
    {
        Bytes b = board_file;
        std::memcpy(b.data() + static_cast<std::size_t>(n) * USER_RECORD_SIZE, r.bytes, USER_RECORD_SIZE);
        return b;
    }
};

// ---------------------------------------------------------------------------
// Edits the board changed meanwhile

TEST_F(LiveSave, AnEditOfSecLevelKeepsTheNumTimesOnTheBoardRaised)
{
    begin(4);
    go_to(2);
    board = [] { board_change(2, [](UserRecord& r) { r.set_number(NUM_TIMES_ON, 4242); }); };
    edit_sec_level("200");
    rec_edit();

    const UserRecord stored = file_record(2);
    EXPECT_EQ(stored.number(NUM_TIMES_ON), 4242) << "the board's write was lost";
    EXPECT_EQ(stored.number(SEC_LEVEL), 200) << "the sysop's save was lost";
    UserRecord expected = scenario_user(2);
    expected.set_number(NUM_TIMES_ON, 4242);
    expected.set_number(SEC_LEVEL, 200);
    EXPECT_TRUE(same(stored, expected));
    EXPECT_TRUE(notes.empty()) << notes.front();
    EXPECT_EQ(value_on_screen(FLD_NUM_TIMES_ON), "4242") << "the screen shows the record as stored";
    EXPECT_EQ(cur_rec, 2);
}

TEST_F(LiveSave, AnEditTheBoardDidNotTouchIsWrittenAsTyped)
{
    begin(3);
    go_to(1);
    // The board writes another user meanwhile.
    board = [] { board_change(2, [](UserRecord& r) { r.set_number(NUM_TIMES_ON, 77); }); };
    edit_sec_level("9");
    rec_edit();
    UserRecord expected = scenario_user(1);
    expected.set_number(SEC_LEVEL, 9);
    EXPECT_TRUE(same(file_record(1), expected));
    EXPECT_EQ(file_record(2).number(NUM_TIMES_ON), 77);
}

// Both changed SecLevel: the question, and each answer.
struct ConflictCase {
    const char* what;
    std::vector<KeyCode> answer; // after the question (and what follows it)
    bool saved;
    std::uint16_t sec_level; // in the file afterwards
};

void PrintTo(const ConflictCase& c, std::ostream* os) { *os << c.what; }

class LiveSaveConflict : public LiveSave, public ::testing::WithParamInterface<ConflictCase> { };

TEST_P(LiveSaveConflict, AsksAndDoesWhatTheAnswerSays)
{
    const ConflictCase& c = GetParam();
    begin(3);
    go_to(1);
    board = [] {
        board_change(1, [](UserRecord& r) {
            r.set_number(SEC_LEVEL, 300);
            r.set_number(NUM_TIMES_ON, 4242);
        });
    };
    edit_sec_level("200", {KEY_LOOK});
    for (const KeyCode k : c.answer)
        headless_push_key(k);
    rec_edit();

    ASSERT_FALSE(looks.empty());
    const std::string& question = looks.front();
    EXPECT_NE(question.find(REC_CONFLICT_TEXT), std::string::npos) << question;
    EXPECT_NE(question.find("Changed by both: SecLevel"), std::string::npos) << question;
    EXPECT_EQ(question.find("NumTimesOn"), question.find("NumTimesOn :")) << "only the board changed it";
    EXPECT_NE(question.find("[K]eep yours, [T]ake theirs, [E]dit again"), std::string::npos);
    EXPECT_EQ(headless_keys_left(), 0u);

    const UserRecord stored = file_record(1);
    EXPECT_EQ(stored.number(NUM_TIMES_ON), 4242) << "the board's other change is kept whatever the answer";
    EXPECT_EQ(stored.number(SEC_LEVEL), c.sec_level);
    if (!c.saved) {
        // Nothing was written by ZOLT: the file is the board's.
        UserRecord board_record = scenario_user(1);
        board_record.set_number(SEC_LEVEL, 300);
        board_record.set_number(NUM_TIMES_ON, 4242);
        EXPECT_TRUE(same(stored, board_record));
    }
    EXPECT_EQ(value_on_screen(FLD_SEC_LEVEL), std::to_string(c.sec_level));
    EXPECT_EQ(value_on_screen(FLD_NUM_TIMES_ON), "4242");
    EXPECT_EQ(headless_row(1).find(REC_EDIT_HINT), std::string::npos) << "the form is still open";
}

INSTANTIATE_TEST_SUITE_P(Answers, LiveSaveConflict,
    ::testing::Values(ConflictCase{"K keeps yours", {'K'}, true, 200},
        ConflictCase{"T takes theirs", {'T'}, true, 300},
        // The form again over the merged record, SecLevel the board's: F10
        // saves it as shown, or a value typed again.
        ConflictCase{"E edits again and saves as shown", {'E', KEY_F10}, true, 300},
        ConflictCase{"E edits again and types anew", {'E', KEY_TAB, KEY_TAB, KEY_TAB, '2', '5', '0', KEY_F10},
            true, 250},
        ConflictCase{"Enter is E", {KEY_ENTER, KEY_F10}, true, 300},
        // Esc goes back into the form too; Esc there leaves it, the file as
        // the board left it.
        ConflictCase{"Esc edits again and Esc abandons", {KEY_ESC, KEY_ESC}, false, 300}),
    NameFromPrint{});

TEST_F(LiveSave, AnAnswerIsMergedAgainWithWhatTheBoardWroteDuringTheQuestion)
{
    begin(3);
    go_to(1);
    int writes = 0;
    board = [&writes] {
        board_change(1, [&writes](UserRecord& r) {
            if (writes++ == 0)
                r.set_number(SEC_LEVEL, 300);
            else
                r.set_number(NUM_TIMES_ON, 555);
        });
    };
    edit_sec_level("200");
    // While the question stands the board writes the user once more.
    headless_push_keys({KEY_BOARD, 'K'});
    rec_edit();
    EXPECT_EQ(writes, 2);
    const UserRecord stored = file_record(1);
    EXPECT_EQ(stored.number(SEC_LEVEL), 200);
    EXPECT_EQ(stored.number(NUM_TIMES_ON), 555) << "the write during the question was lost";
    EXPECT_EQ(headless_keys_left(), 0u);
}

// ---------------------------------------------------------------------------
// Users the board removed or moved

struct MovedCase {
    const char* what;
    int users;
    int edited;
    std::function<void()> board;
    int saved_at; // -1: refused
    const char* note; // what the refusal says
};

void PrintTo(const MovedCase& c, std::ostream* os) { *os << c.what; }

class LiveSaveMoved : public LiveSave, public ::testing::WithParamInterface<MovedCase> { };

TEST_P(LiveSaveMoved, IsFoundAgainOrRefusedButNeverWrittenOverAnother)
{
    const MovedCase& c = GetParam();
    begin(c.users);
    go_to(static_cast<std::uint16_t>(c.edited));
    Bytes board_file;
    board = [&c, &board_file] {
        c.board();
        board_file = ::read_file("USERS.BBS");
    };
    edit_sec_level("200");
    rec_edit();
    board = nullptr;
    ASSERT_FALSE(board_file.empty());

    EXPECT_EQ(read_file("LASTREAD.BBS").size() / LASTREAD_RECORD_SIZE, board_file.size() / USER_RECORD_SIZE)
        << "files parallel";
    if (c.saved_at < 0) {
        EXPECT_EQ(read_file("USERS.BBS"), board_file) << "written over another user";
        EXPECT_TRUE(has(notes, c.note)) << (notes.empty() ? "no note" : notes.front());
        EXPECT_TRUE(has(notes, REC_NOTHING_SAVED_TEXT));
        // Not saved: the screen shows what the disk holds, not the edit (a
        // place the file no longer reaches: the user as read last).
        const bool there = cur_rec < board_file.size() / USER_RECORD_SIZE;
        const std::string stored
            = std::to_string((there ? record_on_disk(cur_rec) : scenario_user(c.edited)).number(SEC_LEVEL));
        EXPECT_EQ(value_on_screen(FLD_SEC_LEVEL), stored) << "the unsaved edit is on the screen";
        EXPECT_EQ(trimmed(work_rec.numbers[SEC_LEVEL]), stored);
        return;
    }
    EXPECT_TRUE(notes.empty()) << notes.front();
    // Only the user edited changed, at its new place, in SecLevel alone.
    UserRecord expected{};
    std::memcpy(expected.bytes, board_file.data() + static_cast<std::size_t>(c.saved_at) * USER_RECORD_SIZE,
        USER_RECORD_SIZE);
    EXPECT_EQ(scenario_text(expected, FLD_NAME), scenario_text(scenario_user(c.edited), FLD_NAME));
    expected.set_number(SEC_LEVEL, 200);
    EXPECT_EQ(read_file("USERS.BBS"), users_with(board_file, c.saved_at, expected));
    EXPECT_EQ(cur_rec, c.saved_at) << "the user is shown at its new place";
}

INSTANTIATE_TEST_SUITE_P(Board, LiveSaveMoved,
    ::testing::Values(MovedCase{"The board removed user 1: record 3 is found at 2", 5, 3,
                          [] { board_remove(1); }, 2, nullptr},
        MovedCase{"The board removed user 1 and raised record 3's NumTimesOn", 5, 3,
            [] {
                board_change(3, [](UserRecord& r) { r.set_number(NUM_TIMES_ON, 4242); });
                board_remove(1);
            },
            2, nullptr},
        MovedCase{"The board removed the last user, the one edited", 5, 4, [] { board_remove(4); }, -1,
            REC_GONE_TEXT},
        MovedCase{"The board removed the user edited from the middle", 5, 2, [] { board_remove(2); }, -1,
            REC_GONE_TEXT},
        MovedCase{"The board renamed the user edited", 4, 1,
            [] { board_change(1, [](UserRecord& r) { set_text(r, FLD_NAME, "Someone Else"); }); }, -1,
            REC_GONE_TEXT},
        // The user still in its place is saved there, merged with the
        // board's change: a namesake elsewhere does not make it ambiguous.
        MovedCase{"A namesake elsewhere and the user changed in its place", 5, 3,
            [] {
                const UserRecord twin = scenario_user(3);
                board_change(4, [&twin](UserRecord& r) {
                    rec_item_copy(r, twin, FLD_PASSWORD);
                    set_text(r, FLD_NAME, "User 3");
                });
                board_change(3, [](UserRecord& r) { r.set_number(NUM_TIMES_ON, 9); });
            },
            3, nullptr},
        MovedCase{"Two users could be the one edited, and its place holds another", 6, 2,
            [] {
                const UserRecord twin = scenario_user(2);
                for (const int n : {4, 5})
                    board_change(n, [&twin](UserRecord& r) {
                        rec_item_copy(r, twin, FLD_PASSWORD);
                        set_text(r, FLD_NAME, "User 2");
                    });
                board_change(2, [](UserRecord& r) { set_text(r, FLD_NAME, "Someone Else"); });
            },
            -1, REC_AMBIGUOUS_TEXT}),
    NameFromPrint{});

TEST_F(LiveSave, TheUserTheBoardMovedGetsTheSaveAndNoOtherRecordChanges)
{
    begin(5);
    go_to(3);
    board = [] { board_remove(1); };
    edit_sec_level("200");
    rec_edit();
    Bytes expected;
    for (int n : {0, 2, 3, 4}) {
        UserRecord r = scenario_user(n);
        if (n == 3)
            r.set_number(SEC_LEVEL, 200);
        expected.insert(expected.end(), r.bytes, r.bytes + USER_RECORD_SIZE);
    }
    EXPECT_EQ(read_file("USERS.BBS"), expected);
}

// ---------------------------------------------------------------------------
// Delete

TEST_F(LiveSave, ADeleteSetsOnlyTheMarkOnWhatTheBoardWrote)
{
    begin(3);
    go_to(1);
    board = [] { board_change(1, [](UserRecord& r) { r.set_number(NUM_TIMES_ON, 4242); }); };
    headless_push_keys({KEY_BOARD, 'Y'});
    rec_delete();

    UserRecord expected = scenario_user(1);
    expected.set_number(NUM_TIMES_ON, 4242);
    expected.attr() = static_cast<std::uint8_t>((expected.attr() | ATTR_DELETED) & ~ATTR_NO_KILL);
    expected.set_number(SEC_LEVEL, 0);
    expected.set_number(0, 0); // Credit
    EXPECT_TRUE(same(file_record(1), expected));
    EXPECT_EQ(value_on_screen(FLD_NUM_TIMES_ON), "4242");
    EXPECT_EQ(value_on_screen(FLD_DELETED), "Y");
}

TEST_F(LiveSave, ADeleteOfAUserTheBoardMovedMarksItAtItsNewPlace)
{
    begin(4);
    go_to(3);
    board = [] { board_remove(0); };
    headless_push_keys({KEY_BOARD, 'Y'});
    rec_delete();
    EXPECT_EQ(file_record(2).attr() & ATTR_DELETED, ATTR_DELETED);
    EXPECT_EQ(scenario_text(file_record(2), FLD_NAME), "User 3");
    for (int n : {0, 1})
        EXPECT_TRUE(same(file_record(n), scenario_user(n + 1))) << n;
    EXPECT_EQ(cur_rec, 2);
}

TEST_F(LiveSave, ADeleteOfAUserTheBoardRemovedIsRefused)
{
    begin(3);
    go_to(2);
    Bytes users;
    board = [&users] {
        board_remove(2);
        users = ::read_file("USERS.BBS");
    };
    headless_push_keys({KEY_BOARD, 'Y'});
    rec_delete();
    EXPECT_EQ(read_file("USERS.BBS"), users);
    EXPECT_TRUE(has(notes, REC_GONE_TEXT));
    EXPECT_EQ(value_on_screen(FLD_DELETED), "N");
}

// ---------------------------------------------------------------------------
// Add

TEST_F(LiveSave, AnAddWhileTheBoardAppendedUsersKeepsThemAllAndTheFilesParallel)
{
    begin(3);
    board = [] {
        for (int n : {40, 41}) {
            UserRecord r = scenario_user(n);
            board_append(r);
        }
    };
    headless_type("Newcomer");
    headless_push_keys({KEY_BOARD, KEY_F10});
    user_add();

    ASSERT_EQ(file_record_count(), 6);
    EXPECT_TRUE(same(file_record(3), scenario_user(40)));
    EXPECT_TRUE(same(file_record(4), scenario_user(41)));
    EXPECT_EQ(scenario_text(file_record(5), FLD_NAME), "Newcomer");
    const Bytes lastread = read_file("LASTREAD.BBS");
    ASSERT_EQ(lastread.size(), 6 * LASTREAD_RECORD_SIZE);
    EXPECT_EQ(lastread[3 * LASTREAD_RECORD_SIZE], 0x5B) << "the board's last-read records stay";
    EXPECT_EQ(lastread[5 * LASTREAD_RECORD_SIZE - 1], 0x5B);
    for (std::size_t i = 5 * LASTREAD_RECORD_SIZE; i < lastread.size(); ++i)
        ASSERT_EQ(lastread[i], 0) << i;
    EXPECT_EQ(cur_rec, 5);
    EXPECT_EQ(value_on_screen(FLD_NAME), "Newcomer");
}

// ---------------------------------------------------------------------------
// Locks another program holds

struct HeldCase {
    const char* what;
    const char* file;
    off_t start; // in records of the file (-1: its end)
    off_t length;
    bool ofd;
    bool add; // Add rather than Edit
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.what; }

const HeldCase held_cases[] = {
    {"The edited record, classic", "USERS.BBS", 1, 1, false, false},
    {"The edited record, ofd", "USERS.BBS", 1, 1, true, false},
    {"The whole user file", "USERS.BBS", 0, 0, false, false},
    {"The end of the user file for Add", "USERS.BBS", -1, 0, false, true},
    {"The new user's last-read record", "LASTREAD.BBS", 3, 1, true, true},
};

class LiveSaveHeld : public LiveSave, public ::testing::WithParamInterface<HeldCase> {
protected:
    void start_saving(const HeldCase& c)
    {
        begin(3);
        go_to(1);
        const off_t size
            = c.file == std::string("USERS.BBS") ? off_t{USER_RECORD_SIZE} : off_t{LASTREAD_RECORD_SIZE};
        const off_t start = c.start < 0 ? 3 * size : c.start * size;
        holder_ = std::make_unique<LockHolder>(c.file, start, c.length * size, c.ofd);
        ASSERT_TRUE(holder_->ok());
        if (c.add) {
            headless_type("Newcomer");
            headless_push_key(KEY_F10);
        } else {
            edit_sec_level("200");
        }
    }
    void save(const HeldCase& c)
    {
        if (c.add)
            user_add();
        else
            rec_edit();
    }
    bool saved(const HeldCase& c)
    {
        if (c.add)
            return file_record_count() == 4 && read_file("LASTREAD.BBS").size() == 4 * LASTREAD_RECORD_SIZE;
        return file_record(1).number(SEC_LEVEL) == 200;
    }
    std::unique_ptr<LockHolder> holder_;
};

TEST_P(LiveSaveHeld, IsWaitedForAndTheSaveGoesOnWhenItIsLetGo)
{
    const HeldCase& c = GetParam();
    start_saving(c);
    release_at_third = holder_.get();
    save(c);
    ASSERT_GE(waits.size(), 3u);
    EXPECT_NE(waits.front().find(std::string("Waiting for ") + c.file + ": in use by another program"),
        std::string::npos)
        << waits.front();
    EXPECT_TRUE(saved(c));
    EXPECT_TRUE(notes.empty()) << notes.front();
    EXPECT_TRUE(lockable_from_elsewhere(c.file, 0, 0)) << "ZOLT kept a lock after its save";
}

TEST_P(LiveSaveHeld, EscGivesUpTheWaitAndKeepsTheEdit)
{
    const HeldCase& c = GetParam();
    start_saving(c);
    const Bytes users = read_file("USERS.BBS");
    const Bytes lastread = read_file("LASTREAD.BBS");
    headless_push_key(KEY_ESC); // the wait
    if (c.add)
        headless_push_key(KEY_ESC); // the form offered again
    save(c);
    ASSERT_FALSE(waits.empty());
    EXPECT_EQ(read_file("USERS.BBS"), users);
    EXPECT_EQ(read_file("LASTREAD.BBS"), lastread);
    EXPECT_TRUE(notes.empty()) << "Esc is answer enough: " << notes.front();
    if (!c.add) {
        EXPECT_EQ(value_on_screen(FLD_SEC_LEVEL), std::to_string(record_on_disk(cur_rec).number(SEC_LEVEL)))
            << "the screen shows what the disk holds, not the edit given up";
    }
    holder_->release();
    EXPECT_TRUE(lockable_from_elsewhere(c.file, 0, 0)) << "ZOLT kept a lock after giving up";
}

TEST_P(LiveSaveHeld, HeldForTenSecondsStopsTheSaveWithAWord)
{
    const HeldCase& c = GetParam();
    start_saving(c);
    const Bytes users = read_file("USERS.BBS");
    save(c);
    EXPECT_EQ(read_file("USERS.BBS"), users);
    EXPECT_TRUE(has(notes, std::string(c.file) + " is in use by another program"))
        << (notes.empty() ? "no note" : notes.front());
    EXPECT_TRUE(has(notes, REC_NOTHING_SAVED_TEXT));
    if (!c.add) {
        EXPECT_EQ(value_on_screen(FLD_SEC_LEVEL), std::to_string(record_on_disk(cur_rec).number(SEC_LEVEL)))
            << "the main screen shows the value that was not saved";
    }
}

INSTANTIATE_TEST_SUITE_P(Locks, LiveSaveHeld, ::testing::ValuesIn(held_cases), NameFromPrint{});

TEST_F(LiveSave, ALockCallThatFailsRefusesTheSaveClearly)
{
    for (const bool add : {false, true}) {
        SCOPED_TRACE(add ? "Add" : "Edit");
        reset_program();
        begin(3);
        go_to(1);
        const Bytes users = read_file("USERS.BBS");
        const Bytes lastread = read_file("LASTREAD.BBS");
        plat_file_inject_fault(PlatFileOp::lock, 1, ENOLCK);
        if (add) {
            headless_type("Newcomer");
            headless_push_key(KEY_F10);
            user_add();
        } else {
            edit_sec_level("200");
            rec_edit();
        }
        plat_file_clear_faults();
        EXPECT_EQ(read_file("USERS.BBS"), users);
        EXPECT_EQ(read_file("LASTREAD.BBS"), lastread);
        EXPECT_TRUE(has(notes, "USERS.BBS could not be locked."))
            << (notes.empty() ? "no note" : notes.front());
        EXPECT_TRUE(has(notes, REC_NOTHING_SAVED_TEXT));
        EXPECT_TRUE(lockable_from_elsewhere("USERS.BBS", 0, 0));
    }
}

// ---------------------------------------------------------------------------
// USERS.BBS replaced under ZOLT

namespace {

// The commands that save a record, the cases of each test of a replaced
// file. Edit sets user 2's SecLevel to 200, Delete marks user 2, Add saves
// a "Newcomer".
struct SaveCommand {
    const char* what;
    void (*command)();
};
const SaveCommand SAVE_COMMANDS[] = {{"Edit", rec_edit}, {"Delete", rec_delete}, {"Add", user_add}};

// User 2 as the Edit or the Delete saves it.
UserRecord saved_user_2(void (*command)())
{
    UserRecord expected = scenario_user(2);
    if (command == rec_delete) {
        expected.attr() = static_cast<std::uint8_t>((expected.attr() | ATTR_DELETED) & ~ATTR_NO_KILL);
        expected.set_number(SEC_LEVEL, 0);
        expected.set_number(0, 0);
    } else {
        expected.set_number(SEC_LEVEL, 200);
    }
    return expected;
}

// The replaced file is said: in a note that waits when the save was refused
// (Add's), on the description line, where it stands still, when the save
// went on or was made again.
bool replaced_said()
{
    return has(notes, USER_REPLACED_TEXT) || has(looks, USER_REPLACED_TEXT)
        || screen_now().find(USER_REPLACED_TEXT) != std::string::npos;
}

} // namespace

// Another program packs USERS.BBS into a new file between the operator's
// last key and the save (the wait for the key would have opened it again):
// the save opens the new file, says so, and lands on the user there, never
// in the old file.
TEST_F(LiveSave, ASaveIntoAFileAnotherProgramReplacedGoesToTheNewFile)
{
    for (const SaveCommand& c : SAVE_COMMANDS) {
        SCOPED_TRACE(c.what);
        reset_program();
        begin(4);
        go_to(2);
        // The new file lacks user 0: user 2 is at 1 there.
        const Bytes old_users = read_file("USERS.BBS");
        const Bytes packed(old_users.begin() + USER_RECORD_SIZE, old_users.end());
        board = [&packed] {
            ::write_file("USERS.new", packed);
            std::filesystem::rename("USERS.new", "USERS.BBS");
        };
        if (c.command == rec_delete) {
            headless_push_keys({KEY_BOARD, 'Y'});
        } else if (c.command == user_add) {
            // Refused once with the file opened again; the form's next F10
            // saves at the end of the new file.
            headless_type("Newcomer");
            headless_push_keys({KEY_BOARD, KEY_F10, KEY_LOOK, KEY_ENTER, KEY_F10});
        } else {
            edit_sec_level("200");
        }
        c.command();
        board = nullptr;
        EXPECT_TRUE(replaced_said()) << "not said";
        EXPECT_FALSE(user_file_replaced()) << "the old file is still held";
        const Bytes now = read_file("USERS.BBS");
        if (c.command == user_add) {
            ASSERT_EQ(now.size(), packed.size() + USER_RECORD_SIZE);
            EXPECT_TRUE(std::equal(packed.begin(), packed.end(), now.begin()));
            EXPECT_EQ(scenario_text(file_record(3), FLD_NAME), "Newcomer");
            continue;
        }
        const UserRecord expected = saved_user_2(c.command);
        EXPECT_EQ(now, users_with(packed, 1, expected));
        EXPECT_EQ(cur_rec, 1);
    }
}

namespace {

// Another program that renames a copy of the old USERS.BBS over it as soon
// as the file first differs from it: right after the save's write, at the
// next read, before the save has said a word. Once.
struct Swap {
    Bytes original;
    bool done = false;
};
Swap swap;
void swap_when_written()
{
    if (swap.done || ::read_file("USERS.BBS") == swap.original)
        return;
    swap.done = true;
    ::write_file("USERS.new", swap.original);
    std::filesystem::rename("USERS.new", "USERS.BBS");
}

} // namespace

// The rename comes after the save's lock and write, so the write went into
// the old file: the save is made again in the new one (Edit, Delete) or the
// form offered again and saved there (Add), never reported done for the
// old file alone.
TEST_F(LiveSave, AFileReplacedAfterTheWriteGetsTheSaveAgain)
{
    for (const SaveCommand& c : SAVE_COMMANDS) {
        SCOPED_TRACE(c.what);
        reset_program();
        begin(4);
        go_to(2);
        swap = Swap{read_file("USERS.BBS"), false};
        const Bytes lastread = read_file("LASTREAD.BBS");
        if (c.command == rec_delete) {
            headless_push_key('Y');
        } else if (c.command == user_add) {
            headless_type("Newcomer");
            headless_push_keys({KEY_F10, KEY_LOOK, KEY_ENTER, KEY_F10});
        } else {
            edit_sec_level("200");
        }
        plat_file_on_read(swap_when_written);
        c.command();
        plat_file_on_read(nullptr);
        ASSERT_TRUE(swap.done) << "the file was never replaced";
        EXPECT_TRUE(replaced_said()) << "not said";
        EXPECT_FALSE(user_file_replaced()) << "the old file is still held";
        const Bytes now = read_file("USERS.BBS");
        if (c.command == user_add) {
            ASSERT_EQ(now.size(), swap.original.size() + USER_RECORD_SIZE);
            EXPECT_TRUE(std::equal(swap.original.begin(), swap.original.end(), now.begin()));
            EXPECT_EQ(scenario_text(file_record(4), FLD_NAME), "Newcomer");
            EXPECT_EQ(read_file("LASTREAD.BBS").size(), lastread.size() + LASTREAD_RECORD_SIZE)
                << "the first try's last-read record was not taken back";
            continue;
        }
        const UserRecord expected = saved_user_2(c.command);
        if (c.command == rec_edit) {
            EXPECT_EQ(value_on_screen(FLD_SEC_LEVEL), "200");
        }
        EXPECT_EQ(now, users_with(swap.original, 2, expected));
        EXPECT_EQ(cur_rec, 2);
        EXPECT_EQ(read_file("LASTREAD.BBS"), lastread);
    }
}

// A save whose write cannot be placed because the system cannot tell the
// size of USERS.BBS, or whose write fails: refused with a word, and the main
// screen shows what the disk holds, not the value typed.
TEST_F(LiveSave, AFailedSaveSaysSoAndShowsWhatTheDiskHolds)
{
    struct Case {
        const char* what;
        PlatFileOp op;
        const char* note; // nullptr: the critical-error dialog speaks
    };
    for (const Case c : {Case{"fstat", PlatFileOp::fstat, REC_SIZE_UNKNOWN_TEXT},
             Case{"write", PlatFileOp::write, nullptr}, Case{"sync", PlatFileOp::sync, nullptr}}) {
        SCOPED_TRACE(c.what);
        reset_program();
        begin(3);
        go_to(1);
        const std::uint16_t before = record_on_disk(1).number(SEC_LEVEL);
        // From the operator's F10 on; the critical-error dialog is answered
        // Fail.
        board = [&c] { plat_file_inject_fault(c.op, 1, EIO, 100); };
        plat_set_critical_handler([](int, bool, int) { return PLAT_FAIL; });
        edit_sec_level("200");
        rec_edit();
        plat_set_critical_handler(nullptr);
        plat_file_clear_faults();
        if (c.op != PlatFileOp::sync) {
            EXPECT_EQ(record_on_disk(1).number(SEC_LEVEL), before);
        }
        if (c.note != nullptr) {
            EXPECT_TRUE(has(notes, c.note)) << (notes.empty() ? "no note" : notes.front());
            EXPECT_TRUE(has(notes, REC_NOTHING_SAVED_TEXT));
        }
        EXPECT_GE(headless_beeps(), 1);
        EXPECT_EQ(value_on_screen(FLD_SEC_LEVEL), std::to_string(record_on_disk(1).number(SEC_LEVEL)))
            << "the screen shows a value the disk does not hold";
        EXPECT_EQ(trimmed(work_rec.numbers[SEC_LEVEL]), std::to_string(record_on_disk(1).number(SEC_LEVEL)));
    }
}

// ---------------------------------------------------------------------------
// A board simulator against repeated saves

namespace {

// The board: a process of its own that, until told to stop, raises a random
// user's NumTimesOn (read, add one, write back) and now and then signs up a
// user at the end of both files. With locks it takes a classic write lock
// (F_SETLKW, as a board's fcntl or lockf does) on the record's bytes, or from
// the end on for a new user; without them it takes none and never appends.
// It reports how often it raised each record.
constexpr int MAX_USERS = 200;
struct BoardTally {
    int raised[MAX_USERS];
    int appended;
};

bool lock_wait(int fd, off_t start, off_t length, short type)
{
    struct flock fl { };
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    return fcntl(fd, F_SETLKW, &fl) == 0;
}

[[noreturn]] void run_board(int stop_fd, int tally_fd, bool locks, unsigned seed)
{
    BoardTally tally{};
    const int users = open("USERS.BBS", O_RDWR);
    const int lastread = open("LASTREAD.BBS", O_RDWR);
    unsigned x = seed | 1;
    const auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (;;) {
        char c;
        if (read(stop_fd, &c, 1) == 0)
            break;
        const off_t size = lseek(users, 0, SEEK_END);
        const int count = static_cast<int>(size / static_cast<off_t>(USER_RECORD_SIZE));
        if (locks && next() % 8 == 0 && count < MAX_USERS) {
            lock_wait(users, size, 0, F_WRLCK);
            const off_t end = lseek(users, 0, SEEK_END) / static_cast<off_t>(USER_RECORD_SIZE);
            lock_wait(lastread, end * static_cast<off_t>(LASTREAD_RECORD_SIZE), 0, F_WRLCK);
            std::uint8_t r[USER_RECORD_SIZE] = {};
            const int name = 1000 + tally.appended;
            r[0] = 5;
            r[1] = 'B';
            r[2] = static_cast<std::uint8_t>('0' + name / 1000 % 10);
            r[3] = static_cast<std::uint8_t>('0' + name / 100 % 10);
            r[4] = static_cast<std::uint8_t>('0' + name / 10 % 10);
            r[5] = static_cast<std::uint8_t>('0' + name % 10);
            std::uint8_t l[LASTREAD_RECORD_SIZE] = {};
            if (pwrite(users, r, sizeof r, end * static_cast<off_t>(USER_RECORD_SIZE)) == sizeof r
                && pwrite(lastread, l, sizeof l, end * static_cast<off_t>(LASTREAD_RECORD_SIZE)) == sizeof l)
                ++tally.appended;
            lock_wait(lastread, 0, 0, F_UNLCK);
            lock_wait(users, 0, 0, F_UNLCK);
            continue;
        }
        if (count == 0)
            continue;
        const int n = static_cast<int>(next() % static_cast<unsigned>(count));
        const off_t at = static_cast<off_t>(n) * static_cast<off_t>(USER_RECORD_SIZE);
        if (locks)
            lock_wait(users, at, USER_RECORD_SIZE, F_WRLCK);
        std::uint8_t r[USER_RECORD_SIZE];
        if (pread(users, r, sizeof r, at) == sizeof r) {
            const std::size_t place = UR_NUMBERS + 2 * NUM_TIMES_ON;
            const unsigned v = (r[place] | (r[place + 1] << 8)) + 1u;
            r[place] = static_cast<std::uint8_t>(v);
            r[place + 1] = static_cast<std::uint8_t>(v >> 8);
            if (pwrite(users, r, sizeof r, at) == sizeof r)
                ++tally.raised[n];
        }
        if (locks)
            lock_wait(users, at, USER_RECORD_SIZE, F_UNLCK);
    }
    if (write(tally_fd, &tally, sizeof tally) != sizeof tally)
        _exit(1);
    _exit(0);
}

} // namespace

class LiveSaveBoard : public LiveSave, public ::testing::WithParamInterface<bool> { };

TEST_P(LiveSaveBoard, RepeatedSavesLoseNothingTheBoardWroteAndSayWhatTheyDidNotSave)
{
    const bool locks = GetParam();
    constexpr int USERS = 12;
    std::vector<UserRecord> users;
    for (int n = 0; n < USERS; ++n) {
        UserRecord r = scenario_user(n);
        r.set_number(NUM_TIMES_ON, 0);
        users.push_back(r);
    }
    make_bbs(users);
    start();
    kb_idle_hook = answer_note;
    notes.clear();

    int stop[2];
    int tally[2];
    ASSERT_EQ(pipe(stop), 0);
    ASSERT_EQ(pipe(tally), 0);
    // The board reads one byte before each of its writes: a full pipe keeps
    // it going, a closed one stops it.
    ASSERT_EQ(fcntl(stop[1], F_SETFL, O_NONBLOCK), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(stop[1]);
        close(tally[0]);
        run_board(stop[0], tally[1], locks, 4242);
    }
    close(stop[0]);
    close(tally[1]);
    // Up to 32 of the board's writes for each save, while the save runs.
    const auto feed = [&stop] {
        static const char bytes[32] = {};
        if (write(stop[1], bytes, sizeof bytes) < 0 && errno != EAGAIN)
            ADD_FAILURE() << "the board's pipe";
    };

    std::vector<int> sec_level(USERS);
    for (int n = 0; n < USERS; ++n)
        sec_level[static_cast<std::size_t>(n)] = users[static_cast<std::size_t>(n)].number(SEC_LEVEL);
    int refused = 0;
    unsigned x = 99;
    for (int i = 0; i < 300; ++i) {
        feed();
        x = x * 1103515245u + 12345u;
        const auto n = static_cast<std::uint16_t>((x >> 8) % USERS);
        go_to(n);
        const int value = 1000 + i;
        for (int t = 0; t < TAB_TO_SEC_LEVEL; ++t)
            headless_push_key(KEY_TAB);
        headless_type(std::to_string(value).c_str());
        headless_push_key(KEY_F10);
        const std::size_t notes_before = notes.size();
        rec_edit();
        if (headless_keys_left() != 0) {
            // A question (this program's fields only change SecLevel, the
            // board's only NumTimesOn: none is ever asked) or a form left open.
            ADD_FAILURE() << "save " << i << " left keys: " << screen_now();
            break;
        }
        if (notes.size() != notes_before) {
            ++refused;
            notes.resize(notes_before);
            continue;
        }
        // Not refused: saved where the user stands now.
        ASSERT_EQ(cur_rec, n) << "the board moves nobody";
        sec_level[n] = value;
    }
    close(stop[1]);
    BoardTally t{};
    ASSERT_EQ(read(tally[0], &t, sizeof t), static_cast<ssize_t>(sizeof t));
    close(tally[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    int raised = 0;
    for (int n = 0; n < USERS; ++n)
        raised += t.raised[n];
    EXPECT_GT(raised, 50) << "the board hardly wrote: the test tells nothing";
    EXPECT_EQ(t.appended > 0, locks);
    EXPECT_LT(refused, 30) << "most saves must go through";
    const Bytes on_disk = read_file("USERS.BBS");
    ASSERT_EQ(on_disk.size() % USER_RECORD_SIZE, 0u) << "a torn record";
    ASSERT_EQ(on_disk.size() / USER_RECORD_SIZE, static_cast<std::size_t>(USERS + t.appended));
    EXPECT_EQ(read_file("LASTREAD.BBS").size(), (USERS + t.appended) * LASTREAD_RECORD_SIZE)
        << "not parallel";
    for (int n = 0; n < USERS; ++n) {
        const UserRecord r = file_record(n);
        EXPECT_EQ(scenario_text(r, FLD_NAME), scenario_text(users[static_cast<std::size_t>(n)], FLD_NAME))
            << "a user written over another at " << n;
        if (!locks)
            continue;
        EXPECT_EQ(r.number(NUM_TIMES_ON), t.raised[n]) << "the board's writes lost at " << n;
        EXPECT_EQ(r.number(SEC_LEVEL), sec_level[static_cast<std::size_t>(n)])
            << "a save lost without a word at " << n;
    }
    for (int n = USERS; n < USERS + t.appended; ++n)
        EXPECT_EQ(scenario_text(file_record(n), FLD_NAME).substr(0, 1), "B") << n;
    RecordProperty("refused", refused);
    RecordProperty("appended", t.appended);
}

INSTANTIATE_TEST_SUITE_P(Board, LiveSaveBoard, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "WithLocks" : "WithoutLocks"; });
