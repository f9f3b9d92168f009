// A board opened for changes: the start's recoveries in their order, above
// the board and the engines whose recoveries it runs (the pack's, the Add
// journal's), which themselves work on the board's files.
#pragma once

#include "core/addjournal.h"
#include "core/board.h"
#include "core/packengine.h"

#include <functional>
#include <string>

// What opening a board for changes found and did, step by step.
struct BoardStart {
    PackRecovery pack{PackRecovery::done, nullptr}; // pack_recover's answer
    AddRecovery add = AddRecovery::none; // add_journal_recover's answer
    std::string add_why; // for left_alone and failed: the file and what is wrong
    bool opened = false; // USERS.BBS open for update (not tried after failed)
};

// The start of a program that changes the board: the recoveries in
// their order, in the board's directory, then USERS.BBS opened. A pack
// cut short is finished or its work files removed (pack_recover, with
// the backups wanted); after_pack, when given, meets that answer before
// anything else is looked at (the screen program says it, or ends the
// start there, as it always has); then an Add cut short is taken back
// (add_journal_recover); and when that did not fail, USERS.BBS is
// opened (open).
BoardStart board_open_for_changes(
    Board& board, bool backups, const std::function<void(const PackRecovery&)>& after_pack = nullptr);
