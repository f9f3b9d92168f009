#include "app/navigate.h"

#include "app/dialog.h"
#include "app/exits.h"
#include "app/group/criteria.h"
#include "app/mainscreen.h"
#include "app/recshow.h"
#include "app/scan.h"
#include "app/settings/config.h"
#include "core/match.h"
#include "core/record.h"
#include "core/userfile.h"
#include "lib/input/form.h"
#include "lib/input/keyboard.h"
#include "lib/input/txt.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/platform.h"

#include <cstring>

char nav_goto_text[NAV_GOTO_LEN + 1] = "     ";
char nav_search_text[NAV_SEARCH_LEN + 1] = "";

namespace {

// The number one step back from record 0 gives; it reads as missing, so a
// forward scan from it starts at record 0.
constexpr std::uint16_t NAV_BEFORE_FIRST = 0xFFFF;

constexpr std::uint8_t BLINK = 0x80;
constexpr int SEARCHING_ROW = 1;
inline constexpr const char* SEARCHING_TEXT = "Searching";
// The record box's top line where "Searching" stood.
inline constexpr const char* SEARCHING_BLANK = "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD";

inline constexpr const char* GOTO_MASK = "%%%%%";
inline constexpr const char* SEARCH_MASK = "*************************************************";
static_assert(NAV_SEARCH_LEN == 49 && NAV_GOTO_LEN == 5);

// Whether the record in the UserRecord buffer passes the active filter; an
// empty filter passes every record.
bool passes_filter() { return crit_filter == nullptr || crit_match_record(crit_filter); }

// What a scan for a record came to.
enum class ScanEnd { found, none, stopped };

// Puts the current record back into both buffers after a scan that moved
// nothing: it ran off the end of the file (beep, typed-ahead keys dropped,
// the Eof or Bof flag set) or the operator stopped it with Esc (silent, no
// flag: the record on screen is simply the one it was).
void back_to_current(ScanEnd end, void (*set_flag)(std::uint16_t))
{
    if (end == ScanEnd::none)
        kb_error_beep();
    user_load(cur_rec);
    if (end == ScanEnd::none) {
        kb_flush();
        set_flag(1);
    }
}

// Finds the next record in one direction that passes the filter. The
// records passed are only read; the one the scan ends on is unpacked, so that
// both buffers hold it as if every record had been loaded on the way. Records
// past 65,534 read as missing, so the scan ends there and never wraps.
std::uint16_t find(std::uint16_t s, int step, void (*set_flag)(std::uint16_t))
{
    std::uint16_t n = static_cast<std::uint16_t>(s + step);
    bool searching = false;
    ScanWatch watch;
    ScanReader reader;
    ScanEnd end = ScanEnd::found;
    for (;;) {
        const UserRecord* rec = reader.at(n);
        if (rec == nullptr) {
            end = ScanEnd::none;
            break;
        }
        if (crit_filter == nullptr || crit_match(*rec, crit_filter))
            break;
        if (!searching) {
            nav_show_searching();
            searching = true;
        }
        if (watch.stop_requested()) {
            end = ScanEnd::stopped;
            break;
        }
        n = static_cast<std::uint16_t>(n + step);
    }
    reader.settle();
    if (end == ScanEnd::found)
        rec_unpack();
    if (end != ScanEnd::found) {
        n = cur_rec;
        back_to_current(end, set_flag);
    }
    nav_hide_searching();
    return n;
}

// Search's scan: forward from the record after the current one, without
// unpacking the records passed, for the first that the filter lets through
// and whose Name contains the search text; the current record is never
// tested. On found, n is that record.
ScanEnd search_names(std::uint16_t& n)
{
    const std::size_t pattern_len = std::strlen(nav_search_text);
    ScanWatch watch;
    ScanReader reader;
    ScanEnd end = ScanEnd::none;
    for (n = static_cast<std::uint16_t>(cur_rec + 1);; n = static_cast<std::uint16_t>(n + 1)) {
        const UserRecord* rec = reader.at(n);
        if (rec == nullptr)
            break;
        if (crit_filter == nullptr || crit_match(*rec, crit_filter)) {
            // The Name where it is stored, as a terminated copy of it would
            // read: up to a terminator within its length.
            std::size_t len = 0;
            const char* name = rec_stored_text(*rec, FLD_NAME, &len);
            if (const void* end_at = std::memchr(name, '\0', len))
                len = static_cast<std::size_t>(static_cast<const char*>(end_at) - name);
            if (txt_find_nocase_in(nav_search_text, pattern_len, name, len) != nullptr) {
                end = ScanEnd::found;
                break;
            }
        }
        if (watch.stop_requested()) {
            end = ScanEnd::stopped;
            break;
        }
    }
    reader.settle();
    return end;
}

// Opens one of the two small dialog windows; without it the program cannot
// go on.
void open_prompt_window(int top, int left, int bottom, int right)
{
    if (win_open(top, left, bottom, right, BOX_SINGLE, cfg_attr(CLR_TEXT3), cfg_attr(CLR_TEXT3)) == 0)
        app_memory_error();
    app_add_shadow();
}

// A one-field form on a run-long text, offered again with mode 2 so that
// Enter keeps it and the first key typed replaces it. A refusal of the
// check is said on the description line, below the dialog.
void define_prompt_field(int row, int col, char* text, const char* mask, FormCheck check, std::uint16_t help)
{
    if (form_begin(cfg_attr(CLR_INPUT_FIELD), cfg_attr(CLR_INPUT_FIELD)) == WIN_NO_MEMORY)
        app_memory_error();
    if (form_field(row, col, text, mask, 0, FORM_MODE_REPLACE, check, help) == WIN_NO_MEMORY)
        app_memory_error();
    form_set_notice(MS_DESC_ROW, cfg_attr(CLR_MENU_INFO));
}

// The check of the Goto number: five digits reach 99999, but no record has a
// number past 65,534, so such a number is refused in the dialog instead of
// being cut to 16 bits and going to some other record. A number that a
// record could have but the file does not hold goes on to the failed Goto
// (a beep and Eof).
int valid_record_number(char* text) { return app_check_number(text, USER_MAX_RECORDS - 1, NAV_GOTO_NOTICE); }

} // namespace

void nav_reset()
{
    std::memcpy(nav_goto_text, "     ", NAV_GOTO_LEN + 1);
    nav_search_text[0] = '\0';
}

void nav_show_searching()
{
    win_center(SEARCHING_ROW, static_cast<Attr>(cfg_attr(CLR_STATUS_LINE) | BLINK), SEARCHING_TEXT);
}

void nav_hide_searching() { win_center(SEARCHING_ROW, cfg_attr(CLR_MAIN_WINDOW), SEARCHING_BLANK); }

std::uint16_t nav_find_forward(std::uint16_t s) { return find(s, 1, user_set_eof); }

std::uint16_t nav_find_backward(std::uint16_t s) { return find(s, -1, user_set_bof); }

void nav_first()
{
    if (user_load(0) != 0)
        return;
    user_set_current(crit_filter != nullptr ? nav_find_forward(NAV_BEFORE_FIRST) : 0);
    rec_show();
}

void nav_last()
{
    // The last complete record; a trailing partial record does not count.
    // Record numbers are 16 bits and 65535 reads as missing, so a file with
    // more records than that ends, for the program, at record 65534.
    std::uint64_t count = user_record_count();
    if (count > USER_MAX_RECORDS)
        count = USER_MAX_RECORDS;
    const std::uint16_t n = static_cast<std::uint16_t>(count == 0 ? 0 : count - 1);
    if (user_load(n) != 0)
        return;
    user_set_current(crit_filter != nullptr ? nav_find_backward(static_cast<std::uint16_t>(n + 1)) : n);
    rec_show();
}

void nav_next()
{
    if (user_load(static_cast<std::uint16_t>(cur_rec + 1)) != 0) {
        // at_eof, set by the read, shows "Eof" at the next refresh.
        kb_error_beep();
        kb_flush();
        return;
    }
    user_set_current(
        crit_filter != nullptr ? nav_find_forward(cur_rec) : static_cast<std::uint16_t>(cur_rec + 1));
    rec_show();
}

void nav_previous()
{
    user_set_bof(0);
    if (cur_rec == 0 || user_load(static_cast<std::uint16_t>(cur_rec - 1)) != 0) {
        kb_error_beep();
        kb_flush();
        user_set_bof(1);
        return;
    }
    user_set_current(
        crit_filter != nullptr ? nav_find_backward(cur_rec) : static_cast<std::uint16_t>(cur_rec - 1));
    rec_show();
}

void nav_goto()
{
    open_prompt_window(9, 24, 13, 55);
    win_puts_at(1, 2, cfg_attr(CLR_TEXT3), "Enter record number:");
    define_prompt_field(1, 23, nav_goto_text, GOTO_MASK, valid_record_number, NAV_HELP_GOTO);
    const int result = form_read();
    win_close();
    scr_hide_cursor();
    if (result != 0)
        return;

    if (!txt_is_blank(nav_goto_text)) {
        const std::uint16_t n = rec_parse_number(nav_goto_text);
        if (user_load(n) != 0) {
            // Past the end: at_eof is set and the buffers are as they were.
            kb_error_beep();
        } else if (!passes_filter()) {
            kb_error_beep();
            user_load(cur_rec);
            kb_flush();
            user_set_eof(1);
        } else {
            user_set_current(n);
        }
    }
    if (at_eof == 0)
        rec_show();
}

void nav_search()
{
    txt_pad(nav_search_text, NAV_SEARCH_LEN);
    open_prompt_window(9, 5, 13, 74);
    win_printf("\n  Search for:");
    define_prompt_field(1, 15, nav_search_text, SEARCH_MASK, nullptr, NAV_HELP_SEARCH);
    scr_show_cursor();
    const int result = form_read();
    scr_hide_cursor();
    win_close();
    if (result != 0)
        return;

    txt_trim_left(nav_search_text);
    txt_trim_right(nav_search_text);
    if (nav_search_text[0] == '\0')
        return;

    nav_show_searching();
    std::uint16_t n = 0;
    const ScanEnd end = search_names(n);
    nav_hide_searching();
    kb_flush();
    if (end != ScanEnd::found) {
        // The screen is not redrawn: it still shows the current record.
        back_to_current(end, user_set_eof);
        return;
    }
    user_set_current(n);
    user_load(n);
    rec_show();
}
