// PC text attributes in terminal terms: the 16 PC colours (in PC order,
// 1 blue and 4 red) mapped to what a terminal with 8, 16 or 256 colours
// offers, and the monochrome display's reading of an attribute for a
// terminal without colours.
#pragma once

#include <cstdint>
#include <string_view>

// Colour capability of the terminal named term (TERM): 0 for none
// (monochrome), 8 (the bright half shown as bold), 16 (the bright half as
// the bright colours, SGR 90-97) or 256.
//
// Terminfo's colour count alone would put tmux and screen (TERM=screen, 8
// colours) at 8, and bold on its own base colour is no colour at all in the
// many terminals that do not show bold as bright: light blue on blue would
// vanish. The xterm, tmux and screen families accept the bright colours
// whatever their entry counts, so they get 16; the Linux console (linux,
// linux-16color) knows bold as its only intensity and stays at 8.
int color_depth_for(std::string_view term, int terminfo_colors, bool no_color);

// How one attribute is shown. Colours are terminal colour numbers, -1 where
// the terminal's default stands (monochrome).
struct TermStyle {
    int fg = -1;
    int bg = -1;
    bool bold = false;
    bool underline = false;
    bool blink = false;
    bool reverse = false;
    bool invisible = false; // the cell shows as a blank (MDA non-display attributes)
};

TermStyle color_style(std::uint8_t attr, int depth);

// The terminal colour for a PC colour 0 to 15 at the given depth (8: the
// colour without its intensity, which is shown as bold instead).
int color_for_pc(int pc_color, int depth);

// Writes the select-graphic-rendition sequence that sets exactly this style
// (it starts with a reset, so nothing of an earlier style remains) and
// returns its length; out must hold 48 bytes.
int color_sgr(const TermStyle& style, int depth, char* out);
