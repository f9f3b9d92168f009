// The control sequences the host sends that terminfo does not carry, all in
// one table: they are sent by the xterm rules, which the terminals ZOLT runs
// in follow. Everything else the host sends comes from the terminal's
// terminfo entry or from the output encoder.
#pragma once

struct TermSequences {
    const char* sgr_reset; // every rendition off
    // The start of a rendition that first turns every other one off: the
    // colour code adds its parameters (";1;38;5;19") and the final "m".
    const char* sgr_begin;
    const char* clear_home; // the whole screen blank, the cursor home: stands in for a missing rmcup
    const char* cursor_show; // DECTCEM, for terminals without cnorm/civis
    const char* cursor_hide;
    const char* shape_underline; // DECSCUSR: a blinking underline, as a PC cursor blinks
    const char* shape_block; // a blinking block
    const char* shape_default; // the terminal's own shape
    // Mouse reports: every motion (1003, or 1002 where only motion with a
    // button held is known, or plain clicks, 1000) in the SGR form (1006).
    // A terminal takes the last of 1000/1002/1003 it knows.
    const char* mouse_on;
    // Every report mode off, the urxvt form (1015) as well: also what is sent
    // after a crash, when nobody can say which were switched on.
    const char* mouse_off;
    // The window title, for terminals of the xterm family whose terminfo
    // entry names no status line (tsl, fsl): OSC 0 (icon and window title),
    // ended by ST rather than BEL, so that nothing rings where it is not
    // understood.
    const char* title_begin;
    const char* title_end;
    // The xterm title stack: both titles saved before the program sets its
    // own, and taken back when the terminal is given back.
    const char* title_push;
    const char* title_pop;
    // The bell, where the terminfo entry names none.
    const char* bell;
};

inline constexpr TermSequences TERM_SEQ = {
    .sgr_reset = "\x1b[0m",
    .sgr_begin = "\x1b[0",
    .clear_home = "\x1b[H\x1b[2J",
    .cursor_show = "\x1b[?25h",
    .cursor_hide = "\x1b[?25l",
    .shape_underline = "\x1b[3 q",
    .shape_block = "\x1b[1 q",
    .shape_default = "\x1b[0 q",
    .mouse_on = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h",
    .mouse_off = "\x1b[?1006l\x1b[?1015l\x1b[?1003l\x1b[?1002l\x1b[?1000l",
    .title_begin = "\x1b]0;",
    .title_end = "\x1b\\",
    .title_push = "\x1b[22;0t",
    .title_pop = "\x1b[23;0t",
    .bell = "\a",
};
