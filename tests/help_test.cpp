// The help viewer over the headless host: help files are written byte by byte
// into a temporary directory, and the screen is looked at every time help
// waits for a key (through the idle hook, which the key reader runs when the
// script has no key left).
#include "app/helppath.h"
#include "lib/input/form.h"
#include "lib/input/help.h"
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/files.h"
#include "platform/headless/headless.h"
#include "tests/testfiles.h"
#include "tests/testscreen.h"
#include "tests/teststate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Help files, byte by byte

struct HelpCat {
    std::int16_t number;
    std::string name; // cut or padded to the 30 bytes of the name field
    std::string text;
};

std::string le16(std::int16_t v)
{
    const auto u = static_cast<std::uint16_t>(v);
    return {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

std::string le32(std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((u >> (8 * i)) & 0xFF);
    return s;
}

std::string index_record(std::int16_t number, std::string name, std::int32_t offset)
{
    name.resize(30, '\0');
    return le16(number) + name + le32(offset);
}

// A help file: the first line, an index record for each category (with the
// offset of its text) and, when asked, the end record, then the texts.
std::string help_file(const std::vector<HelpCat>& cats, bool end_record = true,
    const std::string& first_line = "*I ZOLT help\r\n")
{
    const std::size_t records = cats.size() + (end_record ? 1 : 0);
    std::size_t offset = first_line.size() + 36 * records;
    std::string index, texts;
    for (const HelpCat& c : cats) {
        index += index_record(c.number, c.name, static_cast<std::int32_t>(offset + texts.size()));
        texts += c.text;
    }
    if (end_record)
        index += index_record(0, "", -1);
    return first_line + index + texts;
}

// ---------------------------------------------------------------------------
// Watching the screen while help waits

struct Shot {
    std::vector<Cell> cells;
    std::uint16_t mouse_mode;
    bool cursor_visible;

    Cell cell(int row, int col) const { return cells[static_cast<std::size_t>(row * 80 + col)]; }
    std::uint8_t attr(int row, int col) const { return static_cast<std::uint8_t>(cell(row, col) >> 8); }
    std::string text(int row, int col, int len) const
    {
        std::string s;
        for (int c = col; c < col + len; ++c)
            s += static_cast<char>(cell(row, c) & 0xFF);
        return s;
    }
    bool contains(const std::string& what) const
    {
        for (int r = 0; r < 25; ++r)
            if (text(r, 0, 80).find(what) != std::string::npos)
                return true;
        return false;
    }
};

// The input still to come: a key, or a right-button click when the value is
// kRightClick.
constexpr KeyCode kRightClick = 0xFFFF;
std::vector<KeyCode> script;
std::vector<Shot> shots;

Shot take_shot()
{
    Shot s;
    s.cells = snapshot();
    s.mouse_mode = kb_mouse_mode;
    s.cursor_visible = headless_cursor_visible();
    return s;
}

// Run by the key reader whenever it waits with no scripted key left: looks
// at the screen and hands over the next key of the script.
void watcher()
{
    shots.push_back(take_shot());
    if (script.empty())
        return;
    const KeyCode k = script.front();
    script.erase(script.begin());
    if (k == kRightClick)
        headless_mouse_click(1, 12, 40);
    else
        headless_push_key(k);
}

// ---------------------------------------------------------------------------
// The help window of the application: rows 3 to 20, columns 8 to 71.

constexpr int kTop = 3, kLeft = 8, kBottom = 20, kRight = 71;
constexpr int kInTop = kTop + 1, kInLeft = kLeft + 1;
constexpr Attr kWindow = 0x30, kText = 0x3F, kLink = 0x3E, kSelected = 0x4F;
constexpr int kIndicatorCol = kLeft + 52;

class HelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_screen();
        script.clear();
        shots.clear();
        kb_idle_hook = watcher;
        std::snprintf(name_, sizeof name_, "zolt.hlp");
        ASSERT_EQ(help_init(name_, KEY_F1, kWindow, kText, kLink, kSelected, nullptr), 0);
        ASSERT_EQ(help_set_window(kTop, kLeft, kBottom, kRight, BOX_SINGLE, true), 0);
        help_clear();
        heap_before_ = lib_heap_used();
    }

    void TearDown() override { reset_module_state(); }

    // Shows the help of a category with the keys given, and checks that help
    // took all of them and gave back everything it held.
    void show(std::uint16_t category, std::vector<KeyCode> keys)
    {
        help_set_category(category);
        script = std::move(keys);
        help_show();
        EXPECT_TRUE(script.empty()) << script.size() << " keys were not read";
        EXPECT_EQ(win_count, 0);
        EXPECT_EQ(lib_heap_used(), heap_before_);
    }

    // The rows of the window's inside in one shot, each cut at its last
    // non-blank.
    static std::string inside_row(const Shot& s, int row)
    {
        std::string t = s.text(kInTop + row, kInLeft, kRight - kInLeft);
        t.erase(t.find_last_not_of(' ') + 1);
        return t;
    }

    static std::string indicator(const Shot& s) { return s.text(kBottom, kIndicatorCol, 9); }

    // The help files of a test are written here; it is the current
    // directory from before SetUp until after TearDown.
    TempDir dir_{"help"};
    char name_[64];
    std::size_t heap_before_ = 0;
};

const std::string kFill5(5, '\xC4');
const std::string kFill9(9, '\xC4');

// ---------------------------------------------------------------------------
// Set-up

TEST(HelpSetup, UpperCasesOnlyTheLastPathComponent)
{
    headless_reset();
    struct Case {
        const char* given;
        const char* expected;
    } cases[] = {
        {"zolt.hlp", "ZOLT.HLP"},
        {"/usr/share/zolt/zolt.hlp", "/usr/share/zolt/ZOLT.HLP"},
        {"rel/dir/Help.Hlp", "rel/dir/HELP.HLP"},
        {"dir/", "dir/"},
    };
    for (const Case& c : cases) {
        char name[64];
        std::snprintf(name, sizeof name, "%s", c.given);
        EXPECT_EQ(help_init(name, KEY_F1, 0x07, 0x07, 0x07, 0x70, nullptr), 0);
        EXPECT_STREQ(name, c.expected);
        help_reset();
    }
}

TEST(HelpSetup, WithoutMemoryForTheHotKeyHelpStaysUninitialised)
{
    headless_reset();
    help_reset();
    char name[] = "zolt.hlp";
    lib_fail_allocations(1);
    EXPECT_EQ(help_init(name, KEY_F1, 0x07, 0x07, 0x07, 0x70, nullptr), 2);
    lib_fail_allocations(0);
    EXPECT_STREQ(name, "zolt.hlp");
    EXPECT_FALSE(help_initialised());
    EXPECT_EQ(help_set_window(3, 8, 20, 71, 0, true), HELP_NOT_INITIALISED);
    EXPECT_EQ(help_set_category(5), HELP_NOT_INITIALISED);
    // No hook was left behind: F1 reaches the caller.
    headless_push_key(KEY_F1);
    EXPECT_EQ(kb_read_key(), KEY_F1);
}

TEST(HelpSetup, SetWindowNeedsInit)
{
    headless_reset();
    help_reset();
    EXPECT_EQ(help_set_window(3, 8, 20, 71, 0, true), HELP_NOT_INITIALISED);
    EXPECT_EQ(lib_status, HELP_NOT_INITIALISED);
    char name[] = "ZOLT.HLP";
    ASSERT_EQ(help_init(name, KEY_F1, 0x07, 0x07, 0x07, 0x70, nullptr), 0);
    EXPECT_EQ(help_set_window(3, 8, 20, 71, 0, true), 0);
    help_reset();
}

// ---------------------------------------------------------------------------
// Pages

TEST_F(HelpTest, PagesIndicatorsAndPagingAtTheEnds)
{
    write_text("ZOLT.HLP",
        help_file({{7, "Paging", "First page\r\n*P\r\nSecond page\r\n*p\r\nThird page\r\n*E\r\n"}}));
    show(7, {KEY_PGUP, KEY_PGDN, KEY_PGDN, KEY_PGDN, KEY_PGUP, KEY_PGUP, KEY_ESC});
    // A key that changes nothing takes no new look at the screen, but every
    // wait for a key does.
    ASSERT_EQ(shots.size(), 7u);
    struct Expect {
        const char* text;
        std::string indicator;
    } expected[] = {
        {"First page", kFill5 + "PgDn"}, // at the start
        {"First page", kFill5 + "PgDn"}, // PgUp on the first page keeps it
        {"Second page", "PgUp/PgDn"}, // PgDn
        {"Third page", kFill5 + "PgUp"}, // PgDn
        {"Third page", kFill5 + "PgUp"}, // PgDn on the last page keeps it
        {"Second page", "PgUp/PgDn"}, // PgUp
        {"First page", kFill5 + "PgDn"}, // PgUp
    };
    for (std::size_t i = 0; i < shots.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(inside_row(shots[i], 0), expected[i].text);
        EXPECT_EQ(inside_row(shots[i], 1), "");
        EXPECT_EQ(indicator(shots[i]), expected[i].indicator);
        EXPECT_EQ(shots[i].attr(kBottom, kIndicatorCol + 5), kWindow);
    }
    // The window: the title on the top border, the text in the text colour.
    EXPECT_EQ(shots[0].text(kTop, kLeft + 28, 8), "[ Help ]");
    EXPECT_EQ(shots[0].attr(kTop, kLeft + 28), kWindow);
    EXPECT_EQ(shots[0].attr(kInTop, kInLeft), kText);
    EXPECT_EQ(shots[0].attr(kInTop + 5, kInLeft + 5), kWindow);
    EXPECT_FALSE(shots[0].cursor_visible);
}

TEST_F(HelpTest, OnePageShowsBorderCharactersAndIgnoresPaging)
{
    write_text("ZOLT.HLP", help_file({{3, "One", "Line one\nLine two\n*E\n"}}));
    show(3, {KEY_PGDN, KEY_PGUP, 'x', KEY_ESC});
    ASSERT_EQ(shots.size(), 4u);
    for (const Shot& s : shots) {
        EXPECT_EQ(inside_row(s, 0), "Line one");
        EXPECT_EQ(inside_row(s, 1), "Line two");
        EXPECT_EQ(indicator(s), kFill9);
    }
}

// The filler of the indicators takes the border's own horizontal line.
TEST_F(HelpTest, IndicatorFillerFollowsTheBoxStyle)
{
    write_text("ZOLT.HLP", help_file({{3, "Two", "A\n*P\nB\n*E\n"}}));
    const struct {
        int style;
        char line;
    } styles[] = {{BOX_SINGLE, '\xC4'}, {BOX_DOUBLE, '\xCD'}, {BOX_DOUBLE_TOPS, '\xCD'}, {BOX_BLOCK, '\xDF'}};
    for (const auto& st : styles) {
        SCOPED_TRACE(st.style);
        ASSERT_EQ(help_set_window(kTop, kLeft, kBottom, kRight, st.style, true), 0);
        shots.clear();
        show(3, {KEY_PGDN, KEY_ESC});
        ASSERT_EQ(shots.size(), 2u);
        EXPECT_EQ(indicator(shots[0]), std::string(5, st.line) + "PgDn");
        EXPECT_EQ(indicator(shots[1]), std::string(5, st.line) + "PgUp");
        EXPECT_EQ(shots[0].text(kBottom, kIndicatorCol - 1, 1), std::string(1, st.line));
    }
}

TEST_F(HelpTest, WithoutTitleAndWithOpeningHook)
{
    static int opened = 0;
    static bool titled_before_hook = false;
    opened = 0;
    ASSERT_EQ(help_init(name_, KEY_F1, kWindow, kText, kLink, kSelected,
                  [] {
                      ++opened;
                      titled_before_hook = headless_text(kTop, kLeft + 28, 8) == "[ Help ]";
                      win_border_text(" Press [Esc] to quit Help ", 1, 20, kWindow);
                  }),
        0);
    write_text("ZOLT.HLP", help_file({{3, "One", "Text\n*E\n"}}));
    show(3, {KEY_ESC});
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(titled_before_hook);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].text(kBottom, kLeft + 20, 26), " Press [Esc] to quit Help ");

    ASSERT_EQ(help_set_window(kTop, kLeft, kBottom, kRight, BOX_SINGLE, false), 0);
    shots.clear();
    show(3, {KEY_ESC});
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].text(kTop, kLeft, 64), '\xDA' + std::string(62, '\xC4') + '\xBF');
}

// ---------------------------------------------------------------------------
// Links

const char kLinkLine[] = "See ^Other topic^ or 2^^3 for more.\n";

TEST_F(HelpTest, LinkLineShowsTextWithoutCaretsAndDefinesOneLink)
{
    write_text("ZOLT.HLP",
        help_file({{1, "Start", std::string("Intro\n") + kLinkLine + "*E\n"},
            {2, "Other topic", "Other text\n*E\n"}}));
    // Moving in every direction finds no second link.
    show(1, {KEY_RIGHT, KEY_DOWN, KEY_END, KEY_ESC});
    ASSERT_EQ(shots.size(), 4u);
    for (const Shot& s : shots) {
        EXPECT_EQ(inside_row(s, 1), "See Other topic or 2^3 for more.");
        // The link starts after the four characters before it and is the
        // selected item; nothing else on the page is a link.
        int link_cells = 0;
        for (int r = kInTop; r < kBottom; ++r)
            for (int c = kInLeft; c < kRight; ++c)
                if (s.attr(r, c) == kSelected || s.attr(r, c) == kLink)
                    ++link_cells;
        EXPECT_EQ(link_cells, 11);
        for (int c = 0; c < 11; ++c)
            EXPECT_EQ(s.attr(kInTop + 1, kInLeft + 4 + c), kSelected) << c;
        EXPECT_EQ(s.attr(kInTop + 1, kInLeft + 3), kText);
        EXPECT_EQ(s.attr(kInTop + 1, kInLeft + 15), kText);
    }
}

TEST_F(HelpTest, ChoosingALinkShowsItsCategory)
{
    write_text("ZOLT.HLP",
        help_file({{1, "Start", std::string("Intro\n") + kLinkLine + "*E\n"},
            {2, "OTHER TOPIC", "Other text\n*P\nOther page two\n*E\n"}}));
    show(1, {KEY_ENTER, KEY_PGDN, KEY_PGUP, KEY_ESC});
    ASSERT_EQ(shots.size(), 4u);
    EXPECT_EQ(inside_row(shots[1], 0), "Other text");
    EXPECT_EQ(inside_row(shots[1], 1), "");
    EXPECT_EQ(indicator(shots[1]), kFill5 + "PgDn");
    EXPECT_EQ(inside_row(shots[2], 0), "Other page two");
    // Paging stays within the linked category.
    EXPECT_EQ(inside_row(shots[3], 0), "Other text");
}

TEST_F(HelpTest, LinkByHotKeyLetterMovesThenEnterChooses)
{
    write_text("ZOLT.HLP",
        help_file({{1, "Start", "^Alpha^ ^Beta^ ^Gamma^\n*E\n"}, {2, "Alpha", "Alpha text\n*E\n"},
            {3, "Gamma", "Gamma text\n*E\n"}}));
    show(1, {'g', KEY_ENTER, KEY_ESC});
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(shots[1].attr(kInTop, kInLeft + 11), kSelected);
    EXPECT_EQ(shots[1].attr(kInTop, kInLeft), kLink);
    EXPECT_EQ(inside_row(shots[2], 0), "Gamma text");
}

TEST_F(HelpTest, LinkToAMissingNameSaysSoAndShowsThePageAgain)
{
    write_text("ZOLT.HLP", help_file({{1, "Start", "Go ^Nowhere^ now\n*P\nSecond\n*E\n"}}));
    show(1, {KEY_ENTER, ' ', KEY_ESC});
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_TRUE(shots[1].contains("Help category not found:  Nowhere"));
    EXPECT_TRUE(shots[1].contains("Press a key to continue."));
    EXPECT_EQ(inside_row(shots[2], 0), "Go Nowhere now");
    EXPECT_EQ(inside_row(shots[2], 1), "");
    EXPECT_EQ(indicator(shots[2]), kFill5 + "PgDn");
}

TEST_F(HelpTest, PagingFromAPageWithLinks)
{
    write_text("ZOLT.HLP",
        help_file({{1, "Start", "P0 ^A^\n*P\nP1 ^A^\n*P\nP2 ^A^\n*E\n"}, {2, "A", "Text of A\n*E\n"}}));
    show(1, {KEY_PGUP, KEY_PGDN, KEY_PGDN, KEY_PGDN, KEY_PGUP, KEY_ESC});
    ASSERT_EQ(shots.size(), 6u);
    const char* expected[] = {"P0 A", "P0 A", "P1 A", "P2 A", "P2 A", "P1 A"};
    for (std::size_t i = 0; i < shots.size(); ++i)
        EXPECT_EQ(inside_row(shots[i], 0), expected[i]) << i;
    EXPECT_EQ(shots[3].attr(kInTop, kInLeft + 3), kSelected);
}

TEST_F(HelpTest, MoreThan38LinksShowTheRestAsText)
{
    std::string page;
    for (int i = 0; i < 40; ++i)
        page += "^L" + std::to_string(i) + "^\n";
    write_text("ZOLT.HLP", help_file({{1, "Start", page + "*E\n"}, {2, "L37", "Last link\n*E\n"}}));
    // A page of 40 lines scrolls in a window of 16; End selects the last
    // link there is, which is the 38th.
    show(1, {KEY_END, KEY_ENTER, KEY_ESC});
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(inside_row(shots[2], 0), "Last link");
}

// ---------------------------------------------------------------------------
// Which category

TEST_F(HelpTest, FormFieldWithoutCategoryShowsTheFallbackFromTheStack)
{
    write_text("ZOLT.HLP", help_file({{49, "Editor", "Editing a record\n*E\n"}, {5, "Other", "No\n*E\n"}}));
    ASSERT_GT(win_open(0, 0, 24, 79, BOX_SINGLE, 0x07, 0x07), 0);
    help_set_category(5);
    ASSERT_EQ(help_push(49), 0);
    char buffer[11] = "abc";
    ASSERT_EQ(form_begin(0x70, 0x1F), 0);
    ASSERT_EQ(form_field(2, 2, buffer, "**********", 0, FORM_MODE_KEEP, nullptr, 0), 0);
    headless_push_key(KEY_F1);
    script = {KEY_ESC, KEY_ESC};
    EXPECT_EQ(form_read(), 1);
    EXPECT_TRUE(script.empty());
    ASSERT_GE(shots.size(), 1u);
    EXPECT_EQ(inside_row(shots[0], 0), "Editing a record");
    help_drop();
}

TEST_F(HelpTest, StackIsSearchedFromTheTopForANonZeroEntry)
{
    write_text("ZOLT.HLP", help_file({{8, "Eight", "Eight\n*E\n"}, {9, "Nine", "Nine\n*E\n"}}));
    help_set_category(0);
    help_push(8);
    help_push(9);
    help_push(0);
    help_set_category(0);
    show(0, {KEY_ESC});
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(inside_row(shots[0], 0), "Nine");
    EXPECT_EQ(help_current_category(), 0);
}

TEST_F(HelpTest, NoCategoryAtAll)
{
    write_text("ZOLT.HLP", help_file({{1, "One", "One\n*E\n"}}));
    help_push(0);
    show(0, {'q'});
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(inside_row(shots[0], 0), "No help category defined.");
    EXPECT_EQ(inside_row(shots[0], 1), "Press a key to continue.");
    EXPECT_EQ(shots[0].attr(kInTop, kInLeft), kText);
}

TEST_F(HelpTest, MissingHelpFile)
{
    show(4, {KEY_ENTER});
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(inside_row(shots[0], 0), "Help file not found:  ZOLT.HLP");
    EXPECT_EQ(inside_row(shots[0], 1), "Press a key to continue.");
}

TEST_F(HelpTest, LowerCaseFileIsFound)
{
    write_text("zolt.hlp", help_file({{1, "One", "Found in lower case\n*E\n"}}));
    show(1, {KEY_ESC});
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(inside_row(shots[0], 0), "Found in lower case");
}

TEST_F(HelpTest, FirstLineMayBeLowerCaseAndLong)
{
    write_text("ZOLT.HLP", help_file({{1, "One", "Shown\n*E\n"}}, true, "*i" + std::string(200, '-') + "\n"));
    show(1, {KEY_ESC});
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(inside_row(shots[0], 0), "Shown");
}

// ---------------------------------------------------------------------------
// Damaged files: each gives a message or a clean stop.

struct DamageCase {
    const char* what;
    std::string bytes;
    std::uint16_t category;
    std::vector<KeyCode> keys;
    const char* shown; // text the first look finds on screen
};

std::vector<DamageCase> damage_cases()
{
    const std::string good_text = "Good text\n*E\n";
    std::vector<DamageCase> v;
    v.push_back({"offset past the end", "*I\n" + index_record(5, "Five", 100000) + index_record(0, "", -1), 5,
        {' '}, "Help category not found:  5"});
    v.push_back({"negative offset", "*I\n" + index_record(5, "Five", -7) + index_record(0, "", -1), 5, {' '},
        "Help category not found:  5"});
    v.push_back({"no end record, category missing", help_file({{5, "Five", good_text}}, false), 6, {' '},
        "Help category not found:  6"});
    v.push_back({"no end record, category there", help_file({{5, "Five", good_text}}, false), 5, {KEY_ESC},
        "Good text"});
    v.push_back({"index only, no end record", "*I\n" + index_record(5, "Five", 3), 6, {' '},
        "Help category not found:  6"});
    v.push_back({"no *E", help_file({{5, "Five", "Runs to the end\nof the file"}}), 5, {KEY_PGDN, KEY_ESC},
        "of the file"});
    v.push_back({"300-byte line", help_file({{5, "Five", std::string(300, 'w') + "\nAfter\n*E\n"}}), 5,
        {KEY_ESC}, "After"});
    v.push_back({"truncated index record", "*I\n" + index_record(5, "Five", 50).substr(0, 20), 5, {' '},
        "Help category not found:  5"});
    v.push_back({"empty file", "", 5, {' '}, "Help category not found:  5"});
    v.push_back({"first line not *I", help_file({{5, "Five", good_text}}, true, "ZOLT\n"), 5, {' '},
        "Help category not found:  5"});
    v.push_back({"no line feed at all", "*I", 5, {' '}, "Help category not found:  5"});
    v.push_back({"NUL bytes in the text", help_file({{5, "Five", std::string("Vis\0ible\n*E\n", 12)}}), 5,
        {KEY_ESC}, "Vis"});
    v.push_back({"links without end, carets at line ends",
        help_file({{5, "Five", "^open link\n^\n^^^\n^x^^\n*E\n"}}), 5, {KEY_ESC}, "open link"});
    return v;
}

TEST_F(HelpTest, DamagedFilesGiveAMessageOrACleanStop)
{
    for (const DamageCase& c : damage_cases()) {
        SCOPED_TRACE(c.what);
        write_text("ZOLT.HLP", c.bytes);
        shots.clear();
        show(c.category, c.keys);
        ASSERT_FALSE(shots.empty());
        EXPECT_TRUE(shots[0].contains(c.shown));
    }
}

TEST_F(HelpTest, LongLineIsReadAsSeveral)
{
    write_text("ZOLT.HLP", help_file({{5, "Five", std::string(300, 'w') + "\nAfter\n*E\n"}}));
    show(5, {KEY_ESC});
    ASSERT_EQ(shots.size(), 1u);
    // The pieces of 79 characters follow one another without a line break
    // and wrap at the 62-column inside: nothing is lost, nothing added.
    std::size_t shown = 0;
    for (int r = 0; r < 8; ++r) {
        const std::string row = inside_row(shots[0], r);
        if (row == "After")
            break;
        shown += row.size();
    }
    EXPECT_EQ(shown, 300u);
}

TEST_F(HelpTest, NameWithoutItsNulNeverMatchesALink)
{
    const std::string name30(30, 'N');
    write_text("ZOLT.HLP", help_file({{5, name30, "By number\n*E\n"}, {6, "Six", "^" + name30 + "^\n*E\n"}}));
    show(5, {KEY_ESC});
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(inside_row(shots[0], 0), "By number");
    shots.clear();
    show(6, {KEY_ENTER, ' ', KEY_ESC});
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_TRUE(shots[1].contains("Help category not found:  " + name30));
}

// ---------------------------------------------------------------------------
// Leaving help

TEST_F(HelpTest, EscGivesBackScreenCursorAndHotKeys)
{
    write_text("ZOLT.HLP",
        help_file(
            {{1, "Start", std::string(kLinkLine) + "*P\nTwo\n*E\n"}, {2, "Other topic", "Other\n*E\n"}}));
    // Something on the screen to come back: a window with a shadow and text.
    ASSERT_GT(win_open(2, 4, 15, 50, BOX_DOUBLE, 0x1E, 0x1F), 0);
    win_shadow(0x08);
    win_puts("Text under the help window\nsecond line");
    help_set_category(1);
    win_goto(3, 7);
    scr_cursor_block();
    const std::vector<Cell> before = snapshot();
    int row = 0, col = 0, shape_start = 0, shape_end = 0;
    headless_cursor(row, col);
    plat_get_cursor_shape(shape_start, shape_end);
    const std::size_t heap = lib_heap_used();

    // F1 opens help, a link is followed, Esc leaves; the key after it and a
    // second F1 reach the program as if help had never been there.
    headless_push_key(KEY_F1);
    script = {KEY_ENTER, KEY_ESC, 'x', KEY_F1, KEY_PGDN, KEY_ESC, 'y'};
    EXPECT_EQ(kb_read_key(), 'x');
    EXPECT_EQ(shots.size(), 3u);
    EXPECT_EQ(kb_read_key(), 'y');
    EXPECT_TRUE(script.empty());
    // Looks: help's page, the linked page, the wait for x; the wait for F1,
    // help's first page, its second page, the wait for y.
    ASSERT_EQ(shots.size(), 7u);
    EXPECT_EQ(inside_row(shots[1], 0), "Other");
    EXPECT_EQ(inside_row(shots[4], 0), "See Other topic or 2^3 for more.");
    EXPECT_EQ(inside_row(shots[5], 0), "Two");
    EXPECT_FALSE(kb_stuffed_waiting());

    EXPECT_EQ(snapshot(), before);
    int row_after = 0, col_after = 0, start_after = 0, end_after = 0;
    headless_cursor(row_after, col_after);
    plat_get_cursor_shape(start_after, end_after);
    EXPECT_EQ(row_after, row);
    EXPECT_EQ(col_after, col);
    EXPECT_EQ(start_after, shape_start);
    EXPECT_EQ(end_after, shape_end);
    EXPECT_EQ(help_current_category(), 1);
    EXPECT_EQ(lib_heap_used(), heap);
}

TEST_F(HelpTest, HiddenCursorStaysHidden)
{
    write_text("ZOLT.HLP", help_file({{1, "Start", "Text\n*E\n"}}));
    scr_hide_cursor();
    ASSERT_FALSE(headless_cursor_visible());
    show(1, {KEY_ESC});
    EXPECT_FALSE(headless_cursor_visible());
}

TEST_F(HelpTest, HotKeysDoNothingInsideHelpAndWorkAfterwards)
{
    static int quits = 0;
    quits = 0;
    ASSERT_EQ(kb_on_key(
                  KEY_ALT_X, [] { ++quits; }, 0),
        0);
    write_text("ZOLT.HLP",
        help_file({{1, "Start", "^Link^ text\n*P\nPage two\n*E\n"}, {2, "Link", "Linked\n*E\n"}}));
    help_set_category(1);
    headless_push_key(KEY_F1);
    // In the link menu, then on a page without links.
    script = {KEY_F1, KEY_ALT_X, KEY_PGDN, KEY_F1, KEY_ALT_X, KEY_ESC, KEY_ALT_X, 'z'};
    EXPECT_EQ(kb_read_key(), 'z');
    EXPECT_EQ(quits, 1);
    // The help window opened once: six waits in help, two after it.
    ASSERT_EQ(shots.size(), 8u);
    EXPECT_EQ(inside_row(shots[2], 0), "Link text");
    EXPECT_EQ(inside_row(shots[3], 0), "Page two");
    EXPECT_EQ(inside_row(shots[5], 0), "Page two");
    EXPECT_EQ(win_count, 0);
    kb_on_key(KEY_ALT_X, nullptr, 0);
}

TEST_F(HelpTest, MouseModeInsideAndAfterHelp)
{
    write_text("ZOLT.HLP", help_file({{1, "Start", "^Link^ text\n*E\n"}, {2, "Link", "Linked\n*E\n"}}));
    headless_set_mouse_present(true);
    ASSERT_NE(kb_mouse_init(), 0);
    kb_set_mouse_mode(MOUSE_KEYS | MOUSE_POINTER);
    kb_mouse_show();
    // A right click is Esc: it leaves the link menu and help.
    show(1, {kRightClick});
    ASSERT_FALSE(shots.empty());
    for (const Shot& s : shots)
        EXPECT_EQ(s.mouse_mode, MOUSE_KEYS);
    EXPECT_EQ(kb_mouse_mode, MOUSE_KEYS | MOUSE_POINTER);
    EXPECT_TRUE(headless_mouse_visible());

    kb_set_mouse_mode(MOUSE_KEYS);
    kb_mouse_hide();
    shots.clear();
    show(1, {KEY_ESC});
    EXPECT_EQ(kb_mouse_mode, MOUSE_KEYS);
    EXPECT_FALSE(headless_mouse_visible());
}

TEST_F(HelpTest, NoMemoryForTheWindowChangesNothing)
{
    write_text("ZOLT.HLP", help_file({{1, "Start", "Text\n*E\n"}}));
    const std::vector<Cell> before = snapshot();
    lib_fail_allocations(1);
    show(1, {});
    lib_fail_allocations(0);
    EXPECT_TRUE(shots.empty());
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(help_current_category(), 1);
    // The help key is still there.
    headless_push_key(KEY_F1);
    script = {KEY_ESC, 'a'};
    EXPECT_EQ(kb_read_key(), 'a');
    EXPECT_EQ(shots.size(), 2u);
}

// Found by the fuzz target after some 65000 runs: the 16-bit window handle
// counter comes round (it once gave 0, "no window", to a window that did
// open), and help must still know its window and close it.
TEST_F(HelpTest, WindowHandleCounterComingRound)
{
    write_text("ZOLT.HLP", help_file({{1, "Start", "Text\n*E\n"}}));
    win_last_handle = 65535;
    show(1, {KEY_ESC});
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(inside_row(shots[0], 0), "Text");
    EXPECT_EQ(win_count, 0);
}

TEST_F(HelpTest, ShortMemoryWhileShowingLinksLeavesThePageReadable)
{
    write_text("ZOLT.HLP", help_file({{1, "Start", "^One^ ^Two^\n*E\n"}, {2, "Two", "Second\n*E\n"}}));
    // Requests fail from the n-th on: the window and its title come first,
    // then the links' texts, the link menu, its items and hooks, stuffed keys.
    for (int skip = 3; skip < 14; ++skip) {
        SCOPED_TRACE(skip);
        shots.clear();
        help_set_category(1);
        script = {KEY_ESC, KEY_ESC, KEY_ESC, KEY_ESC};
        lib_fail_allocations(100, skip);
        help_show();
        lib_fail_allocations(0);
        script.clear();
        ASSERT_FALSE(shots.empty());
        EXPECT_EQ(inside_row(shots[0], 0), "One Two");
        EXPECT_EQ(win_count, 0);
        EXPECT_EQ(lib_heap_used(), heap_before_);
        EXPECT_FALSE(kb_stuffed_waiting());
    }
}

// One request that fails, wherever it falls, costs at most what it was for:
// when it is a link's text, only that link is plain and the others work.
TEST_F(HelpTest, LinkWithoutRoomForItsTextStaysPlain)
{
    write_text("ZOLT.HLP", help_file({{1, "Start", "^One^ ^Two^\n*E\n"}, {2, "Two", "Second\n*E\n"}}));
    bool only_second_link = false;
    for (int skip = 0; skip < 16; ++skip) {
        SCOPED_TRACE(skip);
        shots.clear();
        help_set_category(1);
        // A key stuffed by a hook may be what finds no memory; the key
        // pressed is lost then and the next one does its work.
        script = {KEY_ENTER, KEY_ESC, KEY_ESC, KEY_ESC, KEY_ESC, KEY_ESC};
        lib_fail_allocations(1, skip);
        help_show();
        lib_fail_allocations(0);
        script.clear();
        EXPECT_EQ(win_count, 0);
        EXPECT_EQ(lib_heap_used(), heap_before_);
        if (shots.size() >= 2 && shots[0].attr(kInTop, kInLeft) == kText
            && shots[0].attr(kInTop, kInLeft + 4) == kSelected) {
            only_second_link = true;
            EXPECT_EQ(inside_row(shots[1], 0), "Second");
        }
    }
    EXPECT_TRUE(only_second_link);
}

// ---------------------------------------------------------------------------
// The real help file

// The category and the links of every text in a help file, read
// independently of the viewer.
struct ParsedHelp {
    std::map<int, std::string> names; // category -> name
    std::map<int, std::vector<std::string>> links; // category -> link names
};

bool parse_help(const std::string& bytes, ParsedHelp& out)
{
    const std::size_t first_end = bytes.find('\n');
    if (bytes.size() < 2 || (bytes.compare(0, 2, "*I") != 0 && bytes.compare(0, 2, "*i") != 0)
        || first_end == std::string::npos)
        return false;
    std::vector<std::pair<int, std::int32_t>> offsets;
    for (std::size_t at = first_end + 1; at + 36 <= bytes.size(); at += 36) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        const std::int32_t offset = static_cast<std::int32_t>(
            p[32] | p[33] << 8 | p[34] << 16 | static_cast<std::uint32_t>(p[35]) << 24);
        if (offset == -1)
            break;
        const int number = static_cast<std::int16_t>(p[0] | p[1] << 8);
        const char* name = reinterpret_cast<const char*>(p + 2);
        out.names[number] = std::string(name, strnlen(name, 30));
        offsets.emplace_back(number, offset);
    }
    for (const auto& [number, offset] : offsets) {
        if (offset < 0 || static_cast<std::size_t>(offset) >= bytes.size())
            return false;
        std::size_t at = static_cast<std::size_t>(offset);
        while (at < bytes.size()) {
            std::size_t end = bytes.find('\n', at);
            if (end == std::string::npos)
                end = bytes.size();
            const std::string line = bytes.substr(at, end - at);
            at = end + 1;
            if (line.size() >= 2 && line[0] == '*' && (line[1] == 'E' || line[1] == 'e'))
                break;
            std::size_t i = 0;
            while ((i = line.find('^', i)) != std::string::npos) {
                if (i + 1 < line.size() && line[i + 1] == '^') {
                    i += 2;
                    continue;
                }
                const std::size_t close = line.find('^', i + 1);
                if (close == std::string::npos)
                    break;
                out.links[number].push_back(line.substr(i + 1, close - i - 1));
                i = close + 1;
            }
        }
    }
    return true;
}

std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

TEST(RealHelpFile, HasEveryCategoryAndEveryLinkResolves)
{
    const std::string path = ZOLT_BINARY_DIR "/ZOLT.HLP";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        GTEST_SKIP() << "the build made no " << path;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ParsedHelp help;
    ASSERT_TRUE(parse_help(bytes, help));
    for (int c = 1; c <= 52; ++c) {
        if (c != 39) {
            EXPECT_TRUE(help.names.count(c)) << "category " << c;
        }
    }
    std::set<std::string> names;
    for (const auto& [number, name] : help.names)
        names.insert(upper(name));
    for (const auto& [number, links] : help.links)
        for (const std::string& link : links)
            EXPECT_TRUE(names.count(upper(link))) << "category " << number << " links to \"" << link << "\"";
}

// The viewer shows every category of the real file and follows its first
// link without a message.
TEST_F(HelpTest, RealHelpFileShowsEveryCategory)
{
    const std::string path = ZOLT_BINARY_DIR "/ZOLT.HLP";
    if (!fs::exists(path)) {
        GTEST_SKIP() << "the build made no " << path;
    }
    fs::copy_file(path, "ZOLT.HLP");
    for (int c = 1; c <= 52; ++c) {
        if (c == 39)
            continue;
        SCOPED_TRACE(c);
        shots.clear();
        help_set_category(static_cast<std::uint16_t>(c));
        // Enter follows the first link of a page that has one; a page
        // without links ignores it.
        script = {KEY_ENTER, KEY_ESC, KEY_ESC};
        help_show();
        script.clear();
        EXPECT_EQ(win_count, 0);
        EXPECT_EQ(lib_heap_used(), heap_before_);
        ASSERT_FALSE(shots.empty());
        EXPECT_NE(inside_row(shots[0], 0), "");
        for (const Shot& s : shots)
            EXPECT_FALSE(s.contains("Help category not found")) << inside_row(s, 0);
    }
}

// ---------------------------------------------------------------------------
// Where the help file is found

class HelpPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(root_ / "bbs");
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "share" / "zolt");
        fs::create_directories(root_ / "data");
        fs::current_path(root_ / "bbs");
    }
    // The program's directory with the data directory of its tree
    // (share/zolt), the data directory the build names and the BBS
    // directory, all under one that is removed after the test.
    TempDir dir_{"helppath"};
    const fs::path root_ = dir_.path();
};

TEST_F(HelpPathTest, SearchOrder)
{
    const std::string exe = (root_ / "bin" / "zolt").string();
    const std::string data = (root_ / "data").string();
    const std::string tree = (root_ / "bin" / "../share/zolt/ZOLT.HLP").string();
    // Nowhere: the bare name.
    EXPECT_STREQ(app_help_file_lookup(exe.c_str(), data.c_str()), "ZOLT.HLP");
    // In the data directory the build names.
    write_text(data + "/ZOLT.HLP", "*I\n");
    EXPECT_EQ(std::string(app_help_file_lookup(exe.c_str(), data.c_str())), data + "/ZOLT.HLP");
    // In the data directory of the program's own tree, which wins over the
    // one the build names: a tree unpacked or moved elsewhere finds its own.
    write_text((root_ / "share" / "zolt" / "ZOLT.HLP").string(), "*I\n");
    EXPECT_EQ(std::string(app_help_file_lookup(exe.c_str(), data.c_str())), tree);
    // Beside the program, which wins over both.
    write_text((root_ / "bin" / "ZOLT.HLP").string(), "*I\n");
    EXPECT_EQ(
        std::string(app_help_file_lookup(exe.c_str(), data.c_str())), (root_ / "bin" / "ZOLT.HLP").string());
    // In the BBS directory, in any case: the bare name, which wins over all.
    write_text("zolt.hlp", "*I\n");
    EXPECT_STREQ(app_help_file_lookup(exe.c_str(), data.c_str()), "ZOLT.HLP");
    // Places not given are skipped.
    fs::remove("zolt.hlp");
    EXPECT_EQ(std::string(app_help_file_lookup(nullptr, data.c_str())), data + "/ZOLT.HLP");
    EXPECT_STREQ(app_help_file_lookup(nullptr, nullptr), "ZOLT.HLP");
}

TEST_F(HelpPathTest, RealLookupLooksBesideTheProgramThenInItsTreeThenInTheInstalledDataDirectory)
{
    // The places are this test program's directory and the data directory
    // the build installs to; whether a help file stands in them is the
    // machine's, so the answer is worked out from what is there.
    const std::string exe = plat_program_path();
    ASSERT_NE(exe.rfind('/'), std::string::npos) << exe;
    const std::string beside = exe.substr(0, exe.rfind('/') + 1) + "ZOLT.HLP";
    const std::string tree = exe.substr(0, exe.rfind('/') + 1) + "../share/zolt/ZOLT.HLP";
    const std::string installed = std::string(ZOLT_TEST_DATADIR) + "/ZOLT.HLP";
    const std::string want = fs::exists(beside) ? beside
        : fs::exists(tree)                      ? tree
        : fs::exists(installed)                 ? installed
                                                : "ZOLT.HLP";
    EXPECT_EQ(std::string(app_help_file_name()), want);
    // One in the BBS directory wins over both.
    write_text("zolt.hlp", "*I\n");
    EXPECT_STREQ(app_help_file_name(), "ZOLT.HLP");
}

} // namespace
