// The BIOS keystroke codes (keyboard service, interrupt 16h) as names: the
// scan code in the high byte, the character in the low byte. One source for
// the keyboard layer, the hosts' key decoding and their tests.
#pragma once

#include <cstdint>

using KeyCode = std::uint16_t;

// The main keys.
constexpr KeyCode KEY_ESC = 0x011B;
constexpr KeyCode KEY_ENTER = 0x1C0D;
constexpr KeyCode KEY_BACKSPACE = 0x0E08;
constexpr KeyCode KEY_TAB = 0x0F09;
constexpr KeyCode KEY_SPACE = 0x3920;
constexpr KeyCode KEY_PERIOD = 0x342E;
constexpr KeyCode KEY_COMMA = 0x332C;

// The grey keys.
constexpr KeyCode KEY_HOME = 0x4700;
constexpr KeyCode KEY_UP = 0x4800;
constexpr KeyCode KEY_PGUP = 0x4900;
constexpr KeyCode KEY_LEFT = 0x4B00;
constexpr KeyCode KEY_RIGHT = 0x4D00;
constexpr KeyCode KEY_END = 0x4F00;
constexpr KeyCode KEY_DOWN = 0x5000;
constexpr KeyCode KEY_PGDN = 0x5100;
constexpr KeyCode KEY_INS = 0x5200;
constexpr KeyCode KEY_DEL = 0x5300;

// The function keys.
constexpr KeyCode KEY_F1 = 0x3B00;
constexpr KeyCode KEY_F2 = 0x3C00;
constexpr KeyCode KEY_F3 = 0x3D00;
constexpr KeyCode KEY_F4 = 0x3E00;
constexpr KeyCode KEY_F5 = 0x3F00;
constexpr KeyCode KEY_F6 = 0x4000;
constexpr KeyCode KEY_F7 = 0x4100;
constexpr KeyCode KEY_F8 = 0x4200;
constexpr KeyCode KEY_F9 = 0x4300;
constexpr KeyCode KEY_F10 = 0x4400;
constexpr KeyCode KEY_F11 = 0x8500;
constexpr KeyCode KEY_F12 = 0x8600;

// With Shift: the grey keys stay as they are.
constexpr KeyCode KEY_SHIFT_TAB = 0x0F00;
constexpr KeyCode KEY_SHIFT_F1 = 0x5400;
constexpr KeyCode KEY_SHIFT_F2 = 0x5500;
constexpr KeyCode KEY_SHIFT_F3 = 0x5600;
constexpr KeyCode KEY_SHIFT_F4 = 0x5700;
constexpr KeyCode KEY_SHIFT_F5 = 0x5800;
constexpr KeyCode KEY_SHIFT_F6 = 0x5900;
constexpr KeyCode KEY_SHIFT_F7 = 0x5A00;
constexpr KeyCode KEY_SHIFT_F8 = 0x5B00;
constexpr KeyCode KEY_SHIFT_F9 = 0x5C00;
constexpr KeyCode KEY_SHIFT_F10 = 0x5D00;
constexpr KeyCode KEY_SHIFT_F11 = 0x8700;
constexpr KeyCode KEY_SHIFT_F12 = 0x8800;

// With Ctrl.
constexpr KeyCode KEY_CTRL_2 = 0x0300; // Ctrl-@, Ctrl-Space
constexpr KeyCode KEY_CTRL_C = 0x2E03; // a terminal never delivers it: it is the Ctrl-Break key
constexpr KeyCode KEY_CTRL_ENTER = 0x1C0A;
constexpr KeyCode KEY_CTRL_BACKSPACE = 0x0E7F;
constexpr KeyCode KEY_CTRL_TAB = 0x9400;
constexpr KeyCode KEY_CTRL_R = 0x1312;
constexpr KeyCode KEY_CTRL_T = 0x1414;
constexpr KeyCode KEY_CTRL_U = 0x1615;
constexpr KeyCode KEY_CTRL_Y = 0x1519;
constexpr KeyCode KEY_CTRL_UP = 0x8D00;
constexpr KeyCode KEY_CTRL_DOWN = 0x9100;
constexpr KeyCode KEY_CTRL_LEFT = 0x7300;
constexpr KeyCode KEY_CTRL_RIGHT = 0x7400;
constexpr KeyCode KEY_CTRL_HOME = 0x7700;
constexpr KeyCode KEY_CTRL_END = 0x7500;
constexpr KeyCode KEY_CTRL_PGUP = 0x8400;
constexpr KeyCode KEY_CTRL_PGDN = 0x7600;
constexpr KeyCode KEY_CTRL_INS = 0x9200;
constexpr KeyCode KEY_CTRL_DEL = 0x9300;
constexpr KeyCode KEY_CTRL_F1 = 0x5E00;
constexpr KeyCode KEY_CTRL_F2 = 0x5F00;
constexpr KeyCode KEY_CTRL_F3 = 0x6000;
constexpr KeyCode KEY_CTRL_F4 = 0x6100;
constexpr KeyCode KEY_CTRL_F5 = 0x6200;
constexpr KeyCode KEY_CTRL_F6 = 0x6300;
constexpr KeyCode KEY_CTRL_F7 = 0x6400;
constexpr KeyCode KEY_CTRL_F8 = 0x6500;
constexpr KeyCode KEY_CTRL_F9 = 0x6600;
constexpr KeyCode KEY_CTRL_F10 = 0x6700;
constexpr KeyCode KEY_CTRL_F11 = 0x8900;
constexpr KeyCode KEY_CTRL_F12 = 0x8A00;

// With Alt: letters and the top row give their scan code alone.
constexpr KeyCode KEY_ALT_X = 0x2D00;
constexpr KeyCode KEY_ALT_1 = 0x7800; // Alt-2 to Alt-= follow in order
constexpr KeyCode KEY_ALT_ESC = 0x0100;
constexpr KeyCode KEY_ALT_ENTER = 0x1C00;
constexpr KeyCode KEY_ALT_BACKSPACE = 0x0E00;
constexpr KeyCode KEY_ALT_TAB = 0xA500;
constexpr KeyCode KEY_ALT_UP = 0x9800;
constexpr KeyCode KEY_ALT_DOWN = 0xA000;
constexpr KeyCode KEY_ALT_LEFT = 0x9B00;
constexpr KeyCode KEY_ALT_RIGHT = 0x9D00;
constexpr KeyCode KEY_ALT_HOME = 0x9700;
constexpr KeyCode KEY_ALT_END = 0x9F00;
constexpr KeyCode KEY_ALT_PGUP = 0x9900;
constexpr KeyCode KEY_ALT_PGDN = 0xA100;
constexpr KeyCode KEY_ALT_INS = 0xA200;
constexpr KeyCode KEY_ALT_DEL = 0xA300;
constexpr KeyCode KEY_ALT_F1 = 0x6800;
constexpr KeyCode KEY_ALT_F2 = 0x6900;
constexpr KeyCode KEY_ALT_F3 = 0x6A00;
constexpr KeyCode KEY_ALT_F4 = 0x6B00;
constexpr KeyCode KEY_ALT_F5 = 0x6C00;
constexpr KeyCode KEY_ALT_F6 = 0x6D00;
constexpr KeyCode KEY_ALT_F7 = 0x6E00;
constexpr KeyCode KEY_ALT_F8 = 0x6F00;
constexpr KeyCode KEY_ALT_F9 = 0x7000;
constexpr KeyCode KEY_ALT_F10 = 0x7100;
constexpr KeyCode KEY_ALT_F11 = 0x8B00;
constexpr KeyCode KEY_ALT_F12 = 0x8C00;

// The numeric keypad: the same character whatever is held.
constexpr KeyCode KEY_PAD_PERIOD = 0x532E;
constexpr KeyCode KEY_PAD_0 = 0x5230;
constexpr KeyCode KEY_PAD_1 = 0x4F31;
constexpr KeyCode KEY_PAD_2 = 0x5032;
constexpr KeyCode KEY_PAD_3 = 0x5133;
constexpr KeyCode KEY_PAD_4 = 0x4B34;
constexpr KeyCode KEY_PAD_5 = 0x4C35;
constexpr KeyCode KEY_PAD_6 = 0x4D36;
constexpr KeyCode KEY_PAD_7 = 0x4737;
constexpr KeyCode KEY_PAD_8 = 0x4838;
constexpr KeyCode KEY_PAD_9 = 0x4939;
constexpr KeyCode KEY_PAD_STAR = 0x372A;
constexpr KeyCode KEY_PAD_MINUS = 0x4A2D;
constexpr KeyCode KEY_PAD_PLUS = 0x4E2B;
constexpr KeyCode KEY_PAD_SLASH = 0x352F;
