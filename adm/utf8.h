// The one reader of UTF-8 in zoltadm: the code page conversion and the
// messages' escapes both decode by it.
#pragma once

#include <cstddef>
#include <string_view>

// One UTF-8 character from text at i, i moved past it; false (i where it
// was) for bytes that are no UTF-8: a stray continuation byte, a sequence
// cut short or longer than it needs, a surrogate, past U+10FFFF.
bool utf8_decode(std::string_view text, std::size_t& i, char32_t& c);
