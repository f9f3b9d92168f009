#include "adm/cp437.h"

#include "adm/shown.h"
#include "adm/utf8.h"
#include "platform/glyphs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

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
// at every start, as a command that only writes texts out never asks. The
// glyphs sorted by their character, each with the lowest byte that shows
// it: byte 0 shows as a blank, as byte 32 does, and a blank read back is
// byte 32. A sorted array, not a map: no allocation for each of 255 glyphs
// at the start of a command and again at its end.
struct GlyphByte {
    char32_t unicode;
    std::uint8_t byte;
};
using GlyphBytes = std::array<GlyphByte, 255>;

const GlyphBytes& glyph_bytes()
{
    static const GlyphBytes back = [] {
        GlyphBytes g{};
        for (int b = 1; b < 256; ++b)
            g[static_cast<std::size_t>(b - 1)]
                = GlyphByte{glyph_table[static_cast<std::size_t>(b)].unicode, static_cast<std::uint8_t>(b)};
        std::sort(g.begin(), g.end(), [](const GlyphByte& a, const GlyphByte& b) {
            return a.unicode != b.unicode ? a.unicode < b.unicode : a.byte < b.byte;
        });
        return g;
    }();
    return back;
}

// The byte that shows c, or nullptr when none does.
const GlyphByte* glyph_byte_of(char32_t c)
{
    const GlyphBytes& back = glyph_bytes();
    const auto* found = std::lower_bound(
        back.begin(), back.end(), c, [](const GlyphByte& g, char32_t u) { return g.unicode < u; });
    return found != back.end() && found->unicode == c ? found : nullptr;
}

} // namespace

char* cp437_put_utf8(char* out, std::string_view text, bool quotes)
{
    // Eight bytes at a time while they are all printable ASCII (and, inside
    // quotes, no double quote): each is its own UTF-8.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        // The top bit of a byte below 32, of one from 127 up, and of a double
        // quote (a zero after the exclusive or): exact for "is there any".
        const std::uint64_t quote = w ^ (kOnes * '"');
        const std::uint64_t odd
            = ((w - kOnes * 0x20) & ~w) | (w + kOnes) | w | (quotes ? (quote - kOnes) & ~quote : 0);
        if ((odd & kHigh) != 0)
            break;
        std::memcpy(out, &w, 8);
        out += 8;
    }
    for (const char ch : text.substr(i)) {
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
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t at = i;
        char32_t c = 0;
        if (!utf8_decode(text, i, c)) {
            why = "the text is not UTF-8";
            return false;
        }
        const GlyphByte* found = glyph_byte_of(c);
        if (found == nullptr) {
            // The character itself only as a message may show it: a control
            // character as its escape.
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            why = std::string("the character ") + code + " (\"" + adm_shown(text.substr(at, i - at))
                + "\") has no code page 437 form";
            return false;
        }
        out.push_back(static_cast<char>(found->byte));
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
