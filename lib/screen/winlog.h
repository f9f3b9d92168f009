// A running log in the active window: a long loop's line for each thing it
// does ("Updating:  n name" for every record of a group command).
//
// A terminal shows at most one picture a frame, and such a loop writes
// thousands of lines in that time; drawing each one and scrolling the window
// for it costs more than the loop's own work. So a line is kept while the
// host's frame is young (plat_frame_due), and the kept lines are drawn when
// the frame is due or the log is flushed: one scroll for all of them, and
// only the lines still in view then. After a flush the
// window holds what writing every line with win_puts (its literal pieces
// with win_puts_literal) would have left: its cells, its cursor and its
// text attribute.
//
// Nothing else may draw in the log's window, move its cursor or ask for it
// while lines are kept: the loop flushes first. A window opened above the
// log's for a while (the critical-error dialog) is harmless as long as
// nothing is logged or flushed while it is there: kept lines are drawn only
// into their own window as the active one, and are dropped when another
// window is active at the flush (their window may be gone).
#pragma once

#include <cstddef>

// Writes the line as win_puts would write it, now or at the next flush. The
// line is win_puts text that ends in a line break; one that moves the cursor
// by other means (a tab, a backspace, a return, a bell) or uses an escape
// code other than Esc A is written at once, after what is kept.
int win_log(const char* line);

// A piece of a line: program text, written as win_puts writes it, or a text
// from outside (a stored name), written as win_puts_literal writes it, every
// byte a cell.
struct WinLogPart {
    const char* text;
    bool literal;
};
// Writes the pieces one after the other as win_puts and win_puts_literal
// would, now or at the next flush. The line's last piece is program text
// that ends in a line break; what cannot wait, as for win_log, and a line of
// more than four pieces, are written at once. A literal piece never keeps a
// line from waiting: its bytes only take cells.
int win_log_parts(const WinLogPart* parts, std::size_t count);

// Draws what is kept.
void win_log_flush();

// Nothing kept: for tests.
void win_log_reset();
