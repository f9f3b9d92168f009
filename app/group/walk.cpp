#include "app/group/walk.h"

#include "app/group/match.h"
#include "app/scan.h"
#include "app/settings/config.h"
#include "app/userfile.h"
#include "lib/input/keyboard.h"
#include "lib/input/txt.h"
#include "lib/screen/video.h"
#include "lib/screen/winout.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstring>

namespace {

// Records read at a time: large enough that the file goes by at the disk's
// pace, small enough to sit on the stack of any host.
constexpr std::size_t WALK_BLOCK = 256;

} // namespace

int grp_ask_records(CriteriaList* list)
{
    const int group = crit_ask_match_group();
    if (group == CRIT_MATCHING && crit_run_dialog(list) != CRIT_DIALOG_DONE)
        return -1;
    return group;
}

void grp_show_selection(CriteriaList list)
{
    if (list == nullptr) {
        crit_clear_dialog();
        win_printf("\eA%c\nSelect all records on file", cfg_attr(CLR_TEXT1));
    } else {
        crit_show_criteria(list);
    }
}

bool grp_backup()
{
    if (cfg.backups == 0)
        return true;
    win_printf("\eA%cCopying %s to %s\n\n", cfg_attr(CLR_TEXT2), "USERS.BBS", "USERS.BAK");
    if (user_backup())
        return true;
    // Changing records without the copy the operator asked for would leave
    // nothing to go back to.
    kb_error_beep();
    win_printf("\eA%cCannot make %s: no record was changed.\n", cfg_attr(CLR_TEXT2), "USERS.BAK");
    return false;
}

void grp_press_any_key()
{
    win_printf("\n\eA%c%s", cfg_attr(CLR_TEXT1), GRP_PRESS_ANY_KEY);
    scr_show_cursor();
    kb_wait_key();
    scr_hide_cursor();
}

GrpPlace grp_remember() { return GrpPlace{cur_rec, at_eof, at_bof}; }

void grp_return(const GrpPlace& place)
{
    cur_rec = place.rec;
    user_load(cur_rec);
    at_eof = place.eof;
    at_bof = place.bof;
}

bool grp_walk(int group, CriteriaList list, GrpVisit visit)
{
    UserRecord block[WALK_BLOCK];
    std::uint32_t n = 0;
    GrpPacer pacer;
    while (n <= GRP_LAST_RECORD) {
        const std::size_t want = std::min<std::size_t>(WALK_BLOCK, GRP_LAST_RECORD + 1 - n);
        const std::size_t got = user_read_block(static_cast<std::uint16_t>(n), block, want);
        for (std::size_t i = 0; i < got; ++i, ++n) {
            if (pacer.look())
                plat_check_break();
            if (group == CRIT_ALL_RECORDS || crit_match(block[i], list)) {
                if (!visit(static_cast<std::uint16_t>(n), block[i]))
                    return false;
            }
        }
        if (got < want)
            break;
    }
    return true;
}

void grp_load_image(const UserRecord& rec)
{
    user_rec = rec;
    rec_unpack();
}

void grp_stored_text(const UserRecord& rec, int field, char* out)
{
    const std::size_t capacity = rec_text_layout[field].capacity;
    const std::uint8_t* stored = rec.text(field);
    const std::size_t len = std::min<std::size_t>(stored[0], capacity);
    std::memcpy(out, stored + 1, len);
    out[len] = '\0';
    txt_trim_left(out);
    txt_trim_right(out);
}
