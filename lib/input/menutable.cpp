/*
 * Turns table entries into menu engine calls and latches any refused status in one flag, so later
 * successes cannot hide it.
 */
#include "lib/input/menutable.h"

namespace {

bool failed = false;

} // namespace

void menu_table_start() { failed = false; }

void menu_table_check(int status)
{
    if (status != 0)
        failed = true;
}

bool menu_table_failed() { return failed; }

void menu_table_items(std::span<const MenuEntry> entries, int desc_row, Attr desc_attr)
{
    for (const MenuEntry& e : entries) {
        menu_table_check(
            menu_item(e.row, e.col, e.text, e.letter, e.tag, e.flags, e.routine, e.accelerator, e.help));
        if (e.desc)
            menu_table_check(menu_item_text(desc_row, 0, desc_attr, e.desc));
        // Must run before the next item, because a sub-menu belongs to the item defined just
        // before it.
        if (e.define_sub)
            e.define_sub();
    }
}
