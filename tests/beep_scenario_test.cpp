// The refusals of the main bar beep, and the beep takes none of the
// program's time: the answer is on the screen as soon as the command is
// done, the bell going out with it (the terminal host sends it with the
// frame). Over the headless host, whose clock moves only when the program
// sleeps, the clock stands still through a refusal.
#include "tests/scenario.h"
#include "tests/testnames.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

struct RefusalCase {
    const char* name;
    std::vector<KeyCode> keys; // typed on the main bar
    const char* flag; // what the status line shows at (1, 14) afterwards
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

constexpr KeyCode key(char c) { return static_cast<KeyCode>(static_cast<unsigned char>(c)); }

std::vector<KeyCode> typed(std::vector<KeyCode> keys, const char* text)
{
    for (const char* p = text; *p; ++p)
        keys.push_back(key(*p));
    keys.push_back(KEY_ENTER);
    return keys;
}

const std::vector<RefusalCase> refusals = {
    {"a search that finds nothing", typed({key('S')}, "nobody"), "Eof"},
    {"previous on the first record", {key('P')}, "Bof"},
    {"goto past the last record", typed({key('G')}, "99"), "Eof"},
    {"next past the last record", {key('L'), key('N')}, "Eof"},
};

long clock_hundredths()
{
    const PlatTime t = plat_time_of_day();
    return ((t.hour * 60L + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

class Refusal : public Scenario, public ::testing::WithParamInterface<RefusalCase> { };

TEST_P(Refusal, BeepsOnceAndTakesNoTime)
{
    const RefusalCase& c = GetParam();
    make_bbs(6);
    for (KeyCode k : c.keys)
        headless_push_key(k);
    headless_set_time(9, 30);
    const long before = clock_hundredths();
    const RunResult r = run_app();
    ASSERT_TRUE(r.keys_exhausted) << "the program ended with " << r.code;
    EXPECT_EQ(headless_text(1, 14, 3), c.flag);
    EXPECT_EQ(headless_beeps(), 1);
    EXPECT_EQ(clock_hundredths(), before)
        << "the program waited " << (clock_hundredths() - before) * 10 << " ms";
}

INSTANTIATE_TEST_SUITE_P(MainBar, Refusal, ::testing::ValuesIn(refusals), NameFromPrint{});

} // namespace
