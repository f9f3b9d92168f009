// Internal interface between the two halves of the terminal host: the screen
// side (term_screen.cpp, term_host.cpp: start-up, output, signals, hand-over
// to child programs) and the input side (term_input.cpp and the key decoder:
// keys, mouse, waits).
#pragma once

#include <csignal>

// Enters full-screen mode if it has not been entered yet: opens /dev/tty,
// loads its terminfo entry, sets raw input without echo, enters the
// alternate screen, and tells the input side (term_input_started). Called by
// the first screen output and by the first key wait.
void term_start();
bool term_started();

// The terminal's file descriptor (/dev/tty), for the input side's raw reads;
// -1 before term_start.
int term_fd();

// Writes bytes straight to the terminal (mode switches such as mouse
// reporting), outside the cell output.
void term_write_raw(const char* bytes);

// Called by the screen side: after full-screen mode was entered (the input
// side switches on mouse reporting and keypad mode), before the terminal is
// handed back or to a child (it switches them off), and after it came back.
void term_input_started();
void term_input_stopping();

// The signals that end a wait for input: those that ask for the end, a stop
// or a repaint. The input side unblocks them only while it sleeps.
void term_wake_signals(sigset_t& set);

// Ctrl-Z typed, or SIGTSTP: the process is to stop as a shell's job. Noted
// from anywhere (a signal handler too); acted on by term_act_on_suspend.
void term_note_suspend();
// Forgets a stop noted while the terminal was not the program's (a child
// program had it: the stop was the child's). Called when the input side
// takes the terminal.
void term_forget_suspend();
// Stops the process if a stop was noted: the terminal is given back, the
// process stops, and when it is continued the terminal is taken again and
// repainted as it was. Called where the program waits or polls for input.
void term_act_on_suspend();
