/*
 * Runs both recoveries and the open under one directory scope.
 */
#include "core/boardstart.h"

BoardStart board_open_for_changes(
    Board& board, bool backups, const std::function<void(const PackRecovery&)>& after_pack)
{
    const PlatDirScope in = board.enter();
    BoardStart start;
    start.pack = pack_recover(backups);
    if (after_pack)
        after_pack(start.pack);
    start.add = add_journal_recover(&start.add_why);
    // After left_alone or busy the board is still opened; failed leaves opened false.
    start.opened = start.add != AddRecovery::failed && board.open();
    return start;
}
