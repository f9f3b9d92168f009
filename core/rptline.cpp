#include "core/rptline.h"

#include "core/record.h"
#include "platform/glyphs.h"

#include <cstdlib>
#include <cstring>

std::size_t rpt_field_text(int field, int size, char* line)
{
    const char* text = rec_field_text(field);
    const int capacity = rec_field_capacity(field);
    // A flag's text is its one character inside its group's text.
    const int len = FieldTable[field].type == FT_FLAG
        ? 1
        : static_cast<int>(strnlen(text, static_cast<std::size_t>(capacity)));
    const int n = size < static_cast<int>(RPT_FIELD_MAX) ? size : static_cast<int>(RPT_FIELD_MAX);
    for (int i = 0; i < n; ++i)
        line[i] = i < len ? rpt_printable(text[i]) : ' ';
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

char rpt_printable(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F ? glyph_table[b].ascii : c;
}

// A spaces item writes as "%*s" with the count and one blank would: at
// least the one blank.
std::size_t rpt_spaces_count(int count) { return static_cast<std::size_t>(count == 0 ? 1 : std::abs(count)); }
