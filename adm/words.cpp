/*
 * Matches field labels, parses record numbers strictly and words counts for messages.
 */
#include "adm/words.h"

#include "core/record.h"
#include "core/userfile.h"
#include "lib/input/txt.h"

#include <string>

namespace {

bool same_nocase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (txt_upper(a[i]) != txt_upper(b[i]))
            return false;
    return true;
}

} // namespace

int adm_field_by_name(std::string_view name)
{
    // The index in FieldLabels is the field number returned; the first match wins.
    for (int i = 0; i < REC_FIELDS; ++i)
        if (same_nocase(name, FieldLabels[static_cast<std::size_t>(i)]))
            return i;
    return -1;
}

bool adm_parse_record(std::string_view word, std::uint16_t& n)
{
    // Five digits keep value at 99999 or less, so it cannot overflow before the limit check.
    if (word.empty() || word.size() > 5)
        return false;
    std::uint32_t value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value >= USER_MAX_RECORDS)
        return false;
    // Written only here, so a refused word leaves n as it was.
    n = static_cast<std::uint16_t>(value);
    return true;
}

std::string adm_count(std::uint64_t n, std::string_view one, std::string_view many)
{
    // Zero takes many, as in "0 users".
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}
