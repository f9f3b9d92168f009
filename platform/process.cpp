#include "platform/process.h"
#include "platform/platform.h"

#include <csignal>

namespace {

// The break request and its handler, in one place. The request is raised
// from signal handlers: a volatile sig_atomic_t, as such a handler may write.
struct ProcessState {
    volatile std::sig_atomic_t break_requested = 0;
    PlatHandler break_handler = nullptr;
};

ProcessState process;

} // namespace

void plat_raise_break() { process.break_requested = 1; }

bool plat_break_pending() { return process.break_requested != 0; }

void plat_set_break_handler(PlatHandler handler) { process.break_handler = handler; }

void plat_check_break()
{
    // Long loops call this regularly; it is also where a change the rate
    // limit held back ("Searching" before a scan) reaches the display.
    plat_screen_changed();
    plat_poll_input();
    if (!process.break_requested)
        return;
    process.break_requested = 0;
    // Without a handler a break request ends the program, as DOS ends a
    // program that installed none.
    if (process.break_handler)
        process.break_handler();
    else
        plat_exit(0);
}

void plat_process_reset()
{
    process = ProcessState{};
    plat_set_critical_handler(nullptr);
}
