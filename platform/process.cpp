#include "platform/process.h"
#include "platform/platform.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t break_requested = 0;
PlatHandler break_handler = nullptr;

} // namespace

void plat_raise_break() { break_requested = 1; }

bool plat_break_pending() { return break_requested != 0; }

void plat_set_break_handler(PlatHandler handler) { break_handler = handler; }

void plat_check_break()
{
    // Long loops call this regularly; it is also where a change the rate
    // limit held back ("Searching" before a scan) reaches the display.
    plat_screen_changed();
    plat_poll_input();
    if (!break_requested)
        return;
    break_requested = 0;
    // Without a handler a break request ends the program, as DOS ends a
    // program that installed none.
    if (break_handler)
        break_handler();
    else
        plat_exit(0);
}

void plat_process_reset()
{
    break_requested = 0;
    break_handler = nullptr;
    plat_set_critical_handler(nullptr);
}
