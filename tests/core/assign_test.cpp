// A group update's assignments applied to a record image: they must leave
// every byte as the plain way did, the record unpacked into the WorkRecord,
// each value put into its field and the WorkRecord packed back.
#include "core/assign.h"
#include "core/record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The plain way: the round trip through the WorkRecord.
void plain_apply(UpdateList list)
{
    rec_unpack();
    for (const UpdateItem* item = list; item != nullptr; item = item->next)
        rec_set_field(item->field, item->value);
    rec_pack();
}

std::string shown(const UserRecord& r)
{
    std::string out;
    for (const std::uint8_t b : r.bytes)
        out += std::to_string(b) + " ";
    return out;
}

// Bytes that matter to the conversions: blanks and other white space, a
// terminator, digits and signs, the letters Y, N and 1 that set bits, and
// bytes of the upper half.
constexpr char kAlphabet[] = "aZ Y\tN\r\n01-+9\x81\xe1\xff";

class Randomized {
public:
    explicit Randomized(unsigned seed)
        : random_(seed)
    {
    }

    UserRecord record()
    {
        UserRecord r{};
        for (std::uint8_t& b : r.bytes)
            b = static_cast<std::uint8_t>(between(0, 255));
        // Texts mostly of sound length bytes, made of the bytes above, some
        // with a terminator or blanks inside or at the end.
        for (int f = 0; f < REC_TEXT_FIELDS; ++f) {
            const std::size_t capacity = rec_text_layout[static_cast<std::size_t>(f)].capacity;
            std::uint8_t* at = r.text(f);
            if (between(0, 9) != 0)
                at[0] = static_cast<std::uint8_t>(between(0, static_cast<int>(capacity) + 3));
            for (std::size_t i = 1; i <= capacity; ++i)
                at[i] = static_cast<std::uint8_t>(character());
        }
        return r;
    }

    // A value up to the item's buffer, terminated; its characters from the
    // alphabet, or a number's digits with blanks and a sign.
    void value(char (&out)[CRIT_VALUE_SIZE])
    {
        std::memset(out, 'x', sizeof out);
        const int length = between(0, 3) == 0 ? between(0, CRIT_VALUE_SIZE - 1) : between(0, 7);
        for (int i = 0; i < length; ++i) {
            const char c = character();
            out[i] = c == '\0' ? ' ' : c;
        }
        out[length] = '\0';
    }

    int field() { return between(0, 19) == 0 ? between(-2, REC_FIELDS + 1) : between(0, REC_FIELDS - 1); }

    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

private:
    char character() { return kAlphabet[between(0, static_cast<int>(sizeof kAlphabet) - 1)]; }

    std::mt19937 random_;
};

TEST(AssignTest, AnUpdateInPlaceLeavesEveryByteAsTheRoundTripDid)
{
    Randomized random(2027);
    for (int round = 0; round < 100000; ++round) {
        const UserRecord before = random.record();
        std::vector<UpdateItem> items(static_cast<std::size_t>(random.between(0, 6)));
        for (std::size_t i = 0; i < items.size(); ++i) {
            items[i].next = i + 1 < items.size() ? &items[i + 1] : nullptr;
            // Often the same field again, so that a later item must win.
            items[i].field = static_cast<std::int16_t>(
                i > 0 && random.between(0, 3) == 0 ? items[i - 1].field : random.field());
            items[i].number = CRIT_NO_NUMBER;
            random.value(items[i].value);
        }
        const UpdateList list = items.empty() ? nullptr : items.data();

        user_rec = before;
        plain_apply(list);
        const UserRecord plain = user_rec;

        user_rec = before;
        std::memset(&work_rec, '#', sizeof work_rec);
        const WorkRecord work_before = work_rec;
        grp_apply_updates(list);
        ASSERT_EQ(std::memcmp(user_rec.bytes, plain.bytes, USER_RECORD_SIZE), 0)
            << "round " << round << "\nbefore " << shown(before) << "\nplain  " << shown(plain) << "\nfast   "
            << shown(user_rec);
        ASSERT_EQ(std::memcmp(&work_rec, &work_before, sizeof work_rec), 0) << "the WorkRecord is left alone";
    }
}

// A few cases by hand, so that a fault shows what it is.
TEST(AssignTest, EachKindOfFieldTakesItsValue)
{
    UserRecord r{};
    const char old_city[] = "Old Town, Somewhere  ";
    r.text(FLD_CITY_STATE)[0] = sizeof old_city - 1;
    std::memcpy(r.text(FLD_CITY_STATE) + 1, old_city, sizeof old_city - 1);
    r.text(FLD_NAME)[0] = 200; // read as the capacity, 35
    std::memset(r.text(FLD_NAME) + 1, 'A', 35);
    r.attr() = 0x80;
    std::vector<UpdateItem> items{
        {nullptr, 0, FLD_PASSWORD, "A very long password indeed"},
        {nullptr, 0, FLD_PASSWORD, "short  "},
        {nullptr, 0, FLD_NO_KILL, "Y"},
        {nullptr, 0, FLD_FLAG_B1 + 2, "1"},
        {nullptr, 0, FLD_SEC_LEVEL, "1234567"},
        {nullptr, 0, FLD_CREDIT, "-1"},
    };
    for (std::size_t i = 0; i + 1 < items.size(); ++i)
        items[i].next = &items[i + 1];
    user_rec = r;
    grp_apply_updates(items.data());
    EXPECT_EQ(user_rec.text(FLD_PASSWORD)[0], 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(user_rec.text(FLD_PASSWORD) + 1), 15),
        std::string("short") + std::string(10, '\0'))
        << "the later value wins, and past its length the field keeps what the record held";
    EXPECT_EQ(user_rec.text(FLD_CITY_STATE)[0], sizeof old_city - 3)
        << "trailing blanks leave an untouched text";
    EXPECT_EQ(user_rec.text(FLD_NAME)[0], 35);
    EXPECT_EQ(user_rec.attr(), 0x80 | ATTR_NO_KILL) << "bit 7 is kept";
    EXPECT_EQ(user_rec.flags()[1], 0x04);
    EXPECT_EQ(user_rec.number(FLD_SEC_LEVEL - FLD_CREDIT), 12345) << "a number is cut to its five places";
    EXPECT_EQ(user_rec.number(0), 65535);
}

} // namespace
