// Internal interface between the two halves of the terminal host: the screen
// side (term_screen.cpp, term_host.cpp: start-up, output, signals, hand-over
// to child programs) and the input side (term_input.cpp and the key decoder:
// keys, mouse, waits).
#pragma once

// Enters full-screen mode if it has not been entered yet: opens /dev/tty,
// sets up ncursesw on it (raw input, no echo, alternate screen, terminfo
// loaded), and tells the input side (term_input_started). Called by the first
// screen output and by the first key wait.
void term_start();
bool term_started();

// The terminal's file descriptor (/dev/tty), for the input side's raw reads;
// -1 before term_start.
int term_fd();

// Writes bytes straight to the terminal (mode switches such as mouse
// reporting), outside the cell output.
void term_write_raw(const char* bytes);

// Where the software mouse pointer stands: drawn as an inverted cell at the
// next output while visible.
void term_set_pointer(int row, int col, bool visible);

// Called by the screen side: after full-screen mode was entered (the input
// side switches on mouse reporting and keypad mode), before the terminal is
// handed back or to a child (it switches them off), and after it came back.
void term_input_started();
void term_input_stopping();

// Called by the input side when the terminal reported a new size; the
// screen side repaints from the buffer.
void term_resized();
