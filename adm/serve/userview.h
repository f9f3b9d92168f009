// The users as the web view shows them: USERS.BBS read afresh for every
// request (a board writes records in place between two clicks, and another
// program may put a new file under the name), the search of the search box
// read into the core's criteria, and the matching records in the order a
// column head asks for. Nothing here writes a file or takes a lock.
#pragma once

#include "core/critlist.h"
#include "core/record.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Opens USERS.BBS for reading; false when it cannot be opened.
bool web_open_users();
// Every record the program can reach (0 to 65,534), read afresh into out;
// a USERS.BBS that another program renamed a new file over (a pack) is left
// for the new one first, as the editor follows it. False, with why, when
// the file cannot be opened or read.
bool web_read_users(std::vector<UserRecord>& out, std::string& why);

// The search box's text as criteria. A text holding none of the operators'
// characters ($ < > = !) is a name: the users whose Name contains it, in any
// letter case (Name $ "text"); any other text is a --where expression.
// An empty text selects every user (an empty list). False, with why, when
// the expression is wrong; *list is then empty.
bool web_search(std::string_view text, CriteriaList* list, std::string& why);

// A column to sort by: a field, or the record number (field -1).
struct WebSort {
    int field = -1;
    bool descending = false;
};
// "Name", "-SecLevel", "Record" (any letter case; "" is the record number);
// false for an unknown field.
bool web_sort_by_name(std::string_view text, WebSort& sort);
// The sort as the URL holds it: "Record", "-Name" ...
std::string web_sort_name(const WebSort& sort);

// The record numbers of the records matching list, in file order.
std::vector<std::uint32_t> web_select(const std::vector<UserRecord>& users, CriteriaList list);

// Puts the first count of order in the sort's order (the rest in no order
// that matters): texts by the core's comparison (trimmed, any letter case),
// dates by year, month and day in the century window (a text that is no
// whole date after every date), numbers, yes/no fields and flags by value;
// equal values by record number, whichever way the sort runs.
void web_sort(const std::vector<UserRecord>& users, std::vector<std::uint32_t>& order, const WebSort& sort,
    std::size_t count);
