// The terminal host's hold on the terminal: the terminal's modes, entering
// and leaving full-screen mode, stopping as a shell's job, the console output
// of DOS function 02h, the bell and the clock. The signals are
// term_signals.cpp's, the hand-over to a child program term_child.cpp's;
// what the three share is TermHold (term_hold.h).
#include "platform/platform.h"
#include "platform/glyphs.h"
#include "platform/terminal/term.h"
#include "platform/terminal/term_hold.h"
#include "platform/terminal/term_screen.h"
#include "platform/terminal/termseq.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

TermHold term_hold;

bool term_write_fd(int fd, const char* bytes, std::size_t len)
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
void term_replay_capture(int fd)
{
    const TermHold& h = term_hold;
    if (h.capture_fd < 0 || fd < 0)
        return;
    char buf[4096];
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(h.capture_fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (!term_write_fd(fd, buf, static_cast<std::size_t>(n)))
            break;
        at += n;
    }
}

namespace {

void capture_begin()
{
    TermHold& h = term_hold;
    std::fflush(stdout);
    std::fflush(stderr);
    const bool out_tty = isatty(STDOUT_FILENO) == 1;
    const bool err_tty = isatty(STDERR_FILENO) == 1;
    if (!out_tty && !err_tty)
        return;
    if (h.capture_fd < 0)
        h.capture_fd = memfd_create("zolt-console", MFD_CLOEXEC);
    if (h.capture_fd < 0)
        return;
    if (ftruncate(h.capture_fd, 0) != 0 || lseek(h.capture_fd, 0, SEEK_SET) != 0)
        return;
    if (out_tty && (h.saved_out = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3)) >= 0)
        dup2(h.capture_fd, STDOUT_FILENO);
    if (err_tty && (h.saved_err = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)) >= 0)
        dup2(h.capture_fd, STDERR_FILENO);
}

} // namespace

void term_capture_end()
{
    TermHold& h = term_hold;
    std::fflush(stdout);
    std::fflush(stderr);
    const int target = h.saved_out >= 0 ? h.saved_out : h.saved_err;
    if (h.saved_out >= 0)
        dup2(h.saved_out, STDOUT_FILENO);
    if (h.saved_err >= 0)
        dup2(h.saved_err, STDERR_FILENO);
    term_replay_capture(target);
    if (h.saved_out >= 0)
        close(h.saved_out);
    if (h.saved_err >= 0)
        close(h.saved_err);
    h.saved_out = h.saved_err = -1;
    if (h.capture_fd >= 0 && ftruncate(h.capture_fd, 0) == 0)
        lseek(h.capture_fd, 0, SEEK_SET);
}

namespace {

bool console_is_tty() { return term_hold.saved_out >= 0 || isatty(STDOUT_FILENO) == 1; }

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
    TermHold& h = term_hold;
    capture_begin();
    h.state = TermState::active;
    const std::string& seq = screen_enter_sequence();
    term_write_bytes(seq.data(), seq.size());
    term_crash_armed = 1;
    screen_attach();
}

// The bell rings with the next picture the terminal gets; before the
// program has the terminal it goes to the standard stream that is one.
void ring_bell()
{
    TermHold& h = term_hold;
    if (h.state == TermState::active || h.state == TermState::suspended)
        screen_ring_bell();
    else if (isatty(STDOUT_FILENO) == 1)
        term_write_fd(STDOUT_FILENO, TERM_SEQ.bell, std::strlen(TERM_SEQ.bell));
    else if (isatty(STDERR_FILENO) == 1)
        term_write_fd(STDERR_FILENO, TERM_SEQ.bell, std::strlen(TERM_SEQ.bell));
}

} // namespace

// Gives the terminal back from the program's modes: what the screen side
// gives back first (a bell still due, the window title), then, while the
// program's screen is shown, the sequences that leave it.
void term_leave_screen(bool shown)
{
    const std::string back = screen_give_back();
    term_write_bytes(back.data(), back.size());
    if (shown) {
        const std::string& seq = screen_leave_sequence();
        term_write_bytes(seq.data(), seq.size());
    }
}

// ---------------------------------------------------------------------------
// For term_screen.cpp

TermState term_state() { return term_hold.state; }

int term_open_tty()
{
    TermHold& h = term_hold;
    if (!h.tty_tried) {
        h.tty_tried = true;
        h.tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    return h.tty;
}

bool term_write_bytes(const char* bytes, std::size_t len)
{
    TermHold& h = term_hold;
    if (h.tty < 0 || h.tty_lost || h.state == TermState::off)
        return false;
    if (!term_write_fd(h.tty, bytes, len)) {
        h.tty_lost = true;
        return false;
    }
    return true;
}

void term_resume()
{
    TermHold& h = term_hold;
    if (h.state == TermState::suspended)
        enter_screen();
}

void term_reapply_modes()
{
    TermHold& h = term_hold;
    if (h.state == TermState::active || h.state == TermState::suspended)
        tcsetattr(h.tty, TCSADRAIN, &h.prog_modes);
}

// ---------------------------------------------------------------------------
// term.h

void term_start()
{
    TermHold& h = term_hold;
    if (h.state != TermState::off)
        return;
    plat_init();
    if (!screen_load_info())
        cannot_start(screen_info_error());
    if (term_open_tty() < 0)
        cannot_start("there is no terminal (/dev/tty)");
    if (tcgetattr(h.tty, &h.shell_modes) != 0)
        cannot_start("/dev/tty is not a terminal");
    h.prog_modes = make_prog_modes(h.shell_modes);
    tcsetattr(h.tty, TCSADRAIN, &h.prog_modes);
    h.tty_lost = false;
    term_prepare_crash_restore();
    static bool exit_hook = false;
    if (!exit_hook) {
        exit_hook = true;
        std::atexit(plat_shutdown);
    }
    enter_screen();
    term_input_started();
}

bool term_started() { return term_hold.state != TermState::off; }

void term_act_on_suspend()
{
    TermHold& h = term_hold;
    if (!term_take_suspend())
        return;
    const bool held = h.state == TermState::active || h.state == TermState::suspended;
    const bool shown = h.state == TermState::active;
    if (held) {
        term_input_stopping();
        term_crash_armed = 0;
        term_leave_screen(shown);
        tcsetattr(h.tty, TCSADRAIN, &h.shell_modes);
    }
    term_stop_process();
    if (!held)
        return;
    // The shell may have changed the terminal's modes while the program was
    // stopped: they are read again and the program's derived from them.
    if (tcgetattr(h.tty, &h.shell_modes) == 0)
        h.prog_modes = make_prog_modes(h.shell_modes);
    tcsetattr(h.tty, TCSADRAIN, &h.prog_modes);
    if (shown) {
        const std::string& seq = screen_enter_sequence();
        term_write_bytes(seq.data(), seq.size());
        screen_attach();
    }
    term_crash_armed = 1;
    term_input_started();
    // The continue signal is answered by this repaint.
    screen_take_signals();
    if (shown)
        plat_present();
}

int term_fd() { return term_hold.state == TermState::off ? -1 : term_hold.tty; }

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
    term_signals_init();
}

void plat_shutdown()
{
    TermHold& h = term_hold;
    if (h.state == TermState::off) {
        std::fflush(stdout);
        return;
    }
    term_crash_armed = 0;
    if (h.state == TermState::active || h.state == TermState::suspended) {
        term_input_stopping();
        term_leave_screen(h.state == TermState::active);
    }
    tcsetattr(h.tty, TCSADRAIN, &h.shell_modes);
    term_capture_end();
    h.state = TermState::off;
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
