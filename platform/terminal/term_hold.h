// The terminal host's hold on the terminal, shared by the three files that
// keep it: term_host.cpp (the modes, full-screen mode, stopping as a shell's
// job, the console output and the clock), term_signals.cpp (the one place
// that installs signal handlers, and the crash restore) and term_child.cpp
// (the hand-over of the terminal to a child program). Nothing else includes
// it; the rest of the host sees term.h and term_screen.h.
#pragma once

#include "platform/terminal/term_screen.h"

#include <csignal>
#include <cstddef>
#include <termios.h>

struct TermHold {
    int tty = -1;
    bool tty_tried = false;
    bool tty_lost = false; // writes failed for good (the terminal hung up)
    TermState state = TermState::off;
    termios shell_modes{};
    termios prog_modes{};

    // While the screen is ours, what the program writes to standard output
    // or standard error that is the terminal (the exit messages, a
    // sanitizer's report) is kept aside in capture_fd and shown when the
    // terminal is given back, instead of landing on the alternate screen and
    // vanishing with it.
    int capture_fd = -1;
    int saved_out = -1;
    int saved_err = -1;
};
extern TermHold term_hold;

// ---------------------------------------------------------------------------
// term_host.cpp

// Writes all of bytes to fd, waiting out a full non-blocking descriptor;
// false when it fails for good. Async-signal-safe.
bool term_write_fd(int fd, const char* bytes, std::size_t len);
// Copies what was kept aside to fd. Async-signal-safe.
void term_replay_capture(int fd);
void term_capture_end();
// Gives the terminal back from the program's modes: what the screen side
// gives back first (a bell still due, the window title), then, while the
// program's screen is shown, the sequences that leave it.
void term_leave_screen(bool shown);

// ---------------------------------------------------------------------------
// term_signals.cpp

// Set while the program's screen is up, so that a crash gives the terminal
// back; cleared whenever the terminal is handed back in order.
extern volatile std::sig_atomic_t term_crash_armed;

void term_install(int sig, void (*handler)(int), int flags, struct sigaction* previous = nullptr);
// Puts back the action term_install saved in previous.
void term_restore(int sig, const struct sigaction& previous);
// Installs every handler of the program (plat_init).
void term_signals_init();
// In a forked child: every signal the program handles or ignores back to
// its default, from the same tables term_signals_init installs them from.
void term_signals_default();
// Keeps what a crash handler writes to give the terminal back, prepared
// while nothing is wrong.
void term_prepare_crash_restore();
// Whether a stop was noted since the last call (which forgets it).
bool term_take_suspend();
// Stops the process by SIGTSTP's default action, as the shell's job
// control expects; returns once the process is continued.
void term_stop_process();
