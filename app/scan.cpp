#include "app/scan.h"

#include "lib/input/keyboard.h"
#include "platform/platform.h"

bool scan_stop_requested()
{
    plat_check_break();
    // The keys are read from the host itself, not through the key reader:
    // a hot key (Alt-X, F1) must not open its window in the middle of a scan.
    while (plat_key_waiting()) {
        if (plat_read_key() == KEY_ESC)
            return true;
    }
    return false;
}
