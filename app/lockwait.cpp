#include "app/lockwait.h"

#include "app/dialog.h"
#include "app/exits.h"
#include "app/scan.h"
#include "app/settings/config.h"
#include "core/bbsfiles.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* GIVE_UP_TEXT = "Esc: give up";

// The waiting window, opened at the first pause (a lock taken at once shows
// nothing) and closed when the wait ends.
class WindowWaiter final : public LockWaiter {
public:
    ~WindowWaiter()
    {
        if (open_)
            win_close();
    }

    int pause(const LockTry& last, int) override
    {
        const std::string text = app_lock_waiting_text(last);
        if (!open_)
            open_window(text);
        else if (text != shown_)
            win_puts_at(1, 2, cfg_attr(CLR_TEXT3), text.c_str());
        shown_ = text;
        plat_present();
        // The keys are the host's, not the key reader's: a hot key must not
        // open its window over this one. Ctrl-Break ends the program in
        // order, as anywhere.
        plat_sleep_ms(LOCK_RETRY_MS);
        if (scan_stop_requested())
            return -1;
        return LOCK_RETRY_MS;
    }

private:
    void open_window(const std::string& text)
    {
        // Wide enough for the longest first line (a process id of ten
        // digits), so that a new holder never leaves a piece of the old one.
        const int width = static_cast<int>(std::string("Waiting for LASTREAD.BBS: in use by another program "
                                                       "(process 4294967295)")
                                               .size());
        const int left = std::max(0, (80 - (width + 6)) / 2);
        const int right = std::min(79, left + width + 5);
        if (win_open(9, left, 13, right, BOX_SINGLE, cfg_attr(CLR_TEXT3), cfg_attr(CLR_TEXT3)) == 0)
            app_memory_error();
        app_add_shadow();
        win_puts_at(1, 2, cfg_attr(CLR_TEXT3), text.c_str());
        win_puts_at(2, 2, cfg_attr(CLR_TEXT3), GIVE_UP_TEXT);
        scr_hide_cursor();
        open_ = true;
    }

    bool open_ = false;
    std::string shown_;
};

} // namespace

std::string app_lock_waiting_text(const LockTry& t)
{
    return "Waiting for " + std::string(t.name) + ": in use by another program" + lock_holder_text(t);
}

bool app_take_lock(const std::function<LockTry()>& attempt, const char* nothing_done)
{
    LockWaitEnd end;
    {
        WindowWaiter waiter;
        end = lock_with_wait(attempt, waiter);
    }
    if (end.last.taken())
        return true;
    if (end.gave_up)
        return false;
    if (end.last.result == PlatLockResult::held) {
        const std::string held = lock_held_text(end.last) + ".";
        app_show_note({held.c_str(), nothing_done});
    } else {
        char text[80];
        std::snprintf(
            text, sizeof text, "%s could not be locked.", end.last.name ? end.last.name : USERS_BBS);
        app_show_note({text, nothing_done});
    }
    return false;
}
