// A USERS.BBS that another program put in place of the one ZOLT holds open:
// ZOLT notices at the next wait for the operator, opens the new file, finds
// its current user there and says so, and a save made afterwards goes into
// the new file, never into the old one that no name leads to any more.
#include "app/editor.h"
#include "app/mainmenu.h"
#include "app/mainscreen.h"
#include "app/recshow.h"
#include "app/reload.h"
#include "core/record.h"
#include "core/userfile.h"
#include "lib/input/keyboard.h"
#include "tests/scenario.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr KeyCode KEY_OTHER_PROGRAM = 0x8500; // F11, which the program leaves alone

// The row the note stands on, or -1.
int note_row();
bool note_on_screen() { return note_row() >= 0; }

// Every picture sent to the terminal that showed the note, and those that
// showed it anywhere but on the description line.
int notes_seen = 0;
int notes_misplaced = 0;
void look_for_note()
{
    const int row = note_row();
    if (row >= 0)
        ++notes_seen;
    if (row >= 0 && row != MS_DESC_ROW)
        ++notes_misplaced;
}

class Reload : public Scenario {
protected:
    void SetUp() override
    {
        Scenario::SetUp();
        make_bbs(6);
        start();
        notes_seen = 0;
        notes_misplaced = 0;
        headless_on_present(look_for_note);
    }
    void TearDown() override
    {
        headless_on_present(nullptr);
        Scenario::TearDown();
    }

    // Another program's pack: the users of these numbers, written beside and
    // renamed over USERS.BBS (changed, when asked, by the board first).
    static void replace_with(const std::vector<UserRecord>& users)
    {
        Bytes b;
        for (const UserRecord& u : users)
            b.insert(b.end(), u.bytes, u.bytes + USER_RECORD_SIZE);
        ::write_file("USERS.NEW", b);
        ASSERT_EQ(std::rename("USERS.NEW", "USERS.BBS"), 0);
    }
    static std::vector<UserRecord> users_but(int left_out)
    {
        std::vector<UserRecord> users;
        for (int n = 0; n < 6; ++n)
            if (n != left_out)
                users.push_back(scenario_user(n));
        return users;
    }
    static void make_current(std::uint16_t n)
    {
        user_set_current(n);
        ASSERT_EQ(user_load(n), 0);
        rec_show();
    }
    static std::string shown_name() { return headless_text(3, 25, 6); }
};

int note_row()
{
    for (int row = 0; row < 25; ++row)
        if (headless_row(row).find(USER_REPLACED_TEXT) != std::string::npos)
            return row;
    return -1;
}

TEST_F(Reload, AFileRewrittenInPlaceIsNoReplacement)
{
    make_current(3);
    write_file("USERS.BBS", read_file("USERS.BBS"));
    app_status_refresh();
    EXPECT_EQ(notes_seen, 0);
    EXPECT_FALSE(user_file_replaced());
    EXPECT_EQ(cur_rec, 3);
}

TEST_F(Reload, TheCurrentUserIsFoundAgainAtItsNewPlace)
{
    make_current(3);
    replace_with(users_but(1));
    const std::string desc_before = headless_row(MS_DESC_ROW);
    headless_push_key(KEY_ENTER);
    app_status_refresh();
    EXPECT_EQ(note_row(), MS_DESC_ROW) << screen_dump();
    EXPECT_EQ(headless_keys_left(), 1u) << "the note took a key";
    // The operator's next key puts the line back and is left to act.
    EXPECT_EQ(kb_read_key(), KEY_ENTER);
    EXPECT_EQ(headless_row(MS_DESC_ROW), desc_before);
    EXPECT_FALSE(user_file_replaced());
    EXPECT_EQ(cur_rec, 2);
    EXPECT_FALSE(user_current_lost());
    EXPECT_EQ(shown_name(), "User 3");
    EXPECT_EQ(headless_text(MS_STATUS_ROW, MS_RECNO_COL, 5), "00002");
}

TEST_F(Reload, AUserTheBoardChangedOnTheWayIsFoundAndShownAsTheNewFileHasIt)
{
    make_current(3);
    std::vector<UserRecord> users = users_but(1);
    users[2].set_number(FLD_NUM_TIMES_ON - FLD_CREDIT, 4242); // the board's change on the way
    replace_with(users);
    app_status_refresh();
    EXPECT_TRUE(note_on_screen());
    EXPECT_EQ(cur_rec, 2);
    EXPECT_FALSE(user_current_lost());
    EXPECT_EQ(shown_name(), "User 3");
    EXPECT_EQ(std::string(rec_field_text(FLD_NUM_TIMES_ON)).substr(0, 4), "4242");
}

TEST_F(Reload, AUserNotInTheNewFileLeavesRecordZeroCurrentAndSaysSo)
{
    make_current(3);
    replace_with(users_but(3));
    app_status_refresh();
    EXPECT_TRUE(note_on_screen());
    EXPECT_EQ(cur_rec, 0);
    EXPECT_TRUE(user_current_lost());
    EXPECT_EQ(shown_name(), "Sysop ");
}

TEST_F(Reload, AReplacedFileThatCannotBeOpenedEndsTheProgram)
{
    make_current(3);
    ASSERT_EQ(std::remove("USERS.BBS"), 0);
    EXPECT_TRUE(user_file_replaced());
    EXPECT_NE(exit_code_of([] { app_status_refresh(); }), -1);
}

// The other program packs while the form is open (leaving out `left_out`,
// and raising NumTimesOn of `changed` on the way): the form keeps what the
// operator typed, and F10 writes the user at its place in the new file.
struct OtherPack {
    int left_out = -1;
    int changed = -1;
};
OtherPack other_pack;

void other_program_packs()
{
    Bytes b;
    for (int n = 0; n < 6; ++n) {
        if (n == other_pack.left_out)
            continue;
        UserRecord u = scenario_user(n);
        if (n == other_pack.changed)
            u.set_number(FLD_NUM_TIMES_ON - FLD_CREDIT, 4242);
        b.insert(b.end(), u.bytes, u.bytes + USER_RECORD_SIZE);
    }
    ::write_file("USERS.NEW", b);
    std::rename("USERS.NEW", "USERS.BBS");
    // What the key reader does at the next wait for a key.
    app_status_refresh();
}

// User 3 edited to "Renamed" while the other program packs.
void edit_while_the_other_program_packs(OtherPack pack)
{
    other_pack = pack;
    ASSERT_EQ(kb_on_key(KEY_OTHER_PROGRAM, other_program_packs, 0), 0);
    headless_type("Renamed");
    headless_push_keys({KEY_OTHER_PROGRAM, KEY_F10});
    rec_edit();
}

TEST_F(Reload, AnEditSavedAfterTheReplacementLandsInTheNewFile)
{
    make_current(3);
    edit_while_the_other_program_packs({1, -1});
    EXPECT_GT(notes_seen, 0);
    EXPECT_EQ(notes_misplaced, 0) << "the note covered the form";
    EXPECT_EQ(file_record_count(), 5);
    EXPECT_EQ(scenario_text(file_record(2), FLD_NAME), "Renamed");
    // Its neighbours as the other program left them.
    EXPECT_EQ(scenario_text(file_record(1), FLD_NAME), "User 2");
    EXPECT_EQ(scenario_text(file_record(3), FLD_NAME), "User 4");
    EXPECT_EQ(cur_rec, 2);
}

// The other program's pack also took the board's change to the user on
// screen.
TEST_F(Reload, AnEditOfAUserTheNewFileHoldsChangedIsMergedThereNeverWrittenOverAnother)
{
    make_current(3);
    edit_while_the_other_program_packs({-1, 3});
    // The save found the user by its Name and Password and merged: the name
    // the operator's, NumTimesOn the other program's. Record 0 is the Sysop
    // still.
    EXPECT_EQ(scenario_text(file_record(0), FLD_NAME), "Sysop");
    EXPECT_EQ(scenario_text(file_record(3), FLD_NAME), "Renamed");
    EXPECT_EQ(file_record(3).number(FLD_NUM_TIMES_ON - FLD_CREDIT), 4242);
    EXPECT_EQ(headless_keys_left(), 0u);
    EXPECT_EQ(cur_rec, 3);
    EXPECT_FALSE(user_current_lost());
}

// The keys a sysop typed while another program's pack of user 1 came: at
// the main screen on user 5, E (Edit), Tab, Tab, Tab (to SecLevel), 55 and
// F10. The replacement is found at the form's first wait for a key, just
// before the first Tab arrives; that Tab must still move the form on, so
// that 55 goes into SecLevel and the Password stays as it was.
void other_program_packs_user_1_away()
{
    other_pack = {1, -1};
    other_program_packs();
}

TEST_F(Reload, NoKeyTypedWhileTheNoteComesIsLostToIt)
{
    make_current(5);
    ASSERT_EQ(kb_on_key(KEY_OTHER_PROGRAM, other_program_packs_user_1_away, 0), 0);
    headless_type("e");
    headless_push_keys({KEY_OTHER_PROGRAM, KEY_TAB, KEY_TAB, KEY_TAB});
    headless_type("55");
    headless_push_keys({KEY_F10, KEY_ESC});
    app_main_menu();

    EXPECT_GT(notes_seen, 0) << "the operator was told";
    EXPECT_EQ(notes_misplaced, 0) << "the note covered the form";
    EXPECT_FALSE(note_on_screen()) << "the note outlived the next key";
    EXPECT_EQ(headless_keys_left(), 0u);
    ASSERT_EQ(file_record_count(), 5);
    const UserRecord saved = file_record(4);
    const UserRecord before = scenario_user(5);
    EXPECT_EQ(scenario_text(saved, FLD_NAME), scenario_text(before, FLD_NAME));
    EXPECT_EQ(scenario_text(saved, FLD_PASSWORD), scenario_text(before, FLD_PASSWORD));
    EXPECT_EQ(saved.number(FLD_SEC_LEVEL - FLD_CREDIT), 55);
    EXPECT_EQ(cur_rec, 4);
}

} // namespace
