// PC attributes in terminal colours and renditions.
#include "platform/terminal/colors.h"

#include "app/settings/config.h"
#include "lib/screen/video.h"

#include <gtest/gtest.h>

#include <string>

TEST(Colors, DepthFollowsTheTerminalAndNoColor)
{
    struct Case {
        const char* term;
        int terminfo;
        bool no_color;
        int depth;
    };
    const Case cases[] = {
        {"dumb", -2, false, 0},
        {"vt100", -1, false, 0},
        {"xterm-mono", 0, false, 0},
        {"xterm", 2, false, 0},
        // A terminal ZOLT cannot place keeps the intensity as bold.
        {"ansi", 8, false, 8},
        {"", 8, false, 8},
        {"xtermish", 8, false, 8},
        {"myscreen", 8, false, 8},
        // The families that take the bright colours whatever terminfo counts.
        {"xterm", 8, false, 16},
        {"screen", 8, false, 16},
        {"tmux", 8, false, 16},
        {"screen.linux", 8, false, 16},
        {"screen-bce", 8, false, 16},
        {"xterm-16color", 16, false, 16},
        {"xterm-88color", 88, false, 16},
        {"xterm-256color", 256, false, 256},
        {"screen.xterm-256color", 256, false, 256},
        {"tmux-direct", 16777216, false, 256},
        // The Linux console shows bold bright and knows nothing better.
        {"linux", 8, false, 8},
        {"linux-16color", 16, false, 8},
        {"tmux-256color", 256, true, 0},
        {"screen", 8, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(color_depth_for(c.term, c.terminfo, c.no_color), c.depth)
            << c.term << " with " << c.terminfo << " colours" << (c.no_color ? ", NO_COLOR" : "");
}

// The terminal types ZOLT is used in, with the colour count of their terminfo
// entries and whether they show bold text in the bright colour. Only the
// Linux console is sure to; the others are taken at their worst, as the
// many terminals that show bold in the same colour.
struct KnownTerminal {
    const char* term;
    int terminfo;
    bool no_color;
    bool bold_is_bright;
};
constexpr KnownTerminal known_terminals[] = {
    {"xterm", 8, false, false},
    {"xterm-16color", 16, false, false},
    {"xterm-256color", 256, false, false},
    {"screen", 8, false, false},
    {"screen-256color", 256, false, false},
    {"tmux", 8, false, false},
    {"tmux-256color", 256, false, false},
    {"linux", 8, false, true},
    {"vt100", -1, false, false},
    {"xterm-256color", 256, true, false},
};

// The foreground a viewer sees: the colour sent, made bright by bold only on
// a terminal that shows bold so.
int seen_foreground(const TermStyle& s, int depth, bool bold_is_bright)
{
    return depth == 8 && s.bold && bold_is_bright ? s.fg + 8 : s.fg;
}

// The attribute that reaches the terminal: a terminal without colours is a
// monochrome display, where the screen library maps every attribute first.
std::uint8_t shown_attr(std::uint8_t attr, int depth)
{
    const std::uint8_t was = video.map_mono;
    video.map_mono = depth == 0 ? 1 : 0;
    const Attr shown = scr_map_attr(attr);
    video.map_mono = was;
    return shown;
}

TEST(Colors, NoColourOfTheBuiltInSetsVanishesIntoItsBackground)
{
    struct Set {
        const char* name;
        const ColourSet& colours;
    };
    const Set sets[] = {{"default colour", cfg_default_colour_set}, {"default mono", cfg_default_mono_set}};
    for (const Set& set : sets) {
        for (int i = 0; i < CFG_COLOURS; ++i) {
            const auto attr = static_cast<std::uint8_t>(set.colours[static_cast<std::size_t>(i)]);
            for (const KnownTerminal& t : known_terminals) {
                const int depth = color_depth_for(t.term, t.terminfo, t.no_color);
                const TermStyle s = color_style(shown_attr(attr, depth), depth);
                const std::string where = std::string(set.name) + " set, " + cfg_colour_names[std::size_t(i)]
                    + " under " + t.term + (t.no_color ? " with NO_COLOR" : "");
                EXPECT_FALSE(s.invisible) << where;
                if (depth == 0)
                    continue;
                EXPECT_NE(seen_foreground(s, depth, t.bold_is_bright), s.bg) << where;
            }
        }
    }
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
