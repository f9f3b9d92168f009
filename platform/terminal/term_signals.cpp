// The signals: the one place that installs their handlers. The ending
// signals raise the Ctrl-Break request, a resize and a continue leave notes
// for the screen side, a stop is noted for the key wait to act on, and every
// signal that would kill the program gives the terminal back first, with
// async-signal-safe calls only.
#include "platform/process.h"
#include "platform/terminal/term.h"
#include "platform/terminal/term_hold.h"
#include "platform/terminal/term_screen.h"
#include "platform/terminal/termseq.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unistd.h>

volatile std::sig_atomic_t term_crash_armed = 0;

namespace {

// What a crash signal's handler writes, prepared while nothing is wrong.
std::array<char, 512> crash_seq{};
std::size_t crash_len = 0;

// The signals whose default action ends the process and that the program
// has no other use for: a fault, an abort, and every signal that only kills
// (a CPU limit, the profiling timers, the real-time signals, ...). Each gives
// the terminal back before it takes effect. Filled once by plat_init.
std::array<int, 64> crash_signals{};
std::size_t crash_signal_count = 0;
std::array<struct sigaction, 64> previous_crash_actions{};

void list_crash_signals()
{
    for (int sig :
        {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO})
        crash_signals[crash_signal_count++] = sig;
#ifdef SIGPWR
    crash_signals[crash_signal_count++] = SIGPWR;
#endif
#ifdef SIGSTKFLT
    crash_signals[crash_signal_count++] = SIGSTKFLT;
#endif
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX && crash_signal_count < crash_signals.size(); ++sig)
        crash_signals[crash_signal_count++] = sig;
#endif
}

void crash_handler(int sig, siginfo_t* info, void*)
{
    const TermHold& h = term_hold;
    if (term_crash_armed) {
        term_crash_armed = 0;
        if (h.tty >= 0) {
            if (screen_title_on_stack())
                term_write_fd(h.tty, TERM_SEQ.title_pop, std::strlen(TERM_SEQ.title_pop));
            term_write_fd(h.tty, crash_seq.data(), crash_len);
            tcsetattr(h.tty, TCSANOW, &h.shell_modes);
        }
        if (h.saved_out >= 0)
            dup2(h.saved_out, STDOUT_FILENO);
        if (h.saved_err >= 0)
            dup2(h.saved_err, STDERR_FILENO);
        term_replay_capture(h.saved_out >= 0 ? h.saved_out : h.saved_err);
    }
    // Whatever handled the signal before (the default action, a sanitizer)
    // takes it: a fault happens again when this handler returns, a signal
    // sent (by kill, or abort) is sent again, as returning would let the
    // program go on with the terminal given back.
    for (std::size_t i = 0; i < crash_signal_count; ++i)
        if (crash_signals[i] == sig)
            sigaction(sig, &previous_crash_actions[i], nullptr);
    if (info == nullptr || info->si_code <= 0)
        raise(sig);
    raise(sig);
}

// The signals that ask for the end: each raises the Ctrl-Break request, so
// the program ends in order (the user file closed, the terminal given back)
// from its next key wait or long-loop check, never inside a handler.
constexpr std::array<int, 7> kEndSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};
// The others the program handles or ignores.
constexpr std::array<int, 6> kOtherSignals = {SIGWINCH, SIGCONT, SIGTSTP, SIGPIPE, SIGXFSZ, SIGTTOU};

volatile std::sig_atomic_t suspend_noted = 0;

void break_signal(int) { plat_raise_break(); }
void winch_signal(int) { screen_note_resize(); }
void cont_signal(int) { screen_note_continue(); }
void suspend_signal(int) { suspend_noted = 1; }

} // namespace

void term_install(int sig, void (*handler)(int), int flags, struct sigaction* previous)
{
    struct sigaction sa { };
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, previous);
}

void term_restore(int sig, const struct sigaction& previous) { sigaction(sig, &previous, nullptr); }

void term_signals_init()
{
    // SA_RESTART keeps file operations from failing with EINTR; the key
    // wait's poll still wakes on the signal.
    for (int sig : kEndSignals)
        term_install(sig, break_signal, SA_RESTART);
    term_install(SIGWINCH, winch_signal, SA_RESTART);
    term_install(SIGCONT, cont_signal, SA_RESTART);
    term_install(SIGTSTP, suspend_signal, SA_RESTART);
    // A spooler or a terminal that goes away makes the write fail, which the
    // file services report, instead of ending the program.
    term_install(SIGPIPE, SIG_IGN, 0);
    // A write past a file-size limit fails with EFBIG, which the file
    // services report as a full disk, instead of killing the program in the
    // middle of a record with the terminal left as it was.
    term_install(SIGXFSZ, SIG_IGN, 0);
    list_crash_signals();
    for (std::size_t i = 0; i < crash_signal_count; ++i) {
        struct sigaction sa { };
        sa.sa_sigaction = crash_handler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_SIGINFO | SA_RESETHAND;
        sigaction(crash_signals[i], &sa, &previous_crash_actions[i]);
    }
}

void term_signals_default()
{
    for (int sig : kEndSignals)
        term_install(sig, SIG_DFL, 0);
    for (int sig : kOtherSignals)
        term_install(sig, SIG_DFL, 0);
    for (std::size_t i = 0; i < crash_signal_count; ++i)
        term_install(crash_signals[i], SIG_DFL, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

void term_prepare_crash_restore()
{
    const std::string& seq = screen_emergency_sequence();
    crash_len = std::min(seq.size(), crash_seq.size());
    std::memcpy(crash_seq.data(), seq.data(), crash_len);
}

void term_wake_signals(sigset_t& set)
{
    sigemptyset(&set);
    for (int sig : kEndSignals)
        sigaddset(&set, sig);
    for (int sig : {SIGWINCH, SIGCONT, SIGTSTP})
        sigaddset(&set, sig);
}

void term_note_suspend() { suspend_noted = 1; }

void term_forget_suspend() { suspend_noted = 0; }

bool term_take_suspend()
{
    if (!suspend_noted)
        return false;
    suspend_noted = 0;
    return true;
}

void term_stop_process()
{
    struct sigaction handler { };
    term_install(SIGTSTP, SIG_DFL, 0, &handler);
    sigset_t tstp{}, old{};
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, &old);
    raise(SIGTSTP);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    sigaction(SIGTSTP, &handler, nullptr);
}
