// Record matching: each condition's comparison on the stored record image,
// the truth of the operators for the comparison codes, and the chain of
// conditions joined by "and" and "or", which groups from the right.
#include "app/group/criteria.h"
#include "core/match.h"
#include "core/record.h"
#include "tests/scenario.h"
#include "tests/testcriteria.h"
#include "tests/testnames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A record with every kind of field in use.
UserRecord sample()
{
    // The braces zero the record, so a field not set below is empty, 0 or a clear bit. The cases
    // for a clear Deleted bit and for flag A3 rest on this.
    UserRecord r{};
    // The blanks at both ends are there on purpose: "JOHN SMITH" must still compare as equal.
    scenario_set_text(r, FLD_NAME, "  John Smith ");
    scenario_set_text(r, FLD_CITY_STATE, "Boston, Ma");
    scenario_set_text(r, FLD_DATE_LAST_ON, "12-31-91");
    r.attr() = ATTR_NO_KILL;
    r.flags()[1] = 0x04; // FlagB3
    // set_number counts from the first number field, so the field index is taken relative to
    // FLD_CREDIT.
    r.set_number(FLD_SEC_LEVEL - FLD_CREDIT, 9);
    return r;
}

// Links the conditions into a list in their order.
CriteriaList chain(std::vector<Criterion>& conds)
{
    // The links point into the vector itself, so it must neither grow nor go away while the list
    // is in use. Writing i + 1 < size keeps an empty vector from wrapping round, as size() - 1
    // would.
    for (std::size_t i = 0; i + 1 < conds.size(); ++i)
        conds[i].next = &conds[i + 1];
    if (!conds.empty())
        conds.back().next = nullptr;
    // A null pointer stands for the empty list.
    return conds.empty() ? nullptr : &conds[0];
}

// The condition is taken by value, so cutting its link changes the copy and not the caller's
// condition.
bool matches(const UserRecord& r, Criterion c)
{
    c.next = nullptr;
    return crit_match(r, &c);
}

// One row of the table: the sample record, changed by setup, is tested against a single condition
// made of field, operator and value.
struct OneCase {
    const char* what;
    int field;
    CompareOp op;
    const char* value;
    // How the record is changed from the sample before the test.
    void (*setup)(UserRecord&);
    bool expected;
};

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of
// OneCase. Without it a case would be printed as raw bytes.
void PrintTo(const OneCase& c, std::ostream* os) { *os << c.what; }

void no_change(UserRecord&) { }
void empty_city(UserRecord& r) { scenario_set_text(r, FLD_CITY_STATE, ""); }
// Compared as plain text, "12-31-89" would come after "01-01-90"; only a comparison that starts
// with the year puts it before.
void date_1989(UserRecord& r) { scenario_set_text(r, FLD_DATE_LAST_ON, "12-31-89"); }
void date_slashes(UserRecord& r) { scenario_set_text(r, FLD_DATE_LAST_ON, "01/15/90"); }
void date_2005(UserRecord& r) { scenario_set_text(r, FLD_DATE_LAST_ON, "01-01-05"); }
// 79 and 80 lie on either side of the turn of the century: 79 is read as 2079 and 80 as 1980, so
// this date is the later one.
void date_2079(UserRecord& r) { scenario_set_text(r, FLD_DATE_LAST_ON, "12-31-79"); }
void date_2000(UserRecord& r) { scenario_set_text(r, FLD_DATE_LAST_ON, "01/01/00"); }
// Read as a signed 16-bit number, 65535 would be -1 and fall below 10. The 9 of the sample covers
// another slip: compared as text, "9" would come after "10".
void sec_65535(UserRecord& r) { r.set_number(FLD_SEC_LEVEL - FLD_CREDIT, 65535); }
// The bit is added to the others, so the NoKill bit of the sample stays set.
void deleted(UserRecord& r) { r.attr() |= ATTR_DELETED; }
// 0xFB has every bit set but bit 2, so reading any other bit of this byte would give 1 and fail
// the case.
void flag_b3_clear(UserRecord& r) { r.flags()[1] = 0xFB; }

// The record stands on the left of the operator: OP_LESS with "10" asks whether 9 < 10. Operators
// are not always opposites: a date value of seven characters satisfies neither "=" nor "<>". A
// number never contains anything, not even 9 in 9. Dates compare year first, but "contains" looks
// at the text, so "-91" is found in "12-31-91". An empty value is contained in any non-empty text
// but not in an empty one.
const OneCase one_cases[] = {
    {"contains ignores case and blanks", FLD_NAME, OP_CONTAINS, "smi", no_change, true},
    {"contains misses", FLD_NAME, OP_CONTAINS, "jones", no_change, false},
    {"not contains of a missing text", FLD_NAME, OP_NOT_CONTAINS, "jones", no_change, true},
    {"not contains of a present text", FLD_NAME, OP_NOT_CONTAINS, "SMITH", no_change, false},
    {"equal ignores case and blanks", FLD_NAME, OP_EQUAL, "JOHN SMITH", no_change, true},
    {"less is false for an equal name", FLD_NAME, OP_LESS, "JOHN SMITH", no_change, false},
    {"less or equal for an equal name", FLD_NAME, OP_LESS_EQUAL, "john smith", no_change, true},
    {"a name before the value is less", FLD_NAME, OP_LESS, "Karl", no_change, true},
    {"a proper beginning sorts first", FLD_NAME, OP_GREATER, "John", no_change, true},
    {"not equal for another name", FLD_NAME, OP_NOT_EQUAL, "John Smyth", no_change, true},
    {"an empty value is in every non-empty name", FLD_NAME, OP_CONTAINS, "", empty_city, true},
    {"empty value not in a non-empty city", FLD_CITY_STATE, OP_NOT_CONTAINS, "", no_change, false},
    {"empty value not contained in empty city", FLD_CITY_STATE, OP_NOT_CONTAINS, "", empty_city, true},
    {"date year first: 91 after 90", FLD_DATE_LAST_ON, OP_GREATER_EQUAL, "01-01-90", no_change, true},
    {"date year first: 89 before 90", FLD_DATE_LAST_ON, OP_GREATER_EQUAL, "01-01-90", date_1989, false},
    {"date less across the year", FLD_DATE_LAST_ON, OP_LESS, "01-01-90", date_1989, true},
    {"date value separators ignored", FLD_DATE_LAST_ON, OP_EQUAL, "12/31/91", no_change, true},
    {"stored slashes count as a date", FLD_DATE_LAST_ON, OP_GREATER, "12-31-89", date_slashes, true},
    {"date of 7 characters is never equal", FLD_DATE_LAST_ON, OP_EQUAL, "1-1-90", no_change, false},
    {"date of 7 characters is never unequal", FLD_DATE_LAST_ON, OP_NOT_EQUAL, "1-1-90", no_change, false},
    {"date after 1999: 05 after 99", FLD_DATE_LAST_ON, OP_GREATER, "12-31-99", date_2005, true},
    {"date after 1999: 05 not before 90", FLD_DATE_LAST_ON, OP_LESS, "01-01-90", date_2005, false},
    {"date 79 is 2079, after 80", FLD_DATE_LAST_ON, OP_GREATER, "01-01-80", date_2079, true},
    {"date 00 is 2000, at least 01-01-00", FLD_DATE_LAST_ON, OP_GREATER_EQUAL, "01-01-00", date_2000, true},
    {"date 00 is 2000, after 1991", FLD_DATE_LAST_ON, OP_GREATER, "12-31-91", date_2000, true},
    {"date 1991 before 2000", FLD_DATE_LAST_ON, OP_LESS_EQUAL, "01-01-00", no_change, true},
    {"date 2005 equal as typed", FLD_DATE_LAST_ON, OP_EQUAL, "01/01/05", date_2005, true},
    {"date 2005 contains its year", FLD_DATE_LAST_ON, OP_CONTAINS, "-05", date_2005, true},
    {"date contains a year", FLD_DATE_LAST_ON, OP_CONTAINS, "-91", no_change, true},
    {"date does not contain another year", FLD_DATE_LAST_ON, OP_CONTAINS, "-90", no_change, false},
    {"number less: 9 below 10", FLD_SEC_LEVEL, OP_LESS, "10", no_change, true},
    {"number less: 65535 not below 10", FLD_SEC_LEVEL, OP_LESS, "10", sec_65535, false},
    {"number greater: 65535 above 10", FLD_SEC_LEVEL, OP_GREATER, "10", sec_65535, true},
    {"number equal", FLD_SEC_LEVEL, OP_EQUAL, "9", no_change, true},
    {"number contains is never true", FLD_SEC_LEVEL, OP_CONTAINS, "9", no_change, false},
    {"number equal at the top", FLD_SEC_LEVEL, OP_EQUAL, "65535", sec_65535, true},
    {"number at most the top", FLD_SEC_LEVEL, OP_LESS_EQUAL, "65535", sec_65535, true},
    {"deleted Y on a set bit", FLD_DELETED, OP_EQUAL, "Y", deleted, true},
    {"deleted Y on a clear bit", FLD_DELETED, OP_EQUAL, "Y", no_change, false},
    {"deleted N on a clear bit", FLD_DELETED, OP_EQUAL, "N", no_change, true},
    {"deleted <> with another letter on a clear bit", FLD_DELETED, OP_NOT_EQUAL, "X", no_change, true},
    {"deleted <> with another letter on a set bit", FLD_DELETED, OP_NOT_EQUAL, "X", deleted, true},
    {"deleted <> empty", FLD_DELETED, OP_NOT_EQUAL, "", deleted, true},
    {"yes/no less never true for a match", FLD_NO_KILL, OP_LESS, "Y", no_change, false},
    {"flag B3 = 1 reads bit 2 of flag B", FLD_FLAG_B1 + 2, OP_EQUAL, "1", no_change, true},
    {"flag B3 = 1 on a clear bit", FLD_FLAG_B1 + 2, OP_EQUAL, "1", flag_b3_clear, false},
    {"flag B2 = 0 beside a set B3", FLD_FLAG_B1 + 1, OP_EQUAL, "0", no_change, true},
    {"flag A3 is not flag B3", FLD_FLAG_A1 + 2, OP_EQUAL, "1", no_change, false},
};

class OneCondition : public ::testing::TestWithParam<OneCase> { };

TEST_P(OneCondition, MatchesAsExpected)
{
    const OneCase& t = GetParam();
    // Each case gets a fresh sample, so what setup changes does not reach the next case.
    UserRecord r = sample();
    t.setup(r);
    EXPECT_EQ(matches(r, make_cond(t.field, t.op, t.value)), t.expected) << t.what;
}

INSTANTIATE_TEST_SUITE_P(Fields, OneCondition, ::testing::ValuesIn(one_cases), NameFromPrint{});

TEST(CritMatch, TruthTableOfTheOperators)
{
    // Rows: codes -2 .. 2; columns: "$" "!$" "<" ">" "<=" ">=" "=" "<>".
    const char* table[] = {"10000000", "00101001", "00001110", "00010101", "01000000"};
    // Code -1 means less, 0 equal and 1 greater, so -1 makes "<", "<=" and "<>" true. Codes -2 and
    // 2 are for "$" and "!$" alone; not even "<>" holds for them. Adding 2 turns the code into the
    // row index.
    for (int code = -2; code <= 2; ++code)
        for (int op = 0; op < CRIT_OPERATORS; ++op)
            EXPECT_EQ(crit_op_true(static_cast<std::int16_t>(op), static_cast<std::int16_t>(code)),
                table[code + 2][op] == '1')
                << "code " << code << " op " << crit_op_symbols[static_cast<std::size_t>(op)];
    // Codes beyond 2 and operators outside 0 to 7 must give false; 8 is the first index past the
    // table.
    EXPECT_FALSE(crit_op_true(OP_EQUAL, 3));
    EXPECT_FALSE(crit_op_true(8, 0));
    EXPECT_FALSE(crit_op_true(-1, 0));
}

// A condition whose truth is fixed whatever the record holds: SecLevel (9 in
// the sample) "=" 9 is true, "=" 8 is false.
Criterion truth(bool value, Join join) { return make_cond(FLD_SEC_LEVEL, OP_EQUAL, value ? "9" : "8", join); }

// The join in each pair ties its condition to the next one, so the last pair carries JOIN_END.
struct ChainCase {
    const char* what;
    std::vector<std::pair<bool, Join>> conds;
    bool expected;
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.what; }

// Among the rows of three, two tell the grouping apart. "F and T or T" is F and (T or T), false,
// where grouping from the left would give (F and T) or T, true. "T or F and F" is T or (F and F),
// true, against false from the left. The other rows come out the same either way and check the
// joins themselves.
const ChainCase chain_cases[] = {
    {"single true", {{true, JOIN_END}}, true},
    {"single false", {{false, JOIN_END}}, false},
    {"P and Q, both true", {{true, JOIN_AND}, {true, JOIN_END}}, true},
    {"P and Q, Q false", {{true, JOIN_AND}, {false, JOIN_END}}, false},
    {"P or Q, P false Q true", {{false, JOIN_OR}, {true, JOIN_END}}, true},
    {"P or Q, both false", {{false, JOIN_OR}, {false, JOIN_END}}, false},
    // P and Q or R is P and (Q or R).
    {"F and T or T", {{false, JOIN_AND}, {true, JOIN_OR}, {true, JOIN_END}}, false},
    {"T and F or T", {{true, JOIN_AND}, {false, JOIN_OR}, {true, JOIN_END}}, true},
    {"T and F or F", {{true, JOIN_AND}, {false, JOIN_OR}, {false, JOIN_END}}, false},
    {"T and T or F", {{true, JOIN_AND}, {true, JOIN_OR}, {false, JOIN_END}}, true},
    // P or Q and R is P or (Q and R).
    {"T or F and F", {{true, JOIN_OR}, {false, JOIN_AND}, {false, JOIN_END}}, true},
    {"F or T and F", {{false, JOIN_OR}, {true, JOIN_AND}, {false, JOIN_END}}, false},
    {"F or T and T", {{false, JOIN_OR}, {true, JOIN_AND}, {true, JOIN_END}}, true},
    {"F or F and T", {{false, JOIN_OR}, {false, JOIN_AND}, {true, JOIN_END}}, false},
};

class Chain : public ::testing::TestWithParam<ChainCase> { };

TEST_P(Chain, GroupsFromTheRight)
{
    const ChainCase& t = GetParam();
    std::vector<Criterion> conds;
    // All conditions are added before chain() links them, because a vector that grows may move its
    // elements and leave the links pointing at old memory.
    for (const auto& [value, join] : t.conds)
        conds.push_back(truth(value, join));
    EXPECT_EQ(crit_match(sample(), chain(conds)), t.expected) << t.what;
}

INSTANTIATE_TEST_SUITE_P(Joins, Chain, ::testing::ValuesIn(chain_cases), NameFromPrint{});

TEST(CritMatch, ConditionsAfterTheDecidingOneAreNotLookedAt)
{
    // A condition that names no field would be false; after a false "and" or
    // a true "or" it is never reached, so the result is the deciding one's.
    Criterion broken = make_cond(FLD_NAME, OP_CONTAINS, "");
    broken.field = 99;
    // The condition is first tried alone, to show that it is false when it is looked at.
    EXPECT_FALSE(matches(sample(), broken));

    std::vector<Criterion> conds{truth(true, JOIN_OR), broken};
    EXPECT_TRUE(crit_match(sample(), chain(conds)));
    std::vector<Criterion> conds2{truth(false, JOIN_AND), broken};
    // Here the second condition is made one that would hold, so a false result must come from the
    // first.
    conds2[1].op = OP_NOT_EQUAL;
    conds2[1].field = FLD_SEC_LEVEL; // would be true for 9 <> 8
    // The condition was made for a text field with an empty value, so its number has to be put in
    // by hand after the field is changed.
    conds2[1].number = 8;
    EXPECT_FALSE(crit_match(sample(), chain(conds2)));
}

TEST(CritMatch, TestsTheStoredImageNotTheWorkRecord)
{
    // crit_match_record takes no record and reads a global one. The two globals get different
    // names, so the result shows which was used. Both keep these contents after the test.
    user_rec = sample();
    std::memset(&work_rec, 0, sizeof work_rec);
    std::strcpy(work_rec.name, "Somebody Else");
    Criterion c = make_cond(FLD_NAME, OP_CONTAINS, "smith");
    EXPECT_TRUE(crit_match_record(&c));
    Criterion d = make_cond(FLD_NAME, OP_CONTAINS, "else");
    // "else" occurs only in the work record; a match would mean that the wrong one was read.
    EXPECT_FALSE(crit_match_record(&d));
}

// With no condition to fail, each record passes, so a caller without a filter can hand over its
// null list as it is.
TEST(CritMatch, EmptyListMatchesEveryRecord) { EXPECT_TRUE(crit_match(sample(), nullptr)); }

TEST(CritMatch, DamagedLengthByteReadsAsTheCapacity)
{
    UserRecord r = sample();
    // A length byte of 255 in a 25-character field: only the field's own
    // characters take part, never the bytes of the fields after it.
    std::uint8_t* city = r.text(FLD_CITY_STATE);
    // Byte 0 is the length and the text starts at byte 1, so the 25 letters below fill the field
    // exactly.
    city[0] = 255;
    std::memset(city + 1, 'a', 25);
    // The password supplies a letter that the city does not have. If 255 bytes were read from the
    // city on, the "z" would be found.
    scenario_set_text(r, FLD_PASSWORD, "zzz");
    // Equality with 25 letters shows that the length was cut to exactly 25, as a longer or shorter
    // text would differ. The capital A matches because case is ignored.
    EXPECT_TRUE(matches(r, make_cond(FLD_CITY_STATE, OP_EQUAL, std::string(25, 'A').c_str())));
    EXPECT_FALSE(matches(r, make_cond(FLD_CITY_STATE, OP_CONTAINS, "z")));
}

} // namespace
