// list --sort: records put in the order the matching compares them in (the
// core's comparisons, core/match.h): texts without regard to letter case and
// the blanks around them, dates by year, month and day in the century
// window, numbers as numbers, a yes/no field or a flag N (0) before Y (1),
// Record by number. A date that is no whole date sorts after every date, the
// ones among themselves as texts. Ties keep file order.
#pragma once

#include "core/record.h"

#include <cstdint>
#include <string>
#include <vector>

struct AdmSortKey {
    int field; // a field 0 to 58, or -1 for Record
    bool descending;
};

// The keys of FIELD[,-FIELD...]: a '-' before a name sorts it from the
// largest down. A wrong command line names the wrong word.
std::vector<AdmSortKey> adm_sort_keys(const std::string& text);

struct AdmNumbered {
    std::uint64_t number;
    UserRecord rec;
};
void adm_sort(std::vector<AdmNumbered>& rows, const std::vector<AdmSortKey>& keys);
