#include "app/settings/dos.h"

#include "app/critdialog.h"
#include "app/dialog.h"
#include "app/exits.h"
#include "app/settings/config.h"
#include "lib/input/form.h"
#include "lib/input/helpcat.h"
#include "lib/input/keyboard.h"
#include "lib/input/txt.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/platform.h"

char sys_command[SYS_COMMAND_LEN + 1] = "";

namespace {

// Any printable character, in every position of the command line.
constexpr char kCommandMask[] = "*************************************************";
static_assert(sizeof kCommandMask == SYS_COMMAND_LEN + 1);

constexpr Attr kPlainScreen = 0x07;

// Standard output, one character at a time as DOS writes it: the host shows
// control characters of a command line as glyphs.
void print(const char* text)
{
    for (const char* p = text; *p; ++p)
        scr_stdout_char(*p);
}

// Asks for the command line; false when the operator left with Esc or gave
// a blank line.
bool ask_command()
{
    txt_pad(sys_command, SYS_COMMAND_LEN);
    if (win_open(9, 4, 13, 74, BOX_SINGLE, cfg_attr(CLR_TEXT3), cfg_attr(CLR_TEXT3)) == 0)
        app_memory_error();
    app_add_shadow();
    win_printf("\n  DOS Command:");
    if (form_begin(cfg_attr(CLR_INPUT_FIELD), cfg_attr(CLR_INPUT_FIELD)) == WIN_NO_MEMORY
        || form_field(1, 17, sys_command, kCommandMask, 0, FORM_MODE_REPLACE, nullptr, 0) == WIN_NO_MEMORY)
        app_memory_error();
    scr_show_cursor();
    const int result = form_read();
    win_close();
    txt_trim_left(sys_command);
    txt_trim_right(sys_command);
    return result == 0 && sys_command[0] != '\0';
}

// The screen handed over: saved, then cleared with the cursor at its top
// left; the status line must not draw over what the child shows.
struct HandOver {
    Cell* image = scr_save_screen();
    KbHandler idle = kb_idle_hook;

    HandOver()
    {
        if (!image)
            app_memory_error();
        kb_idle_hook = nullptr;
        scr_clear(kPlainScreen);
    }
    ~HandOver()
    {
        scr_restore_screen(image);
        kb_idle_hook = idle;
    }
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;
};

void wait_for_key()
{
    print("\n");
    print(SYS_PRESS_KEY);
    kb_wait_key();
}

} // namespace

void sys_execute()
{
    if (ask_command()) {
        HandOver screen;
        print(sys_command);
        print("\n");
        if (plat_run_command(sys_command) == -1)
            print(SYS_NOT_STARTED);
        wait_for_key();
    }
    scr_hide_cursor();
}

void sys_shell()
{
    {
        HandOver screen;
        print(SYS_SHELL_BANNER);
        scr_show_cursor();
        // Without the wait, the reason would vanish with the screen's return.
        if (plat_run_shell() == -1) {
            print(SYS_NOT_STARTED);
            wait_for_key();
        }
    }
    scr_hide_cursor();
}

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
    app_exit_aborted();
}

void sys_help_opened()
{
    app_add_shadow();
    win_border_text(" Press [Esc] to quit Help ", 1, 20, cfg_attr(CLR_MENU_INFO));
}

void sys_reset() { sys_command[0] = '\0'; }
