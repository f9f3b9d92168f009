#include "adm/sortkeys.h"

#include "adm/adm.h"
#include "core/match.h"
#include "lib/input/txt.h"

#include <algorithm>
#include <cstring>

namespace {

// A condition comparing field f with b's value, as a criterion of "<"
// would: the core's comparison of a with it is then the order of a and b.
Criterion condition_of(const UserRecord& b, int f)
{
    Criterion c{};
    c.field = static_cast<std::int16_t>(f);
    c.op = OP_LESS;
    c.number = CRIT_NO_NUMBER;
    if (FieldTable[static_cast<std::size_t>(f)].type == FT_NUMBER) {
        c.number = b.number(f - FLD_CREDIT);
        return c;
    }
    std::size_t length = 0;
    const char* text = rec_stored_text(b, f, &length);
    std::memcpy(c.value, text, std::min(length, CRIT_VALUE_SIZE - 1));
    txt_trim_left(c.value);
    txt_trim_right(c.value);
    return c;
}

// Whether the record's date is one the core puts in year order: compared
// with itself it is equal, where any other text is only "contained".
bool whole_date(const UserRecord& rec, int f)
{
    const Criterion c = condition_of(rec, f);
    return std::strlen(c.value) == 8 && crit_compare_field(rec, c) == 0;
}

int compare_field(const UserRecord& a, const UserRecord& b, int f)
{
    switch (FieldTable[static_cast<std::size_t>(f)].type) {
    case FT_YESNO:
    case FT_FLAG:
        return static_cast<int>(rec_stored_bit(a, f)) - static_cast<int>(rec_stored_bit(b, f));
    case FT_DATE: {
        const bool da = whole_date(a, f);
        const bool db = whole_date(b, f);
        if (da != db)
            return da ? -1 : 1;
        if (!da) {
            // Two that are no dates: as texts.
            const Criterion c = condition_of(b, f);
            return rec_compare_text(
                a.text(f), rec_text_layout[static_cast<std::size_t>(f)].capacity, c.value, false);
        }
        break;
    }
    case FT_TEXT:
    case FT_NUMBER:
        break;
    }
    return crit_compare_field(a, condition_of(b, f));
}

} // namespace

std::vector<AdmSortKey> adm_sort_keys(const std::string& text)
{
    std::vector<AdmSortKey> keys;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        std::string name = text.substr(start, end - start);
        start = end + 1;
        AdmSortKey key{-1, false};
        if (!name.empty() && name[0] == '-') {
            key.descending = true;
            name.erase(0, 1);
        }
        if (name != "Record") {
            key.field = adm_field_by_name(name);
            if (key.field < 0)
                adm_usage("--sort: unknown field '" + name + "'");
        }
        keys.push_back(key);
    }
    return keys;
}

void adm_sort(std::vector<AdmNumbered>& rows, const std::vector<AdmSortKey>& keys)
{
    std::stable_sort(rows.begin(), rows.end(), [&keys](const AdmNumbered& a, const AdmNumbered& b) {
        for (const AdmSortKey& k : keys) {
            int order = 0;
            if (k.field < 0)
                order = a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
            else
                order = compare_field(a.rec, b.rec, k.field);
            if (order != 0)
                return k.descending ? order > 0 : order < 0;
        }
        return false;
    });
}
