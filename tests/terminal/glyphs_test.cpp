// The glyph table against the code page's reference list (cp437.tsv).
#include "platform/glyphs.h"

#include "lib/screen/video.h"

#include "tests/terminal/cp437_tsv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// Takes the list from the directory of this source file, so the test does not depend on the
// working directory as long as the path it was compiled under still resolves.
std::map<int, char32_t> reference()
{
    return cp437_reference(std::filesystem::path(__FILE__).parent_path() / "cp437.tsv");
}

// Turns one UTF-8 sequence back into its code point. It checks neither lead nor continuation
// bytes, and takes every length but 1 and 2 as three, so the caller must bound len first.
char32_t decode(const char* s, int len)
{
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
    if (len == 1)
        return u[0];
    if (len == 2)
        return ((u[0] & 0x1Fu) << 6) | (u[1] & 0x3Fu);
    // For example E2 94 82 gives 0x2000 | 0x500 | 0x02, which is U+2502.
    return ((u[0] & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu);
}

} // namespace

TEST(Glyphs, EveryByteShowsTheReferenceCharacter)
{
    const std::map<int, char32_t> ref = reference();
    ASSERT_EQ(ref.size(), 256u);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(glyph_table[static_cast<std::size_t>(b)].unicode, ref.at(b)) << "byte " << b;
        char utf8[4];
        const int len = glyph_utf8(static_cast<std::uint8_t>(b), utf8);
        // These two stop the test instead of carrying on, since decode and the loop below would
        // otherwise read bytes of utf8 that were never set.
        ASSERT_GE(len, 1);
        ASSERT_LE(len, 3);
        EXPECT_EQ(decode(utf8, len), ref.at(b)) << "byte " << b;
        for (int i = 0; i < len; ++i) {
            const unsigned char u = static_cast<unsigned char>(utf8[i]);
            EXPECT_TRUE(u >= 0x20 && u != 0x7F) << "byte " << b << " encodes a control byte";
        }
    }
}

TEST(Glyphs, StandInsArePrintableAsciiAndPrintableAsciiIsItself)
{
    for (int b = 0; b < 256; ++b) {
        const Glyph& g = glyph_table[static_cast<std::size_t>(b)];
        EXPECT_GE(g.ascii, 0x20) << b;
        EXPECT_LT(g.ascii, 0x7F) << b;
        // An acs of 0 means no letter of the alternate set, so plain text is sent as it is.
        if (b >= 0x20 && b < 0x7F) {
            EXPECT_EQ(g.ascii, static_cast<char>(b));
            EXPECT_EQ(g.acs, 0);
        }
    }
}

TEST(Glyphs, EveryBoxCharacterDrawsWithTheAlternateCharacterSet)
{
    // Windows of every style but the half blocks and blanks keep their
    // lines in a locale that is not UTF-8.
    const std::string vt100_letters = "jklmnqtuvwx";
    for (int style = BOX_SINGLE; style <= BOX_DOUBLE_TOPS; ++style)
        for (int pos = 0; pos < 13; ++pos) {
            const Glyph& g = glyph_table[box_chars[style][pos]];
            // A glyph with acs 0 fails here too: find does not match the string's terminating
            // null.
            EXPECT_NE(vt100_letters.find(g.acs), std::string::npos)
                << "style " << style << " position " << pos;
            // The edges by their direction; corners, tees and the cross
            // where lines meet.
            const char ascii = pos == 1 || pos == 6 ? '-' : pos == 3 || pos == 4 ? '|' : '+';
            EXPECT_EQ(g.ascii, ascii) << "style " << style << " position " << pos;
        }
    struct Case {
        int byte;
        char acs, ascii;
    };
    for (Case c : {Case{0xC4, 'q', '-'}, Case{0xCD, 'q', '-'}, Case{0xB3, 'x', '|'}, Case{0xC9, 'l', '+'},
             Case{0xD5, 'l', '+'}, Case{0xB0, 'a', ':'}, Case{0x18, '-', '^'}, Case{0x19, '.', 'v'},
             Case{0x1B, ',', '<'}, Case{0x1A, '+', '>'}, Case{0xDB, '0', '#'}, Case{0x01, 0, 'o'}})
        EXPECT_TRUE(glyph_table[static_cast<std::size_t>(c.byte)].acs == c.acs
            && glyph_table[static_cast<std::size_t>(c.byte)].ascii == c.ascii)
            << std::hex << c.byte;
}
