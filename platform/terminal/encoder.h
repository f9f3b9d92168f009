// The output encoder: turns the video buffer into the bytes that bring a
// terminal up to date. It knows what the terminal shows (TermView) and sends
// only the cells that differ, each through the glyph table, so the stream
// never holds a control character of its own making except the escape
// sequences that position the cursor and set colours.
//
// It is pure: no terminal, no terminfo. The host fills TermCaps from
// terminfo once and hands it in, which lets tests and benchmarks run the
// encoder on its own.
#pragma once

#include "platform/screenbuf.h"
#include "platform/terminal/termseq.h"

#include <array>
#include <cstdint>
#include <string>

struct TermCaps {
    int depth = 256; // colours: 0 (monochrome), 8, 16 or 256
    bool utf8 = true; // the locale's character set is UTF-8
    // Outside UTF-8 line drawing uses the alternate character set: acs[c] is
    // the byte that draws the VT100 ACS letter c (terminfo acsc), 0 where the
    // terminal has none and the glyph's ASCII stand-in is used.
    std::array<char, 128> acs{};
    std::string enter_acs; // smacs
    std::string exit_acs; // rmacs
    // Cursor appearance: each sequence sets it fully from any other state.
    std::string look_hidden = TERM_SEQ.cursor_hide;
    std::string look_normal = std::string(TERM_SEQ.cursor_show) + TERM_SEQ.shape_underline;
    std::string look_block = std::string(TERM_SEQ.cursor_show) + TERM_SEQ.shape_block;
    // Writing the terminal's bottom-right cell scrolls the screen (automatic
    // margins that cannot be switched off and no pending-wrap state).
    bool last_cell_scrolls = false;
};

enum CursorLook { CURSOR_HIDDEN, CURSOR_NORMAL, CURSOR_BLOCK };

// One picture to show: a whole SCREEN_ROWS x SCREEN_COLS set of cells of
// which the terminal shows the top-left rows x cols, and the cursor.
struct Frame {
    std::array<Cell, SCREEN_ROWS * SCREEN_COLS> cells{};
    int rows = SCREEN_ROWS;
    int cols = SCREEN_COLS;
    int term_rows = SCREEN_ROWS; // the terminal's own size
    int term_cols = SCREEN_COLS;
    int cursor_row = 0;
    int cursor_col = 0;
    CursorLook cursor = CURSOR_NORMAL;
};

// What the terminal shows, as far as the encoder knows.
struct TermView {
    std::array<Cell, SCREEN_ROWS * SCREEN_COLS> cells{};
    bool valid = false; // false: unknown (start, resize); the next frame paints everything
    int row = -1; // cursor place, -1 unknown
    int col = -1;
    bool style_known = false;
    std::uint8_t attr = 0; // the attribute whose rendition is in force
    int cursor = -1; // CursorLook shown, -1 unknown
};

// The text that says on the last row that the terminal is smaller than the
// screen.
constexpr const char* ENC_TOO_SMALL = "Terminal too small: ZOLT needs 80 x 25";

// Builds the frame for a terminal of term_rows x term_cols: the buffer's
// top-left part that fits and the too-small notice on the last row when the
// screen does not fit. No mouse pointer is drawn: the terminal shows its own.
void enc_compose(const ScreenBuffer& screen, int term_rows, int term_cols, Frame& frame);

// Appends to out the bytes that make the terminal show the frame, and
// updates view to match.
void enc_frame(const TermCaps& caps, TermView& view, const Frame& frame, std::string& out);

// The cursor appearance for a scan-line shape.
CursorLook enc_cursor_look(const ScreenBuffer& screen);
