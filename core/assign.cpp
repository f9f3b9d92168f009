#include "core/assign.h"

#include "core/nodelist.h"
#include "core/record.h"

void grp_apply_updates(UpdateList list)
{
    rec_unpack();
    for (const UpdateItem* item = list; item != nullptr; item = item->next)
        rec_set_field(item->field, item->value);
    rec_pack();
}

UpdateItem* grp_append_update(UpdateList* list, const UpdateItem* item)
{
    return grp_append_node(list, *item);
}

void grp_free_updates(UpdateList* list) { grp_free_nodes(list); }
