// The terminal's key strings, read from its terminfo entry into a key
// decoder: the keys terminfo names, their modified forms (kUP5), the
// function keys as the entry numbers them, the Backspace byte, and whether
// the terminal reports the mouse.
#pragma once

#include "platform/terminal/keydecode.h"

// Loads the key strings of terminfo entry term_name, set up privately so
// that the live terminal's entry is not disturbed; for tests and for the
// time before the terminal is started. Returns false when the entry is
// unknown, leaving the decoder as kd_init makes it (with the mouse judged by
// the name).
bool kd_setup(KeyDecoder& d, const char* term_name);

// The same from the entry loaded for the live terminal; term_name (the
// terminal type) only helps decide about the mouse.
void kd_setup_current(KeyDecoder& d, const char* term_name);
