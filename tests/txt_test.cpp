// The text utilities' letters: code page 437's accented letters count as
// letters, their case follows the code page's own pairs (both judged from the
// code page's reference list and Unicode), and the mask classes take them.
#include "lib/input/txt.h"

#include "tests/terminal/cp437_tsv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>

namespace {

std::string hex(unsigned char c)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", c);
    return buf;
}

char ch(unsigned v) { return static_cast<char>(static_cast<unsigned char>(v)); }

// Code page 437 as its reference list gives it (tests/terminal/cp437.tsv:
// byte, Unicode code point, character), with Unicode's own judgement of each
// character: whether it is a letter and what its other case is. Nothing here
// comes from the text utilities' tables.
class CodePage {
public:
    CodePage(std::map<unsigned, wchar_t> chars, std::locale unicode)
        : chars_(std::move(chars))
        , ctype_(std::use_facet<std::ctype<wchar_t>>(unicode))
        , unicode_(std::move(unicode))
    {
    }
    std::size_t size() const { return chars_.size(); }
    bool is_letter(unsigned byte) const { return ctype_.is(std::ctype_base::alpha, chars_.at(byte)); }
    // The byte of the character's upper (or lower) case, or -1 when the
    // character has none or the code page does not hold it.
    int other_case(unsigned byte, bool upper) const
    {
        const wchar_t c = chars_.at(byte);
        const wchar_t other = upper ? ctype_.toupper(c) : ctype_.tolower(c);
        if (other == c)
            return -1;
        for (const auto& [b, u] : chars_)
            if (u == other)
                return static_cast<int>(b);
        return -1;
    }

private:
    std::map<unsigned, wchar_t> chars_;
    const std::ctype<wchar_t>& ctype_;
    std::locale unicode_; // keeps the facet alive
};

CodePage code_page()
{
    const std::filesystem::path path
        = std::filesystem::path(ZOLT_SOURCE_DIR) / "tests" / "terminal" / "cp437.tsv";
    std::map<unsigned, wchar_t> chars;
    for (const auto& [byte, code] : cp437_reference(path))
        chars[static_cast<unsigned>(byte)] = static_cast<wchar_t>(code);
    EXPECT_EQ(chars.size(), 256u) << path;
    // glibc's C.UTF-8 carries Unicode's character classes and case mappings.
    return CodePage(std::move(chars), std::locale("C.UTF-8"));
}

} // namespace

TEST(TxtLetters, TheAccentedLettersOfCodePage437AreLettersAndNothingElseAbove127)
{
    // The letters of the upper half are those of 0x80 to 0xA5 that the code
    // page's reference list shows as letters (cent, pound, yen and peseta
    // stand among them and are not); the Greek letters and the sharp s of
    // the mathematical signs further up are no letters to the masks.
    const CodePage cp = code_page();
    int accented = 0;
    for (unsigned v = 0; v < 256; ++v) {
        const bool ascii = (v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z');
        const bool letter = ascii || (v >= 0x80 && v <= 0xA5 && cp.is_letter(v));
        accented += letter && !ascii;
        EXPECT_EQ(txt_is_letter(ch(v)), letter) << hex(static_cast<unsigned char>(v));
    }
    EXPECT_EQ(accented, 34) << "the reference list was not read whole";
}

TEST(TxtLetters, CaseFollowsTheCodePagesOwnPairs)
{
    // Every letter's upper and lower case is the byte whose character in the
    // reference list is the Unicode upper or lower case of its own; a letter
    // whose other case the code page lacks (a grave, y diaeresis, f hook ...)
    // stays as it is, and so does whatever is no letter.
    const CodePage cp = code_page();
    int pairs = 0;
    for (unsigned v = 0; v < 256; ++v) {
        const bool letter = txt_is_letter(ch(v));
        const int up = letter ? cp.other_case(v, true) : -1;
        const int low = letter ? cp.other_case(v, false) : -1;
        const auto where = hex(static_cast<unsigned char>(v));
        EXPECT_EQ(txt_letter_upper(ch(v)), ch(up >= 0 ? static_cast<unsigned>(up) : v)) << where;
        EXPECT_EQ(txt_letter_lower(ch(v)), ch(low >= 0 ? static_cast<unsigned>(low) : v)) << where;
        pairs += v >= 0x80 && up >= 0;
    }
    EXPECT_EQ(pairs, 8) << "the accented letters that the code page has in both cases";
    // The plain case of DOS names leaves the upper half alone.
    EXPECT_EQ(txt_upper(ch(0x82)), ch(0x82));
    EXPECT_EQ(txt_lower(ch(0x90)), ch(0x90));
}

TEST(TxtLetters, MixedCaseUsesTheCodePagesPairs)
{
    const char field[] = "x \x82mile\x90";
    EXPECT_EQ(txt_mixed_case(field, field, ch(0x82)), ch(0x90)); // at the start
    EXPECT_EQ(txt_mixed_case(field, field + 2, ch(0x82)), ch(0x90)); // after a space
    EXPECT_EQ(txt_mixed_case(field, field + 4, ch(0x99)), ch(0x94)); // inside a word
}

TEST(TxtLetters, FindingIgnoresTheCaseOfTheAccentedLetters)
{
    struct Case {
        const char* pattern;
        const char* text;
        int at; // -1: not found
    };
    const Case cases[] = {
        {"m\x81ller", "Hans M\x9aLLER", 5},
        {"\x90MILE", "Jean \x82mile", 5},
        {"muller", "M\x81ller", -1}, // u and u umlaut stay apart
        {"\x83", "\x83", 0}, // a letter without a pair matches itself
        {"jos", "JOS\x90", 0},
    };
    for (const Case& c : cases) {
        const char* found = txt_find_nocase(c.pattern, c.text);
        EXPECT_EQ(found ? static_cast<int>(found - c.text) : -1, c.at) << c.pattern;
    }
}

TEST(TxtLetters, TheMaskClassesTakeTheAccentedLetters)
{
    struct Case {
        unsigned c;
        char mask;
        int accepts;
    };
    const Case cases[] = {
        {0x82, 'A', 1},
        {0x90, 'U', 1},
        {0xA4, 'L', 1},
        {0x9A, 'M', 1},
        {0x87, 'X', 1},
        {0x8E, 'P', 1},
        {0x82, '*', 1},
        {0xA5, '*', 1},
        {0x9F, '*', 1},
        // Signs and graphics of the upper half are not letters.
        {0x9C, 'A', 0},
        {0x9C, '*', 0},
        {0xB0, '*', 0},
        {0xB0, 'X', 0},
        {0xE1, 'A', 0},
        {0x7F, '*', 0},
        {0x82, '#', 0},
        {0x82, 'H', 0},
        {0x82, 'Y', 0},
        {0x82, '?', 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(txt_mask_accepts(ch(c.c), c.mask), c.accepts)
            << hex(static_cast<unsigned char>(c.c)) << " under " << c.mask;
}

namespace {

// The search as it was first written: every place of the text tried,
// character by character, until the pattern or the text ends.
const char* plain_find_nocase(const char* pattern, const char* text)
{
    const std::size_t n = std::strlen(pattern);
    for (const char* t = text; *t; ++t) {
        std::size_t i = 0;
        while (i < n && t[i] && txt_letter_upper(t[i]) == txt_letter_upper(pattern[i]))
            ++i;
        if (i == n)
            return t;
    }
    return nullptr;
}

// A short text over a small alphabet (letters in both cases, accented pairs,
// blanks, a byte with no case), so that the patterns often match, partly
// match, or match at the very end.
std::string random_text(std::mt19937& random, std::size_t max_length)
{
    static constexpr char alphabet[] = "aAbB \x81\x9a\x82\x90\xe1n";
    std::uniform_int_distribution<std::size_t> length(0, max_length);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string s(length(random), ' ');
    for (char& c : s)
        c = alphabet[pick(random)];
    return s;
}

} // namespace

TEST(TxtLetters, FindingSkipsOnlyPlacesThePlainSearchRefuses)
{
    std::mt19937 random(20240611);
    for (int round = 0; round < 200000; ++round) {
        const std::string pattern = random_text(random, 4);
        const std::string text = random_text(random, 12);
        const char* plain = plain_find_nocase(pattern.c_str(), text.c_str());
        const char* fast = txt_find_nocase(pattern.c_str(), text.c_str());
        ASSERT_EQ(fast, plain) << "'" << pattern << "' in '" << text << "'";
        const char* in = txt_find_nocase_in(pattern.c_str(), pattern.size(), text.data(), text.size());
        ASSERT_EQ(in, plain) << "'" << pattern << "' in '" << text << "'";
    }
}
