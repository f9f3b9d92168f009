// The help compiler: the bytes it writes for a small source, the faults it
// refuses, and the program's own help text read back the way the help
// viewer reads a help file.
#include "app/app.h"
#include "lib/input/keyboard.h"
#include "tests/scenario.h"
#include "tests/testnames.h"
#include "tests/testscreen.h"
#include "tools/hlpc/helpcompile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builders for expected files, written from the file format itself.
void text(Bytes& b, const char* s) { b.insert(b.end(), s, s + std::strlen(s)); }

// Appends one 36-byte index record: the number in 2 bytes, the name in 30 and the text's offset in
// 4, with both numbers low byte first. Number 300 (0x012C) is written as 2C 01. The name must not
// exceed 30 characters, since the padding length below is unsigned.
void index_record(Bytes& b, int number, const char* name, std::uint32_t offset)
{
    b.push_back(static_cast<std::uint8_t>(number & 0xFF));
    b.push_back(static_cast<std::uint8_t>((number >> 8) & 0xFF));
    std::size_t len = std::strlen(name);
    text(b, name);
    b.insert(b.end(), 30 - len, 0);
    b.push_back(static_cast<std::uint8_t>(offset & 0xFF));
    b.push_back(static_cast<std::uint8_t>((offset >> 8) & 0xFF));
    b.push_back(static_cast<std::uint8_t>((offset >> 16) & 0xFF));
    b.push_back(static_cast<std::uint8_t>((offset >> 24) & 0xFF));
}

std::string as_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Joins the errors one per line, so that a failed assertion shows why a source was refused.
std::string errors_of(const HelpCompileResult& r)
{
    std::string s;
    for (const HelpError& e : r.errors)
        s += help_error_text(e) + "\n";
    return s;
}

TEST(HelpCompile, SmallSourceGivesTheFileByteForByte)
{
    // The source packs several rules into one file: the # line vanishes, blanks at a line's end
    // and blank lines before a directive go, and ^^ stays doubled in the output. A backslash is
    // removed only at the start of a line, so \@ becomes @ while the later \# keeps its backslash.
    // Alpha links to Beta before Beta is defined.
    const char* source = "# a comment, not shown\n"
                         "@title Test help\n"
                         "@category 7 Alpha\n"
                         "Hello ^Beta^   \n"
                         "\n"
                         "@page\n"
                         "x ^^ y\n"
                         "\\@ and \\# shown\n"
                         "\n"
                         "\n"
                         "@category 300 Beta\n"
                         "Tab\there\n";
    HelpCompileResult r = help_compile(source);
    ASSERT_TRUE(r.ok()) << errors_of(r);

    // First line 13 bytes, then two index records and the end record: the
    // texts start at 13 + 3 * 36 = 121.
    Bytes want;
    text(want, "*I Test help\n");
    // Alpha's text: "Hello ^Beta^\n" (13), "*P\n" (3), "x ^^ y\n" (7),
    // "@ and \\# shown\n" (15), "*E\n" (3): 41 bytes, so Beta starts at 162.
    index_record(want, 7, "Alpha", 13 + 3 * 36);
    index_record(want, 300, "Beta", 13 + 3 * 36 + 41);
    // The end record has the size of any other: number 0, 30 zero bytes of name, and an offset of
    // all ones that marks it.
    want.push_back(0);
    want.push_back(0);
    want.insert(want.end(), 30, 0);
    want.insert(want.end(), 4, 0xFF);
    text(want, "Hello ^Beta^\n*P\nx ^^ y\n@ and \\# shown\n*E\n");
    // The tab stands every 8 columns: "Tab" and five blanks.
    text(want, "Tab     here\n*E\n");

    // Compared as text first because a mismatch then prints as readable lines.
    EXPECT_EQ(as_text(r.bytes), as_text(want));
    EXPECT_EQ(r.bytes, want);
}

TEST(HelpCompile, NoTitleGivesABareFirstLineAndNumbersAreLittleEndian)
{
    // 32767 is 0x7FFF, the largest number a signed 16-bit field holds. The bare first line takes 3
    // bytes, so the number's low byte FF is at index 3 and 7F at index 4. With one record and the
    // end record, the text starts at 3 + 72 = 75.
    HelpCompileResult r = help_compile("@category 32767 Last one\nText\n");
    ASSERT_TRUE(r.ok()) << errors_of(r);
    Bytes want;
    text(want, "*I\n");
    index_record(want, 32767, "Last one", 3 + 2 * 36);
    // The end record's number and name together, 2 + 30 zero bytes.
    want.insert(want.end(), 32, 0);
    want.insert(want.end(), 4, 0xFF);
    text(want, "Text\n*E\n");
    EXPECT_EQ(r.bytes, want);
    EXPECT_EQ(r.bytes[3], 0xFF);
    EXPECT_EQ(r.bytes[4], 0x7F);
}

TEST(HelpCompile, CrLfLineEndsGiveTheSameFile)
{
    const char* lf = "@category 1 A\none\n@page\ntwo ^A^\n";
    const char* crlf = "@category 1 A\r\none\r\n@page\r\ntwo ^A^\r\n";
    HelpCompileResult a = help_compile(lf);
    HelpCompileResult b = help_compile(crlf);
    ASSERT_TRUE(a.ok()) << errors_of(a);
    ASSERT_TRUE(b.ok()) << errors_of(b);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(as_text(a.bytes).find('\r'), std::string::npos);
}

TEST(HelpCompile, LinksAreFoundWithoutRegardToCase)
{
    // The category links to itself, which is allowed, and the file keeps no special mark for it:
    // only the name has to match.
    HelpCompileResult r
        = help_compile("@category 1 Record Editor\nSee ^record editor^ and ^RECORD EDITOR^.\n");
    EXPECT_TRUE(r.ok()) << errors_of(r);
}

TEST(HelpCompile, TheWindowLimitsAreExactlyReached)
{
    // A name of 29 characters, a line of 61 characters, 15 lines and 38
    // links on a page: all just fit.
    std::string src = "@category 1 " + std::string(29, 'N') + "\n";
    src += std::string(61, 'x') + "\n";
    // With the long line above and the two lines below this makes 1 + 12 + 2 = 15 lines and 36 + 2
    // = 38 links.
    for (int i = 0; i < 12; ++i)
        src += "^A^ ^A^ ^A^\n";
    src += "^A^\n^A^\n";
    src += "\n\n\n"; // blank lines at the end of a page are dropped
    // Category 2 supplies the name A that the links above need. Its tab stands at column 55 and
    // reaches the stop at 56, so it becomes a single blank.
    src += "@category 2 A\n" + std::string(55, 'y') + "\t\n";
    HelpCompileResult r = help_compile(src);
    ASSERT_TRUE(r.ok()) << errors_of(r);
    std::string file = as_text(r.bytes);
    EXPECT_NE(file.find(std::string(61, 'x') + "\n"), std::string::npos);
    EXPECT_NE(file.find("^A^\n^A^\n*E\n"), std::string::npos);
    // The trailing tab became blanks, which were then dropped.
    EXPECT_NE(file.find(std::string(55, 'y') + "\n*E\n"), std::string::npos);
}

// One refused source. The test looks for an error with this line number and this piece of message,
// so the rest of the wording is free to change.
struct BadSource {
    const char* what;
    std::string source;
    int line;
    const char* message; // a part of the message
};

// Category 4 holding line times over, then tail.
std::string category_4(const std::string& line, int times, const std::string& tail = "")
{
    std::string s = "@category 4 A\n";
    for (int i = 0; i < times; ++i)
        s += line;
    return s + tail;
}

// The table of faults, each with the line it must be blamed on. A missing listed category is
// blamed on its @categories or @topics line, a duplicate on the second definition, and a category
// without text on its own heading. In ^Edit^^Edit^ the doubled caret belongs to the name, so the
// link asks for "Edit^Edit". Category 40000 is refused because numbers are read back as signed
// 16-bit values, where it would turn negative.
std::vector<BadSource> bad_sources()
{
    return {
        {"a category the program does not use",
            "@categories 1-2\n@category 1 A\nx\n@category 2 B\ny\n@category 3 C\nz\n", 6,
            "unknown category 3"},
        {"a listed category without text",
            "@categories 1-3 5\n@category 1 A\nx\n@category 2 B\ny\n@category 5 E\nz\n", 1,
            "category 3 is listed"},
        {"a bad @categories entry", "@categories 1-x\n@category 1 A\nx\n", 1, "not a category number"},
        {"a listed topic without text",
            "@categories 1\n@topics 2-3\n@category 1 A\nx ^B^\n@category 2 B\ny\n", 2,
            "category 3 is listed in @topics"},
        {"a bad @topics entry", "@topics 5-4\n@category 4 A\nx\n", 1, "in @topics is not a category number"},
        {"a duplicate number", "@category 4 A\nx\n@category 4 B\ny\n", 3, "duplicate category 4"},
        {"a duplicate name in other case", "@category 4 Edit\nx\n@category 5 EDIT\ny\n", 3,
            "duplicate category name"},
        {"a link to no category", "@category 4 Edit\nsee ^Goto^ here\n", 2, "no category has that name"},
        {"links run together", "@category 4 Edit\nsee ^Edit^^Edit^\n", 2, "no category has that name"},
        {"a link left open", "@category 4 Edit\nsee ^Edit\n", 2, "not closed"},
        {"a line one character too wide", "@category 4 A\n" + std::string(62, 'x') + "\n", 2, "room for 61"},
        {"a line too wide through a tab", "@category 4 A\n\t" + std::string(54, 'x') + "\n", 2,
            "room for 61"},
        {"a line too long with its link marks", category_4("^A^ ", 20, "\n"), 2, "reads at most 78"},
        {"a page of 16 lines", category_4("line\n", 16), 17, "more than 15 lines"},
        {"a page of 16 lines with blank lines inside", category_4("line\n", 15, "\n\nlast\n"), 19,
            "more than 15 lines"},
        {"39 links on a page", category_4("^A^ ^A^ ^A^\n", 13), 14, "more than 38 links"},
        {"a text line that reads as a page end", "@category 4 A\n*p is not text\n", 2,
            "cannot begin with *p"},
        {"a text line that reads as the end", "@category 4 A\n*End\n", 2, "cannot begin with *E"},
        {"text before any category", "stray\n@category 4 A\nx\n", 1, "before the first @category"},
        {"a character outside ASCII", "@category 4 A\ncaf\xc3\xa9\n", 2, "character code 195"},
        {"a control character", "@category 4 A\nbell\x07\n", 2, "character code 7 (0x07)"},
        {"an unknown directive", "@category 4 A\nx\n@pgae\n", 3, "unknown directive @pgae"},
        {"a category without a number", "@category Edit\nx\n", 1, "needs a number"},
        {"category 0", "@category 0 None\nx\n", 1, "needs a number"},
        {"a category number above 16 bits", "@category 40000 Big\nx\n", 1, "needs a number"},
        {"a category without a name", "@category 4\nx\n", 1, "has no name"},
        {"a name too long for the index", "@category 4 " + std::string(30, 'n') + "\nx\n", 1, "at most 29"},
        {"a name holding a caret", "@category 4 A^B\nx\n", 1, "cannot hold ^"},
        {"a category without text", "@category 4 A\n\n@category 5 B\nx\n", 1, "category 4 has no text"},
        {"an empty page", "@category 4 A\nx\n@page\n\n@page\ny\n", 3, "an empty page"},
        {"an empty last page", "@category 4 A\nx\n@page\n", 3, "empty page at the end"},
        {"@page before any category", "@page\n@category 4 A\nx\n", 1, "before the first @category"},
        {"a second title", "@title One\n@title Two\n@category 4 A\nx\n", 2, "a second @title"},
        {"a source without categories", "# nothing here\n", 1, "defines no category"},
    };
}

TEST(HelpCompile, BadSourcesAreRefusedWithTheirLine)
{
    for (const BadSource& b : bad_sources()) {
        SCOPED_TRACE(b.what);
        HelpCompileResult r = help_compile(b.source);
        ASSERT_FALSE(r.ok());
        // A refused source yields no bytes at all, so a partly built file cannot be mistaken for a
        // good one.
        EXPECT_TRUE(r.bytes.empty());
        // One source may raise several errors. It is enough that one of them matches, but line and
        // message must match in the same error.
        bool found = false;
        for (const HelpError& e : r.errors)
            found = found || (e.line == b.line && e.message.find(b.message) != std::string::npos);
        EXPECT_TRUE(found) << "wanted line " << b.line << ": " << b.message << "\ngot:\n" << errors_of(r);
    }
}

// Which categories the compiler says no one can reach: the program's own
// (@categories) are reached, and so is whatever their links lead to.
struct ReachCase {
    const char* what;
    std::string source;
    // The exact set of numbers the warnings must name; empty means that no warning may appear.
    std::set<int> unreached;
};

// googletest finds this through argument-dependent lookup and prints the description in place of
// the raw bytes of the struct.
void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.what; }

class HelpReach : public ::testing::TestWithParam<ReachCase> { };

// Unreachable topics are warnings, not errors: ok() stays true and the bytes are still produced.
TEST_P(HelpReach, TopicsNoLinkReachesAreNamedAndTheFileIsStillMade)
{
    const ReachCase& c = GetParam();
    HelpCompileResult r = help_compile(c.source);
    ASSERT_TRUE(r.ok()) << errors_of(r);
    EXPECT_FALSE(r.bytes.empty());
    std::set<int> named;
    for (const HelpError& w : r.warnings) {
        int number = 0;
        // The category number is read out of the message itself, which therefore has to begin with
        // "category" and the number.
        ASSERT_EQ(std::sscanf(w.message.c_str(), "category %d", &number), 1) << w.message;
        named.insert(number);
        EXPECT_EQ(help_warning_text(w).find(": warning: category "), std::to_string(w.line).size());
    }
    // Comparing whole sets catches a warning too many as well as one that is missing.
    EXPECT_EQ(named, c.unreached);
}

// Being linked is not enough: topics 100 and 101 link each other, yet both are named because no
// path starts at a category listed in @categories. Without that directive there is no starting
// point, and no warning is given.
INSTANTIATE_TEST_SUITE_P(Links, HelpReach,
    ::testing::Values(ReachCase{"a topic linked from a program category",
                          "@categories 1\n@topics 100\n@category 1 A\nsee ^T^\n@category 100 T\nx\n", {}},
        ReachCase{"a topic reached through another topic",
            "@categories 1\n@topics 100-101\n@category 1 A\n^T^\n@category 100 T\n^U^\n@category 101 U\nx\n",
            {}},
        ReachCase{"a topic nothing links",
            "@categories 1\n@topics 100\n@category 1 A\nx\n@category 100 T\ny\n", {100}},
        ReachCase{"topics that link only each other",
            "@categories 1\n@topics 100-101\n@category 1 A\nx\n@category 100 T\n^U^\n@category 101 U\n^T^\n",
            {100, 101}},
        ReachCase{"a link on a later page counts",
            "@categories 1\n@topics 100\n@category 1 A\nx\n@page\n^T^\n@category 100 T\ny\n", {}},
        ReachCase{"program categories nothing links are reached",
            "@categories 1-2\n@category 1 A\nx\n@category 2 B\ny\n", {}},
        ReachCase{"without @categories nothing is known of the program", "@category 100 T\nx\n", {}}),
    NameFromPrint{});

TEST(HelpCompile, EveryFaultIsReportedInLineOrder)
{
    HelpCompileResult r = help_compile("@category 1 A\n"
                                       "see ^Nowhere^\n"
                                       "@category 1 B\n"
        + std::string(70, 'x') + "\n");
    ASSERT_EQ(r.errors.size(), 3u) << errors_of(r);
    EXPECT_EQ(r.errors[0].line, 2);
    EXPECT_EQ(r.errors[1].line, 3);
    EXPECT_EQ(r.errors[2].line, 4);
    // rfind with position 0 tests only the start of the string, so the text must begin with the
    // line number.
    EXPECT_EQ(help_error_text(r.errors[1]).rfind("3: duplicate category 1", 0), 0u);
}

// ---------------------------------------------------------------------------
// The program's help text, read back by the rules of the help file alone.

struct ReadCategory {
    // A category as read back from the compiled bytes. read_help_file adds the first page before
    // it reads any line, so pages is never empty, though a page may be.
    int number;
    std::string name;
    std::vector<std::vector<std::string>> pages;
};

std::string lower(std::string s)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 0x7F can have.
    std::transform(
        s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The links of a text line and the number of characters it shows, by the
// viewer's rule: a doubled caret shows one caret, a single one opens or
// closes a link. False when a link is left open.
bool scan_line(const std::string& line, std::vector<std::string>& links, int& shown)
{
    // Found names are appended to links, while shown starts again at 0. For "a ^^ ^B^" the result
    // is 5 characters shown (a, blank, caret, blank, B) and the one link B.
    bool in_link = false;
    std::string name;
    shown = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // The pair has to be tested before the single caret; otherwise ^^ would open and close an
        // empty link.
        if (line[i] == '^' && i + 1 < line.size() && line[i + 1] == '^') {
            ++shown;
            ++i;
            if (in_link)
                name += '^';
        } else if (line[i] == '^') {
            if (in_link)
                links.push_back(name);
            name.clear();
            // The same mark opens and closes, so the state just flips. The name was cleared above,
            // ready for the next link.
            in_link = !in_link;
        } else {
            ++shown;
            if (in_link)
                name += line[i];
        }
    }
    return !in_link;
}

// Reads a help file as the viewer does: the first line, the index up to the
// end record, then each category's lines up to "*E".
std::vector<ReadCategory> read_help_file(const std::string& file)
{
    std::vector<ReadCategory> cats;
    std::size_t nl = file.find('\n');
    EXPECT_NE(nl, std::string::npos);
    EXPECT_EQ(lower(file.substr(0, 2)), "*i");
    std::size_t pos = nl + 1;
    for (;;) {
        // The expectation records a truncated index, but does not stop the function; the test
        // after it leaves the loop before any byte past the end is read.
        EXPECT_LE(pos + 36, file.size());
        if (pos + 36 > file.size())
            break;
        const auto* p = reinterpret_cast<const unsigned char*>(file.data() + pos);
        int number = static_cast<std::int16_t>(p[0] | (p[1] << 8));
        // The top byte is widened before the shift, because 0xFF shifted by 24 does not fit a
        // signed int. Bytes A2 00 00 00 give 162.
        std::uint32_t offset
            = p[32] | (p[33] << 8) | (p[34] << 16) | (static_cast<std::uint32_t>(p[35]) << 24);
        pos += 36;
        if (offset == 0xFFFFFFFFu)
            break;
        ReadCategory c;
        c.number = number;
        // strnlen stays within the 30-byte field even if no zero ends the name. Such a name comes
        // out 30 long and fails the next check.
        c.name.assign(
            reinterpret_cast<const char*>(p + 2), strnlen(reinterpret_cast<const char*>(p + 2), 30));
        EXPECT_LT(c.name.size(), 30u);
        // Opens page one, so that the first text line has a page to go to; each *P adds another.
        c.pages.emplace_back();
        std::size_t at = offset;
        bool ended = false;
        while (at < file.size()) {
            std::size_t end = file.find('\n', at);
            std::string line = file.substr(at, end - at);
            // A last line without a line end takes the rest of the file and moves the position to
            // its end, which stops the loop.
            at = end == std::string::npos ? file.size() : end + 1;
            // Only the first two characters decide, in either case, so a text line such as "*End"
            // would end the category. That is why the compiler refuses such lines.
            std::string head = lower(line.substr(0, 2));
            if (head == "*e") {
                ended = true;
                break;
            }
            if (head == "*p")
                c.pages.emplace_back();
            else
                c.pages.back().push_back(line);
        }
        // Tells a category closed by *E from one that simply ran to the end of the file.
        EXPECT_TRUE(ended) << "category " << number << " has no end line";
        cats.push_back(std::move(c));
    }
    return cats;
}

std::string read_source()
{
    // Binary mode keeps the line ends as they are on disk. A file that cannot be opened gives an
    // empty string here, without an error of its own.
    std::ifstream in(std::string(ZOLT_SOURCE_DIR) + "/help/zolt.hlp.txt", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(HelpText, CompilesAndCoversEveryCategoryTheProgramUses)
{
    HelpCompileResult r = help_compile(read_source());
    ASSERT_TRUE(r.ok()) << errors_of(r);
    std::vector<ReadCategory> cats = read_help_file(as_text(r.bytes));

    std::set<int> numbers;
    for (const ReadCategory& c : cats)
        numbers.insert(c.number);
    // Numbers 1 to 51 must all be present except 39, which must be absent. Categories above 51 may
    // exist and are not checked here.
    for (int n = 1; n <= 51; ++n) {
        if (n == 39) {
            EXPECT_EQ(numbers.count(n), 0u) << "the program has no category 39";
        } else {
            EXPECT_EQ(numbers.count(n), 1u) << "no help for category " << n;
        }
    }
    auto index
        = std::find_if(cats.begin(), cats.end(), [](const ReadCategory& c) { return c.name == "Index"; });
    // Has to stop the test, since the iterator is dereferenced below.
    ASSERT_NE(index, cats.end());
    // The index links to every other category.
    std::set<std::string> linked;
    for (const auto& page : index->pages) {
        for (const std::string& line : page) {
            std::vector<std::string> links;
            int shown = 0;
            EXPECT_TRUE(scan_line(line, links, shown)) << line;
            for (const std::string& l : links)
                linked.insert(lower(l));
        }
    }
    for (const ReadCategory& c : cats) {
        // Compares addresses to leave out the index itself, which need not link to its own name.
        if (&c != &*index) {
            EXPECT_EQ(linked.count(lower(c.name)), 1u) << c.name << " is missing from the index";
        }
    }
}

TEST(HelpText, NoCategoryIsLeftWhereNoOneCanReachIt)
{
    HelpCompileResult r = help_compile(read_source());
    ASSERT_TRUE(r.ok()) << errors_of(r);
    // A warning does not make ok() false, so each one is turned into a failure here.
    for (const HelpError& w : r.warnings)
        ADD_FAILURE() << help_warning_text(w);
}

// F1 on the main bar shows the category of the item selected there (the
// main menu's tests hold the program to these numbers). From each of them,
// following links and paging finds every page of the file.
TEST(HelpText, F1OnTheMainBarLeadsToEveryPage)
{
    constexpr int kMainBar[] = {50, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    HelpCompileResult r = help_compile(read_source());
    ASSERT_TRUE(r.ok()) << errors_of(r);
    const std::vector<ReadCategory> cats = read_help_file(as_text(r.bytes));
    // Finds a link's target without regard to case and returns null for an unknown name. The
    // pointer leads into cats, which is const and outlives the search.
    const auto by_name = [&](const std::string& name) -> const ReadCategory* {
        for (const ReadCategory& c : cats)
            if (lower(c.name) == lower(name))
                return &c;
        return nullptr;
    };
    for (const int start : kMainBar) {
        SCOPED_TRACE("F1 on the item with category " + std::to_string(start));
        // The categories still to visit. The last one added is taken first, but the order does not
        // matter, as only the final set counts.
        std::vector<const ReadCategory*> todo;
        for (const ReadCategory& c : cats)
            if (c.number == start)
                todo.push_back(&c);
        // Exactly one category must carry the starting number; with none the search would have
        // nothing to start from.
        ASSERT_EQ(todo.size(), 1u);
        std::set<int> seen;
        while (!todo.empty()) {
            const ReadCategory* c = todo.back();
            todo.pop_back();
            // A category may be queued many times through different links. Skipping the ones
            // already seen is what ends the search when categories link in a circle.
            if (!seen.insert(c->number).second)
                continue;
            for (const auto& page : c->pages) {
                for (const std::string& line : page) {
                    std::vector<std::string> links;
                    int shown = 0;
                    scan_line(line, links, shown);
                    for (const std::string& l : links)
                        if (const ReadCategory* to = by_name(l))
                            todo.push_back(to);
                }
            }
        }
        // Checked for each start separately, so a category reachable from one main-bar item but
        // not from another still fails.
        for (const ReadCategory& c : cats)
            EXPECT_EQ(seen.count(c.number), 1u) << c.number << " " << c.name << " cannot be reached";
    }
}

// The same through the program: F1 on a main-bar item, then its link to the
// index, in the help viewer over the compiled help text.
struct BarHelpCase {
    const char* item;
    std::vector<KeyCode> to_item; // from Add, where the main bar starts
};

void PrintTo(const BarHelpCase& c, std::ostream* os) { *os << c.item; }

// Scenario is already a test fixture, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class MainBarHelp : public Scenario, public ::testing::WithParamInterface<BarHelpCase> { };

TEST_P(MainBarHelp, F1AndTheIndexLinkShowTheIndex)
{
    HelpCompileResult r = help_compile(read_source());
    ASSERT_TRUE(r.ok()) << errors_of(r);
    // The viewer works on this file, so it must be written before the program's loop runs.
    write_file("ZOLT.HLP", r.bytes);
    make_bbs(2);
    start();
    // The help window closes when the keys run out, so the screen is taken
    // at every wait: the last one is what help showed at the end.
    static Screen shown;
    // The screen is static so that the captureless hook below can reach it. It therefore survives
    // from one parameter to the next and has to be emptied.
    shown.clear();
    kb_idle_hook = [] { shown = snapshot(); };
    std::vector<KeyCode> keys = GetParam().to_item;
    // F1, then I moves to the link that begins with it, Enter follows it.
    keys.insert(keys.end(), {KEY_F1, 0x1769, KEY_ENTER});
    // The whole script is queued beforehand, because nothing can be typed once the loop is
    // running.
    for (const KeyCode k : keys)
        headless_push_key(k);
    // The loop is left by this exception, thrown when the program waits for a key and the script
    // is used up.
    EXPECT_THROW(app_menu_loop(), HeadlessKeysExhausted);
    // A full screen of 2000 cells also proves that the hook ran; without any wait the size would
    // be 0.
    ASSERT_EQ(shown.size(), 25u * 80u);
    std::string text;
    // The character is in a cell's low byte; the rest is masked off before the search.
    for (const Cell c : shown)
        text += static_cast<char>(c & 0xFF);
    EXPECT_NE(text.find("INDEX OF HELP TOPICS"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Items, MainBarHelp,
    ::testing::Values(BarHelpCase{"Add", {}}, BarHelpCase{"Search", {KEY_LEFT}},
        BarHelpCase{"Goto", {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT}}),
    NameFromPrint{});

TEST(HelpText, EveryPageFitsTheWindowAndEveryLinkLeadsSomewhere)
{
    HelpCompileResult r = help_compile(read_source());
    ASSERT_TRUE(r.ok()) << errors_of(r);
    std::vector<ReadCategory> cats = read_help_file(as_text(r.bytes));
    std::set<std::string> names;
    // Links ignore case, so "Edit" and "EDIT" would be the same target and count as a duplicate
    // here.
    for (const ReadCategory& c : cats)
        EXPECT_TRUE(names.insert(lower(c.name)).second) << "two categories named " << c.name;

    for (const ReadCategory& c : cats) {
        for (std::size_t p = 0; p < c.pages.size(); ++p) {
            SCOPED_TRACE(c.name + " page " + std::to_string(p));
            const auto& page = c.pages[p];
            EXPECT_FALSE(page.empty());
            // The window's inside is 16 x 62: the line end of a 62nd column
            // or of a 16th line would move the text.
            EXPECT_LE(page.size(), 15u);
            // Declared inside the page loop, so the limit of 38 holds for each page and not for
            // the whole category.
            std::size_t links = 0;
            for (const std::string& line : page) {
                // This limit counts the raw line with its carets, unlike the one on shown below:
                // "^Edit^" takes 6 characters here and 4 there.
                EXPECT_LE(line.size(), 78u) << line;
                for (unsigned char ch : line) {
                    // Printable ASCII only, from the blank to the tilde. A tab would fail too, as
                    // the compiler has to turn it into blanks.
                    EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << line;
                }
                std::vector<std::string> found;
                int shown = 0;
                EXPECT_TRUE(scan_line(line, found, shown)) << line;
                EXPECT_LE(shown, 61) << line;
                for (const std::string& l : found) {
                    EXPECT_EQ(names.count(lower(l)), 1u) << "link to " << l;
                }
                links += found.size();
            }
            EXPECT_LE(links, 38u);
        }
    }
}

} // namespace
