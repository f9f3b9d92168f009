// zoltadm's --where and the criteria dialog: random conditions typed into
// the dialog itself (its pick lists, its value form, its joins) and written
// as an expression for zoltadm's parser give the same list, node for node,
// and select the same records. The dialog takes every value; zoltadm
// refuses, naming it, a value its field cannot hold (a number of letters, a
// Y/N of another letter, a date that is none under an ordering), and only
// such a value.
#include "adm/cp437.h"
#include "adm/expr.h"
#include "app/group/criteria.h"
#include "core/match.h"
#include "lib/screen/window.h"
#include "tests/scenario.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

class ExprAgainstDialog : public Scenario {
protected:
    void SetUp() override
    {
        Scenario::SetUp();
        make_bbs(3);
        start();
    }
};

// A value as the operator could type it for the field: within the field's
// width, of the kinds each type meets (and some it does not understand).
std::string random_value(int field, std::mt19937& rng, const std::vector<UserRecord>& records)
{
    const auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const int width = std::min<int>(FieldTable[static_cast<std::size_t>(field)].width, CRIT_VALUE_SIZE - 1);
    std::string v;
    switch (FieldTable[static_cast<std::size_t>(field)].type) {
    case FT_NUMBER: {
        static const char* odd[] = {"", "abc", " 7", "0", "65535", "12x", "-0"};
        if (pick(4) == 0)
            v = odd[pick(std::size(odd))];
        else
            v = std::to_string(pick(4) == 0 ? rng() % 65536 : rng() % 120);
        break;
    }
    case FT_YESNO: {
        static const char* texts[] = {"Y", "N", "y", "n", "X", ""};
        v = texts[pick(std::size(texts))];
        break;
    }
    case FT_FLAG: {
        static const char* texts[] = {"1", "0", "2", ""};
        v = texts[pick(std::size(texts))];
        break;
    }
    case FT_DATE: {
        static const char* texts[]
            = {"01-01-90", "12-31-89", "06-15-05", "-90", "1-1-90", "03/17/90", "", "12-"};
        if (pick(2) == 0) {
            const UserRecord& r = records[pick(records.size())];
            v = scenario_text(r, FLD_DATE_LAST_ON);
        } else {
            v = texts[pick(std::size(texts))];
        }
        break;
    }
    case FT_TEXT: {
        static const char alphabet[] = "aeiouxyz JOHN-smith.,/_\"\\'\x82\x81\xA4\x8E";
        if (pick(2) == 0) {
            // A piece of a stored text, in another letter case.
            const std::string t = scenario_text(records[pick(records.size())], field);
            if (!t.empty()) {
                const std::size_t from = pick(t.size());
                v = t.substr(from, 1 + pick(t.size() - from));
                for (char& c : v)
                    if (pick(2) == 0)
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
        } else {
            const std::size_t n = pick(8);
            for (std::size_t i = 0; i < n; ++i)
                v.push_back(alphabet[pick(sizeof alphabet - 1)]);
        }
        if (pick(5) == 0)
            v = "  " + v + " ";
        break;
    }
    }
    if (v.size() > static_cast<std::size_t>(width))
        v.resize(static_cast<std::size_t>(width));
    return v;
}

// Whether a condition's value is one its field can hold, from what it is
// and not from zoltadm's own check: any text; a part of a date under $ and
// !$, else a real date MM-DD-YY (or with '/'); a number 0 to 65535 of
// digits alone, blanks around it; Y or N in either case; 0 or 1.
bool field_can_hold(int field, int op, std::string value)
{
    const std::size_t from = value.find_first_not_of(' ');
    value = from == std::string::npos ? "" : value.substr(from, value.find_last_not_of(' ') - from + 1);
    const auto digits = [](std::string_view s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    switch (FieldTable[static_cast<std::size_t>(field)].type) {
    case FT_TEXT:
        return true;
    case FT_DATE: {
        if (op == OP_CONTAINS || op == OP_NOT_CONTAINS)
            return true;
        if (value.size() != 8 || (value[2] != '-' && value[2] != '/') || value[5] != value[2]
            || !digits(value.substr(0, 2)) || !digits(value.substr(3, 2)) || !digits(value.substr(6, 2)))
            return false;
        const int yy = std::stoi(value.substr(6, 2));
        const std::chrono::year_month_day day{
            std::chrono::year{yy >= REC_CENTURY_PIVOT ? 1900 + yy : 2000 + yy},
            std::chrono::month{static_cast<unsigned>(std::stoi(value.substr(0, 2)))},
            std::chrono::day{static_cast<unsigned>(std::stoi(value.substr(3, 2)))}};
        return day.ok();
    }
    case FT_NUMBER:
        return digits(value) && value.size() <= 5 && std::stol(value) <= 65535;
    case FT_YESNO:
        return value == "Y" || value == "N" || value == "y" || value == "n";
    case FT_FLAG:
        return value == "0" || value == "1";
    }
    return false;
}

// The value in the expression: in double quotes, \" and \\ escaped, UTF-8.
std::string quoted(const std::string& cp437)
{
    std::string out = "\"";
    for (const char c : cp437_to_utf8(cp437)) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// Records that the conditions can tell apart: the generated users with
// numbers, dates, bits and names shuffled about.
std::vector<UserRecord> records_for(std::mt19937& rng)
{
    std::vector<UserRecord> records;
    static const char* dates[] = {"12-31-89", "01-01-90", "06-15-05", "03/17/90", "1-1-90", "", "12-31-99"};
    for (int n = 0; n < 48; ++n) {
        UserRecord r = scenario_user(n);
        r.set_number(
            FLD_SEC_LEVEL - FLD_CREDIT, static_cast<std::uint16_t>(rng() % 4 == 0 ? rng() : rng() % 120));
        r.set_number(static_cast<int>(rng() % 13), static_cast<std::uint16_t>(rng() % 3));
        r.attr() = static_cast<std::uint8_t>(rng());
        r.flags()[rng() % 4] = static_cast<std::uint8_t>(rng());
        if (rng() % 3 == 0)
            scenario_set_text(r, FLD_DATE_LAST_ON, dates[rng() % std::size(dates)]);
        if (rng() % 5 == 0)
            scenario_set_text(r, FLD_NAME, " jos\x82 smith ");
        records.push_back(r);
    }
    return records;
}

TEST_F(ExprAgainstDialog, RandomConditionsSelectTheSameRecords)
{
    std::mt19937 rng(2026);
    const std::vector<UserRecord> records = records_for(rng);
    int differing_selections = 0;
    int refused = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const int count = 1 + static_cast<int>(rng() % 4);
        std::string expr;
        // The first value its field cannot hold, as the message names it.
        std::string wrong;
        for (int i = 0; i < count; ++i) {
            const int field = static_cast<int>(rng() % REC_FIELDS);
            const int first = crit_first_operator(field);
            const int op = first + static_cast<int>(rng() % static_cast<unsigned>(CRIT_OPERATORS - first));
            const std::string value = random_value(field, rng, records);
            // The dialog: the field's place in the list, the operator's in
            // the type's shortened list, the value typed, then the join.
            for (int k = 0; k < field; ++k)
                headless_push_key(KEY_RIGHT);
            headless_push_key(KEY_ENTER);
            for (int k = first; k < op; ++k)
                headless_push_key(KEY_DOWN);
            headless_push_key(KEY_ENTER);
            headless_type(value.c_str());
            headless_push_key(KEY_ENTER);
            const char join = i + 1 == count ? 'D' : (rng() % 2 == 0 ? 'A' : 'O');
            const char key[2] = {join, '\0'};
            headless_type(key);

            expr += std::string(FieldLabels[static_cast<std::size_t>(field)]) + " "
                + crit_op_symbols[static_cast<std::size_t>(op)] + " " + quoted(value);
            if (wrong.empty() && !field_can_hold(field, op, value))
                wrong = "the value '" + value + "' of " + FieldLabels[static_cast<std::size_t>(field)] + ": ";
            if (join != 'D')
                expr += join == 'A' ? " and " : " or ";
        }
        CriteriaList dialog = nullptr;
        crit_open_dialog();
        ASSERT_EQ(crit_run_dialog(&dialog), CRIT_DIALOG_DONE) << expr;
        win_close();
        ASSERT_EQ(headless_keys_left(), 0u) << expr;

        CriteriaList parsed = nullptr;
        std::string why;
        if (!wrong.empty()) {
            EXPECT_FALSE(expr_parse(expr, &parsed, why)) << expr;
            EXPECT_EQ(why.substr(0, wrong.size()), wrong) << expr;
            EXPECT_EQ(parsed, nullptr) << expr;
            ++refused;
            crit_free_list(&dialog);
            continue;
        }
        ASSERT_TRUE(expr_parse(expr, &parsed, why)) << expr << ": " << why;
        const Criterion* a = dialog;
        const Criterion* b = parsed;
        for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
            EXPECT_EQ(a->field, b->field) << expr;
            EXPECT_EQ(a->op, b->op) << expr;
            EXPECT_STREQ(a->value, b->value) << expr;
            EXPECT_EQ(a->number, b->number) << expr;
            EXPECT_EQ(a->join, b->join) << expr;
        }
        EXPECT_EQ(a, nullptr) << expr;
        EXPECT_EQ(b, nullptr) << expr;
        int selected = 0;
        for (const UserRecord& r : records) {
            const bool by_dialog = crit_match(r, dialog);
            EXPECT_EQ(by_dialog, crit_match(r, parsed)) << expr;
            selected += by_dialog ? 1 : 0;
        }
        differing_selections += selected > 0 && selected < static_cast<int>(records.size()) ? 1 : 0;
        crit_free_list(&dialog);
        crit_free_list(&parsed);
    }
    // The conditions must select some records and not others often enough
    // for the comparison to mean something.
    EXPECT_GT(differing_selections, 30);
    EXPECT_GT(refused, 30);
}

} // namespace
