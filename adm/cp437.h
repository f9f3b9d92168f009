// Texts between the user file's code page 437 and the UTF-8 of a terminal,
// a script or a spreadsheet. Out, every byte is its glyph (platform/glyphs.h,
// the character the editor shows for it); in, every character must have a
// code page 437 form, and one without is refused by name.
#pragma once

#include "adm/shown.h"

#include <cstddef>
#include <string>
#include <string_view>

// The UTF-8 of a code page 437 text.
std::string cp437_to_utf8(std::string_view text);
void cp437_append_utf8(std::string& out, std::string_view text);
// The same into memory the caller has made room in (8 bytes a character),
// each double quote written twice when quotes is set (a CSV field's
// inside); the end of what was written.
char* cp437_put_utf8(char* out, std::string_view text, bool quotes);

// The code page 437 text of a UTF-8 one into out; false, with why saying
// which character has no code page 437 form (or that the bytes are no
// UTF-8), when it cannot be converted.
bool cp437_from_utf8(std::string_view text, std::string& out, std::string& why);

// A code page 437 text from the user file as a message shows it: each byte
// as its glyph (the character the editor shows), cut after limit bytes with
// "…" (adm/shown.h).
std::string cp437_shown(std::string_view text, std::size_t limit = ADM_SHOWN_CHARACTERS);
