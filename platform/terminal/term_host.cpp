// The terminal host's hold on the terminal: entering and leaving full-screen
// mode, the signals (the one place that installs their handlers), stopping
// as a shell's job, the hand-over to child programs, the console output of
// DOS function 02h, the bell and the clock.
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/shell_launch.h"
#include "platform/terminal/glyphs.h"
#include "platform/terminal/term.h"
#include "platform/terminal/term_screen.h"
#include "platform/terminal/termseq.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

int tty = -1;
bool tty_tried = false;
bool tty_lost = false; // writes failed for good (the terminal hung up)
TermState state = TermState::off;
termios shell_modes{};
termios prog_modes{};

// While the screen is ours, what the program writes to standard output or
// standard error that is the terminal (the exit messages, a sanitizer's
// report) is kept aside and shown when the terminal is given back, instead
// of landing on the alternate screen and vanishing with it.
int capture_fd = -1;
int saved_out = -1;
int saved_err = -1;

// What a crash signal's handler needs, prepared while nothing is wrong:
// it may only use async-signal-safe calls.
std::array<char, 512> crash_seq{};
std::size_t crash_len = 0;
volatile std::sig_atomic_t crash_armed = 0;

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

bool write_fd(int fd, const char* bytes, std::size_t len)
{
    while (len > 0) {
        const ssize_t n = write(fd, bytes, len);
        if (n > 0) {
            bytes += n;
            len -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

// Copies what was kept aside to fd; async-signal-safe.
void replay_capture(int fd)
{
    if (capture_fd < 0 || fd < 0)
        return;
    char buf[4096];
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(capture_fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (!write_fd(fd, buf, static_cast<std::size_t>(n)))
            break;
        at += n;
    }
}

void capture_begin()
{
    std::fflush(stdout);
    std::fflush(stderr);
    const bool out_tty = isatty(STDOUT_FILENO) == 1;
    const bool err_tty = isatty(STDERR_FILENO) == 1;
    if (!out_tty && !err_tty)
        return;
    if (capture_fd < 0)
        capture_fd = memfd_create("zolt-console", MFD_CLOEXEC);
    if (capture_fd < 0)
        return;
    if (ftruncate(capture_fd, 0) != 0 || lseek(capture_fd, 0, SEEK_SET) != 0)
        return;
    if (out_tty && (saved_out = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3)) >= 0)
        dup2(capture_fd, STDOUT_FILENO);
    if (err_tty && (saved_err = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)) >= 0)
        dup2(capture_fd, STDERR_FILENO);
}

void capture_end()
{
    std::fflush(stdout);
    std::fflush(stderr);
    const int target = saved_out >= 0 ? saved_out : saved_err;
    if (saved_out >= 0)
        dup2(saved_out, STDOUT_FILENO);
    if (saved_err >= 0)
        dup2(saved_err, STDERR_FILENO);
    replay_capture(target);
    if (saved_out >= 0)
        close(saved_out);
    if (saved_err >= 0)
        close(saved_err);
    saved_out = saved_err = -1;
    if (capture_fd >= 0 && ftruncate(capture_fd, 0) == 0)
        lseek(capture_fd, 0, SEEK_SET);
}

bool console_is_tty() { return saved_out >= 0 || isatty(STDOUT_FILENO) == 1; }

void prepare_crash_restore()
{
    const std::string& seq = screen_emergency_sequence();
    crash_len = std::min(seq.size(), crash_seq.size());
    std::memcpy(crash_seq.data(), seq.data(), crash_len);
}

void crash_handler(int sig, siginfo_t* info, void*)
{
    if (crash_armed) {
        crash_armed = 0;
        if (tty >= 0) {
            if (screen_title_on_stack())
                write_fd(tty, TERM_SEQ.title_pop, std::strlen(TERM_SEQ.title_pop));
            write_fd(tty, crash_seq.data(), crash_len);
            tcsetattr(tty, TCSANOW, &shell_modes);
        }
        if (saved_out >= 0)
            dup2(saved_out, STDOUT_FILENO);
        if (saved_err >= 0)
            dup2(saved_err, STDERR_FILENO);
        replay_capture(saved_out >= 0 ? saved_out : saved_err);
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

volatile std::sig_atomic_t suspend_noted = 0;

void break_signal(int) { plat_raise_break(); }
void winch_signal(int) { screen_note_resize(); }
void cont_signal(int) { screen_note_continue(); }
void suspend_signal(int) { suspend_noted = 1; }

void install(int sig, void (*handler)(int), int flags, struct sigaction* previous = nullptr)
{
    struct sigaction sa { };
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, previous);
}

termios make_prog_modes(termios t)
{
    // Every key reaches the program as it is typed: no line editing, no
    // echo, no signals from Ctrl-C (it is the program's Ctrl-Break key), no
    // flow control, no translation of Enter.
    t.c_iflag
        &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

[[noreturn]] void cannot_start(const char* reason)
{
    std::fprintf(stderr, "ZOLT cannot use this terminal: %s\n", reason);
    std::exit(1);
}

void enter_screen()
{
    capture_begin();
    state = TermState::active;
    const std::string& seq = screen_enter_sequence();
    term_write_bytes(seq.data(), seq.size());
    crash_armed = 1;
    screen_attach();
}

// The bell rings with the next picture the terminal gets; before the
// program has the terminal it goes to the standard stream that is one.
void ring_bell()
{
    if (state == TermState::active || state == TermState::suspended)
        screen_ring_bell();
    else if (isatty(STDOUT_FILENO) == 1)
        write_fd(STDOUT_FILENO, TERM_SEQ.bell, std::strlen(TERM_SEQ.bell));
    else if (isatty(STDERR_FILENO) == 1)
        write_fd(STDERR_FILENO, TERM_SEQ.bell, std::strlen(TERM_SEQ.bell));
}

// Gives the terminal back from the program's modes: what the screen side
// gives back first (a bell still due, the window title), then, while the
// program's screen is shown, the sequences that leave it.
void leave_screen(bool shown)
{
    const std::string back = screen_give_back();
    term_write_bytes(back.data(), back.size());
    if (shown) {
        const std::string& seq = screen_leave_sequence();
        term_write_bytes(seq.data(), seq.size());
    }
}

// Makes a process group the terminal's foreground, where Ctrl-C and the
// other keys that raise signals reach it; from a group that is not in the
// foreground this would stop the program, hence SIGTTOU ignored meanwhile.
void give_terminal_to(pid_t group)
{
    struct sigaction old_ttou = {};
    install(SIGTTOU, SIG_IGN, 0, &old_ttou);
    if (tcgetpgrp(tty) != group)
        tcsetpgrp(tty, group);
    sigaction(SIGTTOU, &old_ttou, nullptr);
}

// Ctrl-C and Ctrl-\ typed while a child runs are the child's: they are
// ignored here from before the shell's modes let the terminal send them until
// the program's modes are back.
struct sigaction child_old_int = {};
struct sigaction child_old_quit = {};

// The terminal handed to a child program: the program's screen left, the
// shell's modes back, the shell's screen cleared as the program cleared its
// own, and what the program wrote meanwhile (the command line it runs) shown
// at its top. Returns whether the program had the terminal.
bool hand_over()
{
    std::fflush(stdout);
    std::fflush(stderr);
    install(SIGINT, SIG_IGN, 0, &child_old_int);
    install(SIGQUIT, SIG_IGN, 0, &child_old_quit);
    const bool had_terminal = state == TermState::active || state == TermState::suspended;
    if (!had_terminal)
        return false;
    term_input_stopping();
    crash_armed = 0;
    if (state == TermState::active)
        screen_snapshot();
    leave_screen(state == TermState::active);
    term_write_raw(TERM_SEQ.clear_home);
    tcsetattr(tty, TCSADRAIN, &shell_modes);
    capture_end();
    state = TermState::child;
    return true;
}

// The terminal taken back: this program's process group in the foreground
// again (a child's group, or one a shell that crashed left there, would make
// every change of the modes stop the program), its modes set. The shell's
// screen, with what the child left on it, stays in view until the program
// draws again.
void take_back(bool had_terminal)
{
    if (had_terminal) {
        give_terminal_to(getpgrp());
        tcsetattr(tty, TCSADRAIN, &prog_modes);
        state = TermState::suspended;
        crash_armed = 1;
        term_input_started();
        // The terminal may have changed size while the child had it.
        screen_note_resize();
    }
    sigaction(SIGINT, &child_old_int, nullptr);
    sigaction(SIGQUIT, &child_old_quit, nullptr);
}

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> p;
    for (std::string& t : texts)
        p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

// Waits for the child to end. A child stopped by Ctrl-Z would otherwise wait
// for ever for a shell to continue it: it is continued at once.
int wait_for(pid_t pid)
{
    for (;;) {
        int wstatus = 0;
        const pid_t r = waitpid(pid, &wstatus, WUNTRACED);
        if (r < 0 && errno == EINTR)
            continue;
        if (r != pid)
            return -1;
        if (WIFSTOPPED(wstatus)) {
            kill(-pid, SIGCONT);
            continue;
        }
        return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
}

// Runs the program and waits for it: its exit status (128 + the signal for
// one that a signal ended), or -1 when it could not be started. With the
// terminal it runs in a process group of its own in the terminal's
// foreground, so that the signals typed at the terminal reach it alone, not
// this program nor whatever started it. The child's failure to start comes
// back through a pipe that closes on a successful exec, so a command's own
// status 127 is not taken for it.
int spawn_and_wait(
    const std::string& path, std::vector<std::string> argv, std::vector<std::string> env, bool with_terminal)
{
    std::vector<char*> args = pointers(argv);
    std::vector<char*> envp = pointers(env);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return -1;

    const pid_t pid = fork();
    if (pid == 0) {
        if (with_terminal) {
            setpgid(0, 0);
            give_terminal_to(getpid());
            dup2(tty, STDIN_FILENO);
            dup2(tty, STDOUT_FILENO);
            dup2(tty, STDERR_FILENO);
        }
        // Every signal the program handles or ignores, from the same tables
        // plat_init installs them from: the child starts with the defaults.
        for (int sig : kEndSignals)
            install(sig, SIG_DFL, 0);
        for (int sig : {SIGWINCH, SIGCONT, SIGTSTP, SIGPIPE, SIGXFSZ, SIGTTOU})
            install(sig, SIG_DFL, 0);
        for (std::size_t i = 0; i < crash_signal_count; ++i)
            install(crash_signals[i], SIG_DFL, 0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // A name without a directory is looked up in PATH.
        execvpe(path.c_str(), args.data(), envp.data());
        const int err = errno;
        write_fd(report[1], reinterpret_cast<const char*>(&err), sizeof err);
        _exit(127);
    }
    close(report[1]);
    int status = -1;
    if (pid > 0) {
        if (with_terminal) {
            // Both sides set the group, whichever runs first.
            setpgid(pid, pid);
            give_terminal_to(pid);
        }
        int err = 0;
        ssize_t n;
        while ((n = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) { }
        const int ended = wait_for(pid);
        if (n <= 0)
            status = ended;
    }
    close(report[0]);
    return status;
}

std::vector<std::string> environment_with(const std::vector<std::string>& extra)
{
    ShellLaunch plain;
    plain.env = extra;
    return shell_launch_environment(plain, environ);
}

// Runs the shell with its EXIT words: -1 when it could not be started.
int run_shell_at(const char* path, bool with_terminal)
{
    ShellLaunch launch = shell_launch_prepare(path);
    const int status = spawn_and_wait(launch.path, launch.argv, environment_with(launch.env), with_terminal);
    shell_launch_cleanup(launch);
    return status;
}

// Stops the process the way the shell's job control expects: by the default
// action of SIGTSTP, which the handler above replaces. Returns once the
// process is continued.
void stop_process()
{
    struct sigaction handler { };
    install(SIGTSTP, SIG_DFL, 0, &handler);
    sigset_t tstp{}, old{};
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, &old);
    raise(SIGTSTP);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    sigaction(SIGTSTP, &handler, nullptr);
}

} // namespace

// ---------------------------------------------------------------------------
// For term_screen.cpp

TermState term_state() { return state; }

int term_open_tty()
{
    if (!tty_tried) {
        tty_tried = true;
        tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    return tty;
}

bool term_write_bytes(const char* bytes, std::size_t len)
{
    if (tty < 0 || tty_lost || state == TermState::off)
        return false;
    if (!write_fd(tty, bytes, len)) {
        tty_lost = true;
        return false;
    }
    return true;
}

void term_resume()
{
    if (state == TermState::suspended)
        enter_screen();
}

void term_reapply_modes()
{
    if (state == TermState::active || state == TermState::suspended)
        tcsetattr(tty, TCSADRAIN, &prog_modes);
}

// ---------------------------------------------------------------------------
// term.h

void term_start()
{
    if (state != TermState::off)
        return;
    plat_init();
    if (!screen_load_info())
        cannot_start(screen_info_error());
    if (term_open_tty() < 0)
        cannot_start("there is no terminal (/dev/tty)");
    if (tcgetattr(tty, &shell_modes) != 0)
        cannot_start("/dev/tty is not a terminal");
    prog_modes = make_prog_modes(shell_modes);
    tcsetattr(tty, TCSADRAIN, &prog_modes);
    tty_lost = false;
    prepare_crash_restore();
    static bool exit_hook = false;
    if (!exit_hook) {
        exit_hook = true;
        std::atexit(plat_shutdown);
    }
    enter_screen();
    term_input_started();
}

bool term_started() { return state != TermState::off; }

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

void term_act_on_suspend()
{
    if (!suspend_noted)
        return;
    suspend_noted = 0;
    const bool held = state == TermState::active || state == TermState::suspended;
    const bool shown = state == TermState::active;
    if (held) {
        term_input_stopping();
        crash_armed = 0;
        leave_screen(shown);
        tcsetattr(tty, TCSADRAIN, &shell_modes);
    }
    stop_process();
    if (!held)
        return;
    // The shell may have changed the terminal's modes while the program was
    // stopped: they are read again and the program's derived from them.
    if (tcgetattr(tty, &shell_modes) == 0)
        prog_modes = make_prog_modes(shell_modes);
    tcsetattr(tty, TCSADRAIN, &prog_modes);
    if (shown) {
        const std::string& seq = screen_enter_sequence();
        term_write_bytes(seq.data(), seq.size());
        screen_attach();
    }
    crash_armed = 1;
    term_input_started();
    // The continue signal is answered by this repaint.
    screen_take_signals();
    if (shown)
        plat_present();
}

int term_fd() { return state == TermState::off ? -1 : tty; }

void term_write_raw(const char* bytes)
{
    if (bytes)
        term_write_bytes(bytes, std::strlen(bytes));
}

// ---------------------------------------------------------------------------
// Platform operations

void plat_init()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // SA_RESTART keeps file operations from failing with EINTR; the key
    // wait's poll still wakes on the signal.
    for (int sig : kEndSignals)
        install(sig, break_signal, SA_RESTART);
    install(SIGWINCH, winch_signal, SA_RESTART);
    install(SIGCONT, cont_signal, SA_RESTART);
    install(SIGTSTP, suspend_signal, SA_RESTART);
    // A spooler or a terminal that goes away makes the write fail, which the
    // file services report, instead of ending the program.
    install(SIGPIPE, SIG_IGN, 0);
    // A write past a file-size limit fails with EFBIG, which the file
    // services report as a full disk, instead of killing the program in the
    // middle of a record with the terminal left as it was.
    install(SIGXFSZ, SIG_IGN, 0);
    list_crash_signals();
    for (std::size_t i = 0; i < crash_signal_count; ++i) {
        struct sigaction sa { };
        sa.sa_sigaction = crash_handler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_SIGINFO | SA_RESETHAND;
        sigaction(crash_signals[i], &sa, &previous_crash_actions[i]);
    }
}

void plat_shutdown()
{
    if (state == TermState::off) {
        std::fflush(stdout);
        return;
    }
    crash_armed = 0;
    if (state == TermState::active || state == TermState::suspended) {
        term_input_stopping();
        leave_screen(state == TermState::active);
    }
    tcsetattr(tty, TCSADRAIN, &shell_modes);
    capture_end();
    state = TermState::off;
}

void plat_exit(int code)
{
    plat_shutdown();
    std::exit(code);
}

void plat_stdout_char(char c)
{
    const unsigned char b = static_cast<unsigned char>(c);
    if (b == 7) {
        ring_bell();
        return;
    }
    // Bytes go out as they are to a file; a terminal gets the glyph, so
    // that nothing but the line controls acts as a control character.
    if (console_is_tty() && b != '\b' && b != '\t' && b != '\n' && b != '\r' && (b < 0x20 || b >= 0x7F)) {
        char glyph[4];
        int len = 1;
        if (screen_utf8())
            len = glyph_utf8(b, glyph);
        else
            glyph[0] = glyph_table[b].ascii;
        std::fwrite(glyph, 1, static_cast<std::size_t>(len), stdout);
    } else {
        std::fputc(b, stdout);
    }
    std::fflush(stdout);
}

int plat_run_command(const char* command_line)
{
    if (!command_line)
        return -1;
    // COMSPEC names the command interpreter where it is set; it is given the
    // line as a POSIX shell is.
    const char* comspec = std::getenv("COMSPEC");
    const std::string interpreter = comspec && *comspec ? comspec : "/bin/sh";
    const bool with_terminal = hand_over();
    const int status
        = spawn_and_wait(interpreter, {interpreter, "-c", command_line}, environment_with({}), with_terminal);
    take_back(with_terminal);
    return status;
}

int plat_run_shell()
{
    const char* shell = std::getenv("SHELL");
    const bool with_terminal = hand_over();
    int status = -1;
    if (shell && *shell)
        status = run_shell_at(shell, with_terminal);
    // A SHELL that cannot be started gives way to the system's shell.
    if (status == -1 && (!shell || std::strcmp(shell, "/bin/sh") != 0))
        status = run_shell_at("/bin/sh", with_terminal);
    take_back(with_terminal);
    return status;
}

void plat_beep() { ring_bell(); }

std::uint32_t plat_ticks()
{
    const PlatTime t = plat_time_of_day();
    const long long ms = ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
    // 1,573,040 ticks make a day on the PC clock (18.2065 a second).
    return static_cast<std::uint32_t>(ms * 1573040LL / (24LL * 3600 * 1000));
}

void plat_sleep_ms(int ms)
{
    if (ms <= 0)
        return;
    timespec want{ms / 1000, (ms % 1000) * 1000000L};
    timespec left{};
    while (nanosleep(&want, &left) != 0 && errno == EINTR) {
        // A Ctrl-Break request cuts the pause short; other signals do not.
        if (plat_break_pending())
            return;
        want = left;
    }
}

PlatTime plat_time_of_day()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const time_t secs = ts.tv_sec;
    tm local{};
    localtime_r(&secs, &local);
    return PlatTime{local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
        static_cast<int>(ts.tv_nsec / 10000000L)};
}
