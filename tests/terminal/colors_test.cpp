// PC attributes in terminal colours and renditions.
#include "platform/terminal/colors.h"

#include <gtest/gtest.h>

#include <string>

TEST(Colors, DepthFollowsTerminfoAndNoColor)
{
    struct Case {
        int terminfo;
        bool no_color;
        int depth;
    };
    for (Case c : {Case{-2, false, 0}, Case{-1, false, 0}, Case{0, false, 0}, Case{2, false, 0},
             Case{8, false, 8}, Case{16, false, 16}, Case{88, false, 16}, Case{256, false, 256},
             Case{16777216, false, 256}, Case{256, true, 0}, Case{8, true, 0}})
        EXPECT_EQ(color_depth_for(c.terminfo, c.no_color), c.depth) << c.terminfo << " " << c.no_color;
}

TEST(Colors, PcColoursInPcOrder)
{
    // PC 1 is blue (ANSI 4), PC 4 red (ANSI 1), PC 6 brown (ANSI yellow).
    const int ansi8[16] = {0, 4, 2, 6, 1, 5, 3, 7, 0, 4, 2, 6, 1, 5, 3, 7};
    const int ansi16[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    const int xterm256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    for (int pc = 0; pc < 16; ++pc) {
        EXPECT_EQ(color_for_pc(pc, 8), ansi8[pc]) << pc;
        EXPECT_EQ(color_for_pc(pc, 16), ansi16[pc]) << pc;
        EXPECT_EQ(color_for_pc(pc, 256), xterm256[pc]) << pc;
    }
}

TEST(Colors, AttributesAsTheTerminalShowsThem)
{
    struct Case {
        int attr, depth;
        int fg, bg;
        bool bold, blink;
    };
    const Case cases[] = {
        {0x19, 8, 4, 4, true, false}, // light blue on blue: intensity as bold
        {0x19, 16, 12, 4, false, false}, {0x19, 256, 63, 19, false, false},
        {0x4D, 8, 5, 1, true, false}, // light magenta on red
        {0x4D, 16, 13, 1, false, false}, {0x4D, 256, 207, 124, false, false},
        {0x74, 8, 1, 7, false, false}, // red on light grey
        {0x74, 256, 124, 248, false, false}, {0x8E, 8, 3, 0, true, true}, // blinking yellow on black
        {0x8E, 16, 11, 0, false, true}, {0x8E, 256, 227, 16, false, true},
        {0xF0, 16, 0, 7, false, true}, // blink bit, not a bright background
    };
    for (const Case& c : cases) {
        const TermStyle s = color_style(static_cast<std::uint8_t>(c.attr), c.depth);
        EXPECT_EQ(s.fg, c.fg) << std::hex << c.attr << " at " << std::dec << c.depth;
        EXPECT_EQ(s.bg, c.bg) << std::hex << c.attr << " at " << std::dec << c.depth;
        EXPECT_EQ(s.bold, c.bold) << std::hex << c.attr << " at " << std::dec << c.depth;
        EXPECT_EQ(s.blink, c.blink) << std::hex << c.attr << " at " << std::dec << c.depth;
        EXPECT_FALSE(s.reverse || s.underline || s.invisible);
    }
}

TEST(Colors, MonochromeReadsAttributesAsTheMonochromeAdapter)
{
    struct Case {
        int attr;
        bool bold, underline, blink, reverse, invisible;
    };
    const Case cases[] = {
        {0x07, false, false, false, false, false},
        {0x0F, true, false, false, false, false},
        {0x70, false, false, false, true, false},
        {0xF0, false, false, true, true, false},
        {0x01, false, true, false, false, false},
        {0x09, true, true, false, false, false},
        {0x00, false, false, false, false, true},
        {0x87, false, false, true, false, false},
        {0x8F, true, false, true, false, false},
        {0x1E, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        const TermStyle s = color_style(static_cast<std::uint8_t>(c.attr), 0);
        EXPECT_EQ(s.fg, -1);
        EXPECT_EQ(s.bg, -1);
        EXPECT_EQ(s.bold, c.bold) << std::hex << c.attr;
        EXPECT_EQ(s.underline, c.underline) << std::hex << c.attr;
        EXPECT_EQ(s.blink, c.blink) << std::hex << c.attr;
        EXPECT_EQ(s.reverse, c.reverse) << std::hex << c.attr;
        EXPECT_EQ(s.invisible, c.invisible) << std::hex << c.attr;
    }
}

TEST(Colors, RenditionSequences)
{
    struct Case {
        int attr, depth;
        const char* sgr;
    };
    const Case cases[] = {
        {0x19, 8, "\x1b[0;1;34;44m"},
        {0x19, 16, "\x1b[0;94;44m"},
        {0x19, 256, "\x1b[0;38;5;63;48;5;19m"},
        {0x8E, 8, "\x1b[0;1;5;33;40m"},
        {0x74, 16, "\x1b[0;31;47m"},
        {0x70, 0, "\x1b[0;7m"},
        {0xF7, 0, "\x1b[0;5m"},
        {0x89, 0, "\x1b[0;1;4;5m"},
        {0xFF, 256, "\x1b[0;5;38;5;231;48;5;248m"},
    };
    for (const Case& c : cases) {
        char buf[48];
        const int n = color_sgr(color_style(static_cast<std::uint8_t>(c.attr), c.depth), c.depth, buf);
        EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), c.sgr) << std::hex << c.attr;
    }
}
