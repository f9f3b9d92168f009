// The active filter that navigation, search and the status line honour. It
// starts empty and only the Filter command (app/group/criteria.h) changes
// it; empty means no filter. A module of its own, below the main screen,
// so that the status line reads it without reaching up to the dialog.
#pragma once

#include "core/critlist.h"

extern CriteriaList crit_filter;
