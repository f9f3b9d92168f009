// The elements of an input mask (the mask language is form.h's) and the test
// of a character or a whole text against them. They need no window: the
// forms type under them, and a front end without a screen checks a value
// given on its command line by the same rules.
#pragma once

#include <cstddef>

enum class MaskElemKind { klass, choice, exclude, literal, point, space };

// One element of a mask: [start, end) in the mask string, delimiters
// included; the listed characters of a group or the text of a quote lie in
// [start + 1, end - 1).
struct MaskElem {
    MaskElemKind kind;
    std::size_t start;
    std::size_t end;
};

// Reads the element at off. False at the end of the mask and for an element
// that is invalid (an unknown character, or a quote or group left open,
// which sets invalid); the scan stops at the terminator, so it never reads
// past the mask.
bool mask_next_elem(const char* mask, std::size_t off, MaskElem& e, bool& invalid);

// Whether the input element takes c, as the mask defines it (literal text,
// the point and spaces take nothing).
bool mask_elem_accepts(const char* mask, const MaskElem& e, char c);

// Whether every character of text stands where the mask takes it: the
// text's characters go to the mask's input positions in order, and a
// shorter text is taken as filled with blanks to the mask's length, as a
// form's field holds it. False for a text longer than the mask's positions
// or an invalid mask. A blank text is not passed here by itself: a field
// that may be blank says so on its own.
bool mask_text_fits(const char* mask, const char* text);
