// Group delete: marks every record that a criteria list matches, or every
// record, for deletion. The records stay in the file with their Deleted bit
// set (and NoKill cleared, SecLevel and Credit 0, as the single Delete does)
// until a pack removes them.
#pragma once

#include <cstdint>

// Help category of "Mark all records for deletion - Are you sure?".
constexpr std::uint16_t GRP_HELP_DELETE_ALL = 44;

// The Group menu's Delete command. With conditions it asks nothing more;
// with "All records on file" it asks first (N by default). Records are
// written in place, in runs of neighbours (grp_rewrite); a write that fails
// stops the command with a message, and every record written before it
// stays whole. The same record is current afterwards, shown as it is now
// stored.
void grp_delete();
