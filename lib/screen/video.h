// Video access: the lowest layer of the screen library. It finds out what
// display the program runs on, writes and reads cells by the chosen output
// method, maps colours for monochrome screens, fills rectangles, draws box
// outlines, saves and restores screen areas, and controls the cursor.
// Everything above draws only through these operations.
//
// All coordinates are screen coordinates (row, column) from 0.
#pragma once

#include <cstdint>

using Attr = std::uint8_t; // foreground 0-2, intensity 3, background 4-6, blink 7
using Cell = std::uint16_t; // character low byte, Attr high byte

enum AdapterType : std::uint8_t {
    ADAPTER_NONE = 0,
    ADAPTER_MDA = 1,
    ADAPTER_EGA_MONO = 2,
    ADAPTER_MCGA_MONO = 3,
    ADAPTER_VGA_MONO = 4,
    ADAPTER_HGC = 5,
    ADAPTER_HGC_PLUS = 6,
    ADAPTER_INCOLOR = 7,
    ADAPTER_CGA = 8,
    ADAPTER_EGA_COLOR = 9,
    ADAPTER_MCGA_COLOR = 10,
    ADAPTER_VGA_COLOR = 11,
};

enum VideoMethod : int {
    VIDEO_DIRECT = 0,
    VIDEO_SNOWFREE = 1,
    VIDEO_BIOS = 2,
    VIDEO_MAP_MONO = 3,
    VIDEO_NO_MAP_MONO = 4,
};

enum BoxStyle : int {
    BOX_SINGLE = 0,
    BOX_DOUBLE = 1,
    BOX_DOUBLE_SIDES = 2,
    BOX_DOUBLE_TOPS = 3,
    BOX_BLOCK = 4,
    BOX_NONE = 5,
};

struct VideoState {
    std::uint16_t buffer = 0xB800; // segment of the video buffer (B000h in mode 7)
    std::uint8_t adapter = ADAPTER_CGA;
    std::uint8_t rows = 25;
    std::uint8_t cols = 80;
    std::uint8_t mouse_row_units = 8; // mouse driver units per text row
    std::uint8_t mouse_col_units = 8; // and per text column
    std::uint8_t mono_mode = 0; // the display was in mode 7 at scr_init
    std::uint8_t map_mono = 0; // monochrome attribute mapping is on
    std::uint8_t snow_check = 0; // direct output waits for retrace (CGA)
    std::uint8_t use_bios = 0; // output goes through the BIOS
    std::uint8_t check_desqview = 1; // scr_init looks for DESQview
    std::uint8_t desqview = 0; // DESQview's buffer is in use
};

extern VideoState video;

// A saved screen rectangle: its corners, then its cells row by row.
struct SavedArea {
    std::uint16_t top, left, bottom, right;
    Cell cells[1]; // (bottom - top + 1) x (right - left + 1) cells follow
};

// The box characters of the six styles, 13 positions each (corners, edges,
// cross and tees).
extern const std::uint8_t box_chars[6][13];

// Set-up and output method
AdapterType scr_init();
// The video state and the remembered cursor shape as before scr_init: for
// tests, which start the library afresh.
void scr_reset();
AdapterType scr_detect_adapter();
int scr_bios_mode();
// The row count scr_init takes from the display: 25, 43, 50 or 60 as they
// come, anything else as 25.
int scr_checked_rows(int rows);
int scr_set_method(int method); // 0 done, 1 refused

// Attributes
Attr scr_map_attr(Attr a);
Attr scr_reverse_attr(Attr a);

// Cells and strings. Nothing is written outside the screen: cells that
// would fall off it are dropped, and a string is cut at the end of its row.
void scr_put_cell(int row, int col, Attr a, std::uint8_t ch);
void scr_put_string(int row, int col, Attr a, const char* text);
// Reads one cell by the output method: from the buffer, or through the BIOS,
// which leaves the cursor on the cell. 0 for a cell off the screen.
Cell scr_read_cell(int row, int col);

// Rectangles (inclusive corners)
void scr_fill(int top, int left, int bottom, int right, std::uint8_t ch, Attr a);
void scr_draw_box(int top, int left, int bottom, int right, int style, Attr a);
void scr_clear(Attr a);
// The BIOS scroll service, whatever the output method: moves the rectangle's
// rows up or down by lines and blanks the rows that come free in the
// attribute; lines 0, or more than the height, blanks the whole rectangle.
// The cursor does not move.
void scr_scroll(int top, int left, int bottom, int right, int lines, bool up, Attr a);

// Saving and restoring; the save operations return nullptr when memory is
// short, and the restore operations free what they are given.
SavedArea* scr_save_area(int top, int left, int bottom, int right);
void scr_restore_area(SavedArea* area);
Cell* scr_save_screen();
void scr_restore_screen(Cell* image);

// Cursor
void scr_goto(int row, int col);
void scr_get_cursor(int& row, int& col);
void scr_get_cursor_shape(int& start, int& end);
void scr_set_cursor_shape(int start, int end);
void scr_hide_cursor();
void scr_show_cursor();
void scr_cursor_block();
void scr_cursor_normal();

// BIOS cell access at the cursor
void scr_bios_write(std::uint8_t ch, Attr a);
Cell scr_bios_read();
void scr_stdout_char(char c);

// Snow-free primitives of the CGA path; addresses are cell offsets into the
// video buffer (byte offsets for the byte forms).
std::uint8_t scr_snow_read_byte(unsigned offset);
void scr_snow_write_byte(unsigned offset, std::uint8_t value);
Cell scr_snow_read_cell(unsigned offset);
void scr_snow_write_cell(unsigned offset, Cell cell);
void scr_snow_write_string(unsigned offset, const char* text, Attr a);
void scr_snow_read_cells(unsigned offset, Cell* dest, unsigned count);
void scr_snow_write_cells(const Cell* src, unsigned offset, unsigned count);
