// Small in-place operations on NUL-terminated 8-bit strings. None of them
// allocates; each works inside the string it is given.
//
// White space is space, tab, line feed, vertical tab, form feed and carriage
// return; characters 128 to 255 are never white space.
#pragma once

#include <cstddef>

int txt_is_blank(const char* s);
int txt_replace_char(char* s, char old_char, char new_char);
// The first place in text where pattern matches ignoring the case of its
// letters, the accented ones by code page 437's pairs (txt_letter_upper);
// nullptr when there is none. An empty pattern matches at the
// start of a non-empty text; nothing is found in an empty text.
const char* txt_find_nocase(const char* pattern, const char* text);
// The same in the first text_len characters at text, which need not be
// terminated, for a pattern of pattern_len characters: what the filters and
// Search use on a record's stored text, without copying it to terminate it.
const char* txt_find_nocase_in(
    const char* pattern, std::size_t pattern_len, const char* text, std::size_t text_len);
char* txt_left_justify(char* s);
char* txt_trim_left(char* s);
char* txt_right_justify(char* s);
char* txt_trim_right(char* s);
// Cuts s to n characters or fills it with spaces to n; s must hold n + 1.
char* txt_pad(char* s, int n);
// Deletes count characters at place, filling with spaces at the end; the
// length stays. Nothing happens when the string is empty at place.
char* txt_delete_chars(char* place, int count);
// Inserts count spaces at place; the last characters fall off the end and
// the length stays. Nothing happens when the string is empty at place.
char* txt_insert_spaces(char* place, int count);
// The character as it is typed at place in a mixed-case field that starts at
// field: upper case at a word start, lower case elsewhere (txt_letter_upper
// and txt_letter_lower).
char txt_mixed_case(const char* field, const char* place, char c);
// 1 when c belongs to the class of the mask character, 0 when it does not,
// -1 when the mask character is not a class character. The letter classes
// take every txt_is_letter letter, and "*" (the printable characters 32 to
// 126) the accented letters as well.
int txt_mask_accepts(char c, char mask_char);

// The white-space test used by all of the above.
// Inline: the comparisons trim every text a filter looks at.
inline bool txt_is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// Whether a typed character can reach a form's field at all: no control
// character, and of the upper half only the accented letters.
bool txt_typeable(char c);

// Upper and lower case of the letters a to z only: for DOS names, hot-key
// letters and markers, where a byte above 127 is no letter of the text.
char txt_upper(char c);
char txt_lower(char c);

// Letters of a text typed or stored: A to Z, a to z and the accented letters
// of code page 437 (0x80 to 0xA5, less its currency signs 0x9B to 0x9E),
// which the user files of European boards hold in their names.
bool txt_is_letter(char c);
// The case of any such letter, with code page 437's own pairs for the
// accented ones (0x82 and 0x90, e and E with an acute accent); a letter that
// has no pair there stays as it is.
char txt_letter_upper(char c);
char txt_letter_lower(char c);
