#include "lib/input/txt.h"

#include <array>
#include <cstring>

char txt_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

char txt_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Code page 437's accented letters, 0x80 to 0xA5, but for the signs of cent,
// pound, yen and peseta.
constexpr unsigned char kFirstAccented = 0x80;
constexpr unsigned char kLastAccented = 0xA5;
constexpr unsigned char kFirstSign = 0x9B;
constexpr unsigned char kLastSign = 0x9E;

bool is_accented(unsigned char u)
{
    return u >= kFirstAccented && u <= kLastAccented && (u < kFirstSign || u > kLastSign);
}

// The accented letters that code page 437 has in both cases.
struct CasePair {
    unsigned char lower, upper;
};
constexpr std::array<CasePair, 8> kCasePairs{{
    {0x81, 0x9A}, // u umlaut
    {0x82, 0x90}, // e acute
    {0x84, 0x8E}, // a umlaut
    {0x86, 0x8F}, // a ring
    {0x87, 0x80}, // c cedilla
    {0x91, 0x92}, // ae
    {0x94, 0x99}, // o umlaut
    {0xA4, 0xA5}, // n tilde
}};

// Every byte in upper and in lower case: a to z and the pairs above. The
// comparisons of a filter or a search fold each character of every record
// they look at, so the case is looked up rather than searched for.
struct CaseTables {
    std::array<unsigned char, 256> upper{}, lower{};
};
constexpr CaseTables make_case_tables()
{
    CaseTables t;
    for (int c = 0; c < 256; ++c) {
        t.upper[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        t.lower[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    for (const CasePair& p : kCasePairs) {
        t.upper[p.lower] = p.upper;
        t.lower[p.upper] = p.lower;
    }
    return t;
}
constexpr CaseTables kCase = make_case_tables();

} // namespace

bool txt_is_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_accented(static_cast<unsigned char>(c));
}

char txt_letter_upper(char c) { return static_cast<char>(kCase.upper[static_cast<unsigned char>(c)]); }

char txt_letter_lower(char c) { return static_cast<char>(kCase.lower[static_cast<unsigned char>(c)]); }

int txt_is_blank(const char* s)
{
    for (; *s; ++s)
        if (!txt_is_space(*s))
            return 0;
    return 1;
}

int txt_replace_char(char* s, char old_char, char new_char)
{
    int n = 0;
    for (; *s; ++s)
        if (*s == old_char) {
            *s = new_char;
            ++n;
        }
    return n;
}

const char* txt_find_nocase(const char* pattern, const char* text)
{
    return txt_find_nocase_in(pattern, std::strlen(pattern), text, std::strlen(text));
}

const char* txt_find_nocase_in(
    const char* pattern, std::size_t pattern_len, const char* text, std::size_t text_len)
{
    if (pattern_len == 0)
        return text_len > 0 ? text : nullptr;
    if (pattern_len > text_len)
        return nullptr;
    // A filter or a Search tries the pattern at every place of every record
    // it passes, and almost every place fails at its first character: that
    // one is folded once, and a place is looked at further only when its
    // first character matches it. Only the places the whole pattern fits
    // after are tried.
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    const auto* p = reinterpret_cast<const unsigned char*>(pattern);
    const unsigned char first = kCase.upper[p[0]];
    const std::size_t last = text_len - pattern_len;
    for (std::size_t at = 0; at <= last; ++at) {
        if (kCase.upper[t[at]] != first)
            continue;
        std::size_t i = 1;
        while (i < pattern_len && kCase.upper[t[at + i]] == kCase.upper[p[i]])
            ++i;
        if (i == pattern_len)
            return text + at;
    }
    return nullptr;
}

char* txt_left_justify(char* s)
{
    const std::size_t len = std::strlen(s);
    std::size_t lead = 0;
    while (lead < len && txt_is_space(s[lead]))
        ++lead;
    if (lead > 0) {
        std::memmove(s, s + lead, len - lead);
        std::memset(s + len - lead, ' ', lead);
    }
    return s;
}

char* txt_trim_left(char* s)
{
    std::size_t lead = 0;
    while (s[lead] && txt_is_space(s[lead]))
        ++lead;
    if (lead > 0)
        std::memmove(s, s + lead, std::strlen(s + lead) + 1);
    return s;
}

char* txt_right_justify(char* s)
{
    const std::size_t len = std::strlen(s);
    std::size_t used = len;
    while (used > 0 && txt_is_space(s[used - 1]))
        --used;
    const std::size_t trail = len - used;
    if (trail > 0) {
        std::memmove(s + trail, s, used);
        std::memset(s, ' ', trail);
    }
    return s;
}

char* txt_trim_right(char* s)
{
    std::size_t len = std::strlen(s);
    while (len > 0 && txt_is_space(s[len - 1]))
        --len;
    s[len] = '\0';
    return s;
}

char* txt_pad(char* s, int n)
{
    if (n < 0)
        n = 0;
    std::size_t len = std::strlen(s);
    for (std::size_t i = len; i < static_cast<std::size_t>(n); ++i)
        s[i] = ' ';
    s[n] = '\0';
    return s;
}

char* txt_delete_chars(char* place, int count)
{
    const std::size_t len = std::strlen(place);
    if (len == 0 || count <= 0)
        return place;
    const std::size_t k = static_cast<std::size_t>(count) < len ? static_cast<std::size_t>(count) : len;
    std::memmove(place, place + k, len - k);
    std::memset(place + len - k, ' ', k);
    return place;
}

char* txt_insert_spaces(char* place, int count)
{
    const std::size_t len = std::strlen(place);
    if (len == 0 || count <= 0)
        return place;
    const std::size_t k = static_cast<std::size_t>(count) < len ? static_cast<std::size_t>(count) : len;
    std::memmove(place + k, place, len - k);
    std::memset(place, ' ', k);
    return place;
}

bool txt_typeable(char c)
{
    const auto code = static_cast<unsigned char>(c);
    return code >= 32 && code != 127 && (code < 128 || txt_is_letter(c));
}

char txt_mixed_case(const char* field, const char* place, char c)
{
    if (place == field)
        return txt_letter_upper(c);
    switch (place[-1]) {
    case ' ':
    case ',':
    case '-':
    case '.':
    case '/':
    case '_':
        return txt_letter_upper(c);
    default:
        return txt_letter_lower(c);
    }
}

int txt_mask_accepts(char c, char mask_char)
{
    // Forbidden in DOS file names; the second set allows the wild cards.
    static constexpr const char* kNotInFileName = "*?;,=+<>|/[]\"";
    const auto u = static_cast<unsigned char>(c);
    switch (mask_char) {
    case '#':
        return is_digit(c);
    case '%':
        return is_digit(c) || c == ' ';
    case '9':
        return is_digit(c) || c == '+' || c == '-' || c == '.';
    case '*':
        return (u >= 32 && u <= 126) || is_accented(u);
    case '?':
        return 1;
    case 'A':
    case 'L':
    case 'M':
    case 'U':
        return txt_is_letter(c) || c == ' ';
    case 'D':
        return is_digit(c) || c == '-' || c == '/';
    case 'F':
        return c != '\0' && std::strchr(kNotInFileName, c) == nullptr;
    case 'W':
        return c != '\0' && std::strchr(kNotInFileName + 2, c) == nullptr;
    case 'H':
        return is_hex(c);
    case 'P':
    case 'X':
        return txt_is_letter(c) || is_digit(c) || c == ' ';
    case 'T':
        return is_digit(c) || c == '(' || c == ')' || c == '-' || c == ' ';
    case 'Y':
        return c == 'Y' || c == 'N' || c == 'y' || c == 'n';
    default:
        return -1;
    }
}
