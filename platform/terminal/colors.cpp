#include "platform/terminal/colors.h"

#include "platform/terminal/termseq.h"

#include <array>
#include <cstdio>

namespace {

// The PC numbers colours blue-green-red from bit 0, the ANSI terminal
// red-green-blue: blue and red, cyan and brown change places.
constexpr std::array<int, 8> ansi_for_pc = {0, 4, 2, 6, 1, 5, 3, 7};

// On a 256-colour terminal the PC's own colours are taken from the colour
// cube and the grey ramp, so that brown is brown and the screen looks as on
// a VGA whatever palette the terminal gives its first 16 colours.
// CGA levels 00, AA, 55, FF become the cube levels 0, 175, 95, 255.
constexpr std::array<int, 16> xterm256_for_pc = {
    16, // black       000000
    19, // blue        0000AA
    34, // green       00AA00
    37, // cyan        00AAAA
    124, // red         AA0000
    127, // magenta     AA00AA
    130, // brown       AA5500
    248, // light grey  AAAAAA (grey ramp A8A8A8)
    240, // dark grey   555555 (grey ramp 585858)
    63, // light blue  5555FF
    83, // light green 55FF55
    87, // light cyan  55FFFF
    203, // light red   FF5555
    207, // light magenta FF55FF
    227, // yellow      FFFF55
    231, // white       FFFFFF
};

// A terminal of the family: its own name, or one built on it
// (xterm-256color, screen.xterm-256color, tmux-direct).
bool of_family(std::string_view term, std::string_view family)
{
    if (!term.starts_with(family))
        return false;
    return term.size() == family.size() || term[family.size()] == '-' || term[family.size()] == '.';
}

bool takes_bright_colours(std::string_view term)
{
    return of_family(term, "xterm") || of_family(term, "tmux") || of_family(term, "screen");
}

} // namespace

int color_depth_for(std::string_view term, int terminfo_colors, bool no_color)
{
    if (no_color || terminfo_colors < 8)
        return 0;
    if (of_family(term, "linux"))
        return 8;
    if (terminfo_colors >= 256)
        return 256;
    if (terminfo_colors >= 16 || takes_bright_colours(term))
        return 16;
    return 8;
}

int color_for_pc(int pc_color, int depth)
{
    pc_color &= 15;
    if (depth >= 256)
        return xterm256_for_pc[pc_color];
    const int ansi = ansi_for_pc[pc_color & 7];
    if (depth >= 16 && (pc_color & 8))
        return ansi + 8;
    return ansi;
}

TermStyle color_style(std::uint8_t attr, int depth)
{
    TermStyle s;
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    s.blink = (attr & 0x80) != 0;
    if (depth == 0) {
        // The monochrome adapter's reading: black on black does not show,
        // black on light grey is reverse video, blue on black underlines,
        // intensity is bright; every other combination is normal text.
        s.bold = (fg & 8) != 0;
        if ((fg & 7) == 0 && bg == 0)
            s.invisible = true;
        else if ((fg & 7) == 0 && bg == 7)
            s.reverse = true;
        else if ((fg & 7) == 1 && bg == 0)
            s.underline = true;
        if (s.invisible)
            s.bold = false;
        return s;
    }
    s.fg = color_for_pc(fg, depth);
    s.bg = color_for_pc(bg, depth);
    s.bold = depth == 8 && (fg & 8) != 0;
    return s;
}

int color_sgr(const TermStyle& style, int depth, char* out)
{
    constexpr int kSize = 48;
    int n = std::snprintf(out, kSize, "%s", TERM_SEQ.sgr_begin);
    auto add = [&](const char* fmt, int v) {
        if (n < kSize)
            n += std::snprintf(out + n, static_cast<std::size_t>(kSize - n), fmt, v);
    };
    if (style.bold)
        add(";%d", 1);
    if (style.underline)
        add(";%d", 4);
    if (style.blink)
        add(";%d", 5);
    if (style.reverse)
        add(";%d", 7);
    if (style.fg >= 0) {
        if (depth >= 256)
            add(";38;5;%d", style.fg);
        else if (style.fg >= 8)
            add(";%d", 90 + style.fg - 8);
        else
            add(";%d", 30 + style.fg);
    }
    if (style.bg >= 0) {
        if (depth >= 256)
            add(";48;5;%d", style.bg);
        else
            add(";%d", 40 + (style.bg & 7));
    }
    add("%c", 'm');
    return n < kSize ? n : kSize - 1;
}
