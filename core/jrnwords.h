// A group command in words for the change journal (core/journal.h): the
// records it chose and the values it set, as its dialog shows them.
#pragma once

#include "core/assign.h"
#include "core/critlist.h"

#include <string>

// "all records on file", or "records where Name $ "SMITH" and SecLevel < 10".
std::string jrn_selection_words(int group, CriteriaList list);
// "SecLevel to 20 and City to "Oslo"".
std::string jrn_update_words(UpdateList list);
