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
    // The bell (terminfo bel).
    std::string bell = TERM_SEQ.bell;
    // The window title: what starts and ends it (terminfo tsl and fsl, or
    // the xterm sequence), empty where the terminal takes none; and whether
    // the terminal keeps a stack of titles, so that the one it had can be
    // given back.
    std::string title_begin;
    std::string title_end;
    bool title_stack = false;
};

enum CursorLook { CURSOR_HIDDEN, CURSOR_NORMAL, CURSOR_BLOCK };

// The screen's rows above the record box hold only the title (row 0). A
// terminal with fewer rows than the screen does without them: 24 rows show
// all the rest, the menu bar and its description line included, and the
// title goes to the terminal's window title instead.
constexpr int ENC_TITLE_ROWS = 1;

// The first row of the screen that a terminal of term_rows shows on its top
// row: 0 where the whole screen fits, else the first row below the title.
// Terminal row r shows screen row r + enc_top_row(term_rows), for the cells
// and the cursor as for the mouse reports that come back.
constexpr int enc_top_row(int term_rows) { return term_rows >= SCREEN_ROWS ? 0 : ENC_TITLE_ROWS; }

// One picture to show, in the terminal's rows: cells[row * SCREEN_COLS +
// col] is what the terminal shows at (row, col) for the top-left rows x cols,
// taken from the screen's rows from top on; and the cursor.
struct Frame {
    std::array<Cell, SCREEN_ROWS * SCREEN_COLS> cells{};
    int top = 0; // the screen row shown on the terminal's row 0
    int rows = SCREEN_ROWS;
    int cols = SCREEN_COLS;
    int term_rows = SCREEN_ROWS; // the terminal's own size
    int term_cols = SCREEN_COLS;
    int cursor_row = 0; // in the terminal's rows
    int cursor_col = 0;
    CursorLook cursor = CURSOR_NORMAL;
    // The bell rings with this picture: it goes out after the cells, in the
    // same write, so the sound comes with the answer it belongs to.
    bool bell = false;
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

// What the terminal's window title holds, as far as the encoder knows.
struct TermTitle {
    bool pushed = false; // the terminal's own titles are saved on its stack
    std::string shown; // the text set, empty while none was
};

// The text that says on the last row that the terminal is smaller than the
// screen needs.
constexpr const char* ENC_TOO_SMALL = "Terminal too small: ZOLT needs 80 x 24";

// Builds the frame for a terminal of term_rows x term_cols: the part of the
// screen that fits, from row enc_top_row(term_rows) on, and the too-small
// notice on the last row when the screen does not fit even without its
// title. No mouse pointer is drawn: the terminal shows its own.
void enc_compose(const ScreenBuffer& screen, int term_rows, int term_cols, Frame& frame);

// Appends to out the bytes that make the terminal show the frame (its bell
// last), and updates view to match.
void enc_frame(const TermCaps& caps, TermView& view, const Frame& frame, std::string& out);

// The screen's title, the text of its row 0 without the blanks around it,
// in the terminal's character set (UTF-8, else the ASCII stand-ins): never a
// control character.
std::string enc_title_text(const ScreenBuffer& screen, bool utf8);

// Appends to out what puts the screen's title into the terminal's window
// title while the frame leaves the title row out: nothing when the terminal
// takes no title, the title row is shown, or the window already holds the
// text. The terminal's own titles are pushed on its stack first, where it
// has one.
void enc_title(
    const TermCaps& caps, TermTitle& title, const ScreenBuffer& screen, const Frame& frame, std::string& out);

// Appends to out what gives the terminal its own window title back (its
// stack popped, where the program pushed it), and forgets the title set.
void enc_title_restore(const TermCaps& caps, TermTitle& title, std::string& out);

// The cursor appearance for a scan-line shape.
CursorLook enc_cursor_look(const ScreenBuffer& screen);
