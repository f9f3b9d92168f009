#include "app/critdialog.h"

#include "app/exits.h"
#include "app/settings/config.h"
#include "lib/input/keyboard.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"

namespace {

// The shade that fills the dialog window instead of blanks.
constexpr std::uint8_t DIALOG_FILL = 176;

} // namespace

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
