// The assignments of a group update as data: the list of field and value
// pairs, and their application to a record. The dialog that builds the list
// and the walk that rewrites the records are update.h's.
#pragma once

#include "core/critlist.h"

#include <cstdint>

// One assignment, one node of an update list.
struct UpdateItem {
    UpdateItem* next; // nullptr on the last
    std::uint16_t number; // the value as a 16-bit number for FT_NUMBER fields, else 65535 (display only)
    std::int16_t field; // field index 0..58
    char value[CRIT_VALUE_SIZE]; // trimmed, NUL-terminated, at most the field's width
};

// The first item, nullptr when empty; items in the order entered.
using UpdateList = UpdateItem*;

// Applies the list, in order, to the record in the UserRecord buffer, with
// the result of unpacking it afresh, putting each item's value into its
// field of the WorkRecord (rec_set_field; a later item for the same field
// wins) and packing the WorkRecord back: the texts lose their trailing
// blanks, and end at a terminator inside them, the changed ones and the
// others alike. It is done on the stored bytes, field by field, without
// the round trip (every record of a group update goes through it), and
// the WorkRecord is left as it was.
void grp_apply_updates(UpdateList list);

// Appends a copy of the item; nullptr when there is no memory for it (the
// list is as it was).
UpdateItem* grp_append_update(UpdateList* list, const UpdateItem* item);
void grp_free_updates(UpdateList* list);
