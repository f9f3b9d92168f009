// Where every field of a user record stands on the main screen, typed from
// the documented field table (row, label column, value column, width, type
// and form options of each of the 59 fields), so that the tests of the
// screen, the editor and the group commands look where the operator's
// documentation says a field is, not where the program's own table puts it.
//
//   const LayoutField& f = layout_field(FLD_SEC_LEVEL);
//   EXPECT_EQ(headless_text(f.row, f.value_col, f.width), "20   ");
#pragma once

#include "core/record.h"

struct LayoutField {
    const char* label;
    FieldType type;
    int width;
    int row;
    int label_col; // NO_LABEL for the flags, which have none of their own
    int value_col;
    int options;
};

// The documented place of field `index` (0 to 58).
const LayoutField& layout_field(int index);
