// The screen side of the terminal host is two files: term_host.cpp holds the
// terminal itself (its modes, the signals, the hand-over to child programs)
// and term_screen.cpp the video buffer and what the terminal shows of it.
// This is what each offers the other.
#pragma once

#include <cstddef>
#include <string>

// Where the terminal stands.
enum class TermState {
    off, // not entered (or given back): standard streams as the shell left them
    active, // full-screen: program modes, the alternate screen, cells shown
    suspended, // a child program has ended: program modes, but the shell's screen
               // stays in view until the program changes a cell
    child, // handed to a child program
};

// term_host.cpp
TermState term_state();
int term_open_tty(); // opens /dev/tty once; -1 when the process has no terminal
// Writes all bytes to the terminal; false when it is gone (hang-up).
bool term_write_bytes(const char* bytes, std::size_t len);
// Enters full-screen mode again after a child program.
void term_resume();
// Sets the program's terminal modes again (after the process was stopped
// and continued, when the shell may have changed them).
void term_reapply_modes();

// term_screen.cpp
// Loads the terminal's terminfo entry and looks at the locale, once. False when the terminal type
// is unknown or cannot address the cursor; the reason is then in
// screen_info_error().
bool screen_load_info();
const char* screen_info_error();
bool screen_utf8();
// Sequences that enter and leave full-screen mode; the emergency form also
// switches off the modes the input side sets (mouse reports, keypad), for a
// crash, when the input side cannot be asked.
const std::string& screen_enter_sequence();
const std::string& screen_leave_sequence();
const std::string& screen_emergency_sequence();
// The terminal was just entered: what it shows is unknown.
void screen_attach();
// The screen row the terminal shows on its top row (enc_top_row of its
// size): terminal row r is screen row r + screen_top_row(), for the mouse
// reports as for the cells.
int screen_top_row();
// A bell: it goes out at the end of the next frame, which it opens.
void screen_ring_bell();
// What must go out before the terminal is given back (to the shell, to a
// child program, for a stop): a bell not yet sent, and the terminal's own
// window title taken back from its stack. The title is set again on the
// next frame that leaves the title row out.
std::string screen_give_back();
// Whether the terminal's own titles wait on its stack; async-signal-safe,
// for the crash handler, which then pops them (TERM_SEQ.title_pop).
bool screen_title_on_stack();
// A child program takes the terminal: remember the cells, so that coming
// back can wait for the program's first change.
void screen_snapshot();
// Async-signal-safe notes from the signal handlers: the terminal changed
// size, the process was continued after a stop. These flags have no other
// owner.
void screen_note_resize();
void screen_note_continue();
// Whether a note waits (a wait must not go to sleep over it).
bool screen_signals_pending();
// Takes the notes: the next present asks the size again or sets the modes
// again, and repaints the whole terminal. Returns whether any was there.
bool screen_take_signals();
