// The text utilities' letters: code page 437's accented letters count as
// letters, their case follows the code page's own pairs, and the mask classes
// take them.
#include "lib/input/txt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string hex(unsigned char c)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", c);
    return buf;
}

char ch(unsigned v) { return static_cast<char>(static_cast<unsigned char>(v)); }

} // namespace

TEST(TxtLetters, TheAccentedLettersOfCodePage437AreLettersAndNothingElseAbove127)
{
    for (unsigned v = 0; v < 256; ++v) {
        const bool ascii = (v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z');
        // Cent, pound, yen and peseta stand among the accented letters.
        const bool accented = v >= 0x80 && v <= 0xA5 && !(v >= 0x9B && v <= 0x9E);
        EXPECT_EQ(txt_is_letter(ch(v)), ascii || accented) << hex(static_cast<unsigned char>(v));
    }
}

TEST(TxtLetters, CaseFollowsTheCodePagesOwnPairs)
{
    struct Pair {
        unsigned lower, upper;
    };
    const Pair pairs[] = {
        {0x82, 0x90}, // é É
        {0x81, 0x9A}, // ü Ü
        {0xA4, 0xA5}, // ñ Ñ
        {0x87, 0x80}, // ç Ç
        {0x84, 0x8E}, // ä Ä
        {0x86, 0x8F}, // å Å
        {0x91, 0x92}, // æ Æ
        {0x94, 0x99}, // ö Ö
        {'a', 'A'},
        {'z', 'Z'},
    };
    for (const Pair& p : pairs) {
        const auto where = hex(static_cast<unsigned char>(p.lower));
        EXPECT_EQ(txt_letter_upper(ch(p.lower)), ch(p.upper)) << where;
        EXPECT_EQ(txt_letter_lower(ch(p.upper)), ch(p.lower)) << where;
        EXPECT_EQ(txt_letter_upper(ch(p.upper)), ch(p.upper)) << where;
        EXPECT_EQ(txt_letter_lower(ch(p.lower)), ch(p.lower)) << where;
    }
    // Letters without a pair in the code page, and what is no letter, stay.
    for (unsigned v :
        {0x83u, 0x85u, 0x88u, 0x8Au, 0x93u, 0x98u, 0x9Fu, 0xA0u, 0xA3u, 0x9Bu, 0xB0u, 0xE1u, unsigned{'1'}}) {
        EXPECT_EQ(txt_letter_upper(ch(v)), ch(v)) << hex(static_cast<unsigned char>(v));
        EXPECT_EQ(txt_letter_lower(ch(v)), ch(v)) << hex(static_cast<unsigned char>(v));
    }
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
