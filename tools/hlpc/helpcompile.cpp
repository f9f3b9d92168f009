/*
 * Turns help source text into the bytes of a help file, or into a list of faults tied to source
 * lines. One pass over the lines builds the categories, each holding its pages of checked text and
 * the links found in them. The page being read is kept apart in page_ and moves into the last
 * category when a directive or the end of the source closes it. Link targets, the number lists and
 * reachability wait until that pass is over, because a link may name a category defined further
 * down. Most faults are recorded and reading goes on, so one run can report many. The file is
 * assembled only if no fault was recorded.
 */
#include "tools/hlpc/helpcompile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The file stores the number in 16 bits, and this bound keeps it within the signed range, so the
// cast in assemble() loses nothing.
constexpr int kMaxCategory = std::numeric_limits<std::int16_t>::max();
// "*I", a blank and the title make the first line, which the viewer reads as
// one line like any other.
constexpr int kMaxTitle = HLP_RAW_LINE - 3;

// A link as found by scan_text(). The name keeps its case and holds a doubled caret as one. The
// line is kept because check_names() reports bad targets long after the text was read.
struct Link {
    std::string name;
    int line;
};

// Lines are stored as they go into the file, without their newline; an empty string is a blank
// line.
struct Page {
    std::vector<std::string> lines;
    int start_line = 0; // where the page begins in the source
};

// A category stays in the list even when its header was faulty; number is then 0 if no valid
// number could be read. The links of all its pages are pooled, since reachability is judged by
// category.
struct Category {
    int number = 0;
    std::string name;
    int line = 0;
    bool sound = false; // the header had no fault, so the category goes in the file
    std::vector<Page> pages;
    std::vector<Link> links;
};

// One entry of a number list, both ends included; a single number has first equal to last.
struct Listed {
    int first, last, line;
};

// Folds ASCII letters only, whatever the locale. That is enough for category names, which must be
// printable ASCII to be sound.
std::string lower(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// Bytes from 0x80 up fail whether char is signed or not: they are either negative or above 0x7E.
// Tab fails too, so scan_text() must deal with it first.
bool printable(char c) { return c >= 0x20 && c <= 0x7E; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Takes an unsigned char so that both hex indexes stay within 0 to 15. Byte 233 gives "character
// code 233 (0xE9)".
std::string describe_char(unsigned char c)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string s = "character code ";
    s += std::to_string(c);
    s += " (0x";
    s += hex[c >> 4];
    s += hex[c & 15];
    s += ")";
    return s;
}

// Reads a decimal number of at most five digits; false for anything else.
bool parse_number(std::string_view s, int& value)
{
    // Five digits cap the value at 99999, so the sum cannot overflow a 32-bit int. Callers still
    // have to check the range. On failure value may hold the digits read so far, as 12 for "12x".
    if (s.empty() || s.size() > 5)
        return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Holds the state of one compilation. run() moves the results out and does not reset the rest, so
// each source needs a new object.
class Compiler {
public:
    HelpCompileResult run(std::string_view source);

private:
    void error(int line, std::string message) { errors_.push_back({line, std::move(message)}); }

    void directive(std::string_view text, int line_no);
    void category_line(std::string_view rest, int line_no);
    void list_line(std::string_view directive, std::string_view rest, int line_no, std::vector<Listed>& list);
    void title_line(std::string_view rest, int line_no);
    void text_line(std::string_view text, int line_no);
    bool scan_text(std::string_view raw, int line_no, std::string& out, std::vector<Link>& links);
    void finish_page();
    void finish_category();
    void check_names();
    void check_reach();
    const Category* find(std::string_view name) const;
    std::vector<std::uint8_t> assemble();

    // In source order, which is also the order in the file. While in_category_ is true, the last
    // element is the open category.
    std::vector<Category> cats_;
    std::vector<Listed> listed_; // @categories: the ones the program sets
    std::vector<Listed> topics_; // @topics: the ones only links lead to
    // Set by either list directive, even one with faulty entries; it turns on the comparison of
    // lists and categories in check_names().
    bool has_list_ = false;
    std::string title_;
    // 0 until a @title is seen.
    int title_line_ = 0;
    bool in_category_ = false;
    // The open page, not yet part of cats_.back().pages.
    Page page_;
    // Counted here because Category::links does not tell which page a link is on.
    int page_links_ = 0;
    // Keeps an overlong page to a single error.
    bool page_too_long_ = false;
    std::vector<HelpError> errors_;
    std::vector<HelpError> warnings_;
};

bool in_list(const std::vector<Listed>& list, int n)
{
    return std::any_of(
        list.begin(), list.end(), [n](const Listed& l) { return n >= l.first && n <= l.last; });
}

HelpCompileResult Compiler::run(std::string_view source)
{
    int line_no = 0;
    std::size_t pos = 0;
    // A newline at the very end does not start another line: "a\nb\n" has two lines, and so has
    // "a\nb".
    while (pos < source.size()) {
        std::size_t end = source.find('\n', pos);
        std::string_view line
            = source.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? source.size() : end + 1;
        ++line_no;
        // Accepts CRLF sources; otherwise the carriage return would be refused as unprintable.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Only a # in the first column makes a comment. Such a line leaves no blank line in the
        // page, but it has already been counted, so later errors name the right line.
        if (!line.empty() && line.front() == '#')
            continue;
        if (!line.empty() && line.front() == '@') {
            directive(line.substr(1), line_no);
            continue;
        }
        text_line(line, line_no);
    }
    // Nothing in the source marks the end of the last category, so it is closed here, before the
    // checks that need all of them.
    finish_category();
    if (cats_.empty() && errors_.empty())
        error(line_no, "the source defines no category");
    check_names();
    check_reach();

    HelpCompileResult result;
    if (errors_.empty())
        result.bytes = assemble();
    // The late checks append errors for early lines, so sorting restores source order. A stable
    // sort keeps faults of the same line in the order they were found.
    std::stable_sort(errors_.begin(), errors_.end(),
        [](const HelpError& a, const HelpError& b) { return a.line < b.line; });
    result.errors = std::move(errors_);
    result.warnings = std::move(warnings_);
    return result;
}

void Compiler::directive(std::string_view text, int line_no)
{
    std::size_t space = text.find_first_of(" \t");
    std::string_view word = text.substr(0, space);
    // substr() throws when given npos, hence the test for a directive with nothing after it.
    std::string_view rest = space == std::string_view::npos ? std::string_view{} : trim(text.substr(space));
    if (word == "category") {
        category_line(rest, line_no);
    } else if (word == "page") {
        // Stray text is reported, but the page break still takes effect, so the lines below are
        // counted against the right page.
        if (!rest.empty())
            error(line_no, "@page takes nothing after it");
        if (!in_category_) {
            error(line_no, "@page before the first @category");
            return;
        }
        // The old page must be stored before page_ and its counters are reset for the new one.
        finish_page();
        page_ = Page{};
        page_.start_line = line_no;
        page_links_ = 0;
        page_too_long_ = false;
    } else if (word == "title") {
        title_line(rest, line_no);
    } else if (word == "categories") {
        list_line("@categories", rest, line_no, listed_);
    } else if (word == "topics") {
        list_line("@topics", rest, line_no, topics_);
    } else {
        error(line_no,
            "unknown directive @" + std::string(word)
                + " (known: @category, @page, @title, @categories, @topics; a text line that begins with @ "
                  "is written \\@)");
    }
}

void Compiler::category_line(std::string_view rest, int line_no)
{
    // Must come before the new category is appended, because finish_category() works on
    // cats_.back().
    finish_category();
    std::size_t space = rest.find_first_of(" \t");
    std::string_view num = rest.substr(0, space);
    std::string_view name = space == std::string_view::npos ? std::string_view{} : trim(rest.substr(space));
    int number = 0;
    // Both tests are needed: "123456" fails in parse_number() for its length, while "40000" parses
    // and fails against the 32767 limit.
    if (!parse_number(num, number) || number < 1 || number > kMaxCategory) {
        error(line_no,
            "@category needs a number from 1 to " + std::to_string(kMaxCategory)
                + " and then a name, as in \"@category 12 Execute\"");
        // The refused value may still be in number; 0 marks it as unusable and keeps it out of the
        // duplicate check below.
        number = 0;
    }
    bool ok = number != 0;
    if (number == 0) {
        // reported above
    } else if (name.empty()) {
        error(line_no, "category " + std::to_string(number) + " has no name");
        ok = false;
    } else if (name.size() > HLP_NAME_MAX) {
        // assemble() copies the name into its index record without checking the length, so it
        // relies on this limit.
        error(line_no,
            "the name \"" + std::string(name) + "\" is " + std::to_string(name.size())
                + " characters long; a name has at most " + std::to_string(HLP_NAME_MAX));
        ok = false;
    } else {
        for (char c : name) {
            if (!printable(c)) {
                error(line_no, "the category name holds " + describe_char(static_cast<unsigned char>(c)));
                ok = false;
                break;
            }
            if (c == '^') {
                error(line_no, "a category name cannot hold ^, which marks links");
                ok = false;
                break;
            }
        }
    }
    // A number counts as taken even if the earlier header was faulty, but names are compared only
    // with sound categories. Sound categories therefore have unique numbers and unique names,
    // which find() relies on. Once ok is false the names are no longer compared.
    for (const Category& c : cats_) {
        if (number != 0 && c.number == number) {
            error(line_no,
                "duplicate category " + std::to_string(number) + ": it is already defined at line "
                    + std::to_string(c.line));
            ok = false;
        }
        if (ok && c.sound && lower(c.name) == lower(name)) {
            error(line_no,
                "duplicate category name \"" + std::string(name) + "\": category " + std::to_string(c.number)
                    + " at line " + std::to_string(c.line)
                    + " has it (names are compared without regard to case)");
            ok = false;
        }
    }
    // A faulty header still opens a category, so that its text is checked
    // and not taken for text outside any category.
    Category cat;
    cat.number = number;
    cat.name = std::string(name);
    cat.line = line_no;
    cat.sound = ok;
    cats_.push_back(std::move(cat));
    in_category_ = true;
    page_ = Page{};
    page_.start_line = line_no;
    page_links_ = 0;
    page_too_long_ = false;
}

// Adds to the list, so a directive may be repeated to spread its numbers over several lines.
void Compiler::list_line(
    std::string_view directive, std::string_view rest, int line_no, std::vector<Listed>& list)
{
    has_list_ = true;
    if (rest.empty())
        error(line_no,
            std::string(directive) + " needs numbers or ranges, as in \"" + std::string(directive)
                + " 1-38 40-51\"");
    std::size_t pos = 0;
    while (pos < rest.size()) {
        // Blanks, tabs and commas all separate entries, so a range must be written without blanks.
        // "40 - 51" splits into 40, a lone dash that is refused, and 51.
        std::size_t start = rest.find_first_not_of(" \t,", pos);
        if (start == std::string_view::npos)
            break;
        std::size_t end = rest.find_first_of(" \t,", start);
        std::string_view token
            = rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        pos = end == std::string_view::npos ? rest.size() : end;
        std::size_t dash = token.find('-');
        int first = 0, last = 0;
        // A single number fills both ends: "7" gives 7 and 7, "40-51" gives 40 and 51. "1-2-3"
        // fails because what follows the first dash is not all digits.
        bool ok = dash == std::string_view::npos
            ? parse_number(token, first) && (last = first, true)
            : parse_number(token.substr(0, dash), first) && parse_number(token.substr(dash + 1), last);
        // Since first may not exceed last, checking first from below and last from above bounds
        // both. A bad entry is skipped and the rest of the line is still read.
        if (!ok || first < 1 || last > kMaxCategory || first > last) {
            error(line_no,
                "\"" + std::string(token) + "\" in " + std::string(directive)
                    + " is not a category number or a range such as 40-51");
            continue;
        }
        list.push_back({first, last, line_no});
    }
}

void Compiler::title_line(std::string_view rest, int line_no)
{
    if (title_line_ != 0) {
        error(line_no, "a second @title; the first is at line " + std::to_string(title_line_));
        return;
    }
    // Set before the checks, so a refused title still counts as the first and a later @title is
    // reported as the second.
    title_line_ = line_no;
    if (rest.size() > static_cast<std::size_t>(kMaxTitle)) {
        error(line_no,
            "the title is " + std::to_string(rest.size()) + " characters long; it may have at most "
                + std::to_string(kMaxTitle));
        return;
    }
    for (char c : rest) {
        if (!printable(c)) {
            error(line_no, "the title holds " + describe_char(static_cast<unsigned char>(c)));
            return;
        }
    }
    title_ = std::string(rest);
}

void Compiler::text_line(std::string_view text, int line_no)
{
    // A backslash at the start lets a text line begin with @, # or a
    // backslash of its own.
    if (!text.empty() && text.front() == '\\')
        text.remove_prefix(1);
    if (!in_category_) {
        // Blank lines are allowed before the first category and are dropped.
        if (!trim(text).empty())
            error(line_no, "text before the first @category");
        return;
    }
    std::string out;
    std::vector<Link> links;
    // A refused line is not stored, so neither it nor its links count towards the limits of the
    // page.
    if (!scan_text(text, line_no, out, links))
        return;
    if (page_.lines.size() >= static_cast<std::size_t>(HLP_PAGE_LINES) && !out.empty() && !page_too_long_) {
        // Blank lines at the end of a page are dropped, so only a line with
        // text makes the page too long.
        page_too_long_ = true;
        error(line_no,
            "the page has more than " + std::to_string(HLP_PAGE_LINES)
                + " lines, all the help window shows; start a new page with @page");
    }
    for (std::size_t k = 0; k < links.size(); ++k) {
        // Testing for equality reports the fault once, at the link that crosses the limit, and not
        // again for the links after it.
        if (++page_links_ == HLP_PAGE_LINKS + 1)
            error(line_no, "more than " + std::to_string(HLP_PAGE_LINKS) + " links on one page");
    }
    page_.lines.push_back(std::move(out));
    Category& cat = cats_.back();
    cat.links.insert(cat.links.end(), links.begin(), links.end());
}

// Checks one text line as the viewer will read it and gives the bytes to
// store: tabs become blanks (the viewer places links by counting the
// characters shown, which a tab would throw off) and trailing blanks go.
bool Compiler::scan_text(std::string_view raw, int line_no, std::string& out, std::vector<Link>& links)
{
    bool in_link = false;
    std::string name;
    // col counts the characters shown, while out also holds the link marks: "^Move^ it" is 9 bytes
    // long but shows 7. The two limits below need both measures.
    int col = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '^') {
            // A pair must be recognised before a single caret, or it would open and close an empty
            // link. "^a^^b^" is thus one link named "a^b", not two links side by side.
            if (i + 1 < raw.size() && raw[i + 1] == '^') {
                // The viewer shows a doubled caret as one, inside a link too.
                out += "^^";
                ++col;
                ++i;
                if (in_link)
                    name += '^';
                continue;
            }
            // A single caret switches between text and link. The name is complete at the closing
            // caret, and clearing it on every switch readies it for the next link.
            out += '^';
            if (in_link)
                links.push_back({name, line_no});
            name.clear();
            in_link = !in_link;
            continue;
        }
        if (c == '\t') {
            if (in_link) {
                error(line_no, "a tab inside a link");
                return false;
            }
            // Fills up to the next tab stop and adds at least one blank: if the width is 8, a tab
            // at column 3 adds 5 blanks and one at column 8 adds 8.
            int n = HLP_TAB_WIDTH - col % HLP_TAB_WIDTH;
            out.append(static_cast<std::size_t>(n), ' ');
            col += n;
            continue;
        }
        if (!printable(c)) {
            error(line_no,
                "the text holds " + describe_char(static_cast<unsigned char>(c))
                    + "; help text is plain printable ASCII");
            return false;
        }
        out += c;
        ++col;
        if (in_link)
            name += c;
    }
    if (in_link) {
        error(line_no,
            "the link ^" + name
                + " is not closed on its line (a link opens and closes on one line; "
                  "write ^^ for a caret)");
        return false;
    }
    // Each blank in out was counted as one shown character, so col drops in step with it. A line
    // of nothing but blanks ends up empty and counts as a blank line.
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
        --col;
    }
    bool ok = true;
    // These last checks do not stop at the first fault, so one line may be reported for several.
    if (col > HLP_TEXT_COLS) {
        error(line_no,
            "the line shows " + std::to_string(col) + " characters; the help window has room for "
                + std::to_string(HLP_TEXT_COLS));
        ok = false;
    }
    if (out.size() > static_cast<std::size_t>(HLP_RAW_LINE)) {
        error(line_no,
            "the line is " + std::to_string(out.size())
                + " characters long with its link marks; the help viewer reads at most "
                + std::to_string(HLP_RAW_LINE));
        ok = false;
    }
    // assemble() ends pages with *P and categories with *E. The test sees the line after
    // text_line() has removed a leading backslash, so "\*P" is refused as well, while a blank
    // before the star lets it pass.
    if (out.size() >= 2 && out[0] == '*'
        && (out[1] == 'P' || out[1] == 'p' || out[1] == 'E' || out[1] == 'e')) {
        error(line_no,
            "a text line cannot begin with " + out.substr(0, 2)
                + ": the help viewer takes it for the end of a page or category");
        ok = false;
    }
    return ok;
}

// Moves the open page into its category. Blank lines at its end are dropped, but those at the top
// or between text stay.
void Compiler::finish_page()
{
    if (!in_category_)
        return;
    while (!page_.lines.empty() && page_.lines.back().empty()) {
        page_.lines.pop_back();
    }
    Category& cat = cats_.back();
    // A category with a faulty header has its own error already, so its empty pages are not
    // reported on top of that.
    if (page_.lines.empty() && cat.sound) {
        if (cat.pages.empty())
            error(
                page_.start_line, "category " + std::to_string(cat.number) + " has no text before this page");
        else
            error(page_.start_line, "an empty page in category " + std::to_string(cat.number));
    }
    cat.pages.push_back(std::move(page_));
    page_ = Page{};
}

// Closes the last page and then the category. Before the first @category it does nothing, so
// category_line() can call it every time.
void Compiler::finish_category()
{
    if (!in_category_)
        return;
    Category& cat = cats_.back();
    bool had_pages = !cat.pages.empty();
    while (!page_.lines.empty() && page_.lines.back().empty()) {
        page_.lines.pop_back();
    }
    if (page_.lines.empty() && cat.sound) {
        if (had_pages)
            error(page_.start_line, "an empty page at the end of category " + std::to_string(cat.number));
        else
            error(cat.line, "category " + std::to_string(cat.number) + " has no text");
    }
    cat.pages.push_back(std::move(page_));
    page_ = Page{};
    // cats_.back() is now complete; text is accepted again only after category_line() opens the
    // next one.
    in_category_ = false;
}

void Compiler::check_names()
{
    for (const Category& cat : cats_) {
        for (const Link& link : cat.links) {
            std::string want = lower(link.name);
            // Only a sound category can be the target of a link, as in find(), and case is ignored
            // in both places.
            bool found = std::any_of(cats_.begin(), cats_.end(),
                [&](const Category& c) { return c.sound && lower(c.name) == want; });
            if (!found)
                error(link.line, "a link to \"" + link.name + "\", but no category has that name");
        }
    }
    if (!has_list_)
        return;
    for (const Category& cat : cats_)
        if (cat.sound && !in_list(listed_, cat.number) && !in_list(topics_, cat.number))
            error(cat.line,
                "unknown category " + std::to_string(cat.number)
                    + ": it is not among the @categories or the @topics");
    const auto check_defined = [this](const std::vector<Listed>& list, const char* directive) {
        for (const Listed& l : list) {
            for (int n = l.first; n <= l.last; ++n) {
                // The number alone decides here, so a category whose name was refused is not also
                // reported as missing. An unreadable header holds 0, which no range contains, as
                // ranges start at 1 or above.
                bool defined = std::any_of(
                    cats_.begin(), cats_.end(), [n](const Category& c) { return c.number == n; });
                // Every missing number gets its own error: with "1-5" listed and only 2 and 4
                // defined, 1, 3 and 5 are reported.
                if (!defined)
                    error(l.line,
                        "category " + std::to_string(n) + " is listed in " + directive + " but has no text");
            }
        }
    };
    check_defined(listed_, "@categories");
    check_defined(topics_, "@topics");
}

// Returns null if no sound category has the name. The pointer goes into cats_ and would dangle if
// a category were added, so it is for use once reading is over.
const Category* Compiler::find(std::string_view name) const
{
    const std::string want = lower(name);
    for (const Category& c : cats_)
        if (c.sound && lower(c.name) == want)
            return &c;
    return nullptr;
}

// The program shows the categories of @categories; every other category is
// read only by following links, so one that no chain of links reaches from
// those is text no one will see. Without @categories nothing is known of
// the program, and nothing is said.
void Compiler::check_reach()
{
    // @topics alone gives no starting point. A category named there is warned about like any other
    // if no link leads to it.
    if (listed_.empty())
        return;
    std::vector<const Category*> todo;
    std::vector<const Category*> reached;
    for (const Category& c : cats_)
        if (c.sound && in_list(listed_, c.number))
            todo.push_back(&c);
    while (!todo.empty()) {
        const Category* c = todo.back();
        todo.pop_back();
        // A category can be queued several times, once for each link to it. Skipping those already
        // reached makes the loop end when links form a circle, such as 1 to 2 and back to 1.
        if (std::find(reached.begin(), reached.end(), c) != reached.end())
            continue;
        reached.push_back(c);
        // A link without a target gives null and is passed over; check_names() has already
        // reported it.
        for (const Link& link : c->links)
            if (const Category* to = find(link.name))
                todo.push_back(to);
    }
    for (const Category& c : cats_)
        if (c.sound && std::find(reached.begin(), reached.end(), &c) == reached.end())
            warnings_.push_back({c.line,
                "category " + std::to_string(c.number) + " " + c.name
                    + " is reached by no link from the categories the program shows"});
}

// Stores the low byte first whatever the host's byte order: 300, or 012Ch, becomes 2C 01. The
// vector must already reach past at + 1.
void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Lays out the title line, the index and then the texts. Must run only while errors_ is empty, for
// then each category is sound and each page has text.
std::vector<std::uint8_t> Compiler::assemble()
{
    std::string header = "*I";
    if (!title_.empty())
        header += " " + title_;
    header += "\n";

    std::vector<std::string> texts;
    for (const Category& cat : cats_) {
        std::string t;
        // *P goes between pages and *E after the last, so a category of two pages reads: page, *P,
        // page, *E.
        for (std::size_t p = 0; p < cat.pages.size(); ++p) {
            if (p > 0)
                t += "*P\n";
            for (const std::string& line : cat.pages[p].lines)
                t += line + "\n";
        }
        t += "*E\n";
        texts.push_back(std::move(t));
    }

    const std::size_t index_at = header.size();
    // The index has one record more than there are categories, for the end record. Its size must
    // be known first, because offsets count from the start of the file and the texts follow the
    // index.
    std::size_t text_at = index_at + (cats_.size() + 1) * HELP_INDEX_RECORD;
    std::size_t total = text_at;
    for (const std::string& t : texts)
        total += t.size();
    // Checking the total covers every offset, since none lies beyond the end of the file. The
    // fault belongs to no source line, hence 0, and run() picks it up because it collects errors_
    // after this call.
    if (total > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        error(0, "the help file would be larger than its 32-bit offsets can reach");
        return {};
    }

    // The zeros also serve as padding behind each name and as the number and empty name of the end
    // record.
    std::vector<std::uint8_t> bytes(text_at, 0);
    std::copy(header.begin(), header.end(), bytes.begin());
    std::size_t rec = index_at;
    for (std::size_t i = 0; i < cats_.size(); ++i) {
        put16(bytes, rec + HELP_CATEGORY_AT, static_cast<std::uint16_t>(cats_[i].number));
        std::copy(cats_[i].name.begin(), cats_[i].name.end(),
            bytes.begin() + static_cast<std::ptrdiff_t>(rec + HELP_NAME_AT));
        put32(bytes, rec + HELP_OFFSET_AT, static_cast<std::uint32_t>(text_at));
        // Advanced only after the offset is written, so each record points to the start of its own
        // text. The texts must be appended below in this same order.
        text_at += texts[i].size();
        rec += HELP_INDEX_RECORD;
    }
    // The end record: number 0, empty name, offset FFFFFFFFh.
    put32(bytes, rec + HELP_OFFSET_AT, HELP_INDEX_END);
    for (const std::string& t : texts)
        bytes.insert(bytes.end(), t.begin(), t.end());
    return bytes;
}

} // namespace

HelpCompileResult help_compile(std::string_view source)
{
    Compiler c;
    return c.run(source);
}

// Leaves out the source name, which the caller puts in front together with a colon.
std::string help_error_text(const HelpError& e) { return std::to_string(e.line) + ": " + e.message; }

std::string help_warning_text(const HelpError& w)
{
    return std::to_string(w.line) + ": warning: " + w.message;
}
