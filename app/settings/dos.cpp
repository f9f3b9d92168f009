#include "app/settings/dos.h"

#include "app/dialog.h"
#include "app/exits.h"
#include "app/settings/config.h"
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/platform.h"

int sys_critical_error(int code, bool device, int drive)
{
    // Without memory for the window the question still has to be asked: it
    // goes into whatever window is active, and nothing is closed afterwards.
    const int handle = win_open(7, 25, 15, 54, BOX_SINGLE, cfg_attr(CLR_TEXT2), cfg_attr(CLR_TEXT1));
    if (handle != 0)
        app_add_shadow();
    kb_error_beep();

    if (device) {
        win_printf("\n  Output device error %d", code);
    } else {
        // Drive numbers outside A to Z would print a character that is no
        // drive letter.
        const char letter = drive >= 0 && drive < 26 ? static_cast<char>('A' + drive) : '?';
        win_printf("\n  Disk error %d on drive %c:", code, letter);
    }

    const bool pushed = help_push_category(SYS_HELP_CRITICAL) == 0;
    const char answer = crit_ask_key("  [R]etry or [A]bort", "RA", 'R');
    if (pushed)
        help_pop();

    if (handle != 0)
        win_close();
    if (answer == 'R')
        return PLAT_RETRY;
    app_exit();
}

void sys_help_opened()
{
    app_add_shadow();
    win_border_text(" Press [Esc] to quit Help ", 1, 20, cfg_attr(CLR_MENU_INFO));
}
