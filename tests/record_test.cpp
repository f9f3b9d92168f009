// The user record: its layout, the conversions between the file image and
// the text copy, the field table and the comparisons by field type.
#include "core/record.h"
#include "lib/input/txt.h"
#include "tests/testlayout.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Writes a length-prefixed text into the record image.
void put_text(std::uint8_t* bytes, std::size_t offset, const char* text)
{
    // The length goes into one byte and nothing is checked here, so the caller must pass a text
    // that fits its field and is at most 255 characters long. No terminator is copied: the bytes
    // after the text keep what they held, and fixture_record depends on that.
    const std::size_t len = std::strlen(text);
    bytes[offset] = static_cast<std::uint8_t>(len);
    std::memcpy(bytes + offset + 1, text, len);
}

// Number i takes two bytes from UR_NUMBERS + 2 * i, low byte first whatever the host's byte order:
// 12345 is 0x3039 and is stored as 0x39, 0x30.
void put_number(std::uint8_t* bytes, int i, std::uint16_t value)
{
    bytes[UR_NUMBERS + 2 * i] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[UR_NUMBERS + 2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The fixture user's texts, in field order, where they lie in the record.
struct FixtureText {
    // Where the length byte lies; the first character stands one byte further on.
    std::size_t offset;
    const char* text;
};
// The order must stay that of the text fields' numbers, because the tests use one index f for this
// table, for work_texts() and for FieldLabels.
constexpr FixtureText kFixtureTexts[REC_TEXT_FIELDS] = {
    {UR_NAME, "John Smith"},
    {UR_CITY_STATE, "Boston, Ma"},
    {UR_PASSWORD, "Secret"},
    {UR_DATA_PHONE, "555-123-4567"},
    {UR_HOME_PHONE, "None"},
    {UR_TIME_LAST_ON, "13:45"},
    {UR_DATE_LAST_ON, "12-31-89"},
};

// The fixture user's flag bytes and the texts they read as, bit 0 first.
constexpr std::uint8_t kFixtureFlags[REC_FLAG_BYTES] = {0x81, 0x02, 0x00, 0xFF};
// 0x02 has bit 1 set, so its 1 stands in the second place. That group shows up a reversed bit
// order, which 0x81, 0x00 and 0xFF would not, as they read the same from both ends.
constexpr const char* kFixtureFlagTexts[REC_FLAG_BYTES] = {"10000001", "01000000", "00000000", "11111111"};

// Both ends of the 16-bit range are here, with one to five digits in between. 4464 is what is left
// of 70000 after the wrap at 65536.
constexpr std::uint16_t kFixtureNumbers[REC_NUMBER_FIELDS]
    = {0, 1, 7, 65535, 200, 12345, 3, 4464, 999, 10000, 42, 60, 24};

// The text copies of the work record's text fields, in field order.
std::array<const char*, REC_TEXT_FIELDS> work_texts()
{
    // These point into the global work_rec, so a later rec_unpack or rec_pack shows through them;
    // they are not snapshots.
    return {work_rec.name, work_rec.city_state, work_rec.password, work_rec.data_phone, work_rec.home_phone,
        work_rec.time_last_on, work_rec.date_last_on};
}

// One user as it lies in the file, with every kind of field in use and
// the bytes that the program must keep (attribute bit 7, bytes 150 to 157,
// and the insignificant bytes after each text) set to recognisable values.
UserRecord fixture_record()
{
    UserRecord r{};
    // This must come first, since the steps below write their fields over it. Byte i gets 0xE0 + i
    // % 16, for example 0xE3 for byte 35, so no byte is zero and one that is lost or moved shows.
    for (std::size_t i = 0; i < USER_RECORD_SIZE; ++i)
        r.bytes[i] = static_cast<std::uint8_t>(0xE0 + i % 16);
    for (const FixtureText& t : kFixtureTexts)
        put_text(r.bytes, t.offset, t.text);
    // Bit 7 is set besides three yes/no bits, so that a pack which rebuilds the attribute byte
    // from the yes/no texts alone is caught by the round trip test.
    r.bytes[UR_ATTR] = 0x80 | ATTR_DELETED | ATTR_NO_KILL | ATTR_FULL_SCRN_EDIT;
    for (int g = 0; g < REC_FLAG_BYTES; ++g)
        r.bytes[UR_FLAGS + g] = kFixtureFlags[g];
    for (int i = 0; i < REC_NUMBER_FIELDS; ++i)
        put_number(r.bytes, i, kFixtureNumbers[i]);
    // The values count up from 0xA1, apart from the 0xE0 to 0xEF background, so that each reserved
    // byte can be told from its neighbours and from the filling.
    for (std::size_t i = 0; i < UR_RESERVED_SIZE; ++i)
        r.bytes[UR_RESERVED + i] = static_cast<std::uint8_t>(0xA1 + i);
    return r;
}

// Numbers stand left-aligned in five places: "7" becomes "7    " and "65535" gets no blank. Five
// blanks are added first so that even an empty text is long enough for substr.
std::string padded(const char* text) { return (std::string(text) + "     ").substr(0, 5); }

class RecordTest : public ::testing::Test {
protected:
    // Both buffers are globals that outlive a test. Clearing them gives each test of this fixture
    // the same start, and several tests count on the zeros in bytes they did not set.
    void SetUp() override
    {
        std::memset(&user_rec, 0, sizeof user_rec);
        std::memset(&work_rec, 0, sizeof work_rec);
    }
};

TEST_F(RecordTest, UnpacksTheFixtureFieldByField)
{
    user_rec = fixture_record();
    rec_unpack();
    const auto texts = work_texts();
    for (int f = 0; f < REC_TEXT_FIELDS; ++f)
        EXPECT_STREQ(texts[f], kFixtureTexts[f].text) << FieldLabels[f];
    // The Ys at 0, 4 and 6 are the three attribute bits the fixture sets; its bit 7 belongs to no
    // yes/no field and so does not appear.
    const char* yesno[REC_YESNO_FIELDS] = {"Y", "N", "N", "N", "Y", "N", "Y"};
    for (int i = 0; i < REC_YESNO_FIELDS; ++i)
        EXPECT_STREQ(work_rec.yesno[i], yesno[i]) << "yes/no field " << i;
    for (int g = 0; g < REC_FLAG_BYTES; ++g)
        EXPECT_STREQ(work_rec.flags[g], kFixtureFlagTexts[g]) << "flag group " << g;
    // One side is a std::string, so the characters are compared, trailing blanks included, and not
    // the addresses.
    for (int i = 0; i < REC_NUMBER_FIELDS; ++i)
        EXPECT_EQ(work_rec.numbers[i], padded(std::to_string(kFixtureNumbers[i]).c_str())) << "number " << i;
}

// The round trip works because rec_pack writes into the user_rec that was unpacked: what has no
// place in work_rec, such as the reserved bytes, survives just by staying in that buffer. Packing
// into a cleared buffer would lose it.
TEST_F(RecordTest, PackingAnUnpackedRecordGivesBackEveryByte)
{
    const UserRecord original = fixture_record();
    user_rec = original;
    rec_unpack();
    rec_pack();
    for (std::size_t i = 0; i < USER_RECORD_SIZE; ++i)
        EXPECT_EQ(user_rec.bytes[i], original.bytes[i]) << "byte " << i;
}

TEST_F(RecordTest, PacksEachFieldIntoItsBytes)
{
    // A fresh buffer: only what the WorkRecord says may appear in it.
    struct Text {
        // Points straight into work_rec, so the strcpy below fills the record that rec_pack reads.
        // The typed text must fit the field with its terminator.
        char* field;
        const char* typed;
        std::size_t offset;
        const char* stored;
    };
    const Text texts[] = {
        {work_rec.name, "Mary Jones", UR_NAME, "Mary Jones"},
        {work_rec.city_state, "Austin, Tx", UR_CITY_STATE, "Austin, Tx"},
        {work_rec.password, "Pw", UR_PASSWORD, "Pw"},
        {work_rec.data_phone, "None        ", UR_DATA_PHONE, "None"}, // without its blanks
        {work_rec.home_phone, "512-555-0100", UR_HOME_PHONE, "512-555-0100"},
        {work_rec.time_last_on, "09:05", UR_TIME_LAST_ON, "09:05"},
        {work_rec.date_last_on, "01/02/93", UR_DATE_LAST_ON, "01/02/93"},
    };
    for (const Text& t : texts)
        std::strcpy(t.field, t.typed);
    // The opposite of the fixture's answers, so that between them the two tests see each yes/no
    // bit both set and clear.
    const char* yesno[REC_YESNO_FIELDS] = {"N", "Y", "Y", "N", "N", "Y", "N"};
    for (int i = 0; i < REC_YESNO_FIELDS; ++i)
        std::strcpy(work_rec.yesno[i], yesno[i]);
    for (int g = 0; g < REC_FLAG_BYTES; ++g)
        std::strcpy(work_rec.flags[g], kFixtureFlagTexts[g]);
    for (int i = 0; i < REC_NUMBER_FIELDS; ++i)
        std::strcpy(work_rec.numbers[i], padded(std::to_string(kFixtureNumbers[i]).c_str()).c_str());
    rec_pack();

    const std::uint8_t* b = user_rec.bytes;
    for (const Text& t : texts) {
        const std::size_t len = std::strlen(t.stored);
        EXPECT_EQ(b[t.offset], len) << t.stored;
        EXPECT_EQ(std::memcmp(b + t.offset + 1, t.stored, len), 0) << t.stored;
    }
    // Packing also changes its source: the blanks it leaves out of the stored text are cut from
    // work_rec too.
    EXPECT_STREQ(work_rec.data_phone, "None");
    // The whole byte is compared, not just the three bits. SetUp left it zero, so bit 7 must still
    // be clear after the pack.
    EXPECT_EQ(b[UR_ATTR], ATTR_SCRN_CLR_CODES | ATTR_MORE_PROMPT | ATTR_IGNORE_DNL_HRS);
    for (int g = 0; g < REC_FLAG_BYTES; ++g)
        EXPECT_EQ(b[UR_FLAGS + g], kFixtureFlags[g]) << "flag group " << g;
    for (int i = 0; i < REC_NUMBER_FIELDS; ++i) {
        // Low byte, then high byte: 4464 is 0x1170, so 0x70 is expected first and 0x11 after it.
        EXPECT_EQ(b[UR_NUMBERS + 2 * i], kFixtureNumbers[i] & 0xFF) << "number " << i;
        EXPECT_EQ(b[UR_NUMBERS + 2 * i + 1], kFixtureNumbers[i] >> 8) << "number " << i;
    }
    for (std::size_t i = 0; i < UR_RESERVED_SIZE; ++i)
        EXPECT_EQ(b[UR_RESERVED + i], 0) << "reserved byte " << i;
}

TEST_F(RecordTest, TextsLoseTrailingBlanksAndKeepLeadingOnes)
{
    struct Case {
        const char* text;
        const char* stored;
    };
    // Tabs, carriage returns and line feeds count as blanks at the end, so " \t " shrinks to
    // nothing although it starts with a blank. Blanks inside a text stay.
    const Case cases[] = {
        {"", ""},
        {"Alice   ", "Alice"},
        {"  Bob", "  Bob"},
        {" \t ", ""},
        {"Ann Lee \r\n", "Ann Lee"},
    };
    // The cases share one record and a shorter text may follow a longer one, so what counts is the
    // length byte and that many characters; the bytes after them may be left over from the case
    // before.
    for (const Case& c : cases) {
        std::strcpy(work_rec.name, c.text);
        rec_pack();
        const std::size_t len = std::strlen(c.stored);
        EXPECT_EQ(user_rec.bytes[UR_NAME], len) << '"' << c.text << '"';
        EXPECT_EQ(std::memcmp(user_rec.bytes + UR_NAME + 1, c.stored, len), 0) << '"' << c.text << '"';
        EXPECT_STREQ(work_rec.name, c.stored) << "the WorkRecord keeps the shortened text";
    }
}

TEST_F(RecordTest, ATextFilledToTheBrimStaysInsideItsField)
{
    // Every byte of the Name set, the terminator place included.
    std::memset(work_rec.name, 'x', sizeof work_rec.name);
    // With no terminator in the name, the pack has to stop by the field's size. Reading on would
    // run into the next field of work_rec.
    rec_pack();
    // The array has one place more than the 35 characters the record can hold, and the x in that
    // last place must be dropped.
    EXPECT_EQ(user_rec.bytes[UR_NAME], 35);
    EXPECT_EQ(user_rec.bytes[UR_CITY_STATE], 0) << "the next field is untouched";
}

TEST_F(RecordTest, ALengthByteAboveTheCapacityIsReadAsTheCapacity)
{
    // In field order: where the length byte lies, what it says, and how many
    // characters the field really holds.
    struct Case {
        std::size_t offset;
        std::uint8_t length;
        std::size_t capacity;
    };
    // Most lengths are one above the capacity or far above it. The home phone's 12 equals its
    // capacity and must be taken as it is, which pins the limit as inclusive.
    const Case cases[REC_TEXT_FIELDS] = {
        {UR_NAME, 200, 35},
        {UR_CITY_STATE, 26, 25},
        {UR_PASSWORD, 255, 15},
        {UR_DATA_PHONE, 13, 12},
        {UR_HOME_PHONE, 12, 12},
        {UR_TIME_LAST_ON, 6, 5},
        {UR_DATE_LAST_ON, 9, 8},
    };
    // With no zero byte in the record, a text that is read too far comes out too long and strlen
    // shows it. The length bytes are overwritten too, so they have to be set after this loop.
    for (std::size_t i = 0; i < USER_RECORD_SIZE; ++i)
        user_rec.bytes[i] = 'a';
    for (const Case& c : cases)
        user_rec.bytes[c.offset] = c.length;
    rec_unpack();
    for (int f = 0; f < REC_TEXT_FIELDS; ++f)
        EXPECT_EQ(std::strlen(rec_field_text(f)), cases[f].capacity) << FieldLabels[f];

    // The comparisons read no further either.
    EXPECT_EQ(rec_compare_text(user_rec.text(FLD_TIME_LAST_ON), 5, "aaaaa", false), 0);
    // The length byte says 200. Taking a 36th character would make the stored text longer than the
    // value and the answer 1 instead of 0.
    EXPECT_EQ(rec_compare_text(user_rec.text(FLD_NAME), 35, std::string(35, 'A').c_str(), false), 0);
}

TEST_F(RecordTest, NumbersConvertBothWays)
{
    struct Case {
        const char* text;
        std::uint16_t stored;
    };
    // Reading skips leading blanks, takes a sign and stops at the first character that is no
    // digit, so "12x4 " is 12. The result is cut to 16 bits: 70000 - 65536 = 4464, and -1 wraps to
    // 0xFFFF.
    const Case cases[] = {
        {"65535", 0xFFFF},
        {"70000", 4464},
        {"0    ", 0},
        {"", 0},
        {"     ", 0},
        {" 12  ", 12},
        {"12x4 ", 12},
        {"abc  ", 0},
        {"-1   ", 0xFFFF},
        {"+7   ", 7},
        {"00042", 42},
    };
    for (const Case& c : cases) {
        // The number fields follow one another from FLD_CREDIT on, so the difference is the index
        // into work_rec.numbers and the record's numbers; here it is 4.
        std::strcpy(work_rec.numbers[FLD_SEC_LEVEL - FLD_CREDIT], c.text);
        rec_pack();
        EXPECT_EQ(user_rec.number(FLD_SEC_LEVEL - FLD_CREDIT), c.stored) << '"' << c.text << '"';
    }
    // Passed directly because nine digits do not fit a five-place text. 123456789 is 0x075BCD15,
    // of which 0xCD15, or 52501, is left.
    EXPECT_EQ(rec_parse_number("123456789"), static_cast<std::uint16_t>(123456789u & 0xFFFF));

    const struct {
        std::uint16_t stored;
        const char* text;
    } back[] = {{0, "0    "}, {7, "7    "}, {65535, "65535"}, {4464, "4464 "}};
    // The way back pads to five places: 7 comes out as "7    ". rec_format_number by itself,
    // checked below, adds no blanks.
    for (const auto& c : back) {
        user_rec.set_number(0, c.stored);
        rec_unpack();
        EXPECT_STREQ(work_rec.numbers[0], c.text) << c.stored;
    }
    EXPECT_STREQ(rec_format_number(0), "0");
    EXPECT_STREQ(rec_format_number(65535), "65535");
}

// Whether a number text stands for a number that fits: what every check of
// a typed number asks before rec_parse_number would cut it to 16 bits.
TEST(RecordNumberTest, FitsTellsTheNumbersThatWouldNotWrap)
{
    struct Case {
        const char* text;
        // The limit is inclusive: with 65534, the text "65534" fits and "65535" does not.
        std::uint32_t max;
        bool fits;
    };
    // The digits are read as rec_parse_number reads them: "6553 6" counts as 6553 and fits. A
    // negative number does not fit, but "-0" is zero and does. The twenty nines are more than 64
    // bits can hold, so a plain running sum would wrap and might seem to fit.
    const Case cases[] = {
        {"0", 65535, true},
        {"65535", 65535, true},
        {"65536", 65535, false},
        {"70000", 65535, false},
        {"99999", 65535, false},
        {"65535", 65534, false},
        {"65534", 65534, true},
        {"  +65535 ", 65535, true},
        {"0000065535", 65535, true}, // leading zeros add nothing
        {"99999999999999999999", 65535, false}, // no overflow of the count
        {"-5", 65535, false},
        {"-0", 65535, true},
        {"", 65535, true}, // no digits: 0, as the conversion reads it
        {"abc", 65535, true},
        {"12x99999", 65535, true}, // the digits up to the first other character
        {"6553 6", 65535, true},
        {"7", 5, false},
        {"5", 5, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rec_number_fits(c.text, c.max), c.fits) << '"' << c.text << "\" " << c.max;
        // What fits is what the conversion keeps whole.
        if (c.fits && c.max == 65535) {
            // strtoul does not cut to 16 bits, so the two agree just where nothing was lost. For
            // 70000 they would differ, 4464 against 70000, which is why the texts that do not fit
            // are left out.
            EXPECT_EQ(rec_parse_number(c.text), std::strtoul(c.text, nullptr, 10)) << c.text;
        }
    }
}

TEST_F(RecordTest, NumbersFormatAtEveryDigitCount)
{
    const struct {
        std::uint16_t value;
        const char* text; // rec_format_number
        const char* padded; // the WorkRecord's text
    } cases[] = {
        {0, "0", "0    "},
        {1, "1", "1    "},
        {9, "9", "9    "},
        {10, "10", "10   "},
        {99, "99", "99   "},
        {100, "100", "100  "},
        {999, "999", "999  "},
        {1000, "1000", "1000 "},
        {9999, "9999", "9999 "},
        {10000, "10000", "10000"},
        {10203, "10203", "10203"},
        {65534, "65534", "65534"},
        {65535, "65535", "65535"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(rec_format_number(c.value), c.text) << c.value;
        // Each number gets a value of its own around the case's: plus i for odd i, minus i for
        // even i. The cast wraps, so with value 0 number 2 holds 65534. Texts that shared a buffer
        // or an index would show as equal neighbours.
        for (int i = 0; i < REC_NUMBER_FIELDS; ++i)
            user_rec.set_number(i, static_cast<std::uint16_t>(c.value + i * (i % 2 ? 1 : -1)));
        // This has to follow the loop, which gave number 4 the value less 4.
        user_rec.set_number(FLD_SEC_LEVEL - FLD_CREDIT, c.value);
        rec_unpack();
        EXPECT_STREQ(work_rec.numbers[FLD_SEC_LEVEL - FLD_CREDIT], c.padded) << c.value;
        // Every number of the record has its own text, and each reads back
        // as the value stored.
        for (int i = 0; i < REC_NUMBER_FIELDS; ++i)
            EXPECT_EQ(rec_parse_number(work_rec.numbers[i]), user_rec.number(i))
                << c.value << " number " << i;
    }
}

TEST_F(RecordTest, AShortTextEndsAtItsLengthWhateverFollowsInTheField)
{
    for (std::size_t i = 0; i < USER_RECORD_SIZE; ++i)
        user_rec.bytes[i] = 'z';
    // None is above 5, the smallest capacity of a text field, so nothing is cut here and the
    // length byte alone decides.
    const std::uint8_t lengths[] = {0, 1, 3};
    for (std::uint8_t len : lengths) {
        // text(f) begins at the length byte, so index 0 sets the length and leaves the characters
        // alone.
        for (int f = 0; f < REC_TEXT_FIELDS; ++f)
            user_rec.text(f)[0] = len;
        rec_unpack();
        for (int f = 0; f < REC_TEXT_FIELDS; ++f)
            EXPECT_EQ(std::string(rec_field_text(f)), std::string(len, 'z')) << FieldLabels[f];
        // Packed again, the bytes past the length stay as they were.
        const UserRecord before = user_rec;
        // The whole record is compared, so the other fields must come back too: each number is
        // 0x7A7A, goes out as "31354" and is read back as the same two bytes.
        rec_pack();
        EXPECT_EQ(std::memcmp(user_rec.bytes, before.bytes, USER_RECORD_SIZE), 0) << int{len};
    }
}

TEST_F(RecordTest, FlagBytesConvertBitZeroFirst)
{
    EXPECT_STREQ(rec_flags_to_text(0x81), "10000001");
    EXPECT_STREQ(rec_flags_to_text(0x00), "00000000");
    EXPECT_STREQ(rec_flags_to_text(0xFF), "11111111");
    struct Case {
        const char* text;
        std::uint8_t byte;
    };
    // Just the character 1 sets a bit: in "2101xxxx" places 1 and 3 do, giving 0x02 + 0x08 = 0x0A.
    // Missing places count as clear, and what follows the eighth is ignored.
    const Case cases[] = {
        {"01000000", 0x02},
        {"10000001", 0x81},
        {"", 0x00},
        {"1", 0x01},
        {"11111111", 0xFF},
        {"2101xxxx", 0x0A},
        {"1111111111", 0xFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rec_text_to_flags(c.text), c.byte) << '"' << c.text << '"';
}

TEST_F(RecordTest, AnEmptyPlaceInAFlagTextClearsOnlyItsOwnFlag)
{
    std::strcpy(work_rec.flags[1], "11111111");
    // As a C string the group now ends after two characters, yet the five flags behind the gap
    // must still be packed. Only bit 2 goes: 0xFF - 0x04 = 0xFB.
    work_rec.flags[1][2] = '\0';
    rec_pack();
    EXPECT_EQ(user_rec.flags()[1], 0xFB);
}

TEST_F(RecordTest, YesNoBitsAreSetOnlyByCapitalY)
{
    struct Case {
        const char* text;
        bool set;
    };
    const Case cases[] = {{"Y", true}, {"N", false}, {"y", false}, {"", false}, {"Yes", true}, {"n", false}};
    for (const Case& c : cases) {
        // The byte starts as the opposite of the expected answer, so a pack that left the bit
        // alone would fail in either direction.
        user_rec.attr() = c.set ? 0x00 : 0xFF;
        // Only the first character is copied, as the field holds a single letter; "Yes" therefore
        // arrives as "Y" and sets the bit.
        std::strcpy(
            work_rec.yesno[FLD_NO_KILL - FLD_DELETED], c.text[0] ? std::string(c.text, 1).c_str() : "");
        // The other six fields get the opposite answer, so that a bit taken from the wrong field
        // is noticed.
        for (int i = 0; i < REC_YESNO_FIELDS; ++i)
            if (i != FLD_NO_KILL - FLD_DELETED)
                std::strcpy(work_rec.yesno[i], c.set ? "N" : "Y");
        rec_pack();
        EXPECT_EQ((user_rec.attr() & ATTR_NO_KILL) != 0, c.set) << '"' << c.text << '"';
        // Bit 7 is not the program's: it keeps what the buffer held.
        EXPECT_EQ(user_rec.attr() & 0x80, c.set ? 0x00 : 0x80) << '"' << c.text << '"';
    }
    user_rec.attr() = 0x80;
    // This changes user_rec directly, without work_rec or a pack, and must leave bit 7 set both
    // times.
    rec_set_attr_bit(ATTR_DELETED, "Y");
    EXPECT_EQ(user_rec.attr(), 0x81);
    rec_set_attr_bit(ATTR_DELETED, "N");
    EXPECT_EQ(user_rec.attr(), 0x80);
}

TEST_F(RecordTest, AnAllZeroWorkRecordPacksToAnEmptyUser)
{
    // The pack starts from a full record, so each zero found below was written by it and is not
    // left over from SetUp.
    user_rec = fixture_record();
    std::memset(&work_rec, 0, sizeof work_rec);
    rec_pack();
    for (int f = 0; f < REC_TEXT_FIELDS; ++f)
        EXPECT_EQ(user_rec.text(f)[0], 0) << FieldLabels[f];
    EXPECT_EQ(user_rec.attr(), 0x80) << "only bit 7 is left";
    for (int g = 0; g < REC_FLAG_BYTES; ++g)
        EXPECT_EQ(user_rec.flags()[g], 0);
    for (int i = 0; i < REC_NUMBER_FIELDS; ++i)
        EXPECT_EQ(user_rec.number(i), 0);
    // The reserved bytes have no counterpart in work_rec, so even an empty user keeps them.
    for (std::size_t i = 0; i < UR_RESERVED_SIZE; ++i)
        EXPECT_EQ(user_rec.bytes[UR_RESERVED + i], 0xA1 + i);
}

// ---------------------------------------------------------------------------
// The field table

TEST(FieldTableTest, EveryFieldHasTheLabelPlaceTypeWidthAndOptionsOfTheDocumentedTable)
{
    // One counter for each field type, with the type itself as the index; the FT_ values therefore
    // have to run from 0 to 4.
    int counts[5] = {};
    for (int f = 0; f < REC_FIELDS; ++f) {
        const FieldDef& d = FieldTable[static_cast<std::size_t>(f)];
        // The expected values come from the tests' own layout table, so a change to FieldTable has
        // to be made there as well.
        const LayoutField& want = layout_field(f);
        ++counts[d.type];
        EXPECT_STREQ(FieldLabels[static_cast<std::size_t>(f)], want.label) << f;
        EXPECT_EQ(d.type, want.type) << want.label;
        EXPECT_EQ(d.width, want.width) << want.label;
        EXPECT_EQ(d.row, want.row) << want.label;
        EXPECT_EQ(d.label_col, want.label_col) << want.label;
        EXPECT_EQ(d.value_col, want.value_col) << want.label;
        EXPECT_EQ(d.options, want.options) << want.label;
        // The labels on the left end in column 21, those on the right in 61.
        if (d.label_col != NO_LABEL) {
            // Label column plus length is the column just after the label, hence 22 and 62 for
            // labels that end in 21 and 61. The value column tells the sides apart: 25 is the left
            // one.
            EXPECT_EQ(d.label_col + static_cast<int>(std::strlen(FieldLabels[static_cast<std::size_t>(f)])),
                d.value_col == 25 ? 22 : 62)
                << want.label;
        }
    }
    // The five counts add up to 59 fields. A new field, or one that changes its type, has to be
    // reflected here.
    EXPECT_EQ(counts[FT_TEXT], 6);
    EXPECT_EQ(counts[FT_DATE], 1);
    EXPECT_EQ(counts[FT_YESNO], 7);
    EXPECT_EQ(counts[FT_FLAG], 32);
    EXPECT_EQ(counts[FT_NUMBER], 13);
    EXPECT_EQ(FieldTable[FLD_TIME_LAST_ON].type, FT_TEXT);
    EXPECT_EQ(FieldTable[FLD_DATE_LAST_ON].type, FT_DATE);
    // The mask has one character for each place of the field, so it must grow or shrink with the
    // width.
    EXPECT_STREQ(FieldTable[FLD_NAME].mask, std::string(35, '*').c_str());
    EXPECT_STREQ(FieldTable[FLD_HOME_PHONE].mask, FieldTable[FLD_DATA_PHONE].mask);
    // Any two-digit year: the comparisons read it in their century window.
    EXPECT_STREQ(FieldTable[FLD_DATE_LAST_ON].mask, "<01>#</-><0123>#</->##");
    EXPECT_STREQ(FieldTable[FLD_SCRN_LEN].mask, "%%%%%");
}

TEST(FieldTableTest, EveryFieldHasItsTextAndItsWidth)
{
    // These tests run without the RecordTest fixture, so they have to clear the global themselves.
    std::memset(&work_rec, 0, sizeof work_rec);
    // EXPECT_EQ on two char pointers compares the addresses, not the texts: rec_field_text must
    // lead into work_rec itself, so that what is written through it reaches the record.
    EXPECT_EQ(rec_field_text(FLD_NAME), work_rec.name);
    EXPECT_EQ(rec_field_text(FLD_DATE_LAST_ON), work_rec.date_last_on);
    EXPECT_EQ(rec_field_text(FLD_NO_KILL), work_rec.yesno[4]);
    // A flag's text is one place inside its group's text of eight. It has no terminator of its
    // own: read as a string it runs on to the group's end, so a caller must take a single
    // character.
    EXPECT_EQ(rec_field_text(FLD_FLAG_A1 + 2), &work_rec.flags[0][2]);
    EXPECT_EQ(rec_field_text(FLD_FLAG_D8), &work_rec.flags[3][7]);
    EXPECT_EQ(rec_field_text(FLD_SEC_LEVEL), work_rec.numbers[4]);
    // Field numbers outside 0 to REC_FIELDS - 1 give a null pointer, which a caller has to check
    // before reading.
    EXPECT_EQ(rec_field_text(-1), nullptr);
    EXPECT_EQ(rec_field_text(REC_FIELDS), nullptr);
    EXPECT_EQ(rec_flag_group_text(2), work_rec.flags[2]);
    const std::vector<std::pair<int, int>> widths = {
        {FLD_NAME, 35},
        {FLD_CITY_STATE, 25},
        {FLD_PASSWORD, 15},
        {FLD_DATA_PHONE, 12},
        {FLD_TIME_LAST_ON, 5},
        {FLD_DATE_LAST_ON, 8},
        {FLD_DELETED, 1},
        {FLD_FLAG_B1, 1},
        {FLD_CREDIT, 5},
    };
    for (auto [field, width] : widths)
        EXPECT_EQ(rec_field_capacity(field), width) << FieldLabels[field];
    EXPECT_EQ(rec_yesno_mask(FLD_DELETED), ATTR_DELETED);
    EXPECT_EQ(rec_yesno_mask(FLD_FULL_SCRN_EDIT), ATTR_FULL_SCRN_EDIT);
    // A field that is not yes/no has no attribute bit, and 0 says so.
    EXPECT_EQ(rec_yesno_mask(FLD_FLAG_A1), 0);
}

TEST(FieldTableTest, SettingAFlagChangesOnlyThatFlag)
{
    std::memset(&work_rec, 0, sizeof work_rec);
    std::strcpy(work_rec.flags[0], "11111111");
    // An empty value is stored as 0 and not as a terminator, which would cut the group's text
    // short for whoever reads it as a string.
    rec_set_field(FLD_FLAG_A1 + 2, "");
    EXPECT_STREQ(work_rec.flags[0], "11011111");
    rec_set_field(FLD_FLAG_A1 + 2, "1");
    EXPECT_STREQ(work_rec.flags[0], "11111111");
    rec_set_field(FLD_FLAG_A1 + 7, "0");
    EXPECT_STREQ(work_rec.flags[0], "11111110");
    // rec_set_field cuts a value to the field's width: 50 characters become 35, and "Yes" below
    // becomes "Y".
    rec_set_field(FLD_NAME, std::string(50, 'n').c_str());
    EXPECT_EQ(std::strlen(work_rec.name), 35u);
    rec_set_field(FLD_DELETED, "Yes");
    EXPECT_STREQ(work_rec.yesno[0], "Y");
    // Five digits fit the text, so the value is kept as typed; it wraps to 4464 when it is packed.
    rec_set_field(FLD_CREDIT, "70000");
    rec_pack();
    EXPECT_EQ(user_rec.number(0), 4464);
    // The group's text is "11111110" by now. Its last place is bit 7, so the byte is 0xFF - 0x80 =
    // 0x7F.
    EXPECT_EQ(user_rec.flags()[0], 0x7F);
}

// ---------------------------------------------------------------------------
// Comparisons

struct StoredText {
    // One length byte and room for 36 characters, enough for the longest text field, which takes
    // 35.
    std::uint8_t bytes[37] = {};
    explicit StoredText(const char* text) { put_text(bytes, 0, text); }
};

// A stored text, the value it is compared with, whether as a contains test,
// and the answer.
struct CompareCase {
    const char* stored;
    const char* value;
    bool contains;
    // 0 means equal, and -1 or 1 that the stored text comes before or after the value. A contains
    // test answers -2 when the value was found and 2 when it was not, so the two kinds of answer
    // cannot be confused.
    int result;
};

using CompareFn = std::int16_t (*)(const std::uint8_t*, std::size_t, const char*, bool);

// The array is taken by reference so that N is deduced from it and a new case needs no count. The
// capacity is passed on as the limit for the length byte.
template <std::size_t N>
void expect_compares(CompareFn compare, std::size_t capacity, const CompareCase (&cases)[N])
{
    for (const CompareCase& c : cases) {
        StoredText s(c.stored);
        EXPECT_EQ(compare(s.bytes, capacity, c.value, c.contains), c.result)
            << '"' << c.stored << "\" \"" << c.value << "\" " << c.contains;
    }
}

TEST(RecordCompareTest, TextsCompareTrimmedAndWithoutCase)
{
    // An empty value is contained in any text that has a character left after trimming, but not in
    // an empty one, hence -2 for "Ann" and 2 for "   ". "z" before "\x80" needs unsigned
    // characters: as signed ones 0x80 would be negative and sort first.
    const CompareCase cases[] = {
        {" John Smith ", "JOHN SMITH", false, 0},
        {" John Smith ", "ohn s", true, -2},
        {" John Smith ", "SMITH", true, -2},
        {" John Smith ", "xyz", true, 2},
        {"Adam", "Bob", false, -1},
        {"bob", "ADAM", false, 1},
        {"Bob", "Bobby", false, -1},
        {"Bobby", "Bob", false, 1},
        {"", "", false, 0},
        {"", "", true, 2},
        {"   ", "", true, 2},
        {"Ann", "", true, -2},
        {"Ann", "", false, 1},
        {"\x82t\xE9", "\x82T\xE9", false, 0},
        {"z", "\x80", false, -1},
        // The accented letters fold by their code page pairs, in an equality
        // as in the contains test: M\x81ller is M\x9ALLER either way.
        {"M\x81ller", "M\x9ALLER", false, 0},
        {"M\x81ller", "\x9Al", true, -2},
        {"\x82mile", "\x90MILE", false, 0},
    };
    expect_compares(rec_compare_text, 35, cases);
}

TEST(RecordCompareTest, DatesCompareYearFirstWhenBothAreWhole)
{
    // Year, month and day are compared in that order, so 12-31-89 comes before 01-01-90 although
    // its text sorts after it. This needs a value of 8 characters and a stored date with - or / as
    // separators; otherwise the value is searched for in the text, and the answer is 2 or -2.
    const CompareCase cases[] = {
        {"12-31-89", "01-01-90", false, -1},
        {"01-01-90", "12-31-89", false, 1},
        {"12-31-89", "12/31/89", false, 0},
        {"12/31/89", "12-31-89", false, 0},
        {"06-15-92", "06x14x92", false, 1}, // the value's separators play no part
        {"12-31-89", "1-01-90", false, 2}, // 7 characters: a contains test
        {"12-31-89", "2-31-89", false, -2},
        {"12-31-89", "31", true, -2},
        {"12-31-89", "01-01-90", true, 2}, // asked for contains
        {"123189", "12-31-89", false, 2}, // no separators in the stored date
        {"12-31-", "12-31-89", false, 2}, // no year to compare
        {"12.31.89", "12-31-89", false, 2},
    };
    expect_compares(rec_compare_date, 8, cases);
}

// Two-digit years are read in the window 1980 to 2079: 80 to 99 are the
// 1980s and 1990s, 00 to 79 the years 2000 to 2079. The stored text stays as
// typed; only the order changes.
TEST(RecordCompareTest, DatesReadTwoDigitYearsFrom1980To2079)
{
    // The year 05 counts as 105 and 99 as 99, which puts 2005 after 1999; 79 becomes 179, the
    // highest, and 80 the lowest. The window touches the ordering alone: "2005" is not found in
    // "01-01-05", as the century is not in the text.
    const CompareCase cases[] = {
        {"12-31-89", "01-01-90", false, -1}, // within the 1900s, as always
        {"01-01-05", "12-31-99", false, 1}, // 2005 after 1999
        {"12-31-99", "01-01-05", false, -1}, {"12-31-99", "01-01-00", false, -1}, // the turn of the century
        {"01/01/00", "12-31-99", false, 1},
        {"12-31-79", "01-01-80", false, 1}, // 2079, the window's last year
        {"01-01-80", "12-31-79", false, -1}, // 1980, its first
        {"01-01-00", "12-31-79", false, -1}, {"12-25-26", "12/25/26", false, 0},
        {"12-25-26", "12-24-26", false, 1}, {"02-01-26", "12-31-25", false, 1},
        {"06-15-26", "06-15-89", false, 1},
        // A year that is not two digits keeps its place among the 1900s.
        {"12-31-x5", "01-01-05", false, -1}, {"12-31-x5", "01-01-80", false, 1},
        // The contains test reads the text as it stands.
        {"01-01-05", "-05", true, -2}, {"01-01-05", "2005", true, 2},
        {"01-01-05", "1-1-05", false, 2}, // 7 characters: a contains test
    };
    expect_compares(rec_compare_date, 8, cases);
}

TEST(RecordCompareTest, YesNoFlagsAndNumbers)
{
    struct YesNo {
        std::uint8_t attr;
        const char* value;
        int result;
    };
    // There is no order here: 0 means that the value is exactly the letter the bit stands for, and
    // anything else gives -1. So "y" and "n" match neither state. 0xEF has just the tested bit
    // clear, which shows that the others are masked out.
    const YesNo yesno[] = {
        {ATTR_NO_KILL, "Y", 0},
        {ATTR_NO_KILL, "N", -1},
        {ATTR_NO_KILL, "y", -1},
        {0x00, "N", 0},
        {0x00, "Y", -1},
        {0x00, "n", -1},
        {0xFF, "", -1},
        {0xEF, "N", 0},
    };
    for (const YesNo& c : yesno)
        EXPECT_EQ(rec_compare_yesno(c.attr, ATTR_NO_KILL, c.value), c.result) << int(c.attr) << c.value;

    struct Flag {
        int field;
        const char* value;
        int result;
    };
    // The field number is turned into a byte and a bit counted from FLD_FLAG_A1, eight to a byte:
    // FLD_FLAG_B1 + 1 is bit 1 of byte 1, set in 0x02. As with yes/no, a mismatch is -1 whichever
    // side is set.
    const Flag flag_cases[] = {
        {FLD_FLAG_A1, "1", 0},
        {FLD_FLAG_A1 + 1, "0", 0},
        {FLD_FLAG_A1 + 1, "1", -1},
        {FLD_FLAG_A1 + 7, "1", 0},
        {FLD_FLAG_B1 + 1, "1", 0},
        {FLD_FLAG_C1 + 4, "0", 0},
        {FLD_FLAG_D8, "1", 0},
        {FLD_FLAG_D8, "0", -1},
        {FLD_FLAG_A1, "", -1},
        {FLD_FLAG_A1, "Y", -1},
    };
    for (const Flag& c : flag_cases)
        EXPECT_EQ(rec_compare_flag(kFixtureFlags, c.field, c.value), c.result)
            << FieldLabels[c.field] << c.value;

    EXPECT_EQ(rec_compare_number(1, 2), -1);
    EXPECT_EQ(rec_compare_number(2, 2), 0);
    // A difference kept in 16 signed bits would turn 65535 - 0 into -1, the wrong way round.
    EXPECT_EQ(rec_compare_number(65535, 0), 1);
    EXPECT_EQ(rec_compare_number(0, 65535), -1);
}

} // namespace

namespace {

// rec_compare_text as it was first written: the stored text copied out,
// terminated, trimmed at both ends, then searched for the value or compared
// with it character by character.
std::int16_t plain_compare_text(
    const std::uint8_t* stored, std::size_t capacity, const char* value, bool contains)
{
    char copy[REC_SCRATCH_SIZE];
    // The length byte comes from the file and may be too large, so it is limited before the copy.
    // The capacity itself must be below REC_SCRATCH_SIZE to leave room for the terminator.
    std::size_t len = stored[0] > capacity ? capacity : stored[0];
    std::memcpy(copy, stored + 1, len);
    copy[len] = '\0';
    // The trimming works on a C string, so a zero byte inside the stored text ends it there, and
    // blanks just before that byte are trimmed as trailing ones.
    txt_trim_left(copy);
    txt_trim_right(copy);
    if (contains) {
        const std::size_t n = std::strlen(value);
        // An empty copy offers no starting place, so even an empty value gives 2. With a character
        // present, an empty value has n = 0 and matches at once with -2.
        for (const char* t = copy; *t; ++t) {
            std::size_t i = 0;
            while (i < n && t[i] && txt_letter_upper(t[i]) == txt_letter_upper(value[i]))
                ++i;
            if (i == n)
                return -2;
        }
        return 2;
    }
    // Both texts advance together. The terminator takes part as 0, the lowest value, so "Bob"
    // sorts before "Bobby"; when both end at the same place, ca is 0 and the answer is 0.
    for (const char* a = copy;; ++a, ++value) {
        // Without the unsigned cast, accented letters from 0x80 up could be negative where char is
        // signed, and would sort before A.
        const auto ca = static_cast<unsigned char>(txt_letter_upper(*a));
        const auto cb = static_cast<unsigned char>(txt_letter_upper(*value));
        if (ca != cb || ca == 0)
            return static_cast<std::int16_t>(ca < cb ? -1 : ca > cb ? 1 : 0);
    }
}

} // namespace

// The comparison reads the stored text in place; it must answer as the copy
// did for any length byte (above the capacity too), any blanks at either end
// and terminators inside the text.
TEST(RecordCompareTest, TextsCompareInPlaceAsTheTrimmedCopyDid)
{
    // So few characters make matches frequent. They include letters in both cases, three kinds of
    // blank and \x81 with \x9a, which fold to the same letter.
    static constexpr char alphabet[] = "aAbB \t\r\x81\x9a\xe1";
    // The fixed seed makes the generator give the same sequence on each run, so a failure can be
    // repeated.
    std::mt19937 random(7331);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof alphabet) - 1); // the last is '\0'
    // 40 is above both capacities used below, so lengths that have to be limited come up in each
    // kind of round.
    std::uniform_int_distribution<int> length_byte(0, 40);
    std::uniform_int_distribution<int> value_length(0, 5);
    for (int round = 0; round < 200000; ++round) {
        std::uint8_t stored[1 + 35];
        const std::size_t capacity = round % 2 ? 35 : 12;
        stored[0] = static_cast<std::uint8_t>(length_byte(random));
        // With a capacity of 12 the rest of the array is left unset, so the comparison must not
        // let anything past the capacity affect its answer.
        for (std::size_t i = 1; i <= capacity; ++i)
            stored[i] = static_cast<std::uint8_t>(alphabet[pick(random)]);
        std::string value(static_cast<std::size_t>(value_length(random)), ' ');
        // The modulo turns the terminator's index into 0, the letter a. A zero inside the value
        // would end it early, as it is passed on as a C string.
        for (char& c : value)
            c = alphabet[pick(random) % (sizeof alphabet - 1)];
        // Both modes run on the same data, and ASSERT stops at the first difference, so a fault
        // does not print up to 400000 messages.
        for (const bool contains : {false, true})
            ASSERT_EQ(rec_compare_text(stored, capacity, value.c_str(), contains),
                plain_compare_text(stored, capacity, value.c_str(), contains))
                << "length " << int{stored[0]} << " text '"
                << std::string(reinterpret_cast<const char*>(stored + 1), capacity) << "' value '" << value
                << "' contains " << contains;
    }
}
