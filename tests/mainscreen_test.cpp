// The main screen over the headless host: the layout cell by cell, the
// labels and values of every field, the status items and when they are
// drawn, the masked password, dialog shadows, and bytes of a record that
// must reach the screen as cells, never as terminal control.
#include "app/app.h"
#include "app/group/criteria.h"
#include "app/mainscreen.h"
#include "app/navigate.h"
#include "app/recshow.h"
#include "app/settings/config.h"
#include "core/record.h"
#include "core/userfile.h"
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "tests/scenario.h"
#include "tests/testlayout.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The default colour set.
constexpr Attr MAIN = 0x19;
// Labels are expected in TEXT1 and values in TEXT2. MAIN, TEXT1, TEXT2 and STATUS share the high
// digit 1, the background, and differ only in the low digit, the foreground.
constexpr Attr TEXT1 = 0x1D;
constexpr Attr TEXT2 = 0x1E;
constexpr Attr STATUS = 0x1B;
constexpr Attr MENU_TEXT = 0x4D;
constexpr Attr MENU_INFO = 0x4C;
constexpr Attr SHADOW = 0x08;

// The low byte of a cell is its character. Returning it unsigned lets a box character such as 0xD5
// compare as 213, where a plain char could be negative.
std::uint8_t ch(int row, int col) { return static_cast<std::uint8_t>(headless_cell(row, col) & 0xFF); }

// Every cell of a stretch of a row has this attribute.
::testing::AssertionResult attrs_are(int row, int col, int len, Attr a)
{
    // A length of 0 runs no step and succeeds, which EveryValueStandsInPlace relies on for a value
    // that fills its whole area.
    for (int c = col; c < col + len; ++c)
        if (headless_attr(row, c) != a)
            return ::testing::AssertionFailure() << "(" << row << ", " << c << ") has attribute "
                                                 << int(headless_attr(row, c)) << ", not " << int(a);
    return ::testing::AssertionSuccess();
}

std::string padded(std::string s, std::size_t width)
{
    // resize cuts as well as pads: "abc" at width 5 becomes "abc" and two blanks, while a text
    // longer than the width loses its end.
    s.resize(width, ' ');
    return s;
}

// A user whose every field differs from the generated ones and whose values
// fill their areas in different ways.
UserRecord sample_user()
{
    UserRecord r = scenario_user(7);
    scenario_set_text(r, FLD_NAME, "Ada Lovelace");
    scenario_set_text(r, FLD_CITY_STATE, "London, Uk");
    scenario_set_text(r, FLD_PASSWORD, "Engine");
    scenario_set_text(r, FLD_DATA_PHONE, "212-555-0101");
    scenario_set_text(r, FLD_HOME_PHONE, "None");
    scenario_set_text(r, FLD_TIME_LAST_ON, "23:05");
    scenario_set_text(r, FLD_DATE_LAST_ON, "12/10/93");
    // These three bits are the three Y in the string "NYNNYNY" of EveryValueStandsInPlace, so a
    // change here needs the same change there.
    r.attr() = ATTR_SCRN_CLR_CODES | ATTR_NO_KILL | ATTR_FULL_SCRN_EDIT;
    r.flags()[0] = 0x01; // bit 0: the first digit
    // Only the highest bit is set here, as only the lowest is in the byte before. These two catch
    // a reversed bit order; 0xFF and 0x5A read the same from either end and could not.
    r.flags()[1] = 0x80;
    r.flags()[2] = 0xFF;
    r.flags()[3] = 0x5A;
    // The values run from one digit to five and include both ends of the 16-bit range, 0 and
    // 65535. Index 4 holds 4444, which AnotherRecordReplacesEveryValue later overwrites with a
    // single digit.
    const std::uint16_t numbers[REC_NUMBER_FIELDS]
        = {0, 1, 22, 333, 4444, 55555, 65535, 7, 80, 900, 1000, 12, 25};
    for (int i = 0; i < REC_NUMBER_FIELDS; ++i)
        r.set_number(i, numbers[i]);
    return r;
}

using MainScreenTest = Scenario;

// ---------------------------------------------------------------------------
// Layout

TEST_F(MainScreenTest, TheFrameIsAsTabled)
{
    // The user file has to exist before start(), because start() already shows the first record:
    // the value tests read it without moving first.
    make_bbs(3);
    start();

    // Row 0: blanks with the title centred, in Menu Text.
    EXPECT_EQ(headless_row(0), std::string(36, ' ') + "ZOLT 1.22" + std::string(35, ' '));
    // headless_row gives characters without colours, so the attribute needs its own check. The
    // nine characters of the title leave 71 blanks, and the odd one goes to the left: 36 + 9 + 35
    // = 80.
    EXPECT_TRUE(attrs_are(0, 0, 80, MENU_TEXT));

    // The box of style 3 over rows 1 to 22.
    EXPECT_EQ(ch(1, 0), 0xD5);
    EXPECT_EQ(ch(1, 79), 0xB8);
    EXPECT_EQ(ch(22, 0), 0xD4);
    EXPECT_EQ(ch(22, 79), 0xBE);
    // Rows 2 to 21 are those between the corner rows, so each must have a side character at both
    // ends.
    for (int r = 2; r <= 21; ++r) {
        EXPECT_EQ(ch(r, 0), 0xB3) << r;
        EXPECT_EQ(ch(r, 79), 0xB3) << r;
        EXPECT_EQ(headless_attr(r, 0), MAIN);
    }
    // These columns stand clear of the status items and mostly right beside them: 2 and 10 enclose
    // the record number at 3 to 9, 13 and 17 the Eof/Bof area at 14 to 16, 59 and 66 the Filter
    // area, 69 and 76 the clock. An item written one cell too wide would break the line here.
    for (int c : {1, 2, 10, 13, 17, 40, 59, 66, 69, 76, 78}) {
        EXPECT_EQ(ch(1, c), 0xCD) << c;
        EXPECT_EQ(headless_attr(1, c), MAIN) << c;
    }
    EXPECT_EQ(ch(22, 1), 0xCD);
    EXPECT_EQ(ch(22, 40), 0xCD);
    EXPECT_EQ(ch(22, 78), 0xCD);

    // The shade inside, where no label or value stands.
    for (int c = 1; c <= 78; ++c) {
        // Rows 2 and 21 are the first and last inside the box and hold neither label nor value, so
        // their shade must be unbroken from column 1 to 78.
        EXPECT_EQ(ch(2, c), 0xB0) << c;
        EXPECT_EQ(ch(21, c), 0xB0) << c;
    }
    EXPECT_TRUE(attrs_are(2, 1, 78, MAIN));
    EXPECT_EQ(ch(3, 1), 0xB0);
    EXPECT_EQ(ch(3, 24), 0xB0);

    // The record number between brackets.
    EXPECT_EQ(headless_text(1, 3, 7), "[00000]");
    // The brackets at columns 3 and 9 keep the box colour; only the five digits between them take
    // the status colour.
    EXPECT_EQ(headless_attr(1, 3), MAIN);
    EXPECT_EQ(headless_attr(1, 9), MAIN);
    EXPECT_TRUE(attrs_are(1, 4, 5, STATUS));

    // The bottom line.
    EXPECT_EQ(headless_text(22, 4, 6), "Free: ");
    EXPECT_TRUE(attrs_are(22, 4, 6, STATUS));
    // Only the colour of the number is checked, since its value depends on the heap.
    // FreeMemoryFallsAsTheProgramHoldsMore compares the digits.
    EXPECT_TRUE(attrs_are(22, 10, 5, STATUS));
    EXPECT_EQ(headless_text(22, 66, 9), "[F1]=Help");
    EXPECT_TRUE(attrs_are(22, 66, 9, STATUS));

    // The two menu rows, before the menu runs.
    EXPECT_EQ(headless_row(23), std::string(80, ' '));
    EXPECT_TRUE(attrs_are(23, 0, 80, MENU_TEXT));
    EXPECT_EQ(headless_row(24), std::string(80, ' '));
    EXPECT_TRUE(attrs_are(24, 0, 80, MENU_INFO));
}

TEST_F(MainScreenTest, EveryLabelStandsInPlace)
{
    make_bbs(1);
    start();
    int labels = 0;
    for (int i = 0; i < REC_FIELDS; ++i) {
        const LayoutField& f = layout_field(i);
        if (f.label_col == NO_LABEL)
            continue;
        // The count guards the skip above: a field wrongly marked NO_LABEL would otherwise drop
        // out of the loop unnoticed.
        ++labels;
        const int len = static_cast<int>(std::strlen(f.label));
        EXPECT_EQ(headless_text(f.row, f.label_col, len), f.label) << i;
        EXPECT_TRUE(attrs_are(f.row, f.label_col, len, TEXT1)) << f.label;
    }
    EXPECT_EQ(labels, REC_FIELDS - 32) << "the 32 flags have no label of their own";
    // The flags share one heading: the digit for bit n stands at column 53 + n, and the four rows
    // below it are named once each at column 46.
    EXPECT_EQ(headless_text(15, 54, 8), "12345678");
    EXPECT_TRUE(attrs_are(15, 54, 8, TEXT1));
    const char* rows[] = {"Flag A", "Flag B", "Flag C", "Flag D"};
    for (int g = 0; g < 4; ++g) {
        EXPECT_EQ(headless_text(16 + g, 46, 6), rows[g]);
        EXPECT_TRUE(attrs_are(16 + g, 46, 6, TEXT1));
    }
}

TEST_F(MainScreenTest, EveryValueStandsInPlace)
{
    // The record is kept so that the flag and number expectations below can be worked out from the
    // same values that went into the file.
    const UserRecord u = sample_user();
    make_bbs({u});
    start();

    // Name, CityState and the password are filled to their widths in the
    // value colour; the other values are written as they are, and the rest
    // of their areas stays blank in Main Window.
    struct Expect {
        // The length of text marks where the value colour ends. A name is padded to 35 and is all
        // TEXT2, while "None" is 4 long, so whatever remains of its area must be blank in MAIN.
        int field;
        std::string text;
    };
    std::vector<Expect> expect = {
        {FLD_NAME, padded("Ada Lovelace", 35)},
        {FLD_CITY_STATE, padded("London, Uk", 25)},
        {FLD_PASSWORD, padded("******", 15)},
        {FLD_DATA_PHONE, "212-555-0101"},
        {FLD_HOME_PHONE, "None"},
        {FLD_TIME_LAST_ON, "23:05"},
        {FLD_DATE_LAST_ON, "12/10/93"},
    };
    const char* yesno = "NYNNYNY"; // Deleted to FullScrnEdit from the attribute byte
    for (int i = 0; i < REC_YESNO_FIELDS; ++i)
        expect.push_back({FLD_DELETED + i, std::string(1, yesno[i])});
    for (int flag = 0; flag < 32; ++flag) {
        // flag / 8 picks the byte and flag % 8 the bit, lowest first. Flag 15 is bit 7 of byte 1,
        // which holds 0x80, so the last digit of the second row is "1".
        const bool set = (u.flags()[flag / 8] >> (flag % 8)) & 1;
        expect.push_back({FLD_FLAG_A1 + flag, set ? "1" : "0"});
    }
    // Numbers stand at the left of five cells and their padding is in the value colour too: 22 is
    // expected as "22" and three blanks.
    for (int i = 0; i < REC_NUMBER_FIELDS; ++i)
        expect.push_back({FLD_CREDIT + i, padded(std::to_string(u.number(i)), 5)});
    // A field missing from the list would go unchecked, so the test stops here unless there are as
    // many expectations as fields.
    ASSERT_EQ(expect.size(), static_cast<std::size_t>(REC_FIELDS));

    for (const Expect& e : expect) {
        const LayoutField& f = layout_field(e.field);
        const int len = static_cast<int>(e.text.size());
        EXPECT_EQ(headless_text(f.row, f.value_col, len), e.text) << f.label;
        EXPECT_TRUE(attrs_are(f.row, f.value_col, len, TEXT2)) << f.label;
        // An expected text must not be wider than its area: a negative rest would turn into a huge
        // size_t in the string below. A rest of 0 is fine and compares two empty strings.
        const int rest = f.width - len;
        EXPECT_EQ(
            headless_text(f.row, f.value_col + len, rest), std::string(static_cast<std::size_t>(rest), ' '));
        EXPECT_TRUE(attrs_are(f.row, f.value_col + len, rest, MAIN)) << f.label;
    }
    // The flag rows read as the bits 1 to 8 under the digits.
    EXPECT_EQ(headless_text(16, 54, 8), "10000000");
    EXPECT_EQ(headless_text(17, 54, 8), "00000001");
    EXPECT_EQ(headless_text(18, 54, 8), "11111111");
    EXPECT_EQ(headless_text(19, 54, 8), "01011010");
}

TEST_F(MainScreenTest, AnotherRecordReplacesEveryValue)
{
    UserRecord longer = sample_user();
    // This name has 36 characters, one more than its area shows, so the last "I" must be missing
    // on the screen.
    scenario_set_text(longer, FLD_NAME, "Bartholomew Jedediah Worthington III");
    UserRecord shorter = sample_user();
    scenario_set_text(shorter, FLD_NAME, "Al");
    scenario_set_text(shorter, FLD_HOME_PHONE, "");
    // The same field holds 4444 in the first record, so digits left behind by it would show after
    // the 3.
    shorter.set_number(4, 3);
    make_bbs({longer, shorter});
    start();
    const LayoutField& name = layout_field(FLD_NAME);
    EXPECT_EQ(headless_text(name.row, name.value_col, 35), "Bartholomew Jedediah Worthington II");
    EXPECT_EQ(ch(name.row, name.value_col + 35), 0xB0) << "cut to 35";
    // The second record is drawn over the first. "Al" covers 2 of 35 cells, and the other 33 must
    // lose the long name.
    nav_next();
    EXPECT_EQ(headless_text(name.row, name.value_col, 35), padded("Al", 35));
    const LayoutField& home = layout_field(FLD_HOME_PHONE);
    EXPECT_EQ(headless_text(home.row, home.value_col, 12), std::string(12, ' '));
    EXPECT_TRUE(attrs_are(home.row, home.value_col, 12, MAIN))
        << "an empty value area is blank in Main Window";
    const LayoutField& sec = layout_field(FLD_CREDIT + 4);
    EXPECT_EQ(headless_text(sec.row, sec.value_col, 5), "3    ");
}

TEST_F(MainScreenTest, ALengthByteAboveTheCapacityShowsTheCapacity)
{
    UserRecord u = sample_user();
    // The pointer leads to the length byte, with the characters from index 1 on. It points into u,
    // not into the user file, so it still serves for the comparison after start().
    std::uint8_t* name = u.text(FLD_NAME);
    name[0] = 200;
    // The letters run from b at index 1 to z at 25 and then start again with a, so a text shown
    // one place off would not match.
    for (int i = 1; i <= 35; ++i)
        name[i] = static_cast<std::uint8_t>('a' + (i % 26));
    make_bbs({u});
    start();
    const LayoutField& f = layout_field(FLD_NAME);
    EXPECT_EQ(
        headless_text(f.row, f.value_col, 35), std::string(reinterpret_cast<const char*>(name + 1), 35));
    // A length of 200 taken at its word would write over this cell; it must still hold the shade
    // of the window.
    EXPECT_EQ(ch(f.row, f.value_col + 35), 0xB0);
}

TEST_F(MainScreenTest, AnEmptyUserFileShowsLabelsEofAndRecordZero)
{
    make_bbs(std::vector<UserRecord>{});
    start();
    app_status_refresh(); // what the first key wait does
    EXPECT_EQ(headless_text(1, 14, 3), "Eof");
    EXPECT_TRUE(attrs_are(1, 14, 3, STATUS));
    EXPECT_EQ(headless_text(1, 4, 5), "00000");
    EXPECT_EQ(headless_text(3, 18, 4), "Name");
    // No record was shown, so no value area was written: every one keeps
    // the shade the main window was opened with.
    for (int i = 0; i < REC_FIELDS; ++i) {
        const LayoutField& f = layout_field(i);
        for (int c = f.value_col; c < f.value_col + f.width; ++c) {
            EXPECT_EQ(ch(f.row, c), 0xB0) << f.label << " (" << f.row << ", " << c << ")";
            EXPECT_EQ(headless_attr(f.row, c), MAIN) << f.label << " (" << f.row << ", " << c << ")";
        }
    }
}

TEST_F(MainScreenTest, ClearingTheValuesBlanksEveryAreaInTheMainWindowColour)
{
    make_bbs({sample_user()});
    start();
    // The record shown by start() has already filled the areas. Clearing leaves them blank and
    // does not bring back the shade, unlike the empty file, where no area was ever written.
    rec_clear_values();
    for (int i = 0; i < REC_FIELDS; ++i) {
        const LayoutField& f = layout_field(i);
        EXPECT_EQ(
            headless_text(f.row, f.value_col, f.width), std::string(static_cast<std::size_t>(f.width), ' '));
        EXPECT_TRUE(attrs_are(f.row, f.value_col, f.width, MAIN));
    }
    EXPECT_EQ(headless_text(3, 18, 4), "Name") << "labels stay";
}

// ---------------------------------------------------------------------------
// Status items

TEST_F(MainScreenTest, TheRecordNumberHasFiveDigits)
{
    make_bbs(10);
    start();
    // The file holds 10 records, yet 12345 is accepted here because only the display of the
    // current number is under test. The 0 comes after 7 so that it has to be drawn as a change,
    // not just left over from the start.
    for (std::uint16_t n : {std::uint16_t{7}, std::uint16_t{0}, std::uint16_t{9}, std::uint16_t{12345}}) {
        user_set_current(n);
        app_status_refresh();
        char want[8];
        std::snprintf(want, sizeof want, "%05u", static_cast<unsigned>(n));
        EXPECT_EQ(headless_text(1, 3, 7), std::string("[") + want + "]");
    }
}

TEST_F(MainScreenTest, EofAndBofFollowTheFlags)
{
    make_bbs(3);
    start();
    // The order of the steps matters, since each one is drawn over what the last one left: {0, 0}
    // must wipe a word, and {0, 1} after {1, 1} must turn "Eof" into "Bof".
    struct Step {
        std::uint16_t eof, bof;
        const char* shown;
        Attr attr;
    };
    const Step steps[] = {
        {1, 0, "Eof", STATUS},
        {0, 0, "\xCD\xCD\xCD", MAIN},
        {0, 1, "Bof", STATUS},
        {1, 1, "Eof", STATUS}, // Eof wins
        {0, 1, "Bof", STATUS},
        {0, 0, "\xCD\xCD\xCD", MAIN},
    };
    for (const Step& s : steps) {
        // Both flags are set in each step, so none is carried over from the step before.
        user_set_eof(s.eof);
        user_set_bof(s.bof);
        app_status_refresh();
        EXPECT_EQ(headless_text(1, 14, 3), s.shown) << s.eof << s.bof;
        EXPECT_TRUE(attrs_are(1, 14, 3, s.attr));
    }
}

TEST_F(MainScreenTest, LastThenFirstPutsTheBoxLineBackInPlaceOfEof)
{
    make_bbs(3);
    start();
    nav_last();
    nav_next(); // no record after the last
    app_status_refresh();
    EXPECT_EQ(headless_text(1, 14, 3), "Eof");
    // Going to the first record must also drop the end-of-file state; otherwise the next refresh
    // would write "Eof" again.
    nav_first();
    app_status_refresh();
    EXPECT_EQ(headless_text(1, 14, 3), "\xCD\xCD\xCD");
}

TEST_F(MainScreenTest, FilterShowsWhileAFilterIsActive)
{
    make_bbs(3);
    start();
    EXPECT_EQ(headless_text(1, 60, 6), "\xCD\xCD\xCD\xCD\xCD\xCD");
    // The braces zero the members that are not set below. The value is a text, so number gets the
    // constant for no number.
    Criterion c{};
    c.field = FLD_NAME;
    c.op = OP_CONTAINS;
    c.number = CRIT_NO_NUMBER;
    std::strcpy(c.value, "User");
    crit_append(&crit_filter, &c);
    app_status_refresh();
    EXPECT_EQ(headless_text(1, 60, 6), "Filter");
    EXPECT_TRUE(attrs_are(1, 60, 6, STATUS));
    // The item follows the list itself: once the list is freed, the next refresh must put six box
    // characters back in the box colour.
    crit_free_list(&crit_filter);
    app_status_refresh();
    EXPECT_EQ(headless_text(1, 60, 6), "\xCD\xCD\xCD\xCD\xCD\xCD");
    EXPECT_TRUE(attrs_are(1, 60, 6, MAIN));
}

TEST_F(MainScreenTest, TheClockHasSixCharactersAt1259AndFiveAt100)
{
    make_bbs(1);
    start();
    headless_set_time(12, 59);
    app_status_refresh();
    EXPECT_EQ(headless_text(1, 70, 6), "12:59p");
    EXPECT_TRUE(attrs_are(1, 70, 6, STATUS));
    // "1:00p" is one character shorter than "12:59p", so the refresh must restore the box line at
    // column 75, or the old "p" would stay there.
    headless_set_time(13, 0);
    app_status_refresh();
    EXPECT_EQ(headless_text(1, 70, 6), "1:00p\xCD");
    EXPECT_TRUE(attrs_are(1, 70, 5, STATUS));
    EXPECT_EQ(headless_attr(1, 75), MAIN);
    // The hour after midnight is shown as 12 with "a", not as 0.
    headless_set_time(0, 7);
    app_status_refresh();
    EXPECT_EQ(headless_text(1, 70, 6), "12:07a");
}

TEST_F(MainScreenTest, FreeMemoryFallsAsTheProgramHoldsMore)
{
    make_bbs(1);
    start();
    const std::uint16_t before = app_free_memory();
    EXPECT_GT(before, 0);
    EXPECT_LE(before, 99999);
    char want[8];
    std::snprintf(want, sizeof want, "%5u", static_cast<unsigned>(before));
    EXPECT_EQ(headless_text(22, 10, 5), want);
    // The figure counts units of 16 bytes, not bytes.
    EXPECT_EQ(before, lib_heap_free() / 16);

    // 16000 bytes are 1000 units of 16, so the figure must fall by at least 1000. The check allows
    // for more, as a block may cost more than its own size.
    void* block = lib_alloc(16000);
    ASSERT_NE(block, nullptr);
    const std::uint16_t after = app_free_memory();
    EXPECT_LE(after, before - 1000);
    app_status_refresh();
    std::snprintf(want, sizeof want, "%5u", static_cast<unsigned>(after));
    EXPECT_EQ(headless_text(22, 10, 5), want);
    lib_free(block);
    // Once the block is given back, the figure must return to exactly what it was before.
    app_status_refresh();
    std::snprintf(want, sizeof want, "%5u", static_cast<unsigned>(before));
    EXPECT_EQ(headless_text(22, 10, 5), want);
}

TEST_F(MainScreenTest, StatusItemsAreRedrawnOnlyWhenTheyChange)
{
    make_bbs(5);
    start();
    // This refresh brings every item up to date, so that the one after the first marks finds
    // nothing changed.
    app_status_refresh();
    // Marks over every item: an item that is drawn again wipes its marks.
    auto mark = [] {
        // The marks go straight to the screen, past the code that draws the items, and each is as
        // wide as its item. No item uses the character "#".
        scr_put_string(1, 4, 0x07, "#####");
        scr_put_string(1, 14, 0x07, "###");
        scr_put_string(1, 60, 0x07, "######");
        scr_put_string(1, 70, 0x07, "######");
        scr_put_string(22, 10, 0x07, "#####");
    };
    mark();
    app_status_refresh();
    EXPECT_EQ(headless_text(1, 4, 5), "#####");
    EXPECT_EQ(headless_text(1, 14, 3), "###") << "neither flag set, neither shown";
    EXPECT_EQ(headless_text(1, 60, 6), "######");
    EXPECT_EQ(headless_text(1, 70, 6), "######");
    EXPECT_EQ(headless_text(22, 10, 5), "#####");

    // Changes bring their items back, and only those.
    user_set_current(3);
    // 14:30 gives five characters, so the sixth mark must give way to the box line as well.
    headless_set_time(14, 30);
    app_status_refresh();
    EXPECT_EQ(headless_text(1, 4, 5), "00003");
    EXPECT_EQ(headless_text(1, 70, 6), "2:30p\xCD");
    EXPECT_EQ(headless_text(1, 60, 6), "######");
    EXPECT_EQ(headless_text(22, 10, 5), "#####");

    // Eof is written on every refresh while its flag is set.
    user_set_eof(1);
    app_status_refresh();
    // The refresh above has already taken up the change of the flag. This mark can therefore only
    // be wiped by a refresh that writes "Eof" with nothing changed.
    scr_put_string(1, 14, 0x07, "###");
    app_status_refresh();
    EXPECT_EQ(headless_text(1, 14, 3), "Eof");

    // After a reset every item is drawn again.
    mark();
    user_set_eof(0);
    // The record number and the time are the same as at the last refresh, so only the reset can
    // make them appear over the marks.
    app_status_reset();
    app_status_refresh();
    EXPECT_EQ(headless_text(1, 4, 5), "00003");
    EXPECT_EQ(headless_text(1, 70, 6), "2:30p\xCD");
    // The number depends on the heap, so it is enough that the mark is gone.
    EXPECT_NE(headless_text(22, 10, 5), "#####");
}

TEST_F(MainScreenTest, StatusItemsAreWrittenOverADialogOnTop)
{
    make_bbs(3);
    start();
    // The dialog covers rows 0 to 5 and columns 0 to 30, and so the record number at row 1,
    // columns 4 to 8.
    ASSERT_NE(win_open(0, 0, 5, 30, BOX_SINGLE, 0x70, 0x70), 0);
    user_set_current(2);
    app_status_refresh();
    EXPECT_EQ(headless_text(1, 4, 5), "00002") << "straight to the screen, whatever lies on top";
    win_close();
}

TEST_F(MainScreenTest, WithoutTheMainScreenTheStatusLineWritesNothing)
{
    // Before the main screen exists (a dialog of the start-up waits for a
    // key) and after it closed, the screen belongs to what was there.
    make_bbs(3);
    // The screen is set up here without start(), so there is a blank screen to read but no main
    // screen yet.
    scr_init();
    app_status_refresh();
    EXPECT_EQ(headless_row(1), std::string(80, ' '));
    EXPECT_EQ(headless_row(22), std::string(80, ' '));

    start();
    app_cycle_end();
    const std::string before = screen_dump();
    // Record number, Eof flag and clock all change after the dump, so a refresh that still drew
    // would have something to write.
    user_set_current(2);
    user_set_eof(1);
    headless_set_time(9, 41);
    app_status_refresh();
    EXPECT_EQ(screen_dump(), before);
}

// ---------------------------------------------------------------------------
// The password

TEST_F(MainScreenTest, ThePasswordIsMaskedAndTrimmedInTheWorkRecord)
{
    make_bbs(1);
    start();
    // A case gives the password put into the work record, the 15 cells expected on the screen, and
    // what the work record must hold afterwards.
    struct Case {
        const char* password;
        const char* shown;
        const char* after;
    };
    const Case cases[] = {
        {"  abc  ", "***            ", "abc"},
        {"", "               ", ""},
        {"   ", "               ", ""},
        {"a b", "***            ", "a b"},
        {"fifteen chars!!", "***************", "fifteen chars!!"},
    };
    const LayoutField& f = layout_field(FLD_PASSWORD);
    for (const Case& c : cases) {
        // The text goes straight into the work record, the place rec_show_password reads. That
        // call also writes: it stores the trimmed password back, so "  abc  " becomes "abc" before
        // it is masked with three stars. The inner blank of "a b" stays and gets a star.
        std::snprintf(work_rec.password, sizeof work_rec.password, "%s", c.password);
        rec_show_password();
        EXPECT_EQ(headless_text(f.row, f.value_col, 15), std::string(c.shown).substr(0, 15)) << c.password;
        EXPECT_TRUE(attrs_are(f.row, f.value_col, 15, TEXT2));
        EXPECT_STREQ(work_rec.password, c.after);
    }
    EXPECT_FALSE(screen_has("abc"));
}

TEST_F(MainScreenTest, ThePasswordNeverReachesTheScreen)
{
    UserRecord u = sample_user();
    scenario_set_text(u, FLD_PASSWORD, "Xyzzy");
    make_bbs({u});
    start();
    EXPECT_FALSE(screen_has("Xyzzy"));
    const LayoutField& f = layout_field(FLD_PASSWORD);
    // The mask shows the length: five stars for five letters, then blanks up to 15.
    EXPECT_EQ(headless_text(f.row, f.value_col, 15), "*****          ");
}

// ---------------------------------------------------------------------------
// Shadows and terminal safety

TEST_F(MainScreenTest, ADialogGetsItsShadowInTheShadowColour)
{
    make_bbs(1);
    start();
    // These cells are read before the dialog opens, because afterwards there is nothing left to
    // compare with. The dialog ends at column 20 and row 8, so (6, 21) is the topmost shadow cell
    // on its right, while (5, 21) and (9, 6) lie just outside the shadow.
    const std::uint8_t under_right = ch(6, 21);
    const Attr beside_top = headless_attr(5, 21);
    const Attr below_left = headless_attr(9, 6);
    const Attr under = headless_attr(6, 21);
    ASSERT_NE(win_open(5, 5, 8, 20, BOX_SINGLE, 0x2F, 0x2F), 0);
    app_add_shadow();
    for (int r = 6; r <= 9; ++r)
        for (int c : {21, 22})
            EXPECT_EQ(headless_attr(r, c), SHADOW) << r << "," << c;
    // The shadow is two columns wide on the right and one row high below, shifted two columns to
    // the right: the dialog starts at column 5, its lower shadow at 7.
    for (int c = 7; c <= 22; ++c)
        EXPECT_EQ(headless_attr(9, c), SHADOW) << c;
    EXPECT_EQ(ch(6, 21), under_right) << "the shadow keeps the characters under it";
    EXPECT_EQ(headless_attr(5, 21), beside_top) << "the top row casts no shadow";
    EXPECT_EQ(headless_attr(9, 6), below_left) << "nor the first two columns";
    win_close();
    // Closing must bring back the cells under the shadow too, not just those under the dialog
    // itself.
    EXPECT_EQ(headless_attr(6, 21), under);

    // The colour is changed while the program runs, and the next shadow must use it without a
    // restart.
    cfg.colours[CLR_SHADOW] = 0x05;
    ASSERT_NE(win_open(5, 5, 8, 20, BOX_SINGLE, 0x2F, 0x2F), 0);
    app_add_shadow();
    EXPECT_EQ(headless_attr(6, 21), 0x05) << "the live Shadow colour";
    win_close();
}

TEST_F(MainScreenTest, ControlBytesOfARecordStandAsCellsOnTheScreen)
{
    UserRecord u = sample_user();
    // The bytes hold terminal sequences that would clear the screen and set the window title, then
    // bell, backspace, carriage return, line feed, delete and two bytes above 0x7F. They make 16
    // characters, well within the 35 of the name.
    const std::string name = "\x1b[2J\x1b]0;x\x07\x08\r\n\x7f\xff\x9b";
    scenario_set_text(u, FLD_NAME, name);
    // The literal is split after \x1b because a hex escape takes in every hex digit that follows,
    // and "c" is one. Joined up, it would be a single escape, \x1bc.
    scenario_set_text(u, FLD_CITY_STATE,
        "\x1b"
        "c\x0e\x0f");
    make_bbs({u});
    start();
    const LayoutField& f = layout_field(FLD_NAME);
    for (std::size_t i = 0; i < name.size(); ++i)
        EXPECT_EQ(ch(f.row, f.value_col + static_cast<int>(i)), static_cast<std::uint8_t>(name[i])) << i;
    // The blank right after the 16 bytes shows that each took exactly one cell: a backspace or
    // line feed that was obeyed would have shifted it.
    EXPECT_EQ(ch(f.row, f.value_col + static_cast<int>(name.size())), ' ');
    const LayoutField& city = layout_field(FLD_CITY_STATE);
    EXPECT_EQ(headless_text(city.row, city.value_col, 4),
        "\x1b"
        "c\x0e\x0f");
    // Nothing moved: the label before and the box after stand where they
    // were, and the cursor stays hidden.
    EXPECT_EQ(headless_text(3, 18, 4), "Name");
    EXPECT_EQ(ch(3, 79), 0xB3);
    EXPECT_EQ(ch(4, 79), 0xB3);
    EXPECT_FALSE(headless_cursor_visible());
}

} // namespace
