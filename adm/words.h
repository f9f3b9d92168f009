// The words of a command line that name a field or a record, and a count
// in words for a message: what the reader of a command's words (adm.h) and
// the reader of --where (expr.h) both take, kept below both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A field by its label in any letter case; -1 when there is none.
int adm_field_by_name(std::string_view name);

// A record number as the user gives it: digits only, below 65,535.
bool adm_parse_record(std::string_view word, std::uint16_t& n);

// A count in words: "1 user", "2 users" (one and many as given).
std::string adm_count(std::uint64_t n, std::string_view one, std::string_view many);
