#include "lib/screen/video.h"

#include "lib/screen/libcore.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

VideoState video;

// clang-format off
constexpr std::uint8_t box_chars[6][13] = {
    {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9, 0xC5, 0xC3, 0xB4, 0xC2, 0xC1}, // BOX_SINGLE
    {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC, 0xCE, 0xCC, 0xB9, 0xCB, 0xCA}, // BOX_DOUBLE
    {0xD6, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xC4, 0xBD, 0xD7, 0xC7, 0xB6, 0xD2, 0xD0}, // BOX_DOUBLE_SIDES
    {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE, 0xD8, 0xC6, 0xB5, 0xD1, 0xCF}, // BOX_DOUBLE_TOPS
    {0xDC, 0xDC, 0xDC, 0xDD, 0xDE, 0xDF, 0xDF, 0xDF, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD}, // BOX_BLOCK
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}, // BOX_NONE
};
// clang-format on

namespace {

// Positions in a box character set.
enum BoxPos : int {
    BOX_TOP_LEFT = 0,
    BOX_TOP = 1,
    BOX_TOP_RIGHT = 2,
    BOX_LEFT = 3,
    BOX_RIGHT = 4,
    BOX_BOTTOM_LEFT = 5,
    BOX_BOTTOM = 6,
    BOX_BOTTOM_RIGHT = 7,
};

// Scan lines of the block and normal cursor for one group of adapters.
struct CursorShapes {
    int block_start, block_end;
    int normal_start, normal_end;
};

// Colour adapters with 8-line character cells.
constexpr CursorShapes kColourShapes{1, 7, 6, 7};
// An EGA in 43-line mode: the values go to the controller's cursor registers
// because the BIOS emulates the shape wrongly there.
constexpr CursorShapes kEgaTallShapes{0x00, 0x0A, 0x06, 0x00};
// Monochrome adapters with 14-line character cells.
constexpr CursorShapes kMonoShapes{1, 12, 11, 12};

// The shape that scr_show_cursor brings back; what a colour adapter shows
// after the mode is set.
constexpr int kNormalStart = 6, kNormalEnd = 7;

// The module's own state beside the public `video`: the cursor shape it
// remembers.
struct VideoPrivate {
    int cursor_start = kNormalStart;
    int cursor_end = kNormalEnd;
};

VideoPrivate remembered;

// The part of the buffer that both the program's idea of the screen and the
// host's buffer cover. Writes outside it are dropped, so that no caller can
// corrupt memory beside the buffer.
int screen_rows() { return std::min<int>(video.rows, plat_screen_rows()); }
int screen_cols() { return std::min<int>(video.cols, plat_screen_cols()); }
unsigned buffer_cells() { return static_cast<unsigned>(plat_screen_rows() * plat_screen_cols()); }

bool on_screen(int row, int col)
{
    return row >= 0 && row < screen_rows() && col >= 0 && col < screen_cols();
}

// Cell offset of an on-screen position in the host's buffer.
unsigned offset_of(int row, int col) { return static_cast<unsigned>(row * plat_screen_cols() + col); }

Cell make_cell(std::uint8_t ch, Attr a) { return static_cast<Cell>((a << 8) | ch); }

// A text written straight into the host's buffer, clipped to the screen
// once rather than cell by cell: window output comes this way a line at a
// time.
void put_direct(int row, int col, Attr a, const unsigned char* text)
{
    if (row < 0 || row >= screen_rows())
        return;
    const int cols = screen_cols();
    // Characters left of the screen are skipped; col is negative only then.
    for (; col < 0 && *text; ++text)
        ++col;
    Cell* cell = plat_screen_cells() + offset_of(row, 0);
    for (; col < cols && *text; ++text, ++col)
        cell[col] = make_cell(*text, a);
}

// The direct method's accesses.
void direct_write(int row, int col, Cell cell)
{
    if (on_screen(row, col))
        plat_screen_cells()[offset_of(row, col)] = cell;
}

Cell direct_read(int row, int col)
{
    return on_screen(row, col) ? plat_screen_cells()[offset_of(row, col)] : 0;
}

// Cell access by the current output method, for the operations that work
// cell by cell. The BIOS method moves the cursor onto the cell.
Cell method_read(int row, int col)
{
    if (!on_screen(row, col))
        return 0;
    if (video.use_bios) {
        scr_goto(row, col);
        return scr_bios_read();
    }
    if (video.snow_check)
        return scr_snow_read_cell(offset_of(row, col));
    return direct_read(row, col);
}

void method_write(int row, int col, Cell cell)
{
    if (!on_screen(row, col))
        return;
    if (video.use_bios) {
        scr_goto(row, col);
        scr_bios_write(static_cast<std::uint8_t>(cell & 0xFF), static_cast<Attr>(cell >> 8));
    } else if (video.snow_check) {
        scr_snow_write_cell(offset_of(row, col), cell);
    } else {
        direct_write(row, col, cell);
    }
}

// Clips a rectangle to the screen; false when nothing of it is on screen.
bool clip(int& top, int& left, int& bottom, int& right)
{
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, screen_rows() - 1);
    right = std::min(right, screen_cols() - 1);
    return top <= bottom && left <= right;
}

// Copies cells between a rectangle of the screen and a block laid out row by
// row with the rectangle's full width; cells off the screen are skipped (and
// read as 0). The BIOS method leaves the cursor on the last cell visited.
void copy_out(int top, int left, int bottom, int right, Cell* dest)
{
    const int width = right - left + 1;
    for (int r = top; r <= bottom; ++r) {
        Cell* row_dest = dest + static_cast<std::size_t>(r - top) * width;
        int first = std::max(left, 0);
        int last = std::min(right, screen_cols() - 1);
        std::fill_n(row_dest, width, Cell{0});
        if (r < 0 || r >= screen_rows() || first > last)
            continue;
        if (video.use_bios) {
            for (int c = first; c <= last; ++c)
                row_dest[c - left] = method_read(r, c);
        } else if (video.snow_check) {
            scr_snow_read_cells(
                offset_of(r, first), row_dest + (first - left), static_cast<unsigned>(last - first + 1));
        } else {
            std::memcpy(row_dest + (first - left), plat_screen_cells() + offset_of(r, first),
                static_cast<std::size_t>(last - first + 1) * sizeof(Cell));
        }
    }
}

void copy_in(int top, int left, int bottom, int right, const Cell* src)
{
    const int width = right - left + 1;
    for (int r = top; r <= bottom; ++r) {
        const Cell* row_src = src + static_cast<std::size_t>(r - top) * width;
        int first = std::max(left, 0);
        int last = std::min(right, screen_cols() - 1);
        if (r < 0 || r >= screen_rows() || first > last)
            continue;
        if (video.use_bios) {
            for (int c = first; c <= last; ++c)
                method_write(r, c, row_src[c - left]);
        } else if (video.snow_check) {
            scr_snow_write_cells(
                row_src + (first - left), offset_of(r, first), static_cast<unsigned>(last - first + 1));
        } else {
            std::memcpy(plat_screen_cells() + offset_of(r, first), row_src + (first - left),
                static_cast<std::size_t>(last - first + 1) * sizeof(Cell));
        }
    }
    plat_screen_changed();
}

const CursorShapes& shapes_for_adapter()
{
    switch (video.adapter) {
    case ADAPTER_CGA:
    case ADAPTER_VGA_COLOR:
        return kColourShapes;
    case ADAPTER_EGA_COLOR:
        return video.rows == 25 ? kColourShapes : kEgaTallShapes;
    default:
        return kMonoShapes;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Set-up and output method

int scr_checked_rows(int rows)
{
    switch (rows) {
    case 25:
    case 43:
    case 50:
    case 60:
        return rows;
    default:
        return 25;
    }
}

AdapterType scr_init()
{
    video.adapter = scr_detect_adapter();
    const int mode = scr_bios_mode();
    video.buffer = mode == PLAT_MODE_MONO ? 0xB000 : 0xB800;
    video.rows = static_cast<std::uint8_t>(scr_checked_rows(plat_screen_rows()));
    video.cols = static_cast<std::uint8_t>(std::clamp(plat_screen_cols(), 1, 255));
    video.mono_mode = video.map_mono = mode == PLAT_MODE_MONO ? 1 : 0;
    video.desqview = 0;
    video.use_bios = 0;
    video.snow_check = 0;
    // No multitasker shares the screen on this host: the buffer is always the
    // program's own, so there is nothing for the DESQview check to find.
    return static_cast<AdapterType>(video.adapter);
}

AdapterType scr_detect_adapter()
{
    // The host stands for a VGA; which display hangs on it follows the mode
    // it reports, so a monochrome terminal gets the monochrome behaviour.
    return plat_video_mode() == PLAT_MODE_MONO ? ADAPTER_VGA_MONO : ADAPTER_VGA_COLOR;
}

int scr_bios_mode() { return plat_video_mode(); }

int scr_set_method(int method)
{
    switch (method) {
    case VIDEO_DIRECT:
        video.snow_check = 0;
        video.use_bios = 0;
        return 0;
    case VIDEO_SNOWFREE:
        if (video.adapter != ADAPTER_CGA || video.desqview)
            return 1;
        video.use_bios = 0;
        video.snow_check = 1;
        return 0;
    case VIDEO_BIOS:
        if (video.desqview)
            return 1;
        video.use_bios = 1;
        video.snow_check = 0;
        return 0;
    case VIDEO_MAP_MONO:
        video.map_mono = 1;
        return 0;
    case VIDEO_NO_MAP_MONO:
        video.map_mono = 0;
        return 0;
    default:
        return 1;
    }
}

// ---------------------------------------------------------------------------
// Attributes

Attr scr_map_attr(Attr a)
{
    if (!video.map_mono)
        return a;
    const int background = a & 0x70;
    // A light background shows as reverse video on a monochrome screen.
    if (background == 0x20 || background == 0x30 || background == 0x60 || background == 0x70)
        return static_cast<Attr>((a & 0xF0) | 0x70);
    // A dark background shows as normal video; dark grey would be invisible,
    // so it loses its intensity.
    int m = a;
    if ((m & 0x0F) == 0x08)
        m &= ~0x08;
    m |= 0x07;
    m &= 0x8F;
    return static_cast<Attr>(m);
}

Attr scr_reverse_attr(Attr a)
{
    return static_cast<Attr>(((a & 0x07) << 4) | ((a & 0x70) >> 4) | (a & 0x88));
}

// ---------------------------------------------------------------------------
// Cells and strings

void scr_put_cell(int row, int col, Attr a, std::uint8_t ch)
{
    a = scr_map_attr(a);
    if (video.use_bios) {
        int r = 0, c = 0;
        scr_get_cursor(r, c);
        method_write(row, col, make_cell(ch, a));
        scr_goto(r, c);
        return;
    }
    method_write(row, col, make_cell(ch, a));
    plat_screen_changed();
}

void scr_put_string(int row, int col, Attr a, const char* text)
{
    if (!text || !*text)
        return;
    a = scr_map_attr(a);
    // A text running past the end of its row is cut there rather than
    // continued on the next row.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    if (video.snow_check) {
        for (int c = col; *p; ++p, ++c)
            if (on_screen(row, c))
                scr_snow_write_cell(offset_of(row, c), make_cell(*p, a));
        plat_screen_changed();
    } else if (video.use_bios) {
        int r = 0, cc = 0;
        scr_get_cursor(r, cc);
        for (int c = col; *p; ++p, ++c)
            method_write(row, c, make_cell(*p, a));
        scr_goto(r, cc);
    } else {
        put_direct(row, col, a, p);
        plat_screen_changed();
    }
}

Cell scr_read_cell(int row, int col) { return method_read(row, col); }

// ---------------------------------------------------------------------------
// Rectangles

void scr_fill(int top, int left, int bottom, int right, std::uint8_t ch, Attr a)
{
    a = scr_map_attr(a);
    if (!clip(top, left, bottom, right))
        return;
    const Cell cell = make_cell(ch, a);
    if (video.use_bios) {
        // One BIOS write per row, with the row's width as the count.
        for (int r = top; r <= bottom; ++r) {
            scr_goto(r, left);
            std::fill_n(plat_screen_cells() + offset_of(r, left), right - left + 1, cell);
        }
    } else {
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c)
                method_write(r, c, cell);
    }
    plat_screen_changed();
}

void scr_draw_box(int top, int left, int bottom, int right, int style, Attr a)
{
    // A style outside the table would read beside it.
    if (style < BOX_SINGLE || style > BOX_NONE)
        return;
    const std::uint8_t* set = box_chars[style];
    a = scr_map_attr(a);
    for (int c = left + 1; c <= right - 1; ++c) {
        scr_put_cell(top, c, a, set[BOX_TOP]);
        scr_put_cell(bottom, c, a, set[BOX_BOTTOM]);
    }
    for (int r = top + 1; r <= bottom - 1; ++r) {
        scr_put_cell(r, left, a, set[BOX_LEFT]);
        scr_put_cell(r, right, a, set[BOX_RIGHT]);
    }
    scr_put_cell(top, left, a, set[BOX_TOP_LEFT]);
    scr_put_cell(top, right, a, set[BOX_TOP_RIGHT]);
    scr_put_cell(bottom, left, a, set[BOX_BOTTOM_LEFT]);
    scr_put_cell(bottom, right, a, set[BOX_BOTTOM_RIGHT]);
}

void scr_clear(Attr a)
{
    scr_scroll(0, 0, screen_rows() - 1, screen_cols() - 1, 0, true, a);
    scr_goto(0, 0);
}

void scr_scroll(int top, int left, int bottom, int right, int lines, bool up, Attr a)
{
    if (!clip(top, left, bottom, right))
        return;
    plat_scroll(top, left, bottom, right, std::max(lines, 0), up, scr_map_attr(a));
    plat_screen_changed();
}

// ---------------------------------------------------------------------------
// Saving and restoring

SavedArea* scr_save_area(int top, int left, int bottom, int right)
{
    // The block records its corners as unsigned words; a rectangle that
    // cannot be recorded so cannot be saved.
    if (top < 0 || left < 0 || top > bottom || left > right || bottom > 0xFFFF || right > 0xFFFF)
        return nullptr;
    const std::size_t cells
        = static_cast<std::size_t>(bottom - top + 1) * static_cast<std::size_t>(right - left + 1);
    auto* area = static_cast<SavedArea*>(lib_alloc(offsetof(SavedArea, cells) + cells * sizeof(Cell)));
    if (!area)
        return nullptr;
    area->top = static_cast<std::uint16_t>(top);
    area->left = static_cast<std::uint16_t>(left);
    area->bottom = static_cast<std::uint16_t>(bottom);
    area->right = static_cast<std::uint16_t>(right);
    copy_out(top, left, bottom, right, area->cells);
    return area;
}

void scr_restore_area(SavedArea* area)
{
    if (!area)
        return;
    copy_in(area->top, area->left, area->bottom, area->right, area->cells);
    lib_free(area);
}

Cell* scr_save_screen()
{
    const std::size_t cells
        = static_cast<std::size_t>(screen_rows()) * static_cast<std::size_t>(screen_cols());
    // One spare byte beyond the cells, as the block has always had.
    auto* image = static_cast<Cell*>(lib_alloc(cells * sizeof(Cell) + 1));
    if (!image)
        return nullptr;
    copy_out(0, 0, screen_rows() - 1, screen_cols() - 1, image);
    return image;
}

void scr_restore_screen(Cell* image)
{
    if (!image)
        return;
    copy_in(0, 0, screen_rows() - 1, screen_cols() - 1, image);
    lib_free(image);
}

// ---------------------------------------------------------------------------
// Cursor

void scr_goto(int row, int col) { plat_set_cursor(row, col); }
void scr_get_cursor(int& row, int& col) { plat_get_cursor(row, col); }
void scr_get_cursor_shape(int& start, int& end) { plat_get_cursor_shape(start, end); }
void scr_set_cursor_shape(int start, int end) { plat_set_cursor_shape(start, end); }

void scr_hide_cursor()
{
    int start = 0, end = 0;
    scr_get_cursor_shape(start, end);
    // Hidden already: remembering this shape would lose the visible one.
    if (start & 0x30)
        return;
    remembered.cursor_start = start;
    remembered.cursor_end = end;
    // Hercules cards need every bit of the start line to hide the cursor.
    const bool hercules = video.adapter == ADAPTER_HGC || video.adapter == ADAPTER_HGC_PLUS
        || video.adapter == ADAPTER_INCOLOR;
    scr_set_cursor_shape(hercules ? 0x3F : 0x30, 0);
}

void scr_show_cursor()
{
    int start = 0, end = 0;
    scr_get_cursor_shape(start, end);
    if (start & 0x30)
        scr_set_cursor_shape(remembered.cursor_start, remembered.cursor_end);
}

void scr_cursor_block()
{
    scr_show_cursor();
    const CursorShapes& s = shapes_for_adapter();
    scr_set_cursor_shape(s.block_start, s.block_end);
}

void scr_cursor_normal()
{
    scr_show_cursor();
    const CursorShapes& s = shapes_for_adapter();
    scr_set_cursor_shape(s.normal_start, s.normal_end);
}

// ---------------------------------------------------------------------------
// BIOS cell access at the cursor

void scr_bios_write(std::uint8_t ch, Attr a)
{
    int row = 0, col = 0;
    scr_get_cursor(row, col);
    direct_write(row, col, make_cell(ch, scr_map_attr(a)));
    plat_screen_changed();
}

Cell scr_bios_read()
{
    int row = 0, col = 0;
    scr_get_cursor(row, col);
    return direct_read(row, col);
}

void scr_stdout_char(char c) { plat_stdout_char(c); }

// ---------------------------------------------------------------------------
// Snow-free primitives. This host's display shows no snow, so there is no
// retrace to wait for; what stays is that every access is bounded by the
// buffer.

std::uint8_t scr_snow_read_byte(unsigned offset)
{
    if (offset / 2 >= buffer_cells())
        return 0;
    const Cell cell = plat_screen_cells()[offset / 2];
    return static_cast<std::uint8_t>(offset % 2 ? cell >> 8 : cell & 0xFF);
}

void scr_snow_write_byte(unsigned offset, std::uint8_t value)
{
    if (offset / 2 >= buffer_cells())
        return;
    Cell& cell = plat_screen_cells()[offset / 2];
    cell = offset % 2 ? static_cast<Cell>((cell & 0x00FF) | (value << 8))
                      : static_cast<Cell>((cell & 0xFF00) | value);
    plat_screen_changed();
}

Cell scr_snow_read_cell(unsigned offset) { return offset < buffer_cells() ? plat_screen_cells()[offset] : 0; }

void scr_snow_write_cell(unsigned offset, Cell cell)
{
    if (offset >= buffer_cells())
        return;
    plat_screen_cells()[offset] = cell;
    plat_screen_changed();
}

void scr_snow_write_string(unsigned offset, const char* text, Attr a)
{
    if (!text)
        return;
    a = scr_map_attr(a);
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p && offset < buffer_cells();
         ++p, ++offset)
        plat_screen_cells()[offset] = make_cell(*p, a);
    plat_screen_changed();
}

void scr_snow_read_cells(unsigned offset, Cell* dest, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        dest[i] = scr_snow_read_cell(offset + i);
}

void scr_snow_write_cells(const Cell* src, unsigned offset, unsigned count)
{
    for (unsigned i = 0; i < count && offset + i < buffer_cells(); ++i)
        plat_screen_cells()[offset + i] = src[i];
    plat_screen_changed();
}

void scr_reset()
{
    video = VideoState{};
    remembered = VideoPrivate{};
}
