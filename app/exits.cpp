#include "app/exits.h"

#include "lib/input/keyboard.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "platform/platform.h"

#include <cstdio>

namespace {

// The exits' state, as one struct: a program start is one assignment.
struct ExitState {
    // Where the cursor stood when the program started; the orderly end puts
    // it back there so that the shell's prompt comes where it was.
    int start_row = 0;
    int start_col = 0;
    // Set while app_exit runs. A disk error while the user file closes
    // raises the critical-error dialog, whose Abort calls app_exit again;
    // the second call must not start the whole sequence over.
    bool exiting = false;
    // Set by app_exit_aborted: the orderly end then reports the failure.
    bool aborted = false;
    // Set while a command that changes the files runs
    // (app_exit_command_under_way): an orderly end from its middle is a
    // Ctrl-Break that cut it short.
    bool command_under_way = false;
    void (*close_user_file)() = nullptr;
    bool (*user_add_undone)() = nullptr;
};
ExitState state;

void close_files()
{
    if (state.close_user_file)
        state.close_user_file();
}

// Read at the very end: a second app_exit, raised while the first one closes
// the user file, must end with the outcome of that close too.
int orderly_exit_code()
{
    return state.aborted || state.command_under_way || (state.user_add_undone && state.user_add_undone()) ? 1
                                                                                                          : 0;
}

// The exits' messages go to standard output. The terminal is given back
// first: text written while the full-screen display is up would vanish with
// it.
void app_message(const char* format, const char* arg)
{
    plat_shutdown();
    std::printf(format, arg);
    std::fflush(stdout);
}

} // namespace

void app_exit_remember_cursor() { scr_get_cursor(state.start_row, state.start_col); }

void app_set_exit_closer(void (*close)(), bool (*add_undone)())
{
    state.close_user_file = close;
    state.user_add_undone = add_undone;
}

void app_exits_reset() { state = ExitState{}; }

void app_exit_command_under_way(bool under_way) { state.command_under_way = under_way; }

void app_exit_aborted()
{
    state.aborted = true;
    app_exit();
}

void app_fatal_exit()
{
    scr_cursor_normal();
    plat_exit(1);
}

void app_usage()
{
    app_message("%s", APP_SYNTAX_TEXT);
    app_fatal_exit();
}

void app_cannot_open(const char* name)
{
    app_message("\rCannot open %s\n", name);
    app_fatal_exit();
}

void app_fatal_message(const char* text)
{
    app_message("\r%s\n", text);
    app_fatal_exit();
}

void app_memory_error()
{
    if (kb_mouse_mode != 0)
        kb_mouse_hide();
    close_files();
    app_message("%s", "\nMemory allocation error\n");
    app_fatal_exit();
}

void app_exit()
{
    if (!state.exiting) {
        state.exiting = true;
        if (kb_mouse_mode != 0)
            kb_mouse_hide();
        close_files();
        scr_cursor_normal();
        win_close_all();
        scr_goto(state.start_row, state.start_col);
    }
    state.exiting = false;
    plat_exit(orderly_exit_code());
}
