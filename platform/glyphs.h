// The glyph table: what the terminal shows for each code page 437 byte.
//
// Every cell and every character the host writes to the terminal passes
// through this table, so that no byte of a file ever reaches the terminal as
// a control character: code 27 shows the PC's arrow glyph, not an escape.
#pragma once

#include <array>
#include <cstdint>

struct Glyph {
    char32_t unicode; // the character a UTF-8 terminal shows
    char acs; // VT100 alternate-character-set letter that draws it, 0 for none
    char ascii; // the closest printable ASCII character
};

extern const std::array<Glyph, 256> glyph_table;

// Writes the UTF-8 form of the glyph for byte b into out (at least 4 bytes)
// and returns its length.
int glyph_utf8(std::uint8_t b, char* out);
