// The date check, which looks at the places in order without measuring the
// text first: it must take exactly the texts that eight characters MM-DD-YY
// (or with '/') of a real day take, whatever follows or ends them.
#include "core/fieldcheck.h"
#include "core/record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// The check as plainly as it can be said: the length first, then each place.
bool plain_date_valid(const char* text)
{
    if (std::strlen(text) != 8)
        return false;
    const char sep = text[2];
    if ((sep != '-' && sep != '/') || text[5] != sep)
        return false;
    for (const int i : {0, 1, 3, 4, 6, 7})
        if (text[i] < '0' || text[i] > '9')
            return false;
    const int month = (text[0] - '0') * 10 + (text[1] - '0');
    const int day = (text[3] - '0') * 10 + (text[4] - '0');
    const int yy = (text[6] - '0') * 10 + (text[7] - '0');
    const int year = yy >= REC_CENTURY_PIVOT ? 1900 + yy : 2000 + yy;
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

TEST(FieldCheckTest, DatesAreRealDaysOfEightCharacters)
{
    struct Case {
        const char* text;
        bool valid;
    };
    for (const Case c : {Case{"12-31-99", true}, {"02/29/00", true}, {"02-29-81", false}, {"02-29-84", true},
             {"13-01-90", false}, {"00-10-90", false}, {"04-31-90", false}, {"04-30-90", true},
             {"04-30/90", false}, {"04-30-9", false}, {"04-30-901", false}, {"", false}, {"4-30-90 ", false}})
        EXPECT_EQ(rec_date_valid(c.text), c.valid) << c.text;
    EXPECT_FALSE(rec_date_valid(nullptr));
}

TEST(FieldCheckTest, DatesAreCheckedAsThePlainCheckDid)
{
    static constexpr char places[] = "0123912-/ x";
    std::mt19937 random(1999);
    for (int round = 0; round < 300000; ++round) {
        // Up to ten places, a terminator now and then among them.
        char text[11] = {};
        const std::size_t length = random() % 11;
        for (std::size_t i = 0; i < length; ++i)
            text[i] = random() % 40 == 0 ? '\0' : places[random() % (sizeof places - 1)];
        ASSERT_EQ(rec_date_valid(text), plain_date_valid(text)) << std::string(text);
    }
}

} // namespace
