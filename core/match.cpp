#include "core/match.h"

#include <algorithm>
#include <array>

namespace {

// The comparison codes, -2 to 2, as a row index of the truth table.
constexpr int CODE_MIN = -2;
constexpr int CODE_MAX = 2;

// Truth of each operator ("$" "!$" "<" ">" "<=" ">=" "=" "<>") for each code:
// a relational operator is never true after a contains test, and "$" and
// "!$" never after an ordering.
constexpr std::array<std::array<bool, CRIT_OPERATORS>, CODE_MAX - CODE_MIN + 1> truth{{
    {true, false, false, false, false, false, false, false}, // -2 contained
    {false, false, true, false, true, false, false, true}, // -1 less, or differs
    {false, false, false, false, true, true, true, false}, //  0 equal
    {false, false, false, true, false, true, false, true}, //  1 greater
    {false, true, false, false, false, false, false, false}, //  2 not contained
}};

// What a condition that names no field compares as: outside the table, so
// that no operator is true for it.
constexpr std::int16_t CODE_NONE = 3;

} // namespace

bool crit_op_true(std::int16_t op, std::int16_t code)
{
    if (op < 0 || op >= CRIT_OPERATORS || code < CODE_MIN || code > CODE_MAX)
        return false;
    return truth[static_cast<std::size_t>(code - CODE_MIN)][static_cast<std::size_t>(op)];
}

std::int16_t crit_compare_field(const UserRecord& rec, const Criterion& c)
{
    const int field = c.field;
    if (field < 0 || field >= REC_FIELDS)
        return CODE_NONE;
    const bool contains = c.op == OP_CONTAINS || c.op == OP_NOT_CONTAINS;
    switch (FieldTable[static_cast<std::size_t>(field)].type) {
    case FT_TEXT:
        return rec_compare_text(
            rec.text(field), rec_text_layout[static_cast<std::size_t>(field)].capacity, c.value, contains);
    case FT_DATE:
        return rec_compare_date(
            rec.text(field), rec_text_layout[static_cast<std::size_t>(field)].capacity, c.value, contains);
    case FT_YESNO:
        return rec_compare_yesno(rec.attr(), rec_yesno_mask(field), c.value);
    case FT_FLAG:
        return rec_compare_flag(rec.flags(), field, c.value);
    case FT_NUMBER:
        return rec_compare_number(rec.number(field - FLD_CREDIT), c.number);
    }
    return CODE_NONE;
}

namespace {

template <typename Compare> bool match_chain(CriteriaList list, const Compare& compare)
{
    // The chain is decided from the left by short cuts, which groups it from
    // the right: P and Q or R is P and (Q or R).
    bool result = true;
    for (const Criterion* c = list; c != nullptr; c = c->next) {
        result = crit_op_true(c->op, compare(*c));
        if (c->join == JOIN_OR && result)
            return true;
        if (c->join == JOIN_AND && !result)
            return false;
    }
    return result;
}

} // namespace

bool crit_match(const UserRecord& rec, CriteriaList list)
{
    return match_chain(list, [&rec](const Criterion& c) { return crit_compare_field(rec, c); });
}

bool crit_match_numbered(const UserRecord& rec, std::uint32_t n, CriteriaList list)
{
    return match_chain(list, [&rec, n](const Criterion& c) {
        if (c.field != CRIT_FIELD_RECORD)
            return crit_compare_field(rec, c);
        return rec_compare_number(static_cast<std::uint16_t>(std::min<std::uint32_t>(n, 0xFFFF)), c.number);
    });
}

bool crit_match_record(CriteriaList list) { return crit_match(user_rec, list); }
