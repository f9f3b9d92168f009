/*
 * Runs the delete command by passing grp_rewrite a Mark object that changes and announces single
 * records. Whatever the answers, control reaches grp_close_dialog, which learns whether anything
 * was changed.
 */
#include "app/group/delete.h"

#include "app/critdialog.h"
#include "app/editor.h"
#include "app/group/walk.h"
#include "app/settings/config.h"
#include "core/nodelist.h"
#include "core/record.h"
#include "lib/input/helpcat.h"
#include "lib/input/txt.h"
#include "lib/screen/video.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"

#include <cstring>

namespace {

bool confirm_all()
{
    // The closing \b puts the cursor back on the N, so a typed answer overwrites the default
    // shown.
    win_printf("\n\eA%cMark all records for deletion - Are you sure?  \eA%cN\b", cfg_attr(CLR_TEXT2),
        cfg_attr(CLR_INPUT_FIELD));
    help_push_category(GRP_HELP_DELETE_ALL);
    scr_show_cursor();
    const char answer = win_ask_char("YN", 'N');
    scr_hide_cursor();
    help_pop();
    win_printf("\n");
    return answer == 'Y';
}

// Each chosen record marked deleted, as the single Delete marks it.
class Mark final : public GrpRewriter {
public:
    void change(UserRecord& rec) override
    {
        // The next two calls take no argument and work on shared record state, so rec must be
        // loaded first and copied back from user_rec last.
        grp_load_image(rec);
        rec_mark_deleted();
        rec_pack();
        rec = user_rec;
    }
    void say(std::uint16_t n, const UserRecord& rec) override
    {
        char name[sizeof work_rec.name];
        grp_stored_name(rec, name);
        grp_say_record(cfg_attr(CLR_TEXT2), "Marked for deletion:", cfg_attr(CLR_TEXT1), n, name);
    }
};

} // namespace

void grp_delete()
{
    GrpCriteria criteria;
    crit_open_dialog();
    const int group = grp_ask_records(&criteria.first);
    const bool go = group == CRIT_MATCHING || (group == CRIT_ALL_RECORDS && confirm_all());
    Mark mark;
    // When go is false, grp_rewrite is not called and changed stays false.
    const bool changed = go && grp_rewrite(group, criteria.first, mark, "delete");
    grp_close_dialog(changed);
}
