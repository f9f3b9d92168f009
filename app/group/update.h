// Group update: sets fields to given values in every record that a criteria
// list matches, or in every record of the file. The operator chooses the
// records, then builds a list of assignments; the command then rewrites each
// chosen record in place.
#pragma once

#include "app/group/criteria.h"
#include "core/assign.h"

#include <cstdint>

// Help categories of the command's questions.
constexpr std::uint16_t GRP_HELP_UPDATE_JOIN = 43;
constexpr std::uint16_t GRP_HELP_UPDATE_VALUE = 48;

inline constexpr const char* GRP_UPDATE_PROMPT = "[D]one, [A]nd, [Q]uit";

// The Group menu's Update command. No confirmation is asked once the list is
// done. Records are written in place, in runs of neighbours (grp_rewrite); a
// write that fails stops the command with a message, and every record
// written before it stays whole. Records marked for deletion are updated like any other. The same
// record is current afterwards, shown as it is now stored.
void grp_update();

// The field and its new value into the one scratch item; nullptr on Esc.
UpdateItem* grp_ask_update();
// "Update information so far:" and every assignment of the list.
void grp_show_updates(UpdateList list);
// One assignment: label "to" value (a number bare, any other value quoted).
void grp_show_update(const UpdateItem* item);

// As at a program start: the scratch item empty. For tests.
void grp_update_reset();
