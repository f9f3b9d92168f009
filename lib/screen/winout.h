// Window output: teletype-style text into the active window. Characters go at
// the window's cursor in its text attribute; the cursor advances, wraps at the
// right edge of the inside and scrolls the inside at the bottom. In win_puts
// and win_printf an Esc (27) starts an escape sequence: a code letter and, for
// some codes, argument bytes taken as they are:
//
//   Esc +      working attribute + 1        Esc -      working attribute - 1
//   Esc A a    text attribute a             Esc B b    background (b AND 70h)
//   Esc F f    foreground (f AND 07h)       Esc I      intensity inverted
//   Esc L      blink inverted               Esc X      reversed colours
//   Esc C c    to window column c           Esc R r    to window row r
//   Esc D ch n ch written n times           Esc E L/S/W  clear line / rest / window
//
// Any other byte after Esc is written as a character. An escape sequence that
// the text ends in the middle of ends the output there.
//
// A text the program did not write itself (a name or any other text from a
// record, a value the operator typed) goes out through win_puts_literal,
// never as win_puts text or a win_printf argument: there a stored Esc E W
// would clear the window, Esc R and Esc C would put a line of the name's
// own anywhere in the dialog, and a line feed or a backspace would break
// the dialog's lines. The cell holding such a byte shows its glyph, as
// every cell does.
//
// Every operation sets lib_status (codes in window.h) and, with no window
// open, does nothing but set status 4.
#pragma once

#include "lib/screen/video.h"

#include <cstdint>

extern std::uint8_t win_tab_width; // tab stop distance, 8

// Whether Esc may abort: win_ask_char, the menus, forms and pick lists ignore
// Esc while it is 0. Starts 1.
extern std::uint8_t lib_esc_enabled;

// Both at their start values: for tests.
void win_output_reset();

// Attribute of later output (mapped for monochrome screens).
int win_set_attr(Attr a);

// Teletype output at the window cursor.
int win_putc(std::uint8_t ch); // no escape sequences: Esc is written as a character
int win_puts(const char* text);
// Every byte of text a cell, Esc and the control characters too (7, 8, 9,
// 10, 13 and the rest): written at the cursor in the text attribute, the
// cursor advancing, wrapping and scrolling as for any ordinary character.
int win_puts_literal(const char* text);
// Formats into a 256-byte buffer (a longer result is cut to 255 characters)
// and writes it with win_puts.
int win_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int win_repeat(std::uint8_t ch, int count);

// Writing at a window position; the window cursor and text attribute stay.
int win_put_cell(int row, int col, Attr a, std::uint8_t ch); // 5 for a bad position
int win_puts_at(int row, int col, Attr a, const char* text); // 8 when cut at the edge

// Clearing and scrolling; the cursor stays where it is.
int win_clear_eol();
int win_clear_eow();
int win_scroll(int lines, int up); // up not 0: up; 0 lines blanks the inside

// Input with echo, keys from kb_read_key.
// The typed character in upper case when it is one of allowed (compared in
// upper case), or the default for Enter; 0 with status 1 on Esc.
char win_ask_char(const char* allowed, char default_char);
// Reads at most max_len printable characters into buffer (max_len + 1 bytes):
// 0 when ended with Enter, 1 when cancelled with Esc (the buffer is emptied).
int win_gets(char* buffer, int max_len);
