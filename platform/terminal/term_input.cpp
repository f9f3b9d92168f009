// The input side of the terminal host: keys and mouse reports read as raw
// bytes from the terminal and decoded (keydecode), the BIOS-like key buffer,
// the emulated mouse driver (mousedriver), and the waits.
//
// Waiting blocks in ppoll() on the terminal with the waking signals
// (term_wake_signals) unblocked only inside the call, so a signal that
// arrives at any moment either is seen before the wait or ends it: the
// program sleeps while it waits and still acts on Ctrl-Break, a stop and a
// resize at once.
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/screenbuf.h"
#include "platform/terminal/keydecode.h"
#include "platform/terminal/keyload.h"
#include "platform/terminal/mousedriver.h"
#include "platform/terminal/term.h"
#include "platform/terminal/term_screen.h"
#include "platform/terminal/terminfo.h"
#include "platform/terminal/termseq.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <signal.h>
#include <string>
#include <unistd.h>

namespace {

// Keystrokes decoded and not yet read. Reading stops while it is full, so
// keys typed or pasted ahead wait in the terminal's buffer and none is lost.
constexpr int kKeyBufferSize = 64;

struct Input {
    bool decoder_ready = false;
    KeyDecoder decoder;
    MouseDriver mouse{};
    std::array<KeyCode, kKeyBufferSize> keys{};
    int key_head = 0;
    int key_len = 0;
    bool mouse_event = false; // the driver changed since the last wait ended
    bool reporting = false; // mouse reporting switched on
    bool reporting_wanted = true; // the program wants mouse reports
    bool lost = false; // the terminal is gone (end of file, I/O error)
    // The keypad's transmit mode strings, read when the terminal is taken,
    // so that leaving, which may happen in a hurry, only writes what is ready.
    std::string keypad_on;
    std::string keypad_off;
};

Input in;

long now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void ensure_decoder()
{
    if (!in.decoder_ready) {
        kd_init(in.decoder);
        in.decoder_ready = true;
    }
}

void ensure_started()
{
    if (!term_started())
        term_start();
    ensure_decoder();
}

void queue_key(KeyCode key)
{
    if (in.key_len >= kKeyBufferSize)
        return; // full, as the BIOS buffer drops keys
    in.keys[(in.key_head + in.key_len) % kKeyBufferSize] = key;
    ++in.key_len;
}

KeyCode take_key()
{
    const KeyCode key = in.keys[in.key_head];
    in.key_head = (in.key_head + 1) % kKeyBufferSize;
    --in.key_len;
    return key;
}

void take_events()
{
    KdEvent e{};
    while (kd_take(in.decoder, e)) {
        switch (e.kind) {
        case KdEventKind::key:
            queue_key(e.key);
            break;
        case KdEventKind::mouse:
            // The terminal counts its own rows; on one without room for the
            // title row they start one row down the screen.
            e.mouse.row += screen_top_row();
            if (md_report(in.mouse, e.mouse))
                in.mouse_event = true;
            break;
        case KdEventKind::brk:
            plat_raise_break();
            break;
        case KdEventKind::suspend:
            term_note_suspend();
            break;
        }
    }
}

void terminal_lost()
{
    // Nothing more can be read. The program ends the way a hang-up ends it.
    in.lost = true;
    plat_raise_break();
}

// Reads and decodes what the terminal has sent, without waiting. No more is
// read than the key buffer has room for: the rest waits in the terminal's
// own buffer instead of being lost. A sequence begun is always read to its
// end, so that the part left unread never counts as typed late.
// Returns the number of bytes read.
int pump()
{
    if (!term_started() || in.lost)
        return 0;
    ensure_decoder();
    const int fd = term_fd();
    if (fd < 0)
        return 0;
    int total = 0;
    // Bounded, so that a terminal flooding reports cannot hold the program.
    while (total < 4096) {
        // Two keys in reserve: a settled ESC ESC gives two.
        const int room = kKeyBufferSize - in.key_len - 2;
        if (room <= 0 && kd_deadline(in.decoder) < 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0)
            break;
        if (!(p.revents & POLLIN)) {
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
                terminal_lost();
            break;
        }
        std::array<char, 256> buf;
        const std::size_t want = room <= 0        ? 1
            : room < static_cast<int>(buf.size()) ? static_cast<std::size_t>(room)
                                                  : buf.size();
        const ssize_t n = read(fd, buf.data(), want);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            terminal_lost();
            break;
        }
        if (n < 0)
            break;
        total += static_cast<int>(n);
        const long now = now_ms();
        for (ssize_t i = 0; i < n; ++i) {
            kd_feed(in.decoder, static_cast<unsigned char>(buf[i]), now);
            take_events();
        }
    }
    kd_expire(in.decoder, now_ms());
    take_events();
    term_act_on_suspend();
    return total;
}

// Sleeps until the terminal has input, wait_ms pass (-1: no limit) or a
// break, hang-up or resize signal comes.
void block(long wait_ms)
{
    sigset_t wake{}, old{};
    term_wake_signals(wake);
    sigprocmask(SIG_BLOCK, &wake, &old);
    if (!plat_break_pending() && !screen_signals_pending()) {
        timespec ts{};
        timespec* limit = nullptr;
        if (wait_ms >= 0) {
            ts.tv_sec = wait_ms / 1000;
            ts.tv_nsec = (wait_ms % 1000) * 1000000;
            limit = &ts;
        }
        const int fd = in.lost ? -1 : term_fd();
        pollfd p{fd, POLLIN, 0};
        ppoll(fd >= 0 ? &p : nullptr, fd >= 0 ? 1 : 0, limit, &old);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

} // namespace

// ---------------------------------------------------------------------------
// Keyboard

bool plat_key_waiting()
{
    ensure_started();
    pump();
    return in.key_len > 0;
}

bool plat_wait_input(int timeout_ms)
{
    ensure_started();
    plat_present();
    const long start = now_ms();
    for (;;) {
        pump();
        if (in.key_len > 0 || in.mouse_event) {
            in.mouse_event = false;
            return true;
        }
        if (plat_break_pending())
            return false;
        // A resize or a continue after a stop: the terminal is repainted
        // whole, and the wait goes on.
        if (screen_take_signals())
            plat_present();
        const long now = now_ms();
        long wait = -1;
        if (timeout_ms >= 0) {
            wait = start + timeout_ms - now;
            if (wait <= 0)
                return false;
        }
        if (in.lost) {
            // No terminal to wait on: sleep a little, then ask again for the
            // orderly end, so that nothing spins.
            block(wait < 0 || wait > 200 ? 200 : wait);
            plat_raise_break();
            return false;
        }
        // Wake for the lone ESC's delay as well, so Esc is not held back.
        const long deadline = kd_deadline(in.decoder);
        if (deadline >= 0) {
            const long until = deadline > now ? deadline - now : 0;
            if (wait < 0 || until < wait)
                wait = until;
        }
        block(wait);
    }
}

KeyCode plat_read_key()
{
    ensure_started();
    for (;;) {
        pump();
        if (in.key_len > 0)
            return take_key();
        // A break request puts a 0 keystroke in the buffer, as Ctrl-Break
        // does on the PC; the caller then acts on the request.
        if (plat_break_pending() || in.lost)
            return 0;
        plat_wait_input(-1);
    }
}

void plat_poll_input()
{
    // Before the terminal is started nothing can have been typed for the
    // program; starting it here would switch the screen.
    if (term_started())
        pump();
}

void plat_flush_keys()
{
    // Before the terminal is started nothing has been read, and starting it
    // here would switch the screen for a program that only prints a message.
    if (!term_started())
        return;
    // Read on while the terminal has more: the buffer's room limits one pass.
    for (int pass = 0; pass < 64; ++pass) {
        const int got = pump();
        in.key_len = 0;
        if (got == 0)
            break;
    }
    kd_discard_partial(in.decoder);
}

// ---------------------------------------------------------------------------
// Mouse

int plat_mouse_reset()
{
    bool capable = false;
    if (term_started()) {
        ensure_decoder();
        capable = in.decoder.mouse_capable;
    } else {
        // Asked before the first output: judge from the terminal's entry
        // without starting the terminal.
        KeyDecoder probe;
        kd_setup(probe, std::getenv("TERM"));
        capable = probe.mouse_capable;
    }
    const int result = md_reset(in.mouse, capable, SCREEN_ROWS, SCREEN_COLS);
    in.mouse_event = false;
    return result;
}

void plat_mouse_reporting(bool wanted)
{
    in.reporting_wanted = wanted;
    if (!term_started() || !in.decoder_ready || wanted == in.reporting)
        return;
    if (wanted && !in.decoder.mouse_capable)
        return;
    term_write_raw(wanted ? TERM_SEQ.mouse_on : TERM_SEQ.mouse_off);
    in.reporting = wanted;
}

// The terminal shows its own pointer; showing and hiding only keep the
// driver's count.
void plat_mouse_show() { md_show(in.mouse); }

void plat_mouse_hide() { md_hide(in.mouse); }

void plat_mouse_status(int& buttons, int& x, int& y)
{
    pump();
    md_status(in.mouse, buttons, x, y);
}

void plat_mouse_move(int x, int y) { md_move(in.mouse, x, y); }

void plat_mouse_motion(int& dx, int& dy)
{
    pump();
    md_motion(in.mouse, dx, dy);
}

void plat_mouse_presses(int button, int& state, int& count, int& x, int& y)
{
    pump();
    md_presses(in.mouse, button, state, count, x, y);
}

void plat_mouse_releases(int button, int& state, int& count, int& x, int& y)
{
    pump();
    md_releases(in.mouse, button, state, count, x, y);
}

void plat_mouse_text_cursor(int kind, int screen_mask, int cursor_mask)
{
    md_text_cursor(in.mouse, kind, screen_mask, cursor_mask);
}

// ---------------------------------------------------------------------------
// Called by the screen side

void term_input_started()
{
    kd_setup_current(in.decoder, std::getenv("TERM"));
    // Characters beyond ASCII come in the encoding the screen side writes.
    in.decoder.utf8 = screen_utf8();
    in.decoder_ready = true;
    in.lost = false;
    term_forget_suspend();
    in.keypad_on = ti_str("smkx");
    in.keypad_off = ti_str("rmkx");
    term_write_raw(in.keypad_on.c_str());
    if (in.decoder.mouse_capable && in.reporting_wanted) {
        term_write_raw(TERM_SEQ.mouse_on);
        in.reporting = true;
    }
    // Where the terminal's pointer is now is not known: the first report
    // only marks it, movement counts from there.
    md_forget_cell(in.mouse);
}

void term_input_stopping()
{
    if (in.reporting) {
        term_write_raw(TERM_SEQ.mouse_off);
        in.reporting = false;
    }
    term_write_raw(in.keypad_off.c_str());
}
