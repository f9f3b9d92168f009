// The key storm: random keys, weighted towards the ones the program uses,
// into the whole program over the headless host, run after run, some runs
// with disk errors injected. After every run USERS.BBS holds whole records,
// LASTREAD.BBS one record per user when CONFIG.BBS says it keeps them, every
// window is closed after an orderly end, and nothing of the library heap is
// left once the program's registries are given back.
//
// It drives the menu tree by its keys, so commands that join the tree are
// stormed as they come. Deterministic from its seed:
//   ZOLT_STORM_SEED=n   the seed (a fixed one by default)
//   ZOLT_STORM_KEYS=n   keys for each of the two tests (with and without
//                       last-read records)
// A failure prints the seed, the run and the run's keys.
#include "core/userfile.h"
#include "lib/input/keyboard.h"
#include "lib/screen/libcore.h"
#include "lib/screen/window.h"
#include "platform/files.h"
#include "platform/filetest/filetest.h"
#include "platform/keycodes.h"
#include "platform/keymap.h"
#include "tests/scenario.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kDefaultSeed = 20261222;
constexpr std::uint64_t kDefaultKeys = 25000;

std::uint64_t env_number(const char* name, std::uint64_t fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// A key and how often it comes, against the other keys' weights.
struct Weighted {
    KeyCode key;
    int weight;
};

std::vector<Weighted> key_table()
{
    std::vector<Weighted> t = {
        {KEY_UP, 4},
        {KEY_DOWN, 4},
        {KEY_LEFT, 3},
        {KEY_RIGHT, 3},
        {KEY_HOME, 1},
        {KEY_END, 1},
        {KEY_PGUP, 3},
        {KEY_PGDN, 3},
        {KEY_ENTER, 12},
        {KEY_ESC, 9},
        {KEY_TAB, 4},
        {KEY_SHIFT_TAB, 2},
        {KEY_F10, 3},
        {KEY_F1, 3},
        {KEY_BACKSPACE, 2},
        {KEY_DEL, 1},
        {KEY_INS, 1},
        {KEY_CTRL_ENTER, 1},
        {KEY_ALT_X, 1},
        // A typed Ctrl-C: the orderly end from wherever the program is.
        {KEY_CTRL_C, 1},
        {plat_key_for_char('Y'), 4},
        {plat_key_for_char('N'), 4},
        {plat_key_for_char('y'), 1},
        {plat_key_for_char('n'), 1},
        {plat_key_for_char(' '), 2},
        {plat_key_for_char('-'), 1},
        {plat_key_for_char('/'), 1},
        {plat_key_for_char(':'), 1},
    };
    // Menu items are picked by their letters, in either case: every letter
    // comes often, so every item is reached whatever the tree holds.
    for (char c = 'A'; c <= 'Z'; ++c) {
        t.push_back({plat_key_for_char(c), 3});
        t.push_back({plat_key_for_char(static_cast<char>(c - 'A' + 'a')), 1});
    }
    for (char c = '0'; c <= '9'; ++c)
        t.push_back({plat_key_for_char(c), 2});
    return t;
}

class KeyStorm {
public:
    explicit KeyStorm(std::uint64_t seed)
        : rng_(seed)
        , table_(key_table())
    {
        std::vector<int> weights;
        for (const Weighted& w : table_)
            weights.push_back(w.weight);
        pick_ = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
    }
    KeyCode key() { return table_[pick_(rng_)].key; }
    int below(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

private:
    std::mt19937_64 rng_;
    std::vector<Weighted> table_;
    std::discrete_distribution<std::size_t> pick_;
};

std::string key_list(const std::vector<KeyCode>& keys)
{
    std::ostringstream s;
    s << std::hex;
    for (KeyCode k : keys)
        s << "0x" << k << ' ';
    return s.str();
}

class StormTest : public Scenario, public ::testing::WithParamInterface<bool> {
protected:
    // One run: the keys, then Esc enough to leave any dialog and Alt-X, Y
    // to quit, a few times over. Returns a description of what broke, or
    // the empty string.
    std::string run_once(KeyStorm& storm, int keys_in_run, bool faults)
    {
        reset_program();
        const std::size_t heap = lib_heap_used();
        std::vector<KeyCode> keys;
        for (int i = 0; i < keys_in_run; ++i)
            keys.push_back(storm.key());
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < 8; ++i)
                keys.push_back(KEY_ESC);
            keys.push_back(KEY_ALT_X);
            keys.push_back(plat_key_for_char('Y'));
        }
        for (KeyCode k : keys)
            headless_push_key(k);
        fault_ = "none";
        if (faults) {
            // A disk that fails now and then: a read or a write from the
            // next few dozen fails with an error the program must report.
            const PlatFileOp op = storm.below(2) ? PlatFileOp::write : PlatFileOp::read;
            static constexpr int kErrors[] = {EIO, ENOSPC, EACCES, EROFS};
            const int err = kErrors[storm.below(4)];
            const int nth = 1 + storm.below(40);
            const int times = 1 + storm.below(3);
            plat_file_inject_fault(op, nth, err, times);
            fault_ = std::string(op == PlatFileOp::write ? "write" : "read") + " #" + std::to_string(nth)
                + " x" + std::to_string(times) + " errno " + std::to_string(err);
        }
        keys_ = key_list(keys);

        const RunResult r = run_app({});
        if (r.keys_exhausted)
            return "the program did not quit";
        if (r.code != 0 && r.code != 1)
            return "exit code " + std::to_string(r.code);
        if (r.code == 0 && win_count != 0)
            return std::to_string(win_count) + " windows open after the orderly end";
        plat_file_clear_faults();
        if (const std::string files = check_files(); !files.empty())
            return files;
        reset_program();
        if (lib_heap_used() != heap)
            return std::to_string(lib_heap_used() - heap) + " heap bytes not given back";
        return "";
    }

    std::string check_files() const
    {
        const std::size_t users = read_file("USERS.BBS").size();
        if (users % USER_RECORD_SIZE != 0)
            return "USERS.BBS of " + std::to_string(users) + " bytes: a partial record";
        if (GetParam()) {
            const std::size_t lastread = read_file("LASTREAD.BBS").size();
            if (lastread != users / USER_RECORD_SIZE * LASTREAD_RECORD_SIZE)
                return std::to_string(users / USER_RECORD_SIZE) + " users but LASTREAD.BBS of "
                    + std::to_string(lastread) + " bytes";
        }
        return "";
    }

    std::string fault_;
    std::string keys_;
};

TEST_P(StormTest, RandomKeysLeaveWholeFilesAndNothingHeld)
{
    const std::uint64_t seed = env_number("ZOLT_STORM_SEED", kDefaultSeed) + (GetParam() ? 0 : 1);
    const std::uint64_t total = env_number("ZOLT_STORM_KEYS", kDefaultKeys);
    make_bbs(6, GetParam());
    KeyStorm storm(seed);
    std::uint64_t sent = 0;
    int runs = 0;
    while (sent < total) {
        ++runs;
        // Mostly short runs, so the program starts and ends often; now and
        // then a long one that gets deep into the menus.
        const int keys = storm.below(8) == 0 ? 200 + storm.below(800) : 5 + storm.below(120);
        const bool faults = storm.below(4) == 0;
        const std::string broken = run_once(storm, keys, faults);
        ASSERT_EQ(broken, "") << "seed " << seed << ", run " << runs << ", fault " << fault_ << "\nkeys "
                              << keys_ << "\n"
                              << screen_dump();
        sent += static_cast<std::uint64_t>(keys);
    }
    std::printf("storm: seed %llu, %d runs, %llu keys, USERS.BBS %d records\n",
        static_cast<unsigned long long>(seed), runs, static_cast<unsigned long long>(sent),
        file_record_count());
}

using StormFinding = Scenario;

// The program ended from inside the record editor (Alt-X, Y) used to lose
// the editor's form: the window closed and the form stayed held.
TEST_F(StormFinding, AFormCutShortByTheEndGoesWithItsWindow)
{
    make_bbs(2);
    const std::size_t heap = lib_heap_used();
    headless_push_keys({plat_key_for_char('E'), KEY_ALT_X, plat_key_for_char('Y')});
    const RunResult r = run_app({});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(win_count, 0);
    reset_program();
    EXPECT_EQ(lib_heap_used(), heap);
}

INSTANTIATE_TEST_SUITE_P(LastRead, StormTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "FlagSet" : "FlagClear"; });

} // namespace
