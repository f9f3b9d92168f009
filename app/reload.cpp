#include "app/reload.h"

#include "app/dialog.h"
#include "app/editor.h"
#include "app/exits.h"
#include "app/mainscreen.h"
#include "app/record.h"
#include "app/recshow.h"
#include "app/userfile.h"

bool app_follow_replaced_file()
{
    // The note below waits for a key, and so runs the idle hook that calls
    // this again: that call must find nothing to do.
    static bool following = false;
    if (following)
        return false;
    const UserReload r = user_follow_replacement();
    if (r == UserReload::same)
        return false;
    if (r == UserReload::unopenable)
        app_cannot_open(USERS_BBS);
    following = true;
    // The form shows what the operator typed; its save finds the user again
    // itself. Elsewhere the screen shows the user as the new file has it.
    if (!rec_edit_active() && app_main_window() != 0) {
        if (user_load(cur_rec) != 0)
            work_rec = WorkRecord{};
        rec_show_on_main_window();
    }
    app_show_note({USER_REPLACED_TEXT});
    following = false;
    return true;
}
