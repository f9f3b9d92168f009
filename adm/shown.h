// Texts from the command line, a CSV file or the user file as zoltadm's
// messages show them. A message reaches a terminal (standard error, a cron
// mail, a log viewer): a byte of a file must never reach it as a control
// character (an escape sequence retitles a terminal or clears it), and a
// value of a hundred megabytes must not be echoed whole. Every message
// passes through adm_message_text; each value in it is cut by adm_shown.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How many characters of a value a message shows; a longer one is cut
// there and ends in "…".
constexpr std::size_t ADM_SHOWN_CHARACTERS = 40;
inline constexpr std::string_view ADM_SHOWN_CUT = "\xE2\x80\xA6"; // …

// A UTF-8 text as a message shows it: printable characters as they are;
// C0 controls, DEL and bytes that are no UTF-8 as \xHH; C1 controls and the
// characters that reorder or hide text (bidirectional overrides and
// isolates, zero-width characters, line and paragraph separators, the byte
// order mark) as \uHHHH. Cut after limit characters (an escape counts as
// the one character it stands for) with "…".
std::string adm_shown(std::string_view text, std::size_t limit = ADM_SHOWN_CHARACTERS);

// A whole message made safe for a terminal: every character adm_shown would
// escape escaped but the line feed (a message of several lines has its own),
// nothing cut. A message already made of shown values comes out as it went
// in.
std::string adm_message_text(std::string_view message);
