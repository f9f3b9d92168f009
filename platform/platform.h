// The platform layer: everything the text-window library and the application
// need of the machine they run on. The program was designed for a PC with its
// BIOS, DOS and a mouse driver; these operations stand for those services.
//
// Two hosts provide them: platform/terminal (a real terminal, described by
// its terminfo entry) and platform/headless (an in-memory screen with scripted input,
// for tests). The file services are the same for both and live in
// platform/files.cpp. Nothing above this layer includes a host header.
#pragma once

#include "platform/keycodes.h" // KeyCode: BIOS keystroke, scan code high, character low

#include <cstddef>
#include <cstdint>

using Cell = std::uint16_t; // video cell: character low byte, attribute high

// ---------------------------------------------------------------------------
// Host set-up

// Prepares the host; the first screen operation calls it if nobody did. The
// terminal host enters full-screen mode only on first output, so a program
// that prints its usage text and ends never touches the screen.
void plat_init();

// Gives the terminal back (normal screen, modes, cursor). Safe to call twice;
// the exits call it before the process ends.
void plat_shutdown();

// ---------------------------------------------------------------------------
// Screen: the text-mode video buffer and the cursor

constexpr int PLAT_MODE_COLOR = 3; // 80x25 colour text
constexpr int PLAT_MODE_MONO = 7; // 80x25 monochrome text

// The program lays out 25 rows whatever the terminal's size; a terminal host
// with fewer rows maps the buffer onto them (see platform/terminal/encoder.h).
int plat_screen_rows(); // text rows of the video buffer (25)
int plat_screen_cols(); // text columns (80)
int plat_video_mode(); // PLAT_MODE_COLOR or PLAT_MODE_MONO

// The video buffer: rows x cols cells in row order. The library reads and
// writes it directly; after writing it calls plat_screen_changed so that the
// host can bring the display up to date.
Cell* plat_screen_cells();

// Tells the host that cells changed. The host updates the display at most
// about 60 times a second from here; plat_present forces it.
void plat_screen_changed();

// Brings the display up to date now (done before every wait for a key).
void plat_present();

// Whether a change told now would be part of a picture the terminal gets
// soon: no frame is open (the change opens one), or the open frame has
// waited its time and goes out with the next change. False while a frame is
// open and young, when drawing more only changes what that frame will show;
// a loop that writes far faster than a terminal shows can keep its drawing
// for then (lib/screen/winlog.h).
bool plat_frame_due();

// Scrolls the rectangle (inclusive corners) up or down by lines, filling the
// new lines with blanks in attr. lines 0, or more than the height, blanks the
// whole rectangle (as the BIOS scroll service does).
void plat_scroll(int top, int left, int bottom, int right, int lines, bool up, std::uint8_t attr);

// Cursor position (row, col) and shape as scan lines (start, end). A start
// line with bit 4 or 5 set hides the cursor; the host shows a start line of
// 0 to 2 with an end more than two lines below it as a block, and anything
// else as the normal underline.
void plat_set_cursor(int row, int col);
void plat_get_cursor(int& row, int& col);
void plat_set_cursor_shape(int start, int end);
void plat_get_cursor_shape(int& start, int& end);

// Writes one character to standard output the way DOS function 02h does; the
// program uses it for the bell (7), which rings the terminal bell.
void plat_stdout_char(char c);

// ---------------------------------------------------------------------------
// Keyboard

// True when a keystroke is waiting. Never blocks.
bool plat_key_waiting();

// Waits until a keystroke or a mouse event arrives, or timeout_ms passes (a
// negative time-out waits without limit). Returns true when something
// arrived. The display is brought up to date first. A Ctrl-Break request
// also ends the wait.
bool plat_wait_input(int timeout_ms);

// Reads the next keystroke, waiting for it when none is there.
KeyCode plat_read_key();

// Discards every waiting keystroke.
void plat_flush_keys();

// ---------------------------------------------------------------------------
// Mouse: the Microsoft mouse driver's functions, in driver coordinates
// (8 units per text cell).

int plat_mouse_reset(); // fn 0: 0 = no mouse, else non-zero
// Whether the program wants the mouse's reports. A terminal that reports the
// mouse keeps its pointer from its own uses (selecting text to copy), so the
// terminal host asks for reports only while the program wants them; the key
// reader says so before every wait. Starts true.
void plat_mouse_reporting(bool wanted);
void plat_mouse_show(); // fn 1
void plat_mouse_hide(); // fn 2
void plat_mouse_status(int& buttons, int& x, int& y); // fn 3: bit 0 left, bit 1 right
void plat_mouse_move(int x, int y); // fn 4
// fn 5 (presses) and fn 6 (releases) for button 0 (left) or 1 (right): the
// button state, the count since the last call (reset by the call), and the
// place of the last press or release.
void plat_mouse_presses(int button, int& state, int& count, int& x, int& y);
void plat_mouse_releases(int button, int& state, int& count, int& x, int& y);
void plat_mouse_text_cursor(int kind, int screen_mask, int cursor_mask); // fn 10
// fn 11: how far the pointer moved since the last call, in driver units
// (the counters start again). A terminal's pointer goes where the operator
// puts it, so the key reader counts movement with this, not by places.
void plat_mouse_motion(int& dx, int& dy);

// ---------------------------------------------------------------------------
// Speaker and clock

// A tone: the terminal bell. It returns at once: the terminal host sends the
// bell at the end of the next frame (which the call opens), so it sounds with
// the picture it belongs to, and bells rung before that frame ring once.
void plat_beep();
std::uint32_t plat_ticks(); // 18.2 Hz ticks since midnight
void plat_sleep_ms(int ms); // waits without using the processor
struct PlatTime {
    int hour, minute, second, hundredths;
};
PlatTime plat_time_of_day(); // local time

// ---------------------------------------------------------------------------
// Process

// Ends the process with the exit code after giving the terminal back. The
// headless host throws PlatExit instead, so tests can catch it.
[[noreturn]] void plat_exit(int code);

// The Ctrl-Break handler: Ctrl-C and the signals INT, TERM, HUP, QUIT, USR1,
// USR2 and ALRM raise a request, and the host runs the handler from the next
// key wait or from plat_check_break (which long loops call), never from a
// signal handler. plat_check_break first reads, without waiting, what the
// keyboard has sent meanwhile: a typed Ctrl-C raises the request there and
// then, other keys wait in the buffer (plat_key_waiting answers true). It
// also gives the host its chance to bring the display up to date during a
// long loop, within the rate limit of plat_screen_changed.
using PlatHandler = void (*)();
void plat_set_break_handler(PlatHandler handler);
void plat_check_break();
bool plat_break_pending();

// The critical-error hook (DOS interrupt 24h). A disk or device operation
// that fails calls it with the DOS critical-error code (0 to 12), whether the
// failing unit is a character device, and the drive number (0 for A). The
// handler answers PLAT_RETRY to repeat the operation; any other answer makes
// the operation fail.
constexpr int PLAT_RETRY = 1;
constexpr int PLAT_FAIL = 3;
using PlatCriticalHandler = int (*)(int code, bool device, int drive);
void plat_set_critical_handler(PlatCriticalHandler handler);
// Runs the hook for a failure (with no hook installed the answer is fail).
int plat_critical_error(int code, bool device, int drive);

// Runs one command line through the command interpreter and waits for it;
// returns its exit status, or -1 when it could not be started. The terminal
// is handed to the child for the time it runs.
int plat_run_command(const char* command_line);

// Starts an interactive command interpreter and waits until it ends.
int plat_run_shell();

// ---------------------------------------------------------------------------
// Files: DOS file services. Names are bare DOS names looked up in the
// current directory (see platform/files.h for the whole interface).
#include "platform/files.h"
