// The BIOS keystroke codes of the US keyboard, shared by the hosts: the code
// a character typed on the keyboard gives, scan code included.
#pragma once

#include "platform/keycodes.h"

// The KeyCode of the key that types character c (0 to 127) on a US keyboard:
// letters, digits and punctuation with their scan codes, the control
// characters as Ctrl and a letter, CR as Enter, LF as Ctrl-Enter (what Ctrl-J
// and a terminal's Ctrl-Enter send), ESC as Esc, BS as Backspace and DEL as
// Ctrl-Backspace. Characters from 128 up give their code with scan code 0, as
// the BIOS gives characters typed with Alt and the keypad.
KeyCode plat_key_for_char(unsigned char c);
