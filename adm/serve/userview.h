// The users as the web view shows them: USERS.BBS read afresh for every
// request (a board writes records in place between two clicks, and another
// program may put a new file under the name), the search of the search box
// read into the core's criteria, and the matching records in the order a
// column head asks for. Nothing here writes a file or takes a lock.
#pragma once

#include "adm/sortkeys.h"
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

// The sort the URL holds ("Name", "-SecLevel,Name", "Record"; "" is the
// record number) read by list --sort's own reader; false, with why, for an
// unknown field (keys is then the record number).
bool web_sort_keys(const std::string& text, std::vector<AdmSortKey>& keys, std::string& why);
// The sort as the URL holds it.
std::string web_sort_text(const std::vector<AdmSortKey>& keys);

// The records matching list, numbered, in file order; then in the order
// of list --sort (adm_sort: the core's comparisons, dates in the century
// window, ties in file order).
std::vector<AdmNumbered> web_select(const std::vector<UserRecord>& users, CriteriaList list);
// Puts them in the order of the keys by adm_sort; by the record number
// alone they are in file order already (or its reverse), which a sort of
// 65,535 rows would only copy about.
void web_sort(std::vector<AdmNumbered>& rows, const std::vector<AdmSortKey>& keys);
