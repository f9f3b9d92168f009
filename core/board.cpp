/*
 * Runs a board's start in its directory: pack recovery, then Add take-back, then opening USERS.BBS
 * unless the take-back failed.
 */
#include "core/board.h"

BoardStart Board::open_for_changes(bool backups, const std::function<void(const PackRecovery&)>& after_pack)
{
    const PlatDirScope in(dir_);
    BoardStart start;
    start.pack = pack_recover(backups);
    if (after_pack)
        after_pack(start.pack);
    start.add = add_journal_recover(&start.add_why);
    start.opened = start.add != AddRecovery::failed && open();
    return start;
}
