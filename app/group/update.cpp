/*
 * Asks the operator for records and assignments, then hands both to grp_rewrite, which does the
 * walking, locking and writing. Each round of the loop fills the shared scratch item, shows it
 * after the list built so far, and appends it once the operator accepts it. The finished list
 * reaches the walk through Apply, whose change method edits the global record buffer. Leaving at a
 * question skips the rewrite but still closes the dialog.
 */
#include "app/group/update.h"

#include "app/critdialog.h"
#include "app/exits.h"
#include "app/group/walk.h"
#include "app/settings/config.h"
#include "core/jrnwords.h"
#include "core/nodelist.h"
#include "core/record.h"
#include "lib/input/form.h"
#include "lib/input/helpcat.h"
#include "lib/input/txt.h"
#include "lib/screen/window.h"
#include "lib/screen/winout.h"

#include <cstring>

namespace {

// The one scratch item that grp_ask_update fills.
UpdateItem scratch;

// Each chosen record with the list applied.
class Apply final : public GrpRewriter {
public:
    explicit Apply(UpdateList updates)
        : updates_(updates)
    {
    }
    void change(UserRecord& rec) override
    {
        // The list is applied to the global user_rec, so the image goes in and comes back out. The
        // buffer is left holding this record; grp_rewrite reloads the current one at its end.
        user_rec = rec;
        grp_apply_updates(updates_);
        rec = user_rec;
    }
    void say(std::uint16_t n, const UserRecord& rec) override
    {
        // The name the operator knows the record by: as it was before the
        // update, as the WorkRecord would hold it (without trailing blanks).
        char name[sizeof work_rec.name];
        grp_stored_name(rec, name);
        grp_say_record(cfg_attr(CLR_TEXT2), "Updating:", cfg_attr(CLR_TEXT1), n, name);
    }
    std::string words() const override { return jrn_update_words(updates_); }

private:
    // Not freed here: grp_update owns the list and keeps it alive until the rewrite returns.
    UpdateList updates_;
};

// The assignment loop: items into the list until Done ('D', true) or Quit,
// Esc at the join or Esc in a field or value (false).
bool ask_updates(CriteriaList criteria, UpdateList* updates)
{
    for (;;) {
        UpdateItem* item = grp_ask_update();
        if (item == nullptr)
            return false;
        grp_show_selection(criteria);
        grp_show_updates(*updates);
        grp_show_update(item);
        help_push_category(GRP_HELP_UPDATE_JOIN);
        const char key = crit_ask_key(GRP_UPDATE_PROMPT, "DAQ", 'D');
        help_pop();
        if (key != 'A' && key != 'D')
            return false;
        // Appended only after the answer, so Quit drops the item just shown, and the display above
        // doesn't print it twice.
        if (grp_append_update(updates, item) == nullptr)
            app_memory_error();
        if (key == 'D')
            return true;
    }
}

} // namespace

UpdateItem* grp_ask_update()
{
    crit_clear_dialog();
    win_printf("\n\eA%cSelect field to update:  ", cfg_attr(CLR_TEXT2));
    const int field = crit_pick_field();
    if (field < 0)
        return nullptr;
    win_printf("\eA%c%s\n\eA%cEnter value to update field to:  ", cfg_attr(CLR_TEXT1), FieldLabels[field],
        cfg_attr(CLR_TEXT2));

    // Cleared first, so nothing of the previous round's item remains under the new value.
    scratch = UpdateItem{};
    if (!crit_read_value(field, scratch.value, GRP_HELP_UPDATE_VALUE))
        return nullptr;
    scratch.field = static_cast<std::int16_t>(field);
    scratch.number = FieldTable[field].type == FT_NUMBER ? rec_parse_number(scratch.value) : CRIT_NO_NUMBER;
    return &scratch;
}

void grp_show_updates(UpdateList list)
{
    win_printf(
        "\n\eA%c\nUpdate information so far:\n\n\eA%cUpdate ", cfg_attr(CLR_TEXT2), cfg_attr(CLR_TEXT1));
    for (const UpdateItem* item = list; item != nullptr; item = item->next) {
        grp_show_update(item);
        // The trailing "and" leads into the pending item, which ask_updates prints next.
        win_printf(" and ");
    }
}

void grp_show_update(const UpdateItem* item)
{
    win_printf("%s to ", FieldLabels[item->field]);
    if (FieldTable[item->field].type == FT_NUMBER)
        win_printf("%u", static_cast<unsigned>(item->number));
    else
        crit_show_quoted(item->value);
}

void grp_update()
{
    GrpCriteria criteria;
    GrpOwnedList<UpdateItem, grp_free_updates> updates;
    crit_open_dialog();
    const int group = grp_ask_records(&criteria.first);
    bool changed = false;
    if (group >= 0 && ask_updates(criteria.first, &updates.first)) {
        Apply apply(updates.first);
        // grp_rewrite compares this word to pick the journal kind: any other text would be
        // journalled as a group delete.
        changed = grp_rewrite(group, criteria.first, apply, "update");
    }
    grp_close_dialog(changed);
}

void grp_update_reset() { scratch = UpdateItem{}; }
