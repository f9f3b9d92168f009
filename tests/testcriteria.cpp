#include "tests/testcriteria.h"

#include "core/record.h"

#include <cstddef>
#include <cstring>

Criterion make_cond(int field, CompareOp op, const char* value, Join join)
{
    Criterion c{};
    c.field = static_cast<std::int16_t>(field);
    c.op = op;
    c.join = join;
    // The condition is all zeros, so the last byte of the value stays its
    // terminator.
    std::strncpy(c.value, value, CRIT_VALUE_SIZE - 1);
    c.number = FieldTable[static_cast<std::size_t>(field)].type == FT_NUMBER ? rec_parse_number(value)
                                                                             : CRIT_NO_NUMBER;
    return c;
}
