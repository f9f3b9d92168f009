// The merge of a record two programs changed at once, on images alone: what
// the board changed, what the editor changed, what both changed.
#include "core/recmerge.h"
#include "tests/testnames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// One item given a value: a text field's text is "T" and the value's
// digits, a number field the value, a bit (yes/no, flag, bit 7) set or
// cleared as the value is odd or even, bytes 150-157 all the value.
struct Change {
    int item;
    int value;
};

void set_item(UserRecord& r, const Change& c)
{
    if (c.item < REC_TEXT_FIELDS) {
        const std::string text = "T" + std::to_string(c.value);
        std::uint8_t* at = r.text(c.item);
        at[0] = static_cast<std::uint8_t>(text.size());
        std::memcpy(at + 1, text.data(), text.size());
    } else if (c.item >= FLD_CREDIT && c.item <= FLD_SCRN_LEN) {
        r.set_number(c.item - FLD_CREDIT, static_cast<std::uint16_t>(c.value));
    } else if (c.item == MERGE_RESERVED) {
        std::memset(r.bytes + UR_RESERVED, c.value, UR_RESERVED_SIZE);
    } else {
        UserRecord one{};
        // The bit alone, set in a record of its own and copied over.
        std::memset(one.bytes, 0xFF, sizeof one.bytes);
        if (c.value % 2 == 0)
            std::memset(one.bytes, 0, sizeof one.bytes);
        rec_item_copy(r, one, c.item);
    }
}

bool is_bit(int item) { return (item >= FLD_DELETED && item <= FLD_FLAG_D8) || item == MERGE_ATTR_BIT7; }

// A user with something in every item, so that a change shows: every bit
// clear, so that a 1 sets it.
UserRecord base_user()
{
    UserRecord r{};
    for (int item = 0; item < MERGE_ITEMS; ++item)
        set_item(r, {item, is_bit(item) ? 0 : 10 + item});
    return r;
}

UserRecord with(UserRecord r, std::initializer_list<Change> changes)
{
    for (const Change& c : changes)
        set_item(r, c);
    return r;
}

struct MergeCase {
    const char* what;
    std::vector<Change> theirs; // what the board changed
    std::vector<Change> ours; // what the editor changed
    std::vector<Change> merged; // what the merged record holds besides the base
    std::vector<int> conflicts;
    std::vector<Change> kept_ours; // the merged record after "keep yours", besides merged
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.what; }

UserRecord apply(UserRecord r, const std::vector<Change>& changes)
{
    for (const Change& c : changes)
        set_item(r, c);
    return r;
}

const MergeCase merge_cases[] = {
    {"Nobody changed anything", {}, {}, {}, {}, {}},
    {"The board raised NumTimesOn, the sysop SecLevel", {{FLD_NUM_TIMES_ON, 4242}}, {{FLD_SEC_LEVEL, 200}},
        {{FLD_NUM_TIMES_ON, 4242}, {FLD_SEC_LEVEL, 200}}, {}, {}},
    {"Only the sysop changed the name", {}, {{FLD_NAME, 7}}, {{FLD_NAME, 7}}, {}, {}},
    {"Only the board changed the date", {{FLD_DATE_LAST_ON, 3}}, {}, {{FLD_DATE_LAST_ON, 3}}, {}, {}},
    {"Both set SecLevel alike", {{FLD_SEC_LEVEL, 7}}, {{FLD_SEC_LEVEL, 7}}, {{FLD_SEC_LEVEL, 7}}, {}, {}},
    {"Both set SecLevel differently", {{FLD_SEC_LEVEL, 300}}, {{FLD_SEC_LEVEL, 200}}, {{FLD_SEC_LEVEL, 300}},
        {FLD_SEC_LEVEL}, {{FLD_SEC_LEVEL, 200}}},
    {"Two flags of one byte", {{FLD_FLAG_A1 + 1, 1}}, {{FLD_FLAG_A1, 1}},
        {{FLD_FLAG_A1, 1}, {FLD_FLAG_A1 + 1, 1}}, {}, {}},
    {"Two yes/no bits of the attribute byte", {{FLD_MORE_PROMPT, 1}}, {{FLD_DELETED, 1}},
        {{FLD_MORE_PROMPT, 1}, {FLD_DELETED, 1}}, {}, {}},
    {"Bit 7 and bytes 150-157 the board's", {{MERGE_ATTR_BIT7, 1}, {MERGE_RESERVED, 0x5A}},
        {{FLD_NO_KILL, 1}}, {{MERGE_ATTR_BIT7, 1}, {MERGE_RESERVED, 0x5A}, {FLD_NO_KILL, 1}}, {}, {}},
    {"Bit 7 and bytes 150-157 both changed", {{MERGE_ATTR_BIT7, 1}, {MERGE_RESERVED, 1}},
        {{MERGE_ATTR_BIT7, 1}, {MERGE_RESERVED, 2}}, {{MERGE_ATTR_BIT7, 1}, {MERGE_RESERVED, 1}},
        {MERGE_RESERVED}, {{MERGE_RESERVED, 2}}},
    {"Three conflicts among other changes",
        {{FLD_NAME, 1}, {FLD_FLAG_D8, 1}, {FLD_SCRN_LEN, 5}, {FLD_CREDIT, 9}},
        {{FLD_NAME, 2}, {FLD_FLAG_D8, 1}, {FLD_SCRN_LEN, 6}, {FLD_PENDING, 8}, {FLD_FLAG_C1, 1}},
        {{FLD_NAME, 1}, {FLD_FLAG_D8, 1}, {FLD_SCRN_LEN, 5}, {FLD_CREDIT, 9}, {FLD_PENDING, 8},
            {FLD_FLAG_C1, 1}},
        {FLD_NAME, FLD_SCRN_LEN}, {{FLD_NAME, 2}, {FLD_SCRN_LEN, 6}}},
    {"The sysop put back what the board changed", {{FLD_HIGH_MSG_READ, 99}}, {{FLD_HIGH_MSG_READ, 99}},
        {{FLD_HIGH_MSG_READ, 99}}, {}, {}},
};

class Merge : public ::testing::TestWithParam<MergeCase> { };

TEST_P(Merge, KeepsWhatOnlyOneSideChangedAndNamesWhatBothChanged)
{
    const MergeCase& c = GetParam();
    const UserRecord base = base_user();
    const UserRecord theirs = apply(base, c.theirs);
    const UserRecord ours = apply(base, c.ours);
    const RecMerge m = rec_merge(base, ours, theirs);

    const UserRecord expected = apply(base, c.merged);
    EXPECT_EQ(std::memcmp(m.merged.bytes, expected.bytes, USER_RECORD_SIZE), 0);
    MergeItems conflicts;
    for (const int item : c.conflicts)
        conflicts.set(static_cast<std::size_t>(item));
    EXPECT_EQ(m.conflicts, conflicts);
    EXPECT_EQ(m.conflict(), !c.conflicts.empty());

    const UserRecord kept = rec_merge_keep_ours(m, ours);
    const UserRecord expected_kept = apply(expected, c.kept_ours);
    EXPECT_EQ(std::memcmp(kept.bytes, expected_kept.bytes, USER_RECORD_SIZE), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Merge, ::testing::ValuesIn(merge_cases), NameFromPrint{});

// Every pair of items: one changed by the board, another by the editor, both
// kept and no conflict; the same item changed by both to different values,
// a conflict on it alone, the board's value kept until the operator says.
TEST(MergeEveryItem, ChangesToTwoItemsNeverTouchOneAnother)
{
    const UserRecord base = base_user();
    for (int a = 0; a < MERGE_ITEMS; ++a) {
        for (int b = 0; b < MERGE_ITEMS; ++b) {
            SCOPED_TRACE(std::string(rec_item_label(a)) + " / " + rec_item_label(b));
            const UserRecord theirs = with(base, {{a, 111}});
            const UserRecord ours = with(base, {{b, a == b ? 222 : 111}});
            const RecMerge m = rec_merge(base, ours, theirs);
            if (a != b) {
                EXPECT_FALSE(m.conflict());
                const UserRecord both = with(base, {{a, 111}, {b, 111}});
                ASSERT_EQ(std::memcmp(m.merged.bytes, both.bytes, USER_RECORD_SIZE), 0);
                continue;
            }
            // A bit has only two values: one side may have left it as it was.
            const bool changed_by_both = !rec_item_equal(theirs, base, a) && !rec_item_equal(ours, base, a);
            EXPECT_EQ(m.conflicts.count(), changed_by_both ? 1u : 0u);
            EXPECT_EQ(m.conflicts.test(static_cast<std::size_t>(a)), changed_by_both);
            const UserRecord& kept = changed_by_both || rec_item_equal(ours, base, a) ? theirs : ours;
            ASSERT_EQ(std::memcmp(m.merged.bytes, kept.bytes, USER_RECORD_SIZE), 0);
        }
    }
}

TEST(MergeText, ComparesTheStoredTextNotTheBytesPastIt)
{
    const UserRecord base = base_user();
    // The board wrote the same city with other bytes after its end: no
    // change, and the board's bytes stay where the editor changed nothing.
    UserRecord theirs = base;
    std::memset(theirs.text(FLD_CITY_STATE) + 1 + theirs.text(FLD_CITY_STATE)[0], 0x77, 5);
    const UserRecord ours = with(base, {{FLD_SEC_LEVEL, 5}});
    RecMerge m = rec_merge(base, ours, theirs);
    EXPECT_FALSE(m.conflict());
    EXPECT_EQ(std::memcmp(m.merged.text(FLD_CITY_STATE), theirs.text(FLD_CITY_STATE), 26), 0);
    EXPECT_EQ(m.merged.number(FLD_SEC_LEVEL - FLD_CREDIT), 5);

    // A length byte past the capacity reads as the capacity.
    UserRecord long_base = base;
    std::uint8_t* name = long_base.text(FLD_NAME);
    name[0] = 35;
    std::memset(name + 1, 'a', 35);
    UserRecord damaged = long_base;
    damaged.text(FLD_NAME)[0] = 200;
    EXPECT_TRUE(rec_item_equal(long_base, damaged, FLD_NAME));
    m = rec_merge(long_base, long_base, damaged);
    EXPECT_FALSE(m.conflict());
}

TEST(MergeLabels, NameEveryItem)
{
    EXPECT_STREQ(rec_item_label(FLD_SEC_LEVEL), "SecLevel");
    EXPECT_STREQ(rec_item_label(FLD_FLAG_D8), "FlagD8");
    EXPECT_STREQ(rec_item_label(MERGE_ATTR_BIT7), "AttrBit7");
    EXPECT_STREQ(rec_item_label(MERGE_RESERVED), "Bytes150-157");
}

struct SameUserCase {
    const char* what;
    std::vector<Change> other;
    bool same;
};

void PrintTo(const SameUserCase& c, std::ostream* os) { *os << c.what; }

const SameUserCase same_user_cases[] = {
    {"Identical", {}, true},
    {"Counters and dates changed", {{FLD_NUM_TIMES_ON, 4242}, {FLD_DATE_LAST_ON, 1}, {FLD_FLAG_A1, 1}}, true},
    {"Another name", {{FLD_NAME, 1}}, false},
    {"Another password", {{FLD_PASSWORD, 1}}, false},
};

class SameUser : public ::testing::TestWithParam<SameUserCase> { };

TEST_P(SameUser, IsTheSameNameAndPassword)
{
    const UserRecord a = base_user();
    EXPECT_EQ(rec_same_user(a, apply(a, GetParam().other)), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(Cases, SameUser, ::testing::ValuesIn(same_user_cases), NameFromPrint{});

} // namespace
