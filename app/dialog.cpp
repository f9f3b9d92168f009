#include "app/dialog.h"

#include "app/exits.h"
#include "app/record.h"
#include "app/settings/config.h"
#include "lib/input/form.h"
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"

#include <algorithm>
#include <cstring>

std::uint16_t quit_active = 0;

namespace {

// The shade that fills the dialog window instead of blanks.
constexpr std::uint8_t DIALOG_FILL = 176;

constexpr std::uint16_t HELP_QUIT_DIALOG = 25;

bool pointer_in_use() { return (kb_mouse_mode & MOUSE_POINTER) != 0; }

} // namespace

void app_add_shadow() { win_shadow(cfg_attr(CLR_SHADOW)); }

int app_check_number(const char* text, std::uint32_t max, const char* notice)
{
    if (text == nullptr || rec_number_fits(text, max))
        return 0;
    kb_error_beep();
    form_refuse_with(notice);
    return 1;
}

void crit_open_dialog()
{
    win_fill_char = DIALOG_FILL;
    const int handle = win_open(CRIT_DIALOG_TOP, CRIT_DIALOG_LEFT, CRIT_DIALOG_BOTTOM, CRIT_DIALOG_RIGHT,
        BOX_NONE, cfg_attr(CLR_MAIN_WINDOW), cfg_attr(CLR_MAIN_WINDOW));
    win_fill_char = ' ';
    if (handle == 0)
        app_memory_error();
}

void crit_clear_dialog()
{
    if (win_active == nullptr)
        return;
    win_fill_char = DIALOG_FILL;
    // The window's own attribute has been mapped for the screen already.
    win_clear(win_active->attr);
    win_fill_char = ' ';
}

char crit_ask_key(const char* prompt, const char* allowed, char default_key)
{
    win_printf(
        "\n\n\eA%c%s :  \eA%c%c\b", cfg_attr(CLR_TEXT2), prompt, cfg_attr(CLR_INPUT_FIELD), default_key);
    scr_show_cursor();
    const char key = win_ask_char(allowed, default_key);
    scr_hide_cursor();
    win_printf("\n\n");
    return key;
}

void app_show_note(std::initializer_list<const char*> lines)
{
    int width = 0;
    for (const char* line : lines)
        width = std::max(width, static_cast<int>(std::strlen(line)));
    // Two blanks on either side inside the border, centred on the screen.
    const int left = std::max(0, (80 - (width + 6)) / 2);
    const int right = std::min(79, left + width + 5);
    const int top = 9;
    const int bottom = top + static_cast<int>(lines.size()) + 3;
    kb_error_beep();
    if (win_open(top, left, bottom, right, BOX_SINGLE, cfg_attr(CLR_TEXT3), cfg_attr(CLR_TEXT3)) == 0)
        app_memory_error();
    app_add_shadow();
    int row = 1;
    for (const char* line : lines)
        win_puts_at(row++, 2, cfg_attr(CLR_TEXT3), line);
    kb_wait_key();
    win_close();
}

void app_quit_dialog()
{
    if (quit_active)
        return;
    quit_active = 1;

    if (pointer_in_use())
        kb_mouse_hide();
    if (win_open(9, 26, 13, 55, BOX_SINGLE, cfg_attr(CLR_TEXT3), cfg_attr(CLR_TEXT3)) == 0)
        app_memory_error();
    app_add_shadow();
    win_printf("\n Quit ZOLT, are you sure? \eA%cY\b", cfg_attr(CLR_INPUT_FIELD));
    kb_flush();
    scr_show_cursor();
    const bool pushed = help_push_category(HELP_QUIT_DIALOG) == 0;

    if (win_ask_char("YN", 'Y') == 'Y')
        app_exit();

    if (pushed)
        help_pop();
    win_close();
    scr_hide_cursor();
    if (pointer_in_use())
        kb_mouse_show();
    quit_active = 0;
}

void app_dialog_reset() { quit_active = 0; }
