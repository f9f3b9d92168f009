// The video buffer of the terminal host and what the terminal shows of it.
#include "platform/terminal/term_screen.h"
#include "platform/platform.h"
#include "platform/screenbuf.h"
#include "platform/terminal/colors.h"
#include "platform/terminal/encoder.h"
#include "platform/terminal/term.h"
#include "platform/terminal/terminfo.h"
#include "platform/terminal/termseq.h"

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <langinfo.h>
#include <locale.h>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// A burst of drawing goes out as one frame: the first change opens a frame,
// and plat_screen_changed sends it only once it has been open this long (a
// long operation still shows its progress); a key wait sends it at once.
constexpr long long kFrameNs = 1000000000LL / 60;

// Everything the screen side keeps.
struct Screen {
    ScreenBuffer vbuf; // what the program wrote

    // The terminal's description, read once.
    bool info_loaded = false;
    bool info_ok = false;
    const char* info_error = "";
    bool locale_checked = false;
    bool locale_utf8 = false;
    TermCaps caps;
    std::string enter_seq, leave_seq, emergency_seq;

    // What the terminal shows.
    TermView view;
    TermTitle title;
    Frame frame;
    std::string out;
    bool bell_pending = false; // a bell waits for the next frame
    int term_rows = SCREEN_ROWS;
    int term_cols = SCREEN_COLS;
    bool size_stale = false; // the terminal's size must be asked again
    bool modes_stale = false; // the process was stopped: the shell may have changed the modes
    long long frame_open_ns = -1; // when the first change not yet shown came, -1 none

    // The cells when a child program took the terminal.
    std::array<Cell, SCREEN_ROWS * SCREEN_COLS> snapshot{};

    Screen() { vbuf.reset(); }
};

Screen scr;

// Set by signal handlers, so kept apart as the only type they may write.
volatile std::sig_atomic_t resize_signalled = 0;
volatile std::sig_atomic_t continue_signalled = 0;
// Whether the terminal's own titles are on its stack, for the crash
// handler, which may read nothing else of the state above.
volatile std::sig_atomic_t title_on_stack = 0;

// The frame clock. plat_screen_changed asks it for every string and scroll
// the library writes, so it must be cheap: the coarse clock is read from
// memory without asking the hardware, and its few milliseconds of resolution
// are well inside the 1/60 s frame it measures.
long long now_ns()
{
    timespec ts{};
#ifdef CLOCK_MONOTONIC_COARSE
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
#else
    clock_gettime(CLOCK_MONOTONIC, &ts);
#endif
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

bool env_set(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

bool term_named(const char* term, std::initializer_list<std::string_view> families)
{
    if (!term)
        return false;
    const std::string_view name(term);
    for (std::string_view family : families)
        if (name.starts_with(family))
            return true;
    return false;
}

bool name_says_utf8(const char* name)
{
    if (!name)
        return false;
    std::string s;
    for (const char* p = name; *p; ++p)
        if (*p != '-' && *p != '_')
            s += static_cast<char>(*p | 0x20);
    return s.find("utf8") != std::string::npos;
}

// Whether the user's locale is UTF-8, found without changing the program's
// own locale: the library's case conversions must keep working on code page
// 437 bytes.
bool detect_utf8()
{
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (loc != static_cast<locale_t>(nullptr)) {
        const bool utf8 = name_says_utf8(nl_langinfo_l(CODESET, loc));
        freelocale(loc);
        return utf8;
    }
    // The locale named in the environment is not installed: go by its name.
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (env_set(var))
            return name_says_utf8(std::getenv(var));
    return false;
}

void build_caps()
{
    TermCaps& caps = scr.caps;
    const char* term = std::getenv("TERM");
    const bool xterm_like = term && std::string_view(term).starts_with("xterm");

    caps.depth = color_depth_for(term ? term : "", ti_num("colors"), env_set("NO_COLOR"));
    caps.utf8 = screen_utf8();

    const std::string acsc = ti_str("acsc");
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
        const unsigned char letter = static_cast<unsigned char>(acsc[i]);
        const unsigned char draws = static_cast<unsigned char>(acsc[i + 1]);
        if (letter < 128 && draws >= 0x20 && draws < 0x7F)
            caps.acs[letter] = static_cast<char>(draws);
    }
    caps.enter_acs = ti_str("smacs");
    caps.exit_acs = ti_str("rmacs");
    if (caps.exit_acs.empty())
        caps.enter_acs.clear();

    // Cursor shapes: the DECSCUSR sequence where the terminal has it (1 a
    // blinking block, 3 a blinking underline, as a PC cursor blinks), else
    // the very-visible cursor for the block.
    const std::string cnorm = ti_str("cnorm");
    std::string shape_reset = ti_str("Se");
    caps.look_hidden = ti_str("civis");
    if (!ti_str("Ss").empty()) {
        caps.look_normal = cnorm + ti_str("Ss", 3);
        caps.look_block = cnorm + ti_str("Ss", 1);
    } else if (xterm_like) {
        caps.look_normal = cnorm + TERM_SEQ.shape_underline;
        caps.look_block = cnorm + TERM_SEQ.shape_block;
        shape_reset = TERM_SEQ.shape_default;
    } else {
        caps.look_normal = cnorm;
        caps.look_block = cnorm + ti_str("cvvis");
    }

    // Automatic margins are switched off while the screen is ours, so that
    // the bottom-right cell can be written; where they cannot be, and the
    // terminal scrolls at once on the last cell, that cell is left alone.
    // The window title: the terminal's status line where its entry has one
    // (tmux's, for one, is the window title), else the xterm sequence for
    // the terminals known to take it. Only the xterm and tmux families are
    // known to keep a stack of titles, on which the shell's own is saved.
    const std::string tsl = ti_str("tsl", 0);
    const std::string fsl = ti_str("fsl");
    if (!tsl.empty() && !fsl.empty()) {
        caps.title_begin = tsl;
        caps.title_end = fsl;
    } else if (term_named(term,
                   {"xterm", "tmux", "screen", "rxvt", "vte", "gnome", "konsole", "foot", "kitty",
                       "alacritty", "putty", "mintty"})) {
        caps.title_begin = TERM_SEQ.title_begin;
        caps.title_end = TERM_SEQ.title_end;
    }
    caps.title_stack = !caps.title_begin.empty() && term_named(term, {"xterm", "tmux"});
    const std::string bel = ti_str("bel");
    caps.bell = bel.empty() ? TERM_SEQ.bell : bel;

    const std::string rmam = ti_str("rmam");
    const std::string smam = ti_str("smam");
    caps.last_cell_scrolls = rmam.empty() && ti_flag("am") && !ti_flag("xenl");

    scr.enter_seq = ti_str("smcup") + ti_str("enacs") + rmam + TERM_SEQ.sgr_reset;
    // Without an alternate screen the shell's screen cannot come back; the
    // program's screen is cleared instead of being left behind.
    std::string rmcup = ti_str("rmcup");
    if (rmcup.empty())
        rmcup = TERM_SEQ.clear_home;
    scr.leave_seq = TERM_SEQ.sgr_reset + caps.exit_acs + (rmam.empty() ? std::string() : smam) + cnorm
        + shape_reset + rmcup;
    // The input side switches these on; after a crash they are switched off
    // here: the mouse reports and the keypad's application mode.
    scr.emergency_seq = TERM_SEQ.mouse_off + ti_str("rmkx") + scr.leave_seq;
}

void query_size()
{
    const int fd = term_fd();
    winsize ws{};
    if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        scr.term_rows = ws.ws_row;
        scr.term_cols = ws.ws_col;
    } else {
        scr.term_rows = SCREEN_ROWS;
        scr.term_cols = SCREEN_COLS;
    }
}

// Acts on what the signal handlers noted: the terminal must be asked for its
// size again, or its modes set again; either way it is repainted whole.
void catch_up()
{
    screen_take_signals();
    if (scr.modes_stale) {
        scr.modes_stale = false;
        term_reapply_modes();
        scr.view.valid = false;
    }
    if (scr.size_stale) {
        scr.size_stale = false;
        query_size();
        scr.view.valid = false;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// For term_host.cpp and the input side

bool screen_load_info()
{
    if (scr.info_loaded)
        return scr.info_ok;
    scr.info_loaded = true;
    int err = 0;
    const int fd = term_open_tty();
    if (!ti_load_current(fd >= 0 ? fd : STDOUT_FILENO, err)) {
        scr.info_error
            = err == 0 ? "the terminal type (TERM) is not known" : "the terminal database cannot be read";
        return scr.info_ok = false;
    }
    if (ti_str("cup").empty()) {
        scr.info_error = "the terminal cannot position its cursor";
        return scr.info_ok = false;
    }
    build_caps();
    return scr.info_ok = true;
}

const char* screen_info_error() { return scr.info_error; }

bool screen_utf8()
{
    if (!scr.locale_checked) {
        scr.locale_utf8 = detect_utf8();
        scr.locale_checked = true;
    }
    return scr.locale_utf8;
}

const std::string& screen_enter_sequence() { return scr.enter_seq; }
const std::string& screen_leave_sequence() { return scr.leave_seq; }
const std::string& screen_emergency_sequence() { return scr.emergency_seq; }

void screen_attach()
{
    scr.view = TermView{};
    scr.size_stale = scr.modes_stale = false;
    resize_signalled = 0;
    continue_signalled = 0;
    query_size();
}

void screen_snapshot() { scr.snapshot = scr.vbuf.cells; }

int screen_top_row() { return enc_top_row(scr.term_rows); }

void screen_ring_bell()
{
    // The bell goes out with the next frame, which it opens if none is
    // open: a refusal's sound comes with the picture that shows it, and the
    // program does not wait for it. Bells rung before that frame are one.
    scr.bell_pending = true;
    plat_screen_changed();
}

std::string screen_give_back()
{
    std::string out;
    if (scr.bell_pending)
        out += scr.caps.bell;
    scr.bell_pending = false;
    enc_title_restore(scr.caps, scr.title, out);
    title_on_stack = 0;
    return out;
}

bool screen_title_on_stack() { return title_on_stack != 0; }

void screen_note_resize() { resize_signalled = 1; }
void screen_note_continue() { continue_signalled = 1; }

bool screen_signals_pending() { return resize_signalled || continue_signalled; }

bool screen_take_signals()
{
    bool any = false;
    if (resize_signalled) {
        resize_signalled = 0;
        scr.size_stale = true;
        any = true;
    }
    if (continue_signalled) {
        continue_signalled = 0;
        scr.modes_stale = true;
        any = true;
    }
    return any;
}

// ---------------------------------------------------------------------------
// Platform operations

int plat_screen_rows() { return SCREEN_ROWS; }
int plat_screen_cols() { return SCREEN_COLS; }

int plat_video_mode()
{
    plat_init();
    // Decided from terminfo before the program first asks, without entering
    // full-screen mode. An unknown terminal is found out when the screen is
    // entered; until then it counts as a colour one, unless NO_COLOR says
    // otherwise.
    if (screen_load_info())
        return scr.caps.depth == 0 ? PLAT_MODE_MONO : PLAT_MODE_COLOR;
    return env_set("NO_COLOR") ? PLAT_MODE_MONO : PLAT_MODE_COLOR;
}

Cell* plat_screen_cells()
{
    plat_init();
    return scr.vbuf.cells.data();
}

void plat_screen_changed()
{
    // The first output takes the terminal at once (what the program writes
    // to its standard streams from then on is held for later), while the
    // picture waits to go out whole.
    plat_init();
    if (term_state() == TermState::off)
        term_start();
    const long long now = now_ns();
    if (scr.frame_open_ns < 0) {
        scr.frame_open_ns = now;
        return;
    }
    if (now - scr.frame_open_ns >= kFrameNs)
        plat_present();
}

bool plat_frame_due() { return scr.frame_open_ns < 0 || now_ns() - scr.frame_open_ns >= kFrameNs; }

void plat_present()
{
    plat_init();
    if (term_state() == TermState::off)
        term_start();
    if (term_state() == TermState::suspended) {
        // The shell's screen, with what the child program left on it, stays
        // in view until the program draws again; a bell rings over it.
        if (scr.vbuf.cells == scr.snapshot) {
            if (scr.bell_pending)
                term_write_bytes(scr.caps.bell.data(), scr.caps.bell.size());
            scr.bell_pending = false;
            scr.frame_open_ns = -1;
            return;
        }
        term_resume();
    }
    if (term_state() != TermState::active)
        return;
    catch_up();
    enc_compose(scr.vbuf, scr.term_rows, scr.term_cols, scr.frame);
    scr.frame.bell = scr.bell_pending;
    scr.out.clear();
    enc_title(scr.caps, scr.title, scr.vbuf, scr.frame, scr.out);
    // Marked before the push goes out, so that a crash from here on pops it.
    if (scr.title.pushed)
        title_on_stack = 1;
    enc_frame(scr.caps, scr.view, scr.frame, scr.out);
    if (!scr.out.empty())
        term_write_bytes(scr.out.data(), scr.out.size());
    scr.bell_pending = false;
    scr.frame_open_ns = -1;
}

void plat_scroll(int top, int left, int bottom, int right, int count, bool up, std::uint8_t attr)
{
    scr.vbuf.scroll(top, left, bottom, right, count, up, attr);
    plat_screen_changed();
}

void plat_set_cursor(int row, int col) { scr.vbuf.set_cursor(row, col); }

void plat_get_cursor(int& row, int& col) { scr.vbuf.get_cursor(row, col); }

void plat_set_cursor_shape(int start, int end) { scr.vbuf.set_shape(start, end); }

void plat_get_cursor_shape(int& start, int& end) { scr.vbuf.get_shape(start, end); }
