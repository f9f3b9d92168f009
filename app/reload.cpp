#include "app/reload.h"

#include "app/dialog.h"
#include "app/exits.h"
#include "app/mainscreen.h"
#include "app/recshow.h"
#include "core/record.h"
#include "core/userfile.h"
#include "lib/screen/window.h"

namespace {

// The record box's rows, where the fields' values stand.
constexpr int RECORD_TOP = 2;
constexpr int RECORD_BOTTOM = 21;

// Whether a window over the main screen (a dialog; the menu bars lie below
// the box) covers part of the record box: the record is not drawn under it.
bool record_box_covered()
{
    const int main = app_main_window();
    for (const Window* w = win_active; w != nullptr && w->handle != main; w = w->prev)
        if (w->top <= RECORD_BOTTOM && w->bottom >= RECORD_TOP)
            return true;
    return false;
}

struct Reload {
    // The user found was loaded while a dialog covered the box: it is shown
    // at the first wait that finds the box clear.
    bool show_pending = false;
};
Reload state;

void show_when_clear()
{
    if (!state.show_pending || rec_edit_active() || app_main_window() == 0 || record_box_covered())
        return;
    state.show_pending = false;
    rec_show_on_main_window();
}

} // namespace

bool app_follow_replaced_file()
{
    show_when_clear();
    const UserReload r = user_follow_replacement();
    if (r == UserReload::same)
        return false;
    if (r == UserReload::unopenable)
        app_cannot_open(USERS_BBS);
    // The form shows what the operator typed; its save finds the user again
    // itself. Elsewhere the screen shows the user as the new file has it,
    // once no dialog covers the box (a group command shows its own record
    // when it ends).
    if (!rec_edit_active() && app_main_window() != 0) {
        if (user_load(cur_rec) != 0)
            work_rec = WorkRecord{};
        state.show_pending = true;
        show_when_clear();
    }
    // Found at a wait for a key the operator is about to press, or pressing:
    // the note takes none of them (the editor's next Tab must still move to
    // the next field) and covers none of the form.
    app_show_unasked_note(USER_REPLACED_TEXT);
    return true;
}

void app_reload_reset() { state = Reload{}; }
