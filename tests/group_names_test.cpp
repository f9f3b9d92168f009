// Stored names in the dialogs of the group commands: a name holding escape
// codes or control characters shows each of its bytes as a cell on its own
// line, and the dialog around it is what the same command shows for a
// plain name of the same length. Every dialog (delete, update, print, pack)
// runs twice over the same users, once with the plain name and once with
// the hostile one, and the two screens at the command's last wait must
// differ only in the name's cells. The report printed holds no control
// byte of the name.
#include "app/group/delete.h"
#include "app/group/pack.h"
#include "app/group/report.h"
#include "app/group/update.h"
#include "app/settings/config.h"
#include "core/record.h"
#include "lib/input/keyboard.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/glyphs.h"
#include "tests/group_scenario.h"
#include "tests/testnames.h"
#include "tests/testscreen.h"

#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>

namespace {

// The user whose name is under test, neither the first (the record on the
// main screen) nor the last.
constexpr int kNamed = 2;
constexpr int kUsers = 4;

struct NameCase {
    const char* what;
    std::string name;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

std::string every_control_byte()
{
    std::string s = "C";
    for (int b = 1; b < 32; ++b)
        s += static_cast<char>(b);
    return s + '\x7f';
}

const NameCase kNames[] = {
    {"Esc E W clears the window",
        "Bad\x1b"
        "EWName"},
    {"Esc E S clears the rest",
        "Bad\x1b"
        "ESName"},
    {"Esc E L clears the line",
        "Bad\x1b"
        "ELName"},
    {"Esc R and Esc C write a spoofed line",
        "\x1b"
        "R\x01\x1b"
        "C\x01"
        "Pack stopped"},
    {"Esc C moves along the line",
        "Bad\x1b"
        "C\x02Name"},
    {"Esc D repeats a character",
        "Bad\x1b"
        "D*\xffName"},
    {"Esc A sets the colour",
        "Bad\x1b"
        "A\x4fName"},
    {"a line feed", "Bad\nName"},
    {"a carriage return", "Bad\rName"},
    {"a tab", "Bad\tName"},
    {"backspaces", "Bad\b\b\bName"},
    {"a lone Esc at the end", "BadName\x1b"},
    {"every control byte and 7F", every_control_byte()},
};

enum class Dialog { del, update, print, pack };

struct DialogCase {
    const char* what;
    Dialog dialog;
    const char* label; // the per-record line's label
};
void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.what; }

const DialogCase kDialogs[] = {
    {"delete", Dialog::del, "Marked for deletion:"},
    {"update", Dialog::update, "Updating:"},
    {"print", Dialog::print, "Printing:"},
    {"pack", Dialog::pack, "Deleting:"},
};

// The whole screen, cells and attributes, at the command's last wait.
Screen last_screen;
KbHandler fixture_hook = nullptr;

void keep_screen_at_wait()
{
    if (headless_keys_left() == 0)
        last_screen = snapshot();
    fixture_hook();
}

class GroupNames : public GroupTest, public ::testing::WithParamInterface<std::tuple<DialogCase, NameCase>> {
protected:
    // The users with this name for the one under test (marked deleted for
    // the pack, which shows only those), the command run over them, and the
    // screen at its last wait.
    Screen run_with(const std::string& name)
    {
        const DialogCase& d = std::get<0>(GetParam());
        reset_program();
        std::vector<UserRecord> users;
        for (int n = 0; n < kUsers; ++n)
            users.push_back(scenario_user(n));
        scenario_set_text(users[kNamed], FLD_NAME, name);
        if (d.dialog == Dialog::pack)
            users[kNamed].attr() |= ATTR_DELETED;
        begin(users);
        fixture_hook = kb_idle_hook;
        kb_idle_hook = keep_screen_at_wait;
        last_screen.clear();
        rpt_reset();
        const int windows = win_count;
        switch (d.dialog) {
        case Dialog::del:
            all_records();
            key('Y');
            proceed();
            grp_delete();
            break;
        case Dialog::update:
            update_all(FLD_SEC_LEVEL, "20");
            grp_update();
            break;
        case Dialog::print:
            all_records();
            key('F');
            pick_field(FLD_NAME);
            value("");
            key('D');
            type("out.txt");
            headless_push_key(KEY_F10);
            rpt_print();
            break;
        case Dialog::pack:
            key('Y');
            grp_pack();
            break;
        }
        EXPECT_EQ(win_count, windows);
        rpt_reset();
        return last_screen;
    }

    // Where the text stands in the screen: its row and column, or -1.
    static std::pair<int, int> place_of(const Screen& s, const std::string& text)
    {
        for (int r = 0; r < 25; ++r) {
            std::string row;
            for (int c = 0; c < 80; ++c)
                row += static_cast<char>(s[r * 80 + c] & 0xFF);
            if (const auto at = row.find(text); at != std::string::npos)
                return {r, static_cast<int>(at)};
        }
        return {-1, -1};
    }

    static std::string row_text(const Screen& s, int r)
    {
        std::string row;
        for (int c = 0; c < 80; ++c)
            row += static_cast<char>(s[r * 80 + c] & 0xFF);
        return row;
    }
};

TEST_P(GroupNames, TheNameShowsAsCellsAndTheDialogStandsWhole)
{
    const DialogCase& d = std::get<0>(GetParam());
    const std::string& hostile = std::get<1>(GetParam()).name;
    const std::string plain(hostile.size(), 'q');

    const Screen reference = run_with(plain);
    ASSERT_EQ(reference.size(), 25u * 80u) << "the command never waited at its end";
    const std::string line = std::string(d.label) + "  " + std::to_string(kNamed) + " ";
    const auto [row, col] = place_of(reference, line + plain);
    ASSERT_GE(row, 0) << "no line for the user with the plain name";
    const int name_col = col + static_cast<int>(line.size());

    const Screen shown = run_with(hostile);
    ASSERT_EQ(shown.size(), 25u * 80u) << "the command never waited at its end";
    // The reference screen with the name's bytes in the plain name's cells,
    // in the same colour: nothing else may differ.
    Screen expected = reference;
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        const std::size_t at = static_cast<std::size_t>(row * 80 + name_col) + i;
        expected[at] = static_cast<Cell>((expected[at] & 0xFF00) | static_cast<unsigned char>(hostile[i]));
    }
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            const std::size_t at = static_cast<std::size_t>(r * 80 + c);
            ASSERT_EQ(shown[at], expected[at])
                << "row " << r << " column " << c << "\nshown:    \"" << row_text(shown, r)
                << "\"\nexpected: \"" << row_text(expected, r) << "\"";
        }
    if (d.dialog == Dialog::print) {
        // The report is no screen, and no printer is driven by a name: it
        // holds each control byte of the name as its glyph's ASCII form and
        // every other byte as stored; its only control bytes are its own
        // line ends and form feeds.
        const Bytes out = read_file("OUT.TXT");
        const std::string text(out.begin(), out.end());
        std::string printed;
        for (const char c : hostile) {
            const auto b = static_cast<unsigned char>(c);
            printed.push_back(b < 0x20 || b == 0x7F ? glyph_table[b].ascii : c);
        }
        EXPECT_NE(text.find(printed), std::string::npos);
        for (const char c : text) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || b == 0x7F) {
                EXPECT_TRUE(c == '\r' || c == '\n' || c == '\f') << "control byte " << int{b};
            }
        }
    }
}

std::string case_of(const ::testing::TestParamInfo<std::tuple<DialogCase, NameCase>>& info)
{
    return case_name(std::string(std::get<0>(info.param).what) + " " + std::get<1>(info.param).what);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, GroupNames,
    ::testing::Combine(::testing::ValuesIn(kDialogs), ::testing::ValuesIn(kNames)), case_of);

} // namespace

namespace {

// A value in the criteria and update lines: the operator typed it through a
// mask that takes no control character, but it is not the program's text
// either, and it shows as it is.
struct ValueCase {
    const char* what;
    bool update; // grp_show_update, else crit_show_condition
    std::string value;
};
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.what; }

const ValueCase kValues[] = {
    {"condition with Esc E W", false,
        "a\x1b"
        "EWb"},
    {"condition with Esc R and Esc C", false,
        "\x1b"
        "R\x03\x1b"
        "C\x01spoof"},
    {"condition with a line feed and a backspace", false, "a\nb\bc"},
    {"update with Esc E W", true,
        "a\x1b"
        "EWb"},
    {"update with Esc D", true,
        "\x1b"
        "D*\x30"},
    {"update with a return and a lone Esc", true, "a\rb\x1b"},
};

class ValueLines : public ScreenTest, public ::testing::WithParamInterface<ValueCase> { };

TEST_P(ValueLines, TheValueShowsAsCellsInItsQuotes)
{
    const ValueCase& c = GetParam();
    ASSERT_NE(win_open(2, 0, 12, 79, BOX_SINGLE, 0x07, 0x17), 0);
    win_set_attr(0x1E);
    std::string expected;
    if (c.update) {
        UpdateItem item{};
        item.field = FLD_CITY_STATE;
        item.number = CRIT_NO_NUMBER;
        std::snprintf(item.value, sizeof item.value, "%s", c.value.c_str());
        grp_show_update(&item);
        expected = "CityState to \"" + c.value + "\"";
    } else {
        Criterion cond{};
        cond.field = FLD_NAME;
        cond.op = 0;
        cond.number = CRIT_NO_NUMBER;
        std::snprintf(cond.value, sizeof cond.value, "%s", c.value.c_str());
        crit_show_condition(&cond);
        // Operator 0 is "field contains value", whose symbol is "$".
        expected = "Name $ \"" + c.value + "\"";
    }
    EXPECT_EQ(headless_text(3, 1, static_cast<int>(expected.size())), expected);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(headless_attr(3, 1 + static_cast<int>(i)), 0x1E) << i;
    for (int r = 4; r <= 11; ++r)
        EXPECT_EQ(headless_text(r, 1, 78), std::string(78, ' ')) << "row " << r;
    EXPECT_EQ(headless_text(3, 1 + static_cast<int>(expected.size()), 78 - static_cast<int>(expected.size())),
        std::string(78 - expected.size(), ' '));
    EXPECT_EQ(screen_cursor(), std::make_pair(3, 1 + static_cast<int>(expected.size())));
}

INSTANTIATE_TEST_SUITE_P(Values, ValueLines, ::testing::ValuesIn(kValues), NameFromPrint{});

} // namespace
