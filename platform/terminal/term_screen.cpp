// The video buffer of the terminal host and what the terminal shows of it.
#include "platform/terminal/term_screen.h"
#include "platform/platform.h"
#include "platform/screenbuf.h"
#include "platform/terminal/colors.h"
#include "platform/terminal/encoder.h"
#include "platform/terminal/term.h"

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

// Last: terminfo's header defines a macro for every capability name.
#include <term.h>

namespace {

ScreenBuffer make_screen()
{
    ScreenBuffer s;
    s.reset();
    return s;
}

ScreenBuffer vbuf = make_screen();

bool info_loaded = false;
bool info_ok = false;
const char* info_error = "";
bool locale_checked = false;
bool locale_utf8 = false;
TermCaps caps;
std::string enter_seq, leave_seq, emergency_seq;

TermView view;
Frame frame;
std::string out;
int term_rows = SCREEN_ROWS;
int term_cols = SCREEN_COLS;

int pointer_row = 0;
int pointer_col = 0;
bool pointer_visible = false;

std::array<Cell, SCREEN_ROWS * SCREEN_COLS> snapshot{};

volatile std::sig_atomic_t resize_pending = 0;
volatile std::sig_atomic_t continue_pending = 0;

// The display is brought up to date at most this often from
// plat_screen_changed, so that a long operation is not slowed by output.
constexpr long kMinPresentNs = 1000000000L / 60;
long long last_present_ns = -1;

long long now_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// A terminfo string without its padding specifications ($<5>), which only
// tputs understands; absent capabilities give "".
std::string cap(const char* name)
{
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1))
        return {};
    std::string r;
    for (const char* p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end) {
                p = end;
                continue;
            }
        }
        r += *p;
    }
    return r;
}

std::string cap_with(const char* name, int arg)
{
    const std::string s = cap(name);
    if (s.empty())
        return {};
    const char* r = tiparm(s.c_str(), arg);
    return r ? std::string(r) : std::string();
}

bool env_set(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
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
    const char* term = std::getenv("TERM");
    const bool xterm_like = term && std::string_view(term).starts_with("xterm");

    caps.depth = color_depth_for(term ? term : "", tigetnum("colors"), env_set("NO_COLOR"));
    caps.utf8 = screen_utf8();

    const std::string acsc = cap("acsc");
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
        const unsigned char letter = static_cast<unsigned char>(acsc[i]);
        const unsigned char draws = static_cast<unsigned char>(acsc[i + 1]);
        if (letter < 128 && draws >= 0x20 && draws < 0x7F)
            caps.acs[letter] = static_cast<char>(draws);
    }
    caps.enter_acs = cap("smacs");
    caps.exit_acs = cap("rmacs");
    if (caps.exit_acs.empty())
        caps.enter_acs.clear();

    // Cursor shapes: the DECSCUSR sequence where the terminal has it (1 a
    // blinking block, 3 a blinking underline, as a PC cursor blinks), else
    // the very-visible cursor for the block.
    const std::string cnorm = cap("cnorm");
    const std::string ss = cap("Ss");
    std::string shape_reset = cap("Se");
    caps.look_hidden = cap("civis");
    if (!ss.empty()) {
        caps.look_normal = cnorm + cap_with("Ss", 3);
        caps.look_block = cnorm + cap_with("Ss", 1);
    } else if (xterm_like) {
        caps.look_normal = cnorm + "\x1b[3 q";
        caps.look_block = cnorm + "\x1b[1 q";
        shape_reset = "\x1b[0 q";
    } else {
        caps.look_normal = cnorm;
        caps.look_block = cnorm + cap("cvvis");
    }

    // Automatic margins are switched off while the screen is ours, so that
    // the bottom-right cell can be written; where they cannot be, and the
    // terminal scrolls at once on the last cell, that cell is left alone.
    const std::string rmam = cap("rmam");
    const std::string smam = cap("smam");
    caps.last_cell_scrolls = rmam.empty() && tigetflag("am") > 0 && tigetflag("xenl") <= 0;

    enter_seq = cap("smcup") + cap("enacs") + rmam + "\x1b[0m";
    // Without an alternate screen the shell's screen cannot come back; the
    // program's screen is cleared instead of being left behind.
    std::string rmcup = cap("rmcup");
    if (rmcup.empty())
        rmcup = "\x1b[H\x1b[2J";
    leave_seq
        = "\x1b[0m" + caps.exit_acs + (rmam.empty() ? std::string() : smam) + cnorm + shape_reset + rmcup;
    // The input side switches these on; after a crash they are switched off
    // here: SGR, urxvt and X10 mouse reports, button and any-motion tracking,
    // and the keypad's application mode.
    emergency_seq = "\x1b[?1006l\x1b[?1015l\x1b[?1003l\x1b[?1002l\x1b[?1000l" + cap("rmkx") + leave_seq;
}

void query_size()
{
    const int fd = term_fd();
    winsize ws{};
    if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        term_rows = ws.ws_row;
        term_cols = ws.ws_col;
    } else {
        term_rows = SCREEN_ROWS;
        term_cols = SCREEN_COLS;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// For term_host.cpp

bool screen_load_info()
{
    if (info_loaded)
        return info_ok;
    info_loaded = true;
    int err = 0;
    const int fd = term_open_tty();
    if (setupterm(nullptr, fd >= 0 ? fd : STDOUT_FILENO, &err) != 0) {
        info_error
            = err == 0 ? "the terminal type (TERM) is not known" : "the terminal database cannot be read";
        return info_ok = false;
    }
    if (cap("cup").empty()) {
        info_error = "the terminal cannot position its cursor";
        return info_ok = false;
    }
    build_caps();
    return info_ok = true;
}

const char* screen_info_error() { return info_error; }

bool screen_utf8()
{
    if (!locale_checked) {
        locale_utf8 = detect_utf8();
        locale_checked = true;
    }
    return locale_utf8;
}

const std::string& screen_enter_sequence() { return enter_seq; }
const std::string& screen_leave_sequence() { return leave_seq; }
const std::string& screen_emergency_sequence() { return emergency_seq; }

void screen_attach()
{
    view = TermView{};
    resize_pending = 0;
    query_size();
}

void screen_snapshot() { snapshot = vbuf.cells; }

void screen_note_resize() { resize_pending = 1; }
void screen_note_continue() { continue_pending = 1; }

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
        return caps.depth == 0 ? PLAT_MODE_MONO : PLAT_MODE_COLOR;
    return env_set("NO_COLOR") ? PLAT_MODE_MONO : PLAT_MODE_COLOR;
}

Cell* plat_screen_cells()
{
    plat_init();
    return vbuf.cells.data();
}

void plat_screen_changed()
{
    if (last_present_ns >= 0 && now_ns() - last_present_ns < kMinPresentNs
        && term_state() == TermState::active)
        return;
    plat_present();
}

void plat_present()
{
    plat_init();
    if (term_state() == TermState::off)
        term_start();
    if (term_state() == TermState::suspended) {
        // The shell's screen, with what the child program left on it, stays
        // in view until the program draws again.
        if (vbuf.cells == snapshot)
            return;
        term_resume();
    }
    if (term_state() != TermState::active)
        return;
    if (continue_pending) {
        continue_pending = 0;
        term_reapply_modes();
        view.valid = false;
    }
    if (resize_pending) {
        resize_pending = 0;
        query_size();
        view.valid = false;
    }
    enc_compose(vbuf, term_rows, term_cols, pointer_row, pointer_col, pointer_visible, frame);
    out.clear();
    enc_frame(caps, view, frame, out);
    if (!out.empty())
        term_write_bytes(out.data(), out.size());
    last_present_ns = now_ns();
}

void plat_scroll(int top, int left, int bottom, int right, int count, bool up, std::uint8_t attr)
{
    vbuf.scroll(top, left, bottom, right, count, up, attr);
    plat_screen_changed();
}

void plat_set_cursor(int row, int col)
{
    vbuf.cursor_row = row;
    vbuf.cursor_col = col;
}

void plat_get_cursor(int& row, int& col)
{
    row = vbuf.cursor_row;
    col = vbuf.cursor_col;
}

void plat_set_cursor_shape(int start, int end)
{
    vbuf.shape_start = start;
    vbuf.shape_end = end;
}

void plat_get_cursor_shape(int& start, int& end)
{
    start = vbuf.shape_start;
    end = vbuf.shape_end;
}

void term_set_pointer(int row, int col, bool visible)
{
    pointer_row = row;
    pointer_col = col;
    pointer_visible = visible;
}

void term_resized()
{
    resize_pending = 1;
    if (term_state() == TermState::active)
        plat_present();
}
