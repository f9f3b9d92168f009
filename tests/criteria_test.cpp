// Selection criteria: the Filter command's dialog driven by keys over the
// headless host (match group, field, operator and value pick lists and
// forms, the join prompt), what it shows, what filter it leaves, and the
// list operations under it.
#include "app/critdialog.h"
#include "app/group/criteria.h"
#include "app/mainscreen.h"
#include "app/settings/config.h"
#include "core/record.h"
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/screen/libcore.h"
#include "lib/screen/window.h"
#include "tests/scenario.h"
#include "tests/testcriteria.h"
#include "tests/testnames.h"

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Goes into the same key queue as the dialog's own keys, so a snapshot shows the screen as it
// stands once every key pushed before it has been handled.
constexpr KeyCode KEY_SNAPSHOT = 0x4300; // F9, which the program leaves alone

// What the screen showed when the snapshot key was read.
struct Snapshot {
    std::string screen;
    std::uint16_t help = 0;
    std::uint16_t help_top = 0; // the top of the help stack
    std::vector<std::uint8_t> attrs; // the attributes of the whole screen
};
// Filled by take_snapshot, which takes no arguments and so has nowhere else to put its result. It
// outlives a test, so SetUp empties it.
std::vector<Snapshot> snapshots;

// Keeps text and attributes as 25 rows of 80 cells run together without separators. text_at and
// attr_at compute their offsets from that layout, so the three must change together.
void take_snapshot()
{
    Snapshot s;
    for (int r = 0; r < 25; ++r) {
        s.screen += headless_row(r);
        for (int c = 0; c < 80; ++c)
            s.attrs.push_back(headless_attr(r, c));
    }
    s.help = help_current_category();
    const int depth = help_stack_depth();
    // An empty help stack is recorded as 0 rather than reading an entry at depth -1.
    s.help_top = depth > 0 ? help_stack_entry(depth - 1) : 0;
    snapshots.push_back(s);
}

// The cell at row 8, column 39 is at offset 8 * 80 + 39 = 679. A span running past column 79
// continues into the next row, as the screen is one string.
std::string text_at(const Snapshot& s, int row, int col, int len)
{
    return s.screen.substr(static_cast<std::size_t>(row * 80 + col), static_cast<std::size_t>(len));
}
std::uint8_t attr_at(const Snapshot& s, int row, int col)
{
    return s.attrs[static_cast<std::size_t>(row * 80 + col)];
}

// Strips blanks and light shade from the end in any mixture, so a row that holds only background
// gives an empty string. Only the end is touched: spaces within or before the text still count in
// a comparison.
std::string without_shade(std::string s)
{
    while (!s.empty() && (s.back() == '\xB0' || s.back() == ' '))
        s.pop_back();
    return s;
}

// A test pushes every key for a run first, then calls run_filter, which lets the dialog consume
// them in order. The key helpers are public because the lambdas in abort_cases, outside the class,
// call them too.
class Criteria : public Scenario {
protected:
    void SetUp() override
    {
        Scenario::SetUp();
        make_bbs(4);
        start();
        // Drops what an earlier test captured; the tests index from 0 and check the count.
        snapshots.clear();
        kb_on_key(KEY_SNAPSHOT, take_snapshot, 0);
    }

public:
    // Keys of the dialog's steps.
    static void snap() { headless_push_key(KEY_SNAPSHOT); }
    // The match group list opens on its first entry, all records; one step down is the entry that
    // asks for conditions.
    static void matching() { headless_push_keys({KEY_DOWN, KEY_ENTER}); }
    static void all_records() { headless_push_key(KEY_ENTER); }
    // The list opens on its first field and Right advances one field, so a field's number is also
    // the count of key presses that reaches it; field(0) is Enter alone.
    static void field(int index)
    {
        for (int i = 0; i < index; ++i)
            headless_push_key(KEY_RIGHT);
        headless_push_key(KEY_ENTER);
    }
    // Takes a position in the list offered for the chosen field's type, not a CompareOp: place 0
    // is OP_CONTAINS for a name but OP_LESS for a security level.
    static void op(int place)
    {
        for (int i = 0; i < place; ++i)
            headless_push_key(KEY_DOWN);
        headless_push_key(KEY_ENTER);
    }
    static void value(const char* text)
    {
        headless_type(text);
        headless_push_key(KEY_ENTER);
    }
    static void condition(int f, int place, const char* v)
    {
        field(f);
        op(place);
        value(v);
    }
    static void join(char key)
    {
        // headless_type takes a terminated string, so the single key is wrapped in one.
        const char text[2] = {key, '\0'};
        headless_type(text);
    }

protected:
    // Leaves exactly one condition in force, whatever was there before. crit_append copies the
    // criterion into a node of its own, so the local may go out of scope.
    static void put_filter()
    {
        const Criterion c = make_cond(FLD_NAME, OP_CONTAINS, "user");
        crit_free_list(&crit_filter);
        crit_append(&crit_filter, &c);
    }

    static int list_length(CriteriaList list)
    {
        int n = 0;
        for (; list != nullptr; list = list->next)
            ++n;
        return n;
    }

    // Runs Filter with the keys pushed so far; every window it opened is
    // closed again and every key was used.
    static void run_filter()
    {
        // Compared with the count afterwards, so a window left open on any way out of the dialog
        // shows up. The check on leftover keys catches a dialog that ended sooner than the test's
        // keys assume.
        const int windows = win_count;
        crit_define_filter();
        EXPECT_EQ(win_count, windows);
        EXPECT_EQ(headless_keys_left(), 0u);
    }
};

TEST_F(Criteria, EscAtTheMatchGroupKeepsTheFilter)
{
    put_filter();
    const CriteriaList before = crit_filter;
    headless_push_key(KEY_ESC);
    run_filter();
    // Compares the pointer, so the very same node must still be in force and not an equal list
    // built anew.
    EXPECT_EQ(crit_filter, before);
    ASSERT_NE(crit_filter, nullptr);
    EXPECT_STREQ(crit_filter->value, "user");
}

TEST_F(Criteria, AllRecordsRemovesTheFilter)
{
    put_filter();
    app_status_refresh();
    // Makes sure the word was on the status line to begin with; otherwise its absence at the end
    // would prove nothing.
    ASSERT_EQ(headless_text(MS_STATUS_ROW, MS_FILTER_COL, 6), "Filter");
    all_records();
    run_filter();
    EXPECT_EQ(crit_filter, nullptr);
    app_status_refresh();
    // With no filter, the six cells of the word hold the double-line border character again.
    EXPECT_EQ(headless_text(MS_STATUS_ROW, MS_FILTER_COL, 6), std::string(6, '\xCD'));
}

// Ways of leaving the dialog early, each of which leaves no filter at all,
// not even the one in force before or the conditions accepted already.
struct AbortCase {
    const char* what;
    void (*keys)();
};

void PrintTo(const AbortCase& c, std::ostream* os) { *os << c.what; }

// Each sequence starts at the field list, since the test itself pushes matching() first. The
// lambdas capture nothing, which lets them convert to the plain function pointer in AbortCase.
const AbortCase abort_cases[] = {
    {"Esc at the first field", [] { headless_push_key(KEY_ESC); }},
    {"Esc at the first operator",
        [] {
            headless_push_key(KEY_ENTER);
            headless_push_key(KEY_ESC);
        }},
    {"Esc in the value",
        [] {
            headless_push_keys({KEY_ENTER, KEY_ENTER});
            headless_type("ab");
            headless_push_key(KEY_ESC);
        }},
    {"Esc at the second field",
        [] {
            Criteria::condition(0, 0, "smi");
            Criteria::join('A');
            headless_push_key(KEY_ESC);
        }},
    {"Q after two conditions",
        [] {
            Criteria::condition(0, 0, "smi");
            Criteria::join('A');
            Criteria::condition(FLD_SEC_LEVEL, 0, "10");
            Criteria::join('Q');
        }},
    {"lower-case q after two conditions",
        [] {
            Criteria::condition(0, 0, "smi");
            Criteria::join('O');
            Criteria::condition(FLD_SEC_LEVEL, 0, "10");
            Criteria::join('q');
        }},
    {"Esc at the join",
        [] {
            Criteria::condition(0, 0, "smi");
            headless_push_key(KEY_ESC);
        }},
};

class CriteriaAbort : public Criteria, public ::testing::WithParamInterface<AbortCase> { };

TEST_P(CriteriaAbort, LeavesNoFilter)
{
    put_filter();
    // Measured after put_filter, so it includes the old filter's single node. That is why the
    // expected figure at the end is one Criterion less: any condition accepted before the abort
    // and not freed would raise it.
    const std::size_t held = lib_heap_used();
    matching();
    GetParam().keys();
    run_filter();
    EXPECT_EQ(crit_filter, nullptr) << GetParam().what;
    // The old filter's node is gone as well as everything the dialog took.
    EXPECT_EQ(lib_heap_used(), held - sizeof(Criterion)) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Keys, CriteriaAbort, ::testing::ValuesIn(abort_cases), NameFromPrint{});

// The operators each field type offers, how the list looks and which
// operator a place in it gives.
struct OperatorCase {
    int field;
    std::vector<const char*> symbols;
    // Position in symbols to pick, counted from 0.
    int place;
    CompareOp expected;
};

void PrintTo(const OperatorCase& c, std::ostream* os)
{
    *os << FieldLabels[static_cast<std::size_t>(c.field)] << " place " << c.place;
}

class CriteriaOperators : public Criteria, public ::testing::WithParamInterface<OperatorCase> { };

TEST_P(CriteriaOperators, OfferedByTheFieldType)
{
    const OperatorCase& t = GetParam();
    matching();
    field(t.field);
    // Read while the operator list is open and before op moves in it.
    snap();
    op(t.place);
    value("1");
    join('D');
    run_filter();

    ASSERT_NE(crit_filter, nullptr);
    EXPECT_EQ(crit_filter->field, t.field);
    EXPECT_EQ(crit_filter->op, t.expected);
    // Asserted, not just expected, because the next line indexes the vector.
    ASSERT_EQ(snapshots.size(), 1u);
    const Snapshot& s = snapshots[0];
    // The list's window starts at row 7, column 37, with a single border;
    // its entries stand at column 39, one to a row, and the bottom border
    // follows the last.
    EXPECT_EQ(text_at(s, 7, 37, 1), "\xDA");
    // Two cells are read for each entry; a one-character symbol such as "<" leaves a blank in the
    // second, which without_shade removes.
    for (std::size_t i = 0; i < t.symbols.size(); ++i)
        EXPECT_EQ(without_shade(text_at(s, 8 + static_cast<int>(i), 39, 2)), t.symbols[i]) << i;
    // Pins the number of entries: the corner is on row 16 for eight operators and on row 10 for
    // two, so an extra or missing operator moves it.
    EXPECT_EQ(text_at(s, 8 + static_cast<int>(t.symbols.size()), 37, 1), "\xC0");
    EXPECT_EQ(s.help, 28);
}

// Text and date fields offer all eight operators, numbers drop the two "contains" ones, and yes/no
// fields keep only equality. The places cover both ends of the longer lists, where the same place
// stands for different operators.
INSTANTIATE_TEST_SUITE_P(Types, CriteriaOperators,
    ::testing::Values(OperatorCase{FLD_NAME, {"$", "!$", "<", ">", "<=", ">=", "=", "<>"}, 0, OP_CONTAINS},
        OperatorCase{FLD_DATE_LAST_ON, {"$", "!$", "<", ">", "<=", ">=", "=", "<>"}, 7, OP_NOT_EQUAL},
        OperatorCase{FLD_SEC_LEVEL, {"<", ">", "<=", ">=", "=", "<>"}, 0, OP_LESS},
        OperatorCase{FLD_CREDIT, {"<", ">", "<=", ">=", "=", "<>"}, 5, OP_NOT_EQUAL},
        OperatorCase{FLD_DELETED, {"=", "<>"}, 1, OP_NOT_EQUAL},
        OperatorCase{FLD_FLAG_B1 + 2, {"=", "<>"}, 0, OP_EQUAL}),
    NameFromPrint{});

TEST_F(Criteria, ValueIsStoredTrimmedWithEachWordCapitalised)
{
    matching();
    // Place 6 in the eight-operator list is "=".
    condition(FLD_CITY_STATE, 6, "  new york  ");
    join('D');
    run_filter();
    ASSERT_NE(crit_filter, nullptr);
    EXPECT_STREQ(crit_filter->value, "New York");
    EXPECT_EQ(crit_filter->op, OP_EQUAL);
    // A text condition carries this marker in place of a number.
    EXPECT_EQ(crit_filter->number, CRIT_NO_NUMBER);
    EXPECT_EQ(crit_filter->join, JOIN_END);
}

// The value of a number condition: a number of 16 bits is taken, one outside
// them is refused in the value field with the range on the description line.
struct NumberValueCase {
    const char* typed;
    bool accepted;
    unsigned number; // of the condition, when accepted
};

void PrintTo(const NumberValueCase& c, std::ostream* os)
{
    *os << '"' << c.typed << '"' << (c.accepted ? " accepted" : " refused");
}

class CriteriaNumberValue : public Criteria, public ::testing::WithParamInterface<NumberValueCase> { };

// The keys part ways after the value's Enter. An accepted number leads to the join prompt, so the
// snapshot shows the criteria line and D finishes. A refused one stays in the value form, so the
// snapshot shows the form with the notice, and Esc then abandons the dialog, leaving no filter.
TEST_P(CriteriaNumberValue, OutsideSixteenBitsIsRefusedInTheValueField)
{
    const NumberValueCase c = GetParam();
    // Taken before the dialog opens, to check that a notice is replaced by the same text
    // afterwards.
    const std::string description = headless_row(MS_DESC_ROW);
    matching();
    condition(FLD_SEC_LEVEL, 4, c.typed); // SecLevel =
    snap();
    if (c.accepted)
        join('D');
    else
        headless_push_key(KEY_ESC);
    run_filter();
    ASSERT_EQ(snapshots.size(), 1u);
    const Snapshot& s = snapshots[0];
    if (!c.accepted) {
        EXPECT_EQ(crit_filter, nullptr);
        // The notice is padded with blanks and cut to 80 characters, so remains of the old
        // description after it would fail the comparison.
        EXPECT_EQ(text_at(s, MS_DESC_ROW, 0, 80),
            (std::string(REC_NUMBER_NOTICE) + std::string(80, ' ')).substr(0, 80));
        EXPECT_NE(
            s.screen.find("Enter value to compare field with:  " + std::string(c.typed)), std::string::npos)
            << "the value is still being edited";
        // This heading belongs to the join prompt, which a refused value must not reach.
        EXPECT_EQ(s.screen.find("Select records where"), std::string::npos);
        EXPECT_EQ(headless_row(MS_DESC_ROW), description) << "the line is given back";
        return;
    }
    ASSERT_NE(crit_filter, nullptr);
    EXPECT_EQ(crit_filter->number, c.number);
    EXPECT_EQ(
        without_shade(text_at(s, 5, 1, 78)), "Select records where SecLevel = " + std::to_string(c.number));
    EXPECT_EQ(text_at(s, MS_DESC_ROW, 0, 80), description);
}

// 65535 is the largest unsigned 16-bit number; 65536 would wrap to 0 if it were merely truncated.
// Text without digits is not refused: "abc" counts as 0.
INSTANTIATE_TEST_SUITE_P(Values, CriteriaNumberValue,
    ::testing::Values(NumberValueCase{"65536", false, 0}, NumberValueCase{"70000", false, 0},
        NumberValueCase{"99999", false, 0}, NumberValueCase{"-5", false, 0},
        NumberValueCase{"65535", true, 65535}, NumberValueCase{"0", true, 0},
        NumberValueCase{"123", true, 123}, NumberValueCase{"abc", true, 0}),
    [](const ::testing::TestParamInfo<NumberValueCase>& info) {
        // Test names may hold only letters, digits and underscores, so the minus sign is replaced:
        // "-5" gives Refuses_m5.
        std::string name = std::string(info.param.accepted ? "Takes" : "Refuses") + "_" + info.param.typed;
        for (char& ch : name)
            if (ch == '-')
                ch = 'm';
        return name;
    });

TEST_F(Criteria, EnterAtTheJoinActsAsDone)
{
    matching();
    condition(FLD_NAME, 0, "smi");
    headless_push_key(KEY_ENTER);
    run_filter();
    ASSERT_EQ(list_length(crit_filter), 1);
    EXPECT_EQ(crit_filter->join, JOIN_END);
    EXPECT_STREQ(crit_filter->value, "Smi");
}

TEST_F(Criteria, TwoConditionsShowAndLinkInOrder)
{
    matching();
    condition(FLD_NAME, 0, "smi");
    join('a');
    condition(FLD_SEC_LEVEL, 0, "10");
    // Read at the second join prompt, before the O is used, so two conditions are on screen though
    // the finished filter has three.
    snap();
    join('O');
    condition(FLD_DELETED, 0, "y");
    join('D');
    run_filter();

    ASSERT_EQ(list_length(crit_filter), 3);
    const Criterion* c = crit_filter;
    EXPECT_EQ(c->field, FLD_NAME);
    // A join is kept in the condition before it and says how the next one is linked; the last
    // carries JOIN_END.
    EXPECT_EQ(c->join, JOIN_AND);
    c = c->next;
    EXPECT_EQ(c->field, FLD_SEC_LEVEL);
    EXPECT_EQ(c->op, OP_LESS);
    EXPECT_EQ(c->number, 10);
    EXPECT_EQ(c->join, JOIN_OR);
    c = c->next;
    EXPECT_EQ(c->field, FLD_DELETED);
    EXPECT_STREQ(c->value, "Y") << "typed in lower case, capitalised";
    EXPECT_EQ(c->join, JOIN_END);
    EXPECT_EQ(c->next, nullptr);

    // At the second join prompt: the heading, a blank line, the criteria so
    // far with the new condition after them, and the prompt with its
    // default under the cursor.
    ASSERT_EQ(snapshots.size(), 1u);
    const Snapshot& s = snapshots[0];
    EXPECT_EQ(without_shade(text_at(s, 2, 1, 78)), "");
    EXPECT_EQ(without_shade(text_at(s, 3, 1, 78)), "Selection criteria so far:");
    EXPECT_EQ(without_shade(text_at(s, 4, 1, 78)), "");
    EXPECT_EQ(without_shade(text_at(s, 5, 1, 78)), "Select records where Name $ \"Smi\" and SecLevel < 10");
    EXPECT_EQ(without_shade(text_at(s, 7, 1, 78)), "[D]one, [A]nd, [O]r, [Q]uit :  D");
    EXPECT_EQ(attr_at(s, 3, 1), cfg_attr(CLR_TEXT2));
    EXPECT_EQ(attr_at(s, 5, 1), cfg_attr(CLR_TEXT1));
    // Column 40 falls inside "SecLevel", in the second condition.
    EXPECT_EQ(attr_at(s, 5, 40), cfg_attr(CLR_TEXT1)) << "the conditions keep the colour";
    EXPECT_EQ(attr_at(s, 7, 1), cfg_attr(CLR_TEXT2));
    // Column 32 is the cell of the default answer D, right after the prompt.
    EXPECT_EQ(attr_at(s, 7, 32), cfg_attr(CLR_INPUT_FIELD));
    EXPECT_EQ(text_at(s, 2, 70, 1), "\xB0") << "the dialog is filled with the light shade";
    EXPECT_EQ(s.help, 47);
}

TEST_F(Criteria, DialogStepsShowTheirPromptsAndHelp)
{
    matching();
    snap(); // the field list
    field(FLD_SEC_LEVEL);
    op(4);
    snap(); // the value form
    value("12");
    join('D');

    run_filter();
    ASSERT_EQ(snapshots.size(), 2u);

    const Snapshot& fields = snapshots[0];
    EXPECT_EQ(without_shade(text_at(fields, 3, 1, 40)), "Select field to compare:");
    EXPECT_EQ(fields.help, 27);
    // The field list's window: rows 8 to 16, columns 17 to 62, three columns
    // of labels.
    EXPECT_EQ(text_at(fields, 8, 17, 1), "\xDA");
    EXPECT_EQ(text_at(fields, 16, 62, 1), "\xD9");
    // The 44 cells between the side borders at columns 17 and 62, on the first row of entries.
    EXPECT_NE(fields.screen.substr(9 * 80 + 18, 44).find("Name"), std::string::npos);
    EXPECT_NE(fields.screen.substr(9 * 80 + 18, 44).find("CityState"), std::string::npos);

    const Snapshot& val = snapshots[1];
    EXPECT_EQ(without_shade(text_at(val, 3, 1, 78)), "Select field to compare:  SecLevel");
    EXPECT_EQ(without_shade(text_at(val, 4, 1, 78)), "Select comparison operator:  =");
    EXPECT_EQ(text_at(val, 5, 1, 36), "Enter value to compare field with:  ");
    // The prompt is 36 characters long from column 1, so column 37 is the first cell of the input
    // field.
    EXPECT_EQ(attr_at(val, 5, 37), cfg_attr(CLR_INPUT_FIELD));
    EXPECT_EQ(text_at(val, 5, 37, 5), "     ") << "the value starts blank";
    // Column 27 is where the chosen field's name starts, in a colour of its own beside the prompt.
    EXPECT_EQ(attr_at(val, 3, 27), cfg_attr(CLR_TEXT1));
    EXPECT_EQ(val.help_top, 40) << "the value's fallback help";
    EXPECT_EQ(crit_filter->number, 12);
}

TEST_F(Criteria, MatchGroupPromptAndList)
{
    snap();
    headless_push_key(KEY_ESC);
    run_filter();
    ASSERT_EQ(snapshots.size(), 1u);
    const Snapshot& s = snapshots[0];
    EXPECT_EQ(text_at(s, 3, 1, 19), "Select match group:");
    EXPECT_EQ(attr_at(s, 3, 1), cfg_attr(CLR_TEXT2));
    EXPECT_EQ(text_at(s, 9, 25, 1), "\xDA");
    EXPECT_EQ(text_at(s, 12, 54, 1), "\xD9");
    // Rows 10 and 11 are all there is between the borders on rows 9 and 12, so the list has two
    // entries.
    EXPECT_NE(s.screen.substr(10 * 80, 80).find("All records on file"), std::string::npos);
    EXPECT_NE(s.screen.substr(11 * 80, 80).find("Records matching condition"), std::string::npos);
    EXPECT_EQ(s.help, 26);
    EXPECT_EQ(text_at(s, 20, 5, 1), "\xB0");
    EXPECT_EQ(attr_at(s, 20, 5), cfg_attr(CLR_MAIN_WINDOW));
}

TEST_F(Criteria, FilterKeepsTheRecordOnScreenAndShowsOnTheStatusLine)
{
    const std::string name = headless_text(3, 25, 35);
    matching();
    condition(FLD_NAME, 0, "user 3");
    join('D');
    run_filter();
    EXPECT_EQ(headless_text(3, 25, 35), name);
    // Setting a filter does not move to a matching record: the condition asks for "user 3", yet
    // the record number stays 0.
    EXPECT_EQ(headless_text(MS_STATUS_ROW, MS_RECNO_COL, 5), "00000");
    app_status_refresh();
    EXPECT_EQ(headless_text(MS_STATUS_ROW, MS_FILTER_COL, 6), "Filter");
}

TEST_F(Criteria, AskKeyTakesAllowedKeysInEitherCase)
{
    struct Case {
        std::vector<KeyCode> keys;
        char expected;
    };
    // Enter gives the default, keys outside the allowed set are passed over ('x' and '1' before
    // 'A'), a lower-case letter comes back as upper case, and Esc gives 0.
    const Case cases[] = {
        {{KEY_ENTER}, 'R'},
        {{'a'}, 'A'},
        {{'x', '1', 'A'}, 'A'},
        {{KEY_ESC}, 0},
    };
    // One dialog window serves all the cases, and win_close below takes it down again.
    crit_open_dialog();
    for (const Case& c : cases) {
        for (KeyCode k : c.keys)
            headless_push_key(k);
        EXPECT_EQ(crit_ask_key("  [R]etry or [A]bort", "RA", 'R'), c.expected);
        EXPECT_EQ(headless_keys_left(), 0u);
        EXPECT_FALSE(headless_cursor_visible());
    }
    win_close();
}

TEST_F(Criteria, AppendKeepsTheOrderAndFreeGivesEverythingBack)
{
    const std::size_t held = lib_heap_used();
    CriteriaList list = nullptr;
    Criterion c = make_cond(FLD_NAME, OP_EQUAL, "a", JOIN_AND);
    // A deliberately wrong link: crit_append must set the new node's next itself, or the list
    // would run into this local variable.
    c.next = reinterpret_cast<Criterion*>(&c); // whatever the scratch held
    Criterion* first = crit_append(&list, &c);
    // Reuses the same scratch after appending it; the first node must still read "a", which shows
    // that the value was copied.
    std::strcpy(c.value, "b");
    crit_append(&list, &c);
    std::strcpy(c.value, "c");
    c.join = JOIN_END;
    Criterion* last = crit_append(&list, &c);
    ASSERT_EQ(list, first);
    EXPECT_STREQ(list->value, "a");
    EXPECT_STREQ(list->next->value, "b");
    EXPECT_EQ(list->next->next, last);
    EXPECT_STREQ(last->value, "c");
    EXPECT_EQ(last->next, nullptr);
    // One Criterion for each append and nothing besides.
    EXPECT_EQ(lib_heap_used(), held + 3 * sizeof(Criterion));
    crit_free_list(&list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(lib_heap_used(), held);
}

TEST_F(Criteria, NoMemoryForANodeLeavesTheListAsItWas)
{
    CriteriaList list = nullptr;
    const Criterion c = make_cond(FLD_NAME, OP_EQUAL, "a");
    Criterion* first = crit_append(&list, &c);
    ASSERT_NE(first, nullptr);
    // Set only after the first node is in place, so the failure hits the second append.
    lib_fail_allocations(1);
    EXPECT_EQ(crit_append(&list, &c), nullptr);
    EXPECT_EQ(list, first);
    // The old tail must not have been linked to a node that was never made.
    EXPECT_EQ(first->next, nullptr);
    crit_free_list(&list);
}

} // namespace
