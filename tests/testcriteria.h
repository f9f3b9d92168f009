// Conditions for tests of matching, filters and searches, made the way the
// criteria dialog makes them.
#pragma once

#include "app/group/criteria.h"

// One condition on a field: the value cut to the condition's text, and its
// number worked out for a number field (CRIT_NO_NUMBER for any other), as the
// dialog stores it. The condition is linked to nothing.
Criterion make_cond(int field, CompareOp op, const char* value, Join join = JOIN_END);
