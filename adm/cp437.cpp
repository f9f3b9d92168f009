#include "adm/cp437.h"

#include "adm/shown.h"
#include "adm/utf8.h"
#include "platform/glyphs.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

// Every byte's UTF-8, made once at the start: a list or an export writes
// every text of every record through it.
struct Utf8Table {
    std::array<std::array<char, 4>, 256> bytes{};
    std::array<std::uint8_t, 256> length{};

    Utf8Table()
    {
        for (int b = 0; b < 256; ++b)
            length[b] = static_cast<std::uint8_t>(glyph_utf8(static_cast<std::uint8_t>(b), bytes[b].data()));
    }
};

const Utf8Table utf8_table;

// The byte of every glyph, for the texts that come in (a --where value, a
// field given, an import's rows): made when the first of them is read, not
// at every start, as a command that only writes texts out never asks.
const std::unordered_map<char32_t, std::uint8_t>& glyph_bytes()
{
    static const std::unordered_map<char32_t, std::uint8_t> back = [] {
        std::unordered_map<char32_t, std::uint8_t> m;
        // Byte 0 shows as a blank, as byte 32 does: a blank read back is
        // byte 32 (the loop goes down, so the lower byte wins elsewhere).
        for (int b = 255; b > 0; --b)
            m[glyph_table[b].unicode] = static_cast<std::uint8_t>(b);
        return m;
    }();
    return back;
}

} // namespace

char* cp437_put_utf8(char* out, std::string_view text, bool quotes)
{
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x20 && b < 0x7F) {
            // Printable ASCII is its own UTF-8.
            *out++ = ch;
            if (quotes && ch == '"')
                *out++ = ch;
            continue;
        }
        std::memcpy(out, utf8_table.bytes[b].data(), 4);
        out += utf8_table.length[b];
    }
    return out;
}

void cp437_append_utf8(std::string& out, std::string_view text)
{
    const std::size_t at = out.size();
    out.resize(at + 8 * text.size());
    char* end = cp437_put_utf8(out.data() + at, text, false);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string cp437_to_utf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    cp437_append_utf8(out, text);
    return out;
}

bool cp437_from_utf8(std::string_view text, std::string& out, std::string& why)
{
    const auto& back = glyph_bytes();
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t at = i;
        char32_t c = 0;
        if (!utf8_decode(text, i, c)) {
            why = "the text is not UTF-8";
            return false;
        }
        const auto found = back.find(c);
        if (found == back.end()) {
            // The character itself only as a message may show it: a control
            // character as its escape.
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            why = std::string("the character ") + code + " (\"" + adm_shown(text.substr(at, i - at))
                + "\") has no code page 437 form";
            return false;
        }
        out.push_back(static_cast<char>(found->second));
    }
    return true;
}

std::string cp437_shown(std::string_view text, std::size_t limit)
{
    std::string out = cp437_to_utf8(text.substr(0, limit));
    if (text.size() > limit)
        out.append(ADM_SHOWN_CUT);
    return out;
}
