// /stats: what the user base looks like, drawn by the server as inline SVG
// bar charts, each with its numbers in a table beside it (the table is what
// a screen reader or a copy and paste reads): users by the month of their
// last call, the spread of SecLevel, active users against those marked for
// deletion, and the ten most frequent callers and uploaders.
#pragma once

#include "core/record.h"

#include <string>
#include <vector>

// The whole page.
std::string web_stats_page(const std::vector<UserRecord>& users);

// How many months the last-call chart shows, up to the latest month any
// user called in; earlier calls are one row, dates that are no whole date
// another.
constexpr int WEB_STATS_MONTHS = 24;
// The most SecLevel values shown one by one; past that the rarest are one
// row.
constexpr std::size_t WEB_STATS_LEVELS = 20;
