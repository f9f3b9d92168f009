#include "adm/shown.h"

#include "adm/utf8.h"

#include <cstdio>

namespace {

// Characters a terminal does not show as themselves, or that change how the
// text around them is shown.
bool hidden(char32_t c)
{
    return (c >= 0x80 && c < 0xA0) // C1 controls: CSI, OSC ... on some terminals
        || (c >= 0x200B && c <= 0x200F) // zero-width, marks of direction
        || (c >= 0x2028 && c <= 0x202E) // separators, embeddings, overrides
        || (c >= 0x2060 && c <= 0x206F) // joiners, isolates
        || c == 0xFEFF;
}

void escape(std::string& out, const char* format, unsigned value)
{
    char code[12];
    std::snprintf(code, sizeof code, format, value);
    out.append(code);
}

} // namespace

namespace {

std::string shown(std::string_view text, std::size_t limit, bool line_ends)
{
    std::string out;
    std::size_t i = 0;
    for (std::size_t count = 0; i < text.size(); ++count) {
        if (count == limit) {
            out.append(ADM_SHOWN_CUT);
            break;
        }
        const std::size_t at = i;
        char32_t c = 0;
        if (!utf8_decode(text, i, c)) {
            escape(out, "\\x%02X", static_cast<unsigned char>(text[at]));
            i = at + 1;
        } else if ((c < 0x20 && !(line_ends && c == '\n')) || c == 0x7F) {
            escape(out, "\\x%02X", static_cast<unsigned>(c));
        } else if (hidden(c)) {
            escape(out, "\\u%04X", static_cast<unsigned>(c));
        } else {
            out.append(text.substr(at, i - at));
        }
    }
    return out;
}

} // namespace

std::string adm_shown(std::string_view text, std::size_t limit) { return shown(text, limit, false); }

std::string adm_message_text(std::string_view message)
{
    return shown(message, std::string_view::npos, true);
}
