/*
 * Defines the single list head shared through the header's extern.
 */
#include "app/filter.h"

// Owns its conditions; crit_free_list must release them before replacement.
CriteriaList crit_filter = nullptr;
