// No lock over a wait for the operator: a group command's "Press any key"
// comes after its whole-file locks went, so that a board waiting for them
// (one that holds its files open, and one that opens them anew) writes on
// while the sysop reads the list.
#include "app/critdialog.h"
#include "app/group/walk.h"
#include "core/critlist.h"
#include "core/userfile.h"
#include "lib/input/keyboard.h"
#include "lib/screen/window.h"
#include "tests/group_scenario.h"
#include "tests/testfiles.h"

#include <memory>
#include <vector>

namespace {

constexpr int SEC_LEVEL = FLD_SEC_LEVEL - FLD_CREDIT;

class Level9 final : public GrpRewriter {
public:
    void change(UserRecord& rec) override { rec.set_number(SEC_LEVEL, 9); }
    void say(std::uint16_t, const UserRecord&) override { }
};

// At each wait for a key: whether the boards could lock both files now,
// then the fixture's own answer.
KbHandler fixture_answer = nullptr;
std::vector<bool> lockable_at_wait;
OpenHolder* users_board = nullptr;
OpenHolder* lastread_board = nullptr;
void look_at_locks()
{
    if (headless_keys_left() == 0)
        lockable_at_wait.push_back(users_board->could_lock() && lastread_board->could_lock()
            && lockable_from_elsewhere("USERS.BBS", 0, 0) && lockable_from_elsewhere("LASTREAD.BBS", 0, 0));
    fixture_answer();
}

class GroupWait : public GroupTest { };

TEST_F(GroupWait, TheRewritesLocksGoBeforePressAnyKey)
{
    begin(5);
    OpenHolder users("USERS.BBS");
    OpenHolder lastread("LASTREAD.BBS");
    ASSERT_TRUE(users.ok() && lastread.ok());
    users_board = &users;
    lastread_board = &lastread;
    fixture_answer = kb_idle_hook;
    kb_idle_hook = look_at_locks;
    lockable_at_wait.clear();
    crit_open_dialog();
    Level9 level9;
    proceed(); // Y to the count
    EXPECT_TRUE(grp_rewrite(CRIT_ALL_RECORDS, nullptr, level9, "update"));
    win_close();
    kb_idle_hook = fixture_answer;
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(file_record(n).number(SEC_LEVEL), 9) << n;
    ASSERT_TRUE(waited_with("Press any key to continue...."));
    ASSERT_FALSE(lockable_at_wait.empty());
    EXPECT_TRUE(lockable_at_wait.back());
}

} // namespace
