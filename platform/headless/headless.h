// The test host: an in-memory screen, scripted keys and mouse events, a
// settable clock, a counter of beeps, and exit as an exception.
//
// Tests drive the program through this interface only; the program itself
// sees nothing but platform.h.
#pragma once

#include "platform/platform.h"

#include <initializer_list>
#include <string>
#include <vector>

// plat_exit throws this; a test catches it to see the exit code.
struct PlatExit {
    int code;
};

// The program waited for a key when the script had none left. Thrown so that
// a test that forgot a key fails instead of hanging.
struct HeadlessKeysExhausted { };

// Puts the host back to its start: blank screen, cursor home, no keys, no
// mouse events, clock at 12:00:00.00, no beeps, no commands run, no handlers.
void headless_reset(int video_mode = PLAT_MODE_COLOR);

// Keys, in the order the program will read them. KEY_CTRL_C stands for a
// Ctrl-C typed at the terminal: it is never read as a key but raises the
// Ctrl-Break request when the program next looks at the input (a key wait,
// plat_key_waiting, or plat_check_break in a long loop).
void headless_push_key(KeyCode key);
void headless_push_keys(std::initializer_list<KeyCode> keys);
// Types the characters of text as the keys of a US keyboard.
void headless_type(const char* text);
std::size_t headless_keys_left();

// Mouse. With a mouse present plat_mouse_reset answers non-zero. Events are
// queued with the keys and take effect when the program reaches them in the
// input order, as if the operator moved or clicked at that moment.
void headless_set_mouse_present(bool present);
void headless_mouse_to(int row, int col); // pointer to a text cell
void headless_mouse_click(int button, int row, int col); // press and release there
void headless_mouse_press(int button, int row, int col); // the button goes down there
void headless_mouse_release(int button, int row, int col); // and up
bool headless_mouse_visible();
bool headless_mouse_reporting(); // what plat_mouse_reporting last heard

// Clock. plat_sleep_ms and waits with a time-out advance it.
void headless_set_time(int hour, int minute, int second = 0, int hundredths = 0);
void headless_advance_ms(long ms);

// What the program did.
int headless_beeps();
std::string headless_stdout(); // characters written with plat_stdout_char
std::vector<std::string> headless_commands(); // command lines run ("" for a shell)
void headless_set_command_result(int status);

// The screen as the program left it.
Cell headless_cell(int row, int col);
std::string headless_row(int row); // the row's 80 characters
std::string headless_text(int row, int col, int len); // characters of part of a row
std::uint8_t headless_attr(int row, int col);
void headless_cursor(int& row, int& col);
bool headless_cursor_visible();
bool headless_cursor_block();
int headless_presents(); // how often the display was brought up to date
// Runs hook at every present from now on (nullptr: none), as a terminal would
// be sent a picture there: a test can look at every picture the program
// shows. headless_reset removes it.
void headless_on_present(void (*hook)());
// plat_frame_due answers true at every every-th call from now on (1, the
// start: always), as a terminal whose frames come that many drawing steps
// apart would.
void headless_set_frame_every(int every);
int headless_last_wait_ms(); // the time-out of the program's last plat_wait_input
