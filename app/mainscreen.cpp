#include "app/mainscreen.h"

#include "app/exits.h"
#include "app/filter.h"
#include "app/settings/config.h"
#include "core/record.h"
#include "core/userfile.h"
#include "lib/input/txt.h"
#include "lib/screen/clock.h"
#include "lib/screen/libcore.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint8_t SHADE = 0xB0; // the light shade that fills the record box
constexpr std::uint8_t BOX_LINE = 0xCD; // the double horizontal line of the box

// On a file with more records than 16-bit numbers name, the box's bottom line
// says so between the free-memory figure and the help key.
constexpr int CAPACITY_COL = 22;
inline constexpr const char* CAPACITY_NOTICE = " Records past 65534 cannot be shown ";

// The flag rows: the digits of the bits over them and the rows' names.
constexpr int FLAG_DIGITS_ROW = 15;
constexpr int FLAG_NAME_COL = 46;
constexpr std::array<const char*, REC_FLAG_BYTES> flag_row_names{"Flag A", "Flag B", "Flag C", "Flag D"};

// What the status line shows now. Every item is written only when it differs
// from what is remembered here, so that the idle hook, which runs at every
// wake-up of a wait for a key, leaves the screen alone when nothing changed.
struct StatusMemory {
    bool eof_shown = false;
    bool bof_shown = false;
    // The filter last shown; nullptr stands for none.
    const Criterion* filter_shown = nullptr;
    // 0xFFFF is no record number the status can show first, since a
    // record number shown is always below it.
    std::uint16_t recno_shown = 0xFFFF;
    // "00:00p" is no text the clock ever gives, so the first refresh draws.
    std::array<char, 8> clock_shown{'0', '0', ':', '0', '0', 'p', '\0', '\0'};
    std::uint16_t free_shown = 0;
};

StatusMemory status;

// The main screen's window while it is open. The status items are written
// straight onto the screen, so they are written only while it is there: a
// dialog that waits for a key before the main screen exists (a disk error
// while ZOLT.CFG is read) or after it closed would otherwise leave them on
// the screen the program gives back at its end.
int main_window = 0;

Attr colour(int which) { return cfg_attr(which); }

void status_eof_bof()
{
    if (at_eof) {
        scr_put_string(MS_STATUS_ROW, MS_EOFBOF_COL, colour(CLR_STATUS_LINE), "Eof");
        status.eof_shown = true;
        status.bof_shown = false;
    } else if (at_bof) {
        scr_put_string(MS_STATUS_ROW, MS_EOFBOF_COL, colour(CLR_STATUS_LINE), "Bof");
        status.bof_shown = true;
        status.eof_shown = false;
    } else if (status.eof_shown || status.bof_shown) {
        scr_put_string(MS_STATUS_ROW, MS_EOFBOF_COL, colour(CLR_MAIN_WINDOW), "\xCD\xCD\xCD");
        status.eof_shown = false;
        status.bof_shown = false;
    }
}

void status_filter()
{
    if (crit_filter == status.filter_shown)
        return;
    if (crit_filter)
        scr_put_string(MS_STATUS_ROW, MS_FILTER_COL, colour(CLR_STATUS_LINE), "Filter");
    else
        scr_put_string(MS_STATUS_ROW, MS_FILTER_COL, colour(CLR_MAIN_WINDOW), "\xCD\xCD\xCD\xCD\xCD\xCD");
    status.filter_shown = crit_filter;
}

// A number of the status line, written only when it is not the one shown.
void status_number(int row, int col, const char* format, std::uint16_t value, std::uint16_t& shown)
{
    if (value == shown)
        return;
    char text[8];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
    scr_put_string(row, col, colour(CLR_STATUS_LINE), text);
    shown = value;
}

void status_record_number()
{
    status_number(MS_STATUS_ROW, MS_RECNO_COL, "%05u", cur_rec, status.recno_shown);
}

void status_clock()
{
    const char* now = clk_time_text(3);
    if (std::strncmp(now, status.clock_shown.data(), status.clock_shown.size()) == 0)
        return;
    // A five-character time ("1:00p") would leave the sixth character of a
    // longer one ("12:59p") standing; the box line goes back there first.
    scr_put_cell(MS_STATUS_ROW, MS_CLOCK_COL + 5, colour(CLR_MAIN_WINDOW), BOX_LINE);
    scr_put_string(MS_STATUS_ROW, MS_CLOCK_COL, colour(CLR_STATUS_LINE), now);
    std::snprintf(status.clock_shown.data(), status.clock_shown.size(), "%s", now);
}

void status_free_memory()
{
    status_number(MS_FREE_ROW, MS_FREE_COL, "%5u", app_free_memory(), status.free_shown);
}

} // namespace

std::uint16_t app_free_memory()
{
    // Paragraphs of 16 bytes: the 640 KB budget is 40960 of them, which
    // keeps the figure to five digits and in 16 bits.
    const std::size_t paragraphs = lib_heap_free() / 16;
    return static_cast<std::uint16_t>(paragraphs > 0xFFFF ? 0xFFFF : paragraphs);
}

void app_draw_main_screen()
{
    win_fill_char = SHADE;
    const int handle = win_open(0, 0, 24, 79, BOX_NONE, colour(CLR_MAIN_WINDOW), colour(CLR_MAIN_WINDOW));
    win_fill_char = ' ';
    if (handle == 0)
        app_memory_error();
    main_window = handle;

    win_fill(0, 0, 0, 79, ' ', colour(CLR_MENU_TEXT));
    win_fill(MS_MENU_ROW, 0, MS_MENU_ROW, 79, ' ', colour(CLR_MENU_TEXT));
    win_fill(MS_DESC_ROW, 0, MS_DESC_ROW, 79, ' ', colour(CLR_MENU_INFO));
    win_box(1, 0, 22, 79, BOX_DOUBLE_TOPS, colour(CLR_MAIN_WINDOW));
    win_put_cell(MS_STATUS_ROW, 3, colour(CLR_MAIN_WINDOW), '[');
    win_put_cell(MS_STATUS_ROW, 9, colour(CLR_MAIN_WINDOW), ']');
    win_center(0, colour(CLR_MENU_TEXT), APP_TITLE);
    win_puts_at(MS_FREE_ROW, 4, colour(CLR_STATUS_LINE), "Free: ");
    win_puts_at(MS_FREE_ROW, 66, colour(CLR_STATUS_LINE), "[F1]=Help");
    app_draw_labels();
    // Said on every new main screen, which is every time the file is opened.
    app_show_capacity_notice();
}

void app_show_capacity_notice()
{
    Window* const active = win_active;
    Window* const main = win_find(main_window);
    if (main == nullptr)
        return;
    win_active = main;
    if (user_record_count() > USER_MAX_RECORDS) {
        win_puts_at(MS_FREE_ROW, CAPACITY_COL, colour(CLR_STATUS_LINE), CAPACITY_NOTICE);
    } else {
        // The box's bottom line where the notice stood.
        const int last = CAPACITY_COL + static_cast<int>(std::strlen(CAPACITY_NOTICE)) - 1;
        win_fill(MS_FREE_ROW, CAPACITY_COL, MS_FREE_ROW, last, BOX_LINE, colour(CLR_MAIN_WINDOW));
    }
    win_active = active;
}

void app_draw_labels()
{
    for (int i = 0; i < REC_FIELDS; ++i) {
        const FieldDef& f = FieldTable[i];
        if (f.label_col != NO_LABEL)
            win_puts_at(f.row, f.label_col, colour(CLR_TEXT1), FieldLabels[i]);
    }
    win_puts_at(FLAG_DIGITS_ROW, MS_FLAG_VALUE_COL, colour(CLR_TEXT1), "12345678");
    for (int g = 0; g < REC_FLAG_BYTES; ++g)
        win_puts_at(MS_FLAG_FIRST_ROW + g, FLAG_NAME_COL, colour(CLR_TEXT1), flag_row_names[g]);
}

int app_main_window() { return main_window; }

bool (*app_status_file_check)() = nullptr;

void app_status_refresh()
{
    user_forget_cache();
    // Every wait for the operator looks whether another program put a new
    // USERS.BBS in place of the one held open (the start hands the check in).
    if (app_status_file_check != nullptr)
        app_status_file_check();
    if (main_window == 0 || win_find(main_window) == nullptr)
        return;
    status_eof_bof();
    status_filter();
    status_record_number();
    status_clock();
    status_free_memory();
}

void app_status_reset() { status = StatusMemory{}; }

void app_main_screen_reset()
{
    main_window = 0;
    app_status_file_check = nullptr;
    app_status_reset();
}
