#include "app/scan.h"

#include "core/record.h"
#include "core/userfile.h"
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

const UserRecord* ScanReader::at(std::uint16_t n)
{
    if (const UserRecord* held = user_peek(n)) {
        last_ = n;
        pending_ = true;
        return held;
    }
    settle();
    if (user_read(n) != 0)
        return nullptr;
    last_ = n;
    return &user_rec;
}

void ScanReader::settle()
{
    if (!pending_)
        return;
    pending_ = false;
    user_read(last_);
}
