/*
 * Turns the parts of a user record that the listed fields don't carry into text columns and back:
 * the top bit of the attribute byte, the reserved bytes, and the raw bytes of the texts where
 * their glyphs alone would lose something. adm_image_text writes a column and adm_image_set reads
 * one into a record, refusing bad text with a reason in why. For TextBytes both build the same
 * clean form of the texts, so the record's text fields must hold their listed values before that
 * column is set. The name functions number these columns on from REC_FIELDS.
 */
#include "adm/image.h"

#include "adm/adm.h"
#include "adm/cp437.h"
#include "lib/input/txt.h"

#include <array>
#include <cstring>

namespace {

// Indexed by column minus REC_FIELDS, so the order must be that of the ADM_COL_ constants.
constexpr const char* kNames[] = {"Attr7", "Reserved", "TextBytes"};
constexpr std::uint8_t kAttr7 = 0x80;
constexpr std::size_t kTextBytes = UR_ATTR; // the texts fill bytes 0 to 118

void put_hex(std::string& out, const std::uint8_t* bytes, std::size_t count)
{
    static constexpr char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Takes exactly two digits a byte, in either case: "3f" gives 3 << 4 | 15, or 63.
bool read_hex(std::string_view text, std::uint8_t* bytes, std::size_t count)
{
    if (text.size() != 2 * count)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const int hi = hex_digit(text[2 * i]);
        const int lo = hex_digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return true;
}

// Each byte as it comes back from its glyph: two bytes share a blank glyph
// (0 and 255 show as 32 does), so a text holding them is not given back by
// its listed text alone.
const std::array<std::uint8_t, 256>& glyph_round_trip()
{
    // Built once, at the first call. A byte whose glyph doesn't read back as exactly one byte
    // stands for itself.
    static const std::array<std::uint8_t, 256> back = [] {
        std::array<std::uint8_t, 256> t{};
        for (unsigned b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            std::string out;
            std::string why;
            t[b] = cp437_from_utf8(cp437_to_utf8(std::string_view(&c, 1)), out, why) && out.size() == 1
                ? static_cast<std::uint8_t>(out[0])
                : static_cast<std::uint8_t>(b);
        }
        return t;
    }();
    return back;
}

// The texts' bytes as the listed texts alone give them back: each length
// byte as its text's length, each character as its glyph reads back, zeros
// after.
void clean_texts(const UserRecord& rec, std::uint8_t* out)
{
    const auto& back = glyph_round_trip();
    // Zeros first, so that bytes left over after a text's end count as a difference: length 2,
    // "AB" and a stray "C" becomes 2, "AB", 0.
    std::memset(out, 0, kTextBytes);
    for (int f = 0; f < REC_TEXT_FIELDS; ++f) {
        std::size_t length = 0;
        const char* text = rec_stored_text(rec, f, &length);
        std::uint8_t* at = out + rec_text_layout[static_cast<std::size_t>(f)].offset;
        at[0] = static_cast<std::uint8_t>(length);
        for (std::size_t i = 0; i < length; ++i)
            at[1 + i] = back[static_cast<unsigned char>(text[i])];
    }
}

} // namespace

const char* adm_column_name(int column)
{
    if (adm_is_image_column(column))
        return kNames[column - REC_FIELDS];
    return FieldLabels[static_cast<std::size_t>(column)];
}

std::string adm_image_text(const UserRecord& rec, int column)
{
    std::string out;
    switch (column) {
    case ADM_COL_ATTR7:
        out = (rec.attr() & kAttr7) != 0 ? "1" : "0";
        break;
    case ADM_COL_RESERVED:
        put_hex(out, rec.bytes + UR_RESERVED, UR_RESERVED_SIZE);
        break;
    case ADM_COL_TEXT_BYTES: {
        std::uint8_t clean[kTextBytes];
        clean_texts(rec, clean);
        // Stays empty when the listed texts give back every byte. One 255 in a text, or a leftover
        // byte after its end, brings out all 119 bytes as 238 digits.
        if (std::memcmp(clean, rec.bytes, kTextBytes) != 0)
            put_hex(out, rec.bytes, kTextBytes);
        break;
    }
    default:
        break;
    }
    return out;
}

bool adm_image_set(UserRecord& rec, int column, std::string_view text, std::string& why)
{
    switch (column) {
    case ADM_COL_ATTR7:
        if (text != "0" && text != "1" && !text.empty()) {
            why = "Attr7 '" + std::string(text) + "': give 0 or 1";
            return false;
        }
        // Changes the top bit alone: 0x85 with "0" becomes 0x05. Empty text clears it as "0" does.
        rec.attr() = static_cast<std::uint8_t>((rec.attr() & ~kAttr7) | (text == "1" ? kAttr7 : 0));
        return true;
    case ADM_COL_RESERVED:
        if (text.empty()) {
            std::memset(rec.bytes + UR_RESERVED, 0, UR_RESERVED_SIZE);
            return true;
        }
        if (!read_hex(text, rec.bytes + UR_RESERVED, UR_RESERVED_SIZE)) {
            why = "Reserved '" + std::string(text) + "': give 16 hex digits";
            return false;
        }
        return true;
    case ADM_COL_TEXT_BYTES: {
        // Empty is what adm_image_text gives for texts that need no raw bytes, so the record stays
        // as its text fields made it.
        if (text.empty())
            return true;
        // Read into a copy, so that a bad digit or a text that disagrees leaves rec untouched.
        UserRecord given = rec;
        if (!read_hex(text, given.bytes, kTextBytes)) {
            why = "TextBytes: give 238 hex digits";
            return false;
        }
        // Each text as listed, against the one the bytes hold as it would be
        // listed.
        std::uint8_t listed[kTextBytes];
        clean_texts(given, listed);
        for (int f = 0; f < REC_TEXT_FIELDS; ++f) {
            const std::size_t at = rec_text_layout[static_cast<std::size_t>(f)].offset;
            const std::uint8_t* now = rec.bytes + at;
            // The length is compared first, which keeps memcmp within the listed text. Bytes after
            // the text's end are not compared, as they are part of what this column restores.
            if (now[0] != listed[at] || std::memcmp(now + 1, listed + at + 1, now[0]) != 0) {
                why = std::string("TextBytes does not agree with ")
                    + FieldLabels[static_cast<std::size_t>(f)];
                return false;
            }
        }
        std::memcpy(rec.bytes, given.bytes, kTextBytes);
        return true;
    }
    default:
        why = "no such column";
        return false;
    }
}

int adm_column_by_name(std::string_view name)
{
    const int field = adm_field_by_name(name);
    if (field >= 0)
        return field;
    // The record's own fields were tried first, so they win over an image column of the same name.
    // Case doesn't matter here: "attr7" finds Attr7.
    for (int c = REC_FIELDS; c < ADM_COLUMNS; ++c) {
        const std::string_view label = kNames[c - REC_FIELDS];
        bool same = label.size() == name.size();
        for (std::size_t i = 0; same && i < name.size(); ++i)
            same = txt_upper(name[i]) == txt_upper(label[i]);
        if (same)
            return c;
    }
    return -1;
}

int adm_column_or_usage(std::string_view name)
{
    const int column = adm_column_by_name(name);
    if (column < 0)
        adm_usage("unknown field '" + std::string(name) + "'");
    return column;
}
