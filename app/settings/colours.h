// "Configure colors": the list of the thirteen interface colours and the two
// built-in colour sets, beside a miniature of the main screen in the colours
// being chosen. It changes only the settings menu's edit copy; "Save changes
// and quit" makes the colours live.
#pragma once

#include <cstdint>

// The item's routine. The list keeps the live colours; the preview follows
// the edit copy at once. Ends with the selection moved to "Write config to
// disk".
void cfg_colour_setup();

// Runs the colour picker for one element, starting on its current attribute:
// the new attribute, or -1 when the operator left with Esc. Ends the program
// when the picker's window cannot be had for lack of memory.
int cfg_pick_colour(int attr);

// Draws the miniature of the main screen into the active window in the edit
// copy's colours.
void cfg_draw_preview();

// Help categories of the colour setup and of the picker.
constexpr std::uint16_t CFG_HELP_COLOURS = 38;
constexpr std::uint16_t CFG_HELP_PICKER = 51;
