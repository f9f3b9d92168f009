// The data-entry form engine over the headless host: masks and their
// counters, typing by class and group, case, numeric fields, the editing
// keys, validation, mode 2, acceptance and abandonment, the form stack.
#include "lib/input/form.h"
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/input/txt.h"
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/headless/headless.h"
#include "platform/keymap.h"
#include "tests/testscreen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Two differing attributes, so that a test can tell the field being edited from one at rest by the
// colour of its cells alone.
constexpr Attr kNormal = 0x1E;
constexpr Attr kActive = 0x70;
// The corners handed to win_open lie one cell outside these inner dimensions: top 2 and 13 rows
// give a bottom border at row 16, and left 4 and 71 columns give a right border at column 76.
constexpr int kWinTop = 2;
constexpr int kWinLeft = 4;
constexpr int kWinRows = 13; // the inside of the test window
constexpr int kWinCols = 71;

// Window coordinates begin inside the border, so row 0 of the window is screen row 3 and column 0
// is screen column 5. Positions given to form_field are window coordinates, while the headless
// calls take screen coordinates.
int srow(int r) { return kWinTop + 1 + r; }
int scol(int c) { return kWinLeft + 1 + c; }

// What the screen shows at a window position.
std::string shown(int row, int col, int width) { return headless_text(srow(row), scol(col), width); }

// Markers in a key script.
constexpr KeyCode kSnap = 0xFFFE; // record the screen, then go on
// Both markers are taken out by scripted() before the form sees them, so their values must stay
// clear of the key codes that the tests want delivered.
constexpr KeyCode kAccept = 0xFFFD; // the key source sets the accept flag and answers F10

// A copy of what could be seen at one moment between two keys. The defaults of -1 match no place
// in the window, so a comparison with an unfilled record fails on row or col and does not pass by
// chance.
struct Snap {
    std::vector<std::string> rows; // the inside of the window
    int row = -1, col = -1; // the cursor in window coordinates
    bool block = false;
    std::uint16_t help = 0;
    Attr attr = 0; // of the cell under the cursor
    std::string last_row; // the screen's last row, where notices go
};

// The keys that a test feeds to a form, and what was recorded while they ran. A marker uses up an
// entry of keys without being a key, so helps has one entry for each call of the key source and
// not one for each entry of keys.
struct Script {
    std::vector<KeyCode> keys;
    std::size_t next = 0;
    std::vector<Snap> snaps;
    std::vector<std::uint16_t> helps; // the current category at each call
};
// At file scope because the form takes a plain function as its key source and hands it nothing but
// the accept flag, so scripted() has no other way to reach its keys. The fixture empties it before
// a test; a test that reads in a loop must empty it again.
Script script;

// Runs while the form is asking for its next key, so the screen already shows the full effect of
// the key before the marker.
Snap take_snap()
{
    Snap s;
    for (int r = 0; r < kWinRows; ++r)
        s.rows.push_back(shown(r, 0, kWinCols));
    int row = 0, col = 0;
    headless_cursor(row, col);
    s.row = row - srow(0);
    s.col = col - scol(0);
    s.block = headless_cursor_block();
    // row and col still hold the screen position here. Only the copies in the record are shifted
    // to window coordinates.
    s.attr = headless_attr(row, col);
    s.help = help_current_category();
    s.last_row = headless_text(24, 0, 80);
    return s;
}

// The scripted key source: when the script runs out, the screen is recorded
// and Esc ends the form.
KeyCode scripted(int* accept)
{
    // Recorded before the loop, so that a run of markers ahead of the next key does not add
    // further entries. The keys Tab and Shift-Tab followed by the closing Esc give exactly three.
    script.helps.push_back(help_current_category());
    while (script.next < script.keys.size()) {
        const KeyCode k = script.keys[script.next++];
        if (k == kSnap) {
            script.snaps.push_back(take_snap());
            continue;
        }
        // next has already moved on, so when the form refuses to be accepted, the following call
        // goes on with the rest of the script. A test can therefore put the correction and a
        // second kAccept after the first one.
        if (k == kAccept) {
            *accept = 1;
            return KEY_F10;
        }
        return k;
    }
    // Reached again on every call after the script is used up, with one more record each time. A
    // form that ignores Esc would thus ask for ever, so a script for such a form has to end it
    // with a key of its own.
    script.snaps.push_back(take_snap());
    return KEY_ESC;
}

void add(std::vector<KeyCode>& v, KeyCode k) { v.push_back(k); }
// Turns a text into the keys that would type it. The cast matters for the accented letters from
// 0x80 up: where char is signed, they would otherwise reach the key map as negative numbers.
void add(std::vector<KeyCode>& v, const char* text)
{
    for (; *text; ++text)
        v.push_back(plat_key_for_char(static_cast<unsigned char>(*text)));
}
// Strings an arbitrary mix of key codes and texts together in the order given, picking the add()
// overload for each argument. Without arguments the fold is empty and so is the script: the form
// is then ended by Esc at its first request for a key.
template <class... A> std::vector<KeyCode> keys(A... a)
{
    std::vector<KeyCode> v;
    (add(v, a), ...);
    return v;
}

KeyCode end_key = 0;

// Reads the active window's form with the scripted keys.
int read_form(std::vector<KeyCode> k)
{
    script.keys = std::move(k);
    script.next = 0;
    EXPECT_EQ(form_set_key_source(scripted, &end_key), 0);
    return form_read();
}

const Snap& last_snap()
{
    // Static because a reference to it is returned, which must outlive the call.
    static const Snap none;
    return script.snaps.empty() ? none : script.snaps.back();
}

// Gives the text exactly n characters: a shorter one gets trailing blanks, a longer one is cut.
// Needed because the headless screen returns full rows and the form pads its texts.
std::string pad(const char* s, std::size_t n)
{
    std::string t(s);
    t.resize(n, ' ');
    return t;
}

// Follows the active window to its newest form and is null when that window has none. A window
// must be open, as win_active is dereferenced.
Form* window_form() { return static_cast<Form*>(win_active->form); }

// Gives each test a fresh screen with one empty bordered window and no form, and checks afterwards
// that the library's heap is back where it was. A form that a test leaves unread is cleared away
// here too.
class Forms : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_screen();
        script = Script{};
        end_key = 0;
        // Measured before the window is opened, so that the window itself counts among the things
        // which must have been given back by the end.
        heap_before = lib_heap_used();
        ASSERT_NE(win_open(kWinTop, kWinLeft, kWinTop + kWinRows + 1, kWinLeft + kWinCols + 1, BOX_SINGLE,
                      0x07, 0x07),
            0);
    }
    void TearDown() override
    {
        lib_reset();
        win_reset();
        win_output_reset();
        // Has to come after the three resets: windows and forms still standing would otherwise
        // count as leaks.
        EXPECT_EQ(lib_heap_used(), heap_before);
    }
    std::size_t heap_before = 0;
};

// ---------------------------------------------------------------------------
// Masks

TEST(FormMask, ValidMasksGiveTheirCounters)
{
    struct Case {
        const char* mask;
        int length, width, decimal;
    };
    // length counts input positions and width counts screen columns. decimal is one more than the
    // number of input positions before the point, or length plus one without a point. For
    // "#####.##" that is 7 positions, 8 columns with the point, and 5 + 1 = 6. Literals widen the
    // field without adding positions, as in "'(' ### ')' ###" with 6 and 8. Spaces outside quotes
    // count for nothing, a whole group is one position even when empty, and a quote inside
    // brackets is a member of the group, not the start of a literal.
    const Case cases[] = {
        {"***", 3, 3, 4},
        {"%%%%%", 5, 5, 6},
        {"#####.##", 7, 8, 6},
        {".##", 2, 3, 1},
        {"##.", 2, 3, 3},
        {"<012>#<:><012345>#", 5, 5, 6},
        {"<01>#</-><0123>#</-><89>#", 8, 8, 9},
        {"<0123456789N><0123456789o><0123456789n><-e >%%%<- >%%%%", 12, 12, 13},
        {"<01><01><01><01><01><01><01><01>", 8, 8, 9},
        {"\"($\"###", 3, 5, 4},
        {"'(' ### ')' ###", 6, 8, 7},
        {"# # #", 3, 3, 4},
        {"\"\"#", 1, 1, 2},
        {"<>", 1, 1, 2},
        {"[]", 1, 1, 2},
        {"[\"]'\"'F", 2, 3, 3},
        {"#9%*?ALMUDFWHPXTY", 17, 17, 18},
    };
    for (const Case& c : cases) {
        FormMaskInfo info{};
        EXPECT_EQ(form_parse_mask(c.mask, &info), 0) << c.mask;
        EXPECT_EQ(lib_status, 0) << c.mask;
        EXPECT_EQ(info.length, c.length) << c.mask;
        EXPECT_EQ(info.width, c.width) << c.mask;
        EXPECT_EQ(info.decimal, c.decimal) << c.mask;
        // The length of the mask text itself, brackets, quotes and spaces included, which differs
        // from both length and width as soon as the mask has any of them.
        EXPECT_EQ(info.mask_len, std::strlen(c.mask)) << c.mask;
    }
}

TEST(FormMask, InvalidMasksAreRefusedWithEveryCounterZero)
{
    const char* const cases[] = {
        "", // no input position
        "   ", // spaces only
        "\"text\"", // literal only
        ".", // a point only
        "#.#.#", // two points
        "\"abc", // quote left open
        "##'x", // apostrophe left open
        "<ab", // choice group left open
        "[ab", // exclusion group left open
        "#Z", // not a class character
        "#>", // a closing bracket alone
        "[]]", // the first ] closes, the second is stray
        "##b", // lower-case letters are not classes
        "#\t#", // a tab is not a space
    };
    for (const char* m : cases) {
        // Starts with ones, so that the zeros found afterwards must have been written by the
        // refused call and were not simply left there.
        FormMaskInfo info{1, 1, 1, 1};
        EXPECT_EQ(form_parse_mask(m, &info), FORM_BAD_MASK) << m;
        EXPECT_EQ(lib_status, FORM_BAD_MASK) << m;
        EXPECT_EQ(info.length, 0) << m;
        EXPECT_EQ(info.width, 0) << m;
        EXPECT_EQ(info.decimal, 0) << m;
    }
    // A null mask is refused like an empty one, and the counters may be null as well.
    EXPECT_EQ(form_parse_mask(nullptr, nullptr), FORM_BAD_MASK);
}

TEST(FormMask, AMaskIsNeverReadPastItsEnd)
{
    // The group is left open right at the end of an exactly sized buffer;
    // the sanitizer sees any read beyond it.
    const std::string text = "##<0123";
    std::vector<char> exact(text.begin(), text.end());
    exact.push_back('\0');
    FormMaskInfo info{};
    EXPECT_EQ(form_parse_mask(exact.data(), &info), FORM_BAD_MASK);
}

// ---------------------------------------------------------------------------
// Defining fields

TEST_F(Forms, OperationsWithoutAWindowAnswerFour)
{
    // Takes away the window that the fixture opened. With neither window nor form left, the calls
    // must name the window, so that check comes before the one for a form.
    win_close_all();
    char buf[8] = "";
    EXPECT_EQ(form_begin(kNormal, kActive), WIN_NO_WINDOW);
    EXPECT_EQ(form_field(0, 0, buf, "###", 0, 0, nullptr, 0), WIN_NO_WINDOW);
    EXPECT_EQ(form_set_key_source(scripted, nullptr), WIN_NO_WINDOW);
    EXPECT_EQ(form_read(), WIN_NO_WINDOW);
    EXPECT_EQ(lib_status, WIN_NO_WINDOW);
}

TEST_F(Forms, OperationsWithoutAFormAnswerNineteen)
{
    char buf[8] = "";
    EXPECT_EQ(form_field(0, 0, buf, "###", 0, 0, nullptr, 0), FORM_NO_FORM);
    EXPECT_EQ(form_set_key_source(scripted, nullptr), FORM_NO_FORM);
    EXPECT_EQ(form_read(), FORM_NO_FORM);
}

TEST_F(Forms, InvalidFieldDefinitionsAreRefusedAndLeaveTheBufferAlone)
{
    struct Case {
        int row, col;
        bool buffer;
        const char* mask;
        std::uint8_t mode;
        int status;
    };
    // Each row spoils one thing and keeps the rest valid, so the status can be tied to it. The
    // inside has rows 0 to 12 and columns 0 to 70, which makes kWinRows and kWinCols the first
    // positions outside. Modes 0 to 2 exist, so 3 is the first bad one.
    const Case cases[] = {
        {kWinRows, 0, true, "###", 0, WIN_BAD_POS},
        {0, kWinCols, true, "###", 0, WIN_BAD_POS},
        {-1, 0, true, "###", 0, WIN_BAD_POS},
        {0, 0, true, "#Z#", 0, FORM_BAD_MASK},
        {0, 0, true, "\"lit\"", 1, FORM_BAD_MASK},
        {0, 0, true, nullptr, 1, FORM_BAD_MASK},
        {0, 0, false, "###", 1, FORM_BAD_MASK},
        {0, 0, true, "###", 3, FORM_BAD_MASK},
    };
    // One form serves all the cases, because a refused definition must leave it as empty as it
    // was. The null check on first after the loop relies on that.
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    for (const Case& c : cases) {
        char buf[8] = "keep";
        EXPECT_EQ(
            form_field(c.row, c.col, c.buffer ? buf : nullptr, c.mask, 0, c.mode, nullptr, 0), c.status);
        EXPECT_STREQ(buf, "keep");
    }
    EXPECT_EQ(window_form()->first, nullptr);
    // Reading a form without fields fails but does not take the form away, unlike a read that ends
    // by acceptance or Esc.
    EXPECT_EQ(form_read(), FORM_NO_FIELDS);
    // The form stays in place and can still be given a field and read.
    ASSERT_NE(window_form(), nullptr);
    char buf[8] = "abc";
    ASSERT_EQ(form_field(0, 0, buf, "***", 0, 1, nullptr, 0), 0);
    EXPECT_EQ(read_form(keys()), 1);
    EXPECT_EQ(win_active->form, nullptr);
}

TEST_F(Forms, MemoryShortWhileBeginningOrDefiningAddsNothing)
{
    lib_fail_allocations(1);
    EXPECT_EQ(form_begin(kNormal, kActive), WIN_NO_MEMORY);
    EXPECT_EQ(win_active->form, nullptr);

    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    // skip moves the failure to a later allocation of the same definition. Wherever it strikes,
    // the buffer must be untouched and the field must not be linked into the form, even though
    // earlier allocations succeeded.
    for (int skip = 0; skip < 3; ++skip) {
        char buf[8] = "keep";
        lib_fail_allocations(1, skip);
        EXPECT_EQ(form_field(0, 0, buf, "*****", 0, 0, nullptr, 0), WIN_NO_MEMORY) << skip;
        EXPECT_STREQ(buf, "keep");
        EXPECT_EQ(window_form()->first, nullptr);
    }
    // Ends the failures, so that the definition below shows the form is still usable after the
    // refused attempts.
    lib_fail_allocations(0);
    char buf[8] = "keep";
    ASSERT_EQ(form_field(0, 0, buf, "*****", 0, 0, nullptr, 0), 0);
    EXPECT_EQ(read_form(keys()), 1);
}

TEST_F(Forms, DefinitionClearsOrPadsTheBufferAndDrawsTheField)
{
    char clear[8] = "abc";
    char keep[8] = "abcdefg";
    char replace[8] = "xy";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 2, clear, "'<'###'>'", 0, FORM_MODE_CLEAR, nullptr, 0), 0);
    ASSERT_EQ(form_field(1, 2, keep, "****", 0, FORM_MODE_KEEP, nullptr, 0), 0);
    ASSERT_EQ(form_field(2, 2, replace, "****", 0, FORM_MODE_REPLACE, nullptr, 0), 0);
    // The definition itself rewrites the caller's buffer to exactly the number of input positions
    // and ends it with a zero: three blanks for "###" between literals, "abcdefg" cut to four,
    // "xy" padded to four. A buffer therefore needs one byte more than the mask has positions, and
    // the old text is altered even if the form is later abandoned.
    EXPECT_STREQ(clear, "   ");
    EXPECT_STREQ(keep, "abcd");
    EXPECT_STREQ(replace, "xy  ");
    EXPECT_EQ(shown(0, 2, 5), "<   >");
    EXPECT_EQ(shown(1, 2, 4), "abcd");
    EXPECT_EQ(headless_attr(srow(1), scol(2)), kNormal);
    // Until the form is read, the field defined last is the current one. Reading starts at the
    // first.
    EXPECT_EQ(window_form()->current, window_form()->last);
    EXPECT_EQ(read_form(keys()), 1);
}

TEST_F(Forms, MonochromeMappingUsesTheReverseOfTheActiveAttribute)
{
    // With this set, form_begin does not use its first attribute at all: both of the form's
    // attributes are derived from the second, which is why the expected values below never mention
    // kNormal.
    video.map_mono = 1;
    char buf[4] = "ab";
    ASSERT_EQ(form_begin(kNormal, 0x1F), 0);
    ASSERT_EQ(form_field(0, 0, buf, "***", 0, 1, nullptr, 0), 0);
    const Attr active = scr_map_attr(0x1F);
    EXPECT_EQ(window_form()->active, active);
    EXPECT_EQ(window_form()->normal, scr_reverse_attr(active));
    // The video layer maps what it writes once more for the screen.
    EXPECT_EQ(headless_attr(srow(0), scol(0)), scr_map_attr(scr_reverse_attr(active)));
    EXPECT_EQ(read_form(keys()), 1);
}

// ---------------------------------------------------------------------------
// Typing

TEST_F(Forms, TypingAcceptsWhatEachPositionAllows)
{
    struct Case {
        const char* mask;
        std::uint16_t flags;
        const char* typed;
        const char* shows;
    };
    // A refused character is dropped without moving the cursor: "a1b2c3" leaves "123" in "#####".
    // The upper-case flag acts before the mask looks, so "y" passes "<YN>" with it and fails
    // without, while "a" becomes "A" and fails "<abc>". The lower-case flag also wins over the
    // class U. In a field that is not numeric the point is no key: "1.23" in "##.##" puts its
    // three digits into the first three positions and shows "12.3". Capitals begin after a hyphen
    // as well as after a blank.
    const Case cases[] = {
        {"#####", 0, "a1b2c3", "123  "},
        {"%%%", 0, "1 2", "1 2"},
        {"9999", 0, "+x-.", "+-. "},
        {"AAAA", 0, "a1 B", "a B "},
        {"UUU", 0, "abc", "ABC"},
        {"LLL", 0, "ABC", "abc"},
        {"MMMMMMMM", 0, "jOHN dOE", "John Doe"},
        {"DDDD", 0, "1-/a", "1-/ "},
        {"FFFF", 0, "a*b?", "ab  "},
        {"WWWW", 0, "a*;?", "a*? "},
        {"HHHH", 0, "fG0A", "f0A "},
        {"XXXX", 0, "a!1 ", "a1  "},
        {"TTTT", 0, "(1)x", "(1) "},
        {"YYY", 0, "ynx", "yn "},
        {"***", 0, "a~!", "a~!"},
        {"???", 0, "!~ ", "!~ "},
        {"<YN>", FORM_UPPER, "y", "Y"},
        {"<YN>", FORM_UPPER, "x", " "},
        {"<YN>", 0, "y", " "},
        {"<abc><abc>", FORM_UPPER, "ad", "  "},
        {"[abc][abc]", 0, "adb", "d "},
        {"<01><01>", 0, "2 1", " 1"},
        {"***", FORM_LOWER, "ABC", "abc"},
        {"**********", FORM_MIXED, "ab-cd eF", "Ab-Cd Ef  "},
        {"UUU", FORM_LOWER, "aBc", "abc"},
        {"# # #", 0, "123", "123"},
        {"##.##", 0, "1.23", "12.3 "},
        // Code page 437's accented letters, as the terminal's characters
        // arrive, in their own case pairs; its signs and graphics are refused.
        {"MMMMMM", 0, "\x82MILE", "\x90mile "},
        {"**********", FORM_MIXED,
            "m\x9aLLER \x87"
            "A",
            "M\x81ller \x80"
            "a "},
        {"UUUU", 0, "\x81\x84\x86\x83", "\x9a\x8e\x8f\x83"},
        {"LLL", 0, "\x90\x80\xa5", "\x82\x87\xa4"},
        {"*****", 0, "\x91\x9c\xb0\xe1\xa0", "\x91\xa0   "},
        {"AAA", 0, "\xa4\x9b", "\xa4  "},
    };
    for (const Case& c : cases) {
        script = Script{};
        char buf[16] = "";
        ASSERT_EQ(form_begin(kNormal, kActive), 0);
        ASSERT_EQ(form_field(0, 0, buf, c.mask, c.flags, FORM_MODE_CLEAR, nullptr, 0), 0) << c.mask;
        EXPECT_EQ(read_form(keys(c.typed)), 1);
        // The mask is parsed again for its width, because the screen shows columns and not
        // positions: "##.##" holds four characters but takes five columns.
        FormMaskInfo info{};
        form_parse_mask(c.mask, &info);
        EXPECT_EQ(last_snap().rows[0].substr(0, info.width), c.shows) << c.mask << " " << c.typed;
    }
}

TEST_F(Forms, TheTimeMaskTakesOnlyAColonInItsThirdPosition)
{
    char buf[8] = "";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, buf, "<012>#<:><012345>#", 0, 0, nullptr, 0), 0);
    // The "3" after "12" is refused, as the third position takes nothing but a colon, so the
    // cursor waits in column 2. Unlike a literal, the colon is an input position of its own: it
    // has to be typed and is stored in the buffer.
    EXPECT_EQ(read_form(keys("123", kSnap, ":", kSnap, "30", KEY_ENTER)), 0);
    ASSERT_EQ(script.snaps.size(), 2u);
    EXPECT_EQ(script.snaps[0].rows[0].substr(0, 5), "12   ");
    EXPECT_EQ(script.snaps[0].col, 2);
    EXPECT_EQ(script.snaps[1].rows[0].substr(0, 5), "12:  ");
    EXPECT_STREQ(buf, "12:30");
}

TEST_F(Forms, ASpaceTypedWhereTheMaskRefusesItFailsValidation)
{
    char buf[8] = "";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, buf, "<012>#<:><012345>#", 0, 0, nullptr, 0), 0);
    // Typing and validation follow different rules: the blank is let in and the cursor could go
    // on, but Enter then finds it in a position that needs a digit. The form stays open until the
    // script ends with Esc, hence the result 1.
    EXPECT_EQ(read_form(keys("1 ", KEY_ENTER)), 1);
    // The blank in the second position holds the cursor there.
    EXPECT_EQ(last_snap().rows[0].substr(0, 5), "1    ");
    EXPECT_EQ(last_snap().col, 1);
    EXPECT_STREQ(buf, "     ");
}

TEST_F(Forms, HiddenAndPPositionsShowBlanksButStoreTheText)
{
    char secret[8] = "";
    char pin[8] = "";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, secret, "*****", FORM_HIDDEN, 0, nullptr, 0), 0);
    ASSERT_EQ(form_field(1, 0, pin, "PPP", 0, 0, nullptr, 0), 0);
    // The fifth character fills the first field and carries the cursor into the second, so no Tab
    // is needed. There "!" is refused, which leaves "ab " in the buffer although the screen showed
    // nothing of it.
    EXPECT_EQ(read_form(keys("pass!", "ab!", kSnap, kAccept)), 0);
    EXPECT_EQ(script.snaps[0].rows[0].substr(0, 5), "     ");
    EXPECT_EQ(script.snaps[0].rows[1].substr(0, 3), "   ");
    EXPECT_STREQ(secret, "pass!");
    EXPECT_STREQ(pin, "ab ");
    EXPECT_EQ(end_key, KEY_F10);
}

TEST_F(Forms, LiteralsTakeColumnsButNoCharactersOfTheBuffer)
{
    char phone[16] = "";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, phone, "'('###')'###\"-\"####", 0, 0, nullptr, 0), 0);
    // Thirteen columns for ten characters: the digits take columns 1 to 3, 5 to 7 and 9 to 12,
    // with the literals at 0, 4 and 8.
    EXPECT_EQ(shown(0, 0, 13), "(   )   -    ");
    EXPECT_EQ(read_form(keys(kSnap, "1234567890", kSnap, KEY_ENTER)), 0);
    EXPECT_EQ(script.snaps[0].col, 1); // the cursor skips the literal
    EXPECT_EQ(script.snaps[1].rows[0].substr(0, 13), "(123)456-7890");
    EXPECT_STREQ(phone, "1234567890");
}

TEST_F(Forms, TheLastPositionOfTheLastFieldKeepsTheCursor)
{
    struct Case {
        std::uint16_t flags;
        int col;
    };
    // After the third digit there is no further field to go to. A plain field leaves the cursor on
    // its last position, a numeric one puts it back on its first.
    const Case cases[] = {{0, 2}, {FORM_NUMERIC, 0}};
    for (const Case& c : cases) {
        script = Script{};
        char buf[8] = "";
        ASSERT_EQ(form_begin(kNormal, kActive), 0);
        ASSERT_EQ(form_field(0, 0, buf, "###", c.flags, 0, nullptr, 0), 0);
        EXPECT_EQ(read_form(keys("123")), 1);
        EXPECT_EQ(last_snap().rows[0].substr(0, 3), "123");
        EXPECT_EQ(last_snap().col, c.col) << c.flags;
    }
}

TEST_F(Forms, StayFlagKeepsTheCursorInAFieldThatIsNotTheLast)
{
    struct Case {
        std::uint16_t flags;
        const char* first;
        const char* second;
    };
    // With the flag, "c" overwrites the "b" in the last position and gives "ac". Without it, "b"
    // fills the field and "c" lands in the next one.
    const Case cases[] = {{FORM_STAY, "ac", "  "}, {0, "ab", "c "}};
    for (const Case& c : cases) {
        script = Script{};
        char a[4] = "", b[4] = "";
        ASSERT_EQ(form_begin(kNormal, kActive), 0);
        ASSERT_EQ(form_field(0, 0, a, "**", c.flags, 0, nullptr, 0), 0);
        ASSERT_EQ(form_field(1, 0, b, "**", 0, 0, nullptr, 0), 0);
        EXPECT_EQ(read_form(keys("abc", kAccept)), 0);
        EXPECT_STREQ(a, c.first);
        EXPECT_STREQ(b, c.second);
    }
}

TEST_F(Forms, JustifyFlagsApplyWhenTheFieldIsLeft)
{
    char left[8] = "  ab", right[8] = "ab  ", other[4] = "";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, left, "****", FORM_LEFT_JUSTIFY, 1, nullptr, 0), 0);
    ASSERT_EQ(form_field(1, 0, right, "****", FORM_RIGHT_JUSTIFY, 1, nullptr, 0), 0);
    ASSERT_EQ(form_field(2, 0, other, "*", 0, 1, nullptr, 0), 0);
    // Two Tabs, because justifying happens on leaving: the first one settles the left-justified
    // field, the second the right-justified one. The third field is there to give the second Tab
    // somewhere to go.
    EXPECT_EQ(read_form(keys(KEY_TAB, KEY_TAB, kSnap, kAccept)), 0);
    EXPECT_EQ(script.snaps[0].rows[0].substr(0, 4), "ab  ");
    EXPECT_EQ(script.snaps[0].rows[1].substr(0, 4), "  ab");
    EXPECT_STREQ(left, "ab  ");
    EXPECT_STREQ(right, "  ab");
}

// ---------------------------------------------------------------------------
// Mode 2

TEST_F(Forms, ModeTwoPutsTheCursorAfterTheTextAndTheFirstKeyReplacesIt)
{
    struct Case {
        std::vector<KeyCode> keys;
        const char* shows;
    };
    // Arriving by Tab, by Shift-Tab or by filling the previous field sets the cursor after "abc"
    // and arms the replacement, so "x" wipes the text. A moving key disarms it: Left steps back to
    // "c" and "x" gives "abx", Home gives "xbc". Two Rights cross the two positions of the first
    // field and enter at the start of the second without arming anything, so "x" overwrites just
    // the "a".
    const Case cases[] = {
        {keys(KEY_TAB, "x"), "x    "}, {keys(KEY_TAB, KEY_LEFT, "x"), "abx  "},
        {keys(KEY_TAB, KEY_HOME, "x"), "xbc  "},
        {keys(KEY_TAB, 0x3C00), "     "}, // an extended key still clears it
        {keys(KEY_TAB, static_cast<KeyCode>(0), "x"), "x    "}, // no key at all is not a key
        {keys("12", "x"), "x    "}, // typing on from the previous field
        {keys(KEY_TAB, KEY_SHIFT_TAB, KEY_SHIFT_TAB, "x"), "x    "},
        {keys(KEY_RIGHT, KEY_RIGHT, "x"), "xbc  "}, // Right is no way of mode 2
    };
    for (const Case& c : cases) {
        script = Script{};
        char a[4] = "", b[8] = "abc";
        ASSERT_EQ(form_begin(kNormal, kActive), 0);
        ASSERT_EQ(form_field(0, 0, a, "##", 0, 0, nullptr, 0), 0);
        ASSERT_EQ(form_field(1, 0, b, "*****", 0, FORM_MODE_REPLACE, nullptr, 0), 0);
        EXPECT_EQ(read_form(c.keys), 1);
        EXPECT_EQ(last_snap().rows[1].substr(0, 5), c.shows);
        EXPECT_STREQ(b, "abc  "); // Esc left it alone
    }
}

TEST_F(Forms, ModeTwoAtTheStartOfTheForm)
{
    char buf[8] = "42";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, buf, "%%%%%", 0, FORM_MODE_REPLACE, nullptr, 0), 0);
    EXPECT_EQ(read_form(keys(kSnap, "7", KEY_ENTER)), 0);
    // The first field of a form is entered in mode 2 just like one reached by Tab: the cursor
    // stands after "42", and "7" replaces both digits.
    EXPECT_EQ(script.snaps[0].col, 2);
    EXPECT_STREQ(buf, "7    ");
}

// ---------------------------------------------------------------------------
// Numeric fields

TEST_F(Forms, AnEmptyNumericFieldTypedAtItsStartAlignsOnEnter)
{
    char buf[10] = "";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, buf, "#####.##", FORM_NUMERIC, 0, nullptr, 0), 0);
    EXPECT_EQ(shown(0, 0, 8), "    0.00");
    EXPECT_EQ(read_form(keys("12", kSnap, KEY_ENTER)), 0);
    // The two digits overwrite the first two columns, while the 0 of the empty field still stands
    // in the units column. Enter takes the 12 that was typed and drops that 0, so the result is
    // 12.00 and not 120.00. The buffer gets the seven positions without the point.
    EXPECT_EQ(script.snaps[0].rows[0].substr(0, 8), "12  0.00");
    EXPECT_EQ(shown(0, 0, 8), "   12.00");
    EXPECT_STREQ(buf, "   1200");
}

TEST_F(Forms, EnterInANumericFieldMovesToTheNextField)
{
    char num[10] = "", next[4] = "";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, num, "#####.##", FORM_NUMERIC, 0, nullptr, 0), 0);
    ASSERT_EQ(form_field(1, 0, next, "***", 0, 0, nullptr, 0), 0);
    // In a field that is not the last, Enter aligns the number and moves on. It accepts the form
    // only from the last field.
    EXPECT_EQ(read_form(keys("12", KEY_ENTER, kSnap, kAccept)), 0);
    EXPECT_EQ(script.snaps[0].rows[0].substr(0, 8), "   12.00");
    EXPECT_EQ(script.snaps[0].row, 1);
    EXPECT_STREQ(num, "   1200");
}

TEST_F(Forms, ThePointKeyAlignsTheIntegerPartAndMovesIntoTheFraction)
{
    char buf[10] = "";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, buf, "#####.##", FORM_NUMERIC, 0, nullptr, 0), 0);
    // The point ends the integer part: 12 is pushed right against the point and the cursor goes to
    // column 6, the first of the fraction. The "5" then overwrites the first of the two zeros,
    // giving 12.50.
    EXPECT_EQ(read_form(keys("12.", kSnap, "5", kSnap, KEY_ENTER)), 0);
    EXPECT_EQ(script.snaps[0].rows[0].substr(0, 8), "   12.00");
    EXPECT_EQ(script.snaps[0].col, 6);
    EXPECT_EQ(script.snaps[1].rows[0].substr(0, 8), "   12.50");
    EXPECT_STREQ(buf, "   1250");
}

TEST_F(Forms, ThePointKeyInTheFractionMovesOnToTheNextField)
{
    char num[10] = "", next[4] = "";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, num, "##.##", FORM_NUMERIC, 0, nullptr, 0), 0);
    ASSERT_EQ(form_field(1, 0, next, "***", 0, 0, nullptr, 0), 0);
    // The same key has two meanings. In the integer part it leads to column 3, the first of the
    // fraction in "##.##". Pressed again there, now from the keypad, it leaves the field.
    EXPECT_EQ(read_form(keys("3.", kSnap, KEY_PAD_PERIOD, kSnap, kAccept)), 0);
    EXPECT_EQ(script.snaps[0].col, 3);
    EXPECT_EQ(script.snaps[1].row, 1);
    EXPECT_STREQ(num, " 300");
}

TEST_F(Forms, TypingAcrossThePointAlignsTheIntegerPart)
{
    char buf[8] = "";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, buf, "###.#", FORM_NUMERIC, 0, nullptr, 0), 0);
    // Blank, 7 and blank fill the three integer positions one by one. Stepping over the point
    // closes up the blank behind the 7, so " 7 " becomes "  7", and the cursor stands on the one
    // fraction digit in column 4.
    EXPECT_EQ(read_form(keys(" 7 ", kSnap)), 1);
    EXPECT_EQ(script.snaps[0].rows[0].substr(0, 5), "  7.0");
    EXPECT_EQ(script.snaps[0].col, 4);
}

TEST_F(Forms, NumericTextsAreNormalisedAtDefinition)
{
    struct Case {
        const char* mask;
        const char* text;
        const char* shows;
    };
    // Blanks inside the integer part are closed up, leading zeros are removed and the rest is set
    // against the point, with at least one 0 kept where there are integer positions. In the
    // fraction, blanks become zeros. For "###.##", the text "1  5 " splits into "1  " and "5 " and
    // shows as "  1.50".
    const Case cases[] = {
        {"#####", "00120", "  120"},
        {"#####", "", "    0"},
        {"#####", "0000", "    0"},
        {"#####", "1 2", "   12"},
        {"###.##", "1  5 ", "  1.50"},
        {".###", "5", ".500"},
        {"'$'###.#", "42 1", "$ 42.1"},
    };
    for (const Case& c : cases) {
        script = Script{};
        char buf[12];
        std::strcpy(buf, c.text);
        ASSERT_EQ(form_begin(kNormal, kActive), 0);
        ASSERT_EQ(form_field(0, 0, buf, c.mask, FORM_NUMERIC, FORM_MODE_KEEP, nullptr, 0), 0) << c.mask;
        EXPECT_EQ(shown(0, 0, static_cast<int>(std::strlen(c.shows))), c.shows) << c.mask << " " << c.text;
        EXPECT_EQ(read_form(keys()), 1);
    }
}

TEST_F(Forms, CtrlRAndEscRestoreANumericFieldNormalised)
{
    char buf[8] = "007";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, buf, "#####", FORM_NUMERIC, FORM_MODE_KEEP, nullptr, 0), 0);
    EXPECT_EQ(read_form(keys("98", kSnap, KEY_CTRL_R, kSnap, "5")), 1);
    EXPECT_EQ(script.snaps[0].rows[0].substr(0, 5), "98  7");
    EXPECT_EQ(script.snaps[1].rows[0].substr(0, 5), "    7");
    EXPECT_EQ(script.snaps[1].col, 2); // Ctrl-R leaves the cursor where it was
    EXPECT_EQ(shown(0, 0, 5), "    7");
    // The screen shows the normalised number after Esc, but the buffer gets back the text it was
    // given, merely padded to the five positions of the mask.
    EXPECT_STREQ(buf, "007  ");
}

// ---------------------------------------------------------------------------
// Editing keys

TEST_F(Forms, EditingKeysChangeTheTextAndMoveTheCursor)
{
    struct Case {
        const char* text;
        std::vector<KeyCode> keys;
        const char* shows;
        int col;
    };
    // The field has twelve positions, so a second End goes to column 11. Ctrl-T removes from the
    // cursor to the next word and closes up: from the "a" of "bar", "foo b" meets "baz". The two
    // erasing keys depend on insert mode. Overwriting, they leave blanks: Ctrl-Backspace before
    // "baz" blanks " bar " and stops at column 3. Inserting, they pull the rest up and give
    // "foobaz".
    const Case cases[] = {
        {"abc", keys(KEY_END), "abc", 3},
        {"abc", keys(KEY_END, KEY_END), "abc", 11},
        {"abcdefghijkl", keys(KEY_END), "abcdefghijkl", 11},
        {"", keys(KEY_END), "", 11},
        {"abc", keys(KEY_END, KEY_HOME), "abc", 0},
        {"foo bar baz", keys(KEY_CTRL_RIGHT), "foo bar baz", 4},
        {"foo bar baz", keys(KEY_CTRL_RIGHT, KEY_CTRL_RIGHT), "foo bar baz", 8},
        {"foo bar baz", keys(KEY_END, KEY_CTRL_LEFT), "foo bar baz", 8},
        {"foo bar baz", keys(KEY_END, KEY_CTRL_LEFT, KEY_CTRL_LEFT), "foo bar baz", 4},
        {"foo bar baz", keys(KEY_CTRL_T), "bar baz", 0},
        {"foo bar baz", keys(KEY_CTRL_RIGHT, KEY_CTRL_T), "foo baz", 4},
        {"foo bar baz", keys(KEY_CTRL_RIGHT, KEY_RIGHT, KEY_CTRL_T), "foo bbaz", 5},
        {"foo bar baz", keys(KEY_CTRL_RIGHT, KEY_CTRL_U), "foo", 4},
        {"foo bar baz", keys(KEY_END, KEY_CTRL_BACKSPACE), "foo bar", 7},
        {"foo bar baz", keys(KEY_CTRL_RIGHT, KEY_CTRL_RIGHT, KEY_CTRL_BACKSPACE), "foo     baz", 3},
        {"foo bar baz", keys(KEY_CTRL_RIGHT, KEY_CTRL_RIGHT, KEY_INS, KEY_CTRL_BACKSPACE), "foobaz", 3},
        {"foo bar baz", keys(KEY_RIGHT, KEY_RIGHT, KEY_CTRL_BACKSPACE), "  o bar baz", 0},
        {"foo bar baz", keys(KEY_CTRL_RIGHT, KEY_DEL), "foo ar baz", 4},
        {"foo bar baz", keys(KEY_END, KEY_BACKSPACE), "foo bar ba", 10},
        {"foo bar baz", keys(KEY_CTRL_RIGHT, KEY_RIGHT, KEY_BACKSPACE), "foo  ar baz", 4},
        {"foo bar baz", keys(KEY_CTRL_RIGHT, KEY_INS, KEY_BACKSPACE), "foobar baz", 3},
        {"foo bar baz", keys(KEY_INS, "x"), "xfoo bar baz", 1},
        {"foo bar baz", keys("xy"), "xyo bar baz", 2},
        {"foo bar baz", keys(KEY_CTRL_RIGHT, KEY_RIGHT, "Q", KEY_CTRL_R), "foo bar baz", 6},
        {"foo bar baz", keys(KEY_CTRL_RIGHT, KEY_BACKSPACE, KEY_BACKSPACE), "fo  bar baz", 2},
    };
    for (const Case& c : cases) {
        script = Script{};
        char buf[16];
        std::strcpy(buf, c.text);
        char other[4] = "";
        ASSERT_EQ(form_begin(kNormal, kActive), 0);
        ASSERT_EQ(form_field(0, 0, buf, "************", 0, FORM_MODE_KEEP, nullptr, 0), 0);
        // The second field makes it visible if a key leaves the first one: the cursor's row would
        // then no longer be 0.
        ASSERT_EQ(form_field(1, 0, other, "***", 0, FORM_MODE_KEEP, nullptr, 0), 0);
        EXPECT_EQ(read_form(c.keys), 1);
        EXPECT_EQ(last_snap().rows[0].substr(0, 12), pad(c.shows, 12)) << c.text;
        EXPECT_EQ(last_snap().row, 0) << c.shows;
        EXPECT_EQ(last_snap().col, c.col) << c.shows;
    }
}

TEST_F(Forms, InsertModeShowsABlockCursorAndEndsWhenTheFieldIsLeft)
{
    char a[8] = "abc", b[8] = "def";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, a, "*****", 0, 1, nullptr, 0), 0);
    ASSERT_EQ(form_field(1, 0, b, "*****", 0, 1, nullptr, 0), 0);
    // Ins switches back and forth, hence block, line, and block again before the Tab. Entering the
    // next field ends insert mode without another Ins, and the "x" proves it by replacing the "d".
    EXPECT_EQ(
        read_form(keys(kSnap, KEY_INS, kSnap, KEY_INS, kSnap, KEY_INS, KEY_TAB, kSnap, "x", kAccept)), 0);
    ASSERT_EQ(script.snaps.size(), 4u);
    EXPECT_FALSE(script.snaps[0].block);
    EXPECT_TRUE(script.snaps[1].block);
    EXPECT_FALSE(script.snaps[2].block);
    EXPECT_FALSE(script.snaps[3].block);
    EXPECT_STREQ(b, "xef  "); // overwritten, not inserted
}

TEST_F(Forms, CtrlYBlanksTheRestOfTheFormButNotEarlierFields)
{
    char a[8] = "first", b[8] = "second", c[8] = "third";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, a, "******", 0, 1, nullptr, 0), 0);
    ASSERT_EQ(form_field(1, 0, b, "******", 0, 1, nullptr, 0), 0);
    ASSERT_EQ(form_field(2, 0, c, "******", 0, 1, nullptr, 0), 0);
    // Ctrl-Y is pressed on the third character of the second field. "se" before the cursor is
    // kept, the rest of that field and the whole third field go blank, and the cursor stays in
    // column 2.
    EXPECT_EQ(read_form(keys(KEY_TAB, KEY_RIGHT, KEY_RIGHT, KEY_CTRL_Y, kSnap, kAccept)), 0);
    // What each row showed after Ctrl-Y is what its buffer holds at the end.
    const char* const bufs[] = {a, b, c};
    const char* const texts[] = {"first ", "se    ", "      "};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(script.snaps[0].rows[r].substr(0, 6), texts[r]) << r;
        EXPECT_STREQ(bufs[r], texts[r]) << r;
    }
    EXPECT_EQ(headless_attr(srow(2), scol(0)), kNormal);
    EXPECT_EQ(script.snaps[0].col, 2);
}

// ---------------------------------------------------------------------------
// Moving between fields

// A form that each test finds defined. A table of cases reads it once per
// case, and a read that ends takes the form away, so each case defines it
// again.
class BuiltForm : public Forms {
protected:
    void SetUp() override
    {
        Forms::SetUp();
        build();
    }
    virtual void build() = 0;

    // Reads the form with the keys and a fresh script, defining it again first
    // when an earlier read ended it.
    int read_again(const std::vector<KeyCode>& k)
    {
        script = Script{};
        // The first case uses the form built by SetUp. Building while one is still standing would
        // put a second form on top of it.
        if (window_form() == nullptr)
            build();
        return read_form(k);
    }
};

class ThreeRows : public BuiltForm {
protected:
    void build() override
    {
        ASSERT_EQ(form_begin(kNormal, kActive), 0);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(form_field(i, 0, bufs[i], "***", 0, 1, nullptr, 0), 0);
    }
    // Not refilled between cases. The texts survive because each read in these tests ends with
    // Esc, which puts the contents of the buffers back.
    char bufs[3][4] = {"abc", "de", "f"};
};

TEST_F(ThreeRows, MovingPastTheEdgesOfTheFormWrapsRound)
{
    struct Case {
        std::vector<KeyCode> keys;
        int row, col;
    };
    // Left over the edge goes to the last position of the field before, not to the end of its
    // text: column 2, though "f" ends at column 1. The two erasing keys do not wrap at the start
    // of the form, since they would otherwise wipe text at its far end.
    const Case cases[] = {
        {keys(KEY_LEFT), 2, 2}, // first field start -> last field's last position
        {keys(KEY_CTRL_END), 2, 2},
        {keys(KEY_CTRL_END, KEY_RIGHT), 0, 0}, // last field's end -> first field
        {keys(KEY_CTRL_END, KEY_CTRL_HOME), 0, 0},
        {keys(KEY_BACKSPACE), 0, 0}, // nothing at the start of the form
        {keys(KEY_CTRL_BACKSPACE), 0, 0},
        {keys(KEY_TAB, KEY_TAB, KEY_TAB), 0, 0},
        {keys(KEY_SHIFT_TAB), 2, 0},
        {keys(KEY_RIGHT, KEY_RIGHT, KEY_RIGHT), 1, 0},
        {keys(KEY_TAB, KEY_LEFT), 0, 2},
        {keys(KEY_CTRL_RIGHT), 1, 0}, // a full word runs to the next field
        {keys(KEY_TAB, KEY_CTRL_LEFT), 0, 0},
        {keys(KEY_ENTER), 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_again(c.keys), 1);
        EXPECT_EQ(last_snap().row, c.row);
        EXPECT_EQ(last_snap().col, c.col);
        // Catches a moving or erasing key that altered the first field on its way.
        EXPECT_EQ(last_snap().rows[0].substr(0, 3), "abc");
    }
}

TEST_F(ThreeRows, BackspaceAtAFieldStartGoesToTheEndOfThePreviousText)
{
    // "abc" fills its field, so the cursor lands on its last character, which
    // Backspace erases; "de" leaves the cursor on the blank after it.
    EXPECT_EQ(read_form(keys(KEY_TAB, KEY_BACKSPACE, kSnap, KEY_TAB, KEY_TAB, KEY_BACKSPACE, kSnap)), 1);
    EXPECT_EQ(script.snaps[0].rows[0].substr(0, 3), "ab ");
    EXPECT_EQ(script.snaps[0].row, 0);
    EXPECT_EQ(script.snaps[0].col, 2);
    EXPECT_EQ(script.snaps[1].rows[1].substr(0, 3), "de ");
    EXPECT_EQ(script.snaps[1].row, 1);
    EXPECT_EQ(script.snaps[1].col, 2);
}

TEST_F(Forms, FieldsCarryTheirHelpCategories)
{
    char a[4] = "", b[4] = "";
    help_make_current(3);
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, a, "***", 0, 0, nullptr, 11), 0);
    ASSERT_EQ(form_field(1, 0, b, "***", 0, 0, nullptr, 0), 0);
    EXPECT_EQ(read_form(keys(KEY_TAB, KEY_SHIFT_TAB)), 1);
    // The second field's category of 0 becomes current too. The 3 set before the form began does
    // not show through.
    const std::vector<std::uint16_t> expected = {11, 0, 11};
    EXPECT_EQ(script.helps, expected);
    EXPECT_EQ(help_current_category(), 11); // not restored when the form ends
}

class Grid : public BuiltForm {
protected:
    // Row 0: A at column 0 (10 wide) and B at 20; row 2: C at 5 (10 wide)
    // and D at 25 (5 wide); row 4: E at 0 and F at 16, both 4 wide, the
    // same distance from column 10.
    void build() override
    {
        ASSERT_EQ(form_begin(kNormal, kActive), 0);
        // The counting check hangs on this field alone, so checks counts attempts to leave A and
        // nothing else.
        ASSERT_EQ(form_field(0, 0, a, "**********", 0, 1, count_check, 0), 0);
        ASSERT_EQ(form_field(0, 20, b, "**********", 0, 1, nullptr, 0), 0);
        ASSERT_EQ(form_field(2, 5, c, "**********", 0, 1, nullptr, 0), 0);
        ASSERT_EQ(form_field(2, 25, d, "*****", 0, 1, nullptr, 0), 0);
        // E covers columns 2 to 5 and F columns 14 to 17.
        ASSERT_EQ(form_field(4, 2, e, "****", 0, 1, nullptr, 0), 0);
        ASSERT_EQ(form_field(4, 14, f, "****", 0, 1, nullptr, 0), 0);
        checks = 0;
    }
    // Static, because a form field takes a plain function for its check. The counter is therefore
    // static as well and outlives a single test, which is why build() sets it back to 0.
    static int count_check(char*)
    {
        ++checks;
        return 0;
    }
    static inline int checks = 0;
    char a[12] = "", b[12] = "", c[12] = "", d[8] = "", e[8] = "", f[8] = "";
};

TEST_F(Grid, UpAndDownChooseTheNearestFieldOnTheNearestRow)
{
    struct Case {
        std::vector<KeyCode> keys;
        int row, col;
    };
    // A column inside a field is at distance 0. Outside, the distance runs to the nearer end, and
    // the cursor lands on that end. From B's start in column 20, C ends at 14 and is 6 away, D
    // begins at 25 and is 5 away, so Down goes to D. An empty field has its End in the last
    // position, which is how the cursor gets to columns 9 and 29.
    const Case cases[] = {
        {keys(KEY_END, KEY_END, KEY_LEFT, KEY_DOWN), 2, 8}, // column 8 lies inside C
        {keys(KEY_END, KEY_END, KEY_DOWN, KEY_UP), 0, 9}, // and back up into A
        {keys(KEY_TAB, KEY_DOWN), 2, 25}, // B to the first column of D
        {keys(KEY_TAB, KEY_END, KEY_END, KEY_DOWN), 2, 29}, // B's end to D's last column
        {keys(KEY_TAB, KEY_TAB, KEY_DOWN), 4, 5}, // C's column 5 lies inside E
        // From C's column 10, E (ending at 5) is 5 away and F (from 14) 4.
        {keys(KEY_TAB, KEY_TAB, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_DOWN), 4, 14},
        {keys(KEY_UP), 0, 0}, // nothing above A: the cursor stays
    };
    for (const Case& cs : cases) {
        EXPECT_EQ(read_again(cs.keys), 1);
        EXPECT_EQ(last_snap().row, cs.row);
        EXPECT_EQ(last_snap().col, cs.col);
    }
}

TEST_F(Grid, UpWithNothingAboveStillValidatesTheField)
{
    EXPECT_EQ(read_form(keys(KEY_RIGHT, KEY_UP, kSnap)), 1);
    // The form treats the key as an attempt to leave, which runs the check once, and then enters
    // the same field again. The Esc that closes the script runs no check, or the count would be 2.
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(script.snaps[0].row, 0);
    EXPECT_EQ(script.snaps[0].col, 1);
    EXPECT_EQ(script.snaps[0].attr, kActive); // entered again
}

TEST_F(Forms, EqualDistancesGoToTheFieldDefinedLater)
{
    char a[4] = "", g[4] = "", h[4] = "";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 5, a, "*", 0, 1, nullptr, 0), 0);
    ASSERT_EQ(form_field(1, 0, g, "***", 0, 1, nullptr, 0), 0); // ends at column 2: distance 3
    ASSERT_EQ(form_field(1, 8, h, "***", 0, 1, nullptr, 0), 0); // starts at column 8: distance 3
    EXPECT_EQ(read_form(keys(KEY_DOWN)), 1);
    EXPECT_EQ(last_snap().row, 1);
    EXPECT_EQ(last_snap().col, 8);
}

// ---------------------------------------------------------------------------
// Validation

int check_calls = 0;
int check_answer = 0;
int check_seen_len = 0;
// An answer of 0 lets the field pass. Another value refuses it and names the character for the
// cursor, counted from 1.
int answering_check(char* text)
{
    ++check_calls;
    check_seen_len = static_cast<int>(std::strlen(text));
    return check_answer;
}

TEST_F(Forms, AFieldFailingItsMaskHoldsTheCursorOnTheOffendingPosition)
{
    char bad[8] = "12 4", blank[8] = "", next[4] = "";
    check_calls = 0;
    check_answer = 0;
    // The blank in "12 4" is the offending position, column 2. Tab, Down and Ctrl-Enter are three
    // ways out and all stop there. Typing "3" gives "1234", and only then does Tab ask the check,
    // which receives the text at its full four characters.
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, bad, "####", 0, 1, answering_check, 0), 0);
    ASSERT_EQ(form_field(1, 0, blank, "####", 0, 1, nullptr, 0), 0);
    ASSERT_EQ(form_field(2, 0, next, "***", 0, 1, nullptr, 0), 0);
    EXPECT_EQ(
        read_form(keys(KEY_TAB, kSnap, KEY_DOWN, kSnap, KEY_CTRL_ENTER, kSnap, "3", KEY_TAB, KEY_TAB, kSnap)),
        1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(script.snaps[i].row, 0) << i;
        EXPECT_EQ(script.snaps[i].col, 2) << i;
    }
    EXPECT_EQ(check_calls, 1); // only once the mask passed
    EXPECT_EQ(check_seen_len, 4);
    // The entirely blank field can be left.
    EXPECT_EQ(script.snaps[3].row, 2);
    EXPECT_STREQ(bad, "12 4");
}

// A form whose fields are a text that fails its mask between two that pass,
// with its notice on the screen's last row.
class RefusedText : public Forms {
protected:
    static constexpr int kNoticeRow = 24;
    static constexpr Attr kNoticeAttr = 0x4C;
    void SetUp() override
    {
        Forms::SetUp();
        // Put there so that a test can see the notice row given back with its old contents.
        scr_put_string(kNoticeRow, 0, 0x07, "what the row showed");
        // The headless counter runs on from earlier tests, so the tests compare differences.
        beeps_before = headless_beeps();
        ASSERT_EQ(form_begin(kNormal, kActive), 0);
        ASSERT_EQ(form_field(0, 0, good, "***", 0, FORM_MODE_KEEP, nullptr, 0), 0);
        ASSERT_EQ(form_field(1, 0, bad, "****", 0, FORM_MODE_KEEP, nullptr, 0), 0);
        ASSERT_EQ(form_field(2, 0, last, "***", 0, FORM_MODE_KEEP, nullptr, 0), 0);
    }
    static std::string notice_row() { return headless_text(kNoticeRow, 0, 80); }
    static std::string notice() { return pad(FORM_REFUSED_NOTICE, 80); }
    char good[8] = "abc";
    // Written in two pieces because "d" is a hexadecimal digit and would otherwise be read as part
    // of the escape.
    char bad[8] = "ab\xb0"
                  "d"; // a shade character, which "*" refuses
    char last[8] = "xyz";
    int beeps_before = 0;
};

TEST_F(RefusedText, EnteringItBeepsAndSaysSoUntilTheFieldIsLeft)
{
    ASSERT_EQ(form_set_notice(kNoticeRow, kNoticeAttr), 0);
    EXPECT_EQ(read_form(keys(kSnap, KEY_TAB, kSnap, KEY_TAB, kSnap, "c", KEY_TAB, kSnap, KEY_CTRL_ENTER)), 0);
    ASSERT_EQ(script.snaps.size(), 4u);
    // The first field passes: nothing is said.
    EXPECT_EQ(headless_text(kNoticeRow, 0, 19), "what the row showed");
    // Entering the refused text: a beep and the notice. Tab is refused with
    // another beep, the cursor on the shade.
    EXPECT_EQ(script.snaps[1].row, 1);
    EXPECT_EQ(script.snaps[2].row, 1);
    EXPECT_EQ(script.snaps[2].col, 2);
    // Corrected, the field is left, and the row shows what it showed.
    EXPECT_EQ(script.snaps[3].row, 2);
    EXPECT_EQ(headless_beeps() - beeps_before, 2);
    EXPECT_STREQ(bad, "abcd");
    EXPECT_EQ(notice_row(), pad("what the row showed", 80));
}

// The notice as the screen shows it while the refused field is current,
// taken by a key source that then ends the form with Esc.
std::string notice_seen;
Attr notice_seen_attr = 0;
// Uses script.next merely to count its calls: the first answers Tab, which enters the refused
// text, and the second finds the notice standing.
KeyCode tab_then_look(int*)
{
    if (script.next++ == 0)
        return KEY_TAB;
    notice_seen = headless_text(24, 0, 80);
    // The last column of the row, to show that the attribute reaches across the whole row.
    notice_seen_attr = headless_attr(24, 79);
    return KEY_ESC;
}

TEST_F(RefusedText, TheNoticeStandsInItsAttributeWhileTheFieldIsCurrent)
{
    ASSERT_EQ(form_set_notice(kNoticeRow, kNoticeAttr), 0);
    ASSERT_EQ(form_set_key_source(tab_then_look, nullptr), 0);
    EXPECT_EQ(form_read(), 1);
    EXPECT_EQ(notice_seen, notice());
    EXPECT_EQ(notice_seen_attr, kNoticeAttr);
    // Esc ends the form and gives the row back.
    EXPECT_EQ(notice_row(), pad("what the row showed", 80));
    EXPECT_STREQ(bad,
        "ab\xb0"
        "d");
}

TEST_F(RefusedText, AFormStartingOnItBeepsAtOnceAndWithoutANoticeRowOnlyBeeps)
{
    // Without a notice row the beeps alone tell: one on entry, one for each
    // refused attempt to leave or accept.
    char first[8] = "\xb1";
    // Stands on top of the form that the fixture began and is given no notice row of its own. The
    // text it starts on is refused, so the entry, the Tab and the Ctrl-Enter each beep.
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, first, "*", 0, FORM_MODE_KEEP, nullptr, 0), 0);
    EXPECT_EQ(read_form(keys(KEY_TAB, KEY_CTRL_ENTER)), 1);
    EXPECT_EQ(headless_beeps() - beeps_before, 3);
    EXPECT_EQ(notice_row(), pad("what the row showed", 80));
    // The outer form is current again; it is given back with Esc.
    EXPECT_EQ(read_form(keys()), 1);
}

// A check that refuses a number above 500 with words of its own, and a
// blank field without any.
constexpr const char* kAtMost500 = " At most 500";
int check_at_most_500(char* text)
{
    // Has to come first: a blank text would read as the number 0 and pass.
    if (txt_is_blank(text))
        return 1;
    if (std::strtol(text, nullptr, 10) > 500) {
        // The words belong to the refusal that follows, so they are given just before a non-zero
        // answer. The 2 puts the cursor on the second character.
        EXPECT_EQ(form_refuse_with(kAtMost500), 0);
        return 2;
    }
    return 0;
}

TEST_F(Forms, ACheckSaysItsOwnWordsUntilItPassesOrRefusesWithoutWords)
{
    scr_put_string(24, 0, 0x07, "what the row showed");
    const std::string before = pad("what the row showed", 80);
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    char number[8] = "999";
    char after[8] = "abc";
    // FORM_STAY holds the cursor after the third digit. Without it, typing "999" would itself try
    // to leave the field, and the check would run before the script's Tab.
    ASSERT_EQ(form_field(0, 0, number, "###", FORM_STAY, FORM_MODE_KEEP, check_at_most_500, 0), 0);
    ASSERT_EQ(form_field(1, 0, after, "***", 0, FORM_MODE_KEEP, nullptr, 0), 0);
    ASSERT_EQ(form_set_notice(24, 0x4C), 0);
    EXPECT_EQ(read_form(keys(kSnap, KEY_TAB, kSnap, KEY_HOME, KEY_CTRL_U, KEY_TAB, kSnap, KEY_HOME, "999",
                  KEY_TAB, kSnap, KEY_HOME, "400", KEY_TAB, kSnap, KEY_CTRL_ENTER)),
        0);
    ASSERT_EQ(script.snaps.size(), 5u);
    // Entered: the mask passes and the check is not asked yet.
    EXPECT_EQ(script.snaps[0].last_row, before);
    // Tab: the check refuses with its words, the cursor on its place.
    EXPECT_EQ(script.snaps[1].last_row, pad(kAtMost500, 80));
    EXPECT_EQ(script.snaps[1].row, 0);
    EXPECT_EQ(script.snaps[1].col, 1);
    // Blank: refused again, with no words; the earlier ones do not stay.
    EXPECT_EQ(script.snaps[2].last_row, before);
    EXPECT_EQ(script.snaps[2].row, 0);
    EXPECT_EQ(script.snaps[3].last_row, pad(kAtMost500, 80));
    // Put right, the field is left and the row shows what it showed.
    EXPECT_EQ(script.snaps[4].row, 1);
    EXPECT_EQ(script.snaps[4].last_row, before);
    EXPECT_STREQ(number, "400");
    EXPECT_EQ(headless_text(24, 0, 80), before);
}

TEST_F(Forms, WordsForARefusalNeedAForm)
{
    EXPECT_EQ(form_refuse_with(kAtMost500), FORM_NO_FORM);
    win_close_all();
    EXPECT_EQ(form_refuse_with(kAtMost500), WIN_NO_WINDOW);
}

TEST_F(Forms, TheNoticeRowIsRefusedWithoutAFormOrOffTheScreen)
{
    EXPECT_EQ(form_set_notice(24, 0x4C), FORM_NO_FORM);
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    // The screen has rows 0 to 24, so 25 is the first one refused, while row 0 is allowed. The
    // notice row counts from the top of the screen, not of the window.
    EXPECT_EQ(form_set_notice(25, 0x4C), WIN_BAD_POS);
    EXPECT_EQ(form_set_notice(-1, 0x4C), WIN_BAD_POS);
    EXPECT_EQ(form_set_notice(0, 0x4C), 0);
    char buf[4] = "";
    // A form without fields cannot be read to its end, so it gets one here in order to be closed
    // by Esc.
    ASSERT_EQ(form_field(0, 0, buf, "*", 0, FORM_MODE_KEEP, nullptr, 0), 0);
    EXPECT_EQ(read_form(keys()), 1);
    win_close_all();
    EXPECT_EQ(form_set_notice(24, 0x4C), WIN_NO_WINDOW);
}

TEST_F(Forms, TheCheckRoutinesAnswerPlacesTheCursor)
{
    struct Case {
        int answer;
        int col;
    };
    // The answer counts from 1: 3 goes to column 2, and 6 to column 5. An answer outside 1 to 6
    // still refuses the field but puts the cursor on the first position. End is pressed beforehand
    // so that column 0 cannot be where the cursor already stood.
    const Case cases[] = {{3, 2}, {1, 0}, {99, 0}, {-5, 0}, {6, 5}};
    for (const Case& c : cases) {
        script = Script{};
        check_answer = c.answer;
        char a[8] = "abcdef", b[4] = "";
        ASSERT_EQ(form_begin(kNormal, kActive), 0);
        ASSERT_EQ(form_field(0, 0, a, "******", 0, 1, answering_check, 0), 0);
        ASSERT_EQ(form_field(1, 0, b, "***", 0, 1, nullptr, 0), 0);
        EXPECT_EQ(read_form(keys(KEY_END, KEY_TAB, kSnap)), 1);
        EXPECT_EQ(last_snap().row, 0) << c.answer;
        EXPECT_EQ(last_snap().col, c.col) << c.answer;
    }
}

// Like the record editor's number check: it justifies the text in place.
int justify_check(char* text)
{
    txt_left_justify(text);
    return 0;
}

int shortening_check(char* text)
{
    // A routine that cuts the text short must not leave a hole in the field.
    text[1] = '\0';
    return 2;
}

TEST_F(Forms, ChangesMadeByTheCheckRoutineAreShownAndKeptInShape)
{
    char a[8] = "ab", b[8] = "";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, a, "*****", 0, 1, shortening_check, 0), 0);
    ASSERT_EQ(form_field(1, 0, b, "***", 0, 1, nullptr, 0), 0);
    // The check leaves "a" followed by a zero. The form fills the text with blanks again and
    // places the cursor on column 1 for the answer 2. Home moves it away first, so that End has to
    // find the end of the text by itself.
    EXPECT_EQ(read_form(keys(KEY_TAB, kSnap, KEY_HOME, KEY_END, kSnap)), 1);
    EXPECT_EQ(script.snaps[0].rows[0].substr(0, 5), "a    ");
    EXPECT_EQ(script.snaps[0].col, 1);
    EXPECT_EQ(script.snaps[1].col, 1); // End finds the text ending after "a"
}

TEST_F(Forms, ATextJustifiedByTheCheckRoutineIsShownAndKept)
{
    char a[8] = "  42", b[8] = "";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, a, "%%%%%", 0, 1, justify_check, 0), 0);
    ASSERT_EQ(form_field(1, 0, b, "***", 0, 1, nullptr, 0), 0);
    // The justified text is on the screen and in the accepted buffer even though the field was
    // already left when the form ended.
    EXPECT_EQ(read_form(keys(KEY_TAB, kAccept)), 0);
    EXPECT_EQ(shown(0, 0, 5), "42   ");
    EXPECT_STREQ(a, "42   ");
}

TEST_F(Forms, AcceptingValidatesOnlyTheCurrentField)
{
    char a[8] = "ok", b[8] = "1 2 ";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, a, "****", 0, 1, nullptr, 0), 0);
    ASSERT_EQ(form_field(1, 0, b, "####", 0, 1, nullptr, 0), 0);
    // The second field holds "1 2 ", which its mask would refuse, but the form is accepted from
    // the first field without looking at it. A caller cannot take a result of 0 as proof that
    // fields the user did not visit are valid.
    EXPECT_EQ(read_form(keys("OK", KEY_CTRL_ENTER)), 0);
    EXPECT_EQ(end_key, KEY_CTRL_ENTER);
    EXPECT_STREQ(a, "OK  ");
    EXPECT_STREQ(b, "1 2 ");
}

TEST_F(Forms, TheKeySourcesAcceptFlagWaitsForAValidField)
{
    char a[8] = "1 2";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, a, "###", 0, 1, nullptr, 0), 0);
    // The first kAccept is refused by the blank in "1 2" and leaves the form open with the cursor
    // on it. The "0" does not complete that earlier request: it takes the second kAccept, and so
    // the stored ending key is F10.
    EXPECT_EQ(read_form(keys(kAccept, kSnap, "0", kAccept)), 0);
    EXPECT_EQ(script.snaps[0].col, 1);
    EXPECT_EQ(end_key, KEY_F10);
    EXPECT_STREQ(a, "102");
}

TEST_F(Forms, BackspaceRefusedByAnInvalidFieldErasesNothing)
{
    char a[8] = "ok", b[8] = "1 3 ";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, a, "****", 0, 1, nullptr, 0), 0);
    ASSERT_EQ(form_field(1, 0, b, "####", 0, 1, nullptr, 0), 0);
    // Backspace in column 0 would go to the field before and erase there, so it first counts as
    // leaving. The blank in "1 3 " forbids that and draws the cursor to column 1. The second round
    // does the same in insert mode.
    EXPECT_EQ(
        read_form(keys(KEY_TAB, KEY_HOME, KEY_BACKSPACE, kSnap, KEY_INS, KEY_HOME, KEY_BACKSPACE, kSnap)), 1);
    for (const Snap& s : script.snaps) {
        EXPECT_EQ(s.row, 1);
        EXPECT_EQ(s.col, 1);
        EXPECT_EQ(s.rows[1].substr(0, 4), "1 3 ");
    }
}

// ---------------------------------------------------------------------------
// Accepting and abandoning

TEST_F(Forms, EscRestoresEveryBufferAndRedrawsTheOldTexts)
{
    char a[8] = "alpha", b[8] = "beta", c[8] = "gamma";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, a, "*****", 0, 1, nullptr, 0), 0);
    ASSERT_EQ(form_field(1, 0, b, "*****", 0, 1, nullptr, 0), 0);
    ASSERT_EQ(form_field(2, 0, c, "*****", 0, 1, nullptr, 0), 0);
    // Each field is changed before the Esc, so restoring just the current one would not do. The
    // buffer holding "beta" comes back with one blank, since the definition had already padded it
    // to five.
    EXPECT_EQ(read_form(keys("XX", KEY_TAB, "YY", KEY_TAB, "ZZ", kSnap, KEY_ESC)), 1);
    EXPECT_EQ(lib_status, 1);
    EXPECT_EQ(end_key, KEY_ESC);
    EXPECT_EQ(script.snaps[0].rows[0].substr(0, 5), "XXpha");
    EXPECT_STREQ(a, "alpha");
    EXPECT_STREQ(b, "beta ");
    EXPECT_STREQ(c, "gamma");
    const char* const texts[] = {"alpha", "beta ", "gamma"};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(shown(r, 0, 5), texts[r]);
        EXPECT_EQ(headless_attr(srow(r), scol(0)), kNormal);
    }
    EXPECT_EQ(win_active->form, nullptr);
}

TEST_F(Forms, AcceptingCopiesEveryFieldAndStoresTheEndingKey)
{
    char a[8] = "alpha", b[8] = "beta";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, a, "*****", 0, 1, nullptr, 0), 0);
    ASSERT_EQ(form_field(1, 0, b, "*****", 0, 1, nullptr, 0), 0);
    // Enter in the first field moves on, and in the last field it accepts.
    EXPECT_EQ(read_form(keys("A", KEY_ENTER, "B", KEY_ENTER)), 0);
    EXPECT_EQ(lib_status, 0);
    EXPECT_EQ(end_key, KEY_ENTER);
    EXPECT_STREQ(a, "Alpha");
    EXPECT_STREQ(b, "Beta ");
    EXPECT_EQ(headless_attr(srow(1), scol(0)), kNormal);
    EXPECT_EQ(win_active->form, nullptr);
}

TEST_F(Forms, EscIsIgnoredWhileTheLibraryDoesNotLetItAbort)
{
    lib_esc_enabled = 0;
    char a[8] = "";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, a, "***", 0, 0, nullptr, 0), 0);
    // Ends with Ctrl-Enter, because the Esc that scripted() gives after its last key would be
    // ignored here as well and the read would not return.
    EXPECT_EQ(read_form(keys(KEY_ESC, "x", KEY_CTRL_ENTER)), 0);
    EXPECT_STREQ(a, "x  ");
}

TEST_F(Forms, KeysComeFromTheKeyReaderWithoutAKeySource)
{
    char a[8] = "";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, a, "UUUU", 0, 0, nullptr, 0), 0);
    // The keys must be queued before the read, which does not return to the test until the form
    // ends.
    headless_type("zolt");
    headless_push_key(KEY_ENTER);
    EXPECT_EQ(form_read(), 0);
    EXPECT_STREQ(a, "ZOLT");
    EXPECT_EQ(headless_keys_left(), 0u);
}

// ---------------------------------------------------------------------------
// The form stack

TEST_F(Forms, FormsStackPerWindow)
{
    char a[4] = "", b[4] = "";
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    Form* outer = window_form();
    ASSERT_EQ(form_field(0, 0, a, "***", 0, 0, nullptr, 0), 0);
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    Form* inner = window_form();
    // A form begun in the same window goes on top of the one there, and field definitions and
    // reads then apply to the top form. Ending it brings the outer form back. inner is not touched
    // after the read, as the form is gone by then.
    EXPECT_EQ(inner->older, outer);
    EXPECT_EQ(outer->newer, inner);
    ASSERT_EQ(form_field(1, 0, b, "***", 0, 0, nullptr, 0), 0);
    headless_type("in");
    headless_push_key(KEY_ENTER);
    EXPECT_EQ(form_read(), 0);
    EXPECT_STREQ(b, "in ");
    EXPECT_EQ(window_form(), outer);
    EXPECT_EQ(outer->newer, nullptr);
    headless_type("out");
    headless_push_key(KEY_ENTER);
    EXPECT_EQ(form_read(), 0);
    EXPECT_STREQ(a, "out");
    EXPECT_EQ(win_active->form, nullptr);
}

// At file scope, since the test compares the text after the check has returned.
char nested_buf[8];
// Starts at a value that neither call is expected to return, so that a check which did not run
// cannot look like a success.
int nested_status = -1;
int nested_add_status = -1;
int nested_check(char*)
{
    // A form read inside the check of another form, in the same window; the
    // form being read cannot be given fields meanwhile.
    nested_add_status = form_field(3, 0, nested_buf, "***", 0, 0, nullptr, 0);
    form_begin(kNormal, kActive);
    form_field(3, 0, nested_buf, "***", 0, 0, nullptr, 0);
    // The inner form has no key source and reads these queued keys, while the outer one keeps its
    // script. The two inputs cannot take each other's keys.
    headless_type("yes");
    headless_push_key(KEY_ENTER);
    nested_status = form_read();
    return 0;
}

TEST_F(Forms, AFormReadInsideACheckRoutineLeavesTheOuterFormCurrent)
{
    char a[4] = "", b[4] = "";
    nested_buf[0] = '\0';
    ASSERT_EQ(form_begin(kNormal, kActive), 0);
    ASSERT_EQ(form_field(0, 0, a, "***", 0, 0, nested_check, 0), 0);
    ASSERT_EQ(form_field(1, 0, b, "***", 0, 0, nullptr, 0), 0);
    // Tab leaves the first field and so runs the nested form to its end. The snap and the "y"
    // after it show that the outer form then goes on in its second field, with its own text
    // intact.
    script.keys = keys("x", KEY_TAB, kSnap, "y", KEY_ENTER);
    ASSERT_EQ(form_set_key_source(scripted, nullptr), 0);
    EXPECT_EQ(form_read(), 0);
    EXPECT_EQ(nested_add_status, FORM_NO_FORM);
    EXPECT_EQ(nested_status, 0);
    EXPECT_STREQ(nested_buf, "yes");
    EXPECT_STREQ(a, "x  ");
    EXPECT_STREQ(b, "y  ");
    EXPECT_EQ(script.snaps[0].row, 1);
    EXPECT_EQ(win_active->form, nullptr);
}

} // namespace
