// Record navigation and search: the main bar's commands that change the
// current record (First, Last, Next, Previous, Goto, Search). All of them
// honour the active filter: while it is not empty only records that it
// accepts become current. A command that finds nothing beeps, keeps the
// current record and sets the Eof or Bof flag of the status line.
//
// Every command ends with the UserRecord buffer and the WorkRecord holding
// record cur_rec, except that a failed read past the end leaves both as they
// were.
#pragma once

#include <cstddef>
#include <cstdint>

// The main-bar commands.
void nav_first();
void nav_last();
void nav_next();
void nav_previous();
void nav_goto();
void nav_search();

// The first record after s that the filter accepts, or cur_rec (read again,
// with at_eof set and a beep) when there is none. s = 65535 starts at
// record 0. The buffers hold the record returned.
std::uint16_t nav_find_forward(std::uint16_t s);
// The last record before s that the filter accepts, or cur_rec (read again,
// with at_bof set and a beep) when there is none.
std::uint16_t nav_find_backward(std::uint16_t s);

// "Searching", blinking, in the record box's top line; and the box line
// again.
void nav_show_searching();
void nav_hide_searching();

// The two texts kept for the whole run, each offered again by its dialog:
// the goto number (5 characters, five blanks at first) and the search text
// (up to 49 characters, empty at first).
constexpr int NAV_GOTO_LEN = 5;
constexpr int NAV_SEARCH_LEN = 49;
extern char nav_goto_text[NAV_GOTO_LEN + 1];
extern char nav_search_text[NAV_SEARCH_LEN + 1];

// What the Goto dialog says on the description line when the number typed
// is one no record can have (past 65,534); it stays open until the number
// is put right or Esc is pressed.
inline constexpr const char* NAV_GOTO_NOTICE = " A number from 0 to 65534";

// Puts both texts back to their start values (a new program run in tests).
void nav_reset();

// Help categories of the two dialogs.
constexpr std::uint16_t NAV_HELP_GOTO = 23;
constexpr std::uint16_t NAV_HELP_SEARCH = 24;
