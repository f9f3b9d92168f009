// Every command that writes the BBS's files beside each kind of board sysops
// run (tests/boardsim.h): with locks and without, holding its files open and
// opening them for each write, checking the name after its lock and not.
// The board takes a turn at reads of this program. Whatever it wrote must be
// there afterwards, the files parallel, or the command refused and said why:
// a pack beside a board that holds its files open refuses (ZOLT's window asks
// "Pack anyway? (y/N)", which the fixture's Enter answers no; zoltadm exits
// 1), and zoltadm --force packs and says it was forced.
#include "adm/adm.h"
#include "app/editor.h"
#include "app/group/delete.h"
#include "app/group/pack.h"
#include "app/group/update.h"
#include "app/recshow.h"
#include "app/settings/config.h"
#include "core/userfile.h"
#include "platform/files.h"
#include "platform/filetest/filetest.h"
#include "tests/boardsim.h"
#include "tests/group_scenario.h"
#include "tests/testfiles.h"
#include "tests/testnames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int SEC_LEVEL = FLD_SEC_LEVEL - FLD_CREDIT;
constexpr int USERS = 300;

const BoardKind kinds[] = {
    {"LocksPerWriteChecksName", true, false, true},
    {"LocksPerWrite", true, false, false},
    {"LocksHoldsOpenChecksName", true, true, true},
    {"LocksHoldsOpen", true, true, false},
    {"NoLocksPerWrite", false, false, false},
    {"NoLocksHoldsOpenChecksName", false, true, true},
    {"NoLocksHoldsOpen", false, true, false},
};

enum class Command { edit, update, remove, add, zolt_pack, adm_pack, adm_pack_forced };
const struct {
    const char* name;
    Command command;
} commands[] = {
    {"Edit", Command::edit},
    {"GroupUpdate", Command::update},
    {"GroupDelete", Command::remove},
    {"Add", Command::add},
    {"ZoltPack", Command::zolt_pack},
    {"ZoltadmPack", Command::adm_pack},
    {"ZoltadmPackForced", Command::adm_pack_forced},
};

struct KindCase {
    BoardKind kind;
    Command command;
    std::string name;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

std::vector<KindCase> all_cases()
{
    std::vector<KindCase> out;
    for (const BoardKind& k : kinds)
        for (const auto& c : commands)
            out.push_back(KindCase{k, c.command, std::string(c.name) + "Beside" + k.name});
    return out;
}

BoardProcess* the_board = nullptr;
std::mt19937 turns;
int turn_one_in = 3;
void board_turn()
{
    if (the_board != nullptr && std::uniform_int_distribution<int>(1, turn_one_in)(turns) == 1)
        the_board->turn();
}

std::string name_of(const std::uint8_t* rec)
{
    return std::string(
        reinterpret_cast<const char*>(rec + UR_NAME + 1), std::min<std::size_t>(rec[UR_NAME], 35));
}

std::uint32_t counter_at(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

int run_zoltadm(std::vector<std::string> args, std::string& err)
{
    args.insert(args.begin(), "zoltadm");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int rc = adm_main(static_cast<int>(args.size()), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    const std::string out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    err += out;
    return rc;
}

class BoardKinds : public GroupTest, public ::testing::WithParamInterface<KindCase> {
protected:
    void TearDown() override
    {
        plat_file_on_read(nullptr);
        the_board = nullptr;
        GroupTest::TearDown();
    }
    void run_once(unsigned seed);
};

TEST_P(BoardKinds, NothingTheBoardWroteIsLostOrTheCommandRefusesAndSaysWhy)
{
    // The packs are quick: several interleavings each.
    const KindCase& c = GetParam();
    const bool pack = c.command == Command::zolt_pack || c.command == Command::adm_pack
        || c.command == Command::adm_pack_forced;
    for (unsigned seed = 1; seed <= (pack ? 4u : 1u); ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        reset_program();
        run_once(seed);
        if (HasFatalFailure())
            return;
    }
}

void BoardKinds::run_once(unsigned seed)
{
    const KindCase& c = GetParam();
    const std::vector<UserRecord> users = scenario_users(USERS, 9, 4);
    begin(users);
    cfg.backups = 0;
    const bool pack = c.command == Command::zolt_pack || c.command == Command::adm_pack
        || c.command == Command::adm_pack_forced;
    BoardProcess board(c.kind, 7 * seed, 4);
    ASSERT_TRUE(board.ok());
    const pid_t board_pid = board.pid();
    the_board = &board;
    turns.seed(11 + seed);
    // A pack reads each file whole twice, in few, large reads: a board that
    // wrote at one read in three would leave no pack a chance.
    turn_one_in = pack ? 12 : 3;
    // The board has been running a while: it has written before the command.
    for (int i = 0; i < 5; ++i)
        board.turn();
    plat_file_on_read(board_turn);

    bool packed = false;
    bool refused = false;
    std::string said;
    switch (c.command) {
    case Command::edit:
        user_set_current(5);
        ASSERT_EQ(user_load(5), 0);
        rec_show();
        for (int t = 0; t < 3; ++t)
            headless_push_key(KEY_TAB);
        headless_type("77");
        headless_push_key(KEY_F10);
        rec_edit();
        break;
    case Command::update:
        update_all(FLD_SEC_LEVEL, "20");
        grp_update();
        break;
    case Command::remove:
        matching();
        condition(FLD_NAME, 0, "user");
        key('D');
        proceed();
        grp_delete();
        break;
    case Command::add:
        headless_type("Newcomer");
        headless_push_key(KEY_F10);
        user_add();
        break;
    case Command::zolt_pack:
        // Proceed? is answered yes; "Pack anyway? (y/N)" is left to the
        // fixture's Enter, which is no.
        if (!c.kind.holds_open)
            key('Y');
        grp_pack();
        packed = waited_with("Pack complete.");
        refused = !packed;
        said = last_wait();
        // Which window asked, whichever answer it took.
        for (const std::string& w : waits())
            if (w.find("Pack anyway? (y/N)") != std::string::npos)
                said += joined_rows(w, 14, 51);
        break;
    case Command::adm_pack:
    case Command::adm_pack_forced: {
        // zoltadm is another program: this one's user file is closed first.
        user_close();
        std::vector<std::string> args{"pack"};
        if (c.command == Command::adm_pack_forced)
            args.push_back("--force");
        const int rc = run_zoltadm(args, said);
        packed = rc == 0;
        refused = rc == 1;
        ASSERT_TRUE(packed || refused) << said;
        ASSERT_TRUE(user_open());
        break;
    }
    }
    plat_file_on_read(nullptr);
    board.catch_up();
    const BoardTally tally = board.finish();
    the_board = nullptr;
    EXPECT_GT(tally.writes, 3) << "the board hardly wrote: the test tells nothing";

    if (pack && c.kind.holds_open) {
        // The board keeps its files open: the pack refuses, and names it...
        if (c.command != Command::adm_pack_forced) {
            EXPECT_TRUE(refused) << said;
            EXPECT_NE(said.find("is open in another program (process " + std::to_string(board_pid)),
                std::string::npos)
                << said;
        } else if (packed) {
            // ...or, forced, packs and says so; what the board writes to the
            // old files after the pack is what the refusal was for.
            EXPECT_NE(said.find("Forced: another program had the files open."), std::string::npos) << said;
            return;
        }
    }
    if (pack && refused) {
        // Refused: the reason said.
        EXPECT_TRUE(said.find("open in another program") != std::string::npos
            || said.find("during the pack") != std::string::npos)
            << said;
    }

    // Every user the board appended is there once, with its last-read
    // record; every counter it wrote last is there in both files.
    const Bytes u = read_file("USERS.BBS");
    const Bytes l = read_file("LASTREAD.BBS");
    ASSERT_EQ(u.size() % USER_RECORD_SIZE, 0u) << "a torn record";
    ASSERT_EQ(u.size() / USER_RECORD_SIZE, l.size() / LASTREAD_RECORD_SIZE) << "not parallel";
    std::map<std::string, std::size_t> at;
    for (std::size_t i = 0; (i + 1) * USER_RECORD_SIZE <= u.size(); ++i)
        at[name_of(u.data() + i * USER_RECORD_SIZE)] = i;
    for (const std::string& name : tally.appended)
        EXPECT_EQ(at.count(name), 1u) << name << " appended by the board, lost";
    for (const auto& [name, value] : tally.last) {
        const auto where = at.find(name);
        if (where == at.end()) {
            // Only a user the pack removed is gone.
            EXPECT_TRUE(packed) << name << " lost";
            continue;
        }
        EXPECT_EQ(counter_at(u.data() + where->second * USER_RECORD_SIZE + BOARD_COUNTER_AT), value)
            << name << "'s counter lost";
        EXPECT_EQ(counter_at(l.data() + where->second * LASTREAD_RECORD_SIZE), value)
            << name << "'s last-read record lost";
    }
    // And the command did its own work, or said why not.
    if (c.command == Command::update) {
        for (int n = 0; n < USERS; ++n)
            EXPECT_EQ(file_record(n).number(SEC_LEVEL), 20) << n;
    }
    if (c.command == Command::add) {
        EXPECT_EQ(
            std::count_if(at.begin(), at.end(), [](const auto& e) { return e.first == "Newcomer"; }), 1);
    }
    if (c.command == Command::edit) {
        EXPECT_EQ(file_record(5).number(SEC_LEVEL), 77);
    }
    if (packed) {
        for (const UserRecord& r : users)
            EXPECT_EQ(at.count(scenario_text(r, FLD_NAME)), (r.attr() & ATTR_DELETED) ? 0u : 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardKinds, ::testing::ValuesIn(all_cases()), NameFromPrint{});

} // namespace
